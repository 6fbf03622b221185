// The arithmetic of frame-exact joins: which frames a segment encodes again, the video buffer
// of a variable-rate stream, the matrices a sequence header loads, an encoder's GOPs.

#include <gtest/gtest.h>

#include "edit/ExactJoin.h"

using namespace fw;

namespace {

// A frame list in display order from picture types ("IBBP...").
TFrameList Frames(const std::string& types)
{
    TFrameList list;
    for (size_t i = 0; i < types.size(); ++i) {
        TFrameIndex f;
        f.Frame = static_cast<int32_t>(i);
        f.HeaderIndex = static_cast<int32_t>(i);
        f.FrameType = types[i] == 'I' ? TFrameType::I : types[i] == 'P' ? TFrameType::P : TFrameType::B;
        list.push_back(f);
    }
    return list;
}

TEST(ExactJoin, ASegmentEncodesAgainOnlyWhatACopyCannotStartOrEndOn)
{
    // I pictures at 2, 14, 26; P every third frame; two leading B pictures before 2.
    const TFrameList frames = Frames("BBIBBPBBPBBPBBIBBPBBPBBPBBIBBP");
    struct TCase {
        const char* Name;
        int64_t S, E;
        int64_t Start, HeadFirst, HeadLast, CopyFirst, CopyLast, TailFirst, TailLast;
    } cases[] = {
        {"from I to P: all copied", 14, 23, 14, 14, 13, 14, 23, 24, 23},
        {"from a B before the I to a B after a P", 12, 25, 12, 12, 13, 14, 23, 24, 25},
        {"inside one GOP: all encoded", 15, 19, 15, 15, 19, 0, -1, 0, -1},
        {"from P to I", 5, 26, 5, 5, 13, 14, 26, 27, 26},
        {"before the first I picture: moved onto it", 0, 9, 2, 2, 1, 2, 8, 9, 9},
        {"one B picture", 16, 16, 16, 16, 16, 0, -1, 0, -1},
        {"past the last frame: the last frame", 27, 99, 27, 27, 29, 0, -1, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TExactPlan p = PlanExactSegment(TFrameRowsView(frames), c.S, c.E);
        EXPECT_EQ(p.Start, c.Start);
        EXPECT_EQ(p.End, std::min<int64_t>(c.E, 29));
        EXPECT_EQ(p.Head.First, c.HeadFirst);
        EXPECT_EQ(p.Head.Last, c.HeadLast);
        EXPECT_EQ(p.Copy.Empty() ? -1 : p.Copy.First, c.CopyLast < c.CopyFirst ? -1 : c.CopyFirst);
        EXPECT_EQ(p.Copy.Empty() ? -1 : p.Copy.Last, c.CopyLast < c.CopyFirst ? -1 : c.CopyLast);
        EXPECT_EQ(p.Tail.Count(), c.TailLast < c.TailFirst ? 0 : c.TailLast - c.TailFirst + 1);
        // Every frame of the segment is encoded or copied, once.
        EXPECT_EQ(p.Head.Count() + p.Copy.Count() + p.Tail.Count(), p.End - p.Start + 1);
    }
    // A stream without an I picture has nothing to cut.
    const TFrameList none = Frames("PBBP");
    const TExactPlan p = PlanExactSegment(TFrameRowsView(none), 0, 3);
    EXPECT_LT(p.End, p.Start);
}

TEST(ExactJoin, TheBufferStartsFullRefillsAtThePeakRateAndRunsDry)
{
    // 1 Mbit buffer, 5 Mbit/s, 25 frames a second: 200 kbit come in per frame.
    TVbvModel m(1e6, 5e6, 25);
    EXPECT_TRUE(m.Remove(900e3, 2));
    EXPECT_DOUBLE_EQ(m.Fullness, 300e3);
    EXPECT_TRUE(m.Remove(100e3, 2));
    EXPECT_DOUBLE_EQ(m.Fullness, 400e3);
    // A film picture of three fields lets 300 kbit in.
    EXPECT_TRUE(m.Remove(0, 3));
    EXPECT_DOUBLE_EQ(m.Fullness, 700e3);
    // Never fuller than the buffer.
    EXPECT_TRUE(m.Remove(0, 2));
    EXPECT_TRUE(m.Remove(0, 2));
    EXPECT_DOUBLE_EQ(m.Fullness, 1e6);
    EXPECT_EQ(m.DelayTicks(), 18000);   // 0.2 s of bits at the peak rate
    EXPECT_FALSE(m.Underflow);
    EXPECT_FALSE(m.Remove(1.2e6, 2));
    EXPECT_TRUE(m.Underflow);
    // Without a buffer size every picture fits.
    TVbvModel none;
    EXPECT_TRUE(none.Remove(1e9, 2));
    EXPECT_EQ(none.DelayTicks(), 0xFFFF);
}

TEST(ExactJoin, TheMatricesOfASequenceHeaderComeOutInRasterOrder)
{
    // A sequence header (352 x 288, 25 Hz) loading both matrices: the intra values count up in
    // transmission (zigzag) order from 8, the non-intra ones from 16.
    std::vector<uint8_t> h = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0};
    // From byte 11 on, bit by bit: the rest of vbv_buffer_size and constrained_parameters_flag,
    // load_intra_quantiser_matrix, its 64 values, load_non_intra_quantiser_matrix, its 64 values.
    std::vector<bool> bits = {false, false, false, true, true, false, true};
    auto put = [&](int v) {
        for (int b = 7; b >= 0; --b)
            bits.push_back((v >> b) & 1);
    };
    for (int i = 0; i < 64; ++i)
        put(8 + i);
    bits.push_back(true);
    for (int i = 0; i < 64; ++i)
        put(16 + i);
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k)
            byte = static_cast<uint8_t>(byte << 1 | (i + k < bits.size() && bits[i + k]));
        h.push_back(byte);
    }

    TRecodeSettings s;
    ReadSequenceMatrices(h.data(), h.size(), s);
    ASSERT_TRUE(s.HasIntraMatrix);
    ASSERT_TRUE(s.HasNonIntraMatrix);
    // Zigzag order: 0 (0,0), 1 (0,1), 2 (1,0), 3 (2,0) ... the last 63 (7,7).
    EXPECT_EQ(s.IntraMatrix[0], 8);
    EXPECT_EQ(s.IntraMatrix[1], 9);
    EXPECT_EQ(s.IntraMatrix[8], 10);
    EXPECT_EQ(s.IntraMatrix[16], 11);
    EXPECT_EQ(s.IntraMatrix[63], 8 + 63);
    EXPECT_EQ(s.NonIntraMatrix[0], 16);
    EXPECT_EQ(s.NonIntraMatrix[8], 18);
    EXPECT_EQ(s.NonIntraMatrix[63], 16 + 63);

    // Without the load flags the standard matrices stay.
    std::vector<uint8_t> plain = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    ReadSequenceMatrices(plain.data(), plain.size(), s);
    EXPECT_FALSE(s.HasIntraMatrix);
    EXPECT_FALSE(s.HasNonIntraMatrix);
}

