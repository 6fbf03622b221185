#pragma once
// Small pictures of the I-frames for the scrub bar's hover preview. A decoder instance of its own
// works on a thread of its own, so a preview never holds up the frame display or the session's
// operations; while nothing is asked the thread sleeps. Requests do not queue: the newest one
// replaces one not yet started, and a result older than the newest request is dropped.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/OwnerThread.h"
#include "preview/Mpeg2decoder.h"
#include "stream/TimeCode.h"

namespace fw {

// Where decoding an I-frame starts: its frame number and the byte position of its picture header.
struct TKeyFramePlace {
    int64_t Frame = 0;
    int64_t Offset = 0;
};

struct TThumbnail {
    int64_t Frame = 0;          // the I-frame shown
    std::string TimeCode;       // its video time code
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;   // Width x Height x 3 bytes, red first, top row first
};

class TThumbnailer {
public:
    // decoder: an instance no one else uses; shown runs on owner's thread for every thumbnail.
    TThumbnailer(std::unique_ptr<TDecoderApi> decoder, TOwnerThread& owner,
                 std::function<void(const TThumbnail&)> shown);
    ~TThumbnailer();
    TThumbnailer(const TThumbnailer&) = delete;
    TThumbnailer& operator=(const TThumbnailer&) = delete;

    // The video to preview (its I-frames in frame order), the frame rate for the time codes, and
    // the thumbnail's size. An empty name closes it.
    void Open(const std::string& video, std::vector<TKeyFramePlace> keyFrames, const TFrameRateState& rates,
              int32_t width, int32_t height);
    // The I-frame at or before frame; nothing when that I-frame is the one asked for last.
    void Request(int64_t frame);
    // Forgets the pending request and drops results still under way (the mouse left).
    void Cancel();
    // The I-frame a request for frame shows; -1 without one.
    int64_t KeyFrameOf(int64_t frame) const;

    // Box-filtered reduction of a decoded picture to an RGB one (red first, top row first).
    static std::vector<uint8_t> Reduce(const TPicture& picture, int32_t toWidth, int32_t toHeight);

private:
    void Run();
    std::optional<TThumbnail> Make(const std::string& video, const TKeyFramePlace& place);

    std::unique_ptr<TDecoderApi> Decoder;
    TPicture Picture;   // the last one decoded, its pixels reused (the thumbnail thread's)
    TOwnerThread& Owner;
    std::function<void(const TThumbnail&)> Shown;
    std::shared_ptr<int> Alive = std::make_shared<int>(0);

    mutable std::mutex Mutex;
    std::condition_variable Wake;
    bool Stopping = false;
    std::string Video;
    std::vector<TKeyFramePlace> KeyFrames;
    TFrameRateState Rates;
    int32_t ThumbWidth = 0, ThumbHeight = 0;
    std::optional<TKeyFramePlace> Pending;
    int64_t LastAsked = -1;
    uint64_t Generation = 0;   // grows with every request, open and cancel

    // Used on the thread only.
    std::string OpenedVideo;
    std::thread Thread;
};

} // namespace fw
