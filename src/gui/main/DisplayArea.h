#pragma once
// The video area's display: a plain child window that paints the picture the frame display
// showed last, scaled into its rectangle, on black, with the subtitle text over it. It is the
// picture sink of the editor session. Pictures may come from any thread (the black frame search
// shows the frames it passes from the session's worker); they are painted on the window's thread.

#include <functional>
#include <mutex>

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
    TPicture ShownPicture() const;
    TDisplayRect ShownTarget() const;
    // The subtitle text laid over the bottom of the picture; empty for none. colour is 0xRRGGBB.
    void SetSubtitleText(const QString& text, unsigned colour);
    const QString& SubtitleText() const { return Subtitle; }
    unsigned SubtitleColourShown() const { return SubtitleColour; }
    // Where the picture goes in an area of that size, in place of the target the sink was given
    // (a display of another size than the video area); unset: the given target.
    void SetFitTarget(std::function<TDisplayRect(int width, int height)> fit);

signals:
    // The subtitle text or its colour changed (another display shows the same).
    void SubtitleTextChanged(const QString& text, unsigned colour);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void PaintSubtitle(class QPainter& p, const TPicture& picture, const TDisplayRect& target) const;
    // Repaints soon, from whatever thread calls it.
    void RequestPaint();
    mutable std::mutex PictureLock;   // guards Picture and Target
    TPicture Picture;
    TDisplayRect Target;
    QString Subtitle;
    unsigned SubtitleColour = 0xFFFFFF;
    std::function<TDisplayRect(int, int)> FitTarget;
};

} // namespace fw
