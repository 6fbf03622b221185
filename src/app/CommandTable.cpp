/*
 * Holds the editor's commands as one constant table and turns it into enabled states. A caller
 * fills a TCommandContext; EvaluateCommandTable then walks the rows, applies the two flags of each
 * row and, when they let it through, asks the row's rule. The results go into TCommandStates under
 * the row's id. CommandRow finds a row by using the id as an index, which works only because two
 * compile-time checks hold the rows to the order of TCommandId. The rules only read the context
 * and its session; changes happen in the functions the rows run.
 */
#include "app/CommandTable.h"

#include <array>

#include "app/EditorSession.h"

namespace fw {

namespace {

using C = TCommandContext;
using E = TEditorSession;

// Names for the two flags of a row: Busy or Idle fills WhileBusy, Playing or Still fills
// WhilePlaying. Written as bare true and false, the two could be swapped without the compiler
// noticing.
constexpr bool Busy = true;      // evaluated while a long operation runs
constexpr bool Idle = false;
constexpr bool Playing = true;   // evaluated while playback runs
constexpr bool Still = false;

bool Always(const C&) { return true; }
bool VideoOpen(const C& c) { return c.Session.VideoOpen(); }
// An open video is not enough, since no picture may have been decoded yet; the rows that capture
// or measure need one.
bool Picture(const C& c) { return c.Session.VideoOpen() && !c.Session.Display().LastPicture.Empty(); }
bool BeforeStart(const C& c) { return c.AnyOpen && c.Position > 0; }
// With a last frame of 99, position 98 still allows a step forward and 99 does not. AnyOpen also
// admits a session with only audio open, so rules that need video test VideoOpen as well.
bool BeforeEnd(const C& c) { return c.AnyOpen && c.Position < c.Session.LastFrame(); }
bool MarkerRows(const C& c) { return !c.Session.FrameControl().IsEmpty(); }
bool CutRows(const C& c) { return !c.Session.CutTable().IsEmpty(); }
// Shared by both cut end commands. CutEndAllowed is worked out for the present timeline position,
// so MarkCutEndAtLastFrame is also enabled by where the timeline stands, not by the last frame.
bool CutEnd(const C& c) { return c.EditsPage && c.CutEndAllowed; }

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// built at compile time. A rule need not test for a running operation or playback where its row
// says Idle or Still, because the flags are applied first. Only Exit and CancelOperation are
// marked Busy, and so their rules look at c.Busy themselves.
constexpr TCommandRow Rows[] = {
    {TCommandId::OpenFiles, "OpenFiles", Idle, Still, Always, nullptr},
    {TCommandId::OpenAudio, "OpenAudio", Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && !c.Session.AudioOpen(); }, nullptr},
    {TCommandId::NewProject, "NewProject", Idle, Playing, Always,
     [](E& e) { return e.NewProjectCommand(); }},
    {TCommandId::OpenProject, "OpenProject", Idle, Playing, Always,
     [](E& e) { return e.OpenProject(); }},
    {TCommandId::SaveProject, "SaveProject", Idle, Still,
     [](const C& c) { return c.SaveProjectOffered; }, [](E& e) { return e.SaveProject(); }},
    // The black frame search shows no progress panel and leaves the window to be closed.
    {TCommandId::Exit, "Exit", Busy, Playing,
     [](const C& c) { return !c.Busy || c.Running == TLongOperationKind::BlackFrameSearch; }, nullptr},
    {TCommandId::Demultiplex, "Demultiplex", Idle, Still, Always, nullptr},
    {TCommandId::CheckForCompliance, "CheckForCompliance", Idle, Still,
     [](const C& c) { return c.Session.CheckForComplianceEnabled(); }, nullptr},
    {TCommandId::AuthorDvd, "AuthorDvd", Idle, Still, VideoOpen, nullptr},
    // The remaining-time bar takes the GOP length panel's place while playing forward.
    {TCommandId::ShowGopLength, "ShowGopLength", Idle, Playing,
     [](const C& c) { return c.Session.VideoOpen() && (c.Mode == TPlayMode::None || c.Mode == TPlayMode::Reverse); },
     nullptr},

    {TCommandId::ChaptersPage, "ChaptersPage", Idle, Playing,
     [](const C& c) { return c.ChaptersPage; }, nullptr},
    {TCommandId::SubtitlesPage, "SubtitlesPage", Idle, Playing,
     [](const C& c) { return c.SubtitlesPage; }, nullptr},
    {TCommandId::EditsPage, "EditsPage", Idle, Playing, [](const C& c) { return c.EditsPage; }, nullptr},
    {TCommandId::ScrubBar, "ScrubBar", Idle, Playing, VideoOpen, nullptr},
    // The scrub bar's menu: the nearest I-frame, a frame or a time asked for.
    {TCommandId::GoToFrame, "GoToFrame", Idle, Still, VideoOpen,
     [](E& e) { return e.GoToNearestIFrame(); }},

