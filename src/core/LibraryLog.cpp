/*
 * Keeps one process-wide sink behind one mutex, which guards both replacing it and calling it.
 */
#include "core/LibraryLog.h"

#include <mutex>

namespace fw {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& SinkFunction()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

} // namespace

void SetLibraryLogSink(std::function<void(const std::string& line)> sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    SinkFunction() = std::move(sink);
}

void LibraryLog(const std::string& line)
{
    // The lock is held during the call and std::mutex is not recursive, so the sink must not call
    // LibraryLog or SetLibraryLogSink itself.
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (SinkFunction())
        SinkFunction()(line);
}

extern "C" void LibraryLogLine(const char* line)
{
    if (line)
        LibraryLog(line);
}

} // namespace fw
