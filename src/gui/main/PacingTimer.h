#pragma once
// A timer that keeps its pace on a thread of its own and hands each tick to the main thread, so a
// busy main thread delays ticks but never makes them pile up: a tick not yet taken is not
// repeated.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fw {

class TPacingTimer : public QObject {
    Q_OBJECT
public:
    explicit TPacingTimer(QObject* parent = nullptr);
    ~TPacingTimer() override;

    void Start(int intervalMs);
    void StopTimer();
    bool IsActive() const { return Active; }

signals:
    void Tick();   // on the thread that owns the timer

private:
    void Run(int intervalMs);

    std::thread Pacer;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Quit = false;
    bool Active = false;
    std::atomic<bool> Pending{false};
};

} // namespace fw
