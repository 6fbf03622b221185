// 24-bit BMP files: written bytes, round trips with row padding, and damaged files refused.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "TestSupport.h"
#include "pictures/BitmapFile.h"
#include "pictures/JpegFile.h"
#include "stream/FileError.h"

using namespace fw;
using fwtest::Bytes;

namespace {

// Byte i is (i * 13 + 1) mod 256, so byte 20 holds 261 - 256 = 5. 13 shares no factor with 256, so
// no value repeats within 256 bytes and a swapped pixel or channel shows in a comparison.
TBitmap24 Pattern(int32_t w, int32_t h)
{
    TBitmap24 b(w, h);
    for (size_t i = 0; i < b.Pixels.size(); ++i)
        b.Pixels[i] = static_cast<uint8_t>(i * 13 + 1);
    return b;
}

TEST(BitmapFile, HeaderRowsBottomFirstAndPadding)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("p.BMP");
    const TBitmap24 b = Pattern(3, 2);   // 9 bytes a row, padded to 12
    SaveBitmap(b, name);
    const Bytes f = fwtest::ReadFile(name);
    // The headers take 14 + 40 bytes and the two padded rows 2 * 12. The size is asserted because
    // the lines below index into f.
    ASSERT_EQ(f.size(), 54u + 24u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(f[2], 78);                        // file size
    EXPECT_EQ(f[10], 54);                       // pixel data offset
    EXPECT_EQ(f[14], 40);                       // info header size
    EXPECT_EQ(f[18], 3);                        // width
    EXPECT_EQ(f[22], 2);                        // height, positive: bottom row first
    EXPECT_EQ(f[28], 24);                       // bits per pixel
    EXPECT_EQ(Bytes(f.begin() + 54, f.begin() + 63), Bytes(b.Row(1), b.Row(1) + 9));
    EXPECT_EQ(Bytes(f.begin() + 63, f.begin() + 66), Bytes(3, 0));
    EXPECT_EQ(Bytes(f.begin() + 66, f.begin() + 75), Bytes(b.Row(0), b.Row(0) + 9));
    // Widths 1 and 5 need one byte of padding (3 to 4, 15 to 16); 720 and 96 need none, as 2160
    // and 288 divide by 4.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {720, 576}, {96, 64}}) {
        const TBitmap24 p = Pattern(w, h);
        SaveBitmap(p, name);
        const TBitmap24 back = LoadBitmap(name);
        EXPECT_EQ(back.Width, w);
        EXPECT_EQ(back.Height, h);
        EXPECT_EQ(back.Pixels, p.Pixels) << w << "x" << h;
    }
    EXPECT_THROW(SaveBitmap(TBitmap24(), name), TFileError);
    // Saving does not create folders that are not there.
    EXPECT_THROW(SaveBitmap(b, dir.Path("no/folder/x.BMP")), TFileError);
}

