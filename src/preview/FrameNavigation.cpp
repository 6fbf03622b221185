/*
 * Turns a frame number into a decoder restart point and a display call: the rows give the I-frame,
 * the header list gives its byte offset, and the window decides whether a seek is needed.
 */
#include "preview/FrameNavigation.h"

namespace fw {

bool FindDecodeStart(const TFrameRowsView& rows, const THeaderList& headers, int64_t n, int64_t& keyFrame,
                     int64_t& offset)
{
    if (n < 0 || n >= rows.Count())
        return false;
    const int64_t k = rows.DecodeStart(n);
    const int32_t index = rows.FrameIndex(k);
    if (index < 0 || static_cast<size_t>(index) >= headers.size())
        return false;
    const THeaderShort& h = headers[static_cast<size_t>(index)];
    if (h.Code != PictureStartCode)
        return false;
    // The outputs are written only once every check has passed, so a failed call leaves the
    // caller's values untouched.
    keyFrame = k;
    offset = h.Offset;
    return true;
}

bool DecodeFrameAt(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers, int64_t n)
{
    // A file whose opening waits for its first picture shows nothing yet, not even frame 0.
    if (n == window.CurrentFrame && !window.OpenPending())
        return true;
    int64_t k = 0, offset = 0;
    if (!FindDecodeStart(rows, headers, n, k, offset))
        return false;
    return window.ShowFrame(offset, n, k);
}

} // namespace fw
