#pragma once
// What the libraries under us say (libavcodec's warnings on damaged pictures): never printed on
// a terminal, handed to the sink the program sets (the window's log), else dropped.

#include <functional>
#include <string>

namespace fw {

// The sink may be called from any thread; it is called with a lock held, one line at a time.
void SetLibraryLogSink(std::function<void(const std::string& line)> sink);

// One line of a library. Thread-safe.
void LibraryLog(const std::string& line);

// The same for C callers (the decoder module's log procedure).
extern "C" void LibraryLogLine(const char* line);

} // namespace fw
