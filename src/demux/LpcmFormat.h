#pragma once
// DVD linear PCM as it stands in private stream 1 packets, and its samples as a WAV file holds
// them. Internal to the DeMux library.
//
// Sixteen-bit samples are big-endian and interleaved. Twenty- and 24-bit samples come in groups
// of four (two for mono) interleaved samples: first the upper 16 bits of each, big-endian, then
// the rest of each: one nibble per sample for 20 bits (first sample in the high nibble), one byte
// per sample for 24 bits. A WAV file holds the same values little-endian, 20- and 24-bit ones in
// three bytes with 20-bit values in the upper bits.

#include <cstdint>

namespace demux {

enum : int {
    MaxLpcmBlockBytes = 96,  // 7 channels of 24 bits: 4 x 7 x 3 = 84
    MaxLpcmSampleBytes = 96, // the same block as WAV samples
    MaxWavHeaderBytes = 68,
};

struct TLpcmFormat {
    int Bits = 0;         // 16, 20 or 24
    int Channels = 0;     // 1..8
    int32_t SampleRate = 0;
    int BlockBytes = 0;   // bytes of one conversion block as the packets hold it
    int BlockSamples = 0; // samples (not frames) in one block, a whole number of frames

    // Reads the three LPCM header bytes that follow the frame count and the first access unit
    // pointer. False when the word length is not one of 16, 20 and 24 bits.
    bool Parse(const uint8_t header[3]);

    // Bytes of one sample in the WAV file.
    int ContainerBytes() const { return Bits == 16 ? 2 : 3; }
    int FrameBytes() const { return Channels * ContainerBytes(); }

    // Converts one block (BlockBytes bytes) into WAV samples; returns the bytes written to out.
    int Convert(const uint8_t* in, uint8_t* out) const;

    // The WAV header for dataBytes bytes of samples: the plain 44-byte form for one and two
    // channels, WAVE_FORMAT_EXTENSIBLE (68 bytes) for more. Returns its size.
    int WavHeader(uint8_t* out, uint32_t dataBytes) const;
    int WavHeaderBytes() const { return Channels <= 2 ? 44 : 68; }
};

} // namespace demux
