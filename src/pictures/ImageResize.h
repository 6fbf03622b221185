#pragma once
// Filtered two-pass rescaling of 24-bit bitmaps with the seven resampling filters of the
// ImageFilter option.

#include <cstdint>
#include <string>

#include "pictures/Bitmap24.h"

namespace fw {

enum TImageFilter : int {
    FilterBox = 0,
    FilterTriangle = 1,
    FilterHermite = 2,
    FilterBell = 3,
    FilterBSpline = 4,
    FilterLanczos3 = 5,
    FilterMitchell = 6,
};

// The kernel of a filter at x (0 outside its support) and its support radius.
double FilterValue(int filter, double x);
double FilterSupport(int filter);
// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
const char* FilterName(int filter);
// The index of a name (case-insensitive); -1 when unknown.
int FilterByName(const std::string& name);
// An ImageFilter value outside 0..6 becomes Lanczos3.
int ValidImageFilter(int filter);

// Resamples source into a destination of the wanted size: each destination column, then each
// row, is the normalised weighted sum of the source pixels under the filter centred on the
// mapped position; reducing widens the filter by the reduction factor. Source positions outside
// the picture are mirrored back in. Throws std::runtime_error("Source bitmap too small") for a
// source without pixels; a destination without pixels stays empty.
void ResizeImage(const TBitmap24& source, TBitmap24& destination, int filter, double support);
// The same with the filter's own support.
TBitmap24 ResizeImage(const TBitmap24& source, int32_t width, int32_t height, int filter);

} // namespace fw
