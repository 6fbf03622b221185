#include "preview/BlackFrame.h"

#include <algorithm>

#include "stream/TimeCode.h"

namespace fw {

namespace {

// Adam7: column start, column step, row start, row step of the seven passes.
constexpr int Adam7[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                             {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

struct TGridStats {
    int64_t Count = 0;
    int64_t Sum = 0;
    int Minimum = 255;
    int Maximum = 0;
    void Add(int v)
    {
        ++Count;
        Sum += v;
        Minimum = std::min(Minimum, v);
        Maximum = std::max(Maximum, v);
    }
};

// Samples on rows and columns that are multiples of 4 within the (inclusive) inner bounds.
TGridStats GridStats(const uint8_t* picture, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g;
    const int32_t y0 = (bY + 3) / 4 * 4, x0 = (bX + 3) / 4 * 4;
    const int32_t yMax = std::min(height - bY, height - 1), xMax = width - bX;
    for (int32_t y = y0; y <= yMax; y += 4)
        for (int32_t x = x0; x <= xMax; x += 4) {
            // x may reach width: the sample then lies in the next row, still inside the buffer.
            g.Add(picture[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)]);
        }
    return g;
}

// The same figures over the whole inner rectangle, for grids that hold no sample.
TGridStats InnerStats(const uint8_t* picture, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g;
    for (int32_t y = bY; y < height - bY; ++y)
        for (int32_t x = bX; x < width - bX; ++x) {
            g.Add(picture[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)]);
        }
    return g;
}

TGridStats GridOrInner(const uint8_t* picture, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g = GridStats(picture, width, height, bX, bY);
    return g.Count > 0 ? g : InnerStats(picture, width, height, bX, bY);
}

} // namespace

void BlackBorders(int32_t width, int32_t height, const TBlackFrameSettings& s, int32_t& bX, int32_t& bY)
{
    bX = static_cast<int32_t>(Round(width * static_cast<double>(s.BorderHorizontal) / 100.0));
    bY = static_cast<int32_t>(Round(height * static_cast<double>(s.BorderVertical) / 100.0));
}

bool IsBlackPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t bX, int32_t bY, int maximum,
                    int test, int average, int threshold)
{
    if (!picture || width <= 0 || height <= 0)
        return false;
    bX = std::max(bX, 0);
    bY = std::max(bY, 0);
    const int32_t innerW = width - 2 * bX, innerH = height - 2 * bY;
    int64_t n = 0, bright = 0;
    if (innerW > 0 && innerH > 0) {
        for (const auto& pass : Adam7) {
            for (int32_t dy = pass[2]; dy < innerH; dy += pass[3]) {
                const uint8_t* row = picture + static_cast<size_t>(bY + dy) * static_cast<size_t>(width) + bX;
                for (int32_t dx = pass[0]; dx < innerW; dx += pass[1]) {
                    const int v = row[dx];
                    ++n;
                    if (v > maximum)
                        return false;
                    if (v > test)
                        ++bright;
                }
            }
        }
    }
    const double allowance = threshold < 6 ? 0.005 : 0.05;
    if (bright > static_cast<int64_t>(Trunc(static_cast<double>(n) * allowance))) {
        // Beyond the allowance only a picture whose samples are all bright goes on; a threshold
        // of 0 lets nothing through here.
        if (threshold <= 0 || bright < static_cast<int64_t>(Trunc(static_cast<double>(n) * 100.0 / threshold)))
            return false;
    }
    if (bright == 0)
        return true;
    const TGridStats g = GridOrInner(picture, width, height, bX, bY);
    return g.Count > 0 && g.Sum / g.Count <= average;
}

std::string TBrightness::PixelCountText() const
{
    return std::to_string(Samples) + " Pixels (" + std::to_string(InnerWidth) + "x" + std::to_string(InnerHeight) +
           "):";
}

TBrightness MeasureBrightness(const uint8_t* picture, int32_t width, int32_t height, int32_t bX, int32_t bY, int test,
                              int maximum)
{
    TBrightness b;
    b.InnerWidth = width - 2 * bX;
    b.InnerHeight = height - 2 * bY;
    if (!picture || width <= 0 || height <= 0)
        return b;
    const TGridStats g = GridOrInner(picture, width, height, std::max(bX, 0), std::max(bY, 0));
    b.Minimum = g.Minimum;
    b.Maximum = g.Maximum;
    b.Average = g.Count > 0 ? static_cast<int>(g.Sum / g.Count) : 0;
    int64_t between = 0;
    // Every sample of the inner rectangle is visited once, whatever the order.
    for (int32_t y = std::max(bY, 0); y < height - bY; ++y)
        for (int32_t x = std::max(bX, 0); x < width - bX; ++x) {
            const int v = picture[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)];
            ++b.Samples;
            if (v > test && v < maximum)
                ++between;
        }
    b.Share = b.Samples > 0 ? static_cast<int>(Round(static_cast<double>(between) * 100.0 / b.Samples)) : 0;
    return b;
}

