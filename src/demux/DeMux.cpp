// The exported functions of the DeMux library.

#include "demux/DeMux.h"
#include "demux/OutputChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "demux/DemuxPass.h"

namespace {

// The stream table of the last pass of DeMultiplexEx / DeMultiplexVOB.
demux::TStreamTable LastPass = {};

int32_t Pass(const char* inputName, const char* outputBase, uint32_t flags, DeMuxProgressProc progress,
             DeMuxCancelProc cancel, void* context) noexcept
{
    std::memset(&LastPass, 0, sizeof LastPass);
    if (!inputName || !*inputName)
        return DEMUX_INPUT_ERROR;
    if (!outputBase)
        return DEMUX_OUTPUT_ERROR;
    return demux::RunPass(inputName, outputBase, demux::TPassMode::Full, flags, progress, cancel, context,
                            LastPass);
}

// True when the file begins with a pack start code and holds a sequence header start code after
// its first four bytes. Read through a 16 KiB window.
bool HasPackAndSequenceHeader(const char* inputName) noexcept
{
    const int fd = open(inputName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t window[16384];
    size_t have = 0;
    bool found = false;
    bool packStart = false;
    uint32_t shift = 0xFFFFFFFFu; // bytes before offset 4 never count
    int64_t offset = 0;
    for (;;) {
        const ssize_t n = read(fd, window, sizeof window);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have = static_cast<size_t>(n);
        for (size_t i = 0; i < have; ++i, ++offset) {
            if (offset < 4) {
                static const uint8_t pack[4] = {0x00, 0x00, 0x01, 0xBA};
                if (window[i] != pack[offset])
                    goto done;
                packStart = offset == 3;
                continue;
            }
            shift = (shift << 8) | window[i];
            if (shift == 0x000001B3u) {
                found = true;
                goto done;
            }
        }
    }
done:
    close(fd);
    return packStart && found;
}

} // namespace

extern "C" {

DEMUX_API int32_t DeMultiplexEx(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                void* context)
{
    return Pass(inputName, outputBase, 0, progress, nullptr, context);
}

DEMUX_API int32_t DeMultiplexExFlags(const char* inputName, const char* outputBase, uint32_t flags,
                                     DeMuxProgressProc progress, void* context)
{
    return Pass(inputName, outputBase, flags, progress, nullptr, context);
}

DEMUX_API int32_t DeMultiplexExCancel(const char* inputName, const char* outputBase, uint32_t flags,
                                      DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context)
{
    return Pass(inputName, outputBase, flags, progress, cancel, context);
}

DEMUX_API int32_t DeMultiplexVOB(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                 void* context)
{
    return Pass(inputName, outputBase, 0, progress, nullptr, context);
}

DEMUX_API uint8_t DeMultiplexVideoFlags(const char* inputName, const char* outputName, uint32_t flags)
{
    demux::LastOutputErrno = 0;
    if (!inputName || !outputName || !*outputName || !HasPackAndSequenceHeader(inputName))
        return 0;
    demux::TStreamTable scratch;
    // The pass fails on an empty video and then leaves nothing behind.
    return demux::RunPass(inputName, outputName, demux::TPassMode::VideoOnly, flags, nullptr, nullptr, nullptr,
                            scratch) > 0;
}

DEMUX_API uint8_t DeMultiplexVideo(const char* inputName, const char* outputName)
{
    return DeMultiplexVideoFlags(inputName, outputName, 0);
}

DEMUX_API uint8_t StreamFound(int32_t streamId, int32_t subStreamId)
{
    if (streamId < 0 || streamId > 255)
        return 0;
    if (streamId != 0xBD || subStreamId < 0)
        return LastPass.Streams[streamId];
    if (subStreamId > 255)
        return 0;
    int first = subStreamId;
    int last = subStreamId;
    if (subStreamId == 0x80)
        last = 0x87; // any AC-3 sub-stream
    else if (subStreamId == 0xA0)
        last = 0xAF; // any LPCM sub-stream
    for (int s = first; s <= last; ++s) {
        if (LastPass.SubStreams[s])
            return 1;
    }
    return 0;
}

} // extern "C"
