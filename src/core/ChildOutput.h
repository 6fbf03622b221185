#pragma once
// Reading what a child process writes to a pipe while it runs, with a stop that asks first
// (SIGTERM) and insists (SIGKILL) when the child has not gone after a grace period.

#include <functional>
#include <string_view>

namespace fw {

// Reads fd, the parent's end of the child pid's output pipe, until the end of the file or a read
// error, handing every piece read to onBytes. stop, when given, is asked between reads; once it
// says yes the child gets SIGTERM, and SIGKILL five seconds later if the pipe is still open.
// Neither closes fd nor waits for the child. True when a stop was sent.
bool PumpChildOutput(int pid, int fd, const std::function<bool()>& stop,
                     const std::function<void(std::string_view)>& onBytes);

} // namespace fw
