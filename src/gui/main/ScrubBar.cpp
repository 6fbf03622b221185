#include "gui/main/ScrubBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "app/EditorSession.h"
#include "gui/main/MarkerColours.h"

namespace fw {

TScrubBar::TScrubBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setObjectName("TrackBar");
}

TScrubBar::~TScrubBar()
{
    SetSession(nullptr);
}

void TScrubBar::SetSession(TEditorSession* session)
{
    if (Session)
        Session->Unsubscribe(this);
    Session = session;
    if (Session)
        Session->Subscribe(this);
    update();
}

int TScrubBar::ValueAt(int x) const
{
    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - handle / 2, std::max(1, width() - handle));
}

int TScrubBar::PositionOf(int64_t frame) const
{
    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this);
    const int value = static_cast<int>(std::clamp<int64_t>(frame, minimum(), maximum()));
    return handle / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), value, std::max(1, width() - handle));
}

int64_t TScrubBar::FrameAt(int x) const
{
    const int value = ValueAt(x);
    return Session ? Session->ScrubFrame(value) : value;
}

void TScrubBar::mousePressEvent(QMouseEvent* e)
{
    auto handleUnder = [this](QPoint p) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this).contains(p);
    };
    const QPoint at = e->position().toPoint();
    // A press beside the handle goes to the frame there (the slider's own would step a page).
    // When the handle then lies under the mouse, holding the button on drags from there; the
    // I-frame gone to may lie a little to the left, and the press ends with the move.
    if (e->button() == Qt::LeftButton && !handleUnder(at)) {
        const int64_t frame = FrameAt(at.x());
        setValue(static_cast<int>(std::clamp<int64_t>(frame, minimum(), maximum())));
        if (!handleUnder(at)) {
            e->accept();
            return;
        }
    }
    QSlider::mousePressEvent(e);
}

void TScrubBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);

    if (Session && isEnabled() && maximum() > minimum()) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const int top = std::max(0, groove.center().y() - 6);
        const int bottom = std::min(height() - 1, groove.center().y() + 6);
        for (const TTimelineMark& m : Session->TimelineMarks()) {
            const QColor colour = MarkerColour(m.Kind);
            const int x1 = PositionOf(m.First);
            if (m.Kind == MarkerSubtitle || m.Kind == MarkerCut) {
                // A band over the frames, at least two pixels wide so that a short one shows.
                const int x2 = std::max(PositionOf(m.Last), x1 + 1);
                p.fillRect(QRect(QPoint(x1, top + 3), QPoint(x2, bottom - 3)), colour);
            } else {
                p.fillRect(QRect(QPoint(x1 - 1, top), QPoint(x1, bottom)), colour);
            }
        }
    }

    opt.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        opt.activeSubControls = QStyle::SC_SliderHandle;
        opt.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

} // namespace fw