    {TCommandId::Rewind, "Rewind", Idle, Still, BeforeStart, [](E& e) { return e.Rewind(true); }},
    {TCommandId::StepBack, "StepBack", Idle, Still, BeforeStart, [](E& e) { return e.StepBack(); }},
    {TCommandId::IFrameStepBack, "IFrameStepBack", Idle, Still, BeforeStart,
     [](E& e) { return e.IFrameStepBack(); }},
    {TCommandId::Play, "Play", Idle, Still, BeforeEnd, [](E& e) { return e.Play(); }},
    {TCommandId::StepForward, "StepForward", Idle, Still, BeforeEnd,
     [](E& e) { return e.StepForward(); }},
    {TCommandId::IFrameStepForward, "IFrameStepForward", Idle, Still,
     [](const C& c) { return c.AnyOpen && c.Session.VideoOpen() && c.Position < c.Session.LastIFrame(); },
     [](E& e) { return e.IFrameStepForward(); }},
    {TCommandId::GoToLastFrame, "GoToLastFrame", Idle, Still, Always,
     [](E& e) { return e.GoToLastFrame(); }},
    {TCommandId::FindBlackFrame, "FindBlackFrame", Idle, Still,
     [](const C& c) { return c.AnyOpen && c.Session.VideoOpen() && c.Position < c.Session.LastFrame(); }, nullptr},
    {TCommandId::GoToStartFrame, "GoToStartFrame", Idle, Still,
     [](const C& c) {
         // Frame 0 is a valid mark, so a pending mark is recognised by >= 0 and a negative value
         // means none. Without a pending start, a marker row at the frame shown is enough.
         return c.Session.FrameControl().PendingStart >= 0 || c.Session.FrameControl().RowAt(c.Frame).has_value();
     },
     [](E& e) { return e.GoToStartFrame(); }},
    {TCommandId::GoToEndFrame, "GoToEndFrame", Idle, Still,
     [](const C& c) { return c.Session.FrameControl().PendingEnd >= 0; }, [](E& e) { return e.GoToEndFrame(); }},
    {TCommandId::CaptureFrame, "CaptureFrame", Idle, Playing, Picture, nullptr},
    {TCommandId::ScreenCapture, "ScreenCapture", Idle, Still, MarkerRows, nullptr},
    {TCommandId::Stop, "Stop", Idle, Playing, [](const C& c) { return c.Mode != TPlayMode::None; },
     [](E& e) { return e.Stop(); }},
    {TCommandId::FastPlay, "FastPlay", Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && c.Frame < c.Session.LastIFrame(); }, nullptr},
    {TCommandId::ReversePlay, "ReversePlay", Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && c.Frame > 0; }, [](E& e) { return e.ReversePlay(); }},
    // Asked once: off from the cancel until the operation ends.
    {TCommandId::CancelOperation, "CancelOperation", Busy, Still,
     [](const C& c) { return c.Busy && !c.Session.CancelAsked(); },
     [](E& e) {
         // The session's CancelOperation returns nothing, while a row must return a result, so
         // Done stands for the request having been passed on.
         e.CancelOperation();
         return TCommandResult::Done();
     }},

    {TCommandId::MarkCutStart, "MarkCutStart", Idle, Still,
     [](const C& c) { return c.EditsPage && c.CutStartAllowed; }, [](E& e) { return e.MarkCutStart(); }},
    {TCommandId::MarkCutEnd, "MarkCutEnd", Idle, Still, CutEnd, [](E& e) { return e.MarkCutEnd(); }},
    {TCommandId::MarkCutEndAtLastFrame, "MarkCutEndAtLastFrame", Idle, Still, CutEnd,
     [](E& e) { return e.MarkCutEndAtLastFrame(); }},
    {TCommandId::SaveCut, "SaveCut", Idle, Still,
     [](const C& c) {
         // The end needs no test of its own: with start 10 and end -1, 10 < -1 is false. Start 10
         // with end 10 is refused too, so a cut that can be saved has its end after its start.
         const TFrameControl& m = c.Session.FrameControl();
         return m.PendingStart >= 0 && m.PendingStart < m.PendingEnd;
     },
     [](E& e) { return e.SaveCut(); }},
    {TCommandId::CancelCut, "CancelCut", Idle, Still,
     [](const C& c) { return c.Session.FrameControl().PendingStart >= 0 || c.Session.FrameControl().PendingEnd >= 0; },
     [](E& e) { return e.CancelCut(); }},
    {TCommandId::DeleteCut, "DeleteCut", Idle, Still, CutRows, [](E& e) { return e.DeleteCut(); }},
    {TCommandId::MoveCutUp, "MoveCutUp", Idle, Still, CutRows, [](E& e) { return e.MoveCutUp(); }},
    {TCommandId::MoveCutDown, "MoveCutDown", Idle, Still, CutRows,
     [](E& e) { return e.MoveCutDown(); }},
    {TCommandId::ChooseExtraAudioFile, "ChooseExtraAudioFile", Idle, Playing,
     [](const C& c) { return c.EditsPage; }, [](E& e) { return e.ChooseExtraAudioFile(); }},
    {TCommandId::SaveEdits, "SaveEdits", Idle, Still, CutRows, [](E& e) { return e.SaveEdits(); }},
    // The edit mode is fixed while cut sequences exist.
    {TCommandId::ChangeEditMode, "ChangeEditMode", Idle, Still,
     [](const C& c) { return c.Session.CutTable().IsEmpty(); }, nullptr},
    // Marks on I pictures only, or on I and P pictures: no choice while cuts are frame-exact.
    {TCommandId::ChangeCutMarkRule, "ChangeCutMarkRule", Idle, Still,
     [](const C& c) { return !c.Session.EditOptions().CutExactFrames; }, nullptr},

    {TCommandId::AddChapter, "AddChapter", Idle, Still, [](const C& c) { return c.AddChapterAllowed; },
     [](E& e) { return e.AddChapter(); }},
    {TCommandId::OpenSubtitles, "OpenSubtitles", Idle, Still,
     [](const C& c) { return c.SubtitlesPage && !c.SubtitleOpen; }, nullptr},
    {TCommandId::SubtitleLanguage1, "SubtitleLanguage1", Idle, Playing,
     [](const C& c) { return c.SubtitlesPage && c.Session.MarkerOptions().SecondLanguage; }, nullptr},
    {TCommandId::SubtitleLanguage2, "SubtitleLanguage2", Idle, Playing,
     [](const C& c) { return c.SubtitlesPage && !c.Session.MarkerOptions().SecondLanguage; }, nullptr},

    // The text fields of the subtitle being made or edited.
    {TCommandId::TypeSubtitleText, "TypeSubtitleText", Idle, Still,
     [](const C& c) { return c.SubtitleTextPanel && c.Session.SubTitleTable().OpenRow() != nullptr; }, nullptr},

    {TCommandId::Undo, "Undo", Idle, Still, [](const C& c) { return c.CanUndo; },
     [](E& e) { return e.Undo(); }},
    {TCommandId::Redo, "Redo", Idle, Still, [](const C& c) { return c.CanRedo; },
     [](E& e) { return e.Redo(); }},

    {TCommandId::MeasureBrightness, "MeasureBrightness", Idle, Playing, Picture, nullptr},
    // The back end changes under an opening or a save otherwise.
    {TCommandId::ChooseAudioBackEnd, "ChooseAudioBackEnd", Idle, Playing, Always, nullptr},

    {TCommandId::LoadJacketPicture, "LoadJacketPicture", Idle, Playing, Always, nullptr},
    {TCommandId::CaptureJacketPicture, "CaptureJacketPicture", Idle, Still, MarkerRows,
     [](E& e) { return e.CaptureJacketPicture(); }},
    {TCommandId::SaveJacketPictures, "SaveJacketPictures", Idle, Playing,
     [](const C& c) { return c.JacketUnsaved; }, nullptr},

    {TCommandId::RewindToEnd, "RewindToEnd", Idle, Still, BeforeEnd, [](E& e) { return e.Rewind(false); }},
};

