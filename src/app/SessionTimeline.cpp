// Moving through the open video in the editor session: the timeline, steps and I-frame steps,
// and the frame display.

#include <algorithm>

#include "app/EditorSession.h"
#include "preview/FrameNavigation.h"

namespace fw {

void TEditorSession::SetLastFrame(int64_t frame)
{
    TimelineEnd = frame;
}

TCommandResult TEditorSession::SetTimelinePosition(int64_t frame)
{
    if (Running)
        return Refuse();
    MoveTimeline(frame);
    return TCommandResult::Done();
}

void TEditorSession::MoveTimeline(int64_t frame)
{
    Position = std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, TimelineEnd));
    ShowTimelineFrame(Position);
    RefreshCommandStates();
}

void TEditorSession::ShowTimelineFrame(int64_t frame)
{
    if (frame == 0 || frame == TimelineEnd)
        Window->LastBlackResult = false;
    if (IsVideoOpen) {
        if (frame >= Frames) {
            // Past the video's last frame (a longer audio): the timeline is cut back.
            frame = Frames - 1;
            SetLastFrame(frame);
            Position = frame;
        }
        DecodeFrameAt(*Window, IndexTable, Headers, frame);
    }
    // Fast play is silent: the audio stays where it was.
    if (IsAudioOpen && RateState.FrameDuration > 0 && Mode != TPlayMode::Fast) {
        const int64_t t = Round(frame * RateState.FrameDuration);
        if (t < AudioMs)
            Player->Seek(t);
        else
            Player->Seek(Round((Round(AudioMs / RateState.FrameDuration) - 1) * RateState.FrameDuration));
    }
    const int64_t shown = IsVideoOpen ? Window->CurrentFrame : Position;
    ShownFrame = shown;
    if (IsVideoOpen || IsAudioOpen)
        Markers.RefreshPendingMarks(shown);
    // The grids follow the video.
    FollowMarkers(shown);
    Emit([&](TSessionObserver& o) { o.FrameShown(shown, Position); });
}

TCommandResult TEditorSession::StepForward()
{
    if (Position >= TimelineEnd)
        return TCommandResult::Failed();
    return SetTimelinePosition(Position + 1);
}

TCommandResult TEditorSession::StepBack()
{
    if (Position <= 0)
        return TCommandResult::Failed();
    return SetTimelinePosition(Position - 1);
}

TCommandResult TEditorSession::IFrameStepForward()
{
    if (Position >= TimelineEnd)
        return TCommandResult::Failed();
    const int64_t next = IndexTable.NextIFrame(Position);
    return next < 0 ? TCommandResult::Failed() : SetTimelinePosition(next);
}

TCommandResult TEditorSession::IFrameStepBack()
{
    if (Position < 1)
        return TCommandResult::Failed();
    const int64_t previous = IndexTable.PreviousIFrame(Position);
    return previous < 0 ? TCommandResult::Failed() : SetTimelinePosition(previous);
}

TCommandResult TEditorSession::GoToNearestIFrame()
{
    if (IndexTable.Empty())
        return TCommandResult::Failed();
    return SetTimelinePosition(IndexTable.NearestIFrame(CurrentFrame()));
}

TCommandResult TEditorSession::GoToFirstFrame()
{
    return SetTimelinePosition(0);
}

TCommandResult TEditorSession::GoToLastFrame()
{
    return SetTimelinePosition(TimelineEnd);
}

TCommandResult TEditorSession::GoToStartFrame()
{
    if (Markers.PendingStart >= 0)
        return SetTimelinePosition(Markers.PendingStart);
    if (const auto row = Markers.RowAt(CurrentFrame()))
        return SetTimelinePosition(row->FrameStart);
    return TCommandResult::Failed();
}

TCommandResult TEditorSession::GoToEndFrame()
{
    if (Markers.PendingEnd >= 0)
        return SetTimelinePosition(Markers.PendingEnd);
    if (const auto row = Markers.RowAt(CurrentFrame()))
        return SetTimelinePosition(row->FrameEnd);
    return TCommandResult::Failed();
}

void TEditorSession::SetVideoArea(const TDisplayRect& area)
{
    Window->SetDisplayGeometry(Frames > 0 ? &Sequence : nullptr, area, 1.0);
}

void TEditorSession::RedrawFrame()
{
    if (!Running)
        Window->RedrawFrame();
}

} // namespace fw
