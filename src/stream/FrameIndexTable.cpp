/*
 * Finds I- and P-frames around a position in a frame list and turns such a list into a table of
 * rows. The forward and backward searches give -1 when nothing matches, and the other lookups turn
 * that into a usable frame number. FillFrameIndexTable walks the list once, setting group lengths,
 * VOBU starts and length warnings, and takes the first and last I-frame from the finished table.
 */
#include "stream/FrameIndexTable.h"

namespace fw {

bool TFrameRowsView::IsReference(TFrameType maxType, int64_t frame) const
{
    const TFrameType t = FrameType(frame);
    // I-frames match whatever maxType is; P-frames match only when it is P.
    return t == TFrameType::I || (maxType == TFrameType::P && t == TFrameType::P);
}

int64_t TFrameRowsView::FindReferenceForward(TFrameType maxType, int64_t frame) const
{
    for (int64_t i = frame < 0 ? 0 : frame, n = Count(); i < n; ++i) {
        if (IsReference(maxType, i))
            return i;
    }
    return -1;
}

int64_t TFrameRowsView::FindReferenceBackward(TFrameType maxType, int64_t frame) const
{
    if (frame < 0)
        return -1;
    // A frame past the end starts at the last row. With no rows that is -1, so the loop never
    // runs.
    for (int64_t i = frame < Count() ? frame : Count() - 1; i >= 0; --i) {
        if (IsReference(maxType, i))
            return i;
    }
    return -1;
}

int64_t TFrameRowsView::FindNearestReference(TFrameType maxType, int64_t frame) const
{
    const int64_t last = Count() - 1;
    if (frame > last)
        frame = last;
    const int64_t f = FindReferenceForward(maxType, frame);
    const int64_t b = FindReferenceBackward(maxType, frame);
    if (f < 0 && b < 0)
        return frame;
    if (f < 0)
        return b;
    if (b < 0)
        return f;
    // A tie goes forward: from frame 10 with references at 8 and 12, 2 < 2 is false and 12 is
    // returned.
    return frame - b < f - frame ? b : f;
}

int64_t TFrameRowsView::NearestIFrame(int64_t frame) const
{
    if (frame < 0 || frame >= Count() || IsIFrame(frame))
        return frame;
    const int64_t back = PreviousIFrame(frame);
    const int64_t forward = NextIFrame(frame);
    if (back < 0 && forward < 0)
        return frame;
    if (back < 0)
        return forward;
    if (forward < 0)
        return back;
    // Here a tie goes back, unlike in FindNearestReference: from 10 with I-frames at 8 and 12 the
    // result is 8.
    return forward - frame < frame - back ? forward : back;
}

int64_t TFrameRowsView::DecodeStart(int64_t frame) const
{
    const int64_t k = FindReferenceBackward(TFrameType::I, frame);
    return k < 0 ? 0 : k;
}

std::string GopStructure(const TFrameList& list)
{
    const TFrameRowsView rows(list);
    std::string s;
    const int64_t first = rows.FindReferenceForward(TFrameType::I, 0);
    if (first < 0)
        return s;
    int64_t next = rows.NextIFrame(first);
    // With a single I-frame the group runs to the end of the list.
    if (next < 0)
        next = rows.Count();
    for (int64_t i = first; i < next; ++i)
        s += FrameTypeLetter(rows.FrameType(i));
    return s;
}

TFrameIndexSummary FillFrameIndexTable(const TFrameList& frameList, TFrameRateState& rates, TVideoStreamFlags& flags,
                                       TFrameIndexTable& table)
{
    TFrameIndexSummary s;
    table.Clear();
    rates.MaxGopLength = rates.MinGopLength == 11 ? 15 : 18;
    const TFrameRowsView frames(frameList);
    const int64_t n = frames.Count();
    table.Rows.reserve(static_cast<size_t>(n));

    int32_t length = 0;
    bool previousIVobuStart = false;   // the first I-frame always starts a VOBU
    bool seenI = false;
    for (int64_t q = 0; q < n; ++q) {
        const TFrameIndex& e = frameList[static_cast<size_t>(q)];
        const bool isI = e.FrameType == TFrameType::I;
        // The length is worked out once per group and repeated in its rows. If the first I-frame
        // is row 2, rows 0 and 1 get length 2.
        if (isI || q == 0) {
            // A group runs up to the next I-frame or the end. The leading frames of an open first
            // group form a group of their own.
            int64_t next = isI ? frames.NextIFrame(q) : frames.FindReferenceForward(TFrameType::I, 0);
            if (next < 0)
                next = n;
            length = static_cast<int32_t>(next - q);
        }
        TFrameIndexRow row;
        row.Frame = static_cast<int32_t>(q);
        row.FrameIndex = e.HeaderIndex;
        row.FrameType = e.FrameType;
        row.GOPLength = length;
        if (isI) {
            // A short group that follows a VOBU start joins that VOBU; the next group starts a
            // new one whatever its length.
            row.VOBUStart = length >= rates.MinGopLength || !seenI || !previousIVobuStart;
            // With a minimum of 11, group lengths 12, 5, 5 give start, joined, start.
            previousIVobuStart = row.VOBUStart;
            seenI = true;
            ++s.GopCount;
            if (length < rates.MinGopLength) {
                flags.WarningFlags |= TWarningFlags::ShortGop;
                ++s.ShortGopCount;
            }
            if (length > rates.MaxGopLength) {
                flags.WarningFlags |= TWarningFlags::LongGop;
                ++s.LongGopCount;
            }
        }
        table.Rows.push_back(row);
    }
    // Warning flags are only added here, so flags set before the call stay set.
    if (flags.OpenGopCount > 0)
        flags.WarningFlags |= TWarningFlags::OpenGop;
    s.FrameCount = table.RowCount();

    // The search begins one past the last row, so that the last row is not left out.
    const int64_t lastI = table.PreviousIFrame(s.FrameCount);
    s.LastIFrame = lastI < 0 ? 0 : lastI;
    const int64_t firstI = TFrameRowsView(table).FindReferenceForward(TFrameType::I, 0);
    // Without any I-frame the two results differ: ten P-frames give FirstIFrame 9 but LastIFrame
    // 0. An empty table gives 0 for both.
    s.FirstIFrame = firstI >= 0 ? firstI : s.FrameCount > 0 ? s.FrameCount - 1 : 0;
    return s;
}

} // namespace fw
