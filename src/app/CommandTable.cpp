#include "app/CommandTable.h"

#include <array>

#include "app/EditorSession.h"

namespace fw {

namespace {

using C = TCommandContext;
using S = TCommandStates;
using E = TEditorSession;

constexpr bool Busy = true;      // evaluated while a long operation runs
constexpr bool Idle = false;
constexpr bool Playing = true;   // evaluated while playback runs
constexpr bool Still = false;

bool Always(const C&) { return true; }
bool VideoOpen(const C& c) { return c.Session.VideoOpen(); }
bool Picture(const C& c) { return c.Session.VideoOpen() && !c.Session.Display().LastPicture.Empty(); }
bool BeforeStart(const C& c) { return c.AnyOpen && c.Position > 0; }
bool BeforeEnd(const C& c) { return c.AnyOpen && c.Position < c.Session.LastFrame(); }
bool MarkerRows(const C& c) { return !c.Session.FrameControl().IsEmpty(); }
bool CutRows(const C& c) { return !c.Session.CutTable().IsEmpty(); }
bool CutEnd(const C& c) { return c.EditsPage && c.CutEndAllowed; }

const TCommandRow Rows[] = {
    {TCommandId::OpenFiles, "OpenFiles", &S::OpenFiles, Idle, Still, Always, nullptr},
    {TCommandId::OpenAudio, "OpenAudio", &S::OpenAudio, Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && !c.Session.AudioOpen(); }, nullptr},
    {TCommandId::NewProject, "NewProject", &S::NewProject, Idle, Playing, Always,
     [](E& e) { return e.NewProjectCommand(); }},
    {TCommandId::OpenProject, "OpenProject", &S::OpenProject, Idle, Playing, Always,
     [](E& e) { return e.OpenProject(); }},
    {TCommandId::SaveProject, "SaveProject", &S::SaveProject, Idle, Still,
     [](const C& c) { return c.SaveProjectOffered; }, [](E& e) { return e.SaveProject(); }},
    // The black frame search shows no progress panel and leaves the window to be closed.
    {TCommandId::Exit, "Exit", &S::Exit, Busy, Playing,
     [](const C& c) { return !c.Busy || c.Running == TLongOperationKind::BlackFrameSearch; }, nullptr},
    {TCommandId::Demultiplex, "Demultiplex", &S::Demultiplex, Idle, Still, Always, nullptr},
    {TCommandId::CheckForCompliance, "CheckForCompliance", &S::CheckForCompliance, Idle, Still,
     [](const C& c) { return c.Session.CheckForComplianceEnabled(); }, nullptr},
    {TCommandId::AuthorDvd, "AuthorDvd", &S::AuthorDvd, Idle, Still, VideoOpen, nullptr},
    // The remaining-time bar takes the GOP length panel's place while playing forward.
    {TCommandId::ShowGopLength, "ShowGopLength", &S::ShowGopLength, Idle, Playing,
     [](const C& c) { return c.Session.VideoOpen() && (c.Mode == TPlayMode::None || c.Mode == TPlayMode::Reverse); },
     nullptr},

    {TCommandId::ChaptersPage, "ChaptersPage", &S::ChaptersPage, Idle, Playing,
     [](const C& c) { return c.ChaptersPage; }, nullptr},
    {TCommandId::SubtitlesPage, "SubtitlesPage", &S::SubtitlesPage, Idle, Playing,
     [](const C& c) { return c.SubtitlesPage; }, nullptr},
    {TCommandId::EditsPage, "EditsPage", &S::EditsPage, Idle, Playing, [](const C& c) { return c.EditsPage; }, nullptr},
    {TCommandId::ScrubBar, "ScrubBar", &S::ScrubBar, Idle, Playing, VideoOpen, nullptr},
    // The scrub bar's menu: the nearest I-frame, a frame or a time asked for.
    {TCommandId::GoToFrame, "GoToFrame", &S::GoToFrame, Idle, Still, VideoOpen,
     [](E& e) { return e.GoToNearestIFrame(); }},

