/*
 * Stores markers as an ordered map of non-overlapping runs and builds the rows from it on demand.
 * Removals first cut runs at the edges of the range, then erase whole runs, and RowTotal follows
 * by the number of frames gained or lost. A run left over from a cut marker keeps that marker's
 * full FrameStart and FrameEnd, so a run's own bounds can be narrower than the marker's. The view
 * tests rest on that difference, and forward and backward walks go through NextAdmitted and
 * PriorAdmitted, which pass over runs holding no frame of the view.
 */
#include "markers/FrameControl.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace fw {

TFrameControlRow TFrameControl::MakeRow(int32_t frame, const TRun& run)
{
    return TFrameControlRow{run.Flag, frame, run.FrameStart, run.FrameEnd};
}

// Here first may lie past the run's key when a walk enters in mid-run. Clearing 14..16 out of
// marker 10..20 leaves runs 10..13 and 17..20, both with FrameStart 10 and FrameEnd 20:
// MarkerStarts then admits 10 from the first run only, and MarkerEnds 20 from the second only.
std::optional<int32_t> TFrameControl::AdmittedFrame(int32_t first, const TRun& run, TFrameControlView view)
{
    switch (view) {
    case TFrameControlView::AllRows:
        return first;
    case TFrameControlView::MarkerStarts:
        if (run.FrameStart >= first && run.FrameStart <= run.Last)
            return run.FrameStart;
        return std::nullopt;
    case TFrameControlView::MarkerEnds:
        if (run.FrameEnd >= first && run.FrameEnd <= run.Last)
            return run.FrameEnd;
        return std::nullopt;
    }
    return std::nullopt;
}

TFrameControl::TRunMap::const_iterator TFrameControl::RunOf(int64_t frame) const
{
    // Frames arrive as 64-bit values, so the range is tested before the narrowing cast below could
    // turn one into a different frame.
    if (frame < std::numeric_limits<int32_t>::min() || frame > std::numeric_limits<int32_t>::max())
        return Runs.end();
    // This finds the first run beginning after frame. As runs do not overlap, the one before it is
    // the only one that can hold frame, and it does so only if its Last reaches that far.
    auto it = Runs.upper_bound(static_cast<int32_t>(frame));
    if (it == Runs.begin())
        return Runs.end();
    --it;
    return frame <= it->second.Last ? it : Runs.end();
}

void TFrameControl::SplitAt(int32_t frame)
{
    auto it = RunOf(frame);
    if (it == Runs.end() || it->first == frame)
        return;
    // The copy is taken before the head is shortened, because the tail needs the old Last. Both
    // halves keep the marker's bounds, and RowTotal stays as it is since no frame is lost.
    TRun tail = it->second;
    Runs[it->first].Last = frame - 1;
    Runs.emplace(frame, tail);
}

void TFrameControl::AddMarker(int32_t flag, int32_t first, int32_t last)
{
    if (last < first)
        return;
    // Callers test the frames first; should one slip through, the new marker replaces what was
    // there rather than leaving two rows for one frame.
    ClearRange(first, last);
    // emplace inserts nothing when the key exists, so the range has to be empty by now or RowTotal
    // would count rows that were not stored.
    Runs.emplace(first, TRun{last, flag, first, last});
    RowTotal += static_cast<int64_t>(last) - first + 1;
    Modified = 1;
}

void TFrameControl::ClearRange(int32_t first, int32_t last)
{
    if (last < first || Runs.empty())
        return;
    SplitAt(first);
    // At the highest frame number last + 1 would overflow, and no run can reach beyond it, so no
    // cut is needed there.
    if (last < std::numeric_limits<int32_t>::max())
        SplitAt(last + 1);
    // After the two cuts a run that begins inside the range also ends inside it, so whole runs can
    // be erased.
    auto it = Runs.lower_bound(first);
    while (it != Runs.end() && it->first <= last) {
        RowTotal -= static_cast<int64_t>(it->second.Last) - it->first + 1;
        it = Runs.erase(it);
    }
}

