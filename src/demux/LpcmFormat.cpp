/*
 * Turns DVD linear PCM into little-endian WAV samples and writes the header that describes them. A
 * successful Parse has to come first, since it sets the sample format and block size that Convert
 * and WavHeader work from. The output channel collects whole blocks before each Convert, and
 * builds the header twice: with a zero size to reserve room, then with the final size over it.
 */
#include "demux/LpcmFormat.h"

#include <cstring>

namespace demux {
namespace {

enum : uint16_t {
    WaveFormatPcm = 1,
    WaveFormatExtensible = 0xFFFE,
};

// The sample rates of the two-bit field; DVD-Video uses the first two.
constexpr int32_t SampleRates[4] = {48000, 96000, 44100, 32000};

uint8_t* PutLe(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *p++ = static_cast<uint8_t>(v >> (8 * i));
    return p;
}

uint8_t* PutTag(uint8_t* p, const char* tag)
{
    std::memcpy(p, tag, 4);
    return p + 4;
}

} // namespace

bool TLpcmFormat::Parse(const uint8_t header[3])
{
    // All the fields come from header[1]: 0x91 gives 24 bits, 96000 Hz and 2 channels. A rejected
    // word length leaves the members untouched.
    const int quantisation = header[1] >> 6;
    if (quantisation == 3)
        return false;
    Bits = 16 + 4 * quantisation;
    SampleRate = SampleRates[(header[1] >> 4) & 3];
    Channels = 1 + (header[1] & 7);
    // A block must hold whole frames and whole sample groups, so that no state carries over
    // between Convert calls. Six channels of 24 bits take 24 samples, 72 bytes.
    if (Bits == 16)
        BlockSamples = Channels;
    else if (Channels == 1 || Channels == 2 || Channels == 4)
        BlockSamples = 4;
    else if (Channels == 8)
        BlockSamples = 8;
    else
        BlockSamples = 4 * Channels;
    BlockBytes = BlockSamples * Bits / 8;
    return true;
}

int TLpcmFormat::Convert(const uint8_t* in, uint8_t* out) const
{
    uint8_t* o = out;
    // The buffers must not overlap: each pair is written low byte first, before its high byte is
    // read.
    if (Bits == 16) {
        for (int i = 0; i < BlockBytes; i += 2) {
            *o++ = in[i + 1];
            *o++ = in[i];
        }
        return static_cast<int>(o - out);
    }
    const int group = Channels == 1 ? 2 : 4; // samples sharing one run of upper words
    // Four 20-bit samples take 8 + 2 = 10 bytes, four 24-bit ones 8 + 4 = 12.
    const int groupBytes = 2 * group + (Bits == 20 ? group / 2 : group);
    for (int g = 0; g < BlockSamples / group; ++g, in += groupBytes) {
        const uint8_t* low = in + 2 * group;
        for (int s = 0; s < group; ++s) {
            const uint32_t upper = (uint32_t(in[2 * s]) << 8) | in[2 * s + 1];
            uint32_t rest;
            if (Bits == 24)
                rest = low[s];
            else
                rest = (s % 2 == 0 ? low[s / 2] & 0xF0u : (low[s / 2] & 0x0Fu) << 4);
            // For 20 bits, upper 0x1234 with a shared low byte 0xAB gives 0x1234A0 for an even s,
            // stored as A0 34 12; the odd neighbour gets 0xB0.
            o = PutLe(o, (upper << 8) | rest, 3);
        }
    }
    return static_cast<int>(o - out);
}

int TLpcmFormat::WavHeader(uint8_t* out, uint32_t dataBytes) const
{
    const int headerBytes = WavHeaderBytes();
    const bool extensible = headerBytes > 44;
    const uint32_t pad = dataBytes & 1u; // chunks have an even length
    uint8_t* p = out;
    p = PutTag(p, "RIFF");
    // The RIFF size leaves out its own 8 bytes but counts the pad byte, which the data size below
    // does not.
    p = PutLe(p, static_cast<uint32_t>(headerBytes - 8) + dataBytes + pad, 4);
    p = PutTag(p, "WAVE");
    p = PutTag(p, "fmt ");
    p = PutLe(p, extensible ? 40 : 16, 4);
    p = PutLe(p, extensible ? WaveFormatExtensible : WaveFormatPcm, 2);
    p = PutLe(p, static_cast<uint32_t>(Channels), 2);
    p = PutLe(p, static_cast<uint32_t>(SampleRate), 4);
    p = PutLe(p, static_cast<uint32_t>(SampleRate) * static_cast<uint32_t>(FrameBytes()), 4);
    p = PutLe(p, static_cast<uint32_t>(FrameBytes()), 2);
    if (extensible) {
        // Container size here, the significant bits below; no speaker positions are known.
        static const uint8_t pcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        p = PutLe(p, static_cast<uint32_t>(ContainerBytes() * 8), 2);
        // Extension bytes that follow: 2 + 4 + 16.
        p = PutLe(p, 22, 2);
        p = PutLe(p, static_cast<uint32_t>(Bits), 2);
        p = PutLe(p, 0, 4);
        std::memcpy(p, pcmSubFormat, sizeof pcmSubFormat);
        p += sizeof pcmSubFormat;
    } else {
        p = PutLe(p, static_cast<uint32_t>(Bits), 2);
    }
    p = PutTag(p, "data");
    p = PutLe(p, dataBytes, 4);
    return static_cast<int>(p - out);
}

} // namespace demux
