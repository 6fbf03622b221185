#pragma once
// The colours of the marker kinds, one table for every place that shows them: the marker
// indicator beside the transport row, its pending start and end flags, and the timeline.

#include <QColor>
#include <cstdint>

namespace fw {

// kind: MarkerChapter, MarkerSubtitle, MarkerCut (markers/FrameControl.h) or MarkPendingStart,
// MarkPendingEnd (app/MarkerWalk.h); grey for anything else.
QColor MarkerColour(int32_t kind);

} // namespace fw
