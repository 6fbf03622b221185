/*
 * Makes thumbnails on a worker thread and hands them to the owner's thread. Request picks the
 * I-frame at or before a frame, stores it in Pending and wakes Run, which takes it, lets Make
 * decode and shrink the picture without holding the lock, and posts the result. Mutex guards the
 * state shared by the two threads. Generation ties a result to its request: it is compared after
 * decoding and again just before Shown is called, so a result outdated by Open, Request or Cancel
 * is dropped.
 */
#include "app/Thumbnailer.h"

#include <algorithm>


namespace fw {

TThumbnailer::TThumbnailer(std::unique_ptr<TDecoderApi> decoder, TOwnerThread& owner,
                           std::function<void(const TThumbnail&)> shown)
    : Decoder(std::move(decoder)), Owner(owner), Shown(std::move(shown))
{
    // Started in the body, when the other members are constructed, since Run uses them at once.
    Thread = std::thread([this] { Run(); });
}

TThumbnailer::~TThumbnailer()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stopping = true;
    }
    // A decode under way is not interrupted: join waits until Make returns and Run sees Stopping.
    Wake.notify_all();
    Thread.join();
}

void TThumbnailer::Open(const std::string& video, std::vector<TKeyFramePlace> keyFrames, const TFrameRateState& rates,
                        int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Video = video;
    KeyFrames = std::move(keyFrames);
    Rates = rates;
    ThumbWidth = std::max(1, width);
    ThumbHeight = std::max(1, height);
    Pending.reset();
    // Without this reset a first request in the new video would be ignored if its I-frame had the
    // number last asked for in the old one.
    LastAsked = -1;
    ++Generation;
}

int64_t TThumbnailer::KeyFrameOf(int64_t frame) const
{
    std::lock_guard<std::mutex> lock(Mutex);
    // upper_bound finds the first I-frame after frame, so the one before it is the answer. With
    // I-frames 0, 15 and 30, frame 20 finds 30 and gives 15; a frame before the first gives -1.
    // KeyFrames must be in ascending order.
    const auto it = std::upper_bound(KeyFrames.begin(), KeyFrames.end(), frame,
                                     [](int64_t f, const TKeyFramePlace& k) { return f < k.Frame; });
    return it == KeyFrames.begin() ? -1 : std::prev(it)->Frame;
}

void TThumbnailer::Request(int64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        auto it = std::upper_bound(KeyFrames.begin(), KeyFrames.end(), frame,
                                   [](int64_t f, const TKeyFramePlace& k) { return f < k.Frame; });
        if (it == KeyFrames.begin() || Video.empty())
            return;
        --it;
        // Moving within one I-frame's range changes nothing, Generation included, so the thumbnail
        // already under way for it is still delivered.
        if (it->Frame == LastAsked)
            return;
        LastAsked = it->Frame;
        Pending = *it;
        ++Generation;
    }
    Wake.notify_all();
}

void TThumbnailer::Cancel()
{
    std::lock_guard<std::mutex> lock(Mutex);
    Pending.reset();
    LastAsked = -1;
    ++Generation;
}

std::vector<uint8_t> TThumbnailer::Reduce(const TPicture& picture, int32_t toWidth, int32_t toHeight)
{
    const int32_t width = picture.Width, height = picture.Height;
    std::vector<uint8_t> out(static_cast<size_t>(toWidth) * toHeight * 3);
    for (int32_t y = 0; y < toHeight; ++y) {
        // The source rows of destination row y, counted from the top.
        const int32_t y0 = static_cast<int32_t>(int64_t(y) * height / toHeight);
        // At least one source row, so enlarging repeats rows and never averages nothing: from 2
        // rows to 4, row 0 spans 0 to 0 and is widened to 0 to 1.
        const int32_t y1 = std::max(y0 + 1, static_cast<int32_t>(int64_t(y + 1) * height / toHeight));
        for (int32_t x = 0; x < toWidth; ++x) {
            const int32_t x0 = static_cast<int32_t>(int64_t(x) * width / toWidth);
            const int32_t x1 = std::max(x0 + 1, static_cast<int32_t>(int64_t(x + 1) * width / toWidth));
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t sy = y0; sy < y1; ++sy) {
                const uint8_t* row = picture.Row(sy);
                for (int32_t sx = x0; sx < x1; ++sx) {
                    // The source has four bytes a pixel, blue first; the sums are kept red first.
                    sum[0] += row[sx * 4 + 2];
                    sum[1] += row[sx * 4 + 1];
                    sum[2] += row[sx * 4];
                }
            }
            // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4
            // = 2.
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t* p = &out[(static_cast<size_t>(y) * toWidth + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

std::optional<TThumbnail> TThumbnailer::Make(const std::string& video, const TKeyFramePlace& place)
{
    if (video != OpenedVideo) {
        if (!OpenedVideo.empty())
            Decoder->CloseMPEG2File();
        // Cleared before the attempt, so after a failed open nothing is taken for open and the
        // next request tries again.
        OpenedVideo.clear();
        if (video.empty() || !Decoder->Available() || !Decoder->OpenMPEG2File(video, 0, -1))
            return std::nullopt;
        OpenedVideo = video;
    }
    TVideoFrameInfo info{};
    Decoder->GetMPEG2FrameInfo(info);
    // An I-frame decodes on its own: seek to its picture header and take the first picture.
    Decoder->MPEG2Seek(place.Offset);
    if (!Decoder->GetMPEG2Picture(Picture) || info.Width <= 0 || info.Height <= 0)
        return std::nullopt;
    TThumbnail t;
    t.Frame = place.Frame;
    int32_t w = 0, h = 0;
    {
        // Open can change the size and the rate from another thread. If it does so during a
        // decode, the generation check in Run drops the result.
        std::lock_guard<std::mutex> lock(Mutex);
        w = ThumbWidth;
        h = ThumbHeight;
        // As the time code panel shows it.
        t.TimeCode = FormatTimeCode(FramesToTimeCode(place.Frame, Rates.FrameRate), Rates.FrameRate);
    }
    t.Width = w;
    t.Height = h;
    t.Rgb = Reduce(Picture, w, h);
    return t;
}

void TThumbnailer::Run()
{
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || Pending.has_value(); });
        if (Stopping)
            break;
        const TKeyFramePlace place = *Pending;
        Pending.reset();
        const uint64_t generation = Generation;
        const std::string video = Video;
        // Decoding runs unlocked, so Request, Cancel and Open need not wait for it.
        lock.unlock();
        std::optional<TThumbnail> t = Make(video, place);
        lock.lock();
        if (!t || generation != Generation || Stopping)
            continue;
        // The posted call may run after this object is gone; the weak pointer tells so before any
        // member is touched.
        std::weak_ptr<int> alive = Alive;
        Owner.Post([this, alive, generation, thumbnail = std::move(*t)] {
            if (alive.expired())
                return;
            // A cancel or a newer request made on the owner's thread while this result waited in
            // its queue outdates it too.
            {
                std::lock_guard<std::mutex> guard(Mutex);
                if (generation != Generation)
                    return;
            }
            // The mutex is free again here, so Shown may itself call Request or Cancel.
            Shown(thumbnail);
        });
    }
    lock.unlock();
    if (!OpenedVideo.empty())
        Decoder->CloseMPEG2File();
}

} // namespace fw