void TFrameControl::RemoveMarkerRows(int32_t first, int32_t last, int32_t frameEnd)
{
    if (last < first)
        return;
    // Runs are cut at the range's ends so that only rows inside it go.
    SplitAt(first);
    if (last < std::numeric_limits<int32_t>::max())
        SplitAt(last + 1);
    auto it = Runs.lower_bound(first);
    while (it != Runs.end() && it->first <= last) {
        // Runs of other markers stay. One that was cut above remains as two neighbouring runs,
        // which read as the same rows as before.
        if (it->second.FrameEnd == frameEnd) {
            RowTotal -= static_cast<int64_t>(it->second.Last) - it->first + 1;
            it = Runs.erase(it);
        } else {
            ++it;
        }
    }
}

// Only the rows go: the modified mark, the active view and the pending marks keep their values.
void TFrameControl::Clear()
{
    Runs.clear();
    RowTotal = 0;
}

std::optional<TFrameControlRow> TFrameControl::RowAt(int64_t frame) const
{
    auto it = RunOf(frame);
    if (it == Runs.end())
        return std::nullopt;
    // The frame itself is passed as the lower bound, so the start and end views may answer with a
    // later frame, which the comparison rejects. With run 10..20 under MarkerEnds, frame 15 yields
    // 20 and so no row, while frame 20 yields its row.
    const auto admitted = AdmittedFrame(static_cast<int32_t>(frame), it->second, ActiveView);
    if (!admitted || *admitted != frame)
        return std::nullopt;
    return MakeRow(static_cast<int32_t>(frame), it->second);
}

void TFrameControl::SetView(TFrameControlView view)
{
    ActiveView = view;
}

// The search is strictly after the given frame. It takes 64-bit input so that a caller can pass
// one below the lowest frame to include that frame too.
std::optional<int32_t> TFrameControl::NextAdmitted(int64_t after, TFrameControlView view) const
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (after + 1 > hi || Runs.empty())
        return std::nullopt;
    const auto from = static_cast<int32_t>(std::max(after + 1, lo));
    // The run holding `from`, else the first run after it.
    auto it = Runs.upper_bound(from);
    if (it != Runs.begin() && std::prev(it)->second.Last >= from)
        --it;
    for (; it != Runs.end(); ++it) {
        // Only the run entered in mid-way is clipped to from; later runs begin at their own first
        // frame.
        const int32_t first = std::max(it->first, from);
        const auto f = AdmittedFrame(first, it->second, view);
        if (f)
            return f;
    }
    return std::nullopt;
}

std::optional<int32_t> TFrameControl::PriorAdmitted(int64_t before, TFrameControlView view) const
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (before - 1 < lo || Runs.empty())
        return std::nullopt;
    const auto upto = static_cast<int32_t>(std::min(before - 1, hi));
    // Runs beginning at or before `upto`, latest first; each cut off at `upto`.
    auto it = Runs.upper_bound(upto);
    while (it != Runs.begin()) {
        --it;
        TRun run = it->second;
        // Only the copy is shortened. For run 10..20 and before = 15, upto is 14: AllRows gives
        // 14, MarkerStarts gives 10, and MarkerEnds gives nothing from this run because 20 lies
        // past the cut.
        run.Last = std::min(run.Last, upto);
        // AdmittedFrame would answer with the run's first frame for this view, but a backward walk
        // needs its last.
        if (view == TFrameControlView::AllRows)
            return run.Last;
        const auto f = AdmittedFrame(it->first, run, view);
        if (f)
            return f;
    }
    return std::nullopt;
}

// The iterator must not be at the end. It holds a frame number and looks the run up again on each
// access.
TFrameControlRow TFrameControl::TRowIterator::operator*() const
{
    return TFrameControl::MakeRow(*Frame, Table->RunOf(*Frame)->second);
}

TFrameControl::TRowIterator& TFrameControl::TRowIterator::operator++()
{
    if (Frame)
        Frame = Table->NextAdmitted(*Frame, View);
    return *this;
}

TFrameControl::TRowRange TFrameControl::Rows(TFrameControlView view) const
{
    const auto first = NextAdmitted(static_cast<int64_t>(std::numeric_limits<int32_t>::min()) - 1, view);
    return {TRowIterator(this, view, first), TRowIterator(this, view, std::nullopt)};
}

