#include "demux/AudioFrames.h"

#include <cstring>

namespace demux {

int FrameHeaderBytes(bool ac3)
{
    return ac3 ? 6 : 4;
}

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
    Out(Context, Header, 1);
    std::memmove(Header, Header + 1, static_cast<size_t>(--HeaderFill));
}

void TAudioFrames::Feed(const uint8_t* data, size_t n)
{
    const int need = FrameHeaderBytes(Ac3);
    while (n > 0) {
        if (Skip > 0) {
            const size_t take = Skip < static_cast<int64_t>(n) ? static_cast<size_t>(Skip) : n;
            if (!SkipDropped)
                Out(Context, data, take);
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
                Out(Context, Header, static_cast<size_t>(HeaderFill));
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
        Out(Context, Header, static_cast<size_t>(HeaderFill));
    HeaderFill = 0;
}

void TAudioFrames::Restart()
{
    Flush();
    Skip = 0;
    DropPending = 0;
}

bool TAudioFrames::InsertSilence()
{
    if (Ac3 || !HaveHeader)
        return false;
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
