/*
 * Computes window positions as plain geometry, without touching a window. Centring and placing
 * beside another window both end in the same clamping, which favours the top-left corner.
 */
#include "gui/common/ScreenPlacement.h"

#include <algorithm>

namespace fw {

namespace {

// first inside [low, high - length], or low when the length does not fit.
int Inside(int first, int length, int low, int high)
{
    // In 0 to 1000, a length of 300 at 900 moves to 700. A length of 1200 gives -200, which the
    // outer max raises to 0.
    return std::max(low, std::min(first, high - length));
}

} // namespace

QPoint KeepOnScreen(const QPoint& topLeft, const QSize& window, const QRect& available)
{
    if (available.isEmpty())
        return topLeft;
    // QRect's right and bottom are the last pixels inside: the area ends one past them.
    return {Inside(topLeft.x(), window.width(), available.left(), available.right() + 1),
            Inside(topLeft.y(), window.height(), available.top(), available.bottom() + 1)};
}

QPoint PlaceOnScreen(const QSize& window, const QRect& available)
{
    const QPoint centred(available.left() + (available.width() - window.width()) / 2,
                         available.top() + (available.height() - window.height()) / 2);
    return KeepOnScreen(centred, window, available);
}

QRect PlaceBeside(const QSize& shape, const QSize& minimum, const QRect& occupied, const QRect& available)
{
    // Example: area 1500x900, occupied 600x300 at its top left, shape 1600x900, minimum 320x180.
    // The limit is 1000x600; the right part allows 900x506, the part below 1000x562, so the window
    // goes below, at (250, 319).
    const QSize largest = available.size() * 2 / 3;
    const QRect parts[] = {
        QRect(QPoint(available.left(), available.top()), QPoint(occupied.left() - 1, available.bottom())),
        QRect(QPoint(occupied.right() + 1, available.top()), QPoint(available.right(), available.bottom())),
        QRect(QPoint(available.left(), available.top()), QPoint(available.right(), occupied.top() - 1)),
        QRect(QPoint(available.left(), occupied.bottom() + 1), QPoint(available.right(), available.bottom())),
    };
    QRect best;
    QSize bestSize;
    for (const QRect& part : parts) {
        // An occupied window reaching past the area would otherwise yield parts off the screen.
        const QRect inside = part.intersected(available);
        if (inside.width() < minimum.width() || inside.height() < minimum.height())
            continue;
        const QSize size = shape.scaled(inside.size().boundedTo(largest), Qt::KeepAspectRatio);
        // Keeping the aspect can shrink a side below the minimum even where the part itself was
        // large enough.
        if (size.width() < minimum.width() || size.height() < minimum.height())
            continue;
        // On equal areas the earlier part stays: left, right, above, below.
        if (size.width() * size.height() > bestSize.width() * bestSize.height()) {
            bestSize = size;
            best = QRect(PlaceOnScreen(size, inside), size);
        }
    }
    if (!best.isEmpty())
        return best;
    // Here the minimum outranks both the aspect and the two-thirds limit.
    const QSize size = shape.scaled(largest, Qt::KeepAspectRatio).expandedTo(minimum);
    return QRect(PlaceOnScreen(size, available), size);
}

} // namespace fw
