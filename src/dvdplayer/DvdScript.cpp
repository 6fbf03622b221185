/*
 * Turns a comma-separated list of key names into presses and plays them against a navigator
 * without real-time pacing. ParsePresses checks the text and fills the list; Run then alternates
 * between handing the next press to Apply and calling Nav.Step, so time passes only as the
 * navigator's own clock moves. Events from the navigator pass through a temporary sink, where
 * Matches looks for the one that ends the run. Run returns why it ended and leaves the presses it
 * did not get to in Left.
 */
#include "dvdplayer/DvdScript.h"

#include <cstdlib>
#include <sstream>

#include "core/ParseInteger.h"

namespace fw::dvd {

// Run holds these presses back until the navigator reports buttons on show, since they act on a
// menu's buttons.
bool TPress::IsButton() const
{
    return Kind == PressUp || Kind == PressDown || Kind == PressLeft || Kind == PressRight ||
           Kind == PressActivate || Kind == PressButton;
}

bool TPress::IsDebugger() const
{
    // A range test, so it depends on the order in which TPressKind declares its values: a new
    // debugger press has to stand between PressStep and PressSet to be recognised here.
    return Kind >= PressStep && Kind <= PressSet;
}

// Stops at the first bad item and returns false with error set; out then holds the items before
// it. Items are not trimmed, so " up" with a leading space is unknown.
bool ParsePresses(const std::string& keys, std::vector<TPress>& out, std::string& error)
{
    static const struct { const char* Name; TPressKind Kind; } names[] = {
        {"menu", PressMenu}, {"title-menu", PressTitleMenu}, {"up", PressUp}, {"down", PressDown},
        {"left", PressLeft}, {"right", PressRight}, {"activate", PressActivate}, {"next", PressNext},
        {"prev", PressPrev}, {"resume", PressResume}, {"return", PressReturn}, {"pause", PressPause},
        {"play", PressPlay}, {"stop", PressStop}, {"step", PressStep}, {"step-block", PressStepBlock},
        {"step-cell", PressStepCell}, {"step-pgc", PressStepPgc}, {"continue", PressContinue},
    };
    out.clear();
    std::stringstream ss(keys);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Empty items are skipped: "menu,,up" gives two presses, and an empty string gives none
        // and still succeeds.
        if (item.empty())
            continue;
        TPress p;
        p.Text = item;
        bool known = false;
        for (const auto& n : names) {
            if (item == n.Name) {
                p.Kind = n.Kind;
                known = true;
            }
        }
        const auto colon = item.find(':');
        if (!known && colon != std::string::npos) {
            const std::string head = item.substr(0, colon), value = item.substr(colon + 1);
            char* end = nullptr;
            if (head == "button") {
                if (const std::optional<int64_t> n = ParseInteger(value, 1, 36, CDecimalForms)) {
                    p.Kind = PressButton;
                    p.Arg = int(*n);
                    known = true;
                }
            } else if (head == "set") {
                const auto eq = value.find('=');
                // A missing "=" gives -1 here and no value below, so "set:REG" alone falls through
                // to the unknown press error.
                const int reg = eq == std::string::npos ? -1 : RegisterIndex(value.substr(0, eq));
                const std::optional<int64_t> n =
                    eq == std::string::npos ? std::nullopt : ParseInteger(value.substr(eq + 1), 0, 65535, CDecimalForms);
                if (reg >= 0 && n) {
                    p.Kind = PressSet;
                    p.Register = reg;
                    p.Arg = int(*n);
                    known = true;
                }
            } else if (head == "wait") {
                const double s = std::strtod(value.c_str(), &end);
                // The end check refuses trailing text such as "2s", and the empty check is needed
                // because strtod also ends on the terminator for "". NaN fails s >= 0. The limit
                // of one day keeps the milliseconds, at most 86400000, within an int; "wait:1.5"
                // gives 1500.
                if (!value.empty() && *end == 0 && s >= 0 && s <= 86400) {
                    p.Kind = PressWait;
                    p.Arg = int(s * 1000);
                    known = true;
                }
            }
        }
        if (!known) {
            error = "unknown press \"" + item + "\" (use menu, title-menu, up, down, left, right, activate, "
                    "button:N, next, prev, resume, return, pause, play, stop, wait:SECONDS; at a break step, step-block, "
                    "step-cell, step-pgc, continue, set:REG=VALUE)";
            return false;
        }
        out.push_back(p);
    }
    return true;
}

