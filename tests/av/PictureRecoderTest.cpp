// The frame-exact cut's codec: pictures encoded as closed GOPs of the length asked decode back to
// the same number of pictures close to what went in, with the quantiser matrices asked for; an
// elementary stream decodes to its pictures in display order.

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "av/PictureRecoder.h"

namespace {

using fw::TRecodeSettings;
using fw::TYuvPicture;

// A moving diagonal ramp with a square travelling over it: smooth, and different every picture.
TYuvPicture Synthetic(int width, int height, int chromaHeight, int n)
{
    TYuvPicture p;
    p.Width = width;
    p.Height = height;
    p.ChromaWidth = width / 2;
    p.ChromaHeight = chromaHeight;
    // The planes are packed with no padding between rows, so sample (x, y) sits at y * width + x;
    // the size_t cast keeps the multiplication out of int.
    p.Y.resize(size_t(width) * height);
    p.Cb.resize(size_t(p.ChromaWidth) * chromaHeight);
    p.Cr.resize(p.Cb.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The square is 48 samples wide and moves 4 to the right per picture: columns 16 to 63
            // for n = 0, 80 to 127 for n = 16. The ramp stays within 40 to 199, so it never
            // reaches the square's 220 and nothing wraps in a byte.
            const bool square = x >= 4 * n + 16 && x < 4 * n + 64 && y >= 32 && y < 80;
            p.Y[size_t(y) * width + x] = uint8_t(square ? 220 : 40 + (x + y + 2 * n) % 160);
        }
    }
    for (int y = 0; y < chromaHeight; ++y) {
        for (int x = 0; x < p.ChromaWidth; ++x) {
            p.Cb[size_t(y) * p.ChromaWidth + x] = uint8_t(100 + (x + n) % 50);
            p.Cr[size_t(y) * p.ChromaWidth + x] = uint8_t(140 - (y + n) % 40);
        }
    }
    return p;
}

// One figure for the whole picture: squared errors of the three planes are summed and divided by
// the total sample count, so luma weighs more than chroma. 40 dB corresponds to a mean squared
// error of about 6.5.
double Psnr(const TYuvPicture& a, const TYuvPicture& b)
{
    double sum = 0;
    size_t n = 0;
    for (auto [pa, pb] : {std::pair{&a.Y, &b.Y}, std::pair{&a.Cb, &b.Cb}, std::pair{&a.Cr, &b.Cr}}) {
        EXPECT_EQ(pa->size(), pb->size());
        // A size mismatch is already reported by the expectation above, which does not stop the
        // test, so the shorter length keeps the reads within both planes.
        for (size_t i = 0; i < std::min(pa->size(), pb->size()); ++i) {
            const double d = double((*pa)[i]) - (*pb)[i];
            sum += d * d;
        }
        n += pa->size();
    }
    // Equal pictures would divide by zero, so they get 99, which passes the threshold used below.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// At is the offset of the first zero of the 00 00 01 prefix, so the header's payload begins at At
// + 4.
struct TStartCode {
    size_t At;
    uint8_t Code;
};
std::vector<TStartCode> StartCodes(const std::vector<uint8_t>& s)
{
    std::vector<TStartCode> out;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
            out.push_back({i, s[i + 3]});
    }
    return out;
}