    {TCommandId::Rewind, "Rewind", &S::Rewind, Idle, Still, BeforeStart, [](E& e) { return e.GoToFirstFrame(); }},
    {TCommandId::StepBack, "StepBack", &S::StepBack, Idle, Still, BeforeStart, [](E& e) { return e.StepBack(); }},
    {TCommandId::IFrameStepBack, "IFrameStepBack", &S::IFrameStepBack, Idle, Still, BeforeStart,
     [](E& e) { return e.IFrameStepBack(); }},
    {TCommandId::Play, "Play", &S::Play, Idle, Still, BeforeEnd, [](E& e) { return e.Play(); }},
    {TCommandId::StepForward, "StepForward", &S::StepForward, Idle, Still, BeforeEnd,
     [](E& e) { return e.StepForward(); }},
    {TCommandId::IFrameStepForward, "IFrameStepForward", &S::IFrameStepForward, Idle, Still,
     [](const C& c) { return c.AnyOpen && c.Session.VideoOpen() && c.Position < c.Session.LastIFrame(); },
     [](E& e) { return e.IFrameStepForward(); }},
    {TCommandId::GoToLastFrame, "GoToLastFrame", &S::GoToLastFrame, Idle, Still, Always,
     [](E& e) { return e.GoToLastFrame(); }},
    {TCommandId::FindBlackFrame, "FindBlackFrame", &S::FindBlackFrame, Idle, Still,
     [](const C& c) { return c.AnyOpen && c.Session.VideoOpen() && c.Position < c.Session.LastFrame(); }, nullptr},
    {TCommandId::GoToStartFrame, "GoToStartFrame", &S::GoToStartFrame, Idle, Still,
     [](const C& c) {
         return c.Session.FrameControl().PendingStart >= 0 || c.Session.FrameControl().RowAt(c.Frame).has_value();
     },
     [](E& e) { return e.GoToStartFrame(); }},
    {TCommandId::GoToEndFrame, "GoToEndFrame", &S::GoToEndFrame, Idle, Still,
     [](const C& c) { return c.Session.FrameControl().PendingEnd >= 0; }, [](E& e) { return e.GoToEndFrame(); }},
    {TCommandId::CaptureFrame, "CaptureFrame", &S::CaptureFrame, Idle, Playing, Picture, nullptr},
    {TCommandId::ScreenCapture, "ScreenCapture", &S::ScreenCapture, Idle, Still, MarkerRows, nullptr},
    {TCommandId::Stop, "Stop", &S::Stop, Idle, Playing, [](const C& c) { return c.Mode != TPlayMode::None; },
     [](E& e) { return e.Stop(); }},
    {TCommandId::FastPlay, "FastPlay", &S::FastPlay, Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && c.Frame < c.Session.LastIFrame(); }, nullptr},
    {TCommandId::ReversePlay, "ReversePlay", &S::ReversePlay, Idle, Still,
     [](const C& c) { return c.Session.VideoOpen() && c.Frame > 0; }, [](E& e) { return e.ReversePlay(); }},
    // Asked once: off from the cancel until the operation ends.
    {TCommandId::CancelOperation, "CancelOperation", &S::CancelOperation, Busy, Still,
     [](const C& c) { return c.Busy && !c.Session.CancelAsked(); },
     [](E& e) {
         e.CancelOperation();
         return TCommandResult::Done();
     }},

    {TCommandId::MarkCutStart, "MarkCutStart", &S::MarkCutStart, Idle, Still,
     [](const C& c) { return c.EditsPage && c.CutStartAllowed; }, [](E& e) { return e.MarkCutStart(); }},
    {TCommandId::MarkCutEnd, "MarkCutEnd", &S::MarkCutEnd, Idle, Still, CutEnd, [](E& e) { return e.MarkCutEnd(); }},
    {TCommandId::MarkCutEndAtLastFrame, "MarkCutEndAtLastFrame", &S::MarkCutEndAtLastFrame, Idle, Still, CutEnd,
     [](E& e) { return e.MarkCutEndAtLastFrame(); }},
    {TCommandId::SaveCut, "SaveCut", &S::SaveCut, Idle, Still,
     [](const C& c) {
         const TFrameControl& m = c.Session.FrameControl();
         return m.PendingStart >= 0 && m.PendingStart < m.PendingEnd;
     },
     [](E& e) { return e.SaveCut(); }},
    {TCommandId::CancelCut, "CancelCut", &S::CancelCut, Idle, Still,
     [](const C& c) { return c.Session.FrameControl().PendingStart >= 0 || c.Session.FrameControl().PendingEnd >= 0; },
     [](E& e) { return e.CancelCut(); }},
    {TCommandId::DeleteCut, "DeleteCut", &S::DeleteCut, Idle, Still, CutRows, [](E& e) { return e.DeleteCut(); }},
    {TCommandId::MoveCutUp, "MoveCutUp", &S::MoveCutUp, Idle, Still, CutRows, [](E& e) { return e.MoveCutUp(); }},
    {TCommandId::MoveCutDown, "MoveCutDown", &S::MoveCutDown, Idle, Still, CutRows,
     [](E& e) { return e.MoveCutDown(); }},
    {TCommandId::ChooseExtraAudioFile, "ChooseExtraAudioFile", &S::ChooseExtraAudioFile, Idle, Playing,
     [](const C& c) { return c.EditsPage; }, [](E& e) { return e.ChooseExtraAudioFile(); }},
    {TCommandId::SaveEdits, "SaveEdits", &S::SaveEdits, Idle, Still, CutRows, [](E& e) { return e.SaveEdits(); }},
    // The edit mode is fixed while cut sequences exist.
    {TCommandId::ChangeEditMode, "ChangeEditMode", &S::ChangeEditMode, Idle, Still,
     [](const C& c) { return c.Session.CutTable().IsEmpty(); }, nullptr},

