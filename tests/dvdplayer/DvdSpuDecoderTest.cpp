// DVD sub-pictures: a hand-made unit and the menu sub-picture spumux makes, decoded pixel by pixel
// and painted with a button's highlight colours; damaged units are refused whole.

#include <gtest/gtest.h>

#include <climits>

#include "DvdVolumes.h"
#include "TestSupport.h"
#include "dvdplayer/DvdSpuDecoder.h"
#include "dvdplayer/DvdStreamDecoder.h"

namespace {

using namespace fw;
using fwtest::Bytes;

// A 90 x 2 unit at (10,20): the top row runs 3 of code 2, 5 of 3, 12 of 1 and 70 of 3 (codes of
// one, two, two and four nibbles); the bottom row 17 of code 2 (three nibbles), then code 0 to the
// end of the row. A second control sequence stops it 100 ticks of 1024 later.
Bytes HandMadeUnit()
{
    Bytes u = {0, 0, 0, 0,                           // size, first sequence: filled in below
               0xE1, 0x73, 0x10, 0x11, 0xB0,          // top field
               0x04, 0x60, 0x00, 0x00};               // bottom field
    const int first = int(u.size());
    const int second = first + 4 + 1 + 3 + 3 + 7 + 5 + 1;
    const Bytes seq1 = {0x00, 0x00, uint8_t(second >> 8), uint8_t(second),
                        0x00,                          // forced start
                        0x03, 0x43, 0x21,              // colours of codes 3, 2, 1, 0
                        0x04, 0xFF, 0xF0,              // contrasts: code 0 clear
                        0x05, 0x00, 0xA0, 0x63, 0x01, 0x40, 0x15,   // x 10 to 99, y 20 to 21
                        0x06, 0x00, 0x04, 0x00, 0x09,  // field offsets
                        0xFF};
    u.insert(u.end(), seq1.begin(), seq1.end());
    const Bytes seq2 = {0x00, 100, uint8_t(second >> 8), uint8_t(second), 0x02, 0xFF};
    u.insert(u.end(), seq2.begin(), seq2.end());
    u[0] = uint8_t(u.size() >> 8);
    u[1] = uint8_t(u.size());
    u[3] = uint8_t(first);
    return u;
}

TEST(DvdSpuDecoder, DecodesRunsFieldsAndControlSequences)
{
    const Bytes unit = HandMadeUnit();
    TDvdSpuDecoder d;
    // Split over two packets as a sub-picture stream carries it; the first packet's time counts.
    ASSERT_FALSE(d.Feed(unit.data(), 10, 4000));
    ASSERT_TRUE(d.Feed(unit.data() + 10, int(unit.size()) - 10, 4040));
    const TSpuImage& img = d.Image();
    EXPECT_EQ(img.PtsMs, 4000);
    EXPECT_EQ((std::array<int, 4>{img.X, img.Y, img.Width, img.Height}), (std::array<int, 4>{10, 20, 90, 2}));
    EXPECT_TRUE(img.Forced);
    EXPECT_EQ(img.StartMs, 0);
    EXPECT_EQ(img.StopMs, 100 * 1024 / 90);
    EXPECT_EQ(img.Colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(img.Contrast, (std::array<uint8_t, 4>{0, 15, 15, 15}));
    std::string top, bottom;
    for (int x = 0; x < 90; ++x) {
        top += char('0' + img.Codes[x]);
        bottom += char('0' + img.Codes[90 + x]);
    }
    EXPECT_EQ(top, std::string(3, '2') + std::string(5, '3') + std::string(12, '1') + std::string(70, '3'));
    EXPECT_EQ(bottom, std::string(17, '2') + std::string(73, '0'));
}

TEST(DvdSpuDecoder, DamagedUnitsAreRefusedWhole)
{
    const Bytes good = HandMadeUnit();
    struct TCase {
        const char* What;
        std::function<void(Bytes&)> Damage;
    };
    const TCase cases[] = {
        {"sequence offset past the end", [](Bytes& u) { u[3] = 0xF0; }},
        {"sequence that chains back", [](Bytes& u) { u[u.size() - 4] = 0x00; u[u.size() - 3] = 0x0D; u[13 + 2] = 0; u[13 + 3] = uint8_t(u.size() - 6); }},
        {"unknown command", [](Bytes& u) { u[13 + 4] = 0x09; }},
        {"field offset past the end", [](Bytes& u) { u[13 + 4 + 1 + 3 + 3 + 7 + 3] = 0xF0; }},
        {"runs that end early", [](Bytes& u) { u.resize(12); u[0] = 0; u[1] = 12; u[3] = 4; }},
        {"no end command", [](Bytes& u) { u.resize(u.size() - 6 - 1); u[0] = 0; u[1] = uint8_t(u.size()); }},
    };
    for (const TCase& c : cases) {
        Bytes u = good;
        c.Damage(u);
        TDvdSpuDecoder d;
        ASSERT_TRUE(d.DecodeUnit(good.data(), int(good.size()), 0)) << c.What;
        EXPECT_FALSE(d.DecodeUnit(u.data(), int(u.size()), 0)) << c.What;
        EXPECT_EQ(d.Errors(), 1) << c.What;
        EXPECT_EQ(d.Image().Width, 90) << c.What;   // the last good unit stays
    }
    // A unit whose size field is smaller than its header is dropped and the next one decodes.
    TDvdSpuDecoder d;
    const uint8_t tiny[] = {0x00, 0x02, 0x00};
    EXPECT_FALSE(d.Feed(tiny, 3, -1));
    EXPECT_TRUE(d.Feed(good.data(), int(good.size()), -1));
}

TEST(DvdSpuDecoder, SpumuxMenuIsPaintedInTheSelectedButtonsColours)
{
    const Bytes bytes = fwtest::ReadFile(fwtest::MenuWithButtons());
    TDvdStreamDecoder decoder;
    decoder.SelectSubpicture(0);
    decoder.Feed(bytes.data(), int(bytes.size() / 2048), 0);
    decoder.DecodePending(INT_MAX);
    ASSERT_EQ(decoder.SubPictures().size(), 1u);
    const TSpuImage& img = decoder.SubPictures().front();
    // The whole picture, shown in menus whether sub-pictures are on or not, clear where no button
    // is highlighted.
    EXPECT_EQ((std::array<int, 4>{img.X, img.Y, img.Width, img.Height}), (std::array<int, 4>{0, 0, 720, 576}));
    EXPECT_TRUE(img.Forced);
    EXPECT_EQ(img.Contrast, (std::array<uint8_t, 4>{}));

    std::array<uint32_t, 16> palette{};
    palette[7] = 0x51F05A;   // red as Y, Cr, Cb
    const uint32_t blue = 0xFF0000FF;
    std::vector<uint32_t> picture(720 * 576, blue);
    // Button 1's rectangle with every code in palette entry 7 at full contrast.
    const TSpuHighlight lit{100, 100, 300, 150, 0x7777FFFF};
    PaintSpu(img, palette, &lit, picture.data(), 720, 576);
    const uint32_t red = SpuColour(palette[7], 15) | 0xFF000000u;
    EXPECT_EQ(red, 0xFFEE0E0Eu);
    const std::pair<int, int> inside[] = {{100, 100}, {300, 150}, {200, 125}, {100, 150}, {300, 101}};
    const std::pair<int, int> outside[] = {{99, 100}, {301, 150}, {200, 99}, {200, 151}, {200, 225}, {0, 0}};
    for (auto [x, y] : inside)
        EXPECT_EQ(picture[size_t(y) * 720 + x], red) << x << "," << y;
    for (auto [x, y] : outside)
        EXPECT_EQ(picture[size_t(y) * 720 + x], blue) << x << "," << y;
}

} // namespace
