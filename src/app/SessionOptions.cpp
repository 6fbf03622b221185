// Options of the editor that change how the open video is shown: the fixed frame rate.

#include "app/EditorSession.h"
#include "app/SessionInternals.h"

namespace fw {

void TEditorSession::SetFixedFrameRate(bool use, int itemIndex)
{
    TFrameRateState& rates = Media.RateState;
    if (rates.UseFixedFrameRate == use && rates.FixedFrameRateIndex == itemIndex)
        return;
    rates.UseFixedFrameRate = use;
    rates.ChooseFixedFrameRate(itemIndex);
    // The time codes on view follow at once; the frame itself stays.
    if (Media.IsVideoOpen || Media.IsAudioOpen) {
        const int64_t shown = Transport.ShownFrame;
        Emit([&](TSessionObserver& o) { o.FrameShown(shown, Transport.Position); });
    }
}

} // namespace fw
