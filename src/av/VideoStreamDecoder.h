#pragma once
// An MPEG-2 video elementary stream handed over in pieces as they come out of their packets (a
// DVD's VOBs), split into pictures by libavcodec's parser and decoded to 32-bit pictures. No libav
// type in sight: the library stays behind src/av.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fw::av {

// One decoded picture: Width * Height pixels of 0xAARRGGBB (in memory order B, G, R, A), row after
// row from the top, no padding.
struct TStreamPicture {
    int Width = 0, Height = 0;
    double DisplayAspect = 4.0 / 3.0;       // width / height as shown
    std::vector<uint8_t> Pixels;
    std::optional<int64_t> PtsMs;           // the time the piece that began it carried, if any
    int64_t FrameMs = 40;                   // one frame at the stream's rate (25 Hz when it has none)
};

class TVideoStreamDecoder {
public:
    // Zeroed bytes the caller keeps after each piece's end: the parser may read that far past it.
    static constexpr int InputPadding = 64;

    // Pictures larger than maxWidth x maxHeight are not converted but counted as failures (a
    // damaged sequence header may claim up to 16383 x 16383).
    TVideoStreamDecoder(int maxWidth, int maxHeight);
    ~TVideoStreamDecoder();
    TVideoStreamDecoder(const TVideoStreamDecoder&) = delete;
    TVideoStreamDecoder& operator=(const TVideoStreamDecoder&) = delete;

    // False when the decoder could not be opened; then nothing decodes.
    bool IsOpen() const;

    // Takes size bytes of the stream (InputPadding zeroes readable after them). ptsMs (-1 none) is
    // the time of the first picture starting in them. Appends the pictures that came out to out
    // and returns how many failed: pieces the decoder refused, pictures too large or not
    // converted.
    int Decode(const uint8_t* data, int size, int64_t ptsMs, std::vector<TStreamPicture>& out);
    // The stream stops here: the parser gives up the picture it holds and the decoder the
    // reference picture it holds back; then new input starts afresh. Returns failures as Decode.
    int Drain(std::vector<TStreamPicture>& out);
    // Forgets what the parser and the decoder hold (a jump elsewhere).
    void Flush();
    // Takes back the pixels of a picture no longer needed; a later picture is decoded into them.
    void Recycle(std::vector<uint8_t>&& pixels);

private:
    struct TState;
    int Receive(std::vector<TStreamPicture>& out);
    void ResetParser();
    std::unique_ptr<TState> St;
    int MaxWidth, MaxHeight;
};

} // namespace fw::av
