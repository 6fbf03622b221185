/*
 * Shows the last presented picture from the pixel buffer inherited from TMemoryScreen.
 * PresentPicture only records the target rectangle and requests a repaint; paintEvent draws later,
 * from whatever the buffer holds by then.
 */
#include "gui/DisplayArea.h"

#include <QImage>
#include <QPainter>

namespace fw {

TDisplayArea::TDisplayArea(QWidget* parent) : QWidget(parent), TMemoryScreen(32)
{
    setObjectName("DisplayArea");
    // Tells Qt not to erase the background first, which obliges paintEvent to cover the whole
    // widget; its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
}

bool TDisplayArea::PresentPicture(const TDisplayRect& target)
{
    TMemoryScreen::PresentPicture(target);
    // Only the last present matters here.
    Presents.clear();
    Target = target;
    HasPicture = true;
    update();
    return true;
}

void TDisplayArea::ClearPicture()
{
    HasPicture = false;
    update();
}

void TDisplayArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!HasPicture || Pixels.empty() || BufferWidth <= 0 || BufferHeight <= 0)
        return;
    // The image wraps the buffer without copying it, so Pixels must stay in place until drawing
    // ends.
    const QImage picture(Pixels.data(), BufferWidth, BufferHeight, Pitch, QImage::Format_RGB32);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(Target.Left, Target.Top, Target.Width, Target.Height), picture);
}

} // namespace fw
