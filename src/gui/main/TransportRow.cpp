/*
 * Lays out the transport buttons and the indicators to their right, and turns a right press on
 * btRewind into a signal. Apart from btLargePreview the buttons start disabled, and the code that
 * owns the row enables them and connects their clicks. The two mark flags change their look
 * through their enabled state alone.
 */
#include "gui/main/TransportRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "app/MarkerWalk.h"
#include "gui/common/Controls.h"
#include "gui/main/MarkerColours.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

namespace {

// Makes a 20 by 20 pixel label in the grey look. A later setStyleSheet on the label replaces this
// style as a whole, so a caller that wants other colours must give the border and font weight
// again.
QLabel* MakeFlag(QWidget* parent, const char* name, const char* hint, const char* glyph)
{
    auto* l = new QLabel(glyph, parent);
    l->setObjectName(name);
    l->setToolTip(hint);
    l->setProperty(FixedTextProperty, true);
    l->setFixedSize(20, 20);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { color: #909090; border: 1px solid #a0a0a0; font-weight: bold; }"));
    return l;
}

} // namespace

TTransportRow::TTransportRow(QWidget* parent) : QWidget(parent)
{
    setObjectName("MainButtonPanel");
    btRewind = MakeToolButton(this, "btRewind", "Rewind", QStyle::SP_MediaSeekBackward);
    btPlay = MakeToolButton(this, "btPlay", "Play", QStyle::SP_MediaPlay);
    btStop = MakeToolButton(this, "btStop", "Stop", QStyle::SP_MediaStop);
    btPreviousFrame = MakeGlyphButton(this, "btPreviousFrame", "Previous Frame", QStringLiteral("◂"));
    btNextFrame = MakeGlyphButton(this, "btNextFrame", "Next Frame", QStringLiteral("▸"));
    btPreviousIFrame = MakeGlyphButton(this, "btPreviousIFrame", "Previous I-Frame", QStringLiteral("◂I"));
    btNextIFrame = MakeGlyphButton(this, "btNextIFrame", "Next I-Frame", QStringLiteral("I▸"));
    btSearchBlackFrame = MakeGlyphButton(this, "btSearchBlackFrame", "Search next black Frame", QStringLiteral("■"));
    btGoToStartFrame = MakeToolButton(this, "btGoToStartFrame", "Go to StartFrame", QStyle::SP_MediaSkipBackward);
    btGoToEndFrame = MakeToolButton(this, "btGoToEndFrame", "Go to EndFrame", QStyle::SP_MediaSkipForward);
    btScreenCapture = MakeToolButton(this, "btScreenCapture", "Capture current Frame", QStyle::SP_DesktopIcon);
    btLargePreview = MakeToolButton(this, "btLargePreview", "Large preview (Ctrl+F)", QStyle::SP_TitleBarMaxButton);
    btLargePreview->setCheckable(true);
    // Starts without text or hint and hidden; a hidden widget takes no room in the layout, so the
    // row closes up until it is shown. The same goes for MainRecNo.
    FrameDefinitionFlag = MakeFlag(this, "FrameDefinitionFlag", "", "");
    FrameDefinitionFlag->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #2060c0; border: 1px solid #103060; font-weight: bold; }"));
    FrameDefinitionFlag->hide();
    MainRecNo = new QLabel(this);
    MainRecNo->setObjectName("MainRecNo");
    MainRecNo->setProperty(FixedTextProperty, true);
    MainRecNo->setMinimumWidth(22);
    MainRecNo->hide();
    StartFrameFlag = MakeFlag(this, "StartFrameFlag", "A StartFrame is set", "[");
    EndFrameFlag = MakeFlag(this, "EndFrameFlag", "An EndFrame is set", "]");
    // Lit while their mark is set, greyed (disabled) otherwise.
    const QString lit = QStringLiteral("QLabel { color: white; background: %1; border: 1px solid #303030; font-weight: bold; }"
                                       " QLabel:disabled { color: #909090; background: transparent; border: 1px solid #a0a0a0; }");
    // The colour fills the %1 of the enabled rule, while the :disabled rule is fixed. Calling
    // setEnabled is therefore enough to light or grey a flag, and the colours come from the same
    // MarkerColour table as the pending marks.
    StartFrameFlag->setStyleSheet(lit.arg(MarkerColour(MarkPendingStart).name()));
    EndFrameFlag->setStyleSheet(lit.arg(MarkerColour(MarkPendingEnd).name()));
    StartFrameFlag->setEnabled(false);
    EndFrameFlag->setEnabled(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(1);
    // The order in these lists is the order on screen from left to right; the three loops differ
    // only in the gap between their groups.
    for (QToolButton* b : {btRewind, btPlay, btStop}) {
        b->setEnabled(false);
        layout->addWidget(b);
    }
    layout->addSpacing(6);
    for (QToolButton* b : {btPreviousFrame, btNextFrame, btPreviousIFrame, btNextIFrame, btSearchBlackFrame}) {
        b->setEnabled(false);
        layout->addWidget(b);
    }
    layout->addSpacing(6);
    for (QToolButton* b : {btGoToStartFrame, btGoToEndFrame, btScreenCapture}) {
        b->setEnabled(false);
        layout->addWidget(b);
    }
    // Added outside the loops, so it stays enabled from the start. The stretch after it pushes the
    // flags to the right edge.
    layout->addWidget(btLargePreview);
    layout->addStretch();
    layout->addWidget(FrameDefinitionFlag);
    layout->addWidget(MainRecNo);
    layout->addWidget(StartFrameFlag);
    layout->addWidget(EndFrameFlag);
    btRewind->installEventFilter(this);
}

// Sees the events of btRewind before the button does. The event type is tested before the cast,
// because only a mouse event may be read as QMouseEvent.
bool TTransportRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btRewind && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A disabled button gives no signal, but the press is swallowed either way, so the button
        // itself does not handle it.
        if (btRewind->isEnabled())
            emit RewindRightClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace fw
