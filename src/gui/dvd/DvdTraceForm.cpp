/*
 * Shows the navigator's trace and lets the user step, set breakpoints and change registers, all
 * through the control given to SetControl. Without a control the window stays usable but idle.
 * Refresh is the centre: it adds new trace entries to the list and sets the state label and the
 * buttons from the debugger, on a timer while the window is visible and after each action. Shown
 * counts the entries already listed, so it must always change together with the list.
 */
#include "gui/dvd/DvdTraceForm.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/LanguageFiles.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

constexpr int RefreshMs = 250;

// Tab focus only, so a mouse click on a button does not take the keyboard focus. The object name
// also serves as the key for the button's translated texts in ApplyTexts.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(hint));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

TDvdTraceForm::TDvdTraceForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("TraceForm");
    setWindowTitle(QStringLiteral("Navigation Trace"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    TraceList = new QListWidget(this);
    TraceList->setObjectName("TraceList");
    TraceList->setFont(fixed);
    // Lets the view measure one row instead of all of them, which matters as the trace grows.
    TraceList->setUniformItemSizes(true);
    TraceList->setSelectionMode(QAbstractItemView::SingleSelection);
    BreakLabel = new QLabel(RunningText, this);
    BreakLabel->setObjectName("BreakLabel");
    BreakLabel->setProperty("fwFixedText", true);   // its text is the debugger's state
    BreakLabel->setWordWrap(true);

    btStepCommand = MakeButton(this, "btStepCommand", "Step", "Run the next command and stop");
    btStepBlock = MakeButton(this, "btStepBlock", "Next Block", "Stop at the start of the next command block");
    btStepCell = MakeButton(this, "btStepCell", "Next Cell", "Stop when the next cell starts playing");
    btStepPgc = MakeButton(this, "btStepPgc", "Next PGC", "Stop when the next PGC is entered");
    btRun = MakeButton(this, "btRun", "Run", "Run on to the next breakpoint");
    auto* steps = new QHBoxLayout;
    for (QPushButton* b : {btStepCommand, btStepBlock, btStepCell, btStepPgc, btRun})
        steps->addWidget(b);

    BreakpointEdit = new QLineEdit(this);
    BreakpointEdit->setObjectName("BreakpointEdit");
    BreakpointEdit->setPlaceholderText(QStringLiteral("write:g3"));
    BreakpointEdit->setToolTip(QString::fromLatin1(dvd::BreakpointSyntax()));
    btAddBreakpoint = MakeButton(this, "btAddBreakpoint", "Add Breakpoint", "Stop where the breakpoint says");
    BreakpointList = new QListWidget(this);
    BreakpointList->setObjectName("BreakpointList");
    BreakpointList->setFont(fixed);
    BreakpointList->setMaximumHeight(80);
    btRemoveBreakpoint = MakeButton(this, "btRemoveBreakpoint", "Remove", "Remove the breakpoint selected");

    RegisterCombo = new QComboBox(this);
    RegisterCombo->setObjectName("RegisterCombo");
    // The register index is kept as item data, and the handlers read it from there, not from the
    // displayed name.
    for (int r = 0; r < dvd::RegisterIndexCount; ++r)
        RegisterCombo->addItem(Q(dvd::RegisterName(r)), r);
    RegisterValue = new QSpinBox(this);
    RegisterValue->setObjectName("RegisterValue");
    // Exactly the range of 16 bits, so the cast in SetRegister loses nothing.
    RegisterValue->setRange(0, 65535);
    btSetRegister = MakeButton(this, "btSetRegister", "Set Register", "Set the register at the break");
    btClearTrace = MakeButton(this, "btClearTrace", "Clear", "Empty the trace list");

    auto* grid = new QGridLayout;
    grid->addWidget(BreakpointEdit, 0, 0);
    grid->addWidget(btAddBreakpoint, 0, 1);
    grid->addWidget(BreakpointList, 1, 0);
    grid->addWidget(btRemoveBreakpoint, 1, 1, Qt::AlignTop);
    auto* reg = new QHBoxLayout;
    reg->addWidget(RegisterCombo);
    reg->addWidget(RegisterValue, 1);
    grid->addLayout(reg, 2, 0);
    grid->addWidget(btSetRegister, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(TraceList, 1);
    layout->addWidget(BreakLabel);
    layout->addLayout(steps);
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btClearTrace);
    layout->addLayout(bottom);
    resize(560, 420);

    connect(btStepCommand, &QPushButton::clicked, this, [this] { Step(dvd::TStepMode::Command); });
    connect(btStepBlock, &QPushButton::clicked, this, [this] { Step(dvd::TStepMode::Block); });
    connect(btStepCell, &QPushButton::clicked, this, [this] { Step(dvd::TStepMode::Cell); });
    connect(btStepPgc, &QPushButton::clicked, this, [this] { Step(dvd::TStepMode::Pgc); });
    connect(btRun, &QPushButton::clicked, this, [this] { Step(dvd::TStepMode::Run); });
    connect(btAddBreakpoint, &QPushButton::clicked, this, &TDvdTraceForm::AddBreakpoint);
    connect(BreakpointEdit, &QLineEdit::returnPressed, this, &TDvdTraceForm::AddBreakpoint);
    connect(btRemoveBreakpoint, &QPushButton::clicked, this, &TDvdTraceForm::RemoveBreakpoint);
    connect(btSetRegister, &QPushButton::clicked, this, &TDvdTraceForm::SetRegister);
    // The debugger's trace has to be emptied first: ResetTraceView lists everything the trace
    // holds, so the old entries would otherwise come straight back.
    connect(btClearTrace, &QPushButton::clicked, this, [this] {
        if (Control)
            Control->Debugger().ClearTrace();
        ResetTraceView();
    });
    connect(RegisterCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The value the register holds now, as a start for the one to set.
        if (Control)
            RegisterValue->setValue(Control->RegisterValue(RegisterCombo->currentData().toInt()));
    });

    Timer = new QTimer(this);
    Timer->setInterval(RefreshMs);
    connect(Timer, &QTimer::timeout, this, &TDvdTraceForm::Refresh);
    // Gives the label and buttons their idle state before any control is set; the timer itself
    // starts in showEvent.
    Refresh();
}

