#pragma once
// The main window's keyboard commands: which command a key runs under which conditions, and
// whether the key is consumed or goes on to the focused control. The window translates its
// toolkit's key codes into TKey. A step is a session command named by its row of the command
// table (app/CommandTable.h), run as its binding runs it (nothing while the command is off), or
// one of the window's own actions (pages, the marker walk, the marker pages' buttons).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/CommandTable.h"
#include "app/SessionEvents.h"

namespace fw {

enum class TKey {
    Other, Enter, Escape, Space, PageUp, PageDown, End, Home, Left, Right, Up, Down, PrintScreen,
    Tab, Delete, Insert, Z, Y, O, N, S, Q, C, E, F, M, D, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, MediaPlay, MediaStop, MediaNext, MediaPrevious,
};

struct TKeyModifiers {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
};

// Page indices of the main window's page control.
enum TMainPage : int { ProjectPageIndex = 0, ChaptersPageIndex = 1, SubtitlesPageIndex = 2, EditsPageIndex = 3,
                       OptionsPageIndex = 6 };

// What the key map looks at, taken once per key press before any command runs.
struct TKeyContext {
    TCommandStates States;        // the session's command states
    bool Playing = false;         // normal playback
    bool StepPlaying = false;     // fast or reverse play
    int Page = ProjectPageIndex;  // the active page
    bool SubtitleRowOpen = false; // a subtitle row is being edited
    bool CutRowOpen = false;      // a cut row is being edited
    bool SubtitleEndEnabled = false;
    bool SubtitleStartEnabled = false;
    bool SaveSubtitleEnabled = false;
    bool ChapterRowOpen = false;  // a chapter row is being edited
    int64_t ChapterCount = 0;     // chapter points in the chapter table
    bool ChapterRowAfterFirst = false; // the chapter table's cursor is on a row after the first
    bool ButtonFocused = false;   // the focused control is a button (reached by Tab)
};

// The window's own actions a key may run.
enum class TKeyCommand {
    LookForBlackFrame, LookForEndOfBlack, ShowOptionsPage, ShowProjectPage, SubtitleStart, SubtitleEnd,
    SaveSubtitle, CancelSubtitle, NextMarker, PreviousMarker, PreviousChapter, NextChapter, DeleteChapter,
    DeleteSubtitle, DeleteAllChapters, DeleteAllSubtitles, DeleteAllCuts, ToggleLargePreview,
    PressFocusedButton, NextPage, PreviousPage, RollUpRollDown, OpenDvdPlayer,
};

// One step of a key: a command of the session's table or an action of the window.
struct TKeyStep {
    TKeyStep(TCommandId command) : Command(command) {}
    TKeyStep(TKeyCommand action) : Action(action) {}
    std::optional<TCommandId> Command;
    std::optional<TKeyCommand> Action;
    bool operator==(const TKeyStep&) const = default;
};

struct TKeyOutcome {
    std::vector<TKeyStep> Commands;      // run in this order
    bool Consumed = false;               // the focused control does not see the key
    bool BecomesTab = false;             // the focused control sees Tab instead
};

TKeyOutcome MapKey(TKey key, TKeyModifiers modifiers, const TKeyContext& context);

} // namespace fw