// A row's place is its id, so CommandRow and the states index by id.
constexpr bool RowsInIdOrder()
{
    // Runs at compile time. If the rows with ids 3 and 4 changed places, i = 3 would meet id 4 and
    // the build would stop at the assertion below.
    for (size_t i = 0; i < std::size(Rows); ++i)
        if (static_cast<size_t>(Rows[i].Id) != i)
            return false;
    return true;
}
// The order check alone would accept a table whose last rows are absent, so the count is compared
// as well. CommandCount is derived from RewindToEnd; an id placed after that one needs the
// constant moved with it.
static_assert(std::size(Rows) == CommandCount, "one row for every command id");
static_assert(RowsInIdOrder(), "the rows in the order of TCommandId");

} // namespace

std::span<const TCommandRow> CommandTable()
{
    // The span views the constant array, which lives as long as the program, so callers may keep
    // it.
    return Rows;
}

const TCommandRow& CommandRow(TCommandId id)
{
    // The index is not checked at run time: id must be one of the enumerators, for which the
    // assertions above guarantee a row.
    return Rows[static_cast<size_t>(id)];
}

// Sets a state for every row, turning commands off as well as on, so nothing from an earlier
// evaluation remains for these ids. States that do not come from a rule must be set after this
// call, or they are overwritten.
void EvaluateCommandTable(const TCommandContext& c, TCommandStates& s)
{
    const bool playing = c.Mode != TPlayMode::None;
    for (const TCommandRow& row : Rows) {
        // Both flags must agree when an operation and playback coincide. In reverse play with no
        // operation, ShowGopLength passes and its rule accepts the mode, while StepBack is marked
        // Still and goes off.
        const bool evaluated = (!c.Busy || row.WhileBusy) && (!playing || row.WhilePlaying);
        // The rule is not called when a flag has already turned the row off, so it may rely on
        // what its flags promise.
        s.Set(row.Id, evaluated && row.Enabled(c));
    }
}

} // namespace fw
