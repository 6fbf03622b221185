#include "app/EditorSession.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/SessionInternals.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw {

// The session's own log: every line becomes a LogLineWritten event and goes on to the log given.
class TEditorSession::TSessionLog : public TLog {
public:
    explicit TSessionLog(TEditorSession& session) : Session(session) {}
    void WriteLog(const std::string& text) override
    {
        Session.Emit([&](TSessionObserver& o) { o.LogLineWritten(text); });
        if (Session.Services.Log)
            Session.Services.Log->WriteLog(text);
    }
    void ReportError(const std::string& text) override
    {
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
        return Given() ? Given()->ChooseItem(question, items) : TUserPrompt::ChooseItem(question, items);
    }

private:
    TUserPrompt* Given() const { return Session.Services.Prompt; }
    TEditorSession& Session;
};

TEditorSession::TEditorSession(const TSessionServices& services)
    : Services(services), LogPort(std::make_unique<TSessionLog>(*this)),
      PromptPort(std::make_unique<TSessionPrompt>(*this)), Worker(std::make_unique<TWorker>())
{
    if (!Services.Decoder)
        OwnDecoder = std::make_unique<TMpeg2Decoder>();
    Decoder = Services.Decoder ? Services.Decoder : OwnDecoder.get();
    TPictureSink* screen = Services.Screen;
    if (!screen) {
        OwnScreen = std::make_unique<TMemoryPictureSink>();
        screen = OwnScreen.get();
    }
    if (!Services.AudioPlayer)
        OwnPlayer = std::make_unique<TSilentAudioPlayer>();
    Player = Services.AudioPlayer ? Services.AudioPlayer : OwnPlayer.get();
    Window = std::make_unique<TMpeg2Window>(*Decoder, *screen, PromptPort.get(), LogPort.get());
    Cuts = std::make_unique<TCutList>(*PromptPort, *LogPort, Markers, RateState);
    Cuts->CurrentFrame = [this] { return CurrentFrame(); };
    Cuts->GoToFrame = [this](int64_t frame) { SetTimelinePosition(frame); };
    WireMarkerTables();
    RefreshCommandStates();
}

TEditorSession::~TEditorSession()
{
    if (Worker->Ports)
        Worker->Ports->CancelRequested = true;
    Worker->Alive.reset();
    Worker->Join();
    Observers.clear();
    if (Window->Decoder().Available())
        Window->CloseVideoFile();
    Player->Close();
}

void TEditorSession::Subscribe(TSessionObserver* observer)
{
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
        if (std::find(Observers.begin(), Observers.end(), o) != Observers.end())
            f(*o);
    }
}

int64_t TEditorSession::CurrentFrame() const
{
    // The black frame search moves the display on the worker; the owner keeps what it last saw.
    if (Running)
        return ShownFrame;
    return IsVideoOpen ? Window->CurrentFrame : Position;
}

TModifiedMarks TEditorSession::ModifiedMarks() const
{
    return {Markers.Modified, ChapterList->Modified, SubtitleList->SaveState, Cuts->Modified, IsProjectSaved};
}

