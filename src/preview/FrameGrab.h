#pragma once
// Captures taken from the picture as the display presents it: the video area, black, with the
// last picture stretched into DisplayRect, cut to the capture mode.

#include <cstdint>

#include "pictures/Bitmap24.h"
#include "pictures/FrameCapture.h"
#include "preview/Mpeg2Window.h"

namespace fw {

// The whole video area as presented. Without a picture the area is black.
TBitmap24 PresentedVideoArea(const TMpeg2Window& window);
// The same for a picture of the video's size (rows top first) in place of the last one decoded.
TBitmap24 PresentedVideoArea(const TMpeg2Window& window, const TBitmap24& picture);
// The columns of the capture mode taken out of a presented area.
TBitmap24 CropCaptureColumns(const TBitmap24& area, TCaptureMode mode);
TBitmap24 CaptureVideoArea(const TMpeg2Window& window, TCaptureMode mode);
// The same for a picture kept as decoded (a chapter's picture): what the display would have
// captured when it showed that picture.
TBitmap24 CaptureVideoArea(const TMpeg2Window& window, const TBitmap24& picture, TCaptureMode mode);
// CaptureVideoArea in the mode for the aspect code, resized to width x height.
TBitmap24 CaptureFrameImage(const TMpeg2Window& window, int aspectCode, int32_t width, int32_t height, int filter);

} // namespace fw