    {TCommandId::AddChapter, "AddChapter", &S::AddChapter, Idle, Still, [](const C& c) { return c.AddChapterAllowed; },
     [](E& e) { return e.AddChapter(); }},
    {TCommandId::OpenSubtitles, "OpenSubtitles", &S::OpenSubtitles, Idle, Still,
     [](const C& c) { return c.SubtitlesPage && !c.SubtitleOpen; }, nullptr},
    {TCommandId::SubtitleLanguage1, "SubtitleLanguage1", &S::SubtitleLanguage1, Idle, Playing,
     [](const C& c) { return c.SubtitlesPage && c.Session.MarkerOptions().SecondLanguage; }, nullptr},
    {TCommandId::SubtitleLanguage2, "SubtitleLanguage2", &S::SubtitleLanguage2, Idle, Playing,
     [](const C& c) { return c.SubtitlesPage && !c.Session.MarkerOptions().SecondLanguage; }, nullptr},

    // The text fields of the subtitle being made or edited.
    {TCommandId::TypeSubtitleText, "TypeSubtitleText", &S::TypeSubtitleText, Idle, Still,
     [](const C& c) { return c.SubtitleTextPanel && c.Session.SubTitleTable().OpenRow() != nullptr; }, nullptr},

    {TCommandId::Undo, "Undo", &S::Undo, Idle, Still, [](const C& c) { return c.CanUndo; },
     [](E& e) { return e.Undo(); }},
    {TCommandId::Redo, "Redo", &S::Redo, Idle, Still, [](const C& c) { return c.CanRedo; },
     [](E& e) { return e.Redo(); }},

    {TCommandId::MeasureBrightness, "MeasureBrightness", &S::MeasureBrightness, Idle, Playing, Picture, nullptr},
    // The back end changes under an opening or a save otherwise.
    {TCommandId::ChooseAudioBackEnd, "ChooseAudioBackEnd", &S::ChooseAudioBackEnd, Idle, Playing, Always, nullptr},

    {TCommandId::LoadJacketPicture, "LoadJacketPicture", &S::LoadJacketPicture, Idle, Playing, Always, nullptr},
    {TCommandId::CaptureJacketPicture, "CaptureJacketPicture", &S::CaptureJacketPicture, Idle, Still, MarkerRows,
     [](E& e) { return e.CaptureJacketPicture(); }},
    {TCommandId::SaveJacketPictures, "SaveJacketPictures", &S::SaveJacketPictures, Idle, Playing,
     [](const C& c) { return c.JacketUnsaved; }, nullptr},
};

constexpr size_t RowCount = static_cast<size_t>(TCommandId::SaveJacketPictures) + 1;
static_assert(std::size(Rows) == RowCount, "one row for every command id");

} // namespace

std::span<const TCommandRow> CommandTable()
{
    return Rows;
}

const TCommandRow& CommandRow(TCommandId id)
{
    return Rows[static_cast<size_t>(id)];
}

void EvaluateCommandTable(const TCommandContext& c, TCommandStates& s)
{
    const bool playing = c.Mode != TPlayMode::None;
    for (const TCommandRow& row : Rows) {
        const bool evaluated = (!c.Busy || row.WhileBusy) && (!playing || row.WhilePlaying);
        s.*row.State = evaluated && row.Enabled(c);
    }
}

bool TCommandStates::Enabled(TCommandId id) const
{
    return this->*CommandRow(id).State;
}

} // namespace fw