// The pointer is borrowed and used on every tick, so it must stay valid until another one, or
// null, is set here. Tracing is switched on for a new control, and the entries it already has are
// listed at once.
void TDvdTraceForm::SetControl(dvd::TDvdDebugControl* control)
{
    Control = control;
    if (Control)
        Control->Debugger().SetTracing(true);
    ResetTraceView();
    ShowBreakpoints();
}

// Can be called again for each change of language. Button texts are looked up by object name, for
// example btRun.Caption and btRun.Hint.
void TDvdTraceForm::ApplyTexts(const TLanguageTexts& lang)
{
    setWindowTitle(Q(lang.Text("TraceForm.Caption", "Navigation Trace")));
    for (QPushButton* b : {btStepCommand, btStepBlock, btStepCell, btStepPgc, btRun, btAddBreakpoint,
                           btRemoveBreakpoint, btSetRegister, btClearTrace}) {
        const std::string name = S(b->objectName());
        // The built-in texts are saved on the first call only. They remain the fallback for a
        // missing entry, where the button would otherwise keep the text of the previous language.
        if (!b->property("fwCaption").isValid()) {
            b->setProperty("fwCaption", b->text());
            b->setProperty("fwHint", b->toolTip());
        }
        b->setText(Q(lang.Text(name + ".Caption", S(b->property("fwCaption").toString()))));
        b->setToolTip(Q(lang.Text(name + ".Hint", S(b->property("fwHint").toString()))));
    }
    RunningText = Q(lang.Text("BreakLabel.Running", "Running"));
    BreakpointText = Q(lang.Text("BreakLabel.Breakpoint", "Breakpoint %1 at %2"));
    StepText = Q(lang.Text("BreakLabel.Step", "Stopped after a step at %1"));
    UnknownBreakpointText = Q(lang.Text("BreakpointEdit.Unknown", "Unknown breakpoint"));
    // The label is composed from these texts, so it has to be built again to show the new
    // language.
    Refresh();
}

// Setting Shown to 0 with the emptied list makes Refresh list the whole trace again.
void TDvdTraceForm::ResetTraceView()
{
    TraceList->clear();
    Shown = 0;
    Refresh();
}

