// The editor session's chapter points, subtitles and project files: the chapter and subtitle
// tables wired to the session's display and timeline, their commands as undo steps, and New,
// Open and Save Project with the files opened through the session's own opening.

#include <algorithm>
#include <filesystem>

#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "app/ProjectFile.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "pictures/Bitmap24.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"
#include "preview/FrameGrab.h"
#include "preview/FrameNavigation.h"
#include "stream/FileError.h"

namespace fw {

namespace {

// A file dialog's title or filter in the interface language (key "Dialog.Title" or
// "Dialog.Filter" of the language file), else builtin.
std::string DialogWords(const std::string& key, const std::string& builtin)
{
    // The language file is looked up at each call, so a changed interface language applies to the
    // next dialog. Without a language file, or without the key in it, the built-in words are used.
    const std::string file = CurrentLanguageFile();
    return file.empty() ? builtin : TLanguageTexts(file).Text(key, builtin);
}

} // namespace

void TEditorSession::WireMarkerTables()
{
    // Must run before any chapter, subtitle or project command, all of which use the objects made
    // here. The cut list has to exist already, because the project made at the end takes a
    // reference to it.
    MarkerEditor.ChapterList =
        std::make_unique<TChapterTable>(LogPort.get(), MarkerEditor.Markers, Media.RateState, Media.IndexTable);
    MarkerEditor.SubtitleList = std::make_unique<TSubTitleTable>(LogPort.get(), MarkerEditor.Markers, Media.RateState);
    // One prompt serves both tables and the project. It gathers their messages until TakeTexts
    // fetches them, which is how they reach the command results. The tables hold plain pointers to
    // it, so it must live as long as they do.
    MarkerEditor.MarkerPrompt = std::make_unique<TMarkerPrompt>(*PromptPort);
    MarkerEditor.ChapterList->Prompt = MarkerEditor.MarkerPrompt.get();
    MarkerEditor.SubtitleList->Prompt = MarkerEditor.MarkerPrompt.get();
    // The tables call this whenever they change something that belongs to the project. Code that
    // fills them without wanting an unsaved project has to put the flag back afterwards, as
    // ResetMarkerTables and ApplyPendingProject do.
    const auto changed = [this] { ProjectStore.IsProjectSaved = false; };
    MarkerEditor.ChapterList->ProjectChanged = changed;
    MarkerEditor.SubtitleList->ProjectChanged = changed;

    TChapterDisplay& d = MarkerEditor.ChapterList->Display;
    d.CurrentFrame = [this] { return CurrentFrame(); };
    d.GoToFrame = [this](int64_t frame) { MoveTimeline(frame); };
    // A display whose opening waits for a wanted picture (PicturesOnDemand) is not opened for
    // chapters: they then get no picture, which only a caller that saves none can want.
    d.ShowFrame = [this](int64_t frame) {
        if (Media.IsVideoOpen && !Window->OpenPending())
            DecodeFrameAt(*Window, Media.IndexTable, Media.Headers, frame);
    };
    // A frame past the video's end has its nearest I-frame on one side only: the last one.
    d.NearestIFrame = [this](int64_t frame) {
        // With 1000 rows, frame 1000 is looked up as 999 and so finds the last I-frame. An empty
        // table leaves the frame number untouched.
        const int64_t rows = Media.IndexTable.RowCount();
        return Media.IndexTable.NearestIFrame(rows > 0 && frame >= rows ? rows - 1 : frame);
    };
    // The frame is kept as decoded; it is fitted to the video area and cut to the capture mode
    // only when it is shown or saved.
    d.CapturePicture = [this]() -> TChapterPicture {
        // A null picture is a valid answer and means there was nothing to capture. SavePicture
        // below turns it into an error when such a chapter is to be saved.
        if (!Media.IsVideoOpen || Window->LastPicture.Empty())
            return nullptr;
        // The chapter needs a copy of its own, since the window's last picture is replaced by the
        // next decoding. Being shared and constant, the copy can be held by several owners without
        // being duplicated.
        return std::make_shared<const TPicture>(Window->LastPicture);
    };
    d.SavePicture = [this](const TChapterPicture& picture, const std::string& name) {
        // Thrown as a file error because the chapter commands that write files catch exactly that
        // type and turn it into a failed result.
        if (!picture)
            throw TFileError(name, "no picture was captured for this chapter");
        const int aspect = Media.Sequence.AspectRatio;
        const TBitmap24 shown = CaptureVideoArea(*Window, BitmapFromPicture(*picture), CaptureModeForAspect(aspect));
        SaveChapterImage(shown, name, aspect, Window->PictureWidth, Window->PictureHeight, MarkerEditor.Options.ChapterImageSize,
                         MarkerEditor.Options.ImageFilter);
    };
    MarkerEditor.SubtitleList->CurrentFrame = [this] { return CurrentFrame(); };
    MarkerEditor.SubtitleList->GoToFrame = [this](int64_t frame) { MoveTimeline(frame); };

    ProjectHost = std::make_unique<TProjectHostPort>(*this);
    // The project keeps working on the session's live tables, so it is made last, when all of them
    // exist.
    ProjectStore.Project =
        std::make_unique<TProject>(*MarkerEditor.MarkerPrompt, *ProjectHost, MarkerEditor.Markers,
                                   *MarkerEditor.ChapterList, *MarkerEditor.SubtitleList, *CutEditor.Cuts);
}

void TEditorSession::ResetMarkerTables(bool openingChapters)
{
    // The waiting undo step belongs to a subtitle that is about to be cleared, so it must not
    // survive into the next project.
    MarkerEditor.OpenSubtitleStep.reset();
    MarkerEditor.ChapterList->Clear();
    MarkerEditor.SubtitleList->Clear();
    // Takes over the user's full choice, including the last-I-frame chapter that SetMarkerOptions
    // holds back while a video is open.
    MarkerEditor.ChapterList->Options = MarkerEditor.Options.Chapters;
    if (openingChapters && Media.IsVideoOpen) {
        // The table knows the timeline only through this field, so it has to be set before the
        // chapters are made.
        MarkerEditor.ChapterList->LastFrame = Transport.TimelineEnd;
        // The automatic chapters are part of opening the video, not a change to the project.
        const bool saved = ProjectStore.IsProjectSaved;
        MarkerEditor.ChapterList->MakeOpeningChapters(Media.FirstI, Media.LastI, Media.Flags.OpenGopCount);
        // Making the chapters calls the ProjectChanged hook, which clears the flag. The earlier
        // value is put back, so a project that was unsaved stays unsaved.
        ProjectStore.IsProjectSaved = saved;
    }
}

TCommandResult TEditorSession::SetMarkerOptions(const TMarkerOptions& options)
{
    // Stored complete, also the part withheld below, so that the next opening finds what the user
    // asked for.
    MarkerEditor.Options = options;
    // The last-I-frame chapter is made when a video is opened; until then the rules that count
    // the automatic chapters keep to the opening's choice.
    const bool lastIFrame = MarkerEditor.ChapterList->Options.ChapterPointOnLastIFrame;
    MarkerEditor.ChapterList->Options = options.Chapters;
    // If a video was opened with the last-I-frame chapter on and the user now turns it off, the
    // table keeps it on while the stored options say off. The next ResetMarkerTables brings the
    // two together.
    if (Media.IsVideoOpen)
        MarkerEditor.ChapterList->Options.ChapterPointOnLastIFrame = lastIFrame;
    MarkerEditor.SubtitleList->ShowDuringPlayback = options.ShowSubtitlesDuringPlayback;
    MarkerEditor.SubtitleList->SubtitleColour = options.SubtitleColour;
    MarkerEditor.SubtitleList->SecondLanguage = options.SecondLanguage;
    RefreshCommandStates();
    return TCommandResult::Done();
}

void TEditorSession::NotifyMarkerTables()
{
    // Chapters and subtitles also have rows in the frame control table, so all three are reported
    // without asking which one changed. Cuts are not included; a caller that changes them has to
    // report them itself.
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
    // make_tuple copies its arguments, so a tuple taken before a command is not altered by it. The
    // markers enter only with their row count; a change that keeps that count has to show in one
    // of the other values.
    return std::make_tuple(chapters.Frames(), subtitles.Rows(), markers.RowCount(), chapters.Modified,
                           subtitles.SaveState, projectSaved);
}

} // namespace

