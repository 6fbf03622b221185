/*
 * Shows the about text scrolling upwards in a loop. TAboutPage hands its built-in lines to a
 * TAboutBox, whose timer advances Offset and asks for a repaint; paintEvent derives every position
 * from Offset. Showing and hiding the box starts and stops the timer.
 */
#include "gui/pages/AboutPage.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace fw {

TAboutBox::TAboutBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("AboutBox");
    ScrollTimer = new QTimer(this);
    // One pixel every 60 milliseconds is about 17 pixels a second.
    ScrollTimer->setInterval(60);
    connect(ScrollTimer, &QTimer::timeout, this, [this] {
        ++Offset;
        update();
    });
}

// Offset is kept, so new text carries on from the present scroll position.
void TAboutBox::SetLines(const QStringList& lines)
{
    TextLines = lines;
    update();
}

bool TAboutBox::Scrolling() const
{
    return ScrollTimer->isActive();
}

void TAboutBox::showEvent(QShowEvent*)
{
    // The first time, the text starts near the top so the page is never empty.
    if (Offset == 0)
        Offset = std::max(0, height() - 8);
    ScrollTimer->start();
}

// Nothing is repainted on a timer while hidden, and Offset is kept, so the text resumes where it
// stopped.
void TAboutBox::hideEvent(QHideEvent*)
{
    ScrollTimer->stop();
}

void TAboutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x20, 0x40));
    const int lineHeight = fontMetrics().height() + 2;
    const int textHeight = lineHeight * static_cast<int>(TextLines.size());
    // The text enters at the bottom, leaves at the top and comes round again.
    const int cycle = textHeight + height();
    // With 240 pixels of text in a box 200 high, the cycle is 440: offset 0 puts the top at 200,
    // just below the box, 439 puts it at -239, and 440 starts again at 200. The test avoids a
    // division by zero when there is neither text nor height.
    const int top = height() - (cycle > 0 ? Offset % cycle : 0);
    for (int i = 0; i < TextLines.size(); ++i) {
        QFont f = font();
        f.setBold(i == 0);
        p.setFont(f);
        p.setPen(i == 0 ? QColor(0xff, 0xd7, 0x40) : QColor(0xe0, 0xe8, 0xf0));
        p.drawText(QRect(0, top + i * lineHeight, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   TextLines[i]);
    }
}

QStringList TAboutPage::BuiltinLines()
{
    return {"Framewright",
            "",
            "MPEG-2 editing for DVD authoring:",
            "frame-exact preview, chapters,",
            "subtitles in two languages,",
            "cutting without re-encoding.",
            "",
            "Decoding by FFmpeg's libavcodec.",
            "Interface by Qt.",
            "",
            "Thanks to everyone who tested,",
            "translated and reported faults."};
}

TAboutPage::TAboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("AboutTab");
    AboutBox = new TAboutBox(this);
    AboutBox->SetLines(BuiltinLines());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(AboutBox);
}

} // namespace fw
