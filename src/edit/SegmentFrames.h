#pragma once
// The frames a segment of the edited video really holds once its ends are moved onto the
// pictures the video engine can cut at: the start onto an I picture, the end onto an I or P
// picture. The engine settles every segment it copies with SettleSegment, and the Edits page
// counts what a save will write with the same function, so the count shown is the count written.

#include <cstdint>

#include "stream/FrameIndexTable.h"

namespace fw {

struct TSettledSegment {
    int64_t Start = -1;   // first frame written; -1 when no start picture exists
    int64_t End = -2;     // last frame written (inclusive)
    bool Empty() const { return Start < 0 || End < Start; }
    // Frames written: End - Start + 1, or 0 for an empty segment.
    int64_t Frames() const { return Empty() ? 0 : End - Start + 1; }
};

// Frames a..b of rows as the engine cuts them. With referenceMode (cuts not on I-frames only)
// the segment starts at the first I picture at or after a and ends at the last I or P picture at
// or before b; without it both ends go to the nearest such picture (a tie going forward). Empty
// when there is no picture to start or end at, or the end comes before the start.
TSettledSegment SettleSegment(const TFrameRowsView& rows, bool referenceMode, int64_t a, int64_t b);

} // namespace fw
