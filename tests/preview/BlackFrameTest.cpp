// The black-frame test on pictures built here, and the search on a stream with black stretches
// at known frames.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "preview/BlackFrame.h"
#include "pictures/ImageResize.h"
#include "preview/FrameGrab.h"
#include "stream/FrameIndexTable.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using namespace fwtest;

namespace {

// A picture buffer of w x h pixels whose byte plane (the first w x h bytes) is all v.
std::vector<uint8_t> Plane(int w, int h, uint8_t v)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3, 0);
    std::fill_n(p.begin(), static_cast<size_t>(w) * h, v);
    return p;
}

bool Black(const std::vector<uint8_t>& p, int w, int h, int threshold = 35, int bX = 10, int bY = 10)
{
    return IsBlackPicture(p.data(), w, h, bX, bY, 100, 30, 15, threshold);
}

TEST(BlackPicture, DefaultSettingsEdgeCases)
{
    const int w = 100, h = 100;   // borders 10: inner 80 x 80 = 6400 samples, allowance 5 % = 320
    auto p = Plane(w, h, 30);
    EXPECT_TRUE(Black(p, w, h));                   // all at or below 30
    p[50 + 50 * w] = 101;
    EXPECT_FALSE(Black(p, w, h));                  // one sample above 100
    p[50 + 50 * w] = 30;
    p[5 + 5 * w] = 255;                            // in the border: not looked at
    EXPECT_TRUE(Black(p, w, h));

    // Bright samples (31..100) off the grid: black only if the grid average is at most 15.
    auto q = Plane(w, h, 10);
    int placed = 0;
    for (int y = 10; y < 90 && placed < 320; ++y)
        for (int x = 10; x < 90 && placed < 320; ++x)
            if (x % 4 != 0 || y % 4 != 0) {
                q[x + y * w] = 60;
                ++placed;
            }
    EXPECT_TRUE(Black(q, w, h));                   // 320 = 5 %, grid average 10
    auto dim = q;
    for (int y = 12; y <= 90; y += 4)
        for (int x = 12; x <= 90; x += 4)
            dim[x + y * w] = 16;                   // grid average above 15
    EXPECT_FALSE(Black(dim, w, h));
    q[89 + 89 * w] = 60;                           // 321 > 5 %
    EXPECT_FALSE(Black(q, w, h));
    // Below 6 the allowance is 0.5 % (32 samples).
    EXPECT_TRUE(Black(Plane(w, h, 10), w, h, 5));
    auto few = Plane(w, h, 10);
    for (int i = 0; i < 33; ++i)
        few[11 + i + 11 * w] = 50;
    EXPECT_FALSE(Black(few, w, h, 5));
    few[11 + 32 + 11 * w] = 10;
    EXPECT_TRUE(Black(few, w, h, 5));
    // Every sample bright: with threshold 100 the grid average decides; a threshold of 0 never lets
    // it through (instead of dividing by zero).
    EXPECT_TRUE(IsBlackPicture(Plane(w, h, 14).data(), w, h, 10, 10, 100, 10, 15, 100));
    auto allBright = Plane(w, h, 40);
    EXPECT_FALSE(Black(allBright, w, h, 100));     // grid average 40 > 15
    EXPECT_FALSE(Black(allBright, w, h, 0));
}

TEST(BlackPicture, WideBordersAndTinyGrids)
{
    // 49 % borders of a 100 x 100 picture leave 2 x 2 in the centre, all visited.
    auto p = Plane(100, 100, 0);
    EXPECT_TRUE(Black(p, 100, 100, 35, 49, 49));
    p[50 + 50 * 100] = 101;
    EXPECT_FALSE(Black(p, 100, 100, 35, 49, 49));
    p[50 + 50 * 100] = 0;
    p[49 + 49 * 100] = 101;
    EXPECT_FALSE(Black(p, 100, 100, 35, 49, 49));
    // A 7 x 7 picture with borders 1: inner rows and columns 1..6; the grid is at 4 only.
    auto small = Plane(7, 7, 20);
    EXPECT_TRUE(IsBlackPicture(small.data(), 7, 7, 1, 1, 100, 10, 25, 100));    // all bright, grid avg 20
    EXPECT_FALSE(IsBlackPicture(small.data(), 7, 7, 1, 1, 100, 10, 15, 100));
    // 3 x 3 with borders 1: no row or column of the bounds is a multiple of 4; the inner
    // average stands in for the grid.
    auto tiny = Plane(3, 3, 12);
    EXPECT_TRUE(IsBlackPicture(tiny.data(), 3, 3, 1, 1, 100, 10, 15, 100));
    EXPECT_FALSE(IsBlackPicture(tiny.data(), 3, 3, 1, 1, 100, 10, 11, 100));

    const TBrightness b = MeasureBrightness(Plane(100, 80, 50).data(), 100, 80, 10, 8, 30, 100);
    EXPECT_EQ(b.Samples, 80 * 64);
    EXPECT_EQ(b.PixelCountText(), "5120 Pixels (80x64):");
    EXPECT_EQ(b.Share, 100);
    EXPECT_EQ(b.Average, 50);
    EXPECT_EQ(b.Minimum, 50);
    EXPECT_EQ(b.Maximum, 50);
}

