/*
 * Looks up a cuttable picture for each end of a segment and checks both results against the frame
 * rows, so that a search that finds nothing yields an empty segment.
 */
#include "edit/SegmentFrames.h"

namespace fw {

TSettledSegment SettleSegment(const TFrameRowsView& rows, bool referenceMode, int64_t a, int64_t b)
{
    TSettledSegment s;
    const int64_t r = referenceMode ? rows.FindReferenceForward(TFrameType::I, a)
                                    : rows.FindNearestReference(TFrameType::I, a);
    const int64_t q = referenceMode ? rows.FindReferenceBackward(TFrameType::P, b)
                                    : rows.FindNearestReference(TFrameType::P, b);
    // The nearest search gives the frame itself when the rows hold no reference picture.
    const bool startFound = r >= 0 && r < rows.Count() && rows.IsReference(TFrameType::I, r);
    const bool endFound = q >= 0 && q < rows.Count() && rows.IsReference(TFrameType::P, q);
    if (startFound)
        s.Start = r;
    // A start found without an end is still reported; End = Start - 1 then marks the segment
    // empty.
    if (startFound && endFound)
        s.End = q;
    else
        s.End = s.Start - 1;
    return s;
}

} // namespace fw
