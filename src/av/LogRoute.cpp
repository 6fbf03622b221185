/*
 * Gathers libav's warnings and errors into lines, piece by piece and separately for each thread,
 * and hands each finished line to the one sink the process shares.
 */
#include "av/LogRoute.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace fw::av {

namespace {

std::atomic<TLogSink> Sink{nullptr};

void Callback(void* object, int level, const char* format, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    // A message may come in pieces; the prefix goes only before the first.
    thread_local int printPrefix = 1;
    thread_local char pending[1024];
    thread_local size_t pendingLength = 0;
    char piece[1024];
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(object, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    const size_t n = std::strlen(piece);
    const size_t room = sizeof pending - 1 - pendingLength;
    std::memcpy(pending + pendingLength, piece, n < room ? n : room);
    pendingLength += n < room ? n : room;
    pending[pendingLength] = '\0';
    // A line goes out at its newline or once the 1023 usable bytes are full: "a" followed by "b\n"
    // gives one call with "ab".
    if (pendingLength == 0 || (pending[pendingLength - 1] != '\n' && pendingLength < sizeof pending - 1))
        return;
    while (pendingLength > 0 && (pending[pendingLength - 1] == '\n' || pending[pendingLength - 1] == '\r'))
        pending[--pendingLength] = '\0';
    // Loaded once, so the null test and the call use the same sink even if RouteLog changes it in
    // between.
    if (TLogSink sink = Sink.load(); sink && pendingLength > 0)
        sink(pending);
    pendingLength = 0;
    pending[0] = '\0';
}

} // namespace

void RouteLog(TLogSink sink)
{
    Sink.store(sink);
    av_log_set_callback(&Callback);
}

} // namespace fw::av
