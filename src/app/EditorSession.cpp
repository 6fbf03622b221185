/*
 * Ties the decoder window, audio player, cut and marker editors and long operations into one
 * session, and tells observers what happens through Emit. A command enters at Run, which trusts
 * the states of the last RefreshCommandStates and calls the function in the command's table row.
 * ChangeTables wraps an edit of the tables with a snapshot, an undo step and a refresh, and
 * StepBetween moves such snapshots between the undo and redo stacks. While Operations.Running is
 * set, edits, undo and closing are refused and the current frame is the last one the owner saw.
 */
#include "app/EditorSession.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/CommandTable.h"
#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "preview/ModuleRecoder.h"

namespace fw {

// The session's own log: every line becomes a LogLineWritten event and goes on to the log given.
class TEditorSession::TSessionLog : public TLog {
public:
    explicit TSessionLog(TEditorSession& session) : Session(session) {}
    void WriteLog(const std::string& text) override
    {
        // Observers are told first and whether or not a log was given, since Services.Log may be
        // null.
        Session.Emit([&](TSessionObserver& o) { o.LogLineWritten(text); });
        if (Session.Services.Log)
            Session.Services.Log->WriteLog(text);
    }
    void ReportError(const std::string& text) override
    {
        // The event carries no error mark, so observers see an ordinary line; only the log given
        // learns the difference, through ReportError.
        Session.Emit([&](TSessionObserver& o) { o.LogLineWritten(text); });
        if (Session.Services.Log)
            Session.Services.Log->ReportError(text);
    }

private:
    TEditorSession& Session;
};

// The engines' prompt on the owner thread: message boxes become MessageShown events, questions
// and file choices go to the prompt given (none given: No and cancel).
class TEditorSession::TSessionPrompt : public TUserPrompt {
public:
    explicit TSessionPrompt(TEditorSession& session) : Session(session) {}
    void Information(const std::string& text) override { Session.ShowMessage(TMessageKind::Information, text); }
    void Error(const std::string& text) override { Session.ShowMessage(TMessageKind::Error, text); }
    // Without a prompt the answer is false, so whatever asks must treat No as the choice that does
    // no harm.
    bool Confirm(const std::string& text) override { return Given() && Given()->Confirm(text); }
    int ConfirmCancel(const std::string& text) override { return Given() ? Given()->ConfirmCancel(text) : 0; }
    std::vector<std::string> OpenFiles(const TFileChoice& c) override
    {
        return Given() ? Given()->OpenFiles(c) : std::vector<std::string>();
    }
    std::string SaveFile(const TFileChoice& c) override { return Given() ? Given()->SaveFile(c) : std::string(); }
    std::string ChooseFolder(const std::string& title, const std::string& dir) override
    {
        return Given() ? Given()->ChooseFolder(title, dir) : std::string();
    }
    int ChooseItem(const std::string& question, const std::vector<std::string>& items) override
    {
        // With no prompt given, the base class's own answer applies here instead of a fixed one.
        return Given() ? Given()->ChooseItem(question, items) : TUserPrompt::ChooseItem(question, items);
    }

private:
    // Null when the caller supplied no prompt, so each use tests it first.
    TUserPrompt* Given() const { return Session.Services.Prompt; }
    TEditorSession& Session;
};

// Members are initialised in the order the class declares them, so Worker must be declared before
// Operations, which takes *Worker. The callbacks capture this and RefreshCommandStates reads
// CutEditor.Cuts, so they must not be called before the body below has made it.
TEditorSession::TEditorSession(const TSessionServices& services)
    : Services(services), LogPort(std::make_unique<TSessionLog>(*this)),
      PromptPort(std::make_unique<TSessionPrompt>(*this)), Worker(std::make_unique<TOperationWorker>()),
      Operations(services.Owner, *Worker,
                 {[this](const TOperationProgress& p) { Emit([&](TSessionObserver& o) { o.OperationStarted(p); }); },
                  [this](const TOperationOutcome& r) { Emit([&](TSessionObserver& o) { o.OperationFinished(r); }); },
                  [this] { RefreshCommandStates(); }, [this] { return PortSinks(); }})
{
    // Each service is either borrowed from the caller or, when null, made here and held in an Own
    // member. The plain pointer refers to whichever is in use, and the rest of the session goes
    // through that pointer without knowing who owns the object.
    if (!Services.Decoder)
        OwnDecoder = std::make_unique<TMpeg2Decoder>();
    Decoder = Services.Decoder ? Services.Decoder : OwnDecoder.get();
    if (!Services.Recoder)
        OwnRecoder = std::make_unique<TModulePictureRecoder>();
    Recoder = Services.Recoder ? Services.Recoder : OwnRecoder.get();
    TPictureSink* screen = Services.Screen;
    if (!screen) {
        OwnScreen = std::make_unique<TMemoryPictureSink>();
        screen = OwnScreen.get();
    }
    if (!Services.AudioPlayer)
        OwnPlayer = std::make_unique<TSilentAudioPlayer>();
    Player = Services.AudioPlayer ? Services.AudioPlayer : OwnPlayer.get();
    Window = std::make_unique<TMpeg2Window>(*Decoder, *screen, PromptPort.get(), LogPort.get());
    CutEditor.Cuts = std::make_unique<TCutList>(*PromptPort, *LogPort, MarkerEditor.Markers, Media.RateState);
    // The cut list works on the session's own frame entries and reaches the display only through
    // these two callbacks, so it follows the same frame and the same timeline move as the
    // commands.
    CutEditor.Cuts->Frames = &Media.FrameEntries;
    CutEditor.Cuts->CurrentFrame = [this] { return CurrentFrame(); };
    CutEditor.Cuts->GoToFrame = [this](int64_t frame) { SetTimelinePosition(frame); };
    WireMarkerTables();
    // Must come last: the context it gathers dereferences the cut list and the marker lists.
    RefreshCommandStates();
}

// The order matters. The running operation is asked to stop and the worker is joined before the
// video and the player are closed, because the worker may still be using the display.
TEditorSession::~TEditorSession()
{
    // Ports may be null, in which case there is nothing to cancel. Setting the flag before the
    // join keeps the destructor from waiting for the operation's full length.
    if (Worker->Ports)
        Worker->Ports->CancelRequested = true;
    Worker->Alive.reset();
    Worker->Join();
    // From here on Emit finds nobody to call, so nothing that closing reports can reach an
    // observer.
    Observers.clear();
    if (Window->Decoder().Available())
        Window->CloseVideoFile();
    Player->Close();
}

void TEditorSession::Subscribe(TSessionObserver* observer)
{
    // Null and repeated subscriptions are ignored, so an observer gets each event once. The
    // pointers are not owned: an observer must unsubscribe before it is destroyed.
    if (observer && std::find(Observers.begin(), Observers.end(), observer) == Observers.end())
        Observers.push_back(observer);
}

void TEditorSession::Unsubscribe(TSessionObserver* observer)
{
    Observers.erase(std::remove(Observers.begin(), Observers.end(), observer), Observers.end());
}

void TEditorSession::Emit(const std::function<void(TSessionObserver&)>& f)
{
    // An observer may unsubscribe while it is called.
    const std::vector<TSessionObserver*> now = Observers;
    for (TSessionObserver* o : now) {
        // With A, B and C subscribed, A may unsubscribe C during its own call; C is still in the
        // copy but no longer in Observers, and is skipped instead of being called through a
        // pointer that may be dead. One subscribed during the round waits for the next event.
        if (std::find(Observers.begin(), Observers.end(), o) != Observers.end())
            f(*o);
    }
}

int64_t TEditorSession::CurrentFrame() const
{
    // The black frame search moves the display on the worker; the owner keeps what it last saw.
    if (Operations.Running)
        return Transport.ShownFrame;
    // While the opened video still waits for its first picture, or when only audio is open, the
    // window has no frame to go by and the timeline position is used.
    return Media.IsVideoOpen && !Window->OpenPending() ? Window->CurrentFrame : Transport.Position;
}

bool TEditorSession::ShowWaitingPicture()
{
    // True also when nothing is waiting, so false means only that the decoding failed. The picture
    // decoded is the one at the timeline position, which may have moved since the opening.
    if (!Media.IsVideoOpen || !Window->OpenPending())
        return true;
    return DecodeFrameAt(*Window, Media.IndexTable, Media.Headers, Transport.Position);
}

const TPicture& TEditorSession::ShownPicture()
{
    // No decoding during an operation, when the worker may be moving the same display. The
    // reference is to the window's own picture, so its content changes with later decoding.
    if (!Operations.Running)
        ShowWaitingPicture();
    return Window->LastPicture;
}

TModifiedMarks TEditorSession::ModifiedMarks() const
{
    // The values are matched by place, so their order must follow that of TModifiedMarks.
    return {MarkerEditor.Markers.Modified, MarkerEditor.ChapterList->Modified, MarkerEditor.SubtitleList->SaveState,
            CutEditor.Cuts->Modified, ProjectStore.IsProjectSaved};
}

std::vector<TSanityFinding> TEditorSession::CheckForCompliance() const
{
    return Media.ComplianceFindings();
}

void TEditorSession::ShowMessage(TMessageKind kind, const std::string& text)
{
    const TSessionMessage m{kind, text};
    Emit([&](TSessionObserver& o) { o.MessageShown(m); });
}

void TEditorSession::NotifyTables(TSessionTable table, int64_t first, int64_t last)
{
    const TTableChange change{table, first, last};
    Emit([&](TSessionObserver& o) { o.TableChanged(change); });
}

void TEditorSession::NotifyMarks()
{
    const TModifiedMarks marks = ModifiedMarks();
    Emit([&](TSessionObserver& o) { o.ModifiedMarksChanged(marks); });
}

TCommandResult TEditorSession::Refuse() const
{
    // Only reached through a command whose button is disabled: nothing to tell.
    return TCommandResult::Failed();
}

// --- Enabled state of the commands ---------------------------------------------------------------

TCommandContext TEditorSession::CommandContext() const
{
    TCommandContext c{*this};
    c.Busy = Operations.Running.has_value();
    c.Running = Operations.Running;
    c.Mode = Transport.Mode;
    c.AnyOpen = Media.IsVideoOpen || Media.IsAudioOpen;
    c.Position = Transport.Position;
    c.Frame = CurrentFrame();
    const bool indexed = !Media.IndexTable.Empty();
    const TCutList& cuts = *CutEditor.Cuts;
    // Chapters and subtitles share one rule, which takes the index and whether the cut list is
    // empty.
    c.ChaptersPage = TCutList::ChaptersAndSubtitlesEnabled(indexed, cuts.IsEmpty());
    c.SubtitlesPage = c.ChaptersPage;
    // A video of one group of pictures has no automatic chapter and may be cut all the same.
    c.EditsPage = TCutList::EditsPageEnabled(indexed, std::max(1, MarkerEditor.ChapterList->RowCount()),
                                             MarkerEditor.SubtitleList->RowCount(), Media.Flags.WarningFlags,
                                             cuts.Options.OpenGOPForceEdit);
    const TCutEditor::TMarks marks = CutEditor.MarksAt(Media, Transport.Position, Transport.TimelineEnd);
    c.CutStartAllowed = marks.Start;
    c.CutEndAllowed = marks.End;
    c.SaveProjectOffered = ProjectStore.SaveOffered();
    c.SubtitleOpen = MarkerEditor.SubtitleList->OpenState() != TOpenRowState::None;
    // The marker pages' controls are not asked during an operation. Both fields then stay false,
    // which changes nothing for their commands, as those rows are marked Idle.
    if (!c.Busy) {
        c.AddChapterAllowed = ChapterControlsOn(c.ChaptersPage).AddEnabled;
        c.SubtitleTextPanel = SubtitleControlsOn(c.SubtitlesPage).TextPanelVisible;
    }
    c.CanUndo = MarkerEditor.CanUndo();
    c.CanRedo = MarkerEditor.CanRedo();
    c.JacketUnsaved = Jacket.Unsaved();
    return c;
}

void TEditorSession::RefreshCommandStates()
{
    // Stands before the comparison below, so it runs on every refresh, even one that changes no
    // state.
    NoteForRecovery();
    const TCommandContext c = CommandContext();
    TCommandStates s;
    s.Busy = c.Busy;
    EvaluateCommandTable(c, s);
    // Follows the table, which would otherwise overwrite the states set here.
    MarkerCommandStates(s, c);
    // The step names are filled in only for an enabled command; otherwise they stay empty and
    // cannot make two equal states look different.
    if (s.Enabled(TCommandId::Undo))
        s.UndoStep = MarkerEditor.UndoName();
    if (s.Enabled(TCommandId::Redo))
        s.RedoStep = MarkerEditor.RedoName();
    s.PendingStart = MarkerEditor.Markers.PendingStart;
    s.PendingEnd = MarkerEditor.Markers.PendingEnd;
    // Refreshes are frequent, and this keeps observers from being called when nothing they could
    // show has changed.
    if (s == States)
        return;
    // Stored before the event goes out, so an observer that calls Run in response is judged by the
    // new states.
    States = s;
    Emit([&](TSessionObserver& o) { o.CommandStatesChanged(States); });
}

TCommandResult TEditorSession::Run(TCommandId id)
{
    // Run reads the stored States and does not evaluate the rules again, so any change that
    // affects a rule must be followed by RefreshCommandStates. A row without a function, such as
    // OpenFiles, fails here even while enabled.
    const TCommandRow& row = CommandRow(id);
    // As a click on its button: nothing while the command is off. A key that reaches a command
    // which is off for a reason the user cannot see is told that reason (and the log keeps it).
    if (!row.Run || !States.Enabled(id)) {
        const std::string why = RefusalReason(id);
        if (why.empty())
            return Refuse();
        LogPort->WriteLog(why);
        return TCommandResult::Failed(why);
    }
    return row.Run(*this);
}

std::string TEditorSession::RefusalReason(TCommandId id) const
{
    // Only the two mark commands have a reason to give; for the others the empty string makes Run
    // fail without a message.
    if (id != TCommandId::MarkCutStart && id != TCommandId::MarkCutEnd)
        return {};
    const TCommandContext c = CommandContext();
    if (c.Busy || c.Mode != TPlayMode::None || !c.EditsPage || !Media.IsVideoOpen)
        return {};
    const int64_t p = Transport.Position;
    const TFrameIndexRow* row = Media.IndexTable.Find(p);
    // An I-frame takes both marks, so the frame type cannot be why the command is off.
    if (!row || Media.PastMaterial(p) || p >= Transport.TimelineEnd || row->FrameType == TFrameType::I)
        return {};
    if (CutEditor.Cuts->Options.CutOnIFramesOnly)
        return MsgFormat("CutMark1", std::to_string(p));
    // The kept parts start on an I-frame and end on an I- or P-frame: which mark that is
    // depends on the mode.
    const bool allowed = id == TCommandId::MarkCutStart ? c.CutStartAllowed : c.CutEndAllowed;
    // Take P-frame 120 in trim mode with P-frames allowed: MarksAt gives a start only, so
    // MarkCutEnd is answered with CutMark2 and 120, while MarkCutStart yields no reason.
    return allowed ? std::string() : MsgFormat("CutMark2", std::to_string(p));
}

// --- Undo ------------------------------------------------------------------------------------------

TTableSnapshot TEditorSession::Snapshot() const
{
    return MarkerEditor.Snapshot(*CutEditor.Cuts, ProjectStore.IsProjectSaved);
}

void TEditorSession::Restore(const TTableSnapshot& s)
{
    // The saved mark travels with the snapshot, so undoing back to a saved state also brings back
    // its mark. Observers are told only after everything is restored; refreshing the command
    // states is left to the caller.
    ProjectStore.IsProjectSaved = MarkerEditor.Restore(s, *CutEditor.Cuts, CurrentFrame());
    NotifyTables(TSessionTable::FrameControl);
    NotifyTables(TSessionTable::Cuts);
    NotifyTables(TSessionTable::Chapters);
    NotifyTables(TSessionTable::Subtitles);
    NotifyMarks();
}

TCommandResult TEditorSession::ChangeTables(const std::function<bool()>& change)
{
    if (Operations.Running)
        return Refuse();
    // Taken before change runs, since change edits the live tables. It must return true only if it
    // altered something: false drops the snapshot, so no empty undo step appears, yet the command
    // still counts as done.
    TTableSnapshot before = Snapshot();
    const bool changed = change();
    if (changed) {
        PushUndoStep(std::move(before));
        NotifyMarks();
    }
    // Comes after the push, so that Undo is already enabled in the states sent out.
    RefreshCommandStates();
    return TCommandResult::Done();
}

void TEditorSession::PushUndoStep(TTableSnapshot before)
{
    if (UndoGroupDepth > 0) {
        // Only the first snapshot of a group is kept. Three changes bring S0, S1 and S2; S0 stays,
        // and one Undo later takes back all three.
        if (!UndoGroupBefore)
            UndoGroupBefore = std::make_unique<TTableSnapshot>(std::move(before));
        return;
    }
    // The name is found by comparing the old tables with the present ones, so this must be called
    // after the change.
    before.StepName = NameOfStep(before, Snapshot(), Media.RateState);
    MarkerEditor.PushUndo(std::move(before));
}

void TEditorSession::EndUndoGroup()
{
    // An end without a group is ignored, and an inner end, say from depth 2 to 1, only counts
    // down.
    if (UndoGroupDepth == 0 || --UndoGroupDepth > 0)
        return;
    // Moving the snapshot out leaves the member empty for the next group. A group that changed
    // nothing has none and adds no step; otherwise the depth is now 0 and PushUndoStep takes its
    // normal path.
    if (std::unique_ptr<TTableSnapshot> before = std::move(UndoGroupBefore)) {
        PushUndoStep(std::move(*before));
        RefreshCommandStates();
    }
}

// Takes the last step of from back, keeping the present state as a step of to; the log names it
// with logKey.
TCommandResult TEditorSession::StepBetween(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to,
                                           const char* logKey)
{
    if (Operations.Running)
        return Refuse();
    TTableSnapshot taken;
    // The present state is captured here, before Restore overwrites it, so that the opposite
    // command can return to it.
    if (!TMarkerEditor::Step(from, to, Snapshot(), taken))
        return TCommandResult::Failed();
    Restore(taken);
    LogPort->WriteLog(MsgFormat(logKey, taken.StepName));
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Undo()
{
    // Redo is the same step with the two stacks exchanged.
    return StepBetween(MarkerEditor.UndoSteps, MarkerEditor.RedoSteps, "UND17");
}

TCommandResult TEditorSession::Redo()
{
    return StepBetween(MarkerEditor.RedoSteps, MarkerEditor.UndoSteps, "UND18");
}

// --- Closing ---------------------------------------------------------------------------------------

bool TEditorSession::ConfirmClose()
{
    if (Operations.Running)
        return false;
    const int cuts = CutEditor.Cuts->Modified;
    const int chapterMark = MarkerEditor.ChapterList->Modified;
    const int subtitleMark = MarkerEditor.SubtitleList->SaveState;
    // For chapters, subtitles and cuts the value 1 is what calls for the question. Subtitle marks
    // 2 and 3 do not raise it alone; they only add their line when something else does.
    if (ProjectStore.IsProjectSaved && chapterMark != 1 && subtitleMark != 1 && cuts != 1)
        return true;
    std::string text = Msg("WarnUser1");
    // A language file cannot hold the heading's line break: it is added where it is missing.
    if (text.empty() || text.back() != '\n')
        text += "\r\n";
    auto line = [&](const char* key) { text += Msg(key) + "\r\n"; };
    if (!ProjectStore.IsProjectSaved)
        line("WarnUser2");
    if (chapterMark == 1)
        line("WarnUser3");
    if (subtitleMark == 1)
        line("WarnUser4");
    if (subtitleMark == 2)
        line("WarnUser5");
    if (subtitleMark == 3)
        line("WarnUser6");
    if (cuts == 1)
        line("WarnUser7");
    text += "\r\n" + Msg("WarnUser8") + "\r\n\r\n" + Msg("WarnUser9");
    // With no prompt given this is false, so a session with unsaved work refuses to close.
    return PromptPort->Confirm(text);
}

// --- Long operations -------------------------------------------------------------------------------

TPortSinks TEditorSession::PortSinks()
{
    // The sinks lead an operation's messages, log lines and progress back to the session's own
    // ports and events. They capture this and a plain pointer to the prompt port, so they must not
    // be used after the session is gone.
    TPortSinks sinks;
    sinks.Message = [this](const TSessionMessage& m) { ShowMessage(m.Kind, m.Text); };
    sinks.LogLine = [this](const std::string& text, bool error) {
        if (error)
            LogPort->ReportError(text);
        else
            LogPort->WriteLog(text);
    };
    sinks.Progress = [this](const TOperationProgress& p) {
        Emit([&](TSessionObserver& o) { o.OperationProgressed(p); });
    };
    sinks.Questions = PromptPort.get();
    return sinks;
}

std::shared_ptr<TOperationPorts> TEditorSession::MakePorts(TLongOperationKind kind, bool current)
{
    // This and the functions below pass straight on to Operations, which alone keeps the running
    // state.
    return Operations.MakePorts(kind, current);
}

bool TEditorSession::StartOperation(TLongOperationKind kind, std::function<void()> onWorker,
                                    std::function<void()> onOwner)
{
    return Operations.Start(kind, std::move(onWorker), std::move(onOwner));
}

void TEditorSession::FinishOperation(TLongOperationKind kind, const TCommandResult& result)
{
    Operations.Finish(kind, result);
}

TCommandResult TEditorSession::Started() const
{
    return Operations.Started();
}

void TEditorSession::CancelOperation()
{
    Operations.Cancel();
}

} // namespace fw
