// The hover preview's picture maker: the I-frame at or before the asked frame, reduced and turned
// upright, with its time code; the newest request wins and a cancelled one delivers nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/Thumbnailer.h"

using namespace fw;

namespace {

// A decoder whose 8x4 pictures are one grey level: the low byte of the last seek position.
class TGreyDecoder : public TDecoderApi {
public:
    bool Available() const override { return true; }
    int OpenMPEG2File(const std::string&, int64_t, int64_t) override { return ++Opens; }
    void GetMPEG2FrameInfo(TVideoFrameInfo& info) override { info = {8, 4, 2, 3}; }
    uint32_t FrameCounter() override { return 2; }
    void CloseMPEG2File() override {}
    bool GetMPEG2Picture(TPicture& picture) override
    {
        uint8_t* p = picture.Writable(8, 4);
        std::fill_n(p, static_cast<size_t>(picture.Stride) * 4, static_cast<uint8_t>(Position));
        return true;
    }
    void MPEG2Seek(int64_t position) override
    {
        Position = position;
        ++Seeks;
    }
    void SkipMPEG2Frames(int32_t) override {}
    std::atomic<int> Opens{0}, Seeks{0};
    int64_t Position = 0;
};

// The owner's queue, counting what the thumbnail thread has handed to it.
class TCountingQueue : public TTaskQueue {
public:
    void Post(std::function<void()> task) override
    {
        TTaskQueue::Post(std::move(task));
        ++Posted;
    }
    std::atomic<int> Posted{0};
};

struct TMaker {
    TCountingQueue Owner;
    TGreyDecoder* Decoder = new TGreyDecoder;
    std::vector<TThumbnail> Shown;
    TThumbnailer Maker{std::unique_ptr<TDecoderApi>(Decoder), Owner, [this](const TThumbnail& t) { Shown.push_back(t); }};
    TMaker()
    {
        Maker.Open("clip.m2v", {{0, 10}, {12, 20}, {24, 30}}, TFrameRateState{}, 4, 2);
    }
    // Waits for the next thumbnail (the thread posts it to the owner queue).
    bool Next(int tries = 100)
    {
        const size_t before = Shown.size();
        for (int i = 0; i < tries && Shown.size() == before; ++i)
            Owner.WaitAndPump(50);
        return Shown.size() > before;
    }
};

} // namespace

TEST(Thumbnailer, ShowsTheIFrameAtOrBeforeTheAskedFrame)
{
    TMaker m;
    struct TCase {
        int64_t Asked, Shown;
        uint8_t Grey;
        const char* TimeCode;
    };
    const TCase cases[] = {{30, 24, 30, "0:00:00:24"}, {12, 12, 20, "0:00:00:12"}, {5, 0, 10, "0:00:00:00"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Asked);
        EXPECT_EQ(m.Maker.KeyFrameOf(c.Asked), c.Shown);
        m.Maker.Request(c.Asked);
        ASSERT_TRUE(m.Next());
        const TThumbnail& t = m.Shown.back();
        EXPECT_EQ(t.Frame, c.Shown);
        EXPECT_EQ(t.TimeCode, c.TimeCode);
        ASSERT_EQ(t.Rgb.size(), 4u * 2u * 3u);
        EXPECT_EQ(t.Rgb, std::vector<uint8_t>(t.Rgb.size(), c.Grey));
    }
    EXPECT_EQ(m.Decoder->Opens, 1);   // the file stays open between thumbnails

    // Another frame of the same group asks for nothing new.
    const int seeks = m.Decoder->Seeks;
    m.Maker.Request(3);
    m.Owner.WaitAndPump(100);
    EXPECT_EQ(m.Decoder->Seeks, seeks);
    EXPECT_EQ(m.Maker.KeyFrameOf(-1), -1);
}

TEST(Thumbnailer, CancelledRequestsDeliverNothing)
{
    // The mouse may leave before the picture is made, or after it is made but before the owner's
    // thread has taken it from its queue: in neither case may it be shown.
    for (const bool waitUntilQueued : {false, true}) {
        SCOPED_TRACE(waitUntilQueued ? "cancelled while queued" : "cancelled at once");
        TMaker m;
        m.Maker.Request(30);
        if (waitUntilQueued) {
            for (int i = 0; i < 1000 && m.Owner.Posted == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(m.Owner.Posted, 1);
        }
        m.Maker.Cancel();
        EXPECT_FALSE(m.Next(6));
        // After a cancel the same I-frame may be asked for again.
        m.Maker.Request(30);
        ASSERT_TRUE(m.Next());
        EXPECT_EQ(m.Shown.back().Frame, 24);
    }
}

TEST(Thumbnailer, ReductionAveragesBlocksAndPutsRedFirst)
{
    // 4x2, blue first: the top row red-ish, the bottom row blue-ish.
    const uint8_t rows[2][16] = {
        {0, 0, 10, 255, 0, 0, 30, 255, 0, 0, 90, 255, 0, 0, 110, 255},       // top row
        {200, 0, 0, 255, 100, 0, 0, 255, 50, 0, 0, 255, 0, 0, 0, 255},       // bottom row
    };
    TPicture picture;
    uint8_t* p = picture.Writable(4, 2);
    for (int y = 0; y < 2; ++y)
        std::copy_n(rows[y], 16, p + static_cast<size_t>(picture.Stride) * y);
    const std::vector<uint8_t> rgb = TThumbnailer::Reduce(picture, 2, 2);
    const std::vector<uint8_t> expected = {
        20, 0, 0, 100, 0, 0,   // top row first, red first, pairs averaged
        0, 0, 150, 0, 0, 25,
    };
    EXPECT_EQ(rgb, expected);
}