// The samples of a decoded picture are those of the module's layout (three bytes a pixel, bottom
// row first) taken as a plane, read in place: every figure matches the plane's.
TEST(BlackPicture, ADecodedPictureIsSampledAsTheModulesLayout)
{
    for (const auto [w, h] : {std::pair{100, 80}, std::pair{37, 23}, std::pair{7, 7}}) {
        TPicture picture;
        uint8_t* pixels = picture.Writable(w, h);
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Dark values with a few bright ones, so that the tests go past their first
                    // samples; the fourth byte is never a sample.
                    const uint8_t v = c == 3 ? 255 : static_cast<uint8_t>((x * 7 + y * 13 + c * 5) % 23 == 0 ? 60 : (x + y + c) % 29);
                    pixels[static_cast<size_t>(y) * picture.Stride + 4 * x + c] = v;
                    if (c < 3)
                        bgr[(static_cast<size_t>(h - 1 - y) * w + x) * 3 + c] = v;
                }
        for (const int threshold : {0, 35, 100})
            for (const int average : {5, 15})
                EXPECT_EQ(IsBlackPicture(picture, w / 10, h / 10, 100, 30, average, threshold),
                          IsBlackPicture(bgr.data(), w, h, w / 10, h / 10, 100, 30, average, threshold))
                    << w << "x" << h << " threshold " << threshold << " average " << average;
        const TBrightness a = MeasureBrightness(picture, w / 10, h / 10, 30, 100);
        const TBrightness b = MeasureBrightness(bgr.data(), w, h, w / 10, h / 10, 30, 100);
        EXPECT_EQ(a.Samples, b.Samples);
        EXPECT_EQ(a.Share, b.Share) << w << "x" << h;
        EXPECT_EQ(a.Average, b.Average);
        EXPECT_EQ(a.Minimum, b.Minimum);
        EXPECT_EQ(a.Maximum, b.Maximum);
        EXPECT_GT(a.Share, 0);
    }
    EXPECT_FALSE(IsBlackPicture(TPicture{}, 0, 0, 100, 30, 15, 35));
}

// 8 s at 25 fps: black from 2.0 s to 3.0 s (frames 50-74) and from 6.0 s to 6.6 s (150-164).
const char* const BlackArgs =
    "-f lavfi -i testsrc2=size=176x144:rate=25 -t 8 -vf "
    "\"drawbox=c=black:t=fill:enable='between(t,2,2.99)+between(t,6,6.59)'\" "
    "-c:v mpeg2video -g 12 -bf 2 -f mpeg2video";

struct SearchFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(Decoder.Load(FW_BIN_DIR));
        Video = MakeFixture("pv_black.m2v", BlackArgs);
        ASSERT_EQ(AnalyseVideo(Video, false, Flags, Analysis), VideoAnalysed);
        TFrameRateState rates;
        TVideoStreamFlags flags;
        FillFrameIndexTable(Analysis.FrameList, rates, flags, Table);
        ASSERT_TRUE(Window.InitVideoDisplay());
        ASSERT_TRUE(Window.OpenVideoFile(Video));
        LastFrame = Table.RowCount() - 1;
    }
    // The first candidate frame at or after from that lies in [first, last], or -1.
    int64_t FirstCandidate(int64_t from, int64_t first, int64_t last, bool iOnly) const
    {
        for (int64_t i = from; i <= last && i < Table.RowCount(); ++i) {
            const uint8_t t = FrameTypeCode(Table.Rows[static_cast<size_t>(i)].FrameType);
            if (i >= first && (t == 1 || (!iOnly && t == 2)))
                return i;
        }
        return -1;
    }
    TBlackSearchResult Search(int64_t from, bool iOnly = true)
    {
        EXPECT_TRUE(DecodeFrameAt(Window, Table, Analysis.HeaderList, from));
        return SearchBlackFrame(Window, Table, Analysis.HeaderList, TBlackFrameSettings{}, iOnly, from,
                                LastFrame);
    }
    TMpeg2Decoder Decoder;
    TMemoryPictureSink Screen;
    TMpeg2Window Window{Decoder, Screen, nullptr, nullptr};
    std::string Video;
    TVideoStreamFlags Flags;
    TVideoAnalysis Analysis;
    TFrameIndexTable Table;
    int64_t LastFrame = 0;
};

