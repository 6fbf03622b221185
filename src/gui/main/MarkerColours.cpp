/*
 * Turns a marker kind into a fixed opaque colour with one switch and no stored state, so calls may
 * come in any order.
 */
#include "gui/main/MarkerColours.h"

#include "app/MarkerWalk.h"

namespace fw {

QColor MarkerColour(int32_t kind)
{
    switch (kind) {
    case MarkerChapter: return QColor(0x20, 0x60, 0xc0);
    case MarkerSubtitle: return QColor(0xd0, 0x80, 0x00);
    case MarkerCut: return QColor(0x80, 0x30, 0xc0);
    case MarkPendingStart: return QColor(0x00, 0x80, 0x00);
    case MarkPendingEnd: return QColor(0xc0, 0x00, 0x00);
    default: return QColor(0x90, 0x90, 0x90);
    }
}

} // namespace fw
