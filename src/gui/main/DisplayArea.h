#pragma once
// The video area's display: a plain child window that paints the last picture the frame display
// presented, scaled into its rectangle, on black. It is the screen the frame display draws on.

#include <QWidget>

#include "preview/VideoScreen.h"

namespace fw {

class TDisplayArea final : public QWidget, public TMemoryScreen {
    Q_OBJECT
public:
    explicit TDisplayArea(QWidget* parent = nullptr);

    bool PresentPicture(const TDisplayRect& target) override;
    void RepaintVideoArea() override { update(); }
    // Forgets the picture (the area paints black).
    void ClearPicture();
    // The subtitle text laid over the bottom of the picture; empty for none. colour is 0xRRGGBB.
    void SetSubtitleText(const QString& text, unsigned colour);
    const QString& SubtitleText() const { return Subtitle; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintSubtitle(class QPainter& p) const;
    TDisplayRect Target;
    bool HasPicture = false;
    QString Subtitle;
    unsigned SubtitleColour = 0xFFFFFF;
};

} // namespace fw
