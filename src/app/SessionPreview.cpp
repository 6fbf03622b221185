// What the editor session tells about the shown frame beyond the picture: the brightness figures
// the black frame search works with, its direction, and the marker indicator.

#include "app/EditorSession.h"

namespace fw {

void TEditorSession::SetLookForEndOfBlack(bool endOfStretch)
{
    if (Operations.Running)
        return;
    Window->LastBlackResult = endOfStretch;
}

std::optional<TBrightness> TEditorSession::MeasureShownFrame(const TBlackFrameSettings& settings) const
{
    if (Operations.Running || !Media.IsVideoOpen || Window->LastPicture.Empty())
        return std::nullopt;
    int32_t bX = 0, bY = 0;
    BlackBorders(Window->LastPicture.Width, Window->LastPicture.Height, settings, bX, bY);
    return MeasureBrightness(Window->LastPicture, bX, bY, settings.Test, settings.Maximum);
}

TMarkerIndication TEditorSession::MarkerIndication() const
{
    return IndicateMarker(MarkerEditor.Markers, *CutEditor.Cuts, CurrentFrame(),
                          MarkerEditor.SubtitleList->AwaitingEnd);
}

} // namespace fw
