#pragma once
// A decoded picture as a value, shared by the decoder (src/av), the frame display (src/preview),
// captures (src/pictures) and the window (src/gui), which paints it as a QImage of
// Format_RGB32 without converting it. No libav and no Qt here.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fw {

struct TPicture {
    int32_t Width = 0;    // pixels
    int32_t Height = 0;   // pixels
    int32_t Stride = 0;   // bytes from one row to the next, at least 4 x Width
    // Width to height of the picture as shown (4/3, 16/9, or Width / Height for square
    // samples); 0 when the stream does not say.
    double DisplayAspect = 0;
    // Height rows of Stride bytes, top row first; four bytes a pixel: blue, green, red, 255.
    // Copies of a picture share the pixels: a writer changes them only while it holds the one
    // copy (see Writable), so a copy handed on never changes under its holder.
    std::shared_ptr<uint8_t[]> Pixels;

    bool Empty() const { return !Pixels || Width <= 0 || Height <= 0; }
    const uint8_t* Row(int32_t y) const { return Pixels.get() + static_cast<ptrdiff_t>(Stride) * y; }

    // Rows are padded to whole 64-byte lines, and a little more follows the last row: a converter
    // that writes whole blocks of pixels stays inside the buffer.
    static int32_t StrideFor(int32_t width) { return (width * 4 + 63) & ~63; }
    static constexpr size_t Slack = 256;

    // The pixels made ready for writing a picture of that size: kept when this is their only
    // holder and the size is the same, fresh (contents undefined) otherwise. Null for an empty size.
    uint8_t* Writable(int32_t width, int32_t height)
    {
        if (width <= 0 || height <= 0) {
            *this = TPicture{};
            return nullptr;
        }
        if (!Pixels || Pixels.use_count() != 1 || width != Width || height != Height) {
            Stride = StrideFor(width);
            Pixels = std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(Stride) * height + Slack);
        }
        Width = width;
        Height = height;
        return Pixels.get();
    }
};

} // namespace fw
