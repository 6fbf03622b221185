// The frame display's decisions and arithmetic, against a decoder that records its calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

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
    bool GetMPEG2Picture(TPicture& picture) override
    {
        if (Position >= Frames) {
            picture = TPicture{};
            return false;
        }
        uint8_t* p = picture.Writable(2, 2);
        std::fill_n(p, picture.Stride * 2, 0);
        p[0] = static_cast<uint8_t>(Position);
        ++Position;
        ++Counter;
        return true;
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
};

// Information and Error share one list, so a test checks the text and order of messages but not
// which of the two was used.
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
    TMemoryPictureSink Screen;
    TRecordingPrompt Prompt;
    TRecordingLog Log;
    // Takes the four members above it, so it has to stay below them: members are constructed in
    // declaration order and destroyed in reverse.
    TMpeg2Window Window{Decoder, Screen, &Prompt, &Log};
    void SetUp() override
    {
        Window.OpenRetryDelayMs = 0;
        ASSERT_TRUE(Window.InitVideoDisplay());
        ASSERT_TRUE(Window.OpenVideoFile("movie.m2v"));
        // Forgets what opening did. Each test starts with the file open and frame 0 already shown.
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
        EXPECT_EQ(Window.LastPicture.Pixels[0], s.F);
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
    const TFrameRowsView rows(frames);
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
        EXPECT_EQ(rows.NearestIFrame(n), want) << n;
    TFrameList noI{{0, 0, TFrameType::P}, {1, 1, TFrameType::B}};
    EXPECT_EQ(TFrameRowsView(noI).NearestIFrame(1), 1);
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

    Decoder.Frames = 0;
    EXPECT_FALSE(Window.OpenVideoFile("empty.m2v"));
    EXPECT_EQ(Prompt.Shown.back(), "Problems while displaying the video.");

    Decoder.IsAvailable = false;
    Prompt.Shown.clear();
    EXPECT_FALSE(Window.OpenVideoFile("movie.m2v"));
    EXPECT_FALSE(Window.ShowFrame(0, 5, 0));
    EXPECT_TRUE(Prompt.Shown.empty());
}

TEST_F(DisplayFixture, AnOpeningPutOffWaitsForTheFirstPictureWantedAndPreparesTheDecoderOnce)
{
    // Each way in that needs a picture opens the file first, then goes where it was asked.
    struct TCase {
        const char* Way;
        std::function<bool(TMpeg2Window&)> Call;
        int64_t Shown;
    };
    const std::vector<TCase> cases = {
        {"ShowFrame to the first frame", [](TMpeg2Window& w) { return w.ShowFrame(0, 0, 0); }, 0},
        {"ShowFrame further on", [](TMpeg2Window& w) { return w.ShowFrame(12000, 14, 12); }, 14},
        {"ShowNextFrame", [](TMpeg2Window& w) { return w.ShowNextFrame(); }, 1},
        {"FetchNextPicture", [](TMpeg2Window& w) { return w.FetchNextPicture(); }, 1},
    };
    for (const auto& c : cases) {
        Window.CloseVideoFile();
        Decoder.Opens = 0;
        int prepared = 0;
        Window.OpenVideoFileLater("movie.m2v", [&] { return ++prepared > 0; });
        EXPECT_TRUE(Window.OpenPending());
        EXPECT_EQ(Decoder.Opens, 0) << c.Way;
        EXPECT_EQ(prepared, 0) << c.Way;
        EXPECT_TRUE(Window.LastPicture.Empty());
        EXPECT_EQ(Window.CurrentFrame, 0);
        ASSERT_TRUE(c.Call(Window)) << c.Way;
        EXPECT_EQ(prepared, 1) << c.Way;
        EXPECT_EQ(Decoder.Opens, 1) << c.Way;
        EXPECT_FALSE(Window.OpenPending());
        EXPECT_EQ(Window.CurrentFrame, c.Shown) << c.Way;
        ASSERT_FALSE(Window.LastPicture.Empty()) << c.Way;
        EXPECT_EQ(Window.LastPicture.Pixels[0], c.Shown) << c.Way;
        // Opened now: the next picture wanted prepares nothing again.
        ASSERT_TRUE(Window.ShowNextFrame());
        EXPECT_EQ(prepared, 1) << c.Way;
        EXPECT_EQ(Decoder.Opens, 1) << c.Way;
    }

    // A frame-0 decode right after a put-off opening is not taken for the frame already shown.
    const std::string types = "IBBPBBPBBPBB";
    TFrameList list;
    THeaderList headers;
    for (size_t i = 0; i < types.size(); ++i) {
        headers.push_back(THeaderShort{PictureStartCode, static_cast<int64_t>(i) * 1000, 0, TFrameType::None});
        list.push_back(TFrameIndex{static_cast<int32_t>(i), static_cast<int32_t>(i),
                                   types[i] == 'I' ? TFrameType::I : types[i] == 'P' ? TFrameType::P : TFrameType::B});
    }
    Window.OpenVideoFileLater("movie.m2v", nullptr);
    ASSERT_TRUE(DecodeFrameAt(Window, TFrameRowsView(list), headers, 0));
    ASSERT_FALSE(Window.LastPicture.Empty());
    EXPECT_EQ(Window.LastPicture.Pixels[0], 0);

    // A decoder that cannot be made ready: nothing opens, the call fails, and closing forgets it.
    Decoder.Opens = 0;
    Window.OpenVideoFileLater("movie.m2v", [] { return false; });
    EXPECT_FALSE(Window.ShowFrame(0, 3, 0));
    EXPECT_EQ(Decoder.Opens, 0);
    EXPECT_TRUE(Window.LastPicture.Empty());
    Window.OpenVideoFileLater("movie.m2v", [] { return true; });
    Window.CloseVideoFile();
    EXPECT_FALSE(Window.OpenPending());
    EXPECT_EQ(Decoder.Opens, 0);
}

