#pragma once
// MPEG-2 encoding over libav: source pictures (a packed 24-bit still, or every picture of any
// video libavformat opens) scaled into their place in the output picture, encoded as MPEG-2 and
// written as an elementary or a program stream. What a job asks for (sizes, placement, aspects,
// file names) is the caller's; no libav type in sight.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVFrame;   // only passed on by a private member: the callers never see one

namespace fw::av {

enum TEncodeResult : int {
    EncodeDone = 0,
    EncodeSourceFailed = -1,   // the source cannot be opened or holds no picture
    EncodeOutputFailed = -2,   // the output cannot be written
    EncodeCodecFailed = -3,    // the encoder refused the settings or failed
    EncodeCancelled = -4,      // the progress callback asked to stop
};

// Called after every encoded picture with the count so far and the expected total (0 when the
// source does not say). Returning false cancels the run.
using TEncodeProgress = std::function<bool(int64_t done, int64_t total)>;

struct TEncodeOutcome {
    int Result = EncodeDone;
    int64_t Frames = 0;        // pictures encoded
    std::string Error;         // a message for any result but EncodeDone
};

struct TMpeg2Settings {
    int Width = 720, Height = 576;
    int RateNum = 25, RateDen = 1;         // frames per second
    double SampleAspect = 1.0;             // pixel width / height
    int64_t BitRate = 6000000;             // constant, bits per second
    int VbvBits = 0;                       // video buffer; 0: the largest of Main Level
    int GopSize = 15;
    int BFrames = 2;                       // at most GopSize - 1 are used
    bool ClosedGops = true;
    bool Interlaced = true;                // field DCT and field motion search
    bool TopFieldFirst = true;
    int Profile = 4, Level = 8;            // MPEG-2 profile and level indications
    int DcPrecision = 0;                   // 0..3 for 8..11 bits
    int VideoFormat = 0;                   // sequence display extension video_format; 0 none
    bool HasIntraMatrix = false, HasNonIntraMatrix = false;
    std::array<uint8_t, 64> IntraMatrix{}, NonIntraMatrix{};   // row order
    bool ProgramStream = false;            // a program stream with video only, else elementary
};

// Where a source picture lands in the output picture: Width x Height at X, Y (even). Centre: the
// source is not scaled but its middle Width x Height taken.
struct TSourcePlace {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Centre = false;
};
// The place of a source picture of width x height and display aspect (0: square pixels).
using TPlaceSource = std::function<TSourcePlace(int width, int height, double aspect)>;
// The display aspect of a source of width x height; 0 when unknown (the stream's own is taken).
using TSourceAspect = std::function<double(int width, int height)>;

class TMpeg2FileEncoder {
public:
    TMpeg2FileEncoder(const TMpeg2Settings& settings, TPlaceSource place, TEncodeProgress progress);
    ~TMpeg2FileEncoder();
    TMpeg2FileEncoder(const TMpeg2FileEncoder&) = delete;
    TMpeg2FileEncoder& operator=(const TMpeg2FileEncoder&) = delete;

    // Opens the encoder and starts the output file fileName (created or replaced). EncodeDone,
    // or EncodeCodecFailed / EncodeOutputFailed with a message in error.
    int Open(const std::string& fileName, std::string& error);

    // Encodes count copies of a packed still: width x height pixels of bytes B, G, R, rows from
    // the top stride bytes apart, of display aspect aspect. False with Outcome() saying why.
    bool EncodeStill(const uint8_t* pixels, int stride, int width, int height, double aspect, int count);
    // Encodes every picture of the first video stream of the file sourceName; damaged pictures
    // are skipped. False with Outcome() saying why (also when no picture decodes).
    bool EncodeVideoFile(const std::string& sourceName, const TSourceAspect& aspectOf);

    // Drains the encoder and ends the output file; false with a message in error.
    bool Finish(std::string& error);

    // The pictures encoded so far, and the failure of the last call that returned false.
    const TEncodeOutcome& Outcome() const { return Result; }

private:
    struct TState;
    // Encodes a picture of the output's size and format (an AVFrame; null: it could not be made)
    // and reports progress. False with Result saying why.
    bool Encode(AVFrame* placed);
    TMpeg2Settings Settings;
    TPlaceSource PlaceOf;
    TEncodeProgress Progress;
    std::unique_ptr<TState> St;
    TEncodeOutcome Result;
    int64_t Total = 0;                     // pictures expected, for progress; 0 unknown
};

} // namespace fw::av
