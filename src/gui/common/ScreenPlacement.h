#pragma once
// Where a window goes on the screen: centred, or where it was, but always with its top-left
// corner (and so its caption) on the screen's available area, whatever the scale factor makes of
// its size.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace fw {

// The top-left corner of a window of that size (caption and borders included) centred on
// available and moved inside it; a window larger than the area is put at its top (and left) edge.
QPoint PlaceOnScreen(const QSize& window, const QRect& available);
// A position asked for (one the window had before), moved as little as keeps it inside available
// by the same rule.
QPoint KeepOnScreen(const QPoint& topLeft, const QSize& window, const QRect& available);

// Where a second window goes beside one that stays on top (occupied): in the largest part of
// available left of, right of, above or below it, as large as shape allows there (its aspect kept)
// up to two thirds of the area, centred in that part. When no part holds minimum, the window
// takes that size centred on the whole area, the window on top covering part of it.
QRect PlaceBeside(const QSize& shape, const QSize& minimum, const QRect& occupied, const QRect& available);

} // namespace fw
