// The editor session's chapter points, subtitles and project files: the chapter and subtitle
// tables wired to the session's display and timeline, their commands as undo steps, and New,
// Open and Save Project with the files opened through the session's own opening.

#include <algorithm>
#include <filesystem>

#include "app/EditorSession.h"
#include "app/ProjectFile.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "pictures/Bitmap24.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"
#include "preview/FrameGrab.h"
#include "preview/FrameNavigation.h"
#include "stream/FileError.h"

namespace fw {

void TEditorSession::WireMarkerTables()
{
    ChapterList = std::make_unique<TChapterTable>(LogPort.get(), Markers, RateState, IndexTable);
    SubtitleList = std::make_unique<TSubTitleTable>(LogPort.get(), Markers, RateState);
    MarkerPrompt = std::make_unique<TMarkerPrompt>(*PromptPort);
    ChapterList->Prompt = MarkerPrompt.get();
    SubtitleList->Prompt = MarkerPrompt.get();
    const auto changed = [this] { IsProjectSaved = false; };
    ChapterList->ProjectChanged = changed;
    SubtitleList->ProjectChanged = changed;

    TChapterDisplay& d = ChapterList->Display;
    d.CurrentFrame = [this] { return CurrentFrame(); };
    d.GoToFrame = [this](int64_t frame) { MoveTimeline(frame); };
    d.ShowFrame = [this](int64_t frame) {
        if (IsVideoOpen)
            DecodeFrameAt(*Window, FrameRowsOf(IndexTable), Headers, frame);
    };
    d.NearestIFrame = [this](int64_t frame) { return NearestIFrame(FrameRowsOf(IndexTable), frame); };
    // The frame is kept as decoded; it is fitted to the video area and cut to the capture mode
    // only when it is shown or saved.
    d.CapturePicture = [this]() -> TChapterPicture {
        if (!IsVideoOpen || Window->LastPicture.Empty())
            return nullptr;
        return std::make_shared<const TPicture>(Window->LastPicture);
    };
    d.SavePicture = [this](const TChapterPicture& picture, const std::string& name) {
        if (!picture)
            throw TFileError(name, "no picture was captured for this chapter");
        const int aspect = Sequence.AspectRatio;
        const TBitmap24 shown = CaptureVideoArea(*Window, BitmapFromPicture(*picture), CaptureModeForAspect(aspect));
        SaveChapterImage(shown, name, aspect, Window->PictureWidth, Window->PictureHeight, Options.ChapterImageSize,
                         FilterLanczos3);
    };
    SubtitleList->CurrentFrame = [this] { return CurrentFrame(); };
    SubtitleList->GoToFrame = [this](int64_t frame) { MoveTimeline(frame); };

    ProjectHost = std::make_unique<TProjectHostPort>(*this);
    Project = std::make_unique<TProject>(*MarkerPrompt, *ProjectHost, Markers, *ChapterList, *SubtitleList, *Cuts);
}

void TEditorSession::ResetMarkerTables(bool openingChapters)
{
    OpenSubtitleStep.reset();
    ChapterList->Clear();
    SubtitleList->Clear();
    ChapterList->Options = Options.Chapters;
    if (openingChapters && IsVideoOpen) {
        ChapterList->LastFrame = TimelineEnd;
        // The automatic chapters are part of opening the video, not a change to the project.
        const bool saved = IsProjectSaved;
        ChapterList->MakeOpeningChapters(FirstI, LastI, Flags.OpenGopCount);
        IsProjectSaved = saved;
    }
}

TCommandResult TEditorSession::SetMarkerOptions(const TMarkerOptions& options)
{
    Options = options;
    // The last-I-frame chapter is made when a video is opened; until then the rules that count
    // the automatic chapters keep to the opening's choice.
    const bool lastIFrame = ChapterList->Options.ChapterPointOnLastIFrame;
    ChapterList->Options = options.Chapters;
    if (IsVideoOpen)
        ChapterList->Options.ChapterPointOnLastIFrame = lastIFrame;
    SubtitleList->ShowDuringPlayback = options.ShowSubtitlesDuringPlayback;
    SubtitleList->SubtitleColour = options.SubtitleColour;
    SubtitleList->SecondLanguage = options.SecondLanguage;
    RefreshCommandStates();
    return TCommandResult::Done();
}

void TEditorSession::NotifyMarkerTables()
{
    NotifyTables(TSessionTable::FrameControl);
    NotifyTables(TSessionTable::Chapters);
    NotifyTables(TSessionTable::Subtitles);
    NotifyMarks();
}

namespace {

// What the chapter, subtitle and marker tables hold, to tell whether a command changed them.
auto TablesNow(const TChapterTable& chapters, const TSubTitleTable& subtitles, const TFrameControl& markers,
               bool projectSaved)
{
    return std::make_tuple(chapters.Frames(), subtitles.Rows(), markers.RowCount(), chapters.Modified,
                           subtitles.SaveState, projectSaved);
}

} // namespace

TCommandResult TEditorSession::MarkerResult(bool ok, const std::string& error)
{
    std::string message = MarkerPrompt->TakeTexts();
    if (message.empty())
        message = error;
    return ok ? TCommandResult::Done(message) : TCommandResult::Failed(message);
}

TCommandResult TEditorSession::OnMarkers(const std::function<bool()>& command)
{
    if (Running || Mode != TPlayMode::None)
        return Refuse();
    MarkerPrompt->TakeTexts();
    const bool open = SubtitleList->OpenState() != TOpenRowState::None;
    TTableSnapshot before = Snapshot();
    const auto tablesBefore = TablesNow(*ChapterList, *SubtitleList, Markers, IsProjectSaved);
    ChapterList->LastFrame = SubtitleList->LastFrame = TimelineEnd;
    ChapterList->Playing = SubtitleList->Playing = false;
    const bool ok = command();
    const bool openNow = SubtitleList->OpenState() != TOpenRowState::None;
    if (!open && openNow) {
        // A subtitle is being made or edited: its undo step waits until it is saved or cancelled.
        OpenSubtitleStep = std::make_unique<TTableSnapshot>(std::move(before));
    } else if (open && !openNow) {
        if (OpenSubtitleStep && SubtitleList->Rows() != OpenSubtitleStep->Subtitles.Rows) {
            UndoSteps.push_back(std::move(*OpenSubtitleStep));
            RedoSteps.clear();
        }
        OpenSubtitleStep.reset();
    } else if (!open && tablesBefore != TablesNow(*ChapterList, *SubtitleList, Markers, IsProjectSaved)) {
        UndoSteps.push_back(std::move(before));
        RedoSteps.clear();
    }
    Markers.RefreshPendingMarks(CurrentFrame());
    NotifyMarkerTables();
    RefreshCommandStates();
    return MarkerResult(ok);
}

// --- Chapters --------------------------------------------------------------------------------------

TChapterControls TEditorSession::ChapterControls() const
{
    return ChapterControlsOn(States.ChaptersPage);
}

TChapterControls TEditorSession::ChapterControlsOn(bool page) const
{
    ChapterList->LastFrame = TimelineEnd;
    ChapterList->Playing = Mode != TPlayMode::None;
    ChapterList->AudioLastFrame = -1;
    if (IsAudioOpen && RateState.FrameDuration > 0)
        ChapterList->AudioLastFrame = Round(AudioMs / RateState.FrameDuration) - 1;
    TChapterControls c = ChapterList->Controls();
    if (Running || !page) {
        const bool red = c.GridRed;
        c = TChapterControls{};
        c.GridRed = red;
    }
    return c;
}

TCommandResult TEditorSession::AddChapter()
{
    return OnMarkers([this] { return ChapterControls().AddEnabled && ChapterList->AddChapter(); });
}

TCommandResult TEditorSession::AddAutoChapters(int count)
{
    return OnMarkers([this, count] {
        if (!ChapterList->AutoChaptersAvailable() || count < 0 || count > ChapterList->AutoChapterLimit())
            return false;
        const int64_t back = CurrentFrame();
        const bool added = ChapterList->AddAutoChapters(count) > 0;
        MoveTimeline(back);
        return added;
    });
}

TCommandResult TEditorSession::SelectChapter(int recNo)
{
    if (recNo < 1 || recNo > ChapterList->RowCount())
        return TCommandResult::Failed();
    ChapterList->Select(recNo);
    NotifyTables(TSessionTable::Chapters, recNo - 1, recNo - 1);
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::DeleteChapter()
{
    return OnMarkers([this] { return ChapterList->CanDelete() && ChapterList->DeleteChapter(); });
}

TCommandResult TEditorSession::GoToPreviousChapter()
{
    return OnMarkers([this] {
        if (ChapterList->Selected() <= 1 && CurrentFrame() != TimelineEnd)
            return false;
        ChapterList->GoToPreviousChapter();
        return true;
    });
}

TCommandResult TEditorSession::GoToNextChapter()
{
    return OnMarkers([this] {
        if (ChapterList->Selected() >= ChapterList->RowCount() && CurrentFrame() != 0)
            return false;
        ChapterList->GoToNextChapter();
        return true;
    });
}

TCommandResult TEditorSession::GoToChapterPosition()
{
    return OnMarkers([this] {
        if (ChapterList->IsEmpty())
            return false;
        ChapterList->GoToChapterPosition();
        return true;
    });
}

TCommandResult TEditorSession::GoToChapterAfter()
{
    return OnMarkers([this] { return ChapterList->GoToChapterAfter(); });
}

TCommandResult TEditorSession::GoToChapterBefore()
{
    return OnMarkers([this] { return ChapterList->GoToChapterBefore(); });
}

TCommandResult TEditorSession::OnMarkerFile(const std::function<bool()>& command)
{
    std::string error;
    TCommandResult r = OnMarkers([&] {
        try {
            return command();
        } catch (const TFileError& e) {
            error = e.what();
            LogPort->ReportError(error);
            return false;
        }
    });
    if (!r.Ok && r.Message.empty())
        r.Message = error;
    return r;
}

TCommandResult TEditorSession::ImportChapterList(const std::string& fileName)
{
    return OnMarkerFile([this, &fileName] {
        if (IndexTable.Empty() || ChapterList->RowCount() > 99)
            return false;
        ChapterList->ImportChapterList(fileName);
        return true;
    });
}

TCommandResult TEditorSession::SaveChapterList(const std::string& fileName)
{
    return OnMarkerFile([this, &fileName] {
        if (ChapterList->RowCount() < 2)
            return false;
        // The shift of the frame numbers is told through the prompt, and so in the result.
        ChapterListSaved = {};
        ChapterListSaved = ChapterList->SaveChapterList(fileName, Video);
        return true;
    });
}

TCommandResult TEditorSession::SaveChapterPicture(const std::string& fileName)
{
    if (Running || ChapterList->IsEmpty())
        return Refuse();
    try {
        ChapterList->SaveChapterPicture(fileName);
    } catch (const TFileError& e) {
        LogPort->ReportError(e.what());
        return TCommandResult::Failed(e.what());
    }
    return TCommandResult::Done();
}

// --- Subtitles -------------------------------------------------------------------------------------

TSubtitleControls TEditorSession::SubtitleControls() const
{
    return SubtitleControlsOn(States.SubtitlesPage);
}

TSubtitleControls TEditorSession::SubtitleControlsOn(bool page) const
{
    SubtitleList->LastFrame = TimelineEnd;
    SubtitleList->Playing = Mode != TPlayMode::None;
    TSubtitleControls c = SubtitleList->Controls();
    if (Running || !page)
        c = TSubtitleControls{};
    return c;
}

void TEditorSession::MarkerCommandStates(TCommandStates& s, const TCommandContext& c) const
{
    // The pages' controls at the shown frame; while busy or playing only the grids' looks stay.
    if (c.Busy) {
        s.Chapters = TChapterControls{};
        s.Chapters.GridRed = ChapterList->GridRed;
        s.Subtitles = TSubtitleControls{};
        return;
    }
    s.Chapters = ChapterControlsOn(s.ChaptersPage);
    s.Subtitles = SubtitleControlsOn(s.SubtitlesPage);
    if (c.Mode != TPlayMode::None) {
        const bool red = s.Chapters.GridRed;
        const bool grid = s.Subtitles.GridEnabled;
        s.Chapters = TChapterControls{};
        s.Chapters.GridRed = red;
        s.Subtitles = TSubtitleControls{};
        s.Subtitles.GridEnabled = grid;
    }
}

void TEditorSession::FollowMarkers(int64_t frame)
{
    // The grid of the marker's own table goes to it: a chapter by its frame, a subtitle or a cut
    // sequence by its first frame. An open subtitle keeps the subtitle grid where it is.
    const auto row = Markers.RowAt(frame);
    if (!row)
        return;
    const auto told = [this](TSessionTable table, int before, int after) {
        if (after != before)
            NotifyTables(table, after - 1, after - 1);
    };
    const auto follow = [&](auto& table, const auto& rows, TSessionTable kind) {
        const auto at = std::find_if(rows.begin(), rows.end(),
                                     [&](const auto& r) { return r.FrameStart == row->FrameStart; });
        if (at == rows.end())
            return;
        const int before = table.Selected();
        table.Select(static_cast<int>(at - rows.begin()) + 1);
        told(kind, before, table.Selected());
    };
    if (row->Flag == MarkerChapter) {
        const int before = ChapterList->Selected();
        ChapterList->FollowFrame(frame);
        told(TSessionTable::Chapters, before, ChapterList->Selected());
    } else if (row->Flag == MarkerSubtitle && SubtitleList->OpenState() == TOpenRowState::None) {
        follow(*SubtitleList, SubtitleList->Rows(), TSessionTable::Subtitles);
    } else if (row->Flag == MarkerCut) {
        follow(*Cuts, Cuts->Rows(), TSessionTable::Cuts);
    }
}

TSubtitleOverlay TEditorSession::SubtitleOverlay() const
{
    SubtitleList->Playing = Mode != TPlayMode::None;
    return SubtitleList->Overlay(CurrentFrame());
}

TCommandResult TEditorSession::MarkSubtitleStart()
{
    return OnMarkers([this] { return States.SubtitlesPage && SubtitleList->MarkStart(); });
}

TCommandResult TEditorSession::MarkSubtitleEnd()
{
    return OnMarkers([this] { return States.SubtitlesPage && SubtitleList->MarkEnd(); });
}

TCommandResult TEditorSession::QuickSubtitleEnd(int tenths)
{
    return OnMarkers([this, tenths] { return States.SubtitlesPage && SubtitleList->QuickEnd(tenths); });
}

TCommandResult TEditorSession::AddEditSubtitleText()
{
    return OnMarkers([this] {
        if (!SubtitleList->OpenRow())
            return false;
        SubtitleList->AddEditText();
        return true;
    });
}

TCommandResult TEditorSession::SetSubtitleText(int language, const std::string& text)
{
    return OnMarkers([this, language, &text] { return SubtitleList->SetText(language, text); });
}

TCommandResult TEditorSession::SaveSubtitle()
{
    return OnMarkers([this] { return SubtitleList->SaveChanges(); });
}

TCommandResult TEditorSession::CancelSubtitle()
{
    return OnMarkers([this] {
        if (!SubtitleList->OpenRow() && SubtitleList->OpenState() == TOpenRowState::None)
            return false;
        SubtitleList->CancelChanges();
        return true;
    });
}

TCommandResult TEditorSession::EditSubtitle()
{
    return OnMarkers([this] { return SubtitleList->OpenState() == TOpenRowState::None && SubtitleList->Edit(); });
}

TCommandResult TEditorSession::DeleteSubtitle()
{
    return OnMarkers([this] { return SubtitleList->OpenState() == TOpenRowState::None && SubtitleList->Delete(); });
}

TCommandResult TEditorSession::SelectSubtitle(int recNo)
{
    if (recNo < 1 || recNo > SubtitleList->RowCount() || SubtitleList->OpenState() != TOpenRowState::None)
        return TCommandResult::Failed();
    SubtitleList->Select(recNo);
    NotifyTables(TSessionTable::Subtitles, recNo - 1, recNo - 1);
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::OpenSubtitleFile(const std::string& fileName, const std::string& companion)
{
    SubtitleImport = {};
    return OnMarkerFile([&] {
        if (!States.SubtitlesPage || SubtitleList->OpenState() != TOpenRowState::None)
            return false;
        // The question comes before the file dialog; a Yes removes the subtitles even when the
        // dialog is then cancelled.
        if (!SubtitleList->ConfirmReplaceBySubtitleFile())
            return false;
        std::string name = fileName;
        if (name.empty()) {
            TUserPrompt::TFileChoice choice;
            choice.Filter = "Subtitle Files (*.srt)|*.srt";
            const std::vector<std::string> names = PromptPort->OpenFiles(choice);
            if (names.empty())
                return true;
            name = names.front();
        }
        SubtitleImport = SubtitleList->ImportSubtitleFile(name, companion);
        if (!SubtitleImport.Ok)
            LogPort->ReportError(SubtitleImport.Error);
        return SubtitleImport.Ok;
    });
}

std::string TEditorSession::SubtitleFileName(int language) const
{
    return std::filesystem::path(Video).replace_extension().string() + (language == 2 ? "_SubLang_2.srt" : "_SubLang_1.srt");
}

TCommandResult TEditorSession::SaveSubtitleFile(int language, const std::string& fileName)
{
    return OnMarkerFile([&] {
        if ((language != 1 && language != 2) || SubtitleList->IsEmpty())
            return false;
        std::string name = fileName;
        if (name.empty()) {
            TUserPrompt::TFileChoice choice;
            choice.Filter = "Subtitle Files (*.srt)|*.srt";
            choice.FileName = SubtitleFileName(language);
            name = PromptPort->SaveFile(choice);
        }
        // The save state moves on even when the dialog was cancelled or there was nothing to write.
        if (name.empty() || !SubtitleList->SaveSubtitleFile(language, name))
            SubtitleList->LanguageSaved(language);
        return true;
    });
}

// --- Project files ---------------------------------------------------------------------------------

TCommandResult TEditorSession::NewProjectCommand()
{
    if (Running || Mode != TPlayMode::None)
        return Refuse();
    MarkerPrompt->TakeTexts();
    Project->ProjectSaved = IsProjectSaved;
    if (!Project->NewProject())
        return MarkerResult(false);
    ProjectFile.clear();
    IsProjectSaved = true;
    SaveProjectForMarks = false;
    NotifyMarkerTables();
    RefreshCommandStates();
    return MarkerResult(true);
}

TCommandResult TEditorSession::SaveProject(const std::string& fileName)
{
    if (Running || Mode != TPlayMode::None || !IsVideoOpen)
        return Refuse();
    MarkerPrompt->TakeTexts();
    Project->ProjectSaved = IsProjectSaved;
    std::string name = fileName;
    if (name.empty()) {
        TUserPrompt::TFileChoice choice;
        choice.Title = "Save Project As";
        choice.Filter = "Project Files|*.pjz";
        choice.DefaultExt = ".pjz";
        choice.FileName = ProjectFileName(Video);
        name = PromptPort->SaveFile(choice);
        if (name.empty())
            return TCommandResult::Failed();
    }
    // An open subtitle is not part of the project; the rows as saved are.
    const bool ok = Project->SaveProjectFile(name);
    if (ok) {
        ProjectFile = name;
        IsProjectSaved = true;
        SaveProjectForMarks = false;
        NotifyTables(TSessionTable::Chapters);
        NotifyMarks();
    }
    RefreshCommandStates();
    return MarkerResult(ok, Project->LastError);
}

TCommandResult TEditorSession::ProjectPageSelected()
{
    SaveProjectForMarks = Markers.Modified == 1 || ChapterList->Modified == 1 || SubtitleList->SaveState == 1 ||
                          Cuts->Modified == 1;
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::OpenProject(const std::string& fileName)
{
    if (Running || Mode != TPlayMode::None)
        return Refuse();
    MarkerPrompt->TakeTexts();
    if (IsVideoOpen && !IsProjectSaved && !PromptPort->Confirm(Msg("ProjErr1")))
        return TCommandResult::Failed();
    std::string name = fileName;
    if (name.empty()) {
        TUserPrompt::TFileChoice choice;
        choice.Title = "Open Existing Project";
        choice.Filter = "Project Files|*.pjz";
        const std::vector<std::string> names = PromptPort->OpenFiles(choice);
        if (names.empty())
            return TCommandResult::Failed();
        name = names.front();
    }
    auto project = std::make_unique<TProjectLines>();
    std::vector<TSubTitleRow> subtitles;
    Project->ProjectSaved = IsProjectSaved;
    if (!Project->ReadProjectFile(name, *project, subtitles))
        return MarkerResult(false, Project->LastError);
    // A missing or damaged side file was told; the project opens without subtitles.
    const std::string sideFileNote = MarkerPrompt->TakeTexts();
    if (!sideFileNote.empty())
        ShowMessage(TMessageKind::Error, sideFileNote);
    // New Project's questions: a No keeps the tables, and the opening empties them anyway.
    Project->NewProject();
    NewProject();
    PendingProject = std::move(project);
    PendingSubtitles = std::move(subtitles);
    ProjectFile = name;
    const std::string video = PendingProject->VideoName, audio = PendingProject->AudioName;
    return StartOpen(video, audio, false, false, false);
}

void TEditorSession::ApplyPendingProject()
{
    if (!PendingProject)
        return;
    std::unique_ptr<TProjectLines> project = std::move(PendingProject);
    std::vector<TSubTitleRow> subtitles = std::move(PendingSubtitles);
    PendingSubtitles.clear();
    if (!IsVideoOpen) {
        ProjectFile.clear();
        return;
    }
    MarkerPrompt->TakeTexts();
    Project->ApplyProject(*project, subtitles);
    IsProjectSaved = true;
    SaveProjectForMarks = false;
    UndoSteps.clear();
    RedoSteps.clear();
    Markers.RefreshPendingMarks(CurrentFrame());
    NotifyMarkerTables();
    NotifyTables(TSessionTable::Cuts);
    RefreshCommandStates();
    // Subtitles or cut sequences that no longer fit are told once the project is back.
    if (const std::string note = MarkerPrompt->TakeTexts(); !note.empty())
        ShowMessage(TMessageKind::Information, note);
}

} // namespace fw
