#pragma once
// What the editor session tells its views: the result of every command, the typed change events a
// view subscribes to, and the enabled state of every command as plain data. Nothing here knows a
// widget toolkit; the window turns events into repaints and message boxes.

#include <array>
#include <cstdint>
#include <string>

#include "app/CommandId.h"
#include "markers/ChapterTable.h"
#include "markers/SubTitleTable.h"

namespace fw {

// The outcome of one command. Message is already in the current language; an empty message
// means there is nothing to show (a refused command may still carry none, e.g. a cancelled
// dialog).
struct TCommandResult {
    bool Ok = true;
    std::string Message;
    static TCommandResult Done(std::string message = {}) { return {true, std::move(message)}; }
    static TCommandResult Failed(std::string message = {}) { return {false, std::move(message)}; }
    explicit operator bool() const { return Ok; }
};

// The editor's tables.
enum class TSessionTable { FrameIndex, FrameControl, Chapters, Subtitles, Cuts };

// Rows of a table that changed, 0-based and inclusive. FirstRow = -1: the whole table (it was
// refilled, emptied or restored).
struct TTableChange {
    TSessionTable Table = TSessionTable::FrameIndex;
    int64_t FirstRow = -1;
    int64_t LastRow = -1;
};

// The modified marks of the tables (0 nothing unsaved; subtitles also 2 and 3 for one unsaved
// language) and whether the project as a whole is saved.
struct TModifiedMarks {
    int FrameControl = 0;
    int Chapters = 0;
    int Subtitles = 0;
    int Cuts = 0;
    bool ProjectSaved = true;
    bool operator==(const TModifiedMarks&) const = default;
};

enum class TLongOperationKind { Indexing, Demultiplexing, Cutting, BlackFrameSearch, Transcoding, Authoring, JacketSaving };

// A long operation as its progress display shows it.
struct TOperationProgress {
    TLongOperationKind Kind = TLongOperationKind::Indexing;
    std::string Caption;     // what is being worked on now ("" while unknown)
    bool CaptionLogged = false;   // the caption is in the log already (else the view logs it once)
    int64_t Position = 0;    // steps done of Total
    int64_t Total = 0;       // 0 while unknown
    // The bar of a run over several files (demultiplexing): RunTotal 0 while there is none.
    int64_t RunPosition = 0;
    int64_t RunTotal = 0;
    std::string Detail;      // a second line under the caption (a jacket picture's size), "" for none
};

struct TOperationOutcome {
    TLongOperationKind Kind = TLongOperationKind::Indexing;
    bool Cancelled = false;  // stopped on request between two steps; its outputs were removed
    TCommandResult Result;   // as a command result: what to show the user
};

enum class TMessageKind { Information, Error };

// How the session is moving through the material on its own.
enum class TPlayMode {
    None,      // standing still
    Normal,    // playback at the frame rate, the audio leading (PlaybackTick)
    Fast,      // fast forward through I-frames (StepPlayTick)
    Reverse,   // one frame back per tick (StepPlayTick)
};

struct TSessionMessage {
    TMessageKind Kind = TMessageKind::Information;
    std::string Text;
};

// The states before the first evaluation: what a window with nothing open offers.
constexpr std::array<bool, CommandCount> InitialCommandStates()
{
    std::array<bool, CommandCount> on{};
    for (const TCommandId id : {TCommandId::OpenFiles, TCommandId::NewProject, TCommandId::OpenProject,
                                TCommandId::Exit, TCommandId::Demultiplex, TCommandId::ChangeEditMode, TCommandId::ChangeCutMarkRule,
                                TCommandId::ChooseAudioBackEnd, TCommandId::LoadJacketPicture})
        on[static_cast<std::size_t>(id)] = true;
    return on;
}

// The enabled state of every command the window offers, computed by the session after every
// change from the rules of its command table (app/CommandTable.h). A view shows these; it never
// recomputes them.
struct TCommandStates {
    // Whether id's command is enabled.
    bool Enabled(TCommandId id) const { return On[static_cast<std::size_t>(id)]; }
    void Set(TCommandId id, bool enabled) { On[static_cast<std::size_t>(id)] = enabled; }

    bool Busy = false;  // a long operation runs: every command but cancel (and exit while searching) is off
    std::array<bool, CommandCount> On = InitialCommandStates();  // by TCommandId

    // The Chapters and Subtitles pages at the shown frame (all off while playing or busy).
    TChapterControls Chapters;
    TSubtitleControls Subtitles;

    // The names of the steps Undo and Redo take ("" when they are off), for their hints.
    std::string UndoStep, RedoStep;
    // The pending start and end marks (-1 unset), which their flags and the timeline show.
    int32_t PendingStart = -1, PendingEnd = -1;

    bool operator==(const TCommandStates&) const = default;
};

// A view of the session. Every call comes on the session's owner thread, after the state it
// reports has been applied; a view reads the rest through the session's accessors.
class TSessionObserver {
public:
    virtual ~TSessionObserver() = default;
    // A video and/or audio was opened (names and open flags are readable now).
    virtual void FilesOpened() {}
    // A new project begins (New Project, an opening by the Open command or a drop, a project
    // opened, a save that opens its edited files): the log starts again with its header.
    // FilesClosed follows.
    virtual void NewProjectStarted() {}
    // The files were closed and the tables emptied: by a new project, or before the reopening
    // after a save. The log is left as it is.
    virtual void FilesClosed() {}
    // The display shows frame (CurrentFrame); timelinePosition is where the timeline stands.
    virtual void FrameShown(int64_t frame, int64_t timelinePosition) {}
    virtual void TableChanged(const TTableChange& change) {}
    virtual void ModifiedMarksChanged(const TModifiedMarks& marks) {}
    virtual void OperationStarted(const TOperationProgress& progress) {}
    virtual void OperationProgressed(const TOperationProgress& progress) {}
    virtual void OperationFinished(const TOperationOutcome& outcome) {}
    // One line of the log page, without its time stamp.
    virtual void LogLineWritten(const std::string& text) {}
    // A message box to show (the engines' refusals and copy errors, the open failures).
    virtual void MessageShown(const TSessionMessage& message) {}
    virtual void CommandStatesChanged(const TCommandStates& states) {}
    // Playback started or ended (PlayMode() and the intervals are readable); the view runs its
    // timers accordingly.
    virtual void PlaybackChanged(TPlayMode mode) {}
};

} // namespace fw
