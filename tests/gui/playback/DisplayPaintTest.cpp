// The video area paints the frame the decoder gave, pixel for pixel as ffmpeg decodes it, after
// the keys that step and jump to it.

#include <gtest/gtest.h>

#include <QImage>
#include <QSlider>
#include <QTest>

#include "OpenWindow.h"
#include "TestSupport.h"
#include "gui/main/DisplayArea.h"
#include "gui/main/MainWindow.h"

using namespace fw;
using namespace fwtest;

namespace {

constexpr int Width = 320, Height = 240;

// testsrc at a size the 496 x 279 video area shows at its own size (a 240-line 4:3 picture is
// never shown taller than itself), so the painted pixels are the decoded ones.
std::string PatternClip()
{
    return MakeFixture("pattern320.m2v", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 30 -aspect 4:3 "
                                         "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -f mpeg2video");
}

// ffmpeg's decoding of every frame: blue, green, red, alpha, top row first.
std::vector<Bytes> FfmpegFrames(const std::string& video)
{
    TTempDir dir;
    int status = 0;
    Run("ffmpeg -nostdin -v error -i " + Quote(video) + " -fps_mode passthrough -pix_fmt bgra -f rawvideo " +
            Quote(dir.Path("ref.raw")) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    const Bytes all = ReadFile(dir.Path("ref.raw"));
    const size_t n = size_t(Width) * Height * 4;
    std::vector<Bytes> out;
    for (size_t at = 0; at + n <= all.size(); at += n)
        out.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + n));
    return out;
}

// How many pixels of the painted area differ from frame ref, and whether the area around the
// picture is black.
int DifferingPixels(TDisplayArea& display, const Bytes& ref, bool& blackAround)
{
    const QImage painted = display.grab().toImage();
    const TDisplayRect r = display.ShownTarget();
    EXPECT_EQ(r.Width, Width);
    EXPECT_EQ(r.Height, Height);
    if (r.Width != Width || r.Height != Height)
        return Width * Height;
    int differing = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint8_t* p = ref.data() + (size_t(y) * Width + x) * 4;
            differing += painted.pixel(r.Left + x, r.Top + y) != qRgb(p[2], p[1], p[0]) ? 1 : 0;
        }
    blackAround = r.Left > 0 && painted.pixel(r.Left - 1, r.Top) == qRgb(0, 0, 0) &&
                  painted.pixel(0, painted.height() - 1) == qRgb(0, 0, 0);
    return differing;
}

} // namespace

TEST(DisplayPaint, TheAreaPaintsEachFrameTheKeysReachAsFfmpegDecodesIt)
{
    const std::string video = PatternClip();
    const auto ref = FfmpegFrames(video);
    ASSERT_EQ(ref.size(), 30u);
    TOpenWindow f(video);
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    auto* display = w.findChild<TDisplayArea*>("DisplayArea");
    auto* bar = w.findChild<QSlider*>("TrackBar");
    ASSERT_TRUE(display && bar);
    bar->setFocus();

    struct TStep {
        Qt::Key Key;
        int64_t Frame;   // where the key leads
    };
    // Single steps, a jump to the next I-frame, a step back over the GOP boundary (a seek), home.
    const TStep steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3},
                           {Qt::Key_Up, 12},   {Qt::Key_Left, 11}, {Qt::Key_Home, 0}};
    bool blackAround = false;
    EXPECT_EQ(DifferingPixels(*display, ref[0], blackAround), 0) << "frame 0 after opening";
    EXPECT_TRUE(blackAround);
    for (const TStep& step : steps) {
        QTest::keyClick(bar, step.Key);
        ASSERT_EQ(s.CurrentFrame(), step.Frame);
        EXPECT_EQ(DifferingPixels(*display, ref[static_cast<size_t>(step.Frame)], blackAround), 0)
            << "frame " << step.Frame;
        EXPECT_TRUE(blackAround) << "frame " << step.Frame;
    }
}