TEST(ExactJoin, AnEncodersStreamSplitsIntoGopsWithoutItsSequenceHeaders)
{
    // sequence header + extension, GOP, I (with its extension and a slice), B, sequence header,
    // GOP, P, end code.
    const std::vector<uint8_t> es = {
        0, 0, 1, 0xB3, 1, 2, 3, 0, 0, 1, 0xB5, 0x14,             // 0..11
        0, 0, 1, 0xB8, 0, 8, 0, 0x40,                             // 12: GOP
        0, 0, 1, 0x00, 0x00, 0x08, 0, 0, 0, 0, 1, 0xB5, 0x8F, 0, 0, 1, 0x01, 7,   // 20: I, tr 0
        0, 0, 1, 0x00, 0x00, 0x58, 0, 0, 0, 0, 1, 0x01, 9,        // 38: B, tr 1
        0, 0, 1, 0xB3, 5, 0, 0, 1, 0xB5, 0x14,                    // 51: sequence header
        0, 0, 1, 0xB8, 0, 8, 1, 0x40,                             // 61: GOP
        0, 0, 1, 0x00, 0x00, 0x50, 0, 0, 0, 0, 1, 0x01, 3,        // 69: P, tr 0
        0, 0, 1, 0xB7};                                           // 82
    const auto gops = SplitGops(es);
    ASSERT_EQ(gops.size(), 2u);
    EXPECT_EQ(gops[0].HeaderBegin, 12u);
    EXPECT_EQ(gops[0].HeaderEnd, 20u);
    ASSERT_EQ(gops[0].Pictures.size(), 2u);
    EXPECT_EQ(gops[0].Pictures[0].Begin, 20u);
    EXPECT_EQ(gops[0].Pictures[0].End, 38u);
    EXPECT_EQ(gops[0].Pictures[0].Type, 1);
    EXPECT_EQ(gops[0].Pictures[1].TemporalReference, 1);
    EXPECT_EQ(gops[0].Pictures[1].Type, 3);
    EXPECT_EQ(gops[0].Pictures[1].End, 51u);   // not into the sequence header after it
    ASSERT_EQ(gops[1].Pictures.size(), 1u);
    EXPECT_EQ(gops[1].Pictures[0].Type, 2);
    EXPECT_EQ(gops[1].Pictures[0].End, 82u);   // not the end code
    // A picture before any GOP header is no stream to splice.
    EXPECT_TRUE(SplitGops({0, 0, 1, 0x00, 0, 8, 0, 0}).empty());
}

} // namespace
