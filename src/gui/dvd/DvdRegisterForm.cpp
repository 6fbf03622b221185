/*
 * Builds a tool window with one table for the system registers and one for the user registers, and
 * keeps both current with a timer that runs only while the window is visible. A tick asks Source
 * for the registers, Regs turns them into cell texts and log lines, and the tables are then
 * updated and their rows marked from the debugger's record. What a row already shows is compared
 * first, so an unchanged register costs no repaint. After a tick or a click the keyboard focus
 * goes back to Owner.
 */
#include "gui/dvd/DvdRegisterForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/LanguageFiles.h"
#include "core/Messages.h"
#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

// FirstKeptSprm and KaraokeSprm share the value 11 but mean different things: the first starts the
// shaded rows, the second is the one row whose value cell is never refreshed.
enum : int {
    RefreshMs = 250,
    MinGridHeight = 20,
    ColumnNumber = 0, ColumnName = 1, ColumnValue = 2,
    FirstKeptSprm = 11,   // SPRMs from here on are the player's own settings
    FirstKeptGprm = 11,   // GPRMs from here on the authoring application keeps for its menus
    KaraokeSprm = 11,
};

// Creates an item for every cell at once, so SetCell and ShowMarks can use item() without a null
// check. Rows and selection are display only; the grid takes no keyboard focus.
QTableWidget* MakeRegisterGrid(QWidget* parent, const char* name, const char* numberHint,
                               const char* nameTitle, int rows)
{
    auto* g = MakeGrid(parent, name, {QString(), QString::fromLatin1(nameTitle), QStringLiteral("Current Value")});
    g->horizontalHeaderItem(ColumnNumber)->setToolTip(QString::fromLatin1(numberHint));
    g->setAlternatingRowColors(false);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::NoFocus);
    g->setRowCount(rows);
    g->setColumnWidth(ColumnNumber, 26);
    g->setColumnWidth(ColumnName, 190);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c)
            g->setItem(r, c, new QTableWidgetItem);
        g->item(r, ColumnNumber)->setText(QString::number(r));
        g->item(r, ColumnNumber)->setTextAlignment(Qt::AlignCenter);
    }
    return g;
}

void SetCell(QTableWidget* grid, int row, const std::string& text)
{
    QTableWidgetItem* item = grid->item(row, ColumnValue);
    const QString q = Q(text);
    if (item->text() != q)
        item->setText(q);
}

} // namespace

// The timer is created here but not started; showEvent starts it. Row names and backgrounds are
// written once, since refreshes change only values, text colours, fonts and hints.
TDvdRegisterForm::TDvdRegisterForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("RegisterForm");
    setWindowTitle(QStringLiteral("System and User Registers"));
    SPRMList = MakeRegisterGrid(this, "SPRMList", "SPRM", "System Register Name", dvd::SprmCount);
    GPRMList = MakeRegisterGrid(this, "GPRMList", "GPRM", "User Register Name", dvd::GprmCount);
    const QPalette pal = palette();
    for (int i = 0; i < dvd::SprmCount; ++i) {
        SPRMList->item(i, ColumnName)->setText(QString::fromLatin1(dvd::TRegisterView::SprmName(i)));
        SPRMList->item(i, ColumnValue)->setBackground(i < FirstKeptSprm ? pal.base() : pal.button());
    }
    // This text stays for the life of the window because ResetRegisterView and ShowRegisters both
    // skip the row.
    SPRMList->item(KaraokeSprm, ColumnValue)->setText(QStringLiteral("Not Applicable"));
    for (int i = 0; i < dvd::GprmCount; ++i) {
        GPRMList->item(i, ColumnName)->setText(Q(dvd::TRegisterView::GprmName(i)));
        GPRMList->item(i, ColumnValue)->setBackground(i < FirstKeptGprm ? pal.base() : pal.toolTipBase());
    }
    JvSplitter1 = new QSplitter(Qt::Vertical, this);
    JvSplitter1->setObjectName("JvSplitter1");
    JvSplitter1->setChildrenCollapsible(false);
    SPRMList->setMinimumHeight(MinGridHeight);
    GPRMList->setMinimumHeight(MinGridHeight);
    JvSplitter1->addWidget(SPRMList);
    JvSplitter1->addWidget(GPRMList);
    // Stretch follows the row counts, so with 24 and 16 rows the upper table gets three fifths of
    // any height gained.
    JvSplitter1->setStretchFactor(0, dvd::SprmCount);
    JvSplitter1->setStretchFactor(1, dvd::GprmCount);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(JvSplitter1);
    resize(430, 560);

    Timer = new QTimer(this);
    Timer->setInterval(RefreshMs);
    // Source is asked a second time to learn whether something is playing. Without that test an
    // idle player would keep pulling the focus back from other windows.
    connect(Timer, &QTimer::timeout, this, [this] {
        ReadAllRegisters();
        if (Source && Source())
            ReturnFocus();
    });
}