std::optional<TFrameControlRow> TFrameControl::LastRow(TFrameControlView view) const
{
    const auto last = PriorAdmitted(static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1, view);
    if (!last)
        return std::nullopt;
    return MakeRow(*last, RunOf(*last)->second);
}

// Chapter rows are left out by Flag > 1. The row returned stands for the run's first remaining
// frame: if 10..12 was cleared from a cut 10..20, n = 9 gives Frame 13 with FrameStart 10.
std::optional<TFrameControlRow> TFrameControl::FirstRowStartingAbove(int64_t n) const
{
    for (const auto& [first, run] : Runs) {
        if (run.Flag > 1 && run.FrameStart > n)
            return MakeRow(first, run);
    }
    return std::nullopt;
}

std::optional<TFrameControlRow> TFrameControl::LastRowStartingBelow(int64_t n) const
{
    for (auto it = Runs.rbegin(); it != Runs.rend(); ++it) {
        // The row is the run's last frame, so for marker 10..20 and n = 15 the result has Frame 20
        // and FrameStart 10.
        if (it->second.Flag > 1 && it->second.FrameStart < n)
            return MakeRow(it->second.Last, it->second);
    }
    return std::nullopt;
}

bool TFrameControl::HasRowIn(int64_t first, int64_t last) const
{
    if (last < first || Runs.empty() || last < std::numeric_limits<int32_t>::min() ||
        first > std::numeric_limits<int32_t>::max())
        return false;
    // Runs do not overlap: the last run beginning at or before `last` is the only candidate.
    auto it = Runs.upper_bound(static_cast<int32_t>(std::min<int64_t>(last, std::numeric_limits<int32_t>::max())));
    if (it == Runs.begin())
        return false;
    --it;
    return it->second.Last >= first;
}

bool TFrameControl::HasMarkerStartIn(int64_t first, int64_t last) const
{
    if (last < first || Runs.empty())
        return false;
    auto it = RunOf(first);
    if (it == Runs.end())
        it = Runs.lower_bound(static_cast<int32_t>(std::clamp<int64_t>(first, std::numeric_limits<int32_t>::min(),
                                                                      std::numeric_limits<int32_t>::max())));
    for (; it != Runs.end() && it->first <= last; ++it) {
        const TRun& run = it->second;
        // The start must still have its row: a marker 10..20 whose frames 10..12 were cleared no
        // longer counts as beginning anywhere.
        if (run.FrameStart >= std::max<int64_t>(first, it->first) && run.FrameStart <= std::min<int64_t>(last, run.Last))
            return true;
    }
    return false;
}

// PendingControls is not touched here; it shows the change after the next RefreshPendingMarks.
void TFrameControl::ClearPendingMarks()
{
    PendingStart = PendingEnd = -1;
    PendingStartText.clear();
    PendingEndText.clear();
}

bool TFrameControl::RefreshPendingMarks(int64_t currentFrame)
{
    // The indicators give way to the frame status indicator while the shown frame is on a marker.
    const TFrameControlView saved = ActiveView;
    // RowAt obeys the active view, and under MarkerStarts a frame in the middle of a marker would
    // look free. The view is therefore switched for this one lookup and put back.
    ActiveView = TFrameControlView::AllRows;
    const bool onMarker = RowAt(currentFrame).has_value();
    ActiveView = saved;

    TPendingMarkControls c;
    if (PendingStart >= 0 && !onMarker) {
        c.StartFrameFlagVisible = true;
        c.StartFrameNumberLabel = std::to_string(PendingStart);
    }
    if (PendingEnd >= 0 && !onMarker) {
        c.EndFrameFlagVisible = true;
        c.EndFrameNumberLabel = std::to_string(PendingEnd);
    }
    c.GoToStartFrameEnabled = PendingStart >= 0;
    c.GoToEndFrameEnabled = PendingEnd >= 0;
    // Saving needs the end strictly after the start. With start 50 and end 40 the function still
    // returns true, since both marks are set, but saving stays disabled.
    c.SaveEditEnabled = PendingStart >= 0 && PendingStart < PendingEnd;
    c.CancelCurrentSubtitleEnabled = c.CancelEditEnabled = PendingStart >= 0 || PendingEnd >= 0;
    PendingControls = c;
    return PendingStart >= 0 && PendingEnd >= 0;
}

} // namespace fw
