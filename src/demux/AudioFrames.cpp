#include "demux/AudioFrames.h"

#include <cstring>
#include <utility>

namespace demux {

int FrameHeaderBytes(bool ac3)
{
    return ac3 ? 8 : 4; // AC-3: syncinfo and the bits of bsi up to lfeon
}

namespace {

// CRC-16 of AC-3 frames: polynomial 0x8005, not reflected, initial value 0.
uint16_t Crc16(const uint8_t* d, size_t n)
{
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= static_cast<uint16_t>(d[i] << 8);
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1);
    }
    return c;
}

struct TBitWriter {
    uint8_t* P;
    size_t Pos = 0;
    void Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++Pos) {
            if ((v >> i) & 1)
                P[Pos >> 3] |= static_cast<uint8_t>(0x80 >> (Pos & 7));
        }
    }
};

// An AC-3 frame of digital silence with the sample rate, bit rate, channel mode and LFE of the
// frame whose first 8 bytes h are: exponents sent once and reused, a signal-to-noise offset that
// gives every coefficient zero bits, no dither; both CRCs set.
bool SilentAc3(const uint8_t* h, uint8_t* out, int length)
{
    std::memset(out, 0, static_cast<size_t>(length));
    // bsi of the model up to lfeon.
    uint32_t bits = (uint32_t(h[5]) << 16) | (uint32_t(h[6]) << 8) | h[7];
    int at = 24 - 5; // past bsid
    auto take = [&](int n) {
        at -= n;
        return static_cast<int>((bits >> at) & ((1u << n) - 1));
    };
    const int bsmod = take(3);
    const int acmod = take(3);
    if ((acmod & 1) && acmod != 1)
        take(2);
    if (acmod & 4)
        take(2);
    if (acmod == 2)
        take(2);
    const int lfeon = take(1);
    static const int channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    const int nfchans = channels[acmod];

    TBitWriter w{out};
    w.Put(0x0B77, 16);
    w.Put(0, 16); // crc1, below
    w.Put(h[4], 8); // fscod, frmsizecod
    w.Put(8, 5);
    w.Put(static_cast<uint32_t>(bsmod), 3);
    w.Put(static_cast<uint32_t>(acmod), 3);
    if ((acmod & 1) && acmod != 1)
        w.Put(0, 2); // cmixlev
    if (acmod & 4)
        w.Put(0, 2); // surmixlev
    if (acmod == 2)
        w.Put(0, 2); // dsurmod
    w.Put(static_cast<uint32_t>(lfeon), 1);
    for (int pass = 0; pass < (acmod == 0 ? 2 : 1); ++pass) {
        w.Put(31, 5); // dialnorm
        w.Put(0, 1);  // compre
        w.Put(0, 1);  // langcode
        w.Put(0, 1);  // audprodie
    }
    w.Put(0, 1); // copyrightb
    w.Put(1, 1); // origbs
    w.Put(0, 3); // timecod1e, timecod2e, addbsie
    for (int block = 0; block < 6; ++block) {
        const bool first = block == 0;
        w.Put(0, nfchans); // blksw
        w.Put(0, nfchans); // dithflag
        w.Put(0, acmod == 0 ? 2 : 1); // dynrnge (and dynrng2e)
        w.Put(first ? 1 : 0, 1); // cplstre
        if (first)
            w.Put(0, 1); // cplinu
        if (acmod == 2) {
            w.Put(first ? 1 : 0, 1); // rematstr
            if (first)
                w.Put(0, 4); // rematflg of the four bands
        }
        for (int ch = 0; ch < nfchans; ++ch)
            w.Put(first ? 3 : 0, 2); // chexpstr: D45 once, then reused
        if (lfeon)
            w.Put(first ? 1 : 0, 1); // lfeexpstr
        if (first) {
            for (int ch = 0; ch < nfchans; ++ch)
                w.Put(0, 6); // chbwcod: 73 coefficients
            for (int ch = 0; ch < nfchans; ++ch) {
                w.Put(15, 4);
                for (int g = 0; g < 6; ++g)
                    w.Put(62, 7); // three unchanged exponents
                w.Put(0, 2); // gainrng
            }
            if (lfeon) {
                w.Put(15, 4);
                w.Put(62, 7);
                w.Put(62, 7);
            }
            w.Put(1, 1); // baie
            w.Put(2, 2);
            w.Put(1, 2);
            w.Put(1, 2);
            w.Put(2, 2);
            w.Put(4, 3);
            w.Put(1, 1); // snroffste
            w.Put(0, 6); // csnroffst 0 with fsnroffst 0: no bits for any coefficient
            for (int ch = 0; ch < nfchans + lfeon; ++ch) {
                w.Put(0, 4);
                w.Put(4, 3);
            }
        } else {
            w.Put(0, 2); // baie, snroffste
        }
        w.Put(0, 2); // deltbaie, skiple
    }
    if (w.Pos + 18 > static_cast<size_t>(length) * 8)
        return false;
    // crc1 over the first 5/8 of the frame after the sync word: the value that makes it zero,
    // found from the CRC's linearity in its 16 bits.
    const size_t part = static_cast<size_t>(((length >> 2) + (length >> 4)) << 1);
    const uint16_t base = Crc16(out + 2, part - 2);
    uint16_t images[16];
    for (int i = 0; i < 16; ++i) {
        out[2] = static_cast<uint8_t>((1u << i) >> 8);
        out[3] = static_cast<uint8_t>((1u << i) & 0xFF);
        images[i] = static_cast<uint16_t>(Crc16(out + 2, part - 2) ^ base);
    }
    // Solve XOR of images[i] over the bits i of x == base.
    uint32_t rows[16]; // image in the low 16 bits, the combination of unknowns above
    for (int i = 0; i < 16; ++i)
        rows[i] = images[i] | (1u << (16 + i));
    int rank = 0;
    for (int bit = 15; bit >= 0 && rank < 16; --bit) {
        int pivot = -1;
        for (int r = rank; r < 16 && pivot < 0; ++r) {
            if ((rows[r] >> bit) & 1)
                pivot = r;
        }
        if (pivot < 0)
            continue;
        std::swap(rows[rank], rows[pivot]);
        for (int r = 0; r < 16; ++r) {
            if (r != rank && ((rows[r] >> bit) & 1))
                rows[r] ^= rows[rank];
        }
        ++rank;
    }
    if (rank < 16)
        return false;
    // The rows are reduced with their pivots at bits 15 .. 0 in turn: row r's image is
    // 1 << (15 - r), and its upper half says which unknowns make it.
    uint32_t x = 0;
    for (int r = 0; r < 16; ++r) {
        if ((base >> (15 - r)) & 1)
            x ^= rows[r] >> 16;
    }
    out[2] = static_cast<uint8_t>(x >> 8);
    out[3] = static_cast<uint8_t>(x & 0xFF);
    if (Crc16(out + 2, part - 2) != 0)
        return false;
    const uint16_t crc2 = Crc16(out + 2, static_cast<size_t>(length) - 4);
    out[length - 2] = static_cast<uint8_t>(crc2 >> 8);
    out[length - 1] = static_cast<uint8_t>(crc2 & 0xFF);
    return true;
}

} // namespace

