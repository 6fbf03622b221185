/*
 * Turns four-byte pictures into 24-bit bitmaps and resizes bitmaps with a choice of seven filter
 * kernels. Resizing is separable: Contributions works out once per axis which source pixels feed
 * each destination position and how strongly, then one pass applies the lists across the columns
 * and a second one down the rows. The kernel comes from FilterValue and its reach from the caller
 * or from FilterSupport. Filter numbers outside the table are replaced before use, so lookups stay
 * in range.
 */
#include "pictures/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <strings.h>

#include "stream/TimeCode.h"

namespace fw {

TBitmap24 BitmapFromPicture(const TPicture& picture)
{
    if (picture.Empty())
        return TBitmap24();
    TBitmap24 b(picture.Width, picture.Height);
    for (int32_t y = 0; y < picture.Height; ++y) {
        const uint8_t* src = picture.Row(y);
        uint8_t* dst = b.Row(y);
        // Source pixels are four bytes apart and destination pixels three; the fourth byte is
        // dropped.
        for (int32_t x = 0; x < picture.Width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return b;
}

namespace {

double Sinc(double x)
{
    // The limit at zero; the division below would give 0/0.
    if (x == 0)
        return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// Names and Supports are both indexed by the filter number, so their order has to change together
// with the constants FilterValue switches on.
const char* const Names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"};
// The distance from the centre beyond which each kernel is zero, in source pixels when enlarging.
const double Supports[] = {0.5, 1.0, 1.0, 1.5, 2.0, 3.0, 2.0};

// One source pixel's share in a destination position. Pixel is an index along the axis being
// resized, a column in the first pass and a row in the second.
struct TContribution {
    int Pixel;
    double Weight;
};

// For every destination position along one axis, the source pixels and their weights.
std::vector<std::vector<TContribution>> Contributions(int srcSize, int dstSize, int filter, double support)
{
    double scale;
    if (srcSize == 1)
        scale = static_cast<double>(dstSize) / srcSize;
    else if (dstSize == 1)
        // (1 - 1) / (n - 1) would map everything onto one point at infinity: take the plain ratio.
        scale = static_cast<double>(dstSize) / srcSize;
    else
        scale = static_cast<double>(dstSize - 1) / (srcSize - 1);
    // With the n - 1 ratio, first and last pixels land on each other: 5 to 3 gives scale 0.5 and
    // centres 0, 2 and 4.
    std::vector<std::vector<TContribution>> out(static_cast<size_t>(dstSize));
    const bool reducing = scale < 1.0;
    // When reducing, the kernel is stretched so that skipped source pixels still count. At scale
    // 0.5 the triangle reaches 2 pixels instead of 1, and centre 2 takes pixels 1, 2 and 3 with
    // weights 0.25, 0.5 and 0.25.
    const double width = reducing ? support / scale : support;
    const double fscale = reducing ? 1.0 / scale : 1.0;
    for (int i = 0; i < dstSize; ++i) {
        const double center = i / scale;
        const int left = static_cast<int>(std::ceil(center - width));
        const int right = static_cast<int>(std::floor(center + width));
        auto& list = out[static_cast<size_t>(i)];
        double total = 0;
        for (int j = left; j <= right; ++j) {
            const double weight = FilterValue(filter, (center - j) / fscale) / fscale;
            if (weight == 0)
                continue;
            // Positions outside the image are reflected inward. For size 5, -1 becomes 1, while 5
            // becomes 4 and 6 becomes 3, so the right edge repeats its last pixel and the left
            // doesn't. The clamp catches reflections that overshoot a short axis, such as -7. A
            // pixel may therefore appear twice in a list.
            int n = j;
            if (n < 0)
                n = -n;
            else if (n >= srcSize)
                n = srcSize - n + srcSize - 1;
            n = std::clamp(n, 0, srcSize - 1);
            list.push_back({n, weight});
            total += weight;
        }
        // Makes the weights sum to 1, so an area of one colour keeps its value.
        if (total != 0)
            for (auto& c : list)
                c.Weight /= total;
        if (list.empty()) {
            // Narrow kernels can miss every pixel between two samples: take the nearest one.
            list.push_back({std::clamp(static_cast<int>(std::lround(center)), 0, srcSize - 1), 1.0});
        }
    }
    return out;
}

uint8_t ToByte(double v)
{
    // Lanczos3 and Mitchell have negative weights, so sums can leave 0 to 255 near sharp edges and
    // must be limited before the narrowing cast.
    if (v > 255.0)
        return 255;
    if (v < 0.0)
        return 0;
    return static_cast<uint8_t>(Round(v));
}

} // namespace

double FilterValue(int filter, double x)
{
    const double a = std::fabs(x);
    switch (filter) {
    case FilterBox:
        // Open at one end so that a centre halfway between two pixels takes just one: for 1.5,
        // pixel 1 gives 0.5 and counts, pixel 2 gives -0.5 and doesn't.
        return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
    case FilterTriangle:
        return a < 1.0 ? 1.0 - a : 0.0;
    case FilterHermite:
        return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
    case FilterBell:
        if (a < 0.5)
            return 0.75 - a * a;
        if (a < 1.5)
            return 0.5 * (a - 1.5) * (a - 1.5);
        return 0.0;
    case FilterBSpline:
        if (a < 1.0)
            return 0.5 * a * a * a - a * a + 2.0 / 3.0;
        if (a < 2.0) {
            const double t = 2.0 - a;
            return t * t * t / 6.0;
        }
        return 0.0;
    case FilterLanczos3:
        return a < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
    case FilterMitchell: {
        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
        if (a < 1.0)
            return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) / 6.0;
        if (a < 2.0)
            return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a + (8 * B + 24 * C)) /
                   6.0;
        return 0.0;
    }
    default:
        return 0.0;
    }
}

double FilterSupport(int filter)
{
    return Supports[ValidImageFilter(filter)];
}

const char* FilterName(int filter)
{
    return Names[ValidImageFilter(filter)];
}

int FilterByName(const std::string& name)
{
    // The index doubles as the filter number; case is ignored, and an unknown name gives -1.
    for (int i = 0; i < 7; ++i)
        if (strcasecmp(name.c_str(), Names[i]) == 0)
            return i;
    return -1;
}

int ValidImageFilter(int filter)
{
    return (filter < 0 || filter > 6) ? FilterLanczos3 : filter;
}

// The destination's Width and Height are inputs; its pixels are replaced. An empty source throws,
// whereas a destination without area returns untouched.
void ResizeImage(const TBitmap24& source, TBitmap24& destination, int filter, double support)
{
    if (source.Width <= 0 || source.Height <= 0 || source.Pixels.empty())
        throw std::runtime_error("Source bitmap too small");
    const int dw = destination.Width, dh = destination.Height;
    if (dw <= 0 || dh <= 0)
        return;
    destination.Pixels.assign(static_cast<size_t>(dw) * dh * 3, 0);
    filter = ValidImageFilter(filter);
    const int sw = source.Width, sh = source.Height;

    // Columns first: source height x destination width.
    const auto across = Contributions(sw, dw, filter, support);
    // Holds the source's rows at the destination's width, three values per pixel.
    std::vector<double> work(static_cast<size_t>(dw) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* src = source.Row(y);
        double* row = work.data() + static_cast<size_t>(y) * dw * 3;
        for (int x = 0; x < dw; ++x) {
            double b = 0, g = 0, r = 0;
            for (const auto& c : across[static_cast<size_t>(x)]) {
                const uint8_t* p = src + 3 * c.Pixel;
                b += p[0] * c.Weight;
                g += p[1] * c.Weight;
                r += p[2] * c.Weight;
            }
            // Each pass ends in 8 bits, as the intermediate bitmap does.
            row[3 * x] = ToByte(b);
            row[3 * x + 1] = ToByte(g);
            row[3 * x + 2] = ToByte(r);
        }
    }
    // Then rows.
    const auto down = Contributions(sh, dh, filter, support);
    for (int y = 0; y < dh; ++y) {
        uint8_t* dst = destination.Row(y);
        const auto& list = down[static_cast<size_t>(y)];
        for (int x = 0; x < dw; ++x) {
            double b = 0, g = 0, r = 0;
            for (const auto& c : list) {
                // Here c.Pixel selects a row of the intermediate image, and the column x stays
                // fixed.
                const double* p = work.data() + (static_cast<size_t>(c.Pixel) * dw + x) * 3;
                b += p[0] * c.Weight;
                g += p[1] * c.Weight;
                r += p[2] * c.Weight;
            }
            dst[3 * x] = ToByte(b);
            dst[3 * x + 1] = ToByte(g);
            dst[3 * x + 2] = ToByte(r);
        }
    }
}

TBitmap24 ResizeImage(const TBitmap24& source, int32_t width, int32_t height, int filter)
{
    // Negative sizes become 0, which yields an empty bitmap if the source is valid.
    TBitmap24 out(std::max(width, 0), std::max(height, 0));
    ResizeImage(source, out, filter, FilterSupport(filter));
    return out;
}

} // namespace fw
