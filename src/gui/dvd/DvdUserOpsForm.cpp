/*
 * Keeps a table of DVD user operations in step with the model in Ops. Callers change the model
 * through ResetUserOpsView or ShowUserOps, and both then let ShowRows carry the states over to the
 * grid's icons. The grid is filled once in the constructor, so later updates touch only the image
 * column. Showing and hiding are reported through OnShown, and the keyboard is handed back to
 * Owner when the view appears.
 */
#include "gui/dvd/DvdUserOpsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

enum : int { ColumnImage = 0, ColumnNumber = 1, ColumnName = 2, IconSize = 14 };

// The neutral state leaves the switch and gets the stop icon, as would a value outside the three
// cases.
QIcon StateIcon(const QStyle* style, dvd::TUopRowState state)
{
    switch (state) {
    case dvd::UopRowProhibited: return style->standardIcon(QStyle::SP_DialogCancelButton);
    case dvd::UopRowAllowed: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case dvd::UopRowNeutral: break;
    }
    return style->standardIcon(QStyle::SP_MediaStop);
}

QWidget* LegendRow(QWidget* parent, const QIcon& icon, const char* text)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* image = new QLabel(row);
    image->setPixmap(icon.pixmap(IconSize, IconSize));
    auto* label = new QLabel(QString::fromLatin1(text), row);
    label->setWordWrap(true);
    layout->addWidget(image);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

TDvdUserOpsForm::TDvdUserOpsForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("UOPSForm");
    setWindowTitle(QStringLiteral("User Operations"));
    Grid = MakeGrid(this, "Grid", {QString(), QString(), QStringLiteral("User Operation")});
    Grid->setAlternatingRowColors(false);
    Grid->setSelectionMode(QAbstractItemView::NoSelection);
    Grid->setFocusPolicy(Qt::NoFocus);
    Grid->setIconSize(QSize(IconSize, IconSize));
    Grid->setRowCount(dvd::TUserOpsView::RowCount);
    Grid->setColumnWidth(ColumnImage, 24);
    Grid->setColumnWidth(ColumnNumber, 26);
    // ShowRows reads the items without a null test, so each cell gets its item here, before the
    // first call. Rows count from 0 in the model and from 1 on screen.
    for (int k = 0; k < dvd::TUserOpsView::RowCount; ++k) {
        for (int c = 0; c < 3; ++c)
            Grid->setItem(k, c, new QTableWidgetItem);
        Grid->item(k, ColumnNumber)->setText(QString::number(k + 1));
        Grid->item(k, ColumnNumber)->setTextAlignment(Qt::AlignCenter);
        Grid->item(k, ColumnName)->setText(QString::fromLatin1(dvd::TUserOpsView::RowName(k)));
    }
    auto* footer = new QLabel(QStringLiteral("Player controls obey these settings"), this);
    footer->setObjectName("UOPSFooter");
    footer->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(Grid, 1);
    layout->addWidget(footer);
    layout->addWidget(LegendRow(this, StateIcon(style(), dvd::UopRowProhibited),
                                "Indicates that the operation is prohibited by the DVD"));
    layout->addWidget(LegendRow(this, StateIcon(style(), dvd::UopRowAllowed),
                                "Indicates that the operation is allowed."));
    resize(300, 560);
    ShowRows();
}

void TDvdUserOpsForm::ResetUserOpsView(bool playing)
{
    Ops.Reset(playing);
    ShowRows();
}

// Ops.Show takes in the new flags and returns the lines to log. The rows are redrawn before the
// sink runs, and without a sink the lines are dropped while the rows still change.
void TDvdUserOpsForm::ShowUserOps(uint32_t flags)
{
    const std::vector<std::string> lines = Ops.Show(flags);
    ShowRows();
    if (Log)
        for (const std::string& line : lines)
            Log(line);
}

void TDvdUserOpsForm::ShowRows()
{
    for (int k = 0; k < dvd::TUserOpsView::RowCount; ++k) {
        QTableWidgetItem* item = Grid->item(k, ColumnImage);
        const int state = Ops.Row(k);
        // The icon is replaced only when the state differs from the one stored in the item. A new
        // item has no data, which reads as 0, so the state is stored plus one: a state of 0
        // becomes 1 and still gets its first icon.
        if (item->data(Qt::UserRole).toInt() != state + 1) {
            item->setData(Qt::UserRole, state + 1);
            item->setIcon(StateIcon(style(), Ops.Row(k)));
        }
    }
}

void TDvdUserOpsForm::ShowBeside(QWidget* player)
{
    const QRect frame = player->frameGeometry();
    resize(width(), player->height());
    show();
    // With a player frame at left 100 and 720 wide, the view starts at x 820, the first column
    // past the frame.
    move(frame.left() + frame.width(), frame.top());
}

void TDvdUserOpsForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The tool window may take the activation when it appears; giving it back keeps the player's
    // keys working.
    if (Owner && QApplication::activeWindow() != Owner)
        Owner->activateWindow();
    if (OnShown)
        OnShown(true);
}

void TDvdUserOpsForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (OnShown)
        OnShown(false);
}

} // namespace fw