void TDvdRegisterForm::ResetRegisterView()
{
    Regs.Reset();
    for (int i = 0; i < dvd::SprmCount; ++i)
        if (i != KaraokeSprm)
            SetCell(SPRMList, i, {});
    for (int i = 0; i < dvd::GprmCount; ++i)
        SetCell(GPRMList, i, {});
    ShowMarks();
}

// When Source gives nothing the method returns before touching Regs or the tables, so the last
// values stay on screen.
void TDvdRegisterForm::ReadAllRegisters()
{
    if (Reading || !Source)
        return;
    const std::optional<dvd::TDvdRegisters> regs = Source();
    if (!regs)
        return;
    // The flag covers the log sink too, which is outside code called from ShowRegisters: should it
    // lead back here, the nested call returns at once.
    Reading = true;
    ShowRegisters(Regs.Read(*regs));
    Reading = false;
}

// Takes the cell texts from Regs, not from lines, which go only to the log. Regs.Read must
// therefore have run first, as ReadAllRegisters sees to.
void TDvdRegisterForm::ShowRegisters(const std::vector<std::string>& lines)
{
    // The view's cells already hold the new texts; a cell is written only when its text differs.
    for (int i = 0; i < dvd::SprmCount; ++i)
        if (i != KaraokeSprm)
            SetCell(SPRMList, i, Regs.SprmCell(i));
    for (int i = 0; i < dvd::GprmCount; ++i)
        SetCell(GPRMList, i, Regs.GprmCell(i));
    if (Log)
        for (const std::string& line : lines)
            Log(line);
    ShowMarks();
}

// Walks all rows under one index that counts the GPRMs first and then the SPRMs: with 16 GPRMs, r
// = 18 is row 2 of the SPRM table. The debugger's LastWriter and WriteCount are asked with the
// same index.
void TDvdRegisterForm::ShowMarks()
{
    const dvd::TDvdDebugger* debugger = Debugger ? Debugger() : nullptr;
    if (debugger)
        Regs.NoteWrites(*debugger);
    const TLanguageTexts lang(CurrentLanguageFile(), "DVDTrace");
    const QString writes = Q(lang.Text("RegisterForm.Writes", "Written %1 times by commands, last by: %2"));
    const QPalette pal = palette();
    for (int r = 0; r < dvd::GprmCount + dvd::SprmCount; ++r) {
        const bool gprm = r < dvd::GprmCount;
        QTableWidget* grid = gprm ? GPRMList : SPRMList;
        const int row = gprm ? r : r - dvd::GprmCount;
        const dvd::TRegisterMark mark = gprm ? Regs.GprmMark(row) : Regs.SprmMark(row);
        // Marks are stored plus one, so the zeros the array starts with match no mark and the
        // first pass colours every row.
        if (ShownMarks[size_t(r)] != int(mark) + 1) {
            ShownMarks[size_t(r)] = int(mark) + 1;
            const QColor colour = mark == dvd::RegisterUntouched ? pal.color(QPalette::Disabled, QPalette::Text)
                                  : mark == dvd::RegisterLastWritten ? QColor(0xB0, 0x00, 0x00)
                                                                     : pal.color(QPalette::Text);
            for (int c = 0; c < 3; ++c) {
                QTableWidgetItem* item = grid->item(row, c);
                item->setForeground(colour);
                QFont f = item->font();
                f.setBold(mark == dvd::RegisterLastWritten);
                item->setFont(f);
            }
        }
        const dvd::TTraceEntry* last = debugger ? debugger->LastWriter(r) : nullptr;
        // The count goes in first and the trace line last, so a percent sign inside the trace line
        // is never taken for a place marker. Without a writer the hint is empty, which also clears
        // an old one.
        const QString hint = last ? writes.arg(debugger->WriteCount(r)).arg(Q(dvd::TraceLine(*last))) : QString();
        if (ShownHints[size_t(r)] != hint) {
            ShownHints[size_t(r)] = hint;
            grid->item(row, ColumnValue)->setToolTip(hint);
        }
    }
}

// The window is shown before it is moved because its frame size is only dependable then. A player
// frame at left 440 and a frame of 430 here give a left edge of 10.
void TDvdRegisterForm::ShowBeside(QWidget* player)
{
    const QRect frame = player->frameGeometry();
    resize(width(), player->height());
    show();
    move(frame.left() - frameGeometry().width(), frame.top());
}

// Does nothing when Owner is already active, so the regular ticks do not activate it again and
// again.
void TDvdRegisterForm::ReturnFocus()
{
    if (Owner && isVisible() && QApplication::activeWindow() != Owner)
        Owner->activateWindow();
}

// Reads once straight away, so the tables need not wait 250 ms for the first tick.
void TDvdRegisterForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ReadAllRegisters();
    Timer->start();
    ReturnFocus();
    if (OnShown)
        OnShown(true);
}

void TDvdRegisterForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    Timer->stop();
    if (OnShown)
        OnShown(false);
}

void TDvdRegisterForm::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    ReturnFocus();
}

} // namespace fw
