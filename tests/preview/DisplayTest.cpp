// The frame display's decisions and arithmetic, against a decoder that records its calls.

#include <gtest/gtest.h>

#include "preview/FrameNavigation.h"
#include "preview/Mpeg2Window.h"

using namespace fw;

namespace {

// Delivers numbered 2 x 2 pictures; the first byte of a picture is its frame number (mod 256).
class TRecordingDecoder : public TDecoderApi {
public:
    bool Available() const override { return IsAvailable; }
    int OpenMPEG2File(const std::string&, int64_t, int64_t) override
    {
        ++Opens;
        if (OpenFailures > 0) {
            --OpenFailures;
            return 0;
        }
        Position = 0;
        Counter = 2;
        return 1;
    }
    void GetMPEG2FrameInfo(TVideoFrameInfo& info) override { info = {2, 2, 0, 0}; }
    uint32_t FrameCounter() override { return Counter; }
    void CloseMPEG2File() override { ++Closes; }
    const uint8_t* GetMPEG2Frame() override
    {
        if (Position >= Frames)
            return nullptr;
        Picture.assign(12, 0);
        Picture[0] = static_cast<uint8_t>(Position);
        ++Position;
        ++Counter;
        return Picture.data();
    }
    void MPEG2Seek(int64_t position) override
    {
        Calls.push_back("seek " + std::to_string(position));
        Position = position / 1000;   // offsets in these tests are frame x 1000
        Counter = 2;
    }
    void SkipMPEG2Frames(int32_t count) override
    {
        Calls.push_back("skip " + std::to_string(count));
        Position += count;
        Counter += static_cast<uint32_t>(count);
    }

    bool IsAvailable = true;
    int OpenFailures = 0;
    int Opens = 0, Closes = 0;
    int64_t Frames = 100;
    int64_t Position = 0;
    uint32_t Counter = 2;
    std::vector<std::string> Calls;
    std::vector<uint8_t> Picture;
};

class TRecordingPrompt : public TUserPrompt {
public:
    void Information(const std::string& t) override { Shown.push_back(t); }
    void Error(const std::string& t) override { Shown.push_back(t); }
    bool Confirm(const std::string&) override { return true; }
    std::vector<std::string> Shown;
};

class TRecordingLog : public TLog {
public:
    void WriteLog(const std::string& t) override { Lines.push_back(t); }
    void ReportError(const std::string& t) override { Lines.push_back(t); }
    std::vector<std::string> Lines;
};

struct DisplayFixture : ::testing::Test {
    TRecordingDecoder Decoder;
    TMemoryScreen Screen;
    TRecordingPrompt Prompt;
    TRecordingLog Log;
    TMpeg2Window Window{Decoder, Screen, &Prompt, &Log};
    void SetUp() override
    {
        Window.OpenRetryDelayMs = 0;
        ASSERT_TRUE(Window.InitVideoDisplay());
        ASSERT_TRUE(Window.OpenVideoFile("movie.m2v"));
        Decoder.Calls.clear();
    }
};

TEST_F(DisplayFixture, ShowFrameSeeksOrSkipsAsTheCurrentFrameAllows)
{
    // GOPs of 12: I-frames at 0, 12, 24, ...; offsets are frame x 1000.
    struct TStep {
        int64_t F;
        std::vector<std::string> Calls;
    };
    const TStep steps[] = {
        {0, {}},                                // already shown: nothing decoded
        {1, {}},                                // C + 1: neither seek nor skip
        {6, {"skip 4"}},                        // ahead in the same GOP: skip F - C - 1
        {13, {"seek 12000", "skip 1"}},         // the target's I-frame lies after C: seek
        {14, {}},
        {20, {"skip 5"}},
        {15, {"seek 12000", "skip 3"}},         // backwards: seek and skip F - K
        {12, {"seek 12000"}},                   // the I-frame itself: no skip
        {12, {}},
    };
    for (const auto& s : steps) {
        Decoder.Calls.clear();
        const int64_t k = s.F / 12 * 12;
        ASSERT_TRUE(Window.ShowFrame(k * 1000, s.F, k)) << s.F;
        EXPECT_EQ(Decoder.Calls, s.Calls) << "to frame " << s.F;
        EXPECT_EQ(Window.CurrentFrame, s.F);
        EXPECT_EQ(Window.LastPicture[0], s.F);
    }
}

TEST_F(DisplayFixture, DecodeFrameAtWalksBackToTheIFrameAndNearestIFrameBreaksTiesBackwards)
{
    // Display order: B B I B B P B B I B B P (an open first GOP), headers in the same order.
    const std::string types = "BBIBBPBBIBBP";
    TFrameList frames;
    THeaderList headers;
    for (size_t i = 0; i < types.size(); ++i) {
        headers.push_back(THeaderShort{PictureStartCode, static_cast<int64_t>(i) * 1000, 0, TFrameType::None});
        frames.push_back(TFrameIndex{static_cast<int32_t>(i), static_cast<int32_t>(i),
                                     types[i] == 'I' ? TFrameType::I : types[i] == 'P' ? TFrameType::P : TFrameType::B});
    }
    const TFrameRowsView rows = FrameRowsOf(frames);
    int64_t k = -1, offset = -1;
    ASSERT_TRUE(FindDecodeStart(rows, headers, 7, k, offset));
    EXPECT_EQ(k, 2);
    EXPECT_EQ(offset, 2000);
    ASSERT_TRUE(FindDecodeStart(rows, headers, 1, k, offset));   // no I-frame before: frame 0
    EXPECT_EQ(k, 0);
    EXPECT_FALSE(FindDecodeStart(rows, headers, 12, k, offset));
    headers[8].Code = GroupStartCode;                            // not a picture entry
    EXPECT_FALSE(FindDecodeStart(rows, headers, 9, k, offset));
    Decoder.Calls.clear();
    EXPECT_FALSE(DecodeFrameAt(Window, rows, headers, 9));
    EXPECT_TRUE(Decoder.Calls.empty());

    const std::pair<int64_t, int64_t> nearest[] = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 2} /* tie */, {6, 8},
                                                   {8, 8}, {11, 8}};
    for (auto [n, want] : nearest)
        EXPECT_EQ(NearestIFrame(rows, n), want) << n;
    TFrameList noI{{0, 0, TFrameType::P}, {1, 1, TFrameType::B}};
    EXPECT_EQ(NearestIFrame(FrameRowsOf(noI), 1), 1);
}

