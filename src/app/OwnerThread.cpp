/*
 * Passes tasks between threads through a mutex-guarded queue, run in posting order by the thread
 * that pumps it.
 */
#include "app/OwnerThread.h"

#include <chrono>

namespace fw {

void TTaskQueue::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Tasks.push_back(std::move(task));
    }
    Posted.notify_all();
}

size_t TTaskQueue::Pump()
{
    size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (Tasks.empty())
                return ran;
            task = std::move(Tasks.front());
            Tasks.pop_front();
        }
        // Runs with the mutex released, so a task may itself call Post without deadlock; the loop
        // then picks up the new task too.
        task();
        ++ran;
    }
}

size_t TTaskQueue::WaitAndPump(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(Mutex);
        Posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !Tasks.empty(); });
    }
    return Pump();
}

} // namespace fw