TCommandResult TEditorSession::MarkerResult(bool ok, const std::string& error)
{
    // Texts gathered by the prompt take precedence over the error passed in. A successful command
    // can carry a message as well, for example a note about something that was adjusted.
    std::string message = MarkerEditor.MarkerPrompt->TakeTexts();
    if (message.empty())
        message = error;
    return ok ? TCommandResult::Done(message) : TCommandResult::Failed(message);
}

// The frame around almost every chapter and subtitle command. It refuses while an operation or
// playback runs, brings the tables' view of the timeline up to date, runs the command and decides
// from the state before and after whether an undo step is due. Then it tells the views. The
// command's false only makes the result a failure; changes it made before that are still recorded.
TCommandResult TEditorSession::OnMarkers(const std::function<bool()>& command)
{
    if (Operations.Running || Transport.Mode != TPlayMode::None)
        return Refuse();
    // Drops texts left over from earlier work, so the result carries only what this command says.
    MarkerEditor.MarkerPrompt->TakeTexts();
    const bool open = MarkerEditor.SubtitleList->OpenState() != TOpenRowState::None;
    // Has to be taken before the command, as it is the state that Undo goes back to.
    TTableSnapshot before = Snapshot();
    const auto tablesBefore = TablesNow(*MarkerEditor.ChapterList, *MarkerEditor.SubtitleList, MarkerEditor.Markers,
                                        ProjectStore.IsProjectSaved);
    // The tables do not see the transport, so its end and the standing-still state are handed to
    // them before each command.
    MarkerEditor.ChapterList->LastFrame = MarkerEditor.SubtitleList->LastFrame = Transport.TimelineEnd;
    MarkerEditor.ChapterList->Playing = MarkerEditor.SubtitleList->Playing = false;
    const bool ok = command();
    const bool openNow = MarkerEditor.SubtitleList->OpenState() != TOpenRowState::None;
    if (!open && openNow) {
        // A subtitle is being made or edited: its undo step waits until it is saved or cancelled.
        MarkerEditor.OpenSubtitleStep = std::make_unique<TTableSnapshot>(std::move(before));
    } else if (open && !openNow) {
        // Making a subtitle gives one undo step in total. Marking the start opens the row and puts
        // the snapshot aside; marking the end and typing text find it open before and after, and
        // record nothing. Saving closes it, the rows differ from the snapshot, and the step is
        // pushed. Cancelling closes it with the same rows, so nothing is pushed.
        if (MarkerEditor.OpenSubtitleStep &&
            MarkerEditor.SubtitleList->Rows() != MarkerEditor.OpenSubtitleStep->Subtitles.Rows) {
            PushUndoStep(std::move(*MarkerEditor.OpenSubtitleStep));
        }
        MarkerEditor.OpenSubtitleStep.reset();
    } else if (!open && tablesBefore != TablesNow(*MarkerEditor.ChapterList, *MarkerEditor.SubtitleList,
                                                  MarkerEditor.Markers, ProjectStore.IsProjectSaved)) {
        // Reached only when no subtitle was open before or after and the tables differ. A command
        // that merely moves the timeline therefore leaves no step.
        PushUndoStep(std::move(before));
    }
    // Done after the command, which may have moved to another frame.
    MarkerEditor.Markers.RefreshPendingMarks(CurrentFrame());
    NotifyMarkerTables();
    RefreshCommandStates();
    return MarkerResult(ok);
}

