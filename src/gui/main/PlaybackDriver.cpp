/*
 * The session's playback events select one of two timers, whose ticks call back into the session:
 * one for normal play, the other for fast and reverse. Losing the window's focus stops normal
 * play, and Resume remembers to restart it.
 */
#include "gui/main/PlaybackDriver.h"

namespace fw {

TPlaybackDriver::TPlaybackDriver(TEditorSession& session, QObject* parent) : QObject(parent), Session(session)
{
    VideoTimer.setTimerType(Qt::PreciseTimer);
    connect(&VideoTimer, &QTimer::timeout, this, [this] { Session.PlaybackTick(); });
    connect(&IFrameTimer, &TPacingTimer::Tick, this, [this] { Session.StepPlayTick(); });
    Session.Subscribe(this);
}

TPlaybackDriver::~TPlaybackDriver()
{
    Session.Unsubscribe(this);
}

void TPlaybackDriver::PlaybackChanged(TPlayMode mode)
{
    // Both stop first, so a mode change cannot leave two timers driving the session.
    VideoTimer.stop();
    IFrameTimer.StopTimer();
    if (mode == TPlayMode::Normal)
        VideoTimer.start(Session.PlaybackInterval());
    else if (mode == TPlayMode::Fast || mode == TPlayMode::Reverse)
        IFrameTimer.Start(Session.StepPlayInterval());
}

void TPlaybackDriver::WindowDeactivated()
{
    if (Session.PlayMode() == TPlayMode::Normal) {
        Session.Stop();
        Resume = true;
    }
}

void TPlaybackDriver::WindowActivated()
{
    if (!Resume)
        return;
    // Cleared before Play, so one deactivation restarts playback only once.
    Resume = false;
    Session.Play();
}

} // namespace fw
