#pragma once
// Runs the session's playback in the window: the video timer for normal playback, the pacing
// timer for fast and reverse play, and the pause while the window is in the background.

#include <QObject>
#include <QTimer>

#include "app/EditorSession.h"
#include "app/SessionEvents.h"
#include "gui/main/PacingTimer.h"

namespace fw {

class TPlaybackDriver : public QObject, public TSessionObserver {
    Q_OBJECT
public:
    // session must outlive the driver.
    TPlaybackDriver(TEditorSession& session, QObject* parent = nullptr);
    ~TPlaybackDriver() override;

    // The window went to the background: normal playback stops and is remembered.
    void WindowDeactivated();
    // The window is in front again: playback stopped by WindowDeactivated starts again.
    void WindowActivated();
    bool ResumesOnActivation() const { return Resume; }

    QTimer VideoTimer;
    TPacingTimer IFrameTimer;

private:
    void PlaybackChanged(TPlayMode mode) override;

    TEditorSession& Session;
    bool Resume = false;
};

} // namespace fw