// Returns the navigator's own answer, false meaning the press was refused. A wait does nothing
// here because Run does the timing, and Run also handles a continue itself without coming here.
bool TDvdScript::Apply(TDvdNavigator& nav, const TPress& p)
{
    switch (p.Kind) {
    case PressMenu: return nav.ShowMenu(MenuRoot);
    case PressTitleMenu: return nav.ShowMenu(MenuTitle);
    case PressUp: return nav.SelectRelativeButton(ButtonUpper);
    case PressDown: return nav.SelectRelativeButton(ButtonLower);
    case PressLeft: return nav.SelectRelativeButton(ButtonLeft);
    case PressRight: return nav.SelectRelativeButton(ButtonRight);
    case PressActivate: return nav.ActivateButton();
    case PressButton: return nav.SelectButton(p.Arg);
    case PressNext: return nav.PlayNextChapter();
    case PressPrev: return nav.PlayPrevChapter();
    case PressResume: return nav.Resume();
    case PressReturn: return nav.ReturnFromSubmenu();
    case PressPause: return nav.Pause();
    case PressPlay: return nav.Play();
    case PressStop: return nav.Stop();
    case PressWait: return true;
    case PressStep: return Step(nav, TStepMode::Command);
    case PressStepBlock: return Step(nav, TStepMode::Block);
    case PressStepCell: return Step(nav, TStepMode::Cell);
    case PressStepPgc: return Step(nav, TStepMode::Pgc);
    case PressContinue: return Step(nav, TStepMode::Run);
    // Parsed values lie between 0 and 65535, so the cast loses nothing.
    case PressSet: return nav.SetRegister(p.Register, uint16_t(p.Arg));
    }
    return false;
}

bool TDvdScript::Step(TDvdNavigator& nav, TStepMode mode)
{
    return nav.DebugStep(mode);
}

// Until is either an event name or name:value, split at its first colon. The value is compared
// with the second blank-separated word of the event's line, so a value containing a space cannot
// match.
bool TDvdScript::Matches(const TDvdEvent& e) const
{
    if (Until.empty())
        return false;
    const std::string line = EventLine(e);
    const auto colon = Until.find(':');
    if (colon == std::string::npos)
        return Until == EventName(e.Kind);
    const std::string name = Until.substr(0, colon), value = Until.substr(colon + 1);
    if (name != EventName(e.Kind))
        return false;
    std::stringstream ss(line);
    std::string first, second;
    ss >> first >> second;
    return second == value;
}

