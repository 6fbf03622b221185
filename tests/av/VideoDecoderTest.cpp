// The video decoder's pictures as values: the layout a QImage of Format_RGB32 uses, written once
// into pixels the caller holds alone, never into a copy handed on; the count of pictures taken.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "av/LogRoute.h"
#include "av/VideoDecoder.h"

namespace {

using fw::TPicture;
using fw::av::RouteLog;
using fw::av::TVideoDecoder;
using namespace fwtest;

std::string Clip()
{
    return MakeFixture("av_clip.m2v", "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 20 -aspect 16:9 "
                                      "-c:v mpeg2video -g 12 -bf 2 -f mpeg2video");
}

TEST(VideoDecoder, PicturesAreValuesWhosePixelsNeverChangeUnderACopy)
{
    TVideoDecoder d;
    ASSERT_TRUE(d.Open(Clip(), 0, -1));
    EXPECT_EQ(d.StreamInfo().Width, 176);
    EXPECT_EQ(d.StreamInfo().Height, 144);
    EXPECT_EQ(d.PicturesTaken(), 0u);

    TPicture picture;
    ASSERT_TRUE(d.NextPicture(picture));
    EXPECT_EQ(picture.Width, 176);
    EXPECT_EQ(picture.Height, 144);
    EXPECT_GE(picture.Stride, 176 * 4);
    EXPECT_NEAR(picture.DisplayAspect, 16.0 / 9.0, 1e-9);
    // Every fourth byte is 255: the image format's "0xffRRGGBB".
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x)
            ASSERT_EQ(picture.Row(y)[4 * x + 3], 255) << x << "," << y;

    // Held alone, the pixels are written again; shared with a copy, fresh ones are taken.
    const uint8_t* alone = picture.Pixels.get();
    ASSERT_TRUE(d.NextPicture(picture));
    EXPECT_EQ(picture.Pixels.get(), alone);
    const TPicture kept = picture;
    const std::vector<uint8_t> keptBytes(kept.Row(0), kept.Row(0) + size_t(kept.Stride) * kept.Height);
    d.Skip(5);
    EXPECT_EQ(d.PicturesTaken(), 7u);
    ASSERT_TRUE(d.NextPicture(picture));
    EXPECT_NE(picture.Pixels.get(), kept.Pixels.get());
    EXPECT_EQ(std::vector<uint8_t>(kept.Row(0), kept.Row(0) + size_t(kept.Stride) * kept.Height), keptBytes);
    EXPECT_EQ(d.PicturesTaken(), 8u);

    // At the end nothing comes and the picture stays as it was; a seek counts from 0 again.
    d.Skip(100);
    const uint8_t* last = picture.Pixels.get();
    EXPECT_FALSE(d.NextPicture(picture));
    EXPECT_EQ(picture.Pixels.get(), last);
    EXPECT_EQ(d.PicturesTaken(), 20u);
    d.Seek(0);
    EXPECT_EQ(d.PicturesTaken(), 0u);
    EXPECT_TRUE(d.NextPicture(picture));
    d.Close();
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.NextPicture(picture));
}

TEST(VideoDecoder, RefusesWhatIsNotAVideo)
{
    TTempDir dir;
    WriteFile(dir.Path("noise.m2v"), Bytes(5000, 0x55));
    TVideoDecoder d;
    EXPECT_FALSE(d.Open(dir.Path("noise.m2v"), 0, -1));
    EXPECT_FALSE(d.Open(dir.Path("missing.m2v"), 0, -1));
    EXPECT_FALSE(d.Open(dir.Root().string(), 0, -1));   // a folder
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.StreamInfo().Width, 0);
    TPicture picture;
    EXPECT_FALSE(d.NextPicture(picture));
    EXPECT_TRUE(picture.Empty());
}

} // namespace

namespace {

// FNV-1a over the picture's pixels without the padding of its rows.
uint64_t Checksum(const TPicture& p)
{
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < p.Height; ++y)
        for (int32_t x = 0; x < p.Width * 4; ++x)
            h = (h ^ p.Row(y)[x]) * 1099511628211ull;
    return h;
}

const std::string Testsrc = "-f lavfi -i testsrc2=size=176x144:rate=25 -t 4 -c:v mpeg2video ";

} // namespace

