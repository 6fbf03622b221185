#pragma once
// Compressed sound (AC-3, MPEG audio, DVD LPCM) handed over in pieces as they come out of their
// packets, decoded and resampled to interleaved 16-bit stereo at one fixed rate. No libav type in
// sight: the library stays behind src/av.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fw::av {

enum class TAudioCodec { Ac3, Mpeg, DvdLpcm };

// A run of sound as one decoded frame gave it.
struct TPcmSound {
    std::vector<int16_t> Samples;           // left, right, left, right... at the decoder's rate
    std::optional<int64_t> PtsMs;           // the time the piece that began it carried, if any
};

class TAudioDecoder {
public:
    static constexpr int Channels = 2;
    // Zeroed bytes the caller keeps after each piece's end: the parser may read that far past it.
    static constexpr int InputPadding = 64;

    // Opens the decoder of codec, its output resampled to rateHz. AC-3 and MPEG audio go through
    // libavcodec's parser (frames may cross pieces); an LPCM piece is one whole frame with its own
    // format header.
    TAudioDecoder(TAudioCodec codec, int rateHz);
    ~TAudioDecoder();
    TAudioDecoder(const TAudioDecoder&) = delete;
    TAudioDecoder& operator=(const TAudioDecoder&) = delete;

    // False when the decoder could not be opened; then nothing decodes.
    bool IsOpen() const;
    TAudioCodec Codec() const { return Kind; }

    // Takes size bytes (InputPadding zeroes readable after them); ptsMs (-1 none) is the time of
    // the first frame starting in them. Appends the sound that came out to out and returns how
    // many frames failed (refused, undecodable, not resampled).
    int Decode(const uint8_t* data, int size, int64_t ptsMs, std::vector<TPcmSound>& out);

private:
    struct TState;
    int Receive(std::vector<TPcmSound>& out);
    std::unique_ptr<TState> St;
    TAudioCodec Kind;
    int Rate;
};

} // namespace fw::av
