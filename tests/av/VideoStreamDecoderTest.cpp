// An MPEG-2 elementary stream handed over in DVD-sized pieces: every picture comes out, the first
// with the time given, each with the frame time of the stream's rate and its display aspect.

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "av/VideoStreamDecoder.h"

namespace {

using fw::av::TStreamPicture;
using fw::av::TVideoStreamDecoder;

// Decodes bytes in pieces of 2048 (each with the padding the decoder may read), the first piece
// carrying ptsMs, then drains. Returns the failures.
int DecodeInPieces(TVideoStreamDecoder& d, const fwtest::Bytes& bytes, int64_t ptsMs, std::vector<TStreamPicture>& out)
{
    int failures = 0;
    std::vector<uint8_t> piece(2048 + TVideoStreamDecoder::InputPadding);
    for (size_t at = 0; at < bytes.size(); at += 2048) {
        const size_t n = std::min<size_t>(2048, bytes.size() - at);
        std::fill(piece.begin(), piece.end(), 0);
        std::copy_n(bytes.begin() + long(at), n, piece.begin());
        failures += d.Decode(piece.data(), int(n), at == 0 ? ptsMs : -1, out);
    }
    return failures + d.Drain(out);
}

TEST(VideoStreamDecoder, EveryPictureComesOutWithItsRateAndAspect)
{
    struct TCase {
        const char* Name;
        const char* Args;
        int Width, Height;
        int64_t FrameMs;
        double Aspect;
    } cases[] = {
        {"pal", "testsrc=size=720x576:rate=25 -aspect 16:9", 720, 576, 40, 16.0 / 9.0},
        {"ntsc", "testsrc=size=352x240:rate=30000/1001 -aspect 4:3", 352, 240, 33, 4.0 / 3.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fwtest::Bytes bytes = fwtest::ReadFile(fwtest::MakeFixture(
            std::string("av-stream-") + c.Name + ".m2v",
            std::string("-f lavfi -i ") + c.Args + " -frames:v 12 -c:v mpeg2video -g 6 -bf 0 -f mpeg2video"));
        TVideoStreamDecoder d(720, 576);
        ASSERT_TRUE(d.IsOpen());
        std::vector<TStreamPicture> pictures;
        EXPECT_EQ(DecodeInPieces(d, bytes, 1000, pictures), 0);
        ASSERT_EQ(pictures.size(), 12u);
        EXPECT_EQ(pictures.front().PtsMs, std::optional<int64_t>(1000));
        for (const TStreamPicture& p : pictures) {
            EXPECT_EQ(p.Width, c.Width);
            EXPECT_EQ(p.Height, c.Height);
            EXPECT_EQ(p.FrameMs, c.FrameMs);
            EXPECT_NEAR(p.DisplayAspect, c.Aspect, 0.01);
            EXPECT_EQ(p.Pixels.size(), size_t(c.Width) * c.Height * 4);
        }
        // A stream larger than the decoder takes gives failures, no pictures.
        TVideoStreamDecoder small(320, 200);
        pictures.clear();
        EXPECT_EQ(DecodeInPieces(small, bytes, -1, pictures), 12);
        EXPECT_TRUE(pictures.empty());
    }
}

} // namespace
