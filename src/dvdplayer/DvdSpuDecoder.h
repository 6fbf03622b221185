#pragma once
// DVD sub-pictures: assembles the units of one sub-picture stream from its packets, decodes their
// run-length coded fields and control sequences, and paints them (with a menu button's highlight
// colours where a button stands) over a picture. Qt-free; no outside library.

#include <array>
#include <cstdint>
#include <vector>

namespace fw {

// One decoded sub-picture unit: 2-bit pixel codes over its display area, and the palette indexes
// and contrasts (0 clear to 15 opaque) of the four codes.
struct TSpuImage {
    int X = 0, Y = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Codes;              // Width * Height codes 0 to 3, row after row
    std::array<uint8_t, 4> Colour{};
    std::array<uint8_t, 4> Contrast{};
    int64_t PtsMs = -1;                      // the unit's presentation time; -1 none given
    int64_t StartMs = 0;                     // shown from PtsMs + StartMs
    int64_t StopMs = -1;                     // hidden from PtsMs + StopMs; -1 until the next unit
    bool Forced = false;                     // shown even when sub-pictures are off (menus)
    bool Valid() const { return Width > 0 && Height > 0; }
};

// A button drawn in its selected or activated colours: the rectangle (inclusive corners) and a
// button colour word (bits 31-16 palette indexes, 15-0 contrasts, codes 3 to 0 from the top down).
struct TSpuHighlight {
    int X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;
    uint32_t Colours = 0;
};

class TDvdSpuDecoder {
public:
    // Takes the payload of one sub-picture packet (after its sub-stream number). ptsMs is the
    // packet's presentation time (-1 none); the first packet of a unit gives the unit's. Returns
    // true when the packet completed a unit that decoded (Image() holds it). A damaged unit is
    // dropped and counted; the decoder waits for the next unit's start.
    bool Feed(const uint8_t* data, int size, int64_t ptsMs);
    // Decodes one whole unit; false (Image() untouched) when it is damaged.
    bool DecodeUnit(const uint8_t* unit, int size, int64_t ptsMs);
    const TSpuImage& Image() const { return Last; }
    void Clear() { Last = {}; Pending.clear(); }
    int Errors() const { return ErrorCount; }

private:
    std::vector<uint8_t> Pending;
    int64_t PendingPts = -1;
    TSpuImage Last;
    int ErrorCount = 0;
};

// The colour of a palette entry 0x00YYCrCb as 0xAARRGGBB with alpha from contrast (0 to 15).
uint32_t SpuColour(uint32_t yCrCb, int contrast);

// Paints image over the 0xAARRGGBB picture (width * height), its codes mixed by their contrasts;
// inside highlight's rectangle the highlight's colours stand for the unit's.
void PaintSpu(const TSpuImage& image, const std::array<uint32_t, 16>& palette, const TSpuHighlight* highlight,
              uint32_t* picture, int width, int height);

} // namespace fw
