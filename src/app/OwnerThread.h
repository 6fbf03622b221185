#pragma once
// The session's way back to the thread that owns it. A long operation runs on the session's
// worker thread; its progress and its result are handed to Post and applied where the session
// lives. The window implements Post with a queued call into its event loop (with Qt:
// QMetaObject::invokeMethod(object, task, Qt::QueuedConnection)); the command line and tests use
// TTaskQueue and pump it themselves.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace fw {

class TOwnerThread {
public:
    virtual ~TOwnerThread() = default;
    // Called from any thread; task must later run on the owner thread, in the order posted.
    virtual void Post(std::function<void()> task) = 0;
};

// A queue of posted tasks run by whoever owns it.
class TTaskQueue : public TOwnerThread {
public:
    void Post(std::function<void()> task) override;
    // Runs the tasks posted so far (and those they post); returns how many ran.
    size_t Pump();
    // Waits until a task is posted or timeoutMs passes, then pumps. Returns the tasks run.
    size_t WaitAndPump(int timeoutMs);

private:
    std::mutex Mutex;
    std::condition_variable Posted;
    std::deque<std::function<void()>> Tasks;
};

} // namespace fw