namespace {

bool TestPicture(const TMpeg2Window& window, const TBlackFrameSettings& s)
{
    int32_t bX = 0, bY = 0;
    BlackBorders(window.PictureWidth, window.PictureHeight, s, bX, bY);
    return IsBlackPicture(window.LastPicture, window.PictureWidth, window.PictureHeight, bX, bY, s.Maximum, s.Test,
                          s.Average, s.Threshold);
}

} // namespace

bool TestNextPictureBlack(TMpeg2Window& window, const TBlackFrameSettings& s)
{
    if (!window.Decoder().Available())
        return false;
    TVideoFrameInfo info{};
    window.Decoder().GetMPEG2FrameInfo(info);
    window.PictureWidth = info.Width;
    window.PictureHeight = info.Height;
    const bool black = window.FetchNextPicture() && TestPicture(window, s);
    window.LastBlackResult = black;
    return black;
}

bool TestFrameBlack(TMpeg2Window& window, const TBlackFrameSettings& s, int64_t seekPosition, int64_t frame,
                    int64_t keyFrame)
{
    bool alreadyFetched = false;
    if (!window.PositionForFrame(seekPosition, frame, keyFrame, alreadyFetched))
        return false;
    if (alreadyFetched && window.LastPicture) {
        window.LastBlackResult = TestPicture(window, s);
        return window.LastBlackResult;
    }
    return TestNextPictureBlack(window, s);
}

namespace {

// One step of the forward search: test the next candidate frame. False when there is none.
bool TestNextCandidate(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers,
                       const TBlackFrameSettings& s, bool cutOnIFramesOnly, int64_t timelinePosition,
                       int64_t lastFrame, bool& black)
{
    black = false;
    if (timelinePosition >= lastFrame)
        return false;
    // The next frame a cut may start at, and the I-frame it is decoded from.
    const int64_t candidate =
        rows.FindReferenceForward(cutOnIFramesOnly ? TFrameType::I : TFrameType::P, window.CurrentFrame + 1);
    if (candidate < 0)
        return false;
    const int64_t k = rows.DecodeStart(candidate);
    const int32_t index = rows.FrameIndex(k);
    if (index < 0 || static_cast<size_t>(index) >= headers.size() ||
        headers[static_cast<size_t>(index)].Code != PictureStartCode)
        return false;
    black = TestFrameBlack(window, s, headers[static_cast<size_t>(index)].Offset, candidate, k);
    return true;
}

} // namespace

TBlackSearchResult SearchBlackFrame(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers,
                                    const TBlackFrameSettings& s, bool cutOnIFramesOnly, int64_t timelinePosition,
                                    int64_t lastFrame, TBlackSearchObserver* observer)
{
    TBlackSearchResult r;
    r.Frame = window.CurrentFrame;
    r.EndMode = window.LastBlackResult;
    bool tested = false;
    for (;;) {
        if (window.CurrentFrame >= lastFrame - 1)
            break;
        const int64_t before = window.CurrentFrame;
        bool black = false;
        if (r.EndMode) {
            black = TestNextPictureBlack(window, s);
            tested = true;
        } else {
            if (!TestNextCandidate(window, rows, headers, s, cutOnIFramesOnly, timelinePosition, lastFrame, black))
                break;
            tested = true;
        }
        if (observer)
            observer->Progress(window.CurrentFrame);
        if (observer && observer->AbortRequested()) {
            r.Aborted = true;
            break;
        }
        if (r.EndMode ? !black : black) {
            r.Found = true;
            break;
        }
        if (window.CurrentFrame == before)
            break;
    }
    if ((r.Found || r.Aborted) && tested) {
        r.Frame = window.CurrentFrame;
        window.RedrawFrame();
    }
    int32_t bX = 0, bY = 0;
    BlackBorders(window.PictureWidth, window.PictureHeight, s, bX, bY);
    if (window.LastPicture)
        r.Brightness = MeasureBrightness(window.LastPicture, window.PictureWidth, window.PictureHeight, bX, bY, s.Test,
                                         s.Maximum);
    if (r.EndMode && window.CurrentFrame == lastFrame - 1)
        window.LastBlackResult = false;
    return r;
}

} // namespace fw
