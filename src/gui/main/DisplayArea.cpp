#include "gui/main/DisplayArea.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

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
    Picture = picture;
    Target = target;
    update();
}

void TDisplayArea::ClearPicture()
{
    Picture = TPicture{};
    update();
}

void TDisplayArea::SetSubtitleText(const QString& text, unsigned colour)
{
    if (text == Subtitle && colour == SubtitleColour)
        return;
    Subtitle = text;
    SubtitleColour = colour;
    update();
}

void TDisplayArea::PaintSubtitle(QPainter& p) const
{
    if (Subtitle.isEmpty())
        return;
    const QRect area = !Picture.Empty() ? QRect(Target.Left, Target.Top, Target.Width, Target.Height) : rect();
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
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (Picture.Empty())
        return;
    // The decoder's layout is the image's own: painted as it is, no copy, no conversion.
    const QImage picture(Picture.Pixels.get(), Picture.Width, Picture.Height, Picture.Stride, QImage::Format_RGB32);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(Target.Left, Target.Top, Target.Width, Target.Height), picture);
    PaintSubtitle(p);
}

} // namespace fw
