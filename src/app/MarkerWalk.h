#pragma once
// Walks over the markers of the frame marker table by their first frames, and what the marker
// indicator shows at a frame: the kind of marker and its record number in its own table.

#include <cstdint>
#include <optional>
#include <vector>

#include "edit/CutList.h"
#include "markers/FrameControl.h"

namespace fw {

// The first frame of the nearest marker of kind flag (MarkerChapter, MarkerSubtitle, MarkerCut;
// 0 for any kind) that starts after frame, or before it.
std::optional<int64_t> NextMarkerStart(const TFrameControl& markers, int64_t frame, int32_t flag = 0);
std::optional<int64_t> PreviousMarkerStart(const TFrameControl& markers, int64_t frame, int32_t flag = 0);

// The marker indicator: Kind 0 (nothing shown) when no marker covers the frame; else the marker's
// flag and its 1-based record number. Chapters and subtitles are numbered in frame order, cut
// sequences by their row in the cut table (which the user may have put in another order).
// While a subtitle's end is awaited the record number keeps the hint it had (HintKept), except
// at frame 0, whose chapter always gives its own.
struct TMarkerIndication {
    int32_t Kind = 0;
    int64_t Number = 0;   // the record number, from 1; 0 when Kind is 0
    bool HintKept = false;
    bool operator==(const TMarkerIndication&) const = default;
};
TMarkerIndication IndicateMarker(const TFrameControl& markers, const TCutList& cuts, int64_t frame,
                                 bool awaitingSubtitleEnd = false);

// What the timeline shows of the markers: every chapter point, subtitle and cut sequence with its
// frames, in frame order, then the pending start and end marks of the sequence being made.
enum : int32_t { MarkPendingStart = 4, MarkPendingEnd = 5 };
struct TTimelineMark {
    int32_t Kind = 0;     // MarkerChapter, MarkerSubtitle, MarkerCut, MarkPendingStart or MarkPendingEnd
    int64_t First = 0;
    int64_t Last = 0;     // inclusive; First for a chapter point and a pending mark
    bool operator==(const TTimelineMark&) const = default;
};
std::vector<TTimelineMark> TimelineMarks(const TFrameControl& markers);

} // namespace fw
