/*
 * Rebuilds in memory what the video area of the window shows, then cuts it to the columns of a
 * capture mode and can scale the result to a requested size. The window supplies the geometry; the
 * picture is either its LastPicture or one passed in. Cropping comes before the final scaling, so
 * the capture columns are counted in video area pixels.
 */
#include "preview/FrameGrab.h"

#include <algorithm>
#include <cstring>

#include "pictures/ImageResize.h"

namespace fw {

TBitmap24 PresentedVideoArea(const TMpeg2Window& window)
{
    return PresentedVideoArea(window, BitmapFromPicture(window.LastPicture));
}

TBitmap24 PresentedVideoArea(const TMpeg2Window& window, const TBitmap24& picture)
{
    const TDisplayRect& area = window.VideoArea;
    TBitmap24 out(std::max(area.Width, 0), std::max(area.Height, 0));
    const TDisplayRect& d = window.DisplayRect;
    if (picture.Width <= 0 || picture.Height <= 0 || picture.Pixels.empty() || d.Width <= 0 || d.Height <= 0 ||
        out.Pixels.empty())
        return out;
    // The screen's stretch blit is bilinear.
    const TBitmap24 shown = ResizeImage(picture, d.Width, d.Height, FilterTriangle);
    // DisplayRect may be larger than the area or stick out of it. With area width 720, Left 0, and
    // a display rectangle at -20 that is 760 wide, ox is -20, and columns 20 to 739 land on 0 to
    // 719.
    const int32_t ox = d.Left - area.Left, oy = d.Top - area.Top;
    for (int32_t y = 0; y < shown.Height; ++y) {
        const int32_t ty = oy + y;
        if (ty < 0 || ty >= out.Height)
            continue;
        const int32_t x0 = std::max(0, -ox), x1 = std::min(shown.Width, out.Width - ox);
        if (x1 > x0)
            std::memcpy(out.Row(ty) + 3 * (ox + x0), shown.Row(y) + 3 * x0, static_cast<size_t>(x1 - x0) * 3);
    }
    return out;
}

TBitmap24 CaptureVideoArea(const TMpeg2Window& window, TCaptureMode mode)
{
    return CropCaptureColumns(PresentedVideoArea(window), mode);
}

TBitmap24 CaptureVideoArea(const TMpeg2Window& window, const TBitmap24& picture, TCaptureMode mode)
{
    return CropCaptureColumns(PresentedVideoArea(window, picture), mode);
}

TBitmap24 CropCaptureColumns(const TBitmap24& area, TCaptureMode mode)
{
    int32_t left = 0, width = 0;
    // The row copies below rely on left + width staying within area.Width.
    CaptureColumns(mode, area.Width, left, width);
    TBitmap24 out(width, area.Height);
    for (int32_t y = 0; y < area.Height; ++y)
        std::memcpy(out.Row(y), area.Row(y) + 3 * left, static_cast<size_t>(width) * 3);
    return out;
}

TBitmap24 CaptureFrameImage(const TMpeg2Window& window, int aspectCode, int32_t width, int32_t height, int filter)
{
    return ResizeImage(CaptureVideoArea(window, CaptureModeForAspect(aspectCode)), width, height,
                       ValidImageFilter(filter));
}

} // namespace fw
