/*
 * Checks how FillFrameIndexTable turns a display-order frame list into table rows, a summary and
 * warning bits. The tests write a stream as a string of letters, one per frame; Fill chooses the
 * rate limits, runs the function and returns everything it produced. The expectations cover group
 * lengths, VOBU starts, the limits of each frame rate, and what a second fill into the same
 * objects keeps.
 */
#include <gtest/gtest.h>

#include "stream/FrameIndexTable.h"

using namespace fw;

namespace {

// A display-order frame list from letters; HeaderIndex runs 10, 11, ... so it can be told apart.
TFrameList Frames(const std::string& types)
{
    TFrameList list;
    for (size_t i = 0; i < types.size(); ++i) {
        TFrameIndex f;
        f.Frame = static_cast<int32_t>(i);
        f.HeaderIndex = static_cast<int32_t>(10 + i);
        // Any letter other than I, P or B becomes type 4, so a typing slip in a test string gives
        // no error.
        f.FrameType = types[i] == 'I' ? 1 : types[i] == 'P' ? 2 : types[i] == 'B' ? 3 : 4;
        list.push_back(f);
    }
    return list;
}

// Puts a P wherever the length so far is a multiple of 3 and a B elsewhere: Gop(5) is IBBPB.
std::string Gop(int length, bool open = false)
{
    std::string s = open ? "BBI" : "I";
    while (static_cast<int>(s.size()) < length)
        s += s.size() % 3 == 0 ? 'P' : 'B';
    return s;
}

struct TFill {
    TFrameIndexTable Table;
    TFrameIndexSummary Summary;
    TFrameRateState Rates;
    TVideoStreamFlags Flags;
};

TFill Fill(const std::string& types, uint8_t frameRateCode = 3, int openGops = 0)
{
    TFill f;
    // Must come before the fill: it sets the MinGopLength and MaxGopLength that groups are judged
    // by, 11 and 15 for code 3.
    f.Rates.ChooseRateOnOpen(frameRateCode);
    f.Flags.OpenGopCount = openGops;
    f.Summary = FillFrameIndexTable(Frames(types), f.Rates, f.Flags, f.Table);
    return f;
}

std::vector<int32_t> Lengths(const TFrameIndexTable& t)
{
    std::vector<int32_t> v;
    for (const auto& r : t.Rows)
        v.push_back(r.GOPLength);
    return v;
}

std::vector<bool> IStarts(const TFrameIndexTable& t)
{
    std::vector<bool> v;
    for (const auto& r : t.Rows)
        if (r.FrameType == 1)
            v.push_back(r.VOBUStart);
    return v;
}

} // namespace

TEST(FrameIndexTable, RowsOfClosedGops)
{
    const TFill f = Fill(Gop(12) + Gop(12) + "IBBPBBPBBPBB");
    ASSERT_EQ(f.Table.RowCount(), 36);
    for (int i = 0; i < 36; ++i) {
        const TFrameIndexRow& r = f.Table.Rows[static_cast<size_t>(i)];
        EXPECT_EQ(r.Frame, i);
        EXPECT_EQ(r.FrameIndex, 10 + i);
        EXPECT_EQ(r.GOPLength, 12);   // the last group counts all its frames
        EXPECT_EQ(r.VOBUStart, i % 12 == 0);
    }
    EXPECT_EQ(f.Summary.GopCount, 3);
    EXPECT_EQ(f.Summary.ShortGopCount, 0);
    EXPECT_EQ(f.Summary.LongGopCount, 0);
    EXPECT_EQ(f.Summary.FrameCount, 36);
    EXPECT_EQ(f.Summary.FirstIFrame, 0);
    EXPECT_EQ(f.Summary.LastIFrame, 24);
    EXPECT_EQ(f.Flags.WarningFlags, 0u);
    EXPECT_EQ(f.Rates.MaxGopLength, 15);
    EXPECT_FALSE(ComplianceCheckEnabled(f.Summary.FirstIFrame, f.Flags.WarningFlags));
    EXPECT_EQ(f.Table.Find(35)->Frame, 35);
    EXPECT_EQ(f.Table.Find(36), nullptr);
    EXPECT_EQ(f.Table.Find(-1), nullptr);
}