TEST(PictureRecoder, EncodedPicturesDecodeBackAsClosedGopsOfTheLengthAsked)
{
    struct TCase {
        const char* Name;
        int Width, Height, ChromaFormat;
        int Count, GopLength, BFrames;
        bool Interlaced;
        bool Matrix;
    } cases[] = {
        {"pal 4:2:0 IBBP", 352, 288, 1, 17, 12, 2, false, false},
        {"interlaced with its own matrices", 352, 288, 1, 9, 15, 2, true, true},
        {"I and P only, 4:2:2", 176, 144, 2, 5, 15, 0, false, false},
        {"one picture", 176, 120, 1, 1, 15, 2, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int chromaHeight = c.ChromaFormat == 2 ? c.Height : c.Height / 2;
        std::vector<TYuvPicture> pictures;
        for (int n = 0; n < c.Count; ++n)
            pictures.push_back(Synthetic(c.Width, c.Height, chromaHeight, n));
        TRecodeSettings s;
        s.Width = c.Width;
        s.Height = c.Height;
        s.ChromaFormat = c.ChromaFormat;
        s.GopLength = c.GopLength;
        s.BFrames = c.BFrames;
        s.Interlaced = c.Interlaced;
        s.Quantiser = 2;
        if (c.Matrix) {
            s.HasIntraMatrix = true;
            // The first entry is 8, the others rise from 12 to 12 + 63 / 4 = 27.
            for (int i = 0; i < 64; ++i)
                s.IntraMatrix[size_t(i)] = uint8_t(i == 0 ? 8 : 12 + i / 4);
        }
        fw::av::TLibavPictureRecoder recoder;
        std::vector<uint8_t> es;
        std::string error;
        // A sum of squares cannot be negative, so -1 marks a value Encode has not filled in.
        double squaredError = -1;
        ASSERT_EQ(recoder.Encode(pictures, s, es, squaredError, error), fw::RecodeOk) << error;

        // GOPs of at most GopLength pictures, each closed; I first, then the pattern asked.
        const auto codes = StartCodes(es);
        int gops = 0, inGop = 0, maxInGop = 0, bPictures = 0;
        bool loadsIntra = false;
        for (const auto& sc : codes) {
            if (sc.Code == 0xB8) {
                ++gops;
                inGop = 0;
                // The GOP header has a 25-bit time code, which fills three bytes and the top bit
                // of the fourth; the next two bits are closed_gop and broken_link.
                EXPECT_TRUE(es[sc.At + 7] & 0x40) << "closed_gop";
                EXPECT_FALSE(es[sc.At + 7] & 0x20) << "broken_link";
            } else if (sc.Code == 0x00) {
                // Ten bits of temporal reference come before the three-bit type: 1 is I, 2 is P, 3
                // is B.
                const int type = (es[sc.At + 5] >> 3) & 7;
                if (inGop == 0) {
                    EXPECT_EQ(type, 1) << "a GOP begins with an I picture";
                }
                bPictures += type == 3;
                maxInGop = std::max(maxInGop, ++inGop);
            } else if (sc.Code == 0xB3) {
                // In a sequence header 62 bits precede the flag for an intra matrix, which puts it
                // at bit 1 of the eighth payload byte. One header that has it set is enough.
                loadsIntra = loadsIntra || (es[sc.At + 11] & 0x02);
            }
        }
        // The division rounds up: 17 pictures in GOPs of 12 give 28 / 12 = 2, and a single picture
        // still gives 1.
        EXPECT_EQ(gops, (c.Count + c.GopLength - 1) / c.GopLength);
        EXPECT_LE(maxInGop, c.GopLength);
        // In a closed GOP a B-picture needs a reference picture on both sides, hence at least
        // three pictures.
        EXPECT_EQ(bPictures > 0, c.BFrames > 0 && c.Count > 2);
        EXPECT_EQ(loadsIntra, c.Matrix);

        std::vector<TYuvPicture> decoded;
        ASSERT_EQ(recoder.Decode(es.data(), es.size(), decoded, error), fw::RecodeOk) << error;
        ASSERT_EQ(decoded.size(), pictures.size());
        // Summed over all planes of all pictures and not averaged, to match the total Encode
        // reports.
        double decodedError = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].ChromaHeight, chromaHeight);
            EXPECT_GT(Psnr(decoded[i], pictures[i]), 40.0) << "picture " << i;
            for (auto [a, b] : {std::pair{&decoded[i].Y, &pictures[i].Y}, std::pair{&decoded[i].Cb, &pictures[i].Cb},
                                std::pair{&decoded[i].Cr, &pictures[i].Cr}})
                for (size_t k = 0; k < a->size(); ++k)
                    decodedError += (double((*a)[k]) - (*b)[k]) * (double((*a)[k]) - (*b)[k]);
        }
        // The error the encoder reports is that of what a decoder shows, within a tenth (under
        // half a dB of PSNR).
        EXPECT_NEAR(squaredError, decodedError, decodedError * 0.1 + 1);
    }
}

TEST(PictureRecoder, AStreamDecodesToItsPicturesInDisplayOrder)
{
    // With B-pictures the coded order differs from the display order, so the decoder has to
    // reorder. The huge scene-change threshold keeps the encoder from inserting extra I-pictures.
    const std::string src = fwtest::MakeFixture("recoder_ibbp.m2v", "-f lavfi -i testsrc=size=176x144:rate=25 -t 1 "
                                                                     "-c:v mpeg2video -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -f mpeg2video");
    const fwtest::Bytes bytes = fwtest::ReadFile(src);
    fw::av::TLibavPictureRecoder recoder;
    std::vector<TYuvPicture> pictures;
    std::string error;
    ASSERT_EQ(recoder.Decode(bytes.data(), bytes.size(), pictures, error), fw::RecodeOk) << error;
    ASSERT_EQ(pictures.size(), 25u);
    // testsrc counts the frames in its picture: neighbours differ, and no two in a row are equal.
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_NE(pictures[i].Y, pictures[i - 1].Y) << i;
    EXPECT_EQ(pictures[0].Width, 176);
    EXPECT_EQ(pictures[0].ChromaHeight, 72);

    // Damaged data is refused, never crashes.
    fwtest::Bytes junk(4000, 0x47);
    std::vector<TYuvPicture> none;
    // The result code is left unchecked; what counts is that no picture comes out of data without
    // a single start code.
    recoder.Decode(junk.data(), junk.size(), none, error);
    EXPECT_TRUE(none.empty());
}

} // namespace
