#include "app/EditorSession.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/CommandTable.h"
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

TCommandContext TEditorSession::CommandContext() const
{
    TCommandContext c{*this};
    c.Busy = Running.has_value();
    c.Running = Running;
    c.Mode = Mode;
    c.AnyOpen = IsVideoOpen || IsAudioOpen;
    c.Position = Position;
    c.Frame = CurrentFrame();
    const bool indexed = !IndexTable.Empty();
    c.ChaptersPage = TCutList::ChaptersAndSubtitlesEnabled(indexed, Cuts->IsEmpty());
    c.SubtitlesPage = c.ChaptersPage;
    // A video of one group of pictures has no automatic chapter and may be cut all the same.
    c.EditsPage = TCutList::EditsPageEnabled(indexed, std::max(1, ChapterList->RowCount()), SubtitleList->RowCount(),
                                             Flags.WarningFlags, Cuts->Options.OpenGOPForceEdit);
    // The editing buttons at the timeline position.
    const int64_t p = Position;
    if (IsVideoOpen) {
        const int64_t audioFrames = RateState.FrameDuration > 0 ? Round(AudioMs / RateState.FrameDuration) : 0;
        const bool pastMaterial = IsAudioOpen && (p > Frames || p > audioFrames - 1);
        const TFrameIndexRow* r = IndexTable.Find(p);
        if (!pastMaterial && p < TimelineEnd && r) {
            if (r->FrameType == TFrameType::I) {
                c.CutStartAllowed = c.CutEndAllowed = true;
            } else if (r->FrameType == TFrameType::P && !Cuts->Options.CutOnIFramesOnly) {
                c.CutStartAllowed = Cuts->TrimMode();
                c.CutEndAllowed = !Cuts->TrimMode();
            }
        }
    } else if (IsAudioOpen) {
        c.CutStartAllowed = c.CutEndAllowed = true;
    }
    c.SaveProjectOffered = !IsProjectSaved || SaveProjectForMarks;
    c.SubtitleOpen = SubtitleList->OpenState() != TOpenRowState::None;
    if (!c.Busy)
        c.AddChapterAllowed = ChapterControlsOn(c.ChaptersPage).AddEnabled;
    c.CanUndo = !UndoSteps.empty();
    c.CanRedo = !RedoSteps.empty();
    c.JacketUnsaved = Jacket.Unsaved();
    return c;
}

void TEditorSession::RefreshCommandStates()
{
    const TCommandContext c = CommandContext();
    TCommandStates s;
    s.Busy = c.Busy;
    EvaluateCommandTable(c, s);
    MarkerCommandStates(s, c);
    if (s == States)
        return;
    States = s;
    Emit([&](TSessionObserver& o) { o.CommandStatesChanged(States); });
}

TCommandResult TEditorSession::Run(TCommandId id)
{
    const TCommandRow& row = CommandRow(id);
    // As a click on its button: nothing while the command is off.
    if (!row.Run || !States.Enabled(id))
        return Refuse();
    return row.Run(*this);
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
