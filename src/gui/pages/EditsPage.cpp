/*
 * Lays out the page for cutting and copies the state of a cut list into it. The constructor builds
 * the buttons, the mark labels, the totals and the grid; after that ShowCutList redraws the grid,
 * totals and mode from a TCutList, and ShowPendingMarks redraws the two marks. The page keeps no
 * copy of the cuts, so it has to be given the list again after a change. Input goes the other way:
 * an event filter on the two mark buttons turns a right click into a signal, while ordinary clicks
 * are left for others to connect.
 */
#include "gui/pages/EditsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

namespace {

// Column numbers of the grid. Their order must match the titles and the sample texts in the
// constructor and the cells array in ShowCutList; ColCount, here 7, is the size of that array.
enum TEditsColumn : int { ColStartFrame, ColStartTime, ColEndFrame, ColEndTime, ColCutFrames, ColCutTime, ColEncoded, ColCount };

// Makes a coloured mark sign that starts hidden; ShowPendingMarks shows it while its mark is set.
QLabel* MakeFlag(QWidget* parent, const char* name, const QString& glyph, const char* colour)
{
    auto* l = new QLabel(glyph, parent);
    l->setObjectName(name);
    l->setProperty(FixedTextProperty, true);
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(QLatin1String(colour)));
    l->hide();
    return l;
}

// Makes an empty label for a frame number. The minimum width reserves its place, so the signs in
// the row do not shift when a short number appears or goes.
QLabel* MakeNumber(QWidget* parent, const char* name, int width)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setProperty(FixedTextProperty, true);
    l->setMinimumWidth(width);
    return l;
}

} // namespace

