/*
 * Decides whether a picture is black, measures its brightness, and moves a video window forward to
 * the next black frame or to the end of a black stretch. The pixel loops are templates over a
 * sample source, so a raw plane and a decoded picture go through the same arithmetic. The search
 * steps share the window's CurrentFrame, LastPicture and LastBlackResult: a fetch replaces the
 * picture, the test stores its verdict, and the next search reads that verdict to choose between
 * its two modes. A picture therefore has to be fetched before it is tested, and the mode has to be
 * read before the first test.
 */
#include "preview/BlackFrame.h"

#include <algorithm>

#include "stream/TimeCode.h"

namespace fw {

namespace {

// Adam7: column start, column step, row start, row step of the seven passes.
constexpr int Adam7[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                             {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

// With no sample added, Minimum stays 255 and Maximum stays 0, so the pair is inverted; Count has
// to be checked before dividing.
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

// The samples of a plane: row y starts y x width bytes in.
class TPlaneSamples {
public:
    TPlaneSamples(const uint8_t* plane, int32_t width) : Plane(plane), Width(width) {}
    const uint8_t* Row(int32_t y) const { return Plane + static_cast<size_t>(y) * static_cast<size_t>(Width); }

private:
    const uint8_t* Plane;
    int32_t Width;
};

// The samples of a decoded picture: sample (x, y) is byte x + y x width of the picture laid out as
// the decoder module delivers it (three bytes a pixel, blue, green, red, bottom row first), read
// from the picture's own rows without laying it out so.
class TPictureSamples {
public:
    class TRow {
    public:
        // Base is the byte offset of the sample row, First the pixel row (counted from the bottom)
        // that holds it, and Split the first pixel of the row after that. Computing them once per
        // row spares each sample a division by the width.
        TRow(const TPicture& p, int32_t y)
            : P(&p), Base(static_cast<size_t>(y) * static_cast<size_t>(p.Width)),
              First(Base / 3 / static_cast<size_t>(p.Width)), Split((First + 1) * static_cast<size_t>(p.Width))
        {
        }
        uint8_t operator[](int32_t x) const
        {
            // Example for 720 x 576 and sample (10, 100): offset 72010 is pixel 24003, remainder
            // 1. First is 33, so the column is 24003 - 23760 = 243, and the byte read is 243 * 4 +
            // 1 in picture row 542. The picture itself holds four bytes a pixel, hence the factor
            // 4.
            const size_t offset = Base + static_cast<size_t>(x);
            const size_t pixel = offset / 3;
            // A row of samples (at most width + 1 bytes) lies in one or two rows of pixels.
            const size_t row = pixel >= Split ? First + 1 : First;
            const size_t column = pixel - row * static_cast<size_t>(P->Width);
            return P->Row(P->Height - 1 - static_cast<int32_t>(row))[column * 4 + (offset - pixel * 3)];
        }

    private:
        const TPicture* P;
        size_t Base, First, Split;
    };
    // A width x height plane is one third of the three-byte layout, which begins with the bottom
    // row, so the samples come from the bottom third of the picture.
    explicit TPictureSamples(const TPicture& picture) : P(picture) {}
    TRow Row(int32_t y) const { return TRow(P, y); }

private:
    // Held by reference, and the rows keep a pointer to it, so the picture must outlive both.
    const TPicture& P;
};

// Samples on rows and columns that are multiples of 4 within the (inclusive) inner bounds.
template <class TSamples>
TGridStats GridStats(const TSamples& samples, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g;
    // Rounds the borders up to a multiple of 4: a border of 58 starts the grid at 60, one of 72 at
    // 72.
    const int32_t y0 = (bY + 3) / 4 * 4, x0 = (bX + 3) / 4 * 4;
    const int32_t yMax = std::min(height - bY, height - 1), xMax = width - bX;
    for (int32_t y = y0; y <= yMax; y += 4) {
        const auto row = samples.Row(y);
        for (int32_t x = x0; x <= xMax; x += 4) {
            // x may reach width: the sample then lies in the next row, still inside the buffer.
            g.Add(row[x]);
        }
    }
    return g;
}

// The same figures over the whole inner rectangle, for grids that hold no sample.
template <class TSamples>
TGridStats InnerStats(const TSamples& samples, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g;
    for (int32_t y = bY; y < height - bY; ++y) {
        const auto row = samples.Row(y);
        for (int32_t x = bX; x < width - bX; ++x)
            g.Add(row[x]);
    }
    return g;
}

// A narrow inner rectangle can miss the grid: width 4 with bX 1 gives x0 = 4 but xMax = 3. After
// the fallback, Count is 0 only if the inner rectangle is empty too.
template <class TSamples>
TGridStats GridOrInner(const TSamples& samples, int32_t width, int32_t height, int32_t bX, int32_t bY)
{
    TGridStats g = GridStats(samples, width, height, bX, bY);
    return g.Count > 0 ? g : InnerStats(samples, width, height, bX, bY);
}

template <class TSamples>
bool IsBlack(const TSamples& samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int maximum, int test,
             int average, int threshold)
{
    bX = std::max(bX, 0);
    bY = std::max(bY, 0);
    const int32_t innerW = width - 2 * bX, innerH = height - 2 * bY;
    int64_t n = 0, bright = 0;
    if (innerW > 0 && innerH > 0) {
        // The first pass reads about one sample in 64, spread over the whole rectangle, so a large
        // bright area ends the test early. The seven passes together visit each sample once, which
        // makes n the full sample count.
        for (const auto& pass : Adam7) {
            for (int32_t dy = pass[2]; dy < innerH; dy += pass[3]) {
                const auto row = samples.Row(bY + dy);
                for (int32_t dx = pass[0]; dx < innerW; dx += pass[1]) {
                    const int v = row[bX + dx];
                    ++n;
                    if (v > maximum)
                        return false;
                    if (v > test)
                        ++bright;
                }
            }
        }
    }
    // With 1000 samples, a threshold of 35 tolerates 50 bright ones and a threshold of 5 tolerates
    // 5. Beyond that the second limit applies, which for threshold 100 is 1000, the full count.
    const double allowance = threshold < 6 ? 0.005 : 0.05;
    if (bright > static_cast<int64_t>(Trunc(static_cast<double>(n) * allowance))) {
        // Beyond the allowance only a picture whose samples are all bright goes on; a threshold
        // of 0 lets nothing through here.
        if (threshold <= 0 || bright < static_cast<int64_t>(Trunc(static_cast<double>(n) * 100.0 / threshold)))
            return false;
    }
    // Without bright samples the grid average is not consulted. An empty inner rectangle also ends
    // here and counts as black.
    if (bright == 0)
        return true;
    const TGridStats g = GridOrInner(samples, width, height, bX, bY);
    // The integer division drops the fraction, so a mean of 15.9 still passes an average limit of
    // 15.
    return g.Count > 0 && g.Sum / g.Count <= average;
}

// Minimum, Maximum and Average come from the grid, while Samples and Share cover the whole inner
// rectangle, so a spot between grid points can change Share alone. Here test comes before maximum,
// the reverse of IsBlack; both are int, so a swapped call still compiles.
template <class TSamples>
TBrightness Measure(const TSamples& samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int test,
                    int maximum)
{
    TBrightness b;
    b.InnerWidth = width - 2 * bX;
    b.InnerHeight = height - 2 * bY;
    const TGridStats g = GridOrInner(samples, width, height, std::max(bX, 0), std::max(bY, 0));
    b.Minimum = g.Minimum;
    b.Maximum = g.Maximum;
    b.Average = g.Count > 0 ? static_cast<int>(g.Sum / g.Count) : 0;
    int64_t between = 0;
    // Every sample of the inner rectangle is visited once, whatever the order.
    for (int32_t y = std::max(bY, 0); y < height - bY; ++y) {
        const auto row = samples.Row(y);
        for (int32_t x = std::max(bX, 0); x < width - bX; ++x) {
            const int v = row[x];
            ++b.Samples;
            if (v > test && v < maximum)
                ++between;
        }
    }
    b.Share = b.Samples > 0 ? static_cast<int>(Round(static_cast<double>(between) * 100.0 / b.Samples)) : 0;
    return b;
}

} // namespace

void BlackBorders(int32_t width, int32_t height, const TBlackFrameSettings& s, int32_t& bX, int32_t& bY)
{
    // Each border is taken off both sides: 10 % of 720 x 576 gives 72 columns and, from 57.6, 58
    // rows, leaving 576 x 460.
    bX = static_cast<int32_t>(Round(width * static_cast<double>(s.BorderHorizontal) / 100.0));
    bY = static_cast<int32_t>(Round(height * static_cast<double>(s.BorderVertical) / 100.0));
}

bool IsBlackPicture(const uint8_t* samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int maximum,
                    int test, int average, int threshold)
{
    if (!samples || width <= 0 || height <= 0)
        return false;
    return IsBlack(TPlaneSamples(samples, width), width, height, bX, bY, maximum, test, average, threshold);
}

bool IsBlackPicture(const TPicture& picture, int32_t bX, int32_t bY, int maximum, int test, int average, int threshold)
{
    if (picture.Empty())
        return false;
    return IsBlack(TPictureSamples(picture), picture.Width, picture.Height, bX, bY, maximum, test, average,
                   threshold);
}

std::string TBrightness::PixelCountText() const
{
    return std::to_string(Samples) + " Pixels (" + std::to_string(InnerWidth) + "x" + std::to_string(InnerHeight) +
           "):";
}

TBrightness MeasureBrightness(const uint8_t* samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int test,
                              int maximum)
{
    if (!samples || width <= 0 || height <= 0) {
        TBrightness b;
        b.InnerWidth = width - 2 * bX;
        b.InnerHeight = height - 2 * bY;
        return b;
    }
    return Measure(TPlaneSamples(samples, width), width, height, bX, bY, test, maximum);
}

TBrightness MeasureBrightness(const TPicture& picture, int32_t bX, int32_t bY, int test, int maximum)
{
    if (picture.Empty()) {
        TBrightness b;
        b.InnerWidth = picture.Width - 2 * bX;
        b.InnerHeight = picture.Height - 2 * bY;
        return b;
    }
    return Measure(TPictureSamples(picture), picture.Width, picture.Height, bX, bY, test, maximum);
}

namespace {

bool TestPicture(const TMpeg2Window& window, const TBlackFrameSettings& s)
{
    int32_t bX = 0, bY = 0;
    // The borders follow the window's stored picture size, not the size of LastPicture, so
    // PictureWidth and PictureHeight must be up to date.
    BlackBorders(window.PictureWidth, window.PictureHeight, s, bX, bY);
    return IsBlackPicture(window.LastPicture, bX, bY, s.Maximum, s.Test, s.Average, s.Threshold);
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
    // A fetch that brings no picture gives false and clears LastBlackResult; the early return
    // above leaves the old verdict in place.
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
    // Fetching here would move on to the following picture, so the one already held is tested
    // instead.
    if (alreadyFetched && !window.LastPicture.Empty()) {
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
    // A P-frame cannot be decoded alone: the seek goes to the header offset of row k, while the
    // candidate stays the frame to be tested.
    const int64_t k = rows.DecodeStart(candidate);
    const int32_t index = rows.FrameIndex(k);
    // The row must point to an existing picture header, since its Offset becomes the seek
    // position. Otherwise the search stops.
    if (index < 0 || static_cast<size_t>(index) >= headers.size() ||
        headers[static_cast<size_t>(index)].Code != PictureStartCode)
        return false;
    black = TestFrameBlack(window, s, headers[static_cast<size_t>(index)].Offset, candidate, k);
    // True means only that a test was attempted; a failed positioning or fetch shows up as black =
    // false.
    return true;
}

} // namespace

TBlackSearchResult SearchBlackFrame(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers,
                                    const TBlackFrameSettings& s, bool cutOnIFramesOnly, int64_t timelinePosition,
                                    int64_t lastFrame, TBlackSearchObserver* observer)
{
    TBlackSearchResult r;
    r.Frame = window.CurrentFrame;
    // Fixed for the whole search, because each fetched and tested picture overwrites
    // LastBlackResult.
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
        // Asked before the verdict is looked at, so a stop request wins even if this very step
        // found the frame.
        if (observer && observer->AbortRequested()) {
            r.Aborted = true;
            break;
        }
        if (r.EndMode ? !black : black) {
            r.Found = true;
            break;
        }
        // A step that did not advance CurrentFrame would repeat forever, so it ends the search.
        if (window.CurrentFrame == before)
            break;
    }
    // When the search runs out without a hit, Frame keeps the start frame and nothing is redrawn,
    // even though the window may have moved on.
    if ((r.Found || r.Aborted) && tested) {
        r.Frame = window.CurrentFrame;
        window.RedrawFrame();
    }
    int32_t bX = 0, bY = 0;
    BlackBorders(window.PictureWidth, window.PictureHeight, s, bX, bY);
    if (!window.LastPicture.Empty())
        r.Brightness = MeasureBrightness(window.LastPicture, bX, bY, s.Test, s.Maximum);
    // At the end of the range the stretch has nothing after it, so the verdict is cleared and the
    // next search looks for a black frame again.
    if (r.EndMode && window.CurrentFrame == lastFrame - 1)
        window.LastBlackResult = false;
    return r;
}

} // namespace fw
