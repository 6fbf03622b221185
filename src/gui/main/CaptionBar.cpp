/*
 * Draws the program's icon and provides the window's own caption row, with the title, the buttons
 * and the dragging of the window. The picture is painted in code at whatever size is asked for,
 * and the caption row uses it too. A press on the row first offers the move to the window system;
 * only if that declines do the press and move handlers shift the window themselves, sharing
 * Dragging and DragOffset.
 */
#include "gui/main/CaptionBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include "gui/common/WidgetTexts.h"

namespace fw {

QPixmap ProgramPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are on a 128 by 128 canvas whatever the size. At 16 pixels the scale is
    // 0.125, so the disc, 116 units across, becomes 14.5 pixels wide.
    p.scale(size / 128.0, size / 128.0);
    QLinearGradient disc(0, 0, 128, 128);
    disc.setColorAt(0, QColor("#dfe8f5"));
    disc.setColorAt(0.5, QColor("#9fb6d9"));
    disc.setColorAt(1, QColor("#5d7fb5"));
    p.setPen(QPen(QColor("#2d4a7a"), 4));
    p.setBrush(disc);
    p.drawEllipse(QPointF(64, 64), 58, 58);
    p.setPen(QPen(QColor("#0c111b"), 2));
    p.setBrush(QColor("#1c2333"));
    p.drawRoundedRect(QRectF(22, 40, 84, 48), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#f2f2f2"));
    // Seven holes per edge, at x 26, 38 and so on to 98. The last one ends at 104, inside the
    // strip's right edge at 106.
    for (int x = 26; x < 100; x += 12) {
        p.drawRect(QRectF(x, 43, 6, 5));
        p.drawRect(QRectF(x, 80, 6, 5));
    }
    p.setBrush(QColor("#3b7dd8"));
    p.drawRect(QRectF(26, 51, 76, 26));
    QPainterPath play;
    play.moveTo(56, 55);
    play.lineTo(76, 64);
    play.lineTo(56, 73);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    return pm;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is painted afresh, so small icons are not scaled down from a large bitmap.
    for (int s : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(ProgramPixmap(s));
    return icon;
}

TCaptionBar::TCaptionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("CaptionBar");
    setFixedHeight(Height);
    setAutoFillBackground(true);
    // The selectors match object names, so renaming the bar or the label would lose these colours.
    setStyleSheet(QStringLiteral("#CaptionBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0a246a, "
                                 "stop:1 #a6caf0); } #CaptionLabel { color: white; font-weight: bold; }"
                                 "#CaptionBar QToolButton { background: #d4d0c8; border: 1px outset #fff; "
                                 "color: black; font-weight: bold; }"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramPixmap(16));
    CaptionLabel = new QLabel("Framewright", this);
    CaptionLabel->setObjectName("CaptionLabel");
    CaptionLabel->setProperty(FixedTextProperty, true);
    auto makeButton = [this](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(12, 12));
        b->setProperty(FixedTextProperty, true);
        b->setFixedSize(18, 16);
        // Out of the Tab order, as a title bar's buttons are; their keys are the window's own.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btDVDPlayer = makeButton("btDVDPlayer",
                             "DVD Player: play a DVD volume (its VIDEO_TS folder) or the newest compilation",
                             QStyle::SP_DriveDVDIcon);
    btRollUpRollDown = makeButton("btRollUpRollDown", "Minimize", QStyle::SP_TitleBarShadeButton);
    btCaptionClose = makeButton("btCaptionClose", "Close", QStyle::SP_TitleBarCloseButton);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    layout->addWidget(icon);
    // The stretch gives the label the spare width and keeps the buttons at the right edge.
    layout->addWidget(CaptionLabel, 1);
    layout->addWidget(btDVDPlayer);
    layout->addWidget(btRollUpRollDown);
    layout->addSpacing(2);
    layout->addWidget(btCaptionClose);
}

// The title is set on the top-level window as well, since that is the one the desktop shows in its
// window list.
void TCaptionBar::SetCaption(const QString& caption)
{
    CaptionLabel->setText(caption);
    window()->setWindowTitle(caption);
}

QString TCaptionBar::Caption() const
{
    return CaptionLabel->text();
}

void TCaptionBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The window manager moves the window where it can; elsewhere the row drags it itself.
    if (QWindow* w = window()->windowHandle(); w && w->startSystemMove())
        return;
    Dragging = true;
    // The offset from the frame's corner to the pointer stays fixed during a drag. Pressed at
    // (500, 210) with the frame at (400, 200), it is (100, 10); with the pointer at (520, 230) the
    // window goes to (420, 220).
    DragOffset = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* e)
{
    // Testing the held button as well stops the window from following the pointer after the
    // release.
    if (Dragging && (e->buttons() & Qt::LeftButton))
        window()->move(e->globalPosition().toPoint() - DragOffset);
}

void TCaptionBar::mouseDoubleClickEvent(QMouseEvent*)
{
    // Goes through the button, so a double click does just what pressing it does, and nothing
    // while it is disabled.
    btRollUpRollDown->click();
}

} // namespace fw
