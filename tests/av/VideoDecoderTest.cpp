// The video decoder's pictures as values: the layout a QImage of Format_RGB32 uses, written once
// into pixels the caller holds alone, never into a copy handed on; the count of pictures taken.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "av/VideoDecoder.h"

namespace {

using fw::TPicture;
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