TEST(DisplaySetUp, ReadyOnlyWithTheDecoderElseReportedOnce)
{
    for (const bool available : {false, true}) {
        TRecordingDecoder d;
        d.IsAvailable = available;
        TMemoryPictureSink s;
        TRecordingLog log;
        TMpeg2Window w(d, s, nullptr, &log);
        EXPECT_EQ(w.InitVideoDisplay(), available);
        EXPECT_EQ(w.DisplayReady, available);
        EXPECT_EQ(w.PlayState, TPlayState::Stopped);
        if (!available) {
            ASSERT_EQ(log.Lines.size(), 1u);
            EXPECT_EQ(log.Lines[0].rfind("File \"mpeg2lib.dll\" has to reside", 0), 0u) << log.Lines[0];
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
}

TEST_F(DisplayFixture, TheSinkShowsEachPictureInTheDisplayRectAndKeepsTheLastOneShown)
{
    // Opening showed frame 0 in the rectangle of the moment.
    EXPECT_EQ(Screen.Picture.Pixels[0], 0);
    Window.SetDisplayGeometry(nullptr, TDisplayRect{0, 0, 496, 279}, 1.0);
    // A new geometry shows the same picture again, in its new place.
    EXPECT_EQ(Screen.Target, (TDisplayRect{62, 0, 372, 279}));
    EXPECT_EQ(Screen.Picture.Pixels, Window.LastPicture.Pixels);
    ASSERT_TRUE(Window.ShowFrame(0, 3, 0));
    EXPECT_EQ(Screen.Picture.Pixels[0], 3);
    EXPECT_EQ(Screen.Target, (TDisplayRect{62, 0, 372, 279}));

    // A picture fetched without being shown leaves the one shown as it was, until a redraw.
    const int shows = Screen.Shows;
    ASSERT_TRUE(Window.FetchNextPicture());
    EXPECT_EQ(Window.LastPicture.Pixels[0], 4);
    EXPECT_EQ(Screen.Picture.Pixels[0], 3);
    EXPECT_EQ(Screen.Shows, shows);
    Window.RedrawFrame();
    EXPECT_EQ(Screen.Picture.Pixels[0], 4);

    // No picture at the end: the last one stays on the screen, the component has none.
    Decoder.Frames = 5;
    EXPECT_FALSE(Window.ShowNextFrame());
    EXPECT_TRUE(Window.LastPicture.Empty());
    EXPECT_EQ(Screen.Picture.Pixels[0], 4);
    EXPECT_FALSE(Window.PresentFrame());

    // Closing clears the screen.
    Window.CloseVideoFile();
    EXPECT_TRUE(Screen.Picture.Empty());
    EXPECT_EQ(Decoder.Closes, 1);
    Window.FreeVideoDisplay();
    EXPECT_FALSE(Window.DisplayReady);
}

} // namespace