// --- Chapters --------------------------------------------------------------------------------------

TChapterControls TEditorSession::ChapterControls() const
{
    // Uses the page state as last evaluated. While new states are being computed,
    // MarkerCommandStates calls ChapterControlsOn with the fresh value instead.
    return ChapterControlsOn(States.Enabled(TCommandId::ChaptersPage));
}

TChapterControls TEditorSession::ChapterControlsOn(bool page) const
{
    // Although the method is const, it writes the current timeline into the table, because
    // Controls works from these fields and would otherwise answer for an older position or mode.
    MarkerEditor.ChapterList->LastFrame = Transport.TimelineEnd;
    MarkerEditor.ChapterList->Playing = Transport.Mode != TPlayMode::None;
    // -1 stands for no audio limit. It is replaced only when audio is open and a frame duration is
    // known; 5000 audio frames then give 4999 as the last one.
    MarkerEditor.ChapterList->AudioLastFrame = -1;
    if (Media.IsAudioOpen && Media.RateState.FrameDuration > 0)
        MarkerEditor.ChapterList->AudioLastFrame = Media.AudioFrameCount() - 1;
    TChapterControls c = MarkerEditor.ChapterList->Controls();
    // While an operation runs or the page is off, all controls are off. Only the grid's red look
    // is carried over, as it describes the table and not a command.
    if (Operations.Running || !page) {
        const bool red = c.GridRed;
        c = TChapterControls{};
        c.GridRed = red;
    }
    return c;
}

TCommandResult TEditorSession::AddChapter()
{
    // The rule is checked again here and not left to the view, so a call from elsewhere cannot add
    // a chapter where the button would be off.
    return OnMarkers([this] { return ChapterControls().AddEnabled && MarkerEditor.ChapterList->AddChapter(); });
}

TCommandResult TEditorSession::AddAutoChapters(int count)
{
    return OnMarkers([this, count] {
        // Accepts 0 up to the table's own limit. A count outside that range is refused before a
        // chapter is made.
        if (!MarkerEditor.ChapterList->AutoChaptersAvailable() || count < 0 ||
            count > MarkerEditor.ChapterList->AutoChapterLimit())
            return false;
        // Making the chapters can move the display through the table's hooks. The frame shown
        // before is returned to whether or not any were added.
        const int64_t back = CurrentFrame();
        const bool added = MarkerEditor.ChapterList->AddAutoChapters(count) > 0;
        MoveTimeline(back);
        return added;
    });
}

