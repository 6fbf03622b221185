#pragma once
// The video area's display: a plain child window that paints the picture the frame display
// showed last, scaled into its rectangle, on black, with the subtitle text over it. It is the
// picture sink of the editor session.

#include <QWidget>

#include "preview/PictureSink.h"

namespace fw {

class TDisplayArea final : public QWidget, public TPictureSink {
    Q_OBJECT
public:
    explicit TDisplayArea(QWidget* parent = nullptr);

    void ShowPicture(const TPicture& picture, const TDisplayRect& target) override;
    // Forgets the picture (the area paints black).
    void ClearPicture() override;
    // The picture painted now (empty: none) and where.
    const TPicture& ShownPicture() const { return Picture; }
    const TDisplayRect& ShownTarget() const { return Target; }
    // The subtitle text laid over the bottom of the picture; empty for none. colour is 0xRRGGBB.
    void SetSubtitleText(const QString& text, unsigned colour);
    const QString& SubtitleText() const { return Subtitle; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintSubtitle(class QPainter& p) const;
    TPicture Picture;
    TDisplayRect Target;
    QString Subtitle;
    unsigned SubtitleColour = 0xFFFFFF;
};

} // namespace fw
