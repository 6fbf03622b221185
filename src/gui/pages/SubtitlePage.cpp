/*
 * Builds the subtitle page: a panel with a row of buttons and two labelled text editors, and a
 * five-column grid below it that takes the remaining height. There is only a constructor, and it
 * connects no signals, so the widgets do nothing until other code binds them through the public
 * pointers. Buttons and editors start disabled, which keeps them out of reach until then.
 */
#include "gui/pages/SubtitlePage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/pages/SubtitleTextEdit.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TSubtitlePage::TSubtitlePage(QWidget* parent) : QWidget(parent)
{
    setObjectName("SubtitleTab");
    SubTitlePanel = new QWidget(this);
    SubTitlePanel->setObjectName("SubTitlePanel");
    btSubtitleStart = MakeGlyphButton(SubTitlePanel, "btSubtitleStart", "Mark Start (first frame)", "[");
    btSubtitleEnd = MakeGlyphButton(SubTitlePanel, "btSubtitleEnd", "Mark End (last frame)", "]");
    btAddEditSubtitleText = MakeGlyphButton(SubTitlePanel, "btAddEditSubtitleText", "Add / Edit Text", "T");
    btEditSubtitle = MakeGlyphButton(SubTitlePanel, "btEditSubtitle", "Edit", "✎");
    btSaveSubtitle = MakeGlyphButton(SubTitlePanel, "btSaveSubtitle", "Save Changes", "✓");
    btCancelCurrentSubtitle = MakeGlyphButton(SubTitlePanel, "btCancelCurrentSubtitle", "Cancel Changes", "✕");
    btDeleteCurrentSubtitle = MakeToolButton(SubTitlePanel, "btDeleteCurrentSubtitle", "Delete Current Subtitle",
                                             QStyle::SP_TrashIcon);
    btSubtitleToggleFrameAndTime = MakeGlyphButton(SubTitlePanel, "btSubtitleToggleFrameAndTime",
                                                   "Show Frames or Time Codes", "F/T");
    btOpenSubtitles = MakeToolButton(SubTitlePanel, "btOpenSubtitles", "Open Subtitle File", QStyle::SP_DialogOpenButton);
    btSaveSubtitles = MakeToolButton(SubTitlePanel, "btSaveSubtitles", "Save Subtitles", QStyle::SP_DialogSaveButton);
    btSubtitleLanguage1 = MakeGlyphButton(SubTitlePanel, "btSubtitleLanguage1", "Switch to First Language", "1");
    btSubtitleLanguage2 = MakeGlyphButton(SubTitlePanel, "btSubtitleLanguage2", "Switch to Second Language", "2");
    // This row and the grid of texts below are made without a parent; the panel's layout takes
    // them over through addLayout at the end.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // The order of this list is the order of the buttons on screen. A new button has to be added
    // here too, or it would be neither placed in the row nor disabled at the start.
    for (QToolButton* b : {btSubtitleStart, btSubtitleEnd, btAddEditSubtitleText, btEditSubtitle, btSaveSubtitle,
                           btCancelCurrentSubtitle, btDeleteCurrentSubtitle, btSubtitleToggleFrameAndTime,
                           btOpenSubtitles, btSaveSubtitles, btSubtitleLanguage1, btSubtitleLanguage2}) {
        b->setEnabled(false);
        row->addWidget(b);
    }
    row->addStretch();

    Language1Label = new QLabel("Language 1:", SubTitlePanel);
    Language1Label->setObjectName("Language1Label");
    Language2Label = new QLabel("Language 2:", SubTitlePanel);
    Language2Label->setObjectName("Language2Label");
    // The object names of the two editors differ from their field names, so a lookup by name has
    // to use "Sub1Edit" and "Sub2Edit".
    SubtitleText1 = new TSubtitleTextEdit(SubTitlePanel);
    SubtitleText1->setObjectName("Sub1Edit");
    SubtitleText2 = new TSubtitleTextEdit(SubTitlePanel);
    SubtitleText2->setObjectName("Sub2Edit");
    // Two lines in sight each: a subtitle seldom has more.
    for (TSubtitleTextEdit* e : {SubtitleText1, SubtitleText2}) {
        // Two text lines, the frame at top and bottom, and 6 pixels to spare. With a line spacing
        // of 16 and a frame of 1 that is 32 + 2 + 6 = 40 pixels.
        e->setFixedHeight(2 * e->fontMetrics().lineSpacing() + 2 * e->frameWidth() + 6);
        e->setEnabled(false);
    }
    auto* texts = new QGridLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setHorizontalSpacing(4);
    texts->setVerticalSpacing(1);
    texts->addWidget(Language1Label, 0, 0);
    texts->addWidget(SubtitleText1, 0, 1);
    texts->addWidget(Language2Label, 1, 0);
    texts->addWidget(SubtitleText2, 1, 1);
    // The button row comes first and the texts second, so the editors stand under the buttons in
    // the same panel.
    auto* panel = new QVBoxLayout(SubTitlePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    panel->addLayout(row);
    panel->addLayout(texts);

    SubtitleGrid = MakeGrid(this, "SubtitleGrid", {"No.", "Start Frame", "End Frame", "Subtitle Text for Language 1 (Max 60 characters)",
                                                     "Subtitle Text for Language 2 (Max 60 characters)"});
    SubtitleGrid->setProperty(TranslateColumnsProperty, true);
    // Numbers and times take what they need; the text of the language shown takes the rest, and
    // its long title wraps.
    SubtitleGrid->setWordWrap(true);
    // The sample strings stand for the widest usual content: three digits for the number and a
    // full time code for start and end.
    FitColumns(SubtitleGrid, {{QStringLiteral("000")}, {QStringLiteral("0:00:00:00")}, {QStringLiteral("0:00:00:00")}, {}, {}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(SubTitlePanel);
    // The stretch of 1 gives the grid all the extra height; the panel above keeps its own.
    layout->addWidget(SubtitleGrid, 1);
}

} // namespace fw
