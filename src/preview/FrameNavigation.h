#pragma once
// Showing a frame: the I-frame the decoder restarts at and the position of its picture header. The
// frame-index queries themselves are TFrameRowsView's (stream/FrameIndexTable.h).

#include <cstdint>

#include "preview/Mpeg2Window.h"
#include "stream/FrameIndexTable.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// The I-frame K at or before frame n (walking back at most n rows; a frame with no I-frame
// before it restarts at frame 0) and the byte position of K's picture header. False when n is
// not a frame of the table or K's entry is not a picture entry.
bool FindDecodeStart(const TFrameRowsView& rows, const THeaderList& headers, int64_t n, int64_t& keyFrame,
                     int64_t& offset);

// Shows frame n: nothing when it is the current frame; else ShowFrame from its I-frame. False
// when nothing could be shown (no such frame, no picture entry, or decoding failed).
bool DecodeFrameAt(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers, int64_t n);

} // namespace fw
