// Playback in the editor session: normal playback led by the audio clock, fast forward through
// I-frames, stepwise reverse, and stopping at the end of the material.

#include <algorithm>
#include <cmath>

#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "preview/FrameNavigation.h"

namespace fw {

namespace {
// Ticks in a row without the audio position moving after which playback counts as stalled.
constexpr int StalledTickLimit = 12;
// Fast play intervals by speed.
struct TSpeedInterval {
    int Speed;
    int IntervalMs;
};
constexpr TSpeedInterval FastSpeeds[] = {{2, 250}, {4, 125}, {8, 63}, {16, 31}, {32, 16}};
} // namespace

int TEditorSession::PlaybackInterval() const
{
    return RateState.FrameRate > 0 ? static_cast<int>(std::lround(1000.0 / RateState.FrameRate)) : 40;
}

int TEditorSession::StepPlayInterval() const
{
    return StepInterval;
}

bool TEditorSession::StartPlayMode(TPlayMode mode)
{
    if (Running || Mode != TPlayMode::None || (!IsVideoOpen && !IsAudioOpen))
        return false;
    Mode = mode;
    InTick = false;
    LastTickAudio = -1;
    StalledTicks = 0;
    RefreshCommandStates();
    return true;
}

void TEditorSession::EndPlayMode()
{
    Mode = TPlayMode::None;
    RefreshCommandStates();
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::None); });
}

