/*
 * Turns sub-picture packets into a bitmap of 2-bit codes and blends such a bitmap over an RGB
 * picture. Feed gathers bytes until the size in a unit's first two bytes is reached, then hands
 * the unit to DecodeUnit. That walks the control sequences first, since they give the area and the
 * offsets of the two pixel fields, and then expands the fields into alternate rows. Last is
 * replaced only when a whole unit has decoded, so a damaged one leaves the earlier image in place.
 * PaintSpu uses no decoder state, only the image, palette and highlight it is given.
 */
#include "dvdplayer/DvdSpuDecoder.h"

#include <algorithm>

namespace fw {

namespace {

enum : int {
    UnitHeaderSize = 4,        // unit size, offset of the first control sequence
    SequenceHeaderSize = 4,    // delay, offset of the next sequence
    MaxSequences = 64,         // a unit that chains more is taken as damaged
};

// The commands of a control sequence.
enum : uint8_t {
    CmdForcedStart = 0x00, CmdStart = 0x01, CmdStop = 0x02, CmdColour = 0x03, CmdContrast = 0x04,
    CmdArea = 0x05, CmdFieldOffsets = 0x06, CmdChangeColour = 0x07, CmdEnd = 0xFF,
};

// Sequence delays count 1024 ticks of the 90 kHz clock.
int64_t DelayMs(int delay)
{
    // Multiplying before dividing keeps the fraction to the end: a delay of 100 gives 102400 / 90
    // = 1137 ms, not 1100.
    return int64_t(delay) * 1024 / 90;
}

// Reads half bytes, the high one first. Pos counts nibbles, so byte n starts at 2n.
class TNibbles {
public:
    TNibbles(const uint8_t* data, int size, int offset) : Data(data), Size(size), Pos(size_t(offset) * 2) {}
    bool Next(int& v)
    {
        if (Pos / 2 >= size_t(Size))
            return false;
        const uint8_t b = Data[Pos / 2];
        v = (Pos & 1) ? (b & 0x0F) : (b >> 4);
        ++Pos;
        return true;
    }
    // Moves to the next whole byte, or stays when already on one: 5 becomes 6, 6 stays 6.
    void Align() { Pos = (Pos + 1) & ~size_t(1); }

private:
    const uint8_t* Data;
    int Size;
    size_t Pos;
};

// Decodes the rows of one field (every second row from first) of the run-length code at offset.
bool DecodeField(const uint8_t* unit, int size, int offset, int first, TSpuImage& img)
{
    // Also refuses the -1 left in the bottom offset when no command gave the offsets.
    if (offset < UnitHeaderSize || offset >= size)
        return false;
    TNibbles in(unit, size, offset);
    for (int row = first; row < img.Height; row += 2) {
        uint8_t* line = img.Codes.data() + size_t(row) * img.Width;
        int x = 0;
        while (x < img.Width) {
            int code = 0, n = 0;
            if (!in.Next(code))
                return false;
            // Runs are coded in one to four nibbles: the more leading zero bits, the longer.
            for (int shift = 0; shift < 12 && code < (0x4 << (shift / 2)); shift += 4) {
                if (!in.Next(n))
                    return false;
                code = (code << 4) | n;
            }
            // The low two bits are the pixel code, the rest the run. Nibbles 1 2 make 0x12: 1 is
            // below 4, so a second nibble is read, and 18 is not below 16, so reading stops with a
            // run of 4 in code 2.
            int run = code >> 2;
            // A run of 0 can only come from four nibbles, as shorter codes this small read on: 0 0
            // 0 1 fills the rest of the row with code 1.
            if (run == 0)
                run = img.Width - x;   // to the end of the row
            // A run past the row's end is cut here, so it cannot spill into the next row, which
            // belongs to the other field.
            std::fill_n(line + x, std::min(run, img.Width - x), uint8_t(code & 3));
            x += run;
        }
        // Each row's code starts on a whole byte; without this, a row with an odd number of
        // nibbles would shift those after it.
        in.Align();
    }
    return true;
}

} // namespace

bool TDvdSpuDecoder::Feed(const uint8_t* data, int size, int64_t ptsMs)
{
    if (size <= 0)
        return false;
    if (Pending.empty())
        PendingPts = ptsMs;
    Pending.insert(Pending.end(), data, data + size);
    if (Pending.size() < 2)
        return false;
    const size_t unitSize = (size_t(Pending[0]) << 8) | Pending[1];
    if (unitSize < UnitHeaderSize) {
        ++ErrorCount;
        Pending.clear();
        return false;
    }
    if (Pending.size() < unitSize)
        return false;
    const bool ok = DecodeUnit(Pending.data(), int(unitSize), PendingPts);
    // Bytes after the unit are dropped with it, so the next packet has to begin a new unit.
    Pending.clear();
    return ok;
}

bool TDvdSpuDecoder::DecodeUnit(const uint8_t* unit, int size, int64_t ptsMs)
{
    auto fail = [this] {
        ++ErrorCount;
        return false;
    };
    if (size < UnitHeaderSize)
        return fail();
    TSpuImage img;
    img.PtsMs = ptsMs;
    int topOffset = -1, bottomOffset = -1;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    bool started = false;
    int seq = (unit[2] << 8) | unit[3];
    for (int count = 0; count < MaxSequences; ++count) {
        if (seq < UnitHeaderSize || seq + SequenceHeaderSize > size)
            return fail();
        const int64_t delay = DelayMs((unit[seq] << 8) | unit[seq + 1]);
        const int next = (unit[seq + 2] << 8) | unit[seq + 3];
        int p = seq + SequenceHeaderSize;
        bool end = false;
        while (!end) {
            if (p >= size)
                return fail();
            const uint8_t cmd = unit[p++];
            // p is already past the command byte, so this checks the operands alone, before they
            // are read.
            auto need = [&](int n) { return p + n <= size; };
            switch (cmd) {
            case CmdForcedStart:
            case CmdStart:
                // All sequences write to the same image: forced sticks and the first start and
                // stop times hold, while later colours, contrasts and areas replace earlier ones.
                img.Forced = img.Forced || cmd == CmdForcedStart;
                if (!started)
                    img.StartMs = delay;
                started = true;
                break;
            case CmdStop:
                if (img.StopMs < 0)
                    img.StopMs = delay;
                break;
            case CmdColour:
            case CmdContrast: {
                if (!need(2))
                    return fail();
                std::array<uint8_t, 4>& v = cmd == CmdColour ? img.Colour : img.Contrast;
                // The nibbles run from code 3 down to code 0: bytes 0x32 0x10 give code 3 the
                // value 3 and code 0 the value 0.
                v[3] = unit[p] >> 4;
                v[2] = unit[p] & 0x0F;
                v[1] = unit[p + 1] >> 4;
                v[0] = unit[p + 1] & 0x0F;
                p += 2;
                break;
            }
            case CmdArea:
                if (!need(6))
                    return fail();
                // Two 12-bit numbers share three bytes: 00 02 CF gives x0 = 0 and x1 = 0x2CF =
                // 719. Both corners are inclusive.
                x0 = (unit[p] << 4) | (unit[p + 1] >> 4);
                x1 = ((unit[p + 1] & 0x0F) << 8) | unit[p + 2];
                y0 = (unit[p + 3] << 4) | (unit[p + 4] >> 4);
                y1 = ((unit[p + 4] & 0x0F) << 8) | unit[p + 5];
                p += 6;
                break;
            case CmdFieldOffsets:
                if (!need(4))
                    return fail();
                topOffset = (unit[p] << 8) | unit[p + 1];
                bottomOffset = (unit[p + 2] << 8) | unit[p + 3];
                p += 4;
                break;
            case CmdChangeColour: {
                // Colour changes within the area over time: not used by menus; skipped whole.
                if (!need(2))
                    return fail();
                const int length = (unit[p] << 8) | unit[p + 1];
                // The length counts its own two bytes; a smaller one would leave p inside them, to
                // be read as commands.
                if (length < 2 || !need(length))
                    return fail();
                p += length;
                break;
            }
            case CmdEnd:
                end = true;
                break;
            default:
                return fail();
            }
        }
        // The last sequence names itself as the next one.
        if (next == seq)
            break;
        if (next < seq)
            return fail();   // sequences only go forward; a loop back is damage
        seq = next;
    }
    // The starting values of x1 and y1 are -1, so a unit that never set an area fails here too.
    if (x1 < x0 || y1 < y0 || topOffset < 0)
        return fail();
    img.X = x0;
    img.Y = y0;
    img.Width = x1 - x0 + 1;
    img.Height = y1 - y0 + 1;
    img.Codes.assign(size_t(img.Width) * img.Height, 0);
    if (!DecodeField(unit, size, topOffset, 0, img) || !DecodeField(unit, size, bottomOffset, 1, img))
        return fail();
    Last = std::move(img);
    return true;
}

uint32_t SpuColour(uint32_t yCrCb, int contrast)
{
    const double y = (yCrCb >> 16) & 0xFF, cr = ((yCrCb >> 8) & 0xFF) - 128.0, cb = (yCrCb & 0xFF) - 128.0;
    auto clamp = [](double v) { return uint32_t(std::clamp(v + 0.5, 0.0, 255.0)); };
    const uint32_t r = clamp(y + 1.402 * cr), g = clamp(y - 0.344136 * cb - 0.714136 * cr), b = clamp(y + 1.772 * cb);
    // Contrast times 17 spreads 0 to 15 over 0 to 255, so 8 becomes an alpha of 136.
    return (uint32_t(std::clamp(contrast, 0, 15) * 17) << 24) | (r << 16) | (g << 8) | b;
}

void PaintSpu(const TSpuImage& image, const std::array<uint32_t, 16>& palette, const TSpuHighlight* highlight,
              uint32_t* picture, int width, int height)
{
    if (!image.Valid())
        return;
    std::array<uint32_t, 4> normal{}, lit{};
    for (int c = 0; c < 4; ++c)
        normal[c] = SpuColour(palette[image.Colour[c]], image.Contrast[c]);
    if (highlight != nullptr) {
        for (int c = 0; c < 4; ++c) {
            // Code c has its palette index at bit 16 + 4c and its contrast at bit 4c: in
            // 0x321000F0, code 1 takes entry 1 at contrast 15.
            const int colour = (highlight->Colours >> (16 + 4 * c)) & 0x0F;
            const int contrast = (highlight->Colours >> (4 * c)) & 0x0F;
            lit[c] = SpuColour(palette[colour], contrast);
        }
    }
    const int rowEnd = std::min(height, image.Y + image.Height), colEnd = std::min(width, image.X + image.Width);
    for (int y = std::max(0, image.Y); y < rowEnd; ++y) {
        const uint8_t* codes = image.Codes.data() + size_t(y - image.Y) * image.Width;
        uint32_t* out = picture + size_t(y) * width;
        // The highlight is in picture coordinates, like image.X and image.Y, not relative to the
        // image.
        const bool litRow = highlight != nullptr && y >= highlight->Y0 && y <= highlight->Y1;
        for (int x = std::max(0, image.X); x < colEnd; ++x) {
            const bool inButton = litRow && x >= highlight->X0 && x <= highlight->X1;
            const uint32_t c = (inButton ? lit : normal)[codes[x - image.X]];
            const uint32_t a = c >> 24;
            if (a == 0)
                continue;
            const uint32_t d = out[x];
            auto mix = [&](int shift) {
                // Each channel is weighted on its own and stays within 255, so nothing carries
                // into its neighbour: 255 over 0 at alpha 136 gives 136.
                return ((((c >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a)) / 255) << shift;
            };
            out[x] = 0xFF000000u | mix(16) | mix(8) | mix(0);
        }
    }
}

} // namespace fw
