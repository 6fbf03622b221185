#pragma once
// Finding the frame the decoder must restart at, and the nearest I-frame of a frame.

#include <cstdint>
#include <functional>

#include "preview/Mpeg2Window.h"
#include "stream/FrameIndexTable.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// The frame index table as navigation reads it: per frame (row N is frame N) the position of its
// picture header in HeaderList and its type (1 I, 2 P, 3 B).
struct TFrameRowsView {
    std::function<int64_t()> Count;
    std::function<int32_t(int64_t)> FrameIndex;
    std::function<uint8_t(int64_t)> FrameType;
};

// A view of the frame index table; the table must outlive the view.
TFrameRowsView FrameRowsOf(const TFrameIndexTable& table);
// A view of a display-order frame list (its rows are those of the table filled from it).
TFrameRowsView FrameRowsOf(const TFrameList& frames);

// The I-frame K at or before frame n (walking back at most n rows; a frame with no I-frame
// before it restarts at frame 0) and the byte position of K's picture header. False when n is
// not a frame of the table or K's entry is not a picture entry.
bool FindDecodeStart(const TFrameRowsView& rows, const THeaderList& headers, int64_t n, int64_t& keyFrame,
                     int64_t& offset);

// Shows frame n: nothing when it is the current frame; else ShowFrame from its I-frame. False
// when nothing could be shown (no such frame, no picture entry, or decoding failed).
bool DecodeFrameAt(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers, int64_t n);

// n itself when it is an I-frame, else the closer of the I-frames before and after it (ties go
// back); with an I-frame on one side only, that one. A table without I-frames gives n.
int64_t NearestIFrame(const TFrameRowsView& rows, int64_t n);

} // namespace fw