TEST(FrameIndexTable, ShortGroupsJoinTheVobuBeforeThem)
{
    // The first group of 6 joins the VOBU of the 12 before it. The second 6 starts a new one,
    // because the group before it was itself joined. Both count as short.
    const TFill f = Fill(Gop(12) + Gop(6) + Gop(6) + Gop(12));
    EXPECT_EQ(IStarts(f.Table), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(f.Summary.ShortGopCount, 2);
    EXPECT_EQ(f.Flags.WarningFlags, static_cast<uint32_t>(WarnShortGop));
    // Three short groups in a row: start, join, start.
    const TFill g = Fill(Gop(5) + Gop(5) + Gop(5));
    EXPECT_EQ(IStarts(g.Table), (std::vector<bool>{true, false, true}));
}

TEST(FrameIndexTable, OpenFirstGroupAndLongGroups)
{
    // Two B frames before the first I frame in display order.
    const TFill f = Fill("BB" + Gop(12) + Gop(16), 3, 1);
    EXPECT_EQ(Lengths(f.Table)[0], 2);
    EXPECT_EQ(Lengths(f.Table)[1], 2);
    EXPECT_FALSE(f.Table.Rows[0].VOBUStart);
    EXPECT_FALSE(f.Table.Rows[1].VOBUStart);
    EXPECT_EQ(Lengths(f.Table)[2], 12);
    EXPECT_EQ(Lengths(f.Table)[14], 16);
    EXPECT_EQ(f.Summary.FirstIFrame, 2);
    EXPECT_EQ(f.Summary.LastIFrame, 14);
    EXPECT_EQ(f.Summary.GopCount, 2);
    EXPECT_EQ(f.Summary.LongGopCount, 1);
    EXPECT_EQ(f.Flags.WarningFlags, static_cast<uint32_t>(WarnLongGop | WarnOpenGop));
    EXPECT_TRUE(ComplianceCheckEnabled(f.Summary.FirstIFrame, 0));
}

TEST(FrameIndexTable, GopLimitsFollowTheFrameRate)
{
    struct Case {
        uint8_t code;
        int gop;
        int minGop, maxGop;
        uint32_t flags;
    };
    // Both limits are inclusive: for code 3 a group of 15 passes and 16 warns, for code 4 a group
    // of 12 passes and 11 warns.
    const Case cases[] = {
        {3, 15, 11, 15, 0},                 // PAL at its longest
        {3, 16, 11, 15, WarnLongGop},
        {3, 10, 11, 15, WarnShortGop},
        {4, 12, 12, 18, 0},                 // NTSC 29.97
        {4, 18, 12, 18, 0},
        {4, 19, 12, 18, WarnLongGop},
        {4, 11, 12, 18, WarnShortGop},
        {1, 10, 10, 18, 0},                 // 23.976
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " gop " << c.gop);
        const TFill f = Fill(Gop(c.gop) + Gop(c.gop) + Gop(c.gop), c.code);
        EXPECT_EQ(f.Rates.MinGopLength, c.minGop);
        EXPECT_EQ(f.Rates.MaxGopLength, c.maxGop);
        EXPECT_EQ(f.Flags.WarningFlags, c.flags);
    }
}

TEST(FrameIndexTable, NoIFrameAtAll)
{
    const TFill f = Fill("PBBPBB");
    EXPECT_EQ(Lengths(f.Table), std::vector<int32_t>(6, 6));
    EXPECT_EQ(f.Summary.GopCount, 0);
    EXPECT_EQ(f.Summary.FirstIFrame, 5);
    EXPECT_EQ(f.Summary.LastIFrame, 0);
    for (const auto& r : f.Table.Rows)
        EXPECT_FALSE(r.VOBUStart);
}

TEST(FrameIndexTable, BitsOnlyAccumulateAndTheTableIsReplaced)
{
    TFill f = Fill(Gop(6) + Gop(12));
    // Gives 24 rows, not 18 + 24 = 42, and counts short groups afresh, while the bit raised by the
    // earlier group of 6 stays set.
    f.Summary = FillFrameIndexTable(Frames(Gop(12) + Gop(12)), f.Rates, f.Flags, f.Table);
    EXPECT_EQ(f.Table.RowCount(), 24);
    EXPECT_EQ(f.Summary.ShortGopCount, 0);
    EXPECT_EQ(f.Flags.WarningFlags, static_cast<uint32_t>(WarnShortGop));
}
