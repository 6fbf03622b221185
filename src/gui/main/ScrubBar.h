#pragma once
// The timeline scrub bar ("TrackBar"): a slider over the frames whose click goes to the frame
// under the mouse (the one its hover preview shows) rather than a page step, and which draws the
// session's markers over its groove in the marker indicator's colours: chapter points as ticks,
// subtitles and cut sequences as bands over their frames, the pending start and end marks as ticks.
// It reads the markers from the session and decides nothing about them.

#include <QSlider>

#include "app/SessionEvents.h"

namespace fw {

class TEditorSession;

class TScrubBar final : public QSlider, private TSessionObserver {
    Q_OBJECT
public:
    explicit TScrubBar(QWidget* parent);
    ~TScrubBar() override;
    // The session whose markers it draws and whose frames a click goes to; it must outlive the
    // bar or be unset (null) first.
    void SetSession(TEditorSession* session);

    // The frame the bar stands for at x (bar coordinates), as a click goes there and the hover
    // preview shows it.
    int64_t FrameAt(int x) const;
    // The x (bar coordinates) of the middle of frame's place on the groove.
    int PositionOf(int64_t frame) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void TableChanged(const TTableChange&) override { update(); }
    void CommandStatesChanged(const TCommandStates&) override { update(); }
    void FilesClosed() override { update(); }
    // The frame the slider's own arithmetic gives for x.
    int ValueAt(int x) const;

    TEditorSession* Session = nullptr;
};

} // namespace fw
