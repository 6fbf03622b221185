#pragma once
// The DVD player's picture decoder: the one place that uses libavcodec for it. It takes the blocks
// the navigator hands over (2048-byte program stream packs), picks the MPEG-2 video out of them
// and keeps the newest decoded picture as 32-bit RGB, with its display aspect. Qt-free.

#include <cstdint>
#include <memory>
#include <vector>

namespace fw {

struct TDvdPicture {
    int Width = 0, Height = 0;
    double DisplayAspect = 4.0 / 3.0;   // width / height as shown
    std::vector<uint8_t> Rgb;           // Width * Height pixels of 0xAARRGGBB, row after row
    uint64_t Serial = 0;                // counts the pictures decoded; 0 before the first
};

class TDvdVideoDecoder {
public:
    TDvdVideoDecoder();
    ~TDvdVideoDecoder();
    TDvdVideoDecoder(const TDvdVideoDecoder&) = delete;
    TDvdVideoDecoder& operator=(const TDvdVideoDecoder&) = delete;

    // Decodes the video of count packs; damaged packs are skipped.
    void Feed(const uint8_t* blocks, int count);
    // Decodes what is still held back (a still picture at the end of a cell), then starts afresh.
    void Drain();
    const TDvdPicture& Picture() const { return Last; }
    // Pictures that could not be decoded.
    int Errors() const { return ErrorCount; }

private:
    struct TState;
    void Decode(const uint8_t* data, int size);
    void ReceiveFrames();

    std::unique_ptr<TState> St;
    TDvdPicture Last;
    int ErrorCount = 0;
};

} // namespace fw
