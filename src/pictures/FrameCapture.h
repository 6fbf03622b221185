#pragma once
// Sizes, crops and names of frame captures and chapter images.

#include <cstdint>
#include <string>

#include "pictures/Bitmap24.h"

namespace fw {

struct TImageSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TImageSize&) const = default;
};

enum TCaptureMode : int {
    CaptureWholeArea = 0,
    cm4x3From16x9BMP = 1,   // the centre three quarters of the area's width
};

// The centre three quarters for a 4:3 video (aspect code 2), else the whole area.
TCaptureMode CaptureModeForAspect(int aspectCode);

// The columns a mode takes from an area w pixels wide: left offset and width.
void CaptureColumns(TCaptureMode mode, int32_t areaWidth, int32_t& left, int32_t& width);

// The capture button's JPEG size and the chapter image size "Full" for an aspect code: 720 x 540
// for 4:3, 960 x 540 for 16:9 and wider, the picture's own size for codes 0 and 1.
TImageSize CaptureImageSize(int aspectCode, int32_t pictureWidth, int32_t pictureHeight);

// ChapterImageSize 0 "Full", 1 "Half", 2 "Quarter", 3 "Eighth": the full size divided by 1, 2, 4, 8.
// Other values are taken as "Full".
TImageSize ChapterImageSize(int aspectCode, int32_t pictureWidth, int32_t pictureHeight, int sizeOption);

// "movie.m2v" and frame 1234 give "movie_001234": the path without its extension and the frame
// as six digits with leading zeros.
std::string SuggestedCaptureName(const std::string& videoPath, int64_t frame);

// Resizes bitmap to width x height with the filter and writes it as a JPEG of quality 100.
void SaveResizedJpeg(const TBitmap24& bitmap, int32_t width, int32_t height, const std::string& fileName,
                     int filter);

// A chapter image: the size for the aspect code and ChapterImageSize, then SaveResizedJpeg.
void SaveChapterImage(const TBitmap24& bitmap, const std::string& fileName, int aspectCode, int32_t pictureWidth,
                      int32_t pictureHeight, int sizeOption, int filter);

} // namespace fw