TCommandResult TEditorSession::Play()
{
    if (Running)
        return Refuse();
    if (Position >= TimelineEnd || !StartPlayMode(TPlayMode::Normal))
        return TCommandResult::Failed();
    if (IsAudioOpen) {
        if (RateState.FrameDuration > 0)
            Player->Seek(Round(CurrentFrame() * RateState.FrameDuration));
        Player->Play();
    }
    if (IsVideoOpen)
        Window->PlayState = TPlayState::Playing;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Normal); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::FastPlay(int speed)
{
    if (Running)
        return Refuse();
    const auto it = std::find_if(std::begin(FastSpeeds), std::end(FastSpeeds),
                                 [&](const TSpeedInterval& s) { return s.Speed == speed; });
    if (it == std::end(FastSpeeds) || !IsVideoOpen || CurrentFrame() >= LastI)
        return TCommandResult::Failed();
    if (!StartPlayMode(TPlayMode::Fast))
        return TCommandResult::Failed();
    StepInterval = it->IntervalMs;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Fast); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::ReversePlay()
{
    if (Running)
        return Refuse();
    if (!IsVideoOpen || CurrentFrame() <= 0 || !StartPlayMode(TPlayMode::Reverse))
        return TCommandResult::Failed();
    StepInterval = RateState.FrameRate > 0 ? static_cast<int>(1000.0 / RateState.FrameRate) : 40;
    Emit([](TSessionObserver& o) { o.PlaybackChanged(TPlayMode::Reverse); });
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Stop()
{
    if (Mode == TPlayMode::None)
        return TCommandResult::Failed();
    const TPlayMode was = Mode;
    Mode = TPlayMode::None;
    if (was == TPlayMode::Normal) {
        if (IsVideoOpen)
            Window->PlayState = TPlayState::Paused;
        if (IsAudioOpen)
            Player->Pause();
    }
    int64_t frame = CurrentFrame();
    if (!IsVideoOpen && IsAudioOpen && RateState.FrameDuration > 0)
        frame = static_cast<int64_t>(Player->Position() / RateState.FrameDuration);
    MoveTimeline(frame);
    EndPlayMode();
    return TCommandResult::Done();
}

TCommandResult TEditorSession::Rewind(bool toStart)
{
    if (Running)
        return Refuse();
    if (Mode != TPlayMode::None)
        Stop();
    if (IsVideoOpen)
        Window->PlayState = TPlayState::Stopped;
    MoveTimeline(toStart ? 0 : TimelineEnd);
    return TCommandResult::Done();
}

void TEditorSession::PlaybackTick()
{
    // A tick that arrives while the last one still runs (a view handling events inside it) is
    // dropped.
    if (Mode != TPlayMode::Normal || InTick)
        return;
    InTick = true;
    const int64_t frameBefore = CurrentFrame();
    const int64_t audioNow = IsAudioOpen ? Player->Position() : 0;
    bool stopRequested = false;
    if (IsVideoOpen) {
        if (!IsAudioOpen || RateState.FrameDuration <= 0) {
            stopRequested = !Window->ShowNextFrame();
        } else {
            // Every picture up to the audio clock is shown: a video behind catches up picture by
            // picture, a video ahead waits.
            int64_t last = CurrentFrame();
            while (!stopRequested && CurrentFrame() < TimelineEnd
                   && (CurrentFrame() + 1) * RateState.FrameDuration <= static_cast<double>(Player->Position())) {
                if (!Window->ShowNextFrame() || CurrentFrame() <= last)
                    stopRequested = true;
                last = CurrentFrame();
            }
        }
        Position = std::clamp<int64_t>(CurrentFrame(), 0, TimelineEnd);
    } else if (IsAudioOpen && RateState.FrameDuration > 0) {
        Position = std::clamp<int64_t>(static_cast<int64_t>(audioNow / RateState.FrameDuration), 0, TimelineEnd);
    }
    const int64_t shown = CurrentFrame();
    ShownFrame = shown;
    if (shown != frameBefore) {
        FollowMarkers(shown);
        Emit([&](TSessionObserver& o) { o.FrameShown(shown, Position); });
    }

    // The audio has ended or hangs: nothing would move the picture any more.
    if (IsAudioOpen) {
        StalledTicks = audioNow == LastTickAudio ? StalledTicks + 1 : 0;
        LastTickAudio = audioNow;
        if (StalledTicks >= StalledTickLimit || Player->State() != TPlayState::Playing)
            stopRequested = true;
    }
    InTick = false;
    if (stopRequested || Position >= TimelineEnd)
        Stop();
}

void TEditorSession::StepPlayTick()
{
    if (InTick || (Mode != TPlayMode::Fast && Mode != TPlayMode::Reverse))
        return;
    InTick = true;
    bool end = false;
    if (Mode == TPlayMode::Fast) {
        const int64_t next = IndexTable.NextIFrame(CurrentFrame());
        if (next >= 0)
            MoveTimeline(next);
        end = next < 0 || CurrentFrame() >= LastI;
    } else {
        MoveTimeline(CurrentFrame() - 1);
        end = CurrentFrame() <= 0;
    }
    InTick = false;
    if (end)
        Stop();
}

int64_t TEditorSession::FrameOfTime(int hours, int minutes, int seconds) const
{
    if (RateState.FrameRate <= 0)
        return -1;
    const double ms = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0;
    const auto frame = static_cast<int64_t>(std::floor(ms * RateState.FrameRate / 1000.0 + 1e-9));
    return frame < TimelineEnd ? frame : -1;
}

TCommandResult TEditorSession::ReopenAudio()
{
    if (Running)
        return Refuse();
    if (Mode != TPlayMode::None)
        Stop();
    Player->Close();
    IsAudioOpen = false;
    if (!Audio.empty()) {
        if (Player->Open(Audio))
            IsAudioOpen = true;
        else
            ShowMessage(TMessageKind::Error, Msg("ERR10"));
    }
    MoveTimeline(0);
    return TCommandResult::Done();
}

TCommandResult TEditorSession::SelectAudioBackEnd(TAudioBackEnd backEnd)
{
    if (Running)
        return Refuse();
    if (Player->BackEnd() == backEnd)
        return TCommandResult::Done();
    if (Mode != TPlayMode::None)
        Stop();
    Player->SelectBackEnd(backEnd);
    return ReopenAudio();
}

} // namespace fw
