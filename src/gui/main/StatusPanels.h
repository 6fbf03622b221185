#pragma once
// The row of LCD-style status panels under the video: audio time, frame number, frame type and
// video time code. Hidden until a video is open.

#include <QWidget>

class QLabel;

namespace fw {

class TStatusPanels final : public QWidget {
    Q_OBJECT
public:
    enum : int { FrameCountWidth = 7 };   // characters of the frame number panel

    explicit TStatusPanels(QWidget* parent = nullptr);
    // Empty texts empty their panels; the frame number is right-aligned in FrameCountWidth characters.
    void Show(const QString& audioTime, const QString& frame, const QString& frameType, const QString& timeCode);

private:
    // The controls; from outside they are found by their object names (the field names).
    QLabel* AudioTimeCodePanel;
    QLabel* FrameCountPanel;
    QLabel* FrameTypePanel;
    QLabel* TimeCodePanel;
};

} // namespace fw
