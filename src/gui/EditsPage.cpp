/*
 * Builds the page for cut marks and the cut list: a panel with the command buttons and two frame
 * labels, above a read-only grid that takes the remaining height. The constructor creates the
 * widgets but connects no signals; code that uses the page reaches them through its public
 * pointers. ShowEditMode is the one method that changes the page afterwards, and the constructor
 * calls it once for the initial text.
 */
#include "gui/EditsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Controls.h"
#include "gui/GuiText.h"
#include "gui/WidgetTexts.h"

namespace fw {

TEditsPage::TEditsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("EditsTab");
    EditsPanel = new QWidget(this);
    EditsPanel->setObjectName("EditsPanel");
    btEditStart = MakeGlyphButton(EditsPanel, "btEditStart", "Set StartFrame of Cut", "[");
    btEditEnd = MakeGlyphButton(EditsPanel, "btEditEnd", "Set EndFrame of Cut", "]");
    btSaveEdit = MakeGlyphButton(EditsPanel, "btSaveEdit", "Accept Cut", "✓");
    btCancelEdit = MakeGlyphButton(EditsPanel, "btCancelEdit", "Cancel Cut", "✕");
    btDeleteEdit = MakeToolButton(EditsPanel, "btDeleteEdit", "Delete Cut", QStyle::SP_TrashIcon);
    btCutOrderUp = MakeToolButton(EditsPanel, "btCutOrderUp", "Move Cut up", QStyle::SP_ArrowUp);
    btCutOrderDown = MakeToolButton(EditsPanel, "btCutOrderDown", "Move Cut down", QStyle::SP_ArrowDown);
    btSaveEdits = MakeToolButton(EditsPanel, "btSaveEdits", "Save Output Files", QStyle::SP_DialogSaveButton);
    btAddExtraAudioFiles = MakeToolButton(EditsPanel, "btAddExtraAudioFiles", "Add extra Audio File",
                                          QStyle::SP_MediaVolume);
    // Hidden widgets still go into the row below, but the layout gives them no space until they
    // are shown.
    btAddExtraAudioFiles->hide();
    CutInTimeOrder = new QCheckBox("Cut in time order", EditsPanel);
    CutInTimeOrder->setObjectName("CutInTimeOrder");
    CutInTimeOrder->setToolTip("Write the cuts in the order of their time codes");
    CutInTimeOrder->hide();
    btCutOrderUp->hide();
    btCutOrderDown->hide();
    CutTypeIndicator = new QLabel(EditsPanel);
    CutTypeIndicator->setObjectName("CutTypeIndicator");
    CutTypeIndicator->setToolTip("Edit Mode");
    CutTypeIndicator->setProperty(FixedTextProperty, true);   // a message, shown by ShowEditMode
    CutTypeIndicator->setStyleSheet(QStringLiteral("font-weight: bold; color: #a00000;"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // The order of this list is the order of the buttons on screen. All of them, the hidden ones
    // included, start disabled, so showing a button does not make it usable; it must be enabled
    // too.
    for (QToolButton* b : {btEditStart, btEditEnd, btSaveEdit, btCancelEdit, btDeleteEdit, btCutOrderUp,
                           btCutOrderDown, btSaveEdits, btAddExtraAudioFiles}) {
        b->setEnabled(false);
        row->addWidget(b);
    }
    row->addWidget(CutInTimeOrder);
    // The stretch takes up the spare width and so pushes the mode indicator to the right edge.
    row->addStretch();
    row->addWidget(CutTypeIndicator);

    StartFrameLabel = new QLabel(EditsPanel);
    StartFrameLabel->setObjectName("StartFrameLabel");
    EndFrameLabel = new QLabel(EditsPanel);
    EndFrameLabel->setObjectName("EndFrameLabel");
    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(0, 0, 0, 0);
    marks->addWidget(StartFrameLabel);
    marks->addWidget(EndFrameLabel);
    auto* panel = new QVBoxLayout(EditsPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    panel->addLayout(row);
    panel->addLayout(marks);

    EditsGrid = MakeGrid(this, "EditsGrid", {"Cut", "Start Frame", "End Frame", "Start Time", "End Time"});
    EditsGrid->setProperty(TranslateColumnsProperty, true);
    // All five columns share the width of the grid equally, in place of the stretched last column
    // set by MakeGrid, so no horizontal scroll bar is needed.
    EditsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    EditsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(EditsPanel);
    layout->addWidget(EditsGrid, 1);
    // Needs CutTypeIndicator to exist, and gives it its first text: the page starts in scenes
    // mode.
    ShowEditMode(false);
}

// The message is looked up at the time of the call, so the label keeps its wording until the next
// call, even if the language changes in between.
void TEditsPage::ShowEditMode(bool trimMode)
{
    CutTypeIndicator->setText(trimMode ? QMsg("TrimMode") : QMsg("ScenesMode"));
}

} // namespace fw
