/*
 * Turns the display-order frame list into table rows and grades its groups of pictures by length.
 * A forward pass gives the rows their group length, marks the I-frames at which a VOBU may begin,
 * and counts short and long groups. Two searches over the finished rows then find the last and the
 * first I-frame. rates.MaxGopLength is set before the pass because the pass tests against it.
 */
#include "stream/FrameIndexTable.h"

namespace fw {

TFrameIndexSummary FillFrameIndexTable(const TFrameList& frameList, TFrameRateState& rates, TVideoStreamFlags& flags,
                                       TFrameIndexTable& table)
{
    TFrameIndexSummary s;
    table.Clear();
    rates.MaxGopLength = rates.MinGopLength == 11 ? 15 : 18;
    const size_t n = frameList.size();
    table.Rows.reserve(n);

    // Carries the group's length from one iteration to the next, so P and B rows repeat the value
    // found at their I-frame.
    int32_t length = 0;
    bool previousIVobuStart = false;   // the first I-frame always starts a VOBU
    bool seenI = false;
    for (size_t q = 0; q < n; ++q) {
        const TFrameIndex& e = frameList[q];
        if (e.FrameType == 1) {
            size_t next = q + 1;
            while (next < n && frameList[next].FrameType != 1)
                ++next;
            length = static_cast<int32_t>(next - q);
        } else if (q == 0) {
            // The leading frames of an open first group form a group of their own.
            size_t first = 0;
            while (first < n && frameList[first].FrameType != 1)
                ++first;
            length = static_cast<int32_t>(first);
        }
        TFrameIndexRow row;
        row.Frame = static_cast<int32_t>(q);
        row.FrameIndex = e.HeaderIndex;
        row.FrameType = e.FrameType;
        row.GOPLength = length;
        if (e.FrameType == 1) {
            // A short group that follows a VOBU start joins that VOBU; the next group starts a
            // new one whatever its length.
            row.VOBUStart = length >= rates.MinGopLength || !seenI || !previousIVobuStart;
            // With MinGopLength 11, groups of 15, 6 and 5 frames get true, false and true: the
            // third starts a VOBU because the second did not.
            previousIVobuStart = row.VOBUStart;
            seenI = true;
            ++s.GopCount;
            if (length < rates.MinGopLength) {
                flags.WarningFlags |= WarnShortGop;
                ++s.ShortGopCount;
            }
            if (length > rates.MaxGopLength) {
                flags.WarningFlags |= WarnLongGop;
                ++s.LongGopCount;
            }
        }
        table.Rows.push_back(row);
    }
    if (flags.OpenGopCount > 0)
        flags.WarningFlags |= WarnOpenGop;
    s.FrameCount = table.RowCount();

    s.LastIFrame = 0;
    for (int64_t i = s.FrameCount - 1; i >= 0; --i) {
        if (table.Rows[static_cast<size_t>(i)].FrameType == 1) {
            s.LastIFrame = i;
            break;
        }
    }
    s.FirstIFrame = s.FrameCount > 0 ? s.FrameCount - 1 : 0;
    for (int64_t i = 0; i < s.FrameCount; ++i) {
        if (table.Rows[static_cast<size_t>(i)].FrameType == 1) {
            s.FirstIFrame = i;
            break;
        }
    }
    return s;
}

} // namespace fw