bool ParseAudioFrame(const uint8_t* h, bool ac3, int* length, int* samples, int* rate)
{
    if (ac3) {
        // syncinfo and the start of bsi: a bsid above 8 is E-AC-3 or unknown.
        static const uint16_t words48[38] = {64,  64,  80,  80,  96,  96,  112, 112, 128, 128, 160, 160, 192,
                                             192, 224, 224, 256, 256, 320, 320, 384, 384, 448, 448, 512, 512,
                                             640, 640, 768, 768, 896, 896, 1024, 1024, 1152, 1152, 1280, 1280};
        static const uint16_t words44[38] = {69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208,
                                             209, 243, 244, 278, 279, 348, 349, 417, 418, 487, 488, 557, 558,
                                             696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394};
        static const uint16_t words32[38] = {96,  96,  120, 120, 144, 144, 168, 168, 192, 192, 240, 240, 288,
                                             288, 336, 336, 384, 384, 480, 480, 576, 576, 672, 672, 768, 768,
                                             960, 960, 1152, 1152, 1344, 1344, 1536, 1536, 1728, 1728, 1920, 1920};
        if (h[0] != 0x0B || h[1] != 0x77)
            return false;
        const int fscod = h[4] >> 6;
        const int frmsizecod = h[4] & 0x3F;
        if (fscod == 3 || frmsizecod >= 38 || (h[5] >> 3) > 8)
            return false;
        const uint16_t* words = fscod == 0 ? words48 : fscod == 1 ? words44 : words32;
        *length = 2 * words[frmsizecod];
        *samples = 1536;
        *rate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
        return true;
    }
    static const uint16_t kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3); // 1, 2, 3; 4 is reserved
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false; // a free-format bit rate gives no length of its own
    const int v = version == 3 ? 0 : 1;
    const int sampleRate = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kbps[v][layer - 1][bitrateIndex] * 1000;
    const int padding = (h[2] >> 1) & 1;
    if (layer == 1) {
        *length = (12 * bitrate / sampleRate + padding) * 4;
        *samples = 384;
    } else if (layer == 2 || v == 0) {
        *length = 144 * bitrate / sampleRate + padding;
        *samples = 1152;
    } else {
        *length = 72 * bitrate / sampleRate + padding;
        *samples = 576;
    }
    *rate = sampleRate;
    return *length > 4;
}