TEST(VideoDecoder, ARunGivesThePicturesDecodedOneByOneInDisplayOrder)
{
    // Stepping on decodes whole GOPs on several threads at once; each picture must be the one the
    // single-threaded decoder gives when it is asked for that picture alone.
    const struct {
        const char* Name;
        std::string Command;
    } streams[] = {
        {"open GOPs", "ffmpeg -nostdin -v error " + Testsrc + "-g 12 -bf 2 -f mpeg2video {out}"},
        {"closed GOPs", "ffmpeg -nostdin -v error " + Testsrc + "-g 9 -bf 3 -flags +cgop -sc_threshold 1000000000 -f mpeg2video {out}"},
        {"GOPs too long to share out", "ffmpeg -nostdin -v error " + Testsrc + "-g 90 -bf 2 -f mpeg2video {out}"},
        {"no B-pictures", "ffmpeg -nostdin -v error " + Testsrc + "-g 6 -bf 0 -f mpeg2video {out}"},
        {"MPEG-1", "ffmpeg -nostdin -v error " + Testsrc + "-c:v mpeg1video -g 15 -bf 2 -f mpeg1video {out}"},
        // Slices of P- and B-pictures overwritten here and there (made below).
        {"damaged", "ffmpeg -nostdin -v error " + Testsrc + "-g 12 -bf 2 -f mpeg2video {out}"},
    };
    RouteLog(nullptr);   // the damage's warnings are expected
    TTempDir dir;
    int index = 0;
    for (const auto& c : streams) {
        std::string video = MakeFixtureBy("av_runs_" + std::to_string(index++) + ".m2v", c.Command);
        if (std::string(c.Name) == "damaged") {
            // Every fifth P- or B-picture gets bytes that no slice can hold, well inside its slices.
            // (A damaged I-frame is concealed from the picture before it when decoding goes on
            // into it, but not when decoding starts at it, as a GOP decoded apart does.)
            Bytes bytes = ReadFile(video);
            int seen = 0;
            for (size_t i = 0; i + 300 < bytes.size(); ++i) {
                if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0)
                    continue;
                const int type = (bytes[i + 5] >> 3) & 7;
                if ((type != 2 && type != 3) || seen++ % 5 != 2)
                    continue;
                // Inside the first slice of the picture, where it is long enough.
                auto startCode = [&](size_t at) { return bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1; };
                size_t slice = i + 4;
                while (slice + 3 < bytes.size() && !(startCode(slice) && bytes[slice + 3] >= 0x01 && bytes[slice + 3] <= 0xAF))
                    ++slice;
                size_t end = slice + 3;
                while (end + 3 < bytes.size() && !startCode(end))
                    ++end;
                if (end > slice + 24)
                    for (size_t k = 0; k < 8; ++k)
                        bytes[slice + 8 + k] = k % 2 ? 0x00 : 0xFF;
            }
            video = dir.Path("damaged.m2v");
            WriteFile(video, bytes);
        }
        TVideoDecoder run;
        ASSERT_TRUE(run.Open(video, 0, -1)) << c.Name;
        std::vector<uint64_t> stepped;
        TPicture picture;
        while (run.NextPicture(picture)) {
            ASSERT_EQ(run.PicturesTaken(), stepped.size() + 1) << c.Name;
            stepped.push_back(Checksum(picture));
        }
        ASSERT_EQ(stepped.size(), 100u) << c.Name;
        // One by one: a fresh decoder passes over the pictures before and takes that one only,
        // and after it takes the next one, again alone, once more after skipping.
        for (size_t f = 0; f < stepped.size(); f += 7) {
            TVideoDecoder one;
            ASSERT_TRUE(one.Open(video, 0, -1));
            one.Skip(static_cast<int32_t>(f));
            ASSERT_TRUE(one.NextPicture(picture)) << c.Name << " frame " << f;
            EXPECT_EQ(Checksum(picture), stepped[f]) << c.Name << " frame " << f;
            if (f + 3 < stepped.size()) {
                one.Skip(2);
                ASSERT_TRUE(one.NextPicture(picture));
                EXPECT_EQ(one.PicturesTaken(), f + 4);
                EXPECT_EQ(Checksum(picture), stepped[f + 3]) << c.Name << " frame " << f + 3;
            }
        }
        // A run broken by skips and started again goes on with the right pictures.
        TVideoDecoder mixed;
        ASSERT_TRUE(mixed.Open(video, 0, -1));
        size_t at = 0;
        for (int32_t jump = 1; at < stepped.size(); jump = jump % 5 + 1) {
            for (int step = 0; step < 9 && at < stepped.size(); ++step, ++at) {
                ASSERT_TRUE(mixed.NextPicture(picture));
                EXPECT_EQ(Checksum(picture), stepped[at]) << c.Name << " run to " << at;
            }
            mixed.Skip(jump);
            at += static_cast<size_t>(jump);
            if (at < stepped.size())
                EXPECT_EQ(mixed.PicturesTaken(), at) << c.Name;
        }
    }
}
