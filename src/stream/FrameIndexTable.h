#pragma once
// The frame index table: one row per frame of the open video, in frame order, with the frame's
// type, the length of its group of pictures and whether a VOBU (and so a chapter point) may start
// there. Filling it also counts the groups, finds the first and last I-frame and raises the GOP
// length bits of WarningFlags.

#include <cstdint>
#include <vector>

#include "stream/Mpeg2Unit.h"
#include "stream/TimeCode.h"

namespace fw {

// WarningFlags bits (the sanity check lists them).
enum : uint32_t {
    WarnAspectRatio = 0x1,
    WarnFrameRate = 0x4,
    WarnLongGop = 0x8,
    WarnShortGop = 0x10,
    WarnFieldOrder = 0x20,
    WarnPictureSize = 0x40,
    WarnProgressive = 0x80,
    WarnVbvBufferSize = 0x100,
    // WarnLeadingBFrames = 0x200 comes with the video parser.
    WarnOpenGop = 0x400,
};

struct TFrameIndexRow {
    int32_t Frame = 0;        // the row's position in FrameList, from 0
    int32_t FrameIndex = 0;   // HeaderIndex of that FrameList entry (its picture header in HeaderList)
    uint8_t FrameType = 0;    // 1 I, 2 P, 3 B, 4 D
    int32_t GOPLength = 0;    // frames of the group of pictures the row belongs to
    bool VOBUStart = false;   // an I-frame at which a VOBU may begin
    bool operator==(const TFrameIndexRow&) const = default;
};

// Rows in frame order; row N is frame N (the table's unique key).
class TFrameIndexTable {
public:
    void Clear() { Rows.clear(); }
    bool Empty() const { return Rows.empty(); }
    int64_t RowCount() const { return static_cast<int64_t>(Rows.size()); }
    // The row of a frame, or null when there is no such frame.
    const TFrameIndexRow* Find(int64_t frame) const
    {
        return frame >= 0 && frame < RowCount() ? &Rows[static_cast<size_t>(frame)] : nullptr;
    }

    std::vector<TFrameIndexRow> Rows;
};

// What a fill found besides the rows.
struct TFrameIndexSummary {
    int GopCount = 0;        // I-frames
    int ShortGopCount = 0;   // groups shorter than MinGopLength
    int LongGopCount = 0;    // groups longer than MaxGopLength
    int64_t FrameCount = 0;
    // Without any I-frame the forward search ends on the last row and the backward search on
    // the first, so FirstIFrame is the last frame and LastIFrame 0.
    int64_t FirstIFrame = 0;
    int64_t LastIFrame = 0;
};

// Refills table from frameList (which should hold at least one entry). Sets rates.MaxGopLength
// from rates.MinGopLength, adds WarnShortGop, WarnLongGop and (with OpenGopCount > 0)
// WarnOpenGop to flags.WarningFlags. One pass: linear in the number of frames.
TFrameIndexSummary FillFrameIndexTable(const TFrameList& frameList, TFrameRateState& rates, TVideoStreamFlags& flags,
                                       TFrameIndexTable& table);

// The "Sanity" check button is enabled after an opening exactly when this holds.
inline bool ComplianceCheckEnabled(int64_t firstIFrame, uint32_t warningFlags)
{
    return firstIFrame != 0 || warningFlags != 0;
}

} // namespace fw
