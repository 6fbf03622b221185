#pragma once
// The session's long-operation runner: one operation at a time runs its work on the session's
// worker thread and its ending on the owner thread (TOwnerThread::Post); without an owner both
// run inside the command that starts it. While one runs the session is busy and every command
// but cancel is refused. The runner also keeps the results of the last operations of each kind.

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/OwnerThread.h"
#include "app/SessionEvents.h"
#include "app/SessionPorts.h"
#include "author/DvdExport.h"
#include "edit/DemuxRun.h"
#include "preview/BlackFrame.h"

namespace fw {

// The worker thread and the token that outlives it: tasks posted to the owner thread check the
// token and do nothing once the session is gone.
class TOperationWorker {
public:
    ~TOperationWorker() { Join(); }
    void Join()
    {
        if (Thread.joinable())
            Thread.join();
    }
    std::thread Thread;
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
    std::shared_ptr<TOperationPorts> Ports;   // of the operation that runs
};

class TOperationRunner {
public:
    // What the runner tells the session, on the owner thread.
    struct THooks {
        std::function<void(const TOperationProgress&)> Started;   // OperationStarted
        std::function<void(const TOperationOutcome&)> Finished;   // OperationFinished
        std::function<void()> BusyChanged;                        // the command states change
        std::function<TPortSinks()> Sinks;                        // where an operation's ports deliver
    };
    // owner may be null; worker must outlive the runner.
    TOperationRunner(TOwnerThread* owner, TOperationWorker& worker, THooks hooks);

    // Ports for an operation of kind; with current they become the running operation's (cancel
    // goes there).
    std::shared_ptr<TOperationPorts> MakePorts(TLongOperationKind kind, bool current = true);
    // Starts kind: false (nothing done) while another runs.
    bool Start(TLongOperationKind kind, std::function<void()> onWorker, std::function<void()> onOwner);
    // Ends the running operation with result: Busy goes, then OperationFinished.
    void Finish(TLongOperationKind kind, const TCommandResult& result);
    // What a command that started an operation returns: done, or without an owner thread the
    // result of the operation that already ran.
    TCommandResult Started() const;
    // Asks the running operation to stop; it stops between two steps. The command states change:
    // a cancel is asked once per operation.
    void Cancel();
    // A cancel was asked of the running operation (false while none runs).
    bool CancelAsked() const { return Running.has_value() && Asked; }

    std::optional<TLongOperationKind> Running;
    // The running operation's outside program shows a window of its own that the user must answer
    // (the encoder opening a conversion job for the user).
    bool OutsideWindow = false;
    TOperationOutcome LastOutcome;
    TDemuxRunResult DemuxResult;
    TBlackSearchResult BlackResult;
    TAuthorResult AuthorResult;

private:
    TOwnerThread* Owner;
    TOperationWorker& Worker;
    THooks Hooks;
    bool Asked = false;   // of the operation that runs; Start clears it
};

} // namespace fw