std::vector<TSanityFinding> TEditorSession::CheckForCompliance() const
{
    return BuildWarningList(Flags.WarningFlags, ShortGops, LongGops);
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

void TEditorSession::RefreshCommandStates()
{
    TCommandStates s;
    if (Running) {
        s.Busy = true;
        s.CancelOperation = true;
        s.OpenFiles = false;
        s.Demultiplex = false;
        s.ChangeEditMode = false;
        s.Chapters.GridRed = ChapterList->GridRed;
    } else {
        const bool indexed = !IndexTable.Empty();
        const bool anyOpen = IsVideoOpen || IsAudioOpen;
        const int64_t p = Position;
        const int64_t frame = CurrentFrame();
        s.OpenAudio = IsVideoOpen && !IsAudioOpen;
        s.CheckForCompliance = ComplianceCheck;
        s.SaveProject = !IsProjectSaved || SaveProjectForMarks;
        s.ShowGopLength = IsVideoOpen;
        s.AuthorDvd = IsVideoOpen;
        s.ChaptersPage = TCutList::ChaptersAndSubtitlesEnabled(indexed, Cuts->IsEmpty());
        s.SubtitlesPage = s.ChaptersPage;
        // A video of one group of pictures has no automatic chapter and may be cut all the same.
        s.EditsPage = TCutList::EditsPageEnabled(indexed, std::max(1, ChapterList->RowCount()), SubtitleList->RowCount(), Flags.WarningFlags,
                                                 Cuts->Options.OpenGOPForceEdit);
        if (anyOpen) {
            s.Rewind = s.StepBack = s.IFrameStepBack = p > 0;
            s.Play = s.StepForward = p < TimelineEnd;
            s.IFrameStepForward = IsVideoOpen && p < LastI;
            s.FindBlackFrame = IsVideoOpen && p < TimelineEnd;
        }
        const auto row = Markers.RowAt(frame);
        s.GoToStartFrame = Markers.PendingStart >= 0 || row.has_value();
        s.GoToEndFrame = Markers.PendingEnd >= 0;
        s.CaptureFrame = IsVideoOpen && !Window->LastPicture.Empty();
        s.ScreenCapture = !Markers.IsEmpty();

        // The editing buttons at the timeline position.
        bool start = false, end = false;
        if (IsVideoOpen) {
            const int64_t audioFrames =
                RateState.FrameDuration > 0 ? Round(AudioMs / RateState.FrameDuration) : 0;
            const bool pastMaterial = IsAudioOpen && (p > Frames || p > audioFrames - 1);
            const TFrameIndexRow* r = IndexTable.Find(p);
            if (!pastMaterial && p < TimelineEnd && r) {
                if (r->FrameType == 1) {
                    start = end = true;
                } else if (r->FrameType == 2 && !Cuts->Options.CutOnIFramesOnly) {
                    start = Cuts->TrimMode();
                    end = !Cuts->TrimMode();
                }
            }
        } else if (IsAudioOpen) {
            start = end = true;
        }
        s.MarkCutStart = s.EditsPage && start;
        s.MarkCutEnd = s.EditsPage && end;
        MarkerCommandStates(s);
        s.SaveCut = Markers.PendingStart >= 0 && Markers.PendingStart < Markers.PendingEnd;
        s.CancelCut = Markers.PendingStart >= 0 || Markers.PendingEnd >= 0;
        s.FastPlay = IsVideoOpen && frame < LastI;
        s.ReversePlay = IsVideoOpen && frame > 0;
        s.DeleteCut = s.SaveEdits = !Cuts->IsEmpty();
        s.ChangeEditMode = Cuts->IsEmpty();
        s.Undo = !UndoSteps.empty();
        s.Redo = !RedoSteps.empty();
        if (Mode != TPlayMode::None) {
            // While playing only Stop moves anything; the tables cannot change under it.
            const TCommandStates still = s;
            s = TCommandStates{};
            s.OpenFiles = s.Demultiplex = s.ChangeEditMode = false;
            // The remaining-time bar takes the GOP length panel's place while playing forward.
            s.ShowGopLength = still.ShowGopLength && Mode == TPlayMode::Reverse;
            s.ChaptersPage = still.ChaptersPage;
            s.SubtitlesPage = still.SubtitlesPage;
            s.EditsPage = still.EditsPage;
            s.CaptureFrame = still.CaptureFrame;
            s.Chapters.GridRed = still.Chapters.GridRed;
            s.Subtitles.GridEnabled = still.Subtitles.GridEnabled;
            s.SubtitleLanguage1 = still.SubtitleLanguage1;
            s.SubtitleLanguage2 = still.SubtitleLanguage2;
            s.Stop = true;
        }
    }
    if (s == States)
        return;
    States = s;
    Emit([&](TSessionObserver& o) { o.CommandStatesChanged(States); });
}

// --- Undo ------------------------------------------------------------------------------------------

TTableSnapshot TEditorSession::Snapshot() const
{
    return {Markers, Cuts->SaveState(), ChapterList->TakeState(), SubtitleList->TakeState(), IsProjectSaved};
}

void TEditorSession::Restore(const TTableSnapshot& s)
{
    Markers = s.Markers;
    Cuts->RestoreState(s.Cuts);
    ChapterList->RestoreState(s.Chapters);
    SubtitleList->RestoreState(s.Subtitles);
    IsProjectSaved = s.ProjectSaved;
    Markers.RefreshPendingMarks(CurrentFrame());
    NotifyTables(TSessionTable::FrameControl);
    NotifyTables(TSessionTable::Cuts);
    NotifyTables(TSessionTable::Chapters);
    NotifyTables(TSessionTable::Subtitles);
    NotifyMarks();
}

TCommandResult TEditorSession::ChangeTables(const std::function<bool()>& change)
{
    if (Running)
        return Refuse();
    TTableSnapshot before = Snapshot();
    const bool changed = change();
    if (changed) {
        UndoSteps.push_back(std::move(before));
        RedoSteps.clear();
        NotifyMarks();
    }
    RefreshCommandStates();
    return TCommandResult::Done();
}

// Takes the last step of from back, keeping the present state as a step of to.
TCommandResult TEditorSession::StepBetween(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to)
{
    if (Running)
        return Refuse();
    if (from.empty())
        return TCommandResult::Failed();
    to.push_back(Snapshot());
    Restore(from.back());
    from.pop_back();
    RefreshCommandStates();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Undo()
{
    return StepBetween(UndoSteps, RedoSteps);
}

TCommandResult TEditorSession::Redo()
{
    return StepBetween(RedoSteps, UndoSteps);
}

// --- Closing ---------------------------------------------------------------------------------------

bool TEditorSession::ConfirmClose()
{
    if (Running)
        return false;
    const int cuts = Cuts->Modified;
    const int chapterMark = ChapterList->Modified;
    const int subtitleMark = SubtitleList->SaveState;
    if (IsProjectSaved && chapterMark != 1 && subtitleMark != 1 && cuts != 1)
        return true;
    std::string text = Msg("WarnUser1");
    // A language file cannot hold the heading's line break: it is added where it is missing.
    if (text.empty() || text.back() != '\n')
        text += "\r\n";
    auto line = [&](const char* key) { text += Msg(key) + "\r\n"; };
    if (!IsProjectSaved)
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
    return PromptPort->Confirm(text);
}

// --- Long operations -------------------------------------------------------------------------------

std::shared_ptr<TOperationPorts> TEditorSession::MakePorts(TLongOperationKind kind, bool current)
{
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
    auto ports = std::make_shared<TOperationPorts>(kind, Services.Owner, Worker->Alive, std::move(sinks));
    if (current)
        Worker->Ports = ports;
    return ports;
}

bool TEditorSession::StartOperation(TLongOperationKind kind, std::function<void()> onWorker,
                                    std::function<void()> onOwner)
{
    if (Running)
        return false;
    Running = kind;
    TOperationProgress started;
    started.Kind = kind;
    Emit([&](TSessionObserver& o) { o.OperationStarted(started); });
    RefreshCommandStates();
    if (!Services.Owner) {
        onWorker();
        onOwner();
        return true;
    }
    Worker->Join();
    std::weak_ptr<int> alive = Worker->Alive;
    TOwnerThread* owner = Services.Owner;
    Worker->Thread = std::thread([this, alive, owner, onWorker = std::move(onWorker), onOwner = std::move(onOwner)] {
        onWorker();
        owner->Post([this, alive, onOwner] {
            if (alive.expired())
                return;
            Worker->Join();
            onOwner();
        });
    });
    return true;
}

void TEditorSession::FinishOperation(TLongOperationKind kind, const TCommandResult& result)
{
    TOperationOutcome outcome;
    outcome.Kind = kind;
    outcome.Cancelled = Worker->Ports && Worker->Ports->CancelRequested;
    outcome.Result = result;
    Worker->Ports.reset();
    Running.reset();
    LastOutcome = outcome;
    RefreshCommandStates();
    Emit([&](TSessionObserver& o) { o.OperationFinished(outcome); });
}

TCommandResult TEditorSession::Started() const
{
    return Services.Owner ? TCommandResult::Done() : LastOutcome.Result;
}

void TEditorSession::CancelOperation()
{
    if (Running && Worker->Ports)
        Worker->Ports->CancelRequested = true;
}

} // namespace fw
