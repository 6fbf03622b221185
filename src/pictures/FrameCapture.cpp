/*
 * Works out the size, source columns and file name of a saved picture and writes it as a JPEG.
 * SaveChapterImage takes the path through all size steps: CaptureImageSize gives the full size,
 * ChapterImageSize divides it, and SaveResizedJpeg scales and writes.
 */
#include "pictures/FrameCapture.h"

#include <cstdio>

#include "pictures/ImageResize.h"
#include "pictures/JpegFile.h"

namespace fw {

TCaptureMode CaptureModeForAspect(int aspectCode)
{
    return aspectCode == 2 ? cm4x3From16x9BMP : CaptureWholeArea;
}

void CaptureColumns(TCaptureMode mode, int32_t areaWidth, int32_t& left, int32_t& width)
{
    if (mode == cm4x3From16x9BMP) {
        // Both margins are equal, so an odd spare column stays in the picture: a width of 10
        // leaves 10 - 7 = 3 spare, giving left 1 and width 8.
        const int32_t b = (areaWidth - (areaWidth * 3 / 4)) / 2;
        left = b;
        width = areaWidth - 2 * b;
    } else {
        left = 0;
        width = areaWidth;
    }
}

TImageSize CaptureImageSize(int aspectCode, int32_t pictureWidth, int32_t pictureHeight)
{
    if (aspectCode == 2)
        return {720, 540};
    if (aspectCode >= 3)
        return {960, 540};
    return {pictureWidth, pictureHeight};
}

TImageSize ChapterImageSize(int aspectCode, int32_t pictureWidth, int32_t pictureHeight, int sizeOption)
{
    const TImageSize full = CaptureImageSize(aspectCode, pictureWidth, pictureHeight);
    // Option 3 gives 1 << 3 = 8. The division drops fractions, so 720 x 540 becomes 90 x 67.
    const int divisor = (sizeOption >= 0 && sizeOption <= 3) ? (1 << sizeOption) : 1;
    return {full.Width / divisor, full.Height / divisor};
}

std::string SuggestedCaptureName(const std::string& videoPath, int64_t frame)
{
    std::string base = videoPath;
    const auto slash = base.find_last_of('/');
    const auto dot = base.find_last_of('.');
    // A dot before the last slash belongs to a folder name and must stay.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    char digits[32];
    // Six is a minimum: frame 1234567 keeps its seven digits.
    std::snprintf(digits, sizeof digits, "_%6.6lld", static_cast<long long>(frame));
    return base + digits;
}

void SaveResizedJpeg(const TBitmap24& bitmap, int32_t width, int32_t height, const std::string& fileName, int filter)
{
    filter = ValidImageFilter(filter);
    SaveJpeg(ResizeImage(bitmap, width, height, filter), fileName, 100);
}

void SaveChapterImage(const TBitmap24& bitmap, const std::string& fileName, int aspectCode, int32_t pictureWidth,
                      int32_t pictureHeight, int sizeOption, int filter)
{
    const TImageSize size = ChapterImageSize(aspectCode, pictureWidth, pictureHeight, sizeOption);
    SaveResizedJpeg(bitmap, size.Width, size.Height, fileName, filter);
}

} // namespace fw
