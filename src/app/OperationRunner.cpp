/*
 * Runs one long operation at a time. Start claims the runner by setting Running, the work runs on
 * the worker thread, and the ending is posted to the owner thread. Finish gives the claim up, so
 * an ending that never reaches Finish leaves later calls of Start refused.
 */
#include "app/OperationRunner.h"

namespace fw {

TOperationRunner::TOperationRunner(TOwnerThread* owner, TOperationWorker& worker, THooks hooks)
    : Owner(owner), Worker(worker), Hooks(std::move(hooks))
{
}

std::shared_ptr<TOperationPorts> TOperationRunner::MakePorts(TLongOperationKind kind, bool current)
{
    auto ports = std::make_shared<TOperationPorts>(kind, Owner, Worker.Alive, Hooks.Sinks());
    if (current)
        Worker.Ports = ports;
    return ports;
}

bool TOperationRunner::Start(TLongOperationKind kind, std::function<void()> onWorker, std::function<void()> onOwner)
{
    if (Running)
        return false;
    Running = kind;
    Asked = false;
    TOperationProgress started;
    started.Kind = kind;
    Hooks.Started(started);
    Hooks.BusyChanged();
    if (!Owner) {
        onWorker();
        onOwner();
        return true;
    }
    // Assigning to a std::thread that is still joinable would terminate the program.
    Worker.Join();
    std::weak_ptr<int> alive = Worker.Alive;
    TOwnerThread* owner = Owner;
    TOperationWorker* worker = &Worker;
    Worker.Thread = std::thread([alive, owner, worker, onWorker = std::move(onWorker), onOwner = std::move(onOwner)] {
        onWorker();
        owner->Post([alive, worker, onOwner] {
            // The lambda holds only a weak reference to the token, so worker must not be touched
            // once it has expired.
            if (alive.expired())
                return;
            worker->Join();
            onOwner();
        });
    });
    return true;
}

void TOperationRunner::Finish(TLongOperationKind kind, const TCommandResult& result)
{
    TOperationOutcome outcome;
    outcome.Kind = kind;
    outcome.Cancelled = Worker.Ports && Worker.Ports->CancelRequested;
    outcome.Result = result;
    // The cancel flag is read before the ports go, and Running is cleared before the hooks are
    // called, so Finished may start the next operation.
    Worker.Ports.reset();
    Running.reset();
    LastOutcome = outcome;
    Hooks.BusyChanged();
    Hooks.Finished(outcome);
}

TCommandResult TOperationRunner::Started() const
{
    return Owner ? TCommandResult::Done() : LastOutcome.Result;
}

void TOperationRunner::Cancel()
{
    if (!Running)
        return;
    if (Worker.Ports)
        Worker.Ports->CancelRequested = true;
    if (Asked)
        return;
    Asked = true;
    Hooks.BusyChanged();
}

} // namespace fw
