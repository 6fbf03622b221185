#pragma once
// The DVD player's stream decoder. It takes the blocks the navigator hands over (2048-byte program stream packs, one VOBU at a time starting with its
// NAV pack), and decodes the MPEG-2 video, the chosen audio stream (AC-3, MPEG audio or LPCM) and
// the chosen sub-picture stream. Decoded pictures (32-bit RGB, with their display aspect) and
// sound (16-bit stereo at 48 kHz) wait in queues with the time on the navigator's clock at which
// they are due, for the player to present them. The decoding itself is libav's, through src/av.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dvdplayer/DvdSpuDecoder.h"

namespace fw {

namespace av {
class TAudioDecoder;
class TVideoStreamDecoder;
struct TStreamPicture;
struct TPcmSound;
} // namespace av

struct TDvdPicture {
    int Width = 0, Height = 0;
    double DisplayAspect = 4.0 / 3.0;   // width / height as shown
    std::vector<uint8_t> Rgb;           // Width * Height pixels of 0xAARRGGBB, row after row
    uint64_t Serial = 0;                // counts the pictures decoded; 0 before the first
    int64_t DueMs = 0;                  // on the navigator's clock
};

struct TDvdSound {
    std::vector<int16_t> Samples;       // interleaved left, right at SoundRate
    int64_t DueMs = 0;
};

// The audio coding of an audio stream.
enum class TDvdAudioCoding : int { None, Ac3, Mpeg, Lpcm };

// What the player asks of a stream decoder. The player reaches the decoder through the decoder
// module (LoadDvdStreamDecoder), so that programs which never play a disc never load libavcodec.
class TDvdStreamDecoding {
public:
    enum : int { SoundRate = 48000, SoundChannels = 2 };

    virtual ~TDvdStreamDecoding() = default;

    // The streams to decode by their number in the VOBs (audio 0 to 7, sub-picture 0 to 31); -1
    // none. Switching drops what the old stream held back.
    virtual void SelectAudio(int stream) = 0;
    virtual void SelectSubpicture(int stream) = 0;
    virtual int Audio() const = 0;

    // Takes count packs to decode. clockMs is the navigator's clock where the VOBU starts: a NAV
    // pack among the blocks ties the presentation times that follow to it. Damaged packs are
    // skipped.
    virtual void Feed(const uint8_t* blocks, int count, int64_t clockMs) = 0;
    // Decodes up to count of the packs taken; true while packs are left. A player spreads the
    // work of a VOBU over its ticks this way.
    virtual bool DecodePending(int count) = 0;
    virtual bool HasPending() const = 0;
    // Decodes every pack taken, then what is still held back (a still picture at the end of a
    // cell), then starts afresh.
    virtual void Drain() = 0;
    // Forgets what waits and what is held back (a jump elsewhere on the disc).
    virtual void Flush() = 0;
    // Gives back the pixels of a picture shown or dropped, for a later picture to be decoded into.
    virtual void Recycle(std::vector<uint8_t>&& rgb) = 0;

    virtual std::deque<TDvdPicture>& Pictures() = 0;
    virtual std::deque<TDvdSound>& Sounds() = 0;
    // The sub-picture units decoded, oldest first, waiting to be shown.
    virtual std::deque<TSpuImage>& SubPictures() = 0;
    virtual uint64_t PicturesDecoded() const = 0;
    virtual uint64_t SamplesDecoded() const = 0;
    virtual TDvdAudioCoding AudioCoding() const = 0;
    // Pictures and sound frames that could not be decoded.
    virtual int Errors() const = 0;
};

// The stream decoder on src/av.
class TDvdStreamDecoder final : public TDvdStreamDecoding {
public:
    TDvdStreamDecoder();
    ~TDvdStreamDecoder() override;
    TDvdStreamDecoder(const TDvdStreamDecoder&) = delete;
    TDvdStreamDecoder& operator=(const TDvdStreamDecoder&) = delete;

    void SelectAudio(int stream) override;
    void SelectSubpicture(int stream) override;
    int Audio() const override { return AudioStream; }
    void Feed(const uint8_t* blocks, int count, int64_t clockMs) override;
    bool DecodePending(int count) override;
    bool HasPending() const override { return !PendingPacks.empty(); }
    void Drain() override;
    void Flush() override;
    void Recycle(std::vector<uint8_t>&& rgb) override;
    std::deque<TDvdPicture>& Pictures() override { return PictureQueue; }
    std::deque<TDvdSound>& Sounds() override { return SoundQueue; }
    std::deque<TSpuImage>& SubPictures() override { return SpuQueue; }
    uint64_t PicturesDecoded() const override { return Serial; }
    uint64_t SamplesDecoded() const override { return SampleCount; }
    TDvdAudioCoding AudioCoding() const override { return Coding; }
    int Errors() const override { return ErrorCount; }

private:
    void Demux(const uint8_t* pack, int64_t clockMs);
    void DecodeVideo(const uint8_t* data, int size, int64_t ptsMs);
    void TakePictures(std::vector<av::TStreamPicture>& decoded);
    void DecodeAudio(TDvdAudioCoding coding, const uint8_t* data, int size, int64_t ptsMs);
    void TakeSound(std::vector<av::TPcmSound>& decoded);

    // A pack and the zeroed bytes after it that the decoders' parsers may read past their input.
    static constexpr size_t PackPadding = 64;
    struct TPack {
        std::array<uint8_t, 2048 + PackPadding> Bytes{};
        int64_t ClockMs;
    };
    std::unique_ptr<av::TVideoStreamDecoder> Video;
    std::unique_ptr<av::TAudioDecoder> AudioDecoder;   // of Coding; null for None
    std::deque<TPack> PendingPacks;
    std::deque<TDvdPicture> PictureQueue;
    std::deque<TDvdSound> SoundQueue;
    std::deque<TSpuImage> SpuQueue;
    TDvdSpuDecoder Spu;
    int AudioStream = -1, SpuStream = -1;
    TDvdAudioCoding Coding = TDvdAudioCoding::None;
    bool HaveTimeBase = false;
    uint32_t BasePtm = 0;
    int64_t BaseMs = 0;
    int64_t NextPictureMs = -1, NextSoundUs = -1;
    uint64_t Serial = 0, SampleCount = 0;
    int ErrorCount = 0;
};

// A stream decoder from the decoder module. When the module cannot be loaded or has no stream
// decoder, error holds the loader's words and the decoder returned decodes nothing.
std::unique_ptr<TDvdStreamDecoding> LoadDvdStreamDecoder(std::string& error);
// A decoder that decodes nothing, for a player with no volume open (loads no module).
std::unique_ptr<TDvdStreamDecoding> NoDvdStreamDecoder();

} // namespace fw
