// libFuzzer target (scripts/fuzz.sh): the DVD player's sub-picture decoder. The input is a run of
// sub-picture packets, each a big-endian 16-bit length and its payload, fed as a VOB's packets
// are; every unit decoded is painted over a small picture with a button highlight the first
// bytes give. A second pass decodes the whole input (after those bytes) as one unit.
//   bytes 0-7  the highlight rectangle (x0, y0, x1, y1, each 16 bits) and then the packets

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dvdplayer/DvdSpuDecoder.h"

using fwfuzz::Check;

namespace {

void Paint(const fw::TSpuImage& image, const fw::TSpuHighlight& highlight)
{
    Check(image.Width > 0 && image.Height > 0 && image.Width <= 4096 && image.Height <= 4096, "a unit's size");
    Check(image.Codes.size() == size_t(image.Width) * size_t(image.Height), "a code per pixel");
    for (uint8_t c : image.Codes)
        Check(c < 4, "pixel codes 0 to 3");
    std::array<uint32_t, 16> palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = 0x108080u + uint32_t(i) * 0x0F0000u;
    // A picture smaller than the unit's area, so that painting must clip.
    const int width = 360, height = 288;
    std::vector<uint32_t> picture(size_t(width) * height, 0xFF000000u);
    fw::PaintSpu(image, palette, &highlight, picture.data(), width, height);
    fw::PaintSpu(image, palette, nullptr, picture.data(), width, height);
}

// Seeds: the sub-picture packets of the fixed volume's menu VOB (its buttons), each prefixed
// with its length, after the rectangle of the first button.
void MakeSeeds(const char* folder)
{
    const char* dir = std::getenv("FW_FUZZ_STREAMS");
    Check(dir != nullptr, "FW_FUZZ_STREAMS names the fixed streams");
    const std::string vob = fwfuzz::ReadBytes(std::string(dir) + "/dvd/VIDEO_TS/VIDEO_TS.VOB");
    std::string seed("\x00\x14\x00\x14\x00\x96\x00\x3c", 8);
    for (size_t pack = 0; pack + 2048 <= vob.size(); pack += 2048) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(vob.data()) + pack;
        const size_t pes = 14 + (b[13] & 7);
        if (pes + 10 > 2048 || b[pes] != 0 || b[pes + 1] != 0 || b[pes + 2] != 1 || b[pes + 3] != 0xBD)
            continue;
        const size_t end = std::min<size_t>(2048, pes + 6 + (b[pes + 4] << 8 | b[pes + 5]));
        const size_t payload = pes + 9 + b[pes + 8];
        if (payload + 1 >= end || (b[payload] & 0xE0) != 0x20)
            continue;
        const size_t length = end - payload - 1;
        seed += char(length >> 8), seed += char(length & 0xFF);
        seed.append(reinterpret_cast<const char*>(b + payload + 1), length);
    }
    Check(seed.size() > 8, "the menu VOB has sub-picture packets");
    fwfuzz::WriteBytes(std::string(folder) + "/menu-buttons", reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = fwfuzz::SeedFolder()) {
        MakeSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    auto word = [&](size_t at) { return int16_t(data[at] << 8 | data[at + 1]); };
    fw::TSpuHighlight highlight{word(0), word(2), word(4), word(6), 0xFEDC9876u};
    fw::TDvdSpuDecoder spu;
    int64_t pts = 0;
    for (size_t at = 8; at + 2 <= size;) {
        const size_t length = std::min<size_t>(size_t(data[at] << 8 | data[at + 1]), size - at - 2);
        at += 2;
        if (spu.Feed(data + at, int(length), (pts += 40) % 3 == 0 ? -1 : pts))
            Paint(spu.Image(), highlight);
        at += length;
    }
    fw::TDvdSpuDecoder whole;
    if (whole.DecodeUnit(data + 8, int(size - 8), 1000))
        Paint(whole.Image(), highlight);
    return 0;
}
