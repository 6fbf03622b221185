#pragma once
// TDvdScript runs a navigator through a list of remote presses as fast as it can: blocks are read
// and dropped, stills and the clock are simulated. Each press waits for the point where the disc
// can take it: a button press for menu buttons on the screen, `wait:SECONDS` for that much
// playing time, any other press for the next VOBU after the one before. The run ends at a stop,
// at the event named by Until, or when the presses are used up and the disc waits for input (a
// still without end, or menu buttons on the screen).
//
// The debugger's presses wait for a break of the navigator's debugger and act on it: step (one
// command), step-block, step-cell, step-pgc, continue, and set:REG=VALUE (a register by hand).
// Any other press at a break first runs on (as continue does) and is then taken as usual. A run
// whose presses are used up at a break ends there (ScriptBreak).

#include <functional>
#include <string>
#include <vector>

#include "dvdplayer/DvdNavigator.h"

namespace fw::dvd {

enum TPressKind : int {
    PressMenu, PressTitleMenu, PressUp, PressDown, PressLeft, PressRight, PressActivate, PressButton,
    PressNext, PressPrev, PressResume, PressReturn, PressWait, PressPause, PressPlay, PressStop,
    // The debugger's.
    PressStep, PressStepBlock, PressStepCell, PressStepPgc, PressContinue, PressSet,
};

struct TPress {
    TPressKind Kind = PressMenu;
    int Arg = 0;               // button number, milliseconds for wait, the value for set
    int Register = -1;         // set: the register (RegisterName numbering)
    std::string Text;          // as written
    bool IsButton() const;
    bool IsDebugger() const;
};

// Parses "menu,down,activate,wait:2.5". False with error set on an unknown press.
bool ParsePresses(const std::string& keys, std::vector<TPress>& out, std::string& error);

enum TScriptEnd : int {
    ScriptStopped,        // the disc stopped (Navigator().Error() says whether on a fault)
    ScriptUntil,          // the event asked for came
    ScriptWaiting,        // presses used up, the disc waits for input
    ScriptTimeLimit,      // the clock reached the limit, or stood still for too many steps
    ScriptBreak,          // presses used up at a break of the debugger
};

class TDvdScript {
public:
    // Playing time after which a run ends in any case (a disc that loops its menus for ever).
    static constexpr int64_t DefaultLimitMs = 4LL * 3600 * 1000;
    // Steps in a row after which a run ends when the clock has not moved (VOBUs without time).
    static constexpr int MaxStepsWithoutTime = 100000;

    explicit TDvdScript(TDvdNavigator& navigator) : Nav(navigator) {}

    // until: an event name ("chapter"), or name:value to match its first value ("domain:title",
    // "chapter:3"); empty for none.
    void SetUntil(const std::string& until) { Until = until; }
    void SetLimit(int64_t ms) { LimitMs = ms; }
    // Called for every event; for every press before it is applied (applied true), and once more
    // after it when the navigator refused it (applied false).
    void SetEventObserver(std::function<void(const TDvdEvent&)> f) { OnEvent = std::move(f); }
    void SetPressObserver(std::function<void(const TPress&, bool applied)> f) { OnPress = std::move(f); }
    // Called after every step (the register view reads the registers there).
    void SetStepObserver(std::function<void()> f) { OnStep = std::move(f); }

    // Runs the opened navigator through presses. Presses left over at the end are in Unapplied().
    // The navigator's event sink is the script's during the run and its own again after it.
    TScriptEnd Run(const std::vector<TPress>& presses);
    const std::vector<TPress>& Unapplied() const { return Left; }

    // Applies one press to a navigator now.
    static bool Apply(TDvdNavigator& nav, const TPress& press);

private:
    // A step press: goes on from a break, or (not at one) sets where the run stops next.
    static bool Step(TDvdNavigator& nav, TStepMode mode);
    bool Matches(const TDvdEvent& e) const;
    TDvdNavigator& Nav;
    std::string Until;
    int64_t LimitMs = DefaultLimitMs;
    std::function<void(const TDvdEvent&)> OnEvent;
    std::function<void(const TPress&, bool)> OnPress;
    std::function<void()> OnStep;
    std::vector<TPress> Left;
};

} // namespace fw::dvd
