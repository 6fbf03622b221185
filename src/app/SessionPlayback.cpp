// Playback in the editor session: normal playback led by the audio clock, fast forward through
// I-frames, stepwise reverse, and stopping at the end of the material.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "preview/FrameNavigation.h"

namespace fw {

int TEditorSession::PlaybackInterval() const
{
    return Media.RateState.FrameRate > 0 ? static_cast<int>(std::lround(1000.0 / Media.RateState.FrameRate)) : 40;
}

int TEditorSession::StepPlayInterval() const
{
    return Transport.StepInterval;
}

bool TEditorSession::StartPlayMode(TPlayMode mode)
{
    // Playing goes on from the picture shown: a waiting display is opened first.
    if (Operations.Running || (!Media.IsVideoOpen && !Media.IsAudioOpen) || !ShowWaitingPicture() ||
        !Transport.Begin(mode))
        return false;
    RefreshCommandStates();
    return true;
}

void TEditorSession::EndPlayMode()
{
    Transport.Mode = TPlayMode::None;
    RefreshCommandStates();
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::None); });
}

TCommandResult TEditorSession::Play()
{
    if (Operations.Running)
        return Refuse();
    if (Transport.Position >= Transport.TimelineEnd || !StartPlayMode(TPlayMode::Normal))
        return TCommandResult::Failed();
    if (Media.IsAudioOpen) {
        if (Media.RateState.FrameDuration > 0)
            Player->Seek(Round(CurrentFrame() * Media.RateState.FrameDuration));
        Player->Play();
    }
    if (Media.IsVideoOpen)
        Window->PlayState = TPlayState::Playing;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Normal); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::FastPlay(int speed)
{
    if (Operations.Running)
        return Refuse();
    const int interval = TTransport::FastInterval(speed);
    if (interval <= 0 || !Media.IsVideoOpen || CurrentFrame() >= Media.LastI)
        return TCommandResult::Failed();
    if (!StartPlayMode(TPlayMode::Fast))
        return TCommandResult::Failed();
    Transport.StepInterval = interval;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Fast); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::ReversePlay()
{
    if (Operations.Running)
        return Refuse();
    if (!Media.IsVideoOpen || CurrentFrame() <= 0 || !StartPlayMode(TPlayMode::Reverse))
        return TCommandResult::Failed();
    Transport.StepInterval = Media.RateState.FrameRate > 0 ? static_cast<int>(1000.0 / Media.RateState.FrameRate) : 40;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Reverse); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Stop()
{
    if (Transport.Mode == TPlayMode::None)
        return TCommandResult::Failed();
    const TPlayMode was = Transport.Mode;
    Transport.Mode = TPlayMode::None;
    if (was == TPlayMode::Normal) {
        if (Media.IsVideoOpen)
            Window->PlayState = TPlayState::Paused;
        if (Media.IsAudioOpen)
            Player->Pause();
    }
    int64_t frame = CurrentFrame();
    if (!Media.IsVideoOpen && Media.IsAudioOpen && Media.RateState.FrameDuration > 0)
        frame = static_cast<int64_t>(Player->Position() / Media.RateState.FrameDuration);
    MoveTimeline(frame);
    EndPlayMode();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Rewind(bool toStart)
{
    if (Operations.Running)
        return Refuse();
    if (Transport.Mode != TPlayMode::None)
        Stop();
    if (Media.IsAudioOpen)
        Player->Stop();
    if (Media.IsVideoOpen)
        Window->PlayState = TPlayState::Stopped;
    MoveTimeline(toStart ? 0 : Transport.TimelineEnd);
    if (toStart) {
        // The tables start over from their first rows; at the end the shown frame's markers
        // have taken the cursors already.
        MarkerEditor.ChapterList->Select(1);
        if (MarkerEditor.SubtitleList->OpenState() == TOpenRowState::None)
            MarkerEditor.SubtitleList->Select(1);
        CutEditor.Cuts->Select(1);
        NotifyTables(TSessionTable::Chapters, 0, 0);
        NotifyTables(TSessionTable::Subtitles, 0, 0);
        NotifyTables(TSessionTable::Cuts, 0, 0);
    }
    RefreshCommandStates();
    return TCommandResult::Done();
}

void TEditorSession::HoldPlayback()
{
    if (Transport.Mode == TPlayMode::None)
        return;
    Stop();
    Transport.Held = true;
}

void TEditorSession::ResumeHeldPlayback()
{
    if (!Transport.Held)
        return;
    Transport.Held = false;
    Play();
}

void TEditorSession::PlaybackTick()
{
    // A tick that arrives while the last one still runs (a view handling events inside it) is
    // dropped.
    if (Transport.Mode != TPlayMode::Normal || Transport.InTick)
        return;
    Transport.InTick = true;
    const int64_t frameBefore = CurrentFrame();
    const int64_t audioNow = Media.IsAudioOpen ? Player->Position() : 0;
    bool stopRequested = false;
    if (Media.IsVideoOpen) {
        if (!Media.IsAudioOpen || Media.RateState.FrameDuration <= 0) {
            stopRequested = !Window->ShowNextFrame();
        } else {
            // Every picture up to the audio clock is shown: a video behind catches up picture by
            // picture, a video ahead waits.
            int64_t last = CurrentFrame();
            while (!stopRequested && CurrentFrame() < Transport.TimelineEnd
                   && (CurrentFrame() + 1) * Media.RateState.FrameDuration <= static_cast<double>(Player->Position())) {
                if (!Window->ShowNextFrame() || CurrentFrame() <= last)
                    stopRequested = true;
                last = CurrentFrame();
            }
        }
        Transport.Position = Transport.Clamp(CurrentFrame());
    } else if (Media.IsAudioOpen && Media.RateState.FrameDuration > 0) {
        Transport.Position = Transport.Clamp(static_cast<int64_t>(audioNow / Media.RateState.FrameDuration));
    }
    const int64_t shown = CurrentFrame();
    Transport.ShownFrame = shown;
    if (shown != frameBefore) {
        FollowMarkers(shown);
        Emit([&](TSessionObserver& o) { o.FrameShown(shown, Transport.Position); });
    }

    // The audio has ended or hangs: nothing would move the picture any more.
    bool audioEnded = false;
    if (Media.IsAudioOpen) {
        // Both are asked: the stall count goes on with every tick.
        const bool stalled = Transport.AudioStalled(audioNow);
        audioEnded = Player->State() != TPlayState::Playing;
        stopRequested = stopRequested || stalled || audioEnded;
    }
    // The audio came to its end: playback ends on one more picture, as the clock of an audio
    // that ends a little before the video never reaches the last picture's time. (A player that
    // hangs gets none: its clock says nothing about the pictures.)
    if (audioEnded && Media.IsVideoOpen && CurrentFrame() < Media.Frames - 1 && Window->ShowNextFrame() &&
        CurrentFrame() != shown) {
        Transport.Position = Transport.Clamp(CurrentFrame());
        Transport.ShownFrame = CurrentFrame();
        FollowMarkers(CurrentFrame());
        Emit([&](TSessionObserver& o) { o.FrameShown(Transport.ShownFrame, Transport.Position); });
    }
    Transport.InTick = false;
    if (stopRequested || Transport.Position >= Transport.TimelineEnd)
        Stop();
}

void TEditorSession::StepPlayTick()
{
    if (Transport.InTick || (Transport.Mode != TPlayMode::Fast && Transport.Mode != TPlayMode::Reverse))
        return;
    Transport.InTick = true;
    bool end = false;
    if (Transport.Mode == TPlayMode::Fast) {
        const int64_t next = Media.IndexTable.NextIFrame(CurrentFrame());
        if (next >= 0)
            MoveTimeline(next);
        end = next < 0 || CurrentFrame() >= Media.LastI;
    } else {
        MoveTimeline(CurrentFrame() - 1);
        end = CurrentFrame() <= 0;
    }
    Transport.InTick = false;
    if (end)
        Stop();
}

int64_t TEditorSession::FrameOfTime(int hours, int minutes, int seconds) const
{
    if (Media.RateState.FrameRate <= 0)
        return -1;
    // Read as the time-code reader reads "0h:mm:ss:000": each part rounded at the frame rate, so
    // 0:00:01 at 29.97 is frame 30, as a time code of frame 30 reads.
    char text[32];
    std::snprintf(text, sizeof text, "0%d:%02d:%02d:000", hours, minutes, seconds);
    const TTimeCode tc = ParseTimeCode(text);
    if (!tc.IsValid() || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return -1;
    const int64_t frame = TimeCodeToFrames(tc, Media.RateState.FrameRate);
    return frame >= 0 && frame < Transport.TimelineEnd ? frame : -1;
}

TCommandResult TEditorSession::ReopenAudio()
{
    if (Operations.Running)
        return Refuse();
    if (Transport.Mode != TPlayMode::None)
        Stop();
    Player->Close();
    Media.IsAudioOpen = false;
    if (!Media.Audio.empty()) {
        if (Player->Open(Media.Audio))
            Media.IsAudioOpen = true;
        else
            ShowMessage(TMessageKind::Error, Msg("ERR10"));
    }
    MoveTimeline(0);
    return TCommandResult::Done();
}

TCommandResult TEditorSession::SelectAudioBackEnd(TAudioBackEnd backEnd)
{
    if (Operations.Running)
        return Refuse();
    if (Player->BackEnd() == backEnd)
        return TCommandResult::Done();
    if (Transport.Mode != TPlayMode::None)
        Stop();
    Player->SelectBackEnd(backEnd);
    return ReopenAudio();
}

} // namespace fw
