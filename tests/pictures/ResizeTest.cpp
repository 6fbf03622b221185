// Resampling filters, the rescaling against hand-computed values, JPEG files and capture sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "TestSupport.h"
#include "pictures/FrameCapture.h"
#include "pictures/ImageResize.h"
#include "pictures/JpegFile.h"

using namespace fw;

namespace {

// Each listed value goes into all three bytes of its pixel, so reading back a single channel is
// enough to recover the list.
TBitmap24 Grey(std::initializer_list<std::initializer_list<int>> rows)
{
    // The width comes from the first row alone, so the list needs at least one row, and a later
    // row must not be longer than the first or it writes past its own end.
    TBitmap24 b(static_cast<int32_t>(rows.begin()->size()), static_cast<int32_t>(rows.size()));
    int32_t y = 0;
    for (const auto& r : rows) {
        int32_t x = 0;
        for (int v : r) {
            for (int c = 0; c < 3; ++c)
                b.Row(y)[3 * x + c] = static_cast<uint8_t>(v);
            ++x;
        }
        ++y;
    }
    return b;
}

std::vector<int> Blue(const TBitmap24& b)
{
    // The step of 3 runs straight across row ends, so the result has width * height entries only
    // while rows are stored without padding; the 5 x 4 case below relies on this with its 20
    // values.
    std::vector<int> out;
    for (size_t i = 0; i < b.Pixels.size(); i += 3)
        out.push_back(b.Pixels[i]);
    return out;
}

TEST(Filters, KernelsSupportsAndNames)
{
    // The expected values are the kernel formulas worked out by hand. B-Spline at 0.5, for
    // example, is 0.5 * 0.125 - 0.25 + 2/3, about 0.479, and Lanczos3 is sinc(0.5) * sinc(0.5 /
    // 3), about 0.608.
    const struct {
        int Filter;
        const char* Name;
        double Support;
        double At0, AtHalf, AtOne;
    } cases[] = {
        {FilterBox, "Box", 0.5, 1, 1, 0},
        {FilterTriangle, "Triangle", 1.0, 1, 0.5, 0},
        {FilterHermite, "Hermite", 1.0, 1, 0.5, 0},
        {FilterBell, "Bell", 1.5, 0.75, 0.5, 0.125},
        {FilterBSpline, "B-Spline", 2.0, 2.0 / 3, 0.0625 - 0.25 + 2.0 / 3, 1.0 / 6},
        {FilterLanczos3, "Lanczos3", 3.0, 1, (2 / M_PI) * (std::sin(M_PI / 6) / (M_PI / 6)), 0},
        {FilterMitchell, "Mitchell", 2.0, 16.0 / 18, (7.0 / 6 * 0.125 - 2 * 0.25 + 16.0 / 18), 1.0 / 18},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(FilterName(c.Filter), c.Name);
        EXPECT_EQ(FilterByName(c.Name), c.Filter);
        EXPECT_DOUBLE_EQ(FilterSupport(c.Filter), c.Support);
        EXPECT_NEAR(FilterValue(c.Filter, 0), c.At0, 1e-12) << c.Name;
        EXPECT_NEAR(FilterValue(c.Filter, 0.5), c.AtHalf, 1e-12) << c.Name;
        // Sampling at -1 instead of 1 also covers the negative side of the kernel: Bell must give
        // 0.125 there, just as it would at 1.
        EXPECT_NEAR(FilterValue(c.Filter, -1.0), c.AtOne, 1e-12) << c.Name;
        // Past its support a kernel must be exactly zero, hence no tolerance here.
        EXPECT_EQ(FilterValue(c.Filter, c.Support + 0.01), 0.0) << c.Name;
    }
    EXPECT_EQ(FilterValue(FilterBox, -0.5), 0.0);   // (-0.5, 0.5]
    // The lookup ignores case, and an unknown name yields -1, which ValidImageFilter below turns
    // into Lanczos3.
    EXPECT_EQ(FilterByName("mitchell"), FilterMitchell);
    EXPECT_EQ(FilterByName("Sinc"), -1);
    EXPECT_EQ(ValidImageFilter(-1), FilterLanczos3);
    EXPECT_EQ(ValidImageFilter(7), FilterLanczos3);
    EXPECT_EQ(ValidImageFilter(FilterMitchell), FilterMitchell);
}

TEST(Resize, HandComputedValuesOnTinyImages)
{
    // 1 x 2 -> 1 x 3 with Triangle: scale (3-1)/(2-1) = 2, centres 0, 0.5, 1: 0, 50, 100.
    EXPECT_EQ(Blue(ResizeImage(Grey({{0, 100}}), 3, 1, FilterTriangle)), (std::vector<int>{0, 50, 100}));
    // Box picks the nearest sample with halves going left ((-0.5, 0.5]).
    EXPECT_EQ(Blue(ResizeImage(Grey({{0, 100}}), 3, 1, FilterBox)), (std::vector<int>{0, 0, 100}));
    // Hermite at 0.5 is 0.5 too: 0, 50, 100.
    EXPECT_EQ(Blue(ResizeImage(Grey({{0, 100}}), 3, 1, FilterHermite)), (std::vector<int>{0, 50, 100}));
    // Reducing 4 -> 2 with Triangle: scale 1/3, filter widened to 3. Destination 0 at centre 0:
    // weights t(0)=1, t(1/3)=2/3, t(2/3)=1/3 on pixels 0,1,2 and mirrored -1->1, -2->2:
    // (0*1 + 30*(2/3)*2 + 60*(1/3)*2) / (1 + 4/3 + 2/3) = 80/3 = 26.67 -> 27.
    // Destination 1 at centre 3: pixels 3, 2, 1 and, mirrored at the far edge, 4->3 and 5->2:
    // (90*1 + 60*2/3 + 30*1/3 + 90*2/3 + 60*1/3) / 3 = 73.33 -> 73.
    EXPECT_EQ(Blue(ResizeImage(Grey({{0, 30, 60, 90}}), 2, 1, FilterTriangle)), (std::vector<int>{27, 73}));
    // A flat picture stays flat under every filter and size.
    const TBitmap24 flat = Grey({{77, 77, 77}, {77, 77, 77}});
    // Flat input shows that the weights are normalised: B-Spline peaks at only 2/3, so a plain
    // weighted sum could not be relied on to return 77. The sizes include a destination extent of
    // 1, where (1-1)/(3-1) makes the scale zero.
    for (int f = 0; f < 7; ++f)
        for (auto [w, h] : {std::pair{1, 1}, {5, 4}, {2, 1}, {9, 7}})
            EXPECT_EQ(Blue(ResizeImage(flat, w, h, f)), std::vector<int>(static_cast<size_t>(w * h), 77)) << f;
    // A one-pixel source scales by destination / source.
    EXPECT_EQ(Blue(ResizeImage(Grey({{40}}), 3, 2, FilterLanczos3)), std::vector<int>(6, 40));
    // Lanczos overshoot is clamped to 0..255.
    const auto edge = Blue(ResizeImage(Grey({{0, 0, 255, 255}}), 7, 1, FilterLanczos3));
    for (int v : edge)
        EXPECT_TRUE(v >= 0 && v <= 255);
    // An empty source has no sample to weight, so it must be refused with an exception.
    EXPECT_THROW(ResizeImage(TBitmap24{}, 4, 4, FilterBox), std::runtime_error);
}

TEST(CaptureSizes, ByAspectCodeAndChapterImageSize)
{
    // Codes 2, 3 and 4 give fixed sizes, while 0 and 1 keep the 352 x 288 passed in. Each option
    // step halves the size, and fractions are cut off: option 3 turns 540 into 67, not 68.
    const struct {
        int Aspect, Option;
        TImageSize Want;
    } cases[] = {
        {2, 0, {720, 540}}, {2, 1, {360, 270}}, {2, 2, {180, 135}}, {2, 3, {90, 67}},
        {3, 0, {960, 540}}, {4, 0, {960, 540}}, {3, 3, {120, 67}},
        {1, 0, {352, 288}}, {0, 1, {176, 144}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChapterImageSize(c.Aspect, 352, 288, c.Option), c.Want) << c.Aspect << " " << c.Option;
    EXPECT_EQ(CaptureImageSize(2, 352, 288), (TImageSize{720, 540}));
    int32_t left = 0, width = 0;
    // 372 is three quarters of 496, and 62 is half of the remaining 124, so the region is centred.
    // Code 3 takes the full width.
    CaptureColumns(CaptureModeForAspect(2), 496, left, width);
    EXPECT_EQ(left, 62);
    EXPECT_EQ(width, 372);
    CaptureColumns(CaptureModeForAspect(3), 496, left, width);
    EXPECT_EQ(width, 496);
    EXPECT_EQ(SuggestedCaptureName("/videos/movie.m2v", 1234), "/videos/movie_001234");
    // The dot belongs to the folder, so it must not be taken for the start of an extension.
    EXPECT_EQ(SuggestedCaptureName("/v.d/movie", 7), "/v.d/movie_000007");
}

TEST(Jpeg, WrittenWholeAtTheWantedSizeAndNothingLeftOnFailure)
{
    fwtest::TTempDir dir;
    TBitmap24 b(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The largest values, 63 * 4 = 252 here and 47 * 5 = 235 for red, still fit in a byte,
            // so neither ramp wraps round.
            b.Row(y)[3 * x] = static_cast<uint8_t>(x * 4);      // blue grows to the right
            b.Row(y)[3 * x + 2] = static_cast<uint8_t>(y * 5);  // red grows downwards
        }
    const std::string name = dir.Path("frame.jpg");
    // Aspect code 2 with option 3 gives the 90 x 67 checked below, whatever the source size.
    SaveChapterImage(b, name, 2, 64, 48, 3, FilterMitchell);
    const TBitmap24 back = LoadJpeg(name);
    EXPECT_EQ(back.Width, 90);
    EXPECT_EQ(back.Height, 67);
    // Quality 100 keeps the colours close.
    EXPECT_NEAR(back.Row(33)[3 * 89], 252, 6);
    // The last row of the result falls on source row 47, hence 235. A picture saved upside down
    // would show a red near 0 here.
    EXPECT_NEAR(back.Row(66)[3 * 0 + 2], 235, 6);
    // One entry means that no temporary file stays beside the finished picture.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1);
    EXPECT_THROW(SaveResizedJpeg(b, 10, 10, dir.Path("no/such/folder/x.jpg"), FilterBox), std::exception);
    // The count covers folders too, so it also shows that the failed save did not create the
    // missing path.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1);
}

} // namespace
