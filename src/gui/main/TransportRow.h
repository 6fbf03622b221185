#pragma once
// The transport row under the scrub bar: playback, frame and I-frame steps, the black frame
// search, jumps to the marks, capture, and the start and end mark indicators. Navigation and
// playback join it with the preview feature.

#include <QWidget>

class QLabel;
class QToolButton;

namespace fw {

class TTransportRow final : public QWidget {
    Q_OBJECT
public:
    explicit TTransportRow(QWidget* parent = nullptr);

    QToolButton* btRewind;
    QToolButton* btPlay;
    QToolButton* btStop;
    QToolButton* btPreviousFrame;
    QToolButton* btNextFrame;
    QToolButton* btPreviousIFrame;
    QToolButton* btNextIFrame;
    QToolButton* btSearchBlackFrame;
    QToolButton* btGoToStartFrame;
    QToolButton* btGoToEndFrame;
    QToolButton* btScreenCapture;
    // The marker on the shown frame (C chapter, S subtitle, X cut) and its record number.
    QToolButton* btLargePreview;   // opens and closes the large preview
    QLabel* FrameDefinitionFlag;
    QLabel* MainRecNo;
    QLabel* StartFrameFlag;
    QLabel* EndFrameFlag;

signals:
    // The right mouse button on btRewind (while it is enabled).
    void RewindRightClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace fw
