/*
 * Polls one pipe in a loop that serves both the output and the stop request. Each turn first looks
 * at the stop state and sends a signal if one is due, then waits briefly for data and passes on
 * what it reads. Signals do not end the loop, so output written after them is still delivered.
 */
#include "core/ChildOutput.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace fw {

bool PumpChildOutput(int pid, int fd, const std::function<bool()>& stop,
                     const std::function<void(std::string_view)>& onBytes)
{
    char buf[4096];
    enum : int { PollMs = 100, GraceMs = 5000 };
    bool stopSent = false, killSent = false;
    int waitedMs = 0;
    for (;;) {
        // Once stopSent is set, stop is not asked again, so a yes cannot be withdrawn.
        if (!killSent && (stopSent || (stop && stop()))) {
            if (!stopSent) {
                ::kill(pid, SIGTERM);
                stopSent = true;
            } else if (waitedMs >= GraceMs) {
                ::kill(pid, SIGKILL);
                killSent = true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (stopSent)
                waitedMs += PollMs;
            continue;
        }
        if (ready < 0)
            break;
        // A hang-up also wakes poll; read then returns 0 once the pipe is drained, which ends the
        // loop.
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (onBytes)
            onBytes(std::string_view(buf, static_cast<size_t>(n)));
    }
    return stopSent;
}

} // namespace fw