bool TAudioFrames::PrefixOk() const
{
    if (Ac3)
        return Header[0] == 0x0B && (HeaderFill < 2 || Header[1] == 0x77);
    return Header[0] == 0xFF && (HeaderFill < 2 || (Header[1] & 0xE0) == 0xE0);
}

// The first byte held is not the start of a frame: it passes on as it came.
void TAudioFrames::Shift()
{
    Emit(Header, 1);
    std::memmove(Header, Header + 1, static_cast<size_t>(--HeaderFill));
}

void TAudioFrames::Feed(const uint8_t* data, size_t n)
{
    const int need = FrameHeaderBytes(Ac3);
    while (n > 0) {
        if (Skip > 0) {
            const size_t take = Skip < static_cast<int64_t>(n) ? static_cast<size_t>(Skip) : n;
            if (!SkipDropped)
                Emit(data, take);
            Skip -= static_cast<int64_t>(take);
            data += take;
            n -= take;
            continue;
        }
        Header[HeaderFill++] = *data++;
        --n;
        while (HeaderFill > 0) {
            if (!PrefixOk()) {
                Shift();
                continue;
            }
            if (HeaderFill < need)
                break;
            int length = 0, samples = 0, rate = 0;
            if (!ParseAudioFrame(Header, Ac3, &length, &samples, &rate)) {
                Shift();
                continue;
            }
            SkipDropped = DropPending > 0;
            if (SkipDropped) {
                --DropPending;
            } else {
                Emit(Header, static_cast<size_t>(HeaderFill));
                ++FrameCount;
                if (rate != Rate && Rate) // a change of rate: the time so far in the new unit
                    Samples = Samples * rate / Rate;
                Rate = rate;
                Samples += samples;
                LastSamples = samples;
                std::memcpy(LastHeader, Header, sizeof LastHeader);
                HaveHeader = true;
            }
            Skip = length - HeaderFill;
            HeaderFill = 0;
        }
    }
}

void TAudioFrames::Flush()
{
    if (HeaderFill > 0)
        Emit(Header, static_cast<size_t>(HeaderFill));
    HeaderFill = 0;
}

void TAudioFrames::Restart()
{
    Flush();
    Skip = 0;
    DropPending = 0;
    LastStretchBytes = StretchBytes;
    StretchBytes = 0;
    Inserted = 0;
}

bool TAudioFrames::InsertSilence()
{
    if (!HaveHeader)
        return false;
    // Never more silence at a join than the stretch before it had of audio: time stamps that
    // say more belong to a damaged stream.
    int length0 = 0, samples0 = 0, rate0 = 0;
    if (!ParseAudioFrame(LastHeader, Ac3, &length0, &samples0, &rate0) || Inserted + length0 > LastStretchBytes)
        return false;
    Inserted += length0;
    if (Ac3) {
        int length = 0, samples = 0, rate = 0;
        uint8_t frame[3840];
        if (!ParseAudioFrame(LastHeader, true, &length, &samples, &rate) || length > static_cast<int>(sizeof frame) ||
            !SilentAc3(LastHeader, frame, length))
            return false;
        Out(Context, frame, static_cast<size_t>(length));
        ++FrameCount;
        Samples += samples;
        LastSamples = samples;
        return true;
    }
    // The same header without CRC and padding; all-zero side information and bit allocation
    // decode as silence in each layer.
    uint8_t frame[4 + 2880] = {};
    std::memcpy(frame, LastHeader, 4);
    frame[1] |= 0x01;
    frame[2] &= static_cast<uint8_t>(~0x02);
    int length = 0, samples = 0, rate = 0;
    if (!ParseAudioFrame(frame, false, &length, &samples, &rate) || length > static_cast<int>(sizeof frame))
        return false;
    Out(Context, frame, static_cast<size_t>(length));
    ++FrameCount;
    Samples += samples;
    LastSamples = samples;
    return true;
}

} // namespace demux
