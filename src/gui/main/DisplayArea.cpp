#include "gui/main/DisplayArea.h"

#include <algorithm>

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

namespace fw {

TDisplayArea::TDisplayArea(QWidget* parent) : QWidget(parent)
{
    setObjectName("DisplayArea");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
}

void TDisplayArea::ShowPicture(const TPicture& picture, const TDisplayRect& target)
{
    // Kept until the next one: the frame display may fetch pictures meanwhile without showing them.
    {
        const std::lock_guard<std::mutex> hold(PictureLock);
        Picture = picture;
        Target = target;
    }
    RequestPaint();
}

void TDisplayArea::ClearPicture()
{
    {
        const std::lock_guard<std::mutex> hold(PictureLock);
        Picture = TPicture{};
    }
    RequestPaint();
}

TPicture TDisplayArea::ShownPicture() const
{
    const std::lock_guard<std::mutex> hold(PictureLock);
    return Picture;
}

TDisplayRect TDisplayArea::ShownTarget() const
{
    const std::lock_guard<std::mutex> hold(PictureLock);
    return Target;
}

void TDisplayArea::RequestPaint()
{
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TDisplayArea::SetSubtitleText(const QString& text, unsigned colour)
{
    if (text == Subtitle && colour == SubtitleColour)
        return;
    Subtitle = text;
    SubtitleColour = colour;
    update();
    emit SubtitleTextChanged(text, colour);
}

void TDisplayArea::SetFitTarget(std::function<TDisplayRect(int, int)> fit)
{
    FitTarget = std::move(fit);
    update();
}

void TDisplayArea::PaintSubtitle(QPainter& p, const TPicture& picture, const TDisplayRect& target) const
{
    if (Subtitle.isEmpty())
        return;
    const QRect area = !picture.Empty() ? QRect(target.Left, target.Top, target.Width, target.Height) : rect();
    QFont f = font();
    f.setPixelSize(std::max(12, area.height() / 14));
    f.setBold(true);
    p.setFont(f);
    const QRect box = area.adjusted(8, 0, -8, -area.height() / 20);
    const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap;
    // A dark outline keeps the text readable on a light picture.
    p.setPen(QColor(0, 0, 0));
    for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawText(box.translated(d), flags, Subtitle);
    p.setPen(QColor::fromRgb(SubtitleColour));
    p.drawText(box, flags, Subtitle);
}

void TDisplayArea::paintEvent(QPaintEvent*)
{
    // A copy shares the pixels, and a picture handed on never changes: the worker may show the next
    // one while this one is painted.
    const TPicture shown = ShownPicture();
    const TDisplayRect target = FitTarget ? FitTarget(width(), height()) : ShownTarget();
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (shown.Empty())
        return;
    // The decoder's layout is the image's own: painted as it is, no copy, no conversion.
    const QImage picture(shown.Pixels.get(), shown.Width, shown.Height, shown.Stride, QImage::Format_RGB32);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(target.Left, target.Top, target.Width, target.Height), picture);
    PaintSubtitle(p, shown, target);
}

} // namespace fw
