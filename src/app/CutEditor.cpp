/*
 * Decides which cut marks a frame may take, from its index row, the cut options and the mode.
 */
#include "app/CutEditor.h"

#include "app/OpenedMedia.h"

namespace fw {

TCutEditor::TMarks TCutEditor::MarksAt(const TOpenedMedia& media, int64_t p, int64_t timelineEnd) const
{
    TMarks m;
    if (media.IsVideoOpen) {
        const TFrameIndexRow* r = media.IndexTable.Find(p);
        // The row is tested for null before its type is read; a position without one takes no
        // mark.
        if (!media.PastMaterial(p) && p < timelineEnd && r) {
            if (r->FrameType == TFrameType::I || Cuts->Options.CutExactFrames) {
                m.Start = m.End = true;
            } else if (r->FrameType == TFrameType::P && !Cuts->Options.CutOnIFramesOnly) {
                // TrimMode picks exactly one mark here.
                m.Start = Cuts->TrimMode();
                m.End = !Cuts->TrimMode();
            }
        }
    } else if (media.IsAudioOpen) {
        m.Start = m.End = true;
    }
    return m;
}

} // namespace fw
