/*
 * Builds the widgets of the chapter page: a row of command buttons with a status label, and below
 * it the chapter grid beside a picture box. The constructor does all the work and leaves the parts
 * in public members, with object names equal to the field names. It connects no signal and fills
 * in no chapter, so what the buttons do and what the grid shows has to come from code that holds
 * the page.
 */
#include "gui/pages/ChapterPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TChapterPage::TChapterPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("ChapterTab");
    ChapterPanel = new QWidget(this);
    ChapterPanel->setObjectName("ChapterPanel");
    btChapterAdd = MakeGlyphButton(ChapterPanel, "btChapterAdd", "Add Chapter Point", "+");
    btChapterDelete = MakeGlyphButton(ChapterPanel, "btChapterDelete", "Delete Selected Chapter", "−");
    btGoToPreviousChapter = MakeGlyphButton(ChapterPanel, "btGoToPreviousChapter", "Go to previous Chapter Position", "|◀");
    btGoToChapterPosition = MakeGlyphButton(ChapterPanel, "btGoToChapterPosition", "Go to Chapter Position", "◉");
    btGoToNextChapter = MakeGlyphButton(ChapterPanel, "btGoToNextChapter", "Go to next Chapter Position", "▶|");
    btAutoChapter = MakeGlyphButton(ChapterPanel, "btAutoChapter", "Add Chapter Points automatically", "A");
    btImportChapterList = MakeToolButton(ChapterPanel, "btImportChapterList", "Import Chapter List",
                                         QStyle::SP_DialogOpenButton);
    btSaveChapterList = MakeToolButton(ChapterPanel, "btSaveChapterList", "Save Chapter List File",
                                       QStyle::SP_DialogSaveButton);
    btSaveChapterImage = MakeToolButton(ChapterPanel, "btSaveChapterImage", "Save Chapter Image",
                                        QStyle::SP_DesktopIcon);
    ChapterTableStatusLabel = new QLabel(ChapterPanel);
    ChapterTableStatusLabel->setObjectName("ChapterTableStatusLabel");
    ChapterTableStatusLabel->setToolTip("Current Chapter Number");
    ChapterTableStatusLabel->setProperty(FixedTextProperty, false);
    auto* row = new QHBoxLayout(ChapterPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // The order of this list is the order on screen. A button left out of it would get no place in
    // the row and would also start enabled.
    for (QToolButton* b : {btChapterAdd, btChapterDelete, btGoToPreviousChapter, btGoToChapterPosition,
                           btGoToNextChapter, btAutoChapter, btImportChapterList, btSaveChapterList,
                           btSaveChapterImage}) {
        b->setEnabled(false);
        row->addWidget(b);
    }
    // The stretch takes the spare width, which keeps the status label at the right edge when the
    // page is widened.
    row->addStretch();
    row->addWidget(ChapterTableStatusLabel);

    ChapterGrid = MakeGrid(this, "ChapterGrid", {"Chapter", "Frame Position", "Time-Code", "Picture"});
    ChapterGrid->setProperty(TranslateColumnsProperty, true);
    // One sample text for each column, in the order of the titles above; a new column needs an
    // entry in both lists.
    FitColumns(ChapterGrid, {{QStringLiteral("00")}, {QStringLiteral("000000")}, {QStringLiteral("0:00:00:00")},
                             {QStringLiteral("\u2713")}});
    ChapterImage = new QLabel(this);
    ChapterImage->setObjectName("ChapterImage");
    // The box keeps its size whatever picture it holds, so the grid beside it does not move when
    // another chapter becomes current.
    ChapterImage->setFixedSize(ImageWidth, ImageHeight);
    ChapterImage->setAlignment(Qt::AlignCenter);
    ChapterImage->setStyleSheet(QStringLiteral("QLabel { background: black; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(ChapterPanel);
    auto* body = new QHBoxLayout;
    body->setSpacing(2);
    // The grid has stretch 1 and the picture 0, so extra width goes to the grid alone.
    body->addWidget(ChapterGrid, 1);
    body->addWidget(ChapterImage, 0, Qt::AlignTop);
    layout->addLayout(body, 1);
}

} // namespace fw
