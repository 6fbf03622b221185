#pragma once
// A video opened for the picture commands as the editor opens it: index, frame table, decoder and
// a display in memory.

#include <cstdint>
#include <string>

#include "preview/FrameGrab.h"
#include "stream/FrameIndexTable.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {

struct TOpenVideo {
    TVideoStreamFlags Flags;
    TVideoAnalysis Analysis;
    TFrameIndexTable Table;
    TMpeg2Decoder Decoder;
    TMemoryScreen Screen;
    TMpeg2Window Window{Decoder, Screen, nullptr, nullptr};
};

// 0 when the video is open in v, else a message on stderr and 1.
int OpenForCli(const std::string& name, TOpenVideo& v);

// A frame number: digits only, 0 or more.
bool ParseFrame(const std::string& text, int64_t& frame);

// Decodes frame of the open video into its display; 0, else a message on stderr and 1.
int ShowFrameForCli(TOpenVideo& v, int64_t frame);

} // namespace fw::cli
