/*
 * Converts pictures between the in-memory layout (top row first, no padding) and BMP files, where
 * rows are padded to four bytes and usually run bottom first. Saving builds the whole file in
 * memory, writes it under a partial name and renames that over the target as the last step, so a
 * failed write leaves the old file alone. Loading reads the whole file, checks the header fields
 * and the size of the pixel data, and copies rows after that. Failures detected on either path are
 * thrown as TFileError.
 */
#include "pictures/BitmapFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/TemporaryFile.h"
#include "pictures/PartialFile.h"
#include "stream/FileError.h"

namespace fw {

namespace {

enum : uint32_t { BmpFileHeaderSize = 14, BmpInfoHeaderSize = 40, BmpNoCompression = 0, BmpBitFields = 3 };
// Checked before row and picture sizes are calculated, so a damaged header cannot ask for an
// absurd allocation.
constexpr int32_t MaxBitmapSide = 32768;

// Appends the low bytes of v, least significant first, as BMP fields need: 54 in four bytes
// becomes 36 00 00 00 (hex).
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The counterpart of Put. It does no range check: the caller must know that at + bytes lies inside
// the buffer.
uint32_t Get(const std::vector<uint8_t>& in, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | in[at + static_cast<size_t>(i)];
    return v;
}

} // namespace

void SaveBitmap(const TBitmap24& bitmap, const std::string& fileName)
{
    // The pixel count is compared as well as the sides, because the fields are public and the row
    // copy below would read past a buffer that is too short.
    if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Width) * bitmap.Height * 3)
        throw TFileError(fileName, "No picture to write to " + fileName);
    // Rounds the row up to a multiple of four: a width of 5 gives 15 bytes of pixels and a stride
    // of 16, so one zero byte follows each row.
    const uint32_t stride = (static_cast<uint32_t>(bitmap.Width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * static_cast<uint32_t>(bitmap.Height);
    std::vector<uint8_t> out;
    out.reserve(BmpFileHeaderSize + BmpInfoHeaderSize + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put(out, BmpFileHeaderSize + BmpInfoHeaderSize + imageSize, 4);
    Put(out, 0, 4);
    Put(out, BmpFileHeaderSize + BmpInfoHeaderSize, 4);
    Put(out, BmpInfoHeaderSize, 4);
    Put(out, static_cast<uint32_t>(bitmap.Width), 4);
    Put(out, static_cast<uint32_t>(bitmap.Height), 4);   // positive: bottom row first
    Put(out, 1, 2);
    Put(out, 24, 2);
    Put(out, BmpNoCompression, 4);
    Put(out, imageSize, 4);
    Put(out, 2835, 4);   // 72 dpi
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    for (int32_t y = bitmap.Height - 1; y >= 0; --y) {
        const uint8_t* row = bitmap.Row(y);
        out.insert(out.end(), row, row + static_cast<size_t>(bitmap.Width) * 3);
        out.resize(out.size() + (stride - static_cast<uint32_t>(bitmap.Width) * 3), 0);
    }

    const std::filesystem::path target(fileName);
    const std::string partial = PartialNameFor(fileName);
    RemoveStaleTemporaries(fileName);
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f)
        throw TFileError(fileName, "Unable to create file " + fileName + ": " + WriteFailureReason(errno));
    RemoveOnSignal(partial);
    bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    written = std::fflush(f) == 0 && written;
    // Kept before fclose, which may change errno, so that the message can name the cause of the
    // failed write.
    const int error = errno;
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(partial, ec);
        ForgetOnSignal(partial);
        throw TFileError(fileName, "Unable to write file " + fileName + ": " + WriteFailureReason(written ? errno : error));
    }
    // Replaces an existing target in one step. The partial name stays registered for removal on a
    // signal until this is done.
    std::filesystem::rename(partial, target, ec);
    ForgetOnSignal(partial);
    if (ec) {
        std::filesystem::remove(partial, ec);
        throw TFileError(fileName, "Unable to write file " + fileName + ": " + WriteFailureReason(ec.value()));
    }
}

TBitmap24 LoadBitmap(const std::string& fileName)
{
    std::error_code ec;
    // Turns away directories too, which a stream may open without complaint.
    if (!std::filesystem::is_regular_file(fileName, ec))
        throw TFileError(fileName, "File " + fileName + " does not exist");
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw TFileError(fileName, "Unable to open file " + fileName);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto damaged = [&](const std::string& why) { return TFileError(fileName, fileName + " is not a usable bitmap: " + why); };
    if (bytes.size() < BmpFileHeaderSize + BmpInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        throw damaged("no bitmap header");
    const uint32_t dataOffset = Get(bytes, 10, 4);
    const uint32_t infoSize = Get(bytes, 14, 4);
    const int32_t width = static_cast<int32_t>(Get(bytes, 18, 4));
    const int32_t rawHeight = static_cast<int32_t>(Get(bytes, 22, 4));
    const uint32_t bits = Get(bytes, 28, 2);
    const uint32_t compression = Get(bytes, 30, 4);
    if (infoSize < BmpInfoHeaderSize)
        throw damaged("an old-style header");
    if (bits != 24 && bits != 32)
        throw damaged(std::to_string(bits) + " bits per pixel (24 or 32 are read)");
    if (compression != BmpNoCompression && !(compression == BmpBitFields && bits == 32))
        throw damaged("a compressed picture");
    const bool topDown = rawHeight < 0;
    // Widened before the sign is changed, since the lowest 32-bit value has no positive
    // counterpart. A raw height of -1080 means 1080 rows stored top first.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > MaxBitmapSide || height > MaxBitmapSide)
        throw damaged("a picture size of " + std::to_string(width) + " x " + std::to_string(height));
    const size_t pixelBytes = bits / 8;
    const size_t stride = (static_cast<size_t>(width) * pixelBytes + 3) & ~size_t{3};
    // The offset is compared first so that the subtraction cannot wrap. Dividing by the stride
    // then counts the complete rows present, padding included.
    if (dataOffset > bytes.size() || (bytes.size() - dataOffset) / stride < static_cast<size_t>(height))
        throw damaged("the picture data is cut short");
    TBitmap24 b(width, static_cast<int32_t>(height));
    for (int32_t y = 0; y < b.Height; ++y) {
        // With four rows stored bottom first, picture row 0 comes from file row 3.
        const int32_t fileRow = topDown ? y : b.Height - 1 - y;
        const uint8_t* src = bytes.data() + dataOffset + static_cast<size_t>(fileRow) * stride;
        uint8_t* dst = b.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[pixelBytes * x];
            dst[3 * x + 1] = src[pixelBytes * x + 1];
            dst[3 * x + 2] = src[pixelBytes * x + 2];
        }
    }
    return b;
}

} // namespace fw
