#pragma once
// One demultiplexing pass over a program stream: the input reader, the two output channels and
// the packet parser. Internal to the library; the exports in DeMux.cpp wrap it.

#include <cstdint>

#include "demux/DeMux.h"

namespace demux {

// What a pass makes of its output names.
enum class TPassMode {
    // Video and audio; outputName is a base that gets one extension per output.
    Full,
    // Video only; outputName is the full name of the video file.
    VideoOnly,
};

// Flags of the stream ids met in a pass, and of the private stream 1 sub-stream ids.
struct TStreamTable {
    uint8_t Streams[256];
    uint8_t SubStreams[256];
};

// Runs one pass. flags: DEMUX_NO_REPLACE or 0. table receives the stream ids met (cleared
// first). progress and cancel may be null. Returns the result bits or a negative DEMUX_* code; a
// failed or cancelled pass leaves no output.
int32_t RunPass(const char* inputName, const char* outputName, TPassMode mode, uint32_t flags,
                DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context, TStreamTable& table);

} // namespace demux
