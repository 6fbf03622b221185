// The editor session's cut list, the save of the edited files, and the tools that run as long
// operations (demultiplexing, black frame search) or at once (frame capture).

#include <algorithm>
#include <filesystem>

#include "app/EditorSession.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "edit/ExactJoin.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"
#include "preview/FrameGrab.h"
#include "preview/FrameNavigation.h"
#include "stream/FileError.h"

namespace fw {

namespace fs = std::filesystem;

// --- Cut list --------------------------------------------------------------------------------------

TCommandResult TEditorSession::SetEditOptions(const TEditOptions& options)
{
    // The cut list must not change while a long operation runs, so the command is refused before
    // anything is touched.
    if (Operations.Running)
        return Refuse();
    TEditOptions next = options;
    // Rows already made keep their meaning: in TRIM mode the material around the rows is what
    // remains, in SCENES mode the rows themselves. Switching the mode under a filled list would
    // turn every row into its opposite, so the list's present mode wins over the requested one.
    if (!CutEditor.Cuts->IsEmpty())
        next.EditInTrimMode = CutEditor.Cuts->Options.EditInTrimMode;
    // Compared before the assignment below, which overwrites the old options. Only these three
    // settings reset the edit controls; a change to another option leaves pending marks alone.
    const bool modeChanged = next.EditInTrimMode != CutEditor.Cuts->Options.EditInTrimMode ||
                             next.CutOnIFramesOnly != CutEditor.Cuts->Options.CutOnIFramesOnly ||
                             next.CutExactFrames != CutEditor.Cuts->Options.CutExactFrames;
    CutEditor.Cuts->Options = next;
    if (modeChanged)
        CutEditor.Cuts->ResetEditControls();
    RefreshCommandStates();
    // Failure here means only that the requested mode was held back because the list has rows. The
    // remaining options have been taken over all the same.
    return next.EditInTrimMode == options.EditInTrimMode ? TCommandResult::Done() : TCommandResult::Failed();
}

// Gives one entry per row of the cut list, in row order, or an empty vector when exact cutting is
// off or no video is open. Each entry holds the number of frames encoded again at the row's start
// and end, and their ranges as text.
std::vector<TEncodedAtCut> TEditorSession::EncodedAtCuts() const
{
    std::vector<TEncodedAtCut> texts;
    const TCutList& cuts = *CutEditor.Cuts;
    if (!cuts.Options.CutExactFrames || !Media.IsVideoOpen)
        return texts;
    const TFrameRowsView rows(Media.IndexTable);
    const int64_t last = rows.Count() - 1;
    // A range of one frame prints as a single number: 120 to 120 gives "120", 120 to 131 gives
    // "120-131".
    auto range = [](const TFrameRange& r) {
        return r.Count() == 1 ? std::to_string(r.First) : std::to_string(r.First) + "-" + std::to_string(r.Last);
    };
    // The frames the segment ending at this row's start and the one starting at its end (TRIM),
    // or the row's own segment (SCENES), encode again at the row's marks.
    const auto& table = cuts.Rows();
    for (size_t i = 0; i < table.size(); ++i) {
        const TCutRow& row = table[i];
        TFrameRange atStart, atEnd;
        if (cuts.TrimMode()) {
            // A row that starts at frame 0 has no segment in front of it, so atStart keeps its
            // default.
            if (row.FrameStart != 0) {
                // In TRIM mode the segment before a row begins where the previous row ends. With
                // rows 100-200 and 500-600, the first row plans 0 to 100 and the second 200 to
                // 500.
                const int64_t from = i > 0 ? table[i - 1].FrameEnd : 0;
                const TExactPlan before = PlanExactSegment(rows, from, row.FrameStart);
                // It is the end of this earlier segment that touches the row, hence the tail. When
                // the plan copies nothing, the frames to encode are taken from the head instead.
                atStart = before.Copy.Empty() ? before.Head : before.Tail;
            }
            // The segment after a row runs to the next row's start, or to the last frame behind
            // the final row. Only its head lies at this row's end mark, so its tail is left to the
            // next row's entry.
            const int64_t to = i + 1 < table.size() ? table[i + 1].FrameStart : last;
            // A last sequence that reaches the last frame leaves no segment after it.
            if (i + 1 < table.size() || row.FrameEnd < last)
                atEnd = PlanExactSegment(rows, row.FrameEnd, to).Head;
        } else {
            // In SCENES mode the row is itself the segment that is kept, so one plan supplies both
            // ends.
            const TExactPlan plan = PlanExactSegment(rows, row.FrameStart, row.FrameEnd);
            atStart = plan.Head;
            atEnd = plan.Tail;
        }
        std::string text;
        // Empty ranges are skipped, so the separator appears only between two real ones: 96-99 and
        // 200-203 give "96-99, 200-203", and a lone tail gives "200-203". A row with nothing to
        // encode shows "-".
        for (const TFrameRange& r : {atStart, atEnd}) {
            if (!r.Empty())
                text += (text.empty() ? "" : ", ") + range(r);
        }
        texts.push_back({atStart.Count(), atEnd.Count(), text.empty() ? "-" : text});
    }
    return texts;
}

// Common path of the commands that only set or drop pending marks. They send no table
// notification, just new command states. The list's methods return nothing, so the result is Done
// even when the list ignored the call; a command that can add or remove a row goes through
// ChangeTables instead.
TCommandResult TEditorSession::OnCutList(void (TCutList::*command)())
{
    if (Operations.Running)
        return Refuse();
    ((*CutEditor.Cuts).*command)();
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::MarkCutStart()
{
    return OnCutList(&TCutList::MarkStart);
}

TCommandResult TEditorSession::MarkCutStartAtFirstFrame()
{
    return OnCutList(&TCutList::MarkStartAtFirstFrame);
}

TCommandResult TEditorSession::MarkCutEnd()
{
    return OnCutList(&TCutList::MarkEnd);
}

TCommandResult TEditorSession::MarkCutEndAtLastFrame()
{
    // Marking the end at the last frame can complete a sequence by itself, so it is treated like
    // SaveCut: the row count is taken first, and a difference counts as a change to the tables.
    return ChangeTables([&] {
        const size_t before = CutEditor.Cuts->Rows().size();
        CutEditor.Cuts->MarkEndAtLastFrame();
        return NotifyCutsChanged(before);
    });
}

TCommandResult TEditorSession::SaveCut()
{
    // Lives outside the lambda so that the result below can tell whether a row was really added.
    bool posted = false;
    TCommandResult r = ChangeTables([&] {
        const size_t before = CutEditor.Cuts->Rows().size();
        // SaveSequence reports nothing back. Whether it accepted the marks is read from the number
        // of rows afterwards.
        CutEditor.Cuts->SaveSequence();
        posted = NotifyCutsChanged(before);
        return posted;
    });
    // Fails without a message when the row count stayed the same. This also covers a ChangeTables
    // that returned without running the lambda, as posted is then still false.
    return posted ? r : TCommandResult::Failed();
}

TCommandResult TEditorSession::CancelCut()
{
    return OnCutList(&TCutList::CancelSequence);
}

TCommandResult TEditorSession::SelectCut(int number)
{
    if (Operations.Running)
        return Refuse();
    // Sequences are numbered from 1. With three rows 1 to 3 are accepted, while 0 and 4 fail. The
    // cast keeps the comparison signed.
    if (number < 1 || number > static_cast<int>(CutEditor.Cuts->Rows().size()))
        return TCommandResult::Failed();
    CutEditor.Cuts->Select(number);
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::DeleteCut()
{
    if (CutEditor.Cuts->IsEmpty())
        return TCommandResult::Failed();
    return ChangeTables([&] {
        // The count has to be taken before the deletion, because NotifyCutsChanged recognises a
        // change only by a different number of rows.
        const size_t before = CutEditor.Cuts->Rows().size();
        CutEditor.Cuts->DeleteCurrentSequence();
        return NotifyCutsChanged(before);
    });
}

TCommandResult TEditorSession::GoToSelectedCut()
{
    if (Operations.Running)
        return Refuse();
    if (CutEditor.Cuts->IsEmpty())
        return TCommandResult::Failed();
    // Goes to the sequence without changing a row, so neither ChangeTables nor a table
    // notification is involved.
    CutEditor.Cuts->GoToCurrentSequence();
    return TCommandResult::Done();
}

// Shared by the two order commands. A move leaves the number of rows as it is, so
// NotifyCutsChanged would not see it; the rows are compared by their CutOrder instead.
TCommandResult TEditorSession::MoveCut(void (TCutList::*move)())
{
    if (CutEditor.Cuts->IsEmpty())
        return TCommandResult::Failed();
    return ChangeTables([&] {
        // A full copy and not a reference, since the move alters the list's own rows.
        const auto before = CutEditor.Cuts->Rows();
        ((*CutEditor.Cuts).*move)();
        // Sent even when the selected row could not move any further. The marker table is not
        // notified, because only the order is changed.
        NotifyTables(TSessionTable::Cuts);
        // std::equal reads as many rows from the new list as the old one had, so a move command
        // must never remove a row. The lambda returns true, meaning changed, when at least one
        // CutOrder differs.
        return !std::equal(before.begin(), before.end(), CutEditor.Cuts->Rows().begin(),
                           [](const TCutRow& a, const TCutRow& b) { return a.CutOrder == b.CutOrder; });
    });
}

TCommandResult TEditorSession::MoveCutUp()
{
    return MoveCut(&TCutList::MoveCutOrderUp);
}

TCommandResult TEditorSession::MoveCutDown()
{
    return MoveCut(&TCutList::MoveCutOrderDown);
}

TCommandResult TEditorSession::ChooseExtraAudioFile()
{
    if (Operations.Running)
        return Refuse();
    // The list makes the choice and returns nothing, so success is read from the file name it
    // holds afterwards.
    CutEditor.Cuts->ChooseExtraAudioFile(Media.Audio);
    return CutEditor.Cuts->ExtraAudioFileName.empty() ? TCommandResult::Failed() : TCommandResult::Done();
}

// Tells the views about added or removed rows and returns whether there were any. rowsBefore must
// be taken before the command. A change that keeps the number of rows goes unnoticed here.
bool TEditorSession::NotifyCutsChanged(size_t rowsBefore)
{
    if (CutEditor.Cuts->Rows().size() == rowsBefore)
        return false;
    // Cut sequences have their markers in the frame control table as well, so both tables are
    // reported.
    NotifyTables(TSessionTable::Cuts);
    NotifyTables(TSessionTable::FrameControl);
    return true;
}

// --- Saving the edited files -----------------------------------------------------------------------

std::shared_ptr<TEditSource> TEditorSession::MakeEditSource() const
{
    auto source = std::make_shared<TEditSource>();
    source->VideoName = Media.Video;
    source->AudioName = Media.Audio;
    source->VideoOpen = Media.IsVideoOpen;
    source->AudioOpen = Media.IsAudioOpen;
    // The three lists are passed as addresses into Media and not as copies. Media must therefore
    // stay as it is until the save is finished; SaveEdits reopens files only after FinishSave for
    // this reason.
    source->HeaderList = &Media.Headers;
    source->FrameList = &Media.FrameEntries;
    source->AudioFrameList = &Media.AudioFrames;
    source->AudioHeader = Media.AudioHead;
    source->FrameCount = Media.Frames;
    source->FrameRate = Media.RateState.FrameRate;
    source->StreamFrameRate = Media.RateState.StreamFrameRate;
    source->FrameDuration = Media.RateState.FrameDuration;
    return source;
}

// The save has three stages: PrepareSave here, RunCut with the analysis of the files to reopen on
// the worker, and then FinishSave with the reopening back on the owner's thread. The shared
// pointers captured by the two lambdas carry the job from stage to stage.
TCommandResult TEditorSession::SaveEdits()
{
    if (Operations.Running)
        return Refuse();
    if (CutEditor.Cuts->IsEmpty() || !Media.IsVideoOpen)
        return TCommandResult::Failed();
    auto source = MakeEditSource();

    auto ports = MakePorts(TLongOperationKind::Cutting);
    // The save object takes the ports by reference and by plain pointer, so they have to outlive
    // it. The finishing lambda below captures both and keeps them alive together.
    auto save = std::make_shared<TSaveEdits>(*ports, *ports, ports.get(), *CutEditor.Cuts);
    save->Recoder = Recoder;
    auto outcome = std::make_shared<TSaveOutcome>();
    // Taken before PrepareSave so that the finishing step can report rows which the save itself
    // added or removed.
    const size_t rowsBefore = CutEditor.Cuts->Rows().size();
    // When the preparation stops the save, no worker starts. FinishSave still runs, and the ports
    // made above are released by hand because no FinishOperation follows on this path.
    if (!save->PrepareSave(*source, *outcome)) {
        save->FinishSave(*source, *outcome);
        Worker->Ports.reset();
        CutEditor.SaveResult = *outcome;
        NotifyMarks();
        RefreshCommandStates();
        return outcome->Confirmed ? TCommandResult::Done() : TCommandResult::Failed();
    }
    // No source may be held open while it is cut.
    if (Window->Decoder().Available())
        Window->CloseVideoFile();
    Player->Close();
    // The files opened afterwards are read on the worker too: the edited ones (with OpenPostEdit
    // and a written video) or the sources, whose index files are normally there already.
    auto reopen = std::make_shared<TOpenJob>();
    reopen->Ports = MakePorts(TLongOperationKind::Indexing, false);
    // Read now, on the owner's thread, so that the worker does not have to look into the cut
    // list's options.
    const bool openEdited = CutEditor.Cuts->Options.OpenPostEdit;
    StartOperation(
        TLongOperationKind::Cutting,
        [this, save, source, outcome, reopen, openEdited] {
            save->RunCut(*source, *outcome);
            // The edited files are opened only if the video was really written. After a cancel or
            // a failed cut the sources come back, whatever the option says.
            const bool edited = openEdited && outcome->VideoWritten;
            reopen->Video = edited ? save->VideoOutput : source->VideoName;
            // An edited video without written audio opens alone: the name becomes empty,
            // IndexAudio turns false and the analysis is skipped. The source audio is not paired
            // with it, as its length would not match the cut video.
            reopen->Audio = edited ? (outcome->AudioWritten ? save->AudioOutput : std::string()) : source->AudioName;
            reopen->IndexVideo = !reopen->Video.empty();
            reopen->IndexAudio = !reopen->Audio.empty();
            if (reopen->IndexVideo)
                reopen->VideoRc = AnalyseVideo(reopen->Video, false, reopen->Flags, reopen->VideoResult);
            if (reopen->IndexAudio)
                reopen->AudioRc = AnalyseAudio(reopen->Audio, false, reopen->AudioResult);
            // Comes last because it works on the job that the analyses above have filled in.
            PrepareAudioPlayer(*reopen);
        },
        [this, save, source, outcome, ports, rowsBefore, reopen] {
            const bool cancelled = ports->CancelRequested;
            // Must precede the reopening, since the save source still points into Media's lists,
            // which the reopening replaces.
            save->FinishSave(*source, *outcome);
            CutEditor.SaveResult = *outcome;
            CutEditor.SavedSegments = save->SettledSegments;
            CutEditor.SavedJoins = save->RecodedJoins;
            CutEditor.SavedVideo = save->VideoOutput;
            CutEditor.SavedAudio = save->AudioOutput;
            NotifyCutsChanged(rowsBefore);
            // Starts as a success by the defaults of TCommandResult. Cancelling is tested first,
            // otherwise the missing video of a cancelled run would be shown as a write error.
            // Missing audio counts as a failure only when an audio output had been named.
            TCommandResult r;
            if (cancelled)
                r = TCommandResult::Failed();
            else if (!outcome->VideoWritten)
                r = TCommandResult::Failed(MsgFormat("MP30", save->VideoOutput));
            else if (!save->AudioOutput.empty() && !outcome->AudioWritten)
                r = TCommandResult::Failed(MsgFormat("MP30", save->AudioOutput));
            // The sources come back with their cut list, so that a cut can be adjusted and saved
            // again; the undo steps before the save stay with it. The edited files open as a new
            // project, whose frames the cut list does not describe.
            const bool keepCuts = !outcome->NewProject;
            // Taken after FinishSave, so it holds the list as the save left it, and before
            // ReopenAfterSave empties the tables.
            TTableSnapshot kept = Snapshot();
            // A save that wrote nothing leaves the cut list as unsaved as it was.
            if (!outcome->VideoWritten)
                kept.Cuts.Modified = kept.Cuts.Rows.empty() ? 0 : 1;
            // The steps are moved out of reach of the reopening. They return only together with
            // the snapshot; if that is not restored, they are dropped with these locals.
            std::vector<TTableSnapshot> undo = std::move(MarkerEditor.UndoSteps);
            std::vector<TTableSnapshot> redo = std::move(MarkerEditor.RedoSteps);
            ReopenAfterSave(*reopen);
            // The snapshot's rows are plain frame numbers, so they fit only the same video with
            // the same number of frames. If the source had 15000 frames before and 14998 after the
            // reopening, the tables stay empty.
            if (keepCuts && Media.IsVideoOpen && Media.Video == source->VideoName && Media.Frames == source->FrameCount) {
                Restore(kept);
                MarkerEditor.UndoSteps = std::move(undo);
                MarkerEditor.RedoSteps = std::move(redo);
            }
            // After the reopening, whose new project starts the log again.
            for (const auto& [written, name] : {std::pair{outcome->VideoWritten, save->VideoOutput},
                                                std::pair{outcome->AudioWritten, save->AudioOutput},
                                                std::pair{outcome->ExtraAudioWritten, save->ExtraAudioOutput}}) {
                if (written && !name.empty())
                    LogPort->WriteLog(MsgFormat("OUT1", name));
            }
            NotifyMarks();
            // Comes last so that views told of the end already find the reopened files, the
            // restored tables and the new marks.
            FinishOperation(TLongOperationKind::Cutting, r);
        });
    return Started();
}

// Expects CutEditor.SaveResult to be set by the caller, because its NewProject flag chooses
// between the two ways of emptying the editor.
void TEditorSession::ReopenAfterSave(TOpenJob& job)
{
    // Only the opening of the edited files is a new project (and a new log); the sources come
    // back without one, and the save's log lines stay.
    if (CutEditor.SaveResult.NewProject)
        NewProject();
    else
        ResetEditor();
    ApplyOpen(job);
    // One opened file is enough to go on working; the message appears only when neither video nor
    // audio came back.
    if (!Media.IsVideoOpen && !Media.IsAudioOpen)
        ShowMessage(TMessageKind::Error, Msg("PRG8", MsgPlace::Save));
}

// --- Tools -----------------------------------------------------------------------------------------

TCommandResult TEditorSession::Demultiplex(const TDemuxRequest& request)
{
    if (Operations.Running)
        return Refuse();
    if (request.Files.empty())
        return TCommandResult::Failed();
    // The request is captured by value, as the worker uses it after this call has returned and the
    // caller's object may be gone.
    return StartDemux([request](TLog* log, TDemuxObserver* observer) {
        return RunDemux(request, log, observer);
    });
}

// Runs any demultiplexing function as a long operation. The caller supplies the work, while this
// method adds the log, the progress display, cancelling and the final result.
TCommandResult TEditorSession::StartDemux(
    std::function<TDemuxRunResult(TLog* log, TDemuxObserver* observer)> run)
{
    auto ports = MakePorts(TLongOperationKind::Demultiplexing);
    auto result = std::make_shared<TDemuxRunResult>();
    StartOperation(
        TLongOperationKind::Demultiplexing,
        [ports, run = std::move(run), result] {
            // Lives on the worker's stack for the length of the run, so run must not keep the
            // pointer.
            TOperationPorts::TDemuxProgress progress(*ports);
            *result = run(ports.get(), &progress);
        },
        [this, result] {
            // Stored before FinishOperation, so that views can read it when they are told of the
            // end. One finished file out of three is a success if nobody cancelled; two finished
            // files and then a cancel is a failure. Both carry the run's final text.
            Operations.DemuxResult = std::move(*result);
            // A cancelled run is a failure even when files finished before the cancel.
            FinishOperation(TLongOperationKind::Demultiplexing,
                            Operations.DemuxResult.Succeeded > 0 && !Operations.DemuxResult.Cancelled
                                ? TCommandResult::Done(Operations.DemuxResult.FinalText)
                                : TCommandResult::Failed(Operations.DemuxResult.FinalText));
        });
    return Started();
}

TCommandResult TEditorSession::FindBlackFrame(const TBlackFrameSettings& settings, bool endOfStretch)
{
    if (Operations.Running)
        return Refuse();
    // From the end of the timeline there is no later frame to search.
    if (!Media.IsVideoOpen || Transport.Position >= Transport.TimelineEnd)
        return TCommandResult::Failed();
    auto ports = MakePorts(TLongOperationKind::BlackFrameSearch);
    auto result = std::make_shared<TBlackSearchResult>();
    // The start, the last frame and the I-frame rule are fixed here, so the worker does not read
    // the transport or the cut options while it searches.
    const int64_t from = Transport.Position;
    const int64_t last = Media.Frames - 1;
    const bool iFramesOnly = CutEditor.Cuts->Options.CutOnIFramesOnly;
    // The total is the last frame's number and not the count of frames left to search.
    ports->SetProgressTotal(last);
    // To find where a black stretch ends, the search begins as if the picture before had been
    // black. Otherwise the value of the previous check is left in place.
    if (endOfStretch)
        Window->LastBlackResult = true;
    // A waiting display opens here, on the owner's thread, where its failure is reported.
    if (!ShowWaitingPicture())
        return TCommandResult::Failed();
    // The display belongs to the worker until the search ends; nothing else decodes meanwhile.
    StartOperation(
        TLongOperationKind::BlackFrameSearch,
        [this, ports, result, settings, from, last, iFramesOnly] {
            TOperationPorts::TBlackObserver observer(*ports);
            *result = SearchBlackFrame(*Window, Media.IndexTable, Media.Headers, settings, iFramesOnly, from, last,
                                       &observer);
        },
        [this, result] {
            Operations.BlackResult = *result;
            // The timeline moves to the result's frame whether or not the search succeeded; only
            // the command result tells the two apart.
            MoveTimeline(Operations.BlackResult.Frame);
            FinishOperation(TLongOperationKind::BlackFrameSearch,
                            Operations.BlackResult.Found ? TCommandResult::Done() : TCommandResult::Failed());
        });
    return Started();
}

TCommandResult TEditorSession::CaptureFrame(const std::string& fileName, int sizeOption, int filter)
{
    if (Operations.Running)
        return Refuse();
    if (!Media.IsVideoOpen || ShownPicture().Empty())
        return TCommandResult::Failed();
    const int aspect = Media.Sequence.AspectRatio;
    // The size follows from the aspect ratio, the decoded picture's dimensions and the chosen
    // option, in the same way as for chapter pictures.
    const TImageSize size = ChapterImageSize(aspect, Window->PictureWidth, Window->PictureHeight, sizeOption);
    // Conversion and writing report trouble by exceptions. They end here as a log line and a
    // failed result with the same text, so none derived from std::exception reaches the view.
    try {
        // A negative filter selects Lanczos3; other values are passed on unchanged.
        SaveResizedJpeg(CaptureVideoArea(*Window, CaptureModeForAspect(aspect)), size.Width, size.Height, fileName,
                        filter < 0 ? FilterLanczos3 : filter);
    } catch (const std::exception& e) {
        LogPort->ReportError(e.what());
        return TCommandResult::Failed(e.what());
    }
    return TCommandResult::Done();
}

} // namespace fw
