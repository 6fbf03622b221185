#pragma once
// A 24-bit picture in memory: rows top first, three bytes per pixel (blue, green, red), no padding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "av/Picture.h"

namespace fw {

struct TBitmap24 {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    TBitmap24() = default;
    TBitmap24(int32_t w, int32_t h) : Width(w), Height(h), Pixels(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t* Row(int32_t y) { return Pixels.data() + static_cast<size_t>(y) * Width * 3; }
    const uint8_t* Row(int32_t y) const { return Pixels.data() + static_cast<size_t>(y) * Width * 3; }
};

// A decoded picture as a bitmap (its fourth bytes dropped); empty for an empty picture.
TBitmap24 BitmapFromPicture(const TPicture& picture);

} // namespace fw
