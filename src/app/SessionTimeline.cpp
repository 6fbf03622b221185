// Moving through the open video in the editor session: the timeline, steps and I-frame steps,
// and the frame display.

#include <algorithm>

#include "app/EditorSession.h"
#include "preview/FrameNavigation.h"

namespace fw {

void TEditorSession::SetLastFrame(int64_t frame)
{
    Transport.TimelineEnd = frame;
}

// Refused while an operation runs, because the worker may be replacing the tables that the display
// reads. The step and go-to commands below rely on this check and make none of their own.
TCommandResult TEditorSession::SetTimelinePosition(int64_t frame)
{
    if (Operations.Running)
        return Refuse();
    MoveTimeline(frame);
    return TCommandResult::Done();
}

// Gives the I-frame found backward from the clamped frame and moves nothing. A frame with no row
// in the index, or with no I-frame behind it, comes back clamped but otherwise as asked.
int64_t TEditorSession::ScrubFrame(int64_t frame) const
{
    frame = Transport.Clamp(frame);
    if (!Media.IsVideoOpen || frame >= Media.IndexTable.RowCount())
        return frame;
    const int64_t key = TFrameRowsView(Media.IndexTable).FindReferenceBackward(TFrameType::I, frame);
    return key >= 0 ? key : frame;
}

// The position is stored before it is shown, since ShowTimelineFrame may cut it back; the command
// states come last so that they are worked out from the final position.
void TEditorSession::MoveTimeline(int64_t frame)
{
    Transport.Position = Transport.Clamp(frame);
    ShowTimelineFrame(Transport.Position);
    RefreshCommandStates();
}

void TEditorSession::ShowTimelineFrame(int64_t frame)
{
    // At either end the black search direction is reset. The test uses the timeline end as it
    // stood before the cut below.
    if (frame == 0 || frame == Transport.TimelineEnd)
        Window->LastBlackResult = false;
    if (Media.IsVideoOpen) {
        if (frame >= Media.Frames) {
            // Past the video's last frame (a longer audio): the timeline is cut back.
            frame = Media.Frames - 1;
            // With 500 video frames a request for 520 becomes 499; the timeline end and the
            // position both follow, so the seek and the observers below work with 499.
            SetLastFrame(frame);
            Transport.Position = frame;
        }
        // A display whose opening waits (PicturesOnDemand) is opened by the first reader of
        // a picture, at the position it then has.
        if (!Window->OpenPending())
            DecodeFrameAt(*Window, Media.IndexTable, Media.Headers, frame);
    }
    // Fast play is silent: the audio stays where it was.
    if (Media.IsAudioOpen && Media.RateState.FrameDuration > 0 && Transport.Mode != TPlayMode::Fast) {
        // At 40 ms a frame, frame 250 seeks to 10000 ms. If the audio lasts just 9000 ms, the
        // player goes to the time of the last audio frame instead.
        const int64_t t = Round(frame * Media.RateState.FrameDuration);
        if (t < Media.AudioMs)
            Player->Seek(t);
        else
            Player->Seek(Round((Media.AudioFrameCount() - 1) * Media.RateState.FrameDuration));
    }
    // The display's own frame counts once it is open, as it can differ from the one asked for;
    // otherwise the position stands in.
    const int64_t shown = Media.IsVideoOpen && !Window->OpenPending() ? Window->CurrentFrame : Transport.Position;
    Transport.ShownFrame = shown;
    if (Media.IsVideoOpen || Media.IsAudioOpen)
        MarkerEditor.Markers.RefreshPendingMarks(shown);
    // The grids follow the video.
    FollowMarkers(shown);
    Emit([&](TSessionObserver& o) { o.FrameShown(shown, Transport.Position); });
}

TCommandResult TEditorSession::StepForward()
{
    // Checked here because SetTimelinePosition would clamp the step and still answer Done.
    if (Transport.Position >= Transport.TimelineEnd)
        return TCommandResult::Failed();
    return SetTimelinePosition(Transport.Position + 1);
}

TCommandResult TEditorSession::StepBack()
{
    if (Transport.Position <= 0)
        return TCommandResult::Failed();
    return SetTimelinePosition(Transport.Position - 1);
}

TCommandResult TEditorSession::IFrameStepForward()
{
    if (Transport.Position >= Transport.TimelineEnd)
        return TCommandResult::Failed();
    const int64_t next = Media.IndexTable.NextIFrame(Transport.Position);
    // A negative answer means that no further I-frame exists; the position then stays.
    return next < 0 ? TCommandResult::Failed() : SetTimelinePosition(next);
}

TCommandResult TEditorSession::IFrameStepBack()
{
    if (Transport.Position < 1)
        return TCommandResult::Failed();
    const int64_t previous = Media.IndexTable.PreviousIFrame(Transport.Position);
    return previous < 0 ? TCommandResult::Failed() : SetTimelinePosition(previous);
}

TCommandResult TEditorSession::GoToNearestIFrame()
{
    if (Media.IndexTable.Empty())
        return TCommandResult::Failed();
    return SetTimelinePosition(Media.IndexTable.NearestIFrame(CurrentFrame()));
}

TCommandResult TEditorSession::GoToFirstFrame()
{
    return SetTimelinePosition(0);
}

TCommandResult TEditorSession::GoToLastFrame()
{
    return SetTimelinePosition(Transport.TimelineEnd);
}

TCommandResult TEditorSession::GoToStartFrame()
{
    // A pending start goes first (negative means unset), then the marker row at the current frame.
    // With neither, nothing moves.
    if (MarkerEditor.Markers.PendingStart >= 0)
        return SetTimelinePosition(MarkerEditor.Markers.PendingStart);
    if (const auto row = MarkerEditor.Markers.RowAt(CurrentFrame()))
        return SetTimelinePosition(row->FrameStart);
    return TCommandResult::Failed();
}

TCommandResult TEditorSession::GoToEndFrame()
{
    if (MarkerEditor.Markers.PendingEnd >= 0)
        return SetTimelinePosition(MarkerEditor.Markers.PendingEnd);
    if (const auto row = MarkerEditor.Markers.RowAt(CurrentFrame()))
        return SetTimelinePosition(row->FrameEnd);
    return TCommandResult::Failed();
}

void TEditorSession::SetVideoArea(const TDisplayRect& area)
{
    Window->SetDisplayGeometry(Media.Frames > 0 ? &Media.Sequence : nullptr, area, 1.0);
}

void TEditorSession::RedrawFrame()
{
    if (!Operations.Running)
        Window->RedrawFrame();
}

} // namespace fw