TEditsPage::TEditsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("EditsTab");
    EditsPanel = new QWidget(this);
    EditsPanel->setObjectName("EditsPanel");
    btEditStart = MakeGlyphButton(EditsPanel, "btEditStart", "Mark Start (first frame)", "[");
    btEditEnd = MakeGlyphButton(EditsPanel, "btEditEnd", "Mark End (last frame)", "]");
    btSaveEdit = MakeGlyphButton(EditsPanel, "btSaveEdit", "Save Changes", "✓");
    btCancelEdit = MakeGlyphButton(EditsPanel, "btCancelEdit", "Cancel Current Edit", "✕");
    btDeleteEdit = MakeToolButton(EditsPanel, "btDeleteEdit", "Delete Current Cut", QStyle::SP_TrashIcon);
    btCutOrderUp = MakeToolButton(EditsPanel, "btCutOrderUp", "Move Up", QStyle::SP_ArrowUp);
    btCutOrderDown = MakeToolButton(EditsPanel, "btCutOrderDown", "Move Down", QStyle::SP_ArrowDown);
    btSaveEdits = MakeToolButton(EditsPanel, "btSaveEdits", "Save Output Files", QStyle::SP_DialogSaveButton);
    btAddExtraAudioFiles = MakeToolButton(EditsPanel, "btAddExtraAudioFiles", "Add extra Audio File",
                                          QStyle::SP_MediaVolume);
    btAddExtraAudioFiles->hide();
    // A QToolButton reports clicks of the left button only, so right clicks on the two mark
    // buttons are caught in eventFilter.
    btEditStart->installEventFilter(this);
    btEditEnd->installEventFilter(this);
    CutInTimeOrder = new QCheckBox("Cut Scenes in strict chronological order", EditsPanel);
    CutInTimeOrder->setObjectName("CutInTimeOrder");
    CutInTimeOrder->setToolTip("If unchecked, you are allowed to change the order in which cut scenes will be saved");
    CutInTimeOrder->setChecked(true);
    // The cut list is always written in the order of its first frames: the order controls are kept
    // out of sight, their commands still work.
    CutInTimeOrder->hide();
    // A hidden widget takes no room in a layout, so these buttons can stay in the row's list below
    // without leaving a gap.
    btCutOrderUp->hide();
    btCutOrderDown->hide();
    CutTypeIndicator = new QLabel(EditsPanel);
    CutTypeIndicator->setObjectName("CutTypeIndicator");
    CutTypeIndicator->setToolTip("Edit Mode");
    CutTypeIndicator->setProperty(FixedTextProperty, true);   // a message, shown by ShowEditMode
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (QToolButton* b : {btEditStart, btEditEnd, btSaveEdit, btCancelEdit, btDeleteEdit, btCutOrderUp,
                           btCutOrderDown, btSaveEdits, btAddExtraAudioFiles}) {
        // The page starts with no command on offer; whoever connects the buttons has to enable
        // them.
        b->setEnabled(false);
        row->addWidget(b);
    }
    row->addWidget(CutInTimeOrder);
    row->addStretch();
    row->addWidget(CutTypeIndicator);

    StartFrameFlag = MakeFlag(EditsPanel, "StartFrameFlag", QStringLiteral("▶"), "#008000");
    StartFrameNumberLabel = MakeNumber(EditsPanel, "StartFrameNumberLabel", 56);
    EndFrameFlag = MakeFlag(EditsPanel, "EndFrameFlag", QStringLiteral("◀"), "#c00000");
    EndFrameNumberLabel = MakeNumber(EditsPanel, "EndFrameNumberLabel", 56);
    CutFrames = MakeLcdPanel(EditsPanel, "CutFrames", "Frames of the edited video", 84);
    CutTime = MakeLcdPanel(EditsPanel, "CutTime", "Running time of the edited video", 110);
    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(2, 0, 2, 0);
    marks->setSpacing(3);
    marks->addWidget(StartFrameFlag);
    marks->addWidget(StartFrameNumberLabel);
    marks->addWidget(EndFrameFlag);
    marks->addWidget(EndFrameNumberLabel);
    marks->addStretch();
    marks->addWidget(CutFrames);
    marks->addWidget(CutTime);
    auto* panel = new QVBoxLayout(EditsPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    panel->addLayout(row);
    panel->addLayout(marks);

    EditsGrid = MakeGrid(this, "EditsGrid",
                         {"Start Frame", "Start Time", "End Frame", "End Time", "Cut Frames", "Cut Time",
                          "Encoded again"});
    EditsGrid->setProperty(TranslateColumnsProperty, true);
    // Frame numbers of six digits and full time codes, whatever the titles' language.
    const TColumnFit frames{QStringLiteral("000000")}, times{QStringLiteral("0:00:00:00")};
    // One entry for each column in the order of TEditsColumn: frames and times alternate three
    // times, then comes the pair of counts.
    FitColumns(EditsGrid, {frames, times, frames, times, frames, times, TColumnFit{QStringLiteral("00 + 00")}});
    // Hidden until ShowCutList finds a reason to show it.
    EditsGrid->setColumnHidden(ColEncoded, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(EditsPanel);
    layout->addWidget(EditsGrid, 1);
    // Gives the indicator a text before the first cut list arrives; CutTypeIndicator must exist by
    // now.
    ShowEditMode(false);
}

// Sets text and colour together, red for TRIM and green for SCENES. The constructor and
// ShowCutList both come through here, so the indicator's look is decided in one place.
void TEditsPage::ShowEditMode(bool trimMode)
{
    CutTypeIndicator->setText(trimMode ? QMsg("TrimMode") : QMsg("ScenesMode"));
    CutTypeIndicator->setStyleSheet(trimMode ? QStringLiteral("font-weight: bold; color: #c00000;")
                                             : QStringLiteral("font-weight: bold; color: #008000;"));
}

// Redraws everything that depends on the cut list: the encoded column's visibility, the rows, the
// selection, the totals and the mode. It can be called as often as wanted, since existing cells
// are reused and their texts replaced.
void TEditsPage::ShowCutList(const TCutList& cuts, const std::vector<TEncodedAtCut>& encoded)
{
    // The column shows when there are counts to display or when frame-exact cutting is switched
    // on. With the option on and no counts yet, it is visible but blank.
    const bool hideEncoded = encoded.empty() && !cuts.Options.CutExactFrames;
    // The columns are refitted only when the visibility really changes, not on each redraw.
    if (EditsGrid->isColumnHidden(ColEncoded) != hideEncoded) {
        EditsGrid->setColumnHidden(ColEncoded, hideEncoded);
        RefitColumns(EditsGrid);
    }
    const auto& rows = cuts.Rows();
    // Drops surplus rows together with their items, or appends rows whose cells have no item yet.
    EditsGrid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TCutRow& row = rows[static_cast<size_t>(r)];
        // RowCount numbers the rows from 1 while the vector counts from 0, so r = 0 asks for row
        // 1.
        const TCutList::TRowCount count = cuts.RowCount(r + 1);
        // Texts in column order. The last one stays empty here and is filled in below for rows
        // that have counts.
        const QString cells[ColCount] = {QString::number(row.FrameStart), Q(row.TimeCodeIn),
                                         QString::number(row.FrameEnd),   Q(row.TimeCodeOut),
                                         QString::number(count.Frames),   Q(count.Time),
                                         QString()};
        for (int c = 0; c < ColCount; ++c) {
            // A cell of a newly added row has no item, so one is made on first use; setItem hands
            // its ownership to the grid.
            QTableWidgetItem* item = EditsGrid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                EditsGrid->setItem(r, c, item);
            }
            item->setText(cells[c]);
        }
        // encoded may be shorter than the list. With three rows and two entries, the third row
        // keeps its blank cell. An entry with 3 at the start and 5 at the end reads "3 + 5".
        if (r < static_cast<int>(encoded.size())) {
            const TEncodedAtCut& e = encoded[static_cast<size_t>(r)];
            QTableWidgetItem* item = EditsGrid->item(r, ColEncoded);
            item->setText(QStringLiteral("%1 + %2").arg(e.AtStart).arg(e.AtEnd));
            item->setToolTip(Q(e.Frames));
        }
    }
    // Selected() counts from 1, so 2 selects grid row 1. At 0 no row is current and the grid's own
    // selection is left as it is.
    if (cuts.Selected() > 0)
        EditsGrid->selectRow(cuts.Selected() - 1);
    CutFrames->setText(Q(cuts.Controls.CutFrames));
    CutTime->setText(Q(cuts.Controls.CutTime));
    // Both totals share one colour, taken from the cut list and not worked out from the mode here.
    const QString colour = cuts.Controls.TotalColour == TCutTotalColour::Red ? QStringLiteral("#ff3030")
                                                                             : QStringLiteral("#39ff14");
    // setStyleSheet replaces the whole sheet, so background and border have to be given again
    // along with the colour.
    for (QLabel* l : {CutFrames, CutTime})
        l->setStyleSheet(
            QStringLiteral("QLabel { background: black; color: %1; border: 1px inset #444; }").arg(colour));
    ShowEditMode(cuts.TrimMode());
}

// Copies both marks as they stand. Sign and number are set independently, so a number text is
// shown even if its sign is hidden.
void TEditsPage::ShowPendingMarks(const TPendingMarkControls& marks)
{
    StartFrameFlag->setVisible(marks.StartFrameFlagVisible);
    StartFrameNumberLabel->setText(Q(marks.StartFrameNumberLabel));
    EndFrameFlag->setVisible(marks.EndFrameFlagVisible);
    EndFrameNumberLabel->setText(Q(marks.EndFrameNumberLabel));
}

// Turns a right press on an enabled mark button into its signal. The filter is installed on
// btEditStart and btEditEnd alone, which is what makes the cast to QToolButton valid; watching
// another kind of widget would break it.
bool TEditsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        auto* button = static_cast<QToolButton*>(watched);
        // An event filter also sees presses on a disabled button, so the state has to be checked
        // here.
        if (button->isEnabled()) {
            if (button == btEditStart)
                emit EditStartRightClicked();
            else if (button == btEditEnd)
                emit EditEndRightClicked();
        }
        // The right press ends here even when the button is disabled. Other events, left clicks
        // among them, pass on to the button.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace fw
