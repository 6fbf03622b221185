/*
 * Turns what a long operation reports into tasks for the session's sinks, posted through Owner or
 * run at once when there is none. Progress is gathered in one record, Current, guarded by Mutex:
 * the setters change it, and PostProgress decides whether a copy goes out. Questions take another
 * way, as the caller needs the answer: they are asked directly on the calling thread. The parser
 * and demultiplexing callbacks at the end feed the same progress calls.
 */
#include "app/SessionPorts.h"

#include "app/ProgressModel.h"
#include "demux/DeMux.h"

namespace fw {

TOperationPorts::TOperationPorts(TLongOperationKind kind, TOwnerThread* owner, std::weak_ptr<int> alive,
                                 TPortSinks sinks)
    : Owner(owner), Alive(std::move(alive)), Sinks(std::move(sinks))
{
    Current.Kind = kind;
}

void TOperationPorts::Deliver(std::function<void()> task)
{
    if (!Owner) {
        task();
        return;
    }
    // Alive is tested when the task runs, not when it is posted, so a task still queued after the
    // token has expired is dropped.
    Owner->Post([alive = Alive, task = std::move(task)] {
        if (!alive.expired())
            task();
    });
}

void TOperationPorts::Information(const std::string& text)
{
    Deliver([sink = Sinks.Message, m = TSessionMessage{TMessageKind::Information, text}] {
        if (sink)
            sink(m);
    });
}

void TOperationPorts::Error(const std::string& text)
{
    // The message outlives the ports: the sinks are copied into the task.
    Deliver([sink = Sinks.Message, m = TSessionMessage{TMessageKind::Error, text}] {
        if (sink)
            sink(m);
    });
}

bool TOperationPorts::Confirm(const std::string& text)
{
    // Without Questions the answer is no, and the two file choices below come back empty.
    return Sinks.Questions && Sinks.Questions->Confirm(text);
}

std::string TOperationPorts::SaveFile(const TFileChoice& choice)
{
    return Sinks.Questions ? Sinks.Questions->SaveFile(choice) : std::string();
}

std::vector<std::string> TOperationPorts::OpenFiles(const TFileChoice& choice)
{
    return Sinks.Questions ? Sinks.Questions->OpenFiles(choice) : std::vector<std::string>();
}

void TOperationPorts::WriteLog(const std::string& text)
{
    Deliver([sink = Sinks.LogLine, text] {
        if (sink)
            sink(text, false);
    });
}

void TOperationPorts::ReportError(const std::string& text)
{
    Deliver([sink = Sinks.LogLine, text] {
        if (sink)
            sink(text, true);
    });
}

void TOperationPorts::ResetProgress()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Current.Position = 0;
    // No position from 0 up gives the step -1, so the next report goes out even at 0 percent.
    LastPosted = -1;
}

void TOperationPorts::SetProgressTotal(int64_t total)
{
    {
        // The lock must end before PostProgress, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(Mutex);
        Current.Total = total;
        Current.Position = 0;
    }
    PostProgress(true);
}

bool TOperationPorts::StepProgress(int64_t position)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Current.Position = position;
    }
    PostProgress(false);
    // The flag is returned even when the report was dropped, so a cancel need not wait for the
    // next percent.
    return CancelRequested;
}

int TOperationPorts::ProgressMessage(int kind, const std::string& text)
{
    ShowCaption(ProgressCaption(kind, text), false);
    return 0;
}

void TOperationPorts::ShowCaption(const std::string& caption, bool logged)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Current.Caption = caption;
        Current.CaptionLogged = logged;
    }
    PostProgress(true);
}

void TOperationPorts::ShowStep(const std::string& caption, const std::string& detail, int64_t position, int64_t total)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Current.Caption = caption;
        Current.CaptionLogged = false;
        Current.Detail = detail;
        Current.Position = position;
        Current.Total = total;
    }
    PostProgress(true);
}

void TOperationPorts::SetKind(TLongOperationKind kind)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Current.Kind = kind;
}

void TOperationPorts::SetRunProgress(int64_t position, int64_t total)
{
    bool force = false;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // A new run position alone does not change the step PostProgress compares, so it travels
        // with the next report; a new run total is sent at once.
        force = Current.RunTotal != total;
        Current.RunPosition = position;
        Current.RunTotal = total;
    }
    PostProgress(force);
}

void TOperationPorts::PostProgress(bool force)
{
    TOperationProgress p;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // One event per percent is all a bar can show.
        const int64_t step = Current.Total > 0 ? Current.Position * 100 / Current.Total : Current.Position;
        // With a total of 250, positions 5 and 7 both give step 2 and only the first is posted; 8
        // gives 3. Without a total each new position counts as a step.
        if (!force && step == LastPosted)
            return;
        LastPosted = step;
        // The copy lets Deliver run unlocked: with no owner the sink is called right here and may
        // call back into the ports.
        p = Current;
    }
    Deliver([sink = Sinks.Progress, p] {
        if (sink)
            sink(p);
    });
}

TParserObserver TOperationPorts::ParserObserver()
{
    TParserObserver o;
    // The callbacks keep this, so the observer must not be used after the ports are gone.
    o.OnStart = [this](int kind, const std::string& fileName, int64_t total) {
        ProgressMessage(kind, fileName);
        if (total > 0)
            SetProgressTotal(total);
    };
    o.OnProgress = [this](int64_t position) { return StepProgress(position); };
    return o;
}

void TOperationPorts::TBlackObserver::Progress(int64_t currentFrame)
{
    Ports.StepProgress(currentFrame);
}

void TOperationPorts::TDemuxProgress::RunStarted(int fileCount, int64_t totalCount)
{
    // A single file has no run progress: the 0 makes BlockProgress skip it.
    RunTotal = fileCount > 1 ? totalCount : 0;
    RunCalls = 0;
    Ports.SetRunProgress(0, RunTotal);
}

void TOperationPorts::TDemuxProgress::FileStarted(int, const std::string& caption, int64_t megabytes)
{
    // The demultiplexing run has written the caption to the log itself.
    Ports.ShowCaption(caption, true);
    Ports.SetProgressTotal(megabytes);
}

void TOperationPorts::TDemuxProgress::BlockProgress(int32_t kind, int32_t block)
{
    // Calls of every kind count towards the run, but only block calls move the file's own
    // position.
    if (RunTotal > 0)
        Ports.SetRunProgress(++RunCalls, RunTotal);
    if (kind == DEMUX_PROGRESS_BLOCK)
        Ports.StepProgress(block);
}

} // namespace fw
