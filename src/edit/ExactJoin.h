#pragma once
// The arithmetic of a frame-exact join, apart from files and codecs: which frames a segment
// encodes again, the video buffer the joined stream fills and empties, the quantiser matrices a
// sequence header loads, the GOPs and pictures of an encoder's output.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PictureRecoder.h"
#include "stream/FrameIndexTable.h"

namespace fw {

// The decoder's video buffer of a variable-rate stream (vbv_delay 0xFFFF): it starts full, fills
// at the peak bit rate until full, and each picture's bits leave it at once when the picture is
// decoded, one display period (its fields) after the one before. A picture whose bits are not
// all there yet underflows it.
struct TVbvModel {
    double Capacity = 0;       // bits; 0: no model (every picture fits)
    double Rate = 0;           // bits per second
    double FieldSeconds = 0.02;
    double Fullness = 0;
    bool Underflow = false;
    int64_t Pictures = 0;

    TVbvModel() = default;
    TVbvModel(double capacityBits, double rateBits, double frameRate);
    bool Active() const { return Capacity > 0 && Rate > 0; }
    // One picture of bits, shown for fields fields. False when it underflowed the buffer.
    bool Remove(double bits, int fields);
    // vbv_delay of the next picture's start code in 90 kHz ticks as a constant-rate stream names
    // it: how long its bits have been in the buffer.
    uint16_t DelayTicks() const;
};

// What a frame-exact cut does with the frames s..e of a segment: frames Head (from s up to the
// first I picture at or after it) and Tail (after the last I or P picture at or before e) are
// encoded again, the frames between copied. When the segment holds no such pair of pictures the
// whole of it is encoded (Head covers it, nothing is copied). A range with First > Last is empty.
// s is first moved onto the stream's first I picture when it lies before it.
struct TFrameRange {
    int64_t First = 0, Last = -1;
    bool Empty() const { return Last < First; }
    int64_t Count() const { return Empty() ? 0 : Last - First + 1; }
};
struct TExactPlan {
    int64_t Start = 0, End = -1;   // the segment as cut
    TFrameRange Head, Copy, Tail;
};
TExactPlan PlanExactSegment(const TFrameRowsView& rows, int64_t s, int64_t e);

// The quantiser matrices a sequence header loads, in raster order. bytes: the header from its
// start code (at least 12 bytes; 140 with both matrices). Sets settings.Has*Matrix.
void ReadSequenceMatrices(const uint8_t* bytes, size_t size, TRecodeSettings& settings);

// One picture of an encoder's output: where its bytes begin and end, its temporal_reference and
// coding type (1 I, 2 P, 3 B).
struct TCodedPicture {
    size_t Begin = 0, End = 0;
    int TemporalReference = 0;
    int Type = 0;
};
// One GOP: its header's bytes and its pictures. Sequence headers and their extensions, and the
// sequence end code, are not part of any GOP.
struct TCodedGop {
    size_t HeaderBegin = 0, HeaderEnd = 0;
    std::vector<TCodedPicture> Pictures;
};
// The GOPs of an elementary stream, in stream order. Empty when it holds no GOP header before
// its first picture.
std::vector<TCodedGop> SplitGops(const std::vector<uint8_t>& es);

} // namespace fw