void TDvdTraceForm::Refresh()
{
    const bool active = Control != nullptr && Control->DebugActive();
    const bool atBreak = Control != nullptr && Control->Debugger().AtBreak();
    if (Control) {
        const std::vector<dvd::TTraceEntry>& trace = Control->Debugger().Trace();
        // A trace shorter than the list was emptied elsewhere. With 200 entries shown and 5 in the
        // trace, the list is cleared and the 5 are added afresh.
        if (trace.size() < Shown) {
            TraceList->clear();
            Shown = 0;
        }
        // Only the new entries are added, and the view scrolls only then, so a reader who has
        // scrolled up is left alone while nothing happens.
        if (trace.size() > Shown) {
            for (size_t i = Shown; i < trace.size(); ++i) {
                // Passing the list as parent appends the item and gives the list its ownership.
                auto* item = new QListWidgetItem(Q(dvd::TraceLine(trace[i])), TraceList);
                if (trace[i].ByHand) {
                    QFont f = item->font();
                    f.setItalic(true);
                    item->setFont(f);
                }
            }
            Shown = trace.size();
            TraceList->scrollToBottom();
        }
    }
    if (!atBreak) {
        BreakLabel->setText(active ? RunningText : QString());
    } else {
        // Control cannot be null here, because atBreak is true only with a control.
        const dvd::TDvdDebugger& d = Control->Debugger();
        // An empty BreakText means that a step caused the stop. The two-argument arg fills both
        // places in one pass, so a percent sign in the breakpoint's text is not taken for a
        // marker.
        BreakLabel->setText(d.BreakText().empty() ? StepText.arg(Q(d.BreakPlace()))
                                                  : BreakpointText.arg(Q(d.BreakText()), Q(d.BreakPlace())));
    }
    for (QPushButton* b : {btStepCommand, btStepBlock, btStepCell, btStepPgc, btRun})
        b->setEnabled(active);
    // Registers can be set only while the navigator stands at a break, whereas stepping needs no
    // more than an active debugger.
    btSetRegister->setEnabled(atBreak);
    RegisterValue->setEnabled(atBreak);
    btRemoveBreakpoint->setEnabled(BreakpointList->currentRow() >= 0);
}

// OnCommand is called with or without a control. The Refresh at the end shows the new state
// without waiting for the next tick.
void TDvdTraceForm::Step(dvd::TStepMode mode)
{
    if (Control)
        Control->DebugStep(mode);
    if (OnCommand)
        OnCommand();
    Refresh();
}

void TDvdTraceForm::AddBreakpoint()
{
    if (!Control)
        return;
    const std::string written = S(BreakpointEdit->text().trimmed());
    if (written.empty())
        return;
    dvd::TBreakpoint b;
    std::string error;
    // Nothing is added when the text does not parse, and the method leaves before the edit is
    // cleared.
    if (!dvd::ParseBreakpoint(written, b, error)) {
        // The edit keeps the text to correct; the syntax is its tooltip.
        BreakLabel->setText(UnknownBreakpointText + QStringLiteral(" \"") + Q(written) + QStringLiteral("\""));
        return;
    }
    Control->Debugger().AddBreakpoint(b);
    BreakpointEdit->clear();
    ShowBreakpoints();
    Refresh();
}

void TDvdTraceForm::RemoveBreakpoint()
{
    // The row serves as index into the debugger's breakpoints, which holds because ShowBreakpoints
    // lists them in the same order. The list must therefore be rebuilt after every change. A row
    // of -1 means that nothing is selected.
    if (Control && BreakpointList->currentRow() >= 0)
        Control->Debugger().RemoveBreakpoint(size_t(BreakpointList->currentRow()));
    ShowBreakpoints();
    Refresh();
}

void TDvdTraceForm::ShowBreakpoints()
{
    BreakpointList->clear();
    if (!Control)
        return;
    for (const dvd::TBreakpoint& b : Control->Debugger().Breakpoints())
        BreakpointList->addItem(Q(b.Text));
    // Selecting a row must update the Remove button. This method runs many times, and without the
    // unique connection each run would add one more Refresh per selection.
    connect(BreakpointList, &QListWidget::currentRowChanged, this, &TDvdTraceForm::Refresh, Qt::UniqueConnection);
}

// The button is enabled only at a break, so the value is meant for the stopped navigator.
void TDvdTraceForm::SetRegister()
{
    if (Control)
        Control->SetRegister(RegisterCombo->currentData().toInt(), uint16_t(RegisterValue->value()));
    if (OnCommand)
        OnCommand();
    Refresh();
}

void TDvdTraceForm::ShowBeside(QWidget* player)
{
    // Below the player, as wide as it; pulled up over its lower part where the screen ends.
    const QRect p = player->frameGeometry();
    resize(std::max(width(), p.width()), height());
    show();
    // QRect::bottom is the last row inside the frame, so one more is the first free row. With the
    // usable screen ending at row 1079 and a frame 450 high, a top of 800 is pulled up to 630.
    int top = p.bottom() + 1;
    if (const QScreen* screen = player->screen())
        top = std::min(top, screen->availableGeometry().bottom() + 1 - frameGeometry().height());
    // The move comes after show because the frame height used above includes the title bar only
    // once the window is shown.
    move(p.left(), top);
    if (Owner)
        Owner->activateWindow();
}

// Refreshes before the timer starts, so entries traced while the window was hidden appear at once.
void TDvdTraceForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    Refresh();
    Timer->start();
    if (OnShown)
        OnShown(true);
}

// Stops the ticks of a hidden window; the trace goes on in the debugger and is caught up on the
// next show.
void TDvdTraceForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    Timer->stop();
    if (OnShown)
        OnShown(false);
}

} // namespace fw