TCommandResult TEditorSession::SelectChapter(int number)
{
    // Selecting changes no project data, so it bypasses OnMarkers: it makes no undo step and is
    // also possible during playback.
    if (number < 1 || number > MarkerEditor.ChapterList->RowCount())
        return TCommandResult::Failed();
    MarkerEditor.ChapterList->Select(number);
    // Chapters are numbered from 1 and table rows from 0, so selecting chapter 5 reports row 4.
    NotifyTables(TSessionTable::Chapters, number - 1, number - 1);
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::DeleteChapter()
{
    return OnMarkers(
        [this] { return MarkerEditor.ChapterList->CanDelete() && MarkerEditor.ChapterList->DeleteChapter(); });
}

TCommandResult TEditorSession::GoToPreviousChapter()
{
    return OnMarkers([this] {
        // Nothing lies before the first chapter, so the command fails there, except when the
        // timeline stands at its end. GoToNextChapter has the matching exception at frame 0.
        if (MarkerEditor.ChapterList->Selected() <= 1 && CurrentFrame() != Transport.TimelineEnd)
            return false;
        MarkerEditor.ChapterList->GoToPreviousChapter();
        return true;
    });
}

TCommandResult TEditorSession::GoToNextChapter()
{
    return OnMarkers([this] {
        // On the last chapter there is no next one. Only from frame 0 does the command still go
        // ahead.
        if (MarkerEditor.ChapterList->Selected() >= MarkerEditor.ChapterList->RowCount() && CurrentFrame() != 0)
            return false;
        MarkerEditor.ChapterList->GoToNextChapter();
        return true;
    });
}

TCommandResult TEditorSession::ShowChapter(int number)
{
    // Checked here although GoToChapterPosition refuses as well: SelectChapter has no such test,
    // so the selection would otherwise change before the refusal.
    if (Operations.Running || Transport.Mode != TPlayMode::None)
        return Refuse();
    // The result converts to its Ok flag, so a number outside the table stops here and the
    // timeline stays where it is.
    if (!SelectChapter(number))
        return TCommandResult::Failed();
    return GoToChapterPosition();
}

TCommandResult TEditorSession::GoToChapterPosition()
{
    return OnMarkers([this] {
        if (MarkerEditor.ChapterList->IsEmpty())
            return false;
        MarkerEditor.ChapterList->GoToChapterPosition();
        return true;
    });
}

TCommandResult TEditorSession::GoToChapterAfter()
{
    // The result is the table's own answer, so a position with no chapter after it can be reported
    // as a failure.
    return OnMarkers([this] { return MarkerEditor.ChapterList->GoToChapterAfter(); });
}

TCommandResult TEditorSession::GoToChapterBefore()
{
    return OnMarkers([this] { return MarkerEditor.ChapterList->GoToChapterBefore(); });
}

// Wraps OnMarkers for commands that read or write files.
TCommandResult TEditorSession::OnMarkerFile(const std::function<bool()>& command)
{
    std::string error;
    TCommandResult r = OnMarkers([&] {
        // The exception is caught inside the command and not around OnMarkers. That way the
        // comparison for the undo step, the notifications and the new command states still take
        // place after a failed file access. Exceptions of other types pass through.
        try {
            return command();
        } catch (const TFileError& e) {
            error = e.what();
            LogPort->ReportError(error);
            return false;
        }
    });
    // A text from the prompt has already been put into the result by MarkerResult; the file error
    // fills in only when there was none.
    if (!r.Ok && r.Message.empty())
        r.Message = error;
    return r;
}

TCommandResult TEditorSession::ImportChapterList(const std::string& fileName)
{
    return OnMarkerFile([this, &fileName] {
        // A table with 99 chapters may still import, one with 100 may not. Without an index there
        // are no frames that the list's entries could refer to.
        if (Media.IndexTable.Empty() || MarkerEditor.ChapterList->RowCount() > 99)
            return false;
        // Returns nothing: a file that cannot be read comes back as a TFileError, which
        // OnMarkerFile turns into a failure.
        MarkerEditor.ChapterList->ImportChapterList(fileName);
        return true;
    });
}

TCommandResult TEditorSession::SaveChapterList(const std::string& fileName)
{
    return OnMarkerFile([this, &fileName] {
        // A single chapter is not enough for a list; at least two are needed.
        if (MarkerEditor.ChapterList->RowCount() < 2)
            return false;
        // The shift of the frame numbers is told through the prompt, and so in the result.
        MarkerEditor.ChapterListSaved = {};
        // The stored result was emptied just before, so a write that throws does not leave the
        // figures of an earlier save behind.
        MarkerEditor.ChapterListSaved = MarkerEditor.ChapterList->SaveChapterList(fileName, Media.Video);
        return true;
    });
}

TCommandResult TEditorSession::SaveChapterPicture(const std::string& fileName)
{
    // Saving a picture changes no table, so it needs no undo step and does not go through
    // OnMarkers. It has to catch the file error itself for the same reason.
    if (Operations.Running || MarkerEditor.ChapterList->IsEmpty())
        return Refuse();
    try {
        MarkerEditor.ChapterList->SaveChapterPicture(fileName);
    } catch (const TFileError& e) {
        LogPort->ReportError(e.what());
        return TCommandResult::Failed(e.what());
    }
    return TCommandResult::Done();
}

// --- Subtitles -------------------------------------------------------------------------------------

TSubtitleControls TEditorSession::SubtitleControls() const
{
    // The counterpart of ChapterControls, likewise based on the page state as last evaluated.
    return SubtitleControlsOn(States.Enabled(TCommandId::SubtitlesPage));
}

TSubtitleControls TEditorSession::SubtitleControlsOn(bool page) const
{
    // Brings the table up to date before it is asked, as ChapterControlsOn does for the chapters.
    MarkerEditor.SubtitleList->LastFrame = Transport.TimelineEnd;
    MarkerEditor.SubtitleList->Playing = Transport.Mode != TPlayMode::None;
    TSubtitleControls c = MarkerEditor.SubtitleList->Controls();
    // Unlike the chapter controls, no look is carried over here; during playback
    // MarkerCommandStates keeps the grid's state.
    if (Operations.Running || !page)
        c = TSubtitleControls{};
    return c;
}

void TEditorSession::MarkerCommandStates(TCommandStates& s, const TCommandContext& c) const
{
    // The pages' controls at the shown frame; while busy or playing only the grids' looks stay.
    if (c.Busy) {
        // The busy case is answered without asking the tables for their controls; the red look is
        // read directly from the chapter table.
        s.Chapters = TChapterControls{};
        s.Chapters.GridRed = MarkerEditor.ChapterList->GridRed;
        s.Subtitles = TSubtitleControls{};
        return;
    }
    // Both calls read the page states from s, so the caller must have entered them before this
    // method runs.
    s.Chapters = ChapterControlsOn(s.Enabled(TCommandId::ChaptersPage));
    s.Subtitles = SubtitleControlsOn(s.Enabled(TCommandId::SubtitlesPage));
    if (c.Mode != TPlayMode::None) {
        // Playback turns the controls off but not the grids: the two values are saved, the
        // structures are reset to their defaults and the values are put back.
        const bool red = s.Chapters.GridRed;
        const bool grid = s.Subtitles.GridEnabled;
        s.Chapters = TChapterControls{};
        s.Chapters.GridRed = red;
        s.Subtitles = TSubtitleControls{};
        s.Subtitles.GridEnabled = grid;
    }
}

// Called with a frame to move the grid selection along. It changes selections only, never rows,
// and therefore records no undo step.
void TEditorSession::FollowMarkers(int64_t frame)
{
    // The grid of the marker's own table goes to it: a chapter by its frame, a subtitle or a cut
    // sequence by its first frame. An open subtitle keeps the subtitle grid where it is.
    const auto row = MarkerEditor.Markers.RowAt(frame);
    // A frame without a marker leaves the selections as they are.
    if (!row)
        return;
    const auto told = [this](TSessionTable table, int before, int after) {
        // The views hear of it only when the selection really moved, so passing through frames of
        // the same chapter causes no repeated repaint. Selection numbers start at 1, rows at 0.
        if (after != before)
            NotifyTables(table, after - 1, after - 1);
    };
    const auto follow = [&](auto& table, const auto& rows, TSessionTable kind) {
        // The marker and its table row are matched by their first frame. A hit at index 2 selects
        // row number 3; a marker without a matching row changes nothing.
        const auto at = std::find_if(rows.begin(), rows.end(),
                                     [&](const auto& r) { return r.FrameStart == row->FrameStart; });
        if (at == rows.end())
            return;
        // Must be read before Select, because told compares the old number with the new one.
        const int before = table.Selected();
        table.Select(static_cast<int>(at - rows.begin()) + 1);
        told(kind, before, table.Selected());
    };
    if (row->Flag == MarkerChapter) {
        const int before = MarkerEditor.ChapterList->Selected();
        MarkerEditor.ChapterList->FollowFrame(frame);
        told(TSessionTable::Chapters, before, MarkerEditor.ChapterList->Selected());
    } else if (row->Flag == MarkerSubtitle && MarkerEditor.SubtitleList->OpenState() == TOpenRowState::None) {
        follow(*MarkerEditor.SubtitleList, MarkerEditor.SubtitleList->Rows(), TSessionTable::Subtitles);
    } else if (row->Flag == MarkerCut) {
        follow(*CutEditor.Cuts, CutEditor.Cuts->Rows(), TSessionTable::Cuts);
    }
}

TSubtitleOverlay TEditorSession::SubtitleOverlay() const
{
    // The overlay depends on whether the video is playing, so the table is told before it is
    // asked.
    MarkerEditor.SubtitleList->Playing = Transport.Mode != TPlayMode::None;
    return MarkerEditor.SubtitleList->Overlay(CurrentFrame());
}

TCommandResult TEditorSession::MarkSubtitleStart()
{
    // The page rule is tested inside the command, so a disabled page ends as a plain failure with
    // the usual refresh. MarkSubtitleEnd and QuickSubtitleEnd work the same way.
    return OnMarkers([this] { return States.Enabled(TCommandId::SubtitlesPage) && MarkerEditor.SubtitleList->MarkStart(); });
}

TCommandResult TEditorSession::MarkSubtitleEnd()
{
    return OnMarkers([this] { return States.Enabled(TCommandId::SubtitlesPage) && MarkerEditor.SubtitleList->MarkEnd(); });
}

TCommandResult TEditorSession::QuickSubtitleEnd(int tenths)
{
    return OnMarkers([this, tenths] { return States.Enabled(TCommandId::SubtitlesPage) && MarkerEditor.SubtitleList->QuickEnd(tenths); });
}

TCommandResult TEditorSession::AddEditSubtitleText()
{
    return OnMarkers([this] {
        // Without a row that can be opened there is nothing to attach text to. OpenRow runs first,
        // as AddEditText works on the row it provides.
        if (!MarkerEditor.SubtitleList->OpenRow())
            return false;
        MarkerEditor.SubtitleList->AddEditText();
        return true;
    });
}

TCommandResult TEditorSession::SetSubtitleText(int language, const std::string& text)
{
    // The text is captured by reference, which is sound because OnMarkers runs the command before
    // it returns.
    return OnMarkers([this, language, &text] { return MarkerEditor.SubtitleList->SetText(language, text); });
}

TCommandResult TEditorSession::SaveSubtitle()
{
    // Closing the open subtitle here is what makes OnMarkers push the undo step it had put aside.
    return OnMarkers([this] { return MarkerEditor.SubtitleList->SaveChanges(); });
}

TCommandResult TEditorSession::CancelSubtitle()
{
    return OnMarkers([this] {
        // Refused only when there is neither an open row nor an open state; either of the two is
        // enough to have something to cancel.
        if (!MarkerEditor.SubtitleList->OpenRow() && MarkerEditor.SubtitleList->OpenState() == TOpenRowState::None)
            return false;
        MarkerEditor.SubtitleList->CancelChanges();
        return true;
    });
}

TCommandResult TEditorSession::EditSubtitle()
{
    return OnMarkers([this] {
        // A second subtitle cannot be edited while one is open. The open one has to be saved or
        // cancelled first, which also keeps to a single waiting undo step.
        return MarkerEditor.SubtitleList->OpenState() == TOpenRowState::None && MarkerEditor.SubtitleList->Edit();
    });
}

TCommandResult TEditorSession::DeleteSubtitle()
{
    return OnMarkers([this] {
        // The same rule as for editing: no row is deleted while a subtitle is open.
        return MarkerEditor.SubtitleList->OpenState() == TOpenRowState::None && MarkerEditor.SubtitleList->Delete();
    });
}

TCommandResult TEditorSession::SelectSubtitle(int number)
{
    // Unlike SelectChapter this also refuses while a subtitle is open, so the grid cannot be moved
    // away from the row being worked on.
    if (number < 1 || number > MarkerEditor.SubtitleList->RowCount() ||
        MarkerEditor.SubtitleList->OpenState() != TOpenRowState::None)
        return TCommandResult::Failed();
    MarkerEditor.SubtitleList->Select(number);
    NotifyTables(TSessionTable::Subtitles, number - 1, number - 1);
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::OpenSubtitleFile(const std::string& fileName, const std::string& companion)
{
    // Emptied before any test, so after a refusal or a cancelled dialog the result of an earlier
    // import is not taken for this one.
    MarkerEditor.SubtitleImport = {};
    return OnMarkerFile([&] {
        if (!States.Enabled(TCommandId::SubtitlesPage) || MarkerEditor.SubtitleList->OpenState() != TOpenRowState::None)
            return false;
        // The question comes before the file dialog; a Yes removes the subtitles even when the
        // dialog is then cancelled.
        if (!MarkerEditor.SubtitleList->ConfirmReplaceBySubtitleFile())
            return false;
        std::string name = fileName;
        if (name.empty()) {
            TUserPrompt::TFileChoice choice;
            choice.Filter = DialogWords("OpenSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt");
            choice.Kind = "OpenSubtitlesDialog";
            const std::vector<std::string> names = PromptPort->OpenFiles(choice);
            // Counts as success although no file was read, since the confirmed removal has already
            // happened. OnMarkers sees the changed rows and records the undo step.
            if (names.empty())
                return true;
            name = names.front();
        }
        MarkerEditor.SubtitleImport = MarkerEditor.SubtitleList->ImportSubtitleFile(name, companion);
        // The import reports its errors in the result and not by an exception, so they are logged
        // here. OnMarkerFile logs only what was thrown.
        if (!MarkerEditor.SubtitleImport.Ok)
            LogPort->ReportError(MarkerEditor.SubtitleImport.Error);
        return MarkerEditor.SubtitleImport.Ok;
    });
}

std::string TEditorSession::SubtitleFileName(int language) const
{
    // The suggestion lies beside the video: "film.m2v" gives "film_SubLang_1.srt", or
    // "film_SubLang_2.srt" for language 2. Any other number is treated as language 1.
    return std::filesystem::path(Media.Video).replace_extension().string() +
           (language == 2 ? "_SubLang_2.srt" : "_SubLang_1.srt");
}

TCommandResult TEditorSession::SaveSubtitleFile(int language, const std::string& fileName)
{
    return OnMarkerFile([&] {
        // Only languages 1 and 2 exist, and an empty table has nothing to save; both cases end
        // before a dialog opens.
        if ((language != 1 && language != 2) || MarkerEditor.SubtitleList->IsEmpty())
            return false;
        std::string name = fileName;
        if (name.empty()) {
            TUserPrompt::TFileChoice choice;
            choice.Filter = DialogWords("SaveSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt");
            choice.FileName = SubtitleFileName(language);
            choice.Kind = "SaveSubtitlesDialog";
            name = PromptPort->SaveFile(choice);
        }
        // The save state moves on even when the dialog was cancelled or there was nothing to write.
        if (name.empty() || !MarkerEditor.SubtitleList->SaveSubtitleFile(language, name))
            MarkerEditor.SubtitleList->LanguageSaved(language);
        return true;
    });
}

// --- Project files ---------------------------------------------------------------------------------

TCommandResult TEditorSession::NewProjectCommand()
{
    if (Operations.Running || Transport.Mode != TPlayMode::None)
        return Refuse();
    MarkerEditor.MarkerPrompt->TakeTexts();
    // The project keeps its own saved flag for its questions to the user, so it has to be brought
    // up to date before NewProject asks them.
    ProjectStore.Project->ProjectSaved = ProjectStore.IsProjectSaved;
    // False means the user kept the project, and the session's state stays as it is. On the way to
    // true the project closes the files through the host port, which calls the session's own
    // NewProject.
    if (!ProjectStore.Project->NewProject())
        return MarkerResult(false);
    // The old file name is forgotten so that the next project does not inherit it.
    ProjectStore.ProjectFile.clear();
    ProjectStore.IsProjectSaved = true;
    ProjectStore.SaveProjectForMarks = false;
    NotifyMarkerTables();
    RefreshCommandStates();
    return MarkerResult(true);
}

TCommandResult TEditorSession::SaveProject(const std::string& fileName)
{
    if (Operations.Running || Transport.Mode != TPlayMode::None || !Media.IsVideoOpen)
        return Refuse();
    MarkerEditor.MarkerPrompt->TakeTexts();
    // The project's copy of the saved flag is refreshed here as before every call that may depend
    // on it.
    ProjectStore.Project->ProjectSaved = ProjectStore.IsProjectSaved;
    std::string name = fileName;
    if (name.empty()) {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogWords("SaveProjectDialog.Title", "Save Project As");
        choice.Filter = DialogWords("SaveProjectDialog.Filter", "Project Files|*.pjz");
        choice.DefaultExt = ".pjz";
        choice.FileName = ProjectFileName(Media.Video);
        choice.Kind = "SaveProjectDialog";
        name = PromptPort->SaveFile(choice);
        // A cancelled dialog is a failure without a message, so the view has nothing to show.
        if (name.empty())
            return TCommandResult::Failed();
    }
    // An open subtitle is not part of the project; the rows as saved are.
    const bool ok = ProjectStore.Project->SaveProjectFile(name);
    if (ok) {
        // The name and the saved state are taken over only after a successful write. A failed one
        // leaves the project unsaved under its previous name.
        ProjectStore.ProjectFile = name;
        ProjectStore.IsProjectSaved = true;
        ProjectStore.SaveProjectForMarks = false;
        SetRecoveryBaseline(true);
        NotifyTables(TSessionTable::Chapters);
        NotifyMarks();
    }
    RefreshCommandStates();
    // On failure the project's last error is shown only if the prompt gathered no text of its own.
    return MarkerResult(ok, ProjectStore.Project->LastError);
}

TCommandResult TEditorSession::ProjectPageSelected()
{
    // The marks are noted before the refresh, because the command states are worked out from what
    // is stored here.
    ProjectStore.NoteMarksShown(ModifiedMarks());
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::OpenProject(const std::string& fileName)
{
    if (Operations.Running || Transport.Mode != TPlayMode::None)
        return Refuse();
    MarkerEditor.MarkerPrompt->TakeTexts();
    // Asked only when a video is open and its project has unsaved changes. A No ends the command
    // before a file is chosen or anything is closed.
    if (Media.IsVideoOpen && !ProjectStore.IsProjectSaved && !PromptPort->Confirm(Msg("ProjErr1")))
        return TCommandResult::Failed();
    std::string name = fileName;
    if (name.empty()) {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogWords("OpenProjectDialog.Title", "Open Existing Project");
        choice.Filter = DialogWords("OpenProjectDialog.Filter", "Project Files|*.pjz");
        choice.Kind = "OpenProjectDialog";
        const std::vector<std::string> names = PromptPort->OpenFiles(choice);
        if (names.empty())
            return TCommandResult::Failed();
        name = names.front();
    }
    // The file is read completely into locals first. If it cannot be read, the command ends below
    // with the present project still open and unchanged.
    auto project = std::make_unique<TProjectLines>();
    std::vector<TSubTitleRow> subtitles;
    ProjectStore.Project->ProjectSaved = ProjectStore.IsProjectSaved;
    if (!ProjectStore.Project->ReadProjectFile(name, *project, subtitles))
        return MarkerResult(false, ProjectStore.Project->LastError);
    // A missing or damaged side file was told; the project opens without subtitles.
    const std::string sideFileNote = MarkerEditor.MarkerPrompt->TakeTexts();
    if (!sideFileNote.empty())
        ShowMessage(TMessageKind::Error, sideFileNote);
    // New Project's questions: a No keeps the tables, and the opening empties them anyway.
    ProjectStore.Project->NewProject();
    NewProject();
    // The contents wait here, since the video and audio are opened in the background. They are
    // stored once the old project has been emptied and before the opening starts;
    // ApplyPendingProject fetches them when the files are there.
    ProjectStore.PendingProject = std::move(project);
    ProjectStore.PendingSubtitles = std::move(subtitles);
    ProjectStore.ProjectFile = name;
    // Copies, so that the names do not depend on PendingProject, which ApplyPendingProject moves
    // away.
    const std::string video = ProjectStore.PendingProject->VideoName, audio = ProjectStore.PendingProject->AudioName;
    // The result only tells how the opening started. Whether the project fits its files shows
    // later, in ApplyPendingProject.
    return StartOpen(video, audio, false, false, false);
}

void TEditorSession::ApplyPendingProject()
{
    // An opening that does not belong to a project has nothing waiting and ends here.
    if (!ProjectStore.PendingProject)
        return;
    // Taken out of the store before use, so the same project cannot be applied a second time by a
    // later opening.
    std::unique_ptr<TProjectLines> project = std::move(ProjectStore.PendingProject);
    std::vector<TSubTitleRow> subtitles = std::move(ProjectStore.PendingSubtitles);
    // A vector that has been moved from is valid but its contents are not specified, hence the
    // explicit clear.
    ProjectStore.PendingSubtitles.clear();
    // Without the video the rows have no frames to refer to. The project is dropped along with its
    // file name, and the recovery flag is cleared so that it does not colour the next opening.
    if (!Media.IsVideoOpen) {
        ProjectStore.ProjectFile.clear();
        ProjectStore.PendingIsRecovery = false;
        return;
    }
    MarkerEditor.MarkerPrompt->TakeTexts();
    ProjectStore.Project->ApplyProject(*project, subtitles);
    // Set after ApplyProject, because filling the tables calls the hook that marks the project as
    // unsaved.
    ProjectStore.IsProjectSaved = true;
    ProjectStore.SaveProjectForMarks = false;
    if (ProjectStore.PendingIsRecovery) {
        // Recovered work is unsaved work: where it is saved is the user's choice.
        ProjectStore.PendingIsRecovery = false;
        ProjectStore.IsProjectSaved = false;
        ProjectStore.ProjectFile.clear();
        SetRecoveryBaseline(false);
    } else {
        SetRecoveryBaseline(true);
    }
    // Steps recorded up to now describe tables from before this project, so undoing them would mix
    // the two.
    MarkerEditor.ForgetSteps();
    MarkerEditor.Markers.RefreshPendingMarks(CurrentFrame());
    NotifyMarkerTables();
    // NotifyMarkerTables leaves the cuts out, and the project has filled that table too.
    NotifyTables(TSessionTable::Cuts);
    RefreshCommandStates();
    // Subtitles or cut sequences that no longer fit are told once the project is back.
    if (const std::string note = MarkerEditor.MarkerPrompt->TakeTexts(); !note.empty())
        ShowMessage(TMessageKind::Information, note);
}

} // namespace fw