TEST_F(DisplayFixture, OpeningRetriesOnceAndReportsFailures)
{
    Decoder.OpenFailures = 1;
    Decoder.Opens = 0;
    EXPECT_TRUE(Window.OpenVideoFile("movie.m2v"));
    EXPECT_EQ(Decoder.Opens, 2);
    EXPECT_EQ(Window.CurrentFrame, 0);

    Decoder.OpenFailures = 2;
    EXPECT_FALSE(Window.OpenVideoFile("gone.m2v"));
    EXPECT_EQ(Window.PictureWidth, 0);
    ASSERT_FALSE(Prompt.Shown.empty());
    EXPECT_EQ(Prompt.Shown.back(), "Unable to open file gone.m2v.");

    Screen.FailPictureBuffer = true;
    EXPECT_FALSE(Window.OpenVideoFile("movie.m2v"));
    EXPECT_EQ(Prompt.Shown.back(), "Encountered a problem while initialising the video display.");
    Screen.FailPictureBuffer = false;

    Decoder.Frames = 0;
    EXPECT_FALSE(Window.OpenVideoFile("empty.m2v"));
    EXPECT_EQ(Prompt.Shown.back(), "Problems while displaying the video.");

    Decoder.IsAvailable = false;
    Prompt.Shown.clear();
    EXPECT_FALSE(Window.OpenVideoFile("movie.m2v"));
    EXPECT_FALSE(Window.ShowFrame(0, 5, 0));
    EXPECT_TRUE(Prompt.Shown.empty());
}

