/*
 * A worker thread waits for each due time and queues a call to the owner's thread, which emits
 * Tick if the timer is still active. Pending is set by the worker and cleared by that call.
 * StopTimer wakes and joins the worker.
 */
#include "gui/main/PacingTimer.h"

#include <chrono>

namespace fw {

TPacingTimer::TPacingTimer(QObject* parent) : QObject(parent) {}

TPacingTimer::~TPacingTimer()
{
    StopTimer();
}

void TPacingTimer::Start(int intervalMs)
{
    // Assigning to a std::thread that is still joinable would end the program, so any earlier
    // worker is joined first.
    StopTimer();
    Quit = false;
    Active = true;
    Pacer = std::thread([this, intervalMs] { Run(std::max(1, intervalMs)); });
}

void TPacingTimer::StopTimer()
{
    {
        // Set under the lock so the worker cannot miss it between its check and its wait.
        std::lock_guard<std::mutex> g(Lock);
        Quit = true;
    }
    Wake.notify_all();
    if (Pacer.joinable())
        Pacer.join();
    Active = false;
    Pending = false;
}

void TPacingTimer::Run(int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + std::chrono::milliseconds(intervalMs);
    std::unique_lock<std::mutex> g(Lock);
    while (!Wake.wait_until(g, next, [this] { return Quit; })) {
        // Counts from the due time, not from now, so small delays do not add up.
        next += std::chrono::milliseconds(intervalMs);
        // Behind by more than a tick (a suspended machine): pace from now instead of racing.
        if (next < Clock::now())
            next = Clock::now() + std::chrono::milliseconds(intervalMs);
        if (Pending.exchange(true))
            continue;
        QMetaObject::invokeMethod(
            this,
            [this] {
                Pending = false;
                if (Active)
                    emit Tick();
            },
            Qt::QueuedConnection);
    }
}

} // namespace fw
