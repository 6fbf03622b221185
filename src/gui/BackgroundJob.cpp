/*
 * Runs long work on a second thread while a local event loop keeps the window alive, and carries
 * the parser's notices back to the window's thread. RunInBackground blocks its caller until the
 * work ends and passes on any exception from it. The observer from ObserverFor is called on the
 * worker, so it touches the display through queued calls and reads back only the cancel request.
 */
#include "gui/BackgroundJob.h"

#include <QEventLoop>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/GuiText.h"
#include "gui/ProgressPanel.h"

namespace fw {

namespace {

std::atomic<bool> Busy{false};

} // namespace

bool BackgroundJobBusy()
{
    return Busy.load();
}

void RunInBackground(const std::function<void()>& work)
{
    Busy = true;
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so the quit waits as an event if the work ends before exec() has started; a
        // direct call at that moment would be lost and the loop would not end.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // User input stays live (the command buttons are locked by the caller); closing is refused
    // while Busy.
    loop.exec();
    // The join must come before failure is read and before the locals the worker captured by
    // reference go away. Busy is cleared ahead of the rethrow, so a failed job does not leave it
    // set.
    worker.join();
    Busy = false;
    if (failure)
        std::rethrow_exception(failure);
}

TParserObserver ObserverFor(TProgressPanel* panel)
{
    struct TState {
        std::chrono::steady_clock::time_point NextPost{};
    };
    auto state = std::make_shared<TState>();
    QPointer<TProgressPanel> target(panel);
    TParserObserver o;
    o.OnStart = [target](int kind, const std::string& name, int64_t total) {
        QMetaObject::invokeMethod(
            target,
            [target, kind, name, total] {
                // Tested again here because the panel may be destroyed between posting and
                // delivery.
                if (!target)
                    return;
                target->ProgressMessage(kind, name);
                target->ResetProgress();
                target->SetProgressTotal(total);
            },
            Qt::QueuedConnection);
    };
    o.OnProgress = [target, state](int64_t position) {
        // Notices inside the 50 ms are dropped, not saved up: of those at 0, 20 and 60 ms, the
        // first and last are posted. The cancel request is still answered on every call.
        const auto now = std::chrono::steady_clock::now();
        if (now >= state->NextPost) {
            state->NextPost = now + std::chrono::milliseconds(50);
            QMetaObject::invokeMethod(
                target,
                [target, position] {
                    if (target)
                        target->StepProgress(position);
                },
                Qt::QueuedConnection);
        }
        return target && target->CancelRequested();
    };
    return o;
}

} // namespace fw