TEST(DisplaySetUp, EachStepOnlyAfterTheOneBeforeWithItsMessage)
{
    struct TCase {
        bool Display, Output, Clip, Decoder;
        const char* Message;
    };
    const TCase cases[] = {
        {false, true, true, true, "Has DirectX 7 been installed?"},
        {true, false, true, true, "Encountered a problem while initialising the video display."},
        {true, true, false, true, "Encountered a problem while generating the clipper object."},
        {true, true, true, false, "File \"mpeg2lib.dll\" has to reside"},
        {true, true, true, true, nullptr},
    };
    for (const auto& c : cases) {
        TRecordingDecoder d;
        d.IsAvailable = c.Decoder;
        TMemoryScreen s;
        s.FailDisplay = !c.Display;
        s.FailScreenOutput = !c.Output;
        s.FailClipToVideoArea = !c.Clip;
        TRecordingLog log;
        TMpeg2Window w(d, s, nullptr, &log);
        EXPECT_EQ(w.InitVideoDisplay(), c.Message == nullptr);
        EXPECT_EQ(w.DisplayReady, c.Message == nullptr);
        if (c.Message) {
            ASSERT_EQ(log.Lines.size(), 1u);
            EXPECT_EQ(log.Lines[0].rfind(c.Message, 0), 0u) << log.Lines[0];
        } else {
            EXPECT_TRUE(log.Lines.empty());
        }
    }
}

TEST(DisplayGeometry, RectanglesOfTheExamples)
{
    const TDisplayRect area{0, 0, 496, 279};
    auto seq = [](uint8_t aspect, uint16_t height, uint8_t rate = 3, uint16_t width = 0) {
        TSequenceHeader s;
        s.AspectRatio = aspect;
        s.HorizontalSize = width;
        s.VerticalSize = height;
        s.FrameRateCode = rate;
        return s;
    };
    const struct {
        TSequenceHeader Seq;
        bool HasSeq;
        TDisplayRect Want;
    } cases[] = {
        {seq(2, 576), true, {62, 0, 372, 279}},
        {seq(3, 576), true, {0, 0, 496, 279}},
        {seq(2, 240), true, {88, 20, 320, 240}},        // never taller than its own height
        {seq(9, 576), true, {62, 0, 372, 279}},         // unknown code: 4:3
        {seq(3, 576, 0), true, {62, 0, 372, 279}},      // no usable header: 4:3, 576 lines
        {TSequenceHeader{}, false, {62, 0, 372, 279}},
        {seq(1, 576, 3, 720), true, {74, 0, 349, 279}},   // square samples: 720x576 is 5:4; 73.5 rounds to even
        {seq(1, 240, 3, 320), true, {88, 20, 320, 240}},  // shown at its own size
        {seq(1, 576), true, {108, 0, 279, 279}},          // no width known: square; 108.5 rounds to even
        {seq(4, 576), true, {0, 28, 496, 224}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeDisplayRect(c.HasSeq ? &c.Seq : nullptr, area, 1.0), c.Want)
            << int(c.Seq.AspectRatio) << " " << c.Seq.VerticalSize;
    // The area's own position is added.
    EXPECT_EQ(ComputeDisplayRect(nullptr, TDisplayRect{10, 20, 496, 279}, 1.0), (TDisplayRect{72, 20, 372, 279}));

    TWindowPlacement w{100, 50, 504, 580, 496, 550};
    EXPECT_EQ(PresentTargetRect(w, TDisplayRect{62, 0, 372, 279}), (TDisplayRect{100 + 4 + 62, 50 + 26, 372, 279}));
}

TEST(DisplayPictureBuffer, RowsTurnOverAndChannelsPackByDepth)
{
    // 2 x 2 picture, bottom row first: bottom (10,20,30) (40,50,60); top (70,80,90) (250,128,8).
    const uint8_t pic[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 250, 128, 8};
    {
        std::vector<uint8_t> surf(2 * 8, 0xEE);
        CopyPictureRows(pic, 2, 2, TPictureBufferLock{surf.data(), 8, 32, 0xFF0000, 0xFF00, 0xFF});
        const std::vector<uint8_t> want{70, 80, 90, 0, 250, 128, 8, 0, 10, 20, 30, 0, 40, 50, 60, 0};
        EXPECT_EQ(surf, want);
    }
    {
        std::vector<uint8_t> surf(2 * 8, 0xEE);   // pitch 8 > 6: padding untouched
        CopyPictureRows(pic, 2, 2, TPictureBufferLock{surf.data(), 8, 24, 0, 0, 0});
        const std::vector<uint8_t> want{70, 80, 90, 250, 128, 8, 0xEE, 0xEE, 10, 20, 30, 40, 50, 60, 0xEE, 0xEE};
        EXPECT_EQ(surf, want);
    }
    {
        // 5-6-5: red 0xF800, green 0x07E0, blue 0x001F. Pixel (b 250, g 128, r 8):
        // blue 250>>3 = 31, green 128>>2 = 32 << 5, red 8>>3 = 1 << 11.
        std::vector<uint8_t> surf(2 * 4, 0);
        CopyPictureRows(pic, 2, 2, TPictureBufferLock{surf.data(), 4, 16, 0xF800, 0x07E0, 0x001F});
        const uint16_t top1 = static_cast<uint16_t>(surf[2] | surf[3] << 8);
        EXPECT_EQ(top1, (1 << 11) | (32 << 5) | 31);
        // 5-5-5: red 0x7C00, green 0x03E0, blue 0x001F. Pixel (b 10, g 20, r 30) -> 1, 2, 3.
        CopyPictureRows(pic, 2, 2, TPictureBufferLock{surf.data(), 4, 16, 0x7C00, 0x03E0, 0x001F});
        const uint16_t bottom0 = static_cast<uint16_t>(surf[4] | surf[5] << 8);
        EXPECT_EQ(bottom0, (3 << 10) | (2 << 5) | 1);
    }
    {
        std::vector<uint8_t> surf(8, 0xEE);
        CopyPictureRows(pic, 2, 2, TPictureBufferLock{surf.data(), 4, 8, 0, 0, 0});
        EXPECT_EQ(surf, std::vector<uint8_t>(8, 0xEE));   // 8 bits: nothing copied
    }
}

TEST(DisplayPictureBuffer, ThirtyTwoBitRowsOfEveryWidthAndNothingReadPastThePicture)
{
    // Widths around the groups of four pixels the copy works in. The picture sits at the very
    // end of its buffer, so a read past its last byte leaves the buffer (valgrind shows it); the
    // buffer padding past each row must stay untouched.
    for (int32_t w = 1; w <= 21; ++w)
        for (int32_t h : {1, 3}) {
            const size_t n = static_cast<size_t>(w) * h * 3;
            std::vector<uint8_t> pic(n);
            for (size_t i = 0; i < n; ++i)
                pic[i] = static_cast<uint8_t>(i * 7 + 1);
            const int32_t pitch = w * 4 + 4;
            std::vector<uint8_t> surf(static_cast<size_t>(pitch) * h, 0xEE);
            CopyPictureRows(pic.data(), w, h, TPictureBufferLock{surf.data(), pitch, 32, 0xFF0000, 0xFF00, 0xFF});
            std::vector<uint8_t> want(surf.size(), 0xEE);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t* d = want.data() + static_cast<size_t>(pitch) * (h - 1 - y) + 4 * x;
                    const uint8_t* s = pic.data() + (static_cast<size_t>(y) * w + x) * 3;
                    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
                }
            EXPECT_EQ(surf, want) << w << " x " << h;
        }
}