TScriptEnd TDvdScript::Run(const std::vector<TPress>& presses)
{
    bool reached = false;
    // The navigator's own sink comes back when the run ends: the one below refers to this run.
    struct TRestore {
        TDvdNavigator& Nav;
        TDvdNavigator::TEventSink Sink;
        // Runs on every return path, and before reached is destroyed, because restore is declared
        // after it.
        ~TRestore() { Nav.SetEventSink(std::move(Sink)); }
    } restore{Nav, Nav.EventSink()};
    Nav.SetEventSink([&](const TDvdEvent& e) {
        if (OnEvent)
            OnEvent(e);
        // Only sets a flag; the loop tests it on its next pass, so the step or press that raised
        // the event finishes first.
        if (Matches(e))
            reached = true;
    });
    Left = presses;
    size_t next = 0;
    int64_t waitUntil = -1;
    // Starting at 1 lets the first press go out before any step has been made.
    int stepsSincePress = 1;
    TStepResult last = StepPlayed;
    // Steps in a row that moved the clock no further (a disc whose VOBUs last no time at all).
    int stillClock = 0;
    int64_t lastClock = Nav.ClockMs();
    // Drops the first next presses from Left, those fully dealt with. A wait still running is not
    // counted and stays in the list.
    auto finish = [&](TScriptEnd end) {
        Left.erase(Left.begin(), Left.begin() + std::ptrdiff_t(next));
        return end;
    };
    while (true) {
        if (reached)
            return finish(ScriptUntil);
        if (Nav.AtBreak()) {
            // The debugger's presses act on the break; any other runs on first.
            if (next >= Left.size())
                return finish(ScriptBreak);
            const TPress& p = Left[next];
            if (!p.IsDebugger() || p.Kind == PressContinue) {
                if (p.Kind == PressContinue) {
                    if (OnPress)
                        OnPress(p, true);
                    ++next;
                }
                // A press that is not for the debugger keeps its place: next is not advanced, so
                // it is considered again once the navigator has run on.
                Nav.Continue(TStepMode::Run);
                stepsSincePress = 1;
                continue;
            }
            // OnPress hears of the press before it is applied, so events it causes come after it;
            // a refusal is reported by a second call with false.
            if (OnPress)
                OnPress(p, true);
            if (!Apply(Nav, p) && OnPress)
                OnPress(p, false);
            ++next;
            stepsSincePress = 1;
            continue;
        }
        // A stopped disc ends the run unless the next press is play, which may start it again.
        if (Nav.Stopped() && (next >= Left.size() || Left[next].Kind != PressPlay))
            return finish(ScriptStopped);
        // LimitMs is a reading of the navigator's clock, not a length counted from the start of
        // this run.
        if (Nav.ClockMs() >= LimitMs)
            return finish(ScriptTimeLimit);
        const bool inputWanted = last == StepWaiting || last == StepPaused || Nav.ButtonCount() > 0;
        if (next < Left.size()) {
            const TPress& p = Left[next];
            bool ready;
            if (p.IsDebugger()) {
                // The debugger's presses wait for a break; a disc that waits for input gives none.
                if (last == StepWaiting || last == StepPaused)
                    return finish(ScriptWaiting);
                ready = false;
            } else if (waitUntil >= 0)
                ready = Nav.ClockMs() >= waitUntil || last == StepWaiting || last == StepPaused;
            else if (p.Kind == PressWait)
                ready = true;
            else if (p.IsButton())
                ready = Nav.ButtonCount() > 0 && stepsSincePress > 0;
            else
                ready = stepsSincePress > 0 || last == StepWaiting || last == StepPaused;
            if (ready && waitUntil >= 0) {
                waitUntil = -1;
                ++next;
                continue;
            }
            if (ready && p.Kind == PressWait) {
                // The wait stays the current press until its time comes. At clock 2000 a wait of
                // 1500 sets waitUntil to 3500; steps follow until the clock is at 3500 or beyond,
                // and only then does next move on.
                waitUntil = Nav.ClockMs() + p.Arg;
                if (OnPress)
                    OnPress(p, true);
                if (last == StepWaiting || last == StepPaused) {
                    // Nothing plays while the disc waits: the wait passes at once.
                    waitUntil = -1;
                    ++next;
                }
                continue;
            }
            if (ready) {
                if (OnPress)
                    OnPress(p, true);
                if (!Apply(Nav, p) && OnPress)
                    OnPress(p, false);
                ++next;
                // Zero forces at least one step before the next press, so the navigator can act on
                // this one. Resetting last keeps a waiting or paused result from before the press
                // from being taken for the present state.
                stepsSincePress = 0;
                last = StepPlayed;
                continue;
            }
        } else if (inputWanted) {
            return finish(ScriptWaiting);
        }
        last = Nav.Step();
        ++stepsSincePress;
        // One step that moves the clock sets the count back to 0, so only an unbroken row of steps
        // without time ends the run.
        stillClock = Nav.ClockMs() == lastClock ? stillClock + 1 : 0;
        lastClock = Nav.ClockMs();
        if (stillClock > MaxStepsWithoutTime)
            return finish(ScriptTimeLimit);
        if (OnStep)
            OnStep();
        // Other presses, such as a menu call, do not end the run here; the next pass can take them
        // while the disc waits.
        if (last == StepWaiting && next < Left.size() && Left[next].IsButton() && Nav.ButtonCount() == 0) {
            // A still without buttons cannot take a button press.
            return finish(ScriptWaiting);
        }
    }
}

} // namespace fw::dvd
