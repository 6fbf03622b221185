/*
 * Finds neighbouring marker starts by halving over HasMarkerStartIn range queries, and builds
 * marker numbers on top of that. NextMarkerStart and PreviousMarkerStart repeat the search from
 * each hit until the flag fits, and IndicateMarker counts its way back through the latter.
 * TimelineMarks instead lists the rows directly and adds the pending marks. The tables are only
 * read.
 */
#include "app/MarkerWalk.h"

#include <limits>

namespace fw {

namespace {

constexpr int64_t LastMarkerFrame = std::numeric_limits<int32_t>::max();

// The first frame of the nearest marker of any kind starting after frame: the smallest m with a
// marker start in frame+1..m, found by halving.
std::optional<int64_t> NextStart(const TFrameControl& markers, int64_t frame)
{
    // A negative frame searches from 0, so -1 also finds a marker that starts at frame 0.
    const int64_t first = std::max<int64_t>(frame + 1, 0);
    // The loop relies on this test: with a start known to exist, low..high always holds the
    // answer.
    if (first > LastMarkerFrame || !markers.HasMarkerStartIn(first, LastMarkerFrame))
        return std::nullopt;
    int64_t low = first, high = LastMarkerFrame;
    while (low < high) {
        // Rounds down, so mid stays below high and either branch shrinks the range.
        const int64_t mid = low + (high - low) / 2;
        if (markers.HasMarkerStartIn(first, mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The mirror image of NextStart: the largest m with a marker start in m..frame-1.
std::optional<int64_t> PreviousStart(const TFrameControl& markers, int64_t frame)
{
    const int64_t last = std::min<int64_t>(frame - 1, LastMarkerFrame);
    if (last < 0 || !markers.HasMarkerStartIn(0, last))
        return std::nullopt;
    int64_t low = 0, high = last;
    while (low < high) {
        // Must round up: with low 4 and high 5, rounding down gives mid 4, and low = mid would
        // repeat forever.
        const int64_t mid = low + (high - low + 1) / 2;
        if (markers.HasMarkerStartIn(mid, last))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

bool HasFlag(const TFrameControl& markers, int64_t start, int32_t flag)
{
    const auto row = markers.RowAt(start);
    // Flag 0 accepts a marker of any kind.
    return flag == 0 || (row && row->Flag == flag);
}

} // namespace

std::optional<int64_t> NextMarkerStart(const TFrameControl& markers, int64_t frame, int32_t flag)
{
    // Each hit lies strictly after the one before, so the walk ends.
    for (auto s = NextStart(markers, frame); s; s = NextStart(markers, *s)) {
        if (HasFlag(markers, *s, flag))
            return s;
    }
    return std::nullopt;
}

std::optional<int64_t> PreviousMarkerStart(const TFrameControl& markers, int64_t frame, int32_t flag)
{
    for (auto s = PreviousStart(markers, frame); s; s = PreviousStart(markers, *s)) {
        if (HasFlag(markers, *s, flag))
            return s;
    }
    return std::nullopt;
}

TMarkerIndication IndicateMarker(const TFrameControl& markers, const TCutList& cuts, int64_t frame,
                                 bool awaitingSubtitleEnd)
{
    const auto row = markers.RowAt(frame);
    if (!row)
        return {};
    // At frame 0 the third field stays false even while a subtitle end is awaited.
    TMarkerIndication m{row->Flag, 0, awaitingSubtitleEnd && frame != 0};
    if (row->Flag == MarkerCut) {
        const auto& rows = cuts.Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // A cut takes its number from its row in the cut list, not from its place on the
            // timeline; 0 remains when no row starts there.
            if (rows[i].FrameStart == row->FrameStart)
                m.Number = static_cast<int64_t>(i) + 1;
        }
        return m;
    }
    // Counts the marker itself, then each earlier one of its kind: with starts at 0, 100 and 250,
    // the one at 250 gets 3.
    m.Number = 1;
    for (auto s = PreviousMarkerStart(markers, row->FrameStart, row->Flag); s;
         s = PreviousMarkerStart(markers, *s, row->Flag))
        ++m.Number;
    return m;
}

std::vector<TTimelineMark> TimelineMarks(const TFrameControl& markers)
{
    std::vector<TTimelineMark> marks;
    for (const TFrameControlRow& row : markers.Rows(TFrameControlView::MarkerStarts))
        marks.push_back({row.Flag, row.FrameStart, row.FrameEnd});
    // A negative value means that no mark is pending. Pending marks cover one frame and follow the
    // rows, whatever their position.
    if (markers.PendingStart >= 0)
        marks.push_back({MarkPendingStart, markers.PendingStart, markers.PendingStart});
    if (markers.PendingEnd >= 0)
        marks.push_back({MarkPendingEnd, markers.PendingEnd, markers.PendingEnd});
    return marks;
}

} // namespace fw