TEST_F(DisplayFixture, PresentingRetriesThrownFailuresAndReportsErrors)
{
    Screen.Placement = TWindowPlacement{0, 0, 496, 550, 496, 550};
    Window.DisplayRect = TDisplayRect{62, 0, 372, 279};
    Screen.Presents.clear();
    Screen.PresentThrows = 3;
    EXPECT_EQ(Window.PresentFrame(), DisplayDone);
    ASSERT_EQ(Screen.Presents.size(), 1u);
    EXPECT_EQ(Screen.Presents[0], (TDisplayRect{62, 0, 372, 279}));
    Screen.PresentErrors = true;
    EXPECT_EQ(Window.PresentFrame(), DisplayFailed);
    EXPECT_FALSE(Window.ShowNextFrame());
    Screen.FailLock = true;
    EXPECT_EQ(Window.CopyPictureToBuffer(Window.LastPicture), DisplayFailed);
    Window.CloseVideoFile();
    EXPECT_EQ(Window.PresentFrame(), DisplayNoPictureBuffer);
    EXPECT_EQ(Window.LastPicture, nullptr);
    Window.FreeVideoDisplay();
    EXPECT_EQ(Window.PresentFrame(), DisplayNoObject);
    // An 8-bit screen shows nothing, without an error.
    TMemoryScreen eight(8);
    TMpeg2Window w(Decoder, eight, nullptr, nullptr);
    ASSERT_TRUE(w.InitVideoDisplay());
    EXPECT_TRUE(w.OpenVideoFile("movie.m2v"));
}

} // namespace