TEST(BitmapFile, DamagedFilesAreRefused)
{
    fwtest::TTempDir dir;
    const std::string good = dir.Path("good.bmp");
    SaveBitmap(Pattern(4, 4), good);
    const Bytes f = fwtest::ReadFile(good);
    // Returns a copy of the good file, 54 + 4 * 12 = 102 bytes, with the bytes at one offset
    // overwritten, so each case differs from a readable file in one field.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = f;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    // Header numbers are little-endian: the huge width is 0x7FFFFFFF, which no longer fits 32 bits
    // once multiplied by 3 bytes a pixel, and the bad data offset is 65535.
    const struct {
        const char* What;
        Bytes Data;
    } cases[] = {
        {"empty", {}},
        {"not a bitmap", Bytes(100, 'x')},
        {"cut short", Bytes(f.begin(), f.end() - 10)},
        {"8 bits per pixel", with(28, {8, 0})},
        {"compressed", with(30, {1, 0, 0, 0})},
        {"huge width", with(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"zero height", with(22, {0, 0, 0, 0})},
        {"data offset past the end", with(10, {0xFF, 0xFF, 0, 0})},
    };
    for (const auto& c : cases) {
        const std::string name = dir.Path("bad.bmp");
        fwtest::WriteFile(name, c.Data);
        EXPECT_THROW(LoadBitmap(name), TFileError) << c.What;
    }
    EXPECT_THROW(LoadBitmap(dir.Path("missing.bmp")), TFileError);
    // A top-down file (negative height) reads the same picture.
    Bytes topDown = with(22, {0xFC, 0xFF, 0xFF, 0xFF});
    // The height became -4, so the rows must be turned round too: r = 0 takes the last stored row,
    // bytes 90 to 101. Four pixels fill 12 bytes, so there is no padding to move.
    for (int r = 0; r < 4; ++r)
        std::copy(f.begin() + 54 + (3 - r) * 12, f.begin() + 54 + (4 - r) * 12, topDown.begin() + 54 + r * 12);
    fwtest::WriteFile(dir.Path("top.bmp"), topDown);
    EXPECT_EQ(LoadBitmap(dir.Path("top.bmp")).Pixels, Pattern(4, 4).Pixels);
}

TEST(JpegFile, DamagedFilesAreRefusedWithTheirName)
{
    fwtest::TTempDir dir;
    const std::string good = dir.Path("good.jpg");
    SaveJpeg(Pattern(16, 8), good);
    const Bytes f = fwtest::ReadFile(good);
    size_t frame = 0;   // the start-of-frame marker: FF C0, length, precision, height, width
    while (frame + 1 < f.size() && !(f[frame] == 0xFF && f[frame + 1] == 0xC0))
        ++frame;
    // Also fails when no marker was found, since the scan then stops at the last byte.
    ASSERT_LT(frame + 9, f.size());
    // Changes only the claimed size, stored high byte first (60000 is EA 60); the compressed data
    // stays that of 16 x 8 pixels.
    auto sized = [&](uint16_t height, uint16_t width) {
        Bytes b = f;
        b[frame + 5] = static_cast<uint8_t>(height >> 8);
        b[frame + 6] = static_cast<uint8_t>(height);
        b[frame + 7] = static_cast<uint8_t>(width >> 8);
        b[frame + 8] = static_cast<uint8_t>(width);
        return b;
    };
    // 40000 x 8 is only 320000 pixels, while 12000 x 12000 is 144 million, so a long side and a
    // large area are tried separately.
    const struct {
        const char* What;
        Bytes Data;
    } cases[] = {
        {"a few hundred bytes claiming 60000 x 60000 pixels", sized(60000, 60000)},
        {"claiming 40000 pixels wide", sized(8, 40000)},
        {"claiming 12000 x 12000 pixels", sized(12000, 12000)},
        {"cut inside its header", Bytes(f.begin(), f.begin() + static_cast<long>(frame) + 4)},
        {"a start marker and nothing else", Bytes{0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        const std::string name = dir.Path("bad.jpg");
        fwtest::WriteFile(name, c.Data);
        // A plain EXPECT_THROW could not look at the message, which has to name the file.
        try {
            LoadJpeg(name);
            ADD_FAILURE() << c.What << ": read";
        } catch (const TFileError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << c.What << ": " << e.what();
        }
    }
    // A picture cut short reads as far as it goes, and the library says nothing on standard error
    // (the terminal of a command).
    const std::string cut = dir.Path("cut.jpg");
    fwtest::WriteFile(cut, Bytes(f.begin(), f.end() - 20));
    const std::string errFile = dir.Path("stderr.txt");
    // Text still buffered must go out before descriptor 2 is redirected, or it would land in the
    // file and be taken for the library's.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int to = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(to, 2);
    ::close(to);
    int width = 0;
    // The error is swallowed so that standard error is restored below in either case; width then
    // stays 0 and the check fails.
    try {
        width = LoadJpeg(cut).Width;
    } catch (const TFileError&) {
    }
    // Flushed again while descriptor 2 still points to the file, so late output is caught there.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(width, 16);
    const Bytes said = fwtest::ReadFile(errFile);
    EXPECT_EQ(std::string(said.begin(), said.end()), "");
    // A large picture that is sound still reads.
    fwtest::WriteFile(dir.Path("wide.jpg"), sized(8, 9000));
    EXPECT_EQ(LoadJpeg(dir.Path("wide.jpg")).Width, 9000);
}

} // namespace