TEST_F(SearchFixture, AlternatesBetweenBlackFramesAndTheEndOfTheirStretch)
{
    // The first I-frame inside 50..74.
    const int64_t first = FirstCandidate(1, 50, 74, true);
    ASSERT_GE(first, 50);
    TBlackSearchResult r = Search(0);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Frame, first);
    EXPECT_TRUE(Window.LastBlackResult);
    EXPECT_LE(r.Brightness.Maximum, 30);
    // Second press: the first picture after the stretch.
    r = SearchBlackFrame(Window, Table, Analysis.HeaderList, TBlackFrameSettings{}, true, first,
                         LastFrame);
    EXPECT_TRUE(r.EndMode);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Frame, 75);
    EXPECT_FALSE(Window.LastBlackResult);
    // The second stretch, with P-frames as candidates and with I-frames only.
    for (bool iOnly : {false, true}) {
        Window.LastBlackResult = false;
        r = Search(80, iOnly);
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.Frame, FirstCandidate(81, 150, 164, iOnly)) << iOnly;
    }
    // Nothing black after the last stretch: back to the start frame.
    Window.LastBlackResult = false;
    r = Search(170, true);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.Frame, 170);
    // Started on the last frames: stops at once.
    r = Search(LastFrame - 1, true);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.Frame, LastFrame - 1);
}

TEST_F(SearchFixture, AbortStopsAfterTheCurrentStepAndTestFrameBlackTestsTheShownFrame)
{
    struct TAbortAfter : TBlackSearchObserver {
        int Steps = 0;
        std::vector<int64_t> Seen;
        void Progress(int64_t f) override { Seen.push_back(f); }
        bool AbortRequested() override { return ++Steps >= 2; }
    } observer;
    ASSERT_TRUE(DecodeFrameAt(Window, Table, Analysis.HeaderList, 0));
    const auto r = SearchBlackFrame(Window, Table, Analysis.HeaderList, TBlackFrameSettings{}, true, 0,
                                    LastFrame, &observer);
    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(observer.Seen, (std::vector<int64_t>{12, 24}));
    EXPECT_EQ(r.Frame, 24);

    // The frame already fetched is tested as it is.
    int64_t k = 0, offset = 0;
    ASSERT_TRUE(FindDecodeStart(Table, Analysis.HeaderList, 62, k, offset));
    EXPECT_TRUE(TestFrameBlack(Window, TBlackFrameSettings{}, offset, 62, k));
    EXPECT_EQ(Window.CurrentFrame, 62);
    EXPECT_TRUE(TestFrameBlack(Window, TBlackFrameSettings{}, offset, 62, k));
    EXPECT_EQ(Window.CurrentFrame, 62);
    EXPECT_FALSE(TestNextPictureBlack(Window, TBlackFrameSettings{}) && Window.CurrentFrame != 63);
}

TEST_F(SearchFixture, CaptureTakesTheRegionOfThePresentedPicture)
{
    TSequenceHeader seq;
    seq.AspectRatio = 2;
    seq.VerticalSize = 144;
    seq.FrameRateCode = 3;
    Window.SetDisplayGeometry(&seq, TDisplayRect{0, 0, 496, 279}, 1.0);
    EXPECT_EQ(Window.DisplayRect, (TDisplayRect{152, 68, 192, 144}));   // never taller than 144 lines
    ASSERT_TRUE(DecodeFrameAt(Window, Table, Analysis.HeaderList, 10));
    const TBitmap24 area = CaptureVideoArea(Window, CaptureModeForAspect(2));
    EXPECT_EQ(area.Width, 372);
    EXPECT_EQ(area.Height, 279);
    // Outside the picture the area is black, inside it is not.
    EXPECT_EQ(area.Row(10)[3 * 10], 0);
    int sum = 0;
    for (int x = 30; x < 220; ++x)
        sum += area.Row(140)[3 * x + 1];
    EXPECT_GT(sum, 0);
    const TBitmap24 image = CaptureFrameImage(Window, 2, 720, 540, FilterMitchell);
    EXPECT_EQ(image.Width, 720);
    EXPECT_EQ(image.Height, 540);
}

} // namespace

namespace {

TEST(PictureCommands, GrabSavesTheFrameAndBlackFindsTheStretch)
{
    const std::string video = MakeFixture("pv_black.m2v", BlackArgs);
    TTempDir dir;
    int status = 0;
    const std::string out = dir.Path("f.jpg");
    const std::string grab = fwtest::Run(Quote(CliPath()) + " grab " + Quote(video) + " 37 -o " + Quote(out) +
                                     " --size quarter --filter Bell --json 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << grab;
    EXPECT_NE(grab.find("\"width\":44"), std::string::npos) << grab;   // 176 / 4 (aspect code 1)
    EXPECT_TRUE(std::filesystem::exists(out));
    const std::string black = fwtest::Run(Quote(CliPath()) + " black " + Quote(video) + " --from 80 --json 2>&1", &status);
    ASSERT_EQ(status, 0) << black;
    EXPECT_NE(black.find("\"found\":true"), std::string::npos) << black;
    fwtest::Run(Quote(CliPath()) + " grab " + Quote(video) + " 5000 -o " + Quote(dir.Path("g.jpg")) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("g.jpg")));
    fwtest::Run(Quote(CliPath()) + " grab " + Quote(video) + " 1 --size huge 2>&1", &status);
    EXPECT_EQ(status, 1);
}

} // namespace
