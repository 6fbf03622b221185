#pragma once
// The editor's commands as one table. A row gives a command its id, the name the log and the
// key hints use, the rule that decides whether it is enabled, and the session function that runs
// it. The session evaluates the table after every change (RefreshCommandStates) into
// TCommandStates, read by id; the window binds its buttons and the key map names commands by id,
// so an enabled state is decided in this one place.
//
// Adding a command: an id in TCommandId (app/CommandId.h) and its row in CommandTable.cpp, at the
// same place in the order, with its rule and the session function the row runs.

#include <cstdint>
#include <optional>
#include <span>

#include "app/CommandId.h"
#include "app/SessionEvents.h"

namespace fw {

class TEditorSession;

// What the enabling rules read, gathered once per evaluation. Rules read the session through its
// const accessors and take from here what the session keeps to itself.
struct TCommandContext {
    const TEditorSession& Session;
    bool Busy = false;
    std::optional<TLongOperationKind> Running{};
    TPlayMode Mode = TPlayMode::None;
    bool AnyOpen = false;          // a video or an audio is open
    int64_t Position = 0;          // the timeline position
    int64_t Frame = 0;             // the frame shown
    bool ChaptersPage = false;     // the pages' own rules (the tables and the warning bits)
    bool SubtitlesPage = false;
    bool EditsPage = false;
    bool CutStartAllowed = false;  // the frame at the timeline position may start a cut sequence
    bool CutEndAllowed = false;
    bool SaveProjectOffered = false;
    bool SubtitleOpen = false;     // a subtitle row is being made or edited
    bool SubtitleTextPanel = false; // the subtitle page's text panel is shown
    bool AddChapterAllowed = false;
    bool CanUndo = false;
    bool CanRedo = false;
    bool JacketUnsaved = false;    // a jacket picture is taken and not saved since
};

struct TCommandRow {
    TCommandId Id;
    const char* Name;                        // the command's name in the log and the key hints
    bool WhileBusy;                          // false: off while a long operation runs
    bool WhilePlaying;                       // false: off while playback or fast play runs
    bool (*Enabled)(const TCommandContext&); // the rule, when neither of the above turns it off
    // What the command runs; null where the command needs what only the view has (a file dialog,
    // the options as they stand on the pages): the view's binding runs the session function then.
    TCommandResult (*Run)(TEditorSession&);
};

// Every row, in the order of TCommandId.
std::span<const TCommandRow> CommandTable();
const TCommandRow& CommandRow(TCommandId id);

// The table evaluated: every row's state, set under its id, from its rule (Busy and the marker
// pages' controls are the caller's).
void EvaluateCommandTable(const TCommandContext& context, TCommandStates& states);

} // namespace fw
