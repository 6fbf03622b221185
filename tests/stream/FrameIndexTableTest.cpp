/*
 * Checks how a display-order frame list is turned into index rows and a GOP summary, and how
 * I-frame and reference lookups behave at their edges. Test streams are letter strings: Gop builds
 * a group, Frames turns letters into a list, and Fill chooses the GOP limits from a frame rate
 * code before it fills the table. Rates, flags and table stay together in one TFill, so a test can
 * refill the same objects and see what carries over. The lookup cases run on the plain list and on
 * the filled table, and both must give the same answers.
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
        // A letter outside I, P, B and D becomes None, so the tests write '?' for a frame of
        // forbidden type.
        f.FrameType = types[i] == 'I'   ? TFrameType::I
                      : types[i] == 'P' ? TFrameType::P
                      : types[i] == 'B' ? TFrameType::B
                      : types[i] == 'D' ? TFrameType::D
                                        : TFrameType::None;
        list.push_back(f);
    }
    return list;
}

// Builds a group letter by letter: a P goes where the string length so far divides by three,
// otherwise a B. Gop(6) grows from "I" through lengths 1 and 2 (B, B), 3 (P), 4 and 5 (B, B) to
// "IBBPBB".
std::string Gop(int length, bool open = false)
{
    std::string s = open ? "BBI" : "I";
    while (static_cast<int>(s.size()) < length)
        s += s.size() % 3 == 0 ? 'P' : 'B';
    return s;
}

// Keeps the objects of a fill together. Rates and Flags are passed into the fill as well as
// checked after it, so a second fill on the same TFill starts from what the first one left there.
struct TFill {
    TFrameIndexTable Table;
    TFrameIndexSummary Summary;
    TFrameRateState Rates;
    TVideoStreamFlags Flags;
};

TFill Fill(const std::string& types, uint8_t frameRateCode = 3, int openGops = 0)
{
    TFill f;
    // The rate has to be chosen first: it sets MinGopLength and MaxGopLength, the limits by which
    // groups count as short or long.
    f.Rates.ChooseRateOnOpen(frameRateCode);
    f.Flags.OpenGopCount = openGops;
    f.Summary = FillFrameIndexTable(Frames(types), f.Rates, f.Flags, f.Table);
    return f;
}

// Gives one entry per frame, not per group: a group of 12 yields twelve entries of 12, so the
// result is indexed by frame number.
std::vector<int32_t> Lengths(const TFrameIndexTable& t)
{
    std::vector<int32_t> v;
    for (const auto& r : t.Rows)
        v.push_back(r.GOPLength);
    return v;
}

// Gives one entry per I-frame, in display order, telling whether a VOBU begins at that group or
// the group was joined to the one before.
std::vector<bool> IStarts(const TFrameIndexTable& t)
{
    std::vector<bool> v;
    for (const auto& r : t.Rows)
        if (r.FrameType == TFrameType::I)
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
    // With the first I-frame at 0 and no warning bit set, ComplianceCheckEnabled below is false.
    EXPECT_EQ(f.Summary.FirstIFrame, 0);
    EXPECT_EQ(f.Summary.LastIFrame, 24);
    EXPECT_EQ(f.Flags.WarningFlags, TWarningFlags::None);
    EXPECT_EQ(f.Rates.MaxGopLength, 15);
    EXPECT_FALSE(ComplianceCheckEnabled(f.Summary.FirstIFrame, f.Flags.WarningFlags));
    EXPECT_EQ(f.Table.Find(35)->Frame, 35);
    // Find returns null on both sides of the valid range 0 to 35 instead of clamping to an end
    // row.
    EXPECT_EQ(f.Table.Find(36), nullptr);
    EXPECT_EQ(f.Table.Find(-1), nullptr);
}

TEST(FrameIndexTable, ShortGroupsJoinTheVobuBeforeThem)
{
    const TFill f = Fill(Gop(12) + Gop(6) + Gop(6) + Gop(12));
    // With code 3 the minimum is 11, so both groups of 6 are short. The first joins the VOBU of
    // the group before it; the second starts a new one because its predecessor was already joined.
    // A group of normal length starts its own.
    EXPECT_EQ(IStarts(f.Table), (std::vector<bool>{true, false, true, true}));
    // Both short groups are counted, including the one that starts a VOBU.
    EXPECT_EQ(f.Summary.ShortGopCount, 2);
    EXPECT_EQ(f.Flags.WarningFlags, TWarningFlags::ShortGop);
    // Three short groups in a row: start, join, start.
    const TFill g = Fill(Gop(5) + Gop(5) + Gop(5));
    EXPECT_EQ(IStarts(g.Table), (std::vector<bool>{true, false, true}));
}

TEST(FrameIndexTable, OpenFirstGroupAndLongGroups)
{
    // Two B frames before the first I frame in display order.
    const TFill f = Fill("BB" + Gop(12) + Gop(16), 3, 1);
    // Frames ahead of the first I-frame form a run of their own, with its length (2) in their rows
    // and no VOBU start.
    EXPECT_EQ(Lengths(f.Table)[0], 2);
    EXPECT_EQ(Lengths(f.Table)[1], 2);
    EXPECT_FALSE(f.Table.Rows[0].VOBUStart);
    EXPECT_FALSE(f.Table.Rows[1].VOBUStart);
    EXPECT_EQ(Lengths(f.Table)[2], 12);
    EXPECT_EQ(Lengths(f.Table)[14], 16);
    EXPECT_EQ(f.Summary.FirstIFrame, 2);
    // Two leading frames plus a group of 12 put the second I-frame at 14.
    EXPECT_EQ(f.Summary.LastIFrame, 14);
    // The leading run is not a GOP: it is missing from GopCount, and its length of 2 does not
    // raise ShortGop either.
    EXPECT_EQ(f.Summary.GopCount, 2);
    EXPECT_EQ(f.Summary.LongGopCount, 1);
    // LongGop comes from the group of 16 against a limit of 15; OpenGop comes from the
    // OpenGopCount of 1 that was handed to Fill.
    EXPECT_EQ(f.Flags.WarningFlags, TWarningFlags::LongGop | TWarningFlags::OpenGop);
    // A first I-frame that is not frame 0 enables the check even when no warning bit is set.
    EXPECT_TRUE(ComplianceCheckEnabled(f.Summary.FirstIFrame, TWarningFlags::None));
}

TEST(FrameIndexTable, GopLimitsFollowTheFrameRate)
{
    struct Case {
        uint8_t code;
        int gop;
        int minGop, maxGop;
        TWarningFlags flags;
    };
    // Both limits are inclusive. For code 3, lengths 11 to 15 are fine, so 10 is short and 16 is
    // long; for code 4 the range is 12 to 18.
    const Case cases[] = {
        {3, 15, 11, 15, TWarningFlags::None},                 // PAL at its longest
        {3, 16, 11, 15, TWarningFlags::LongGop},
        {3, 10, 11, 15, TWarningFlags::ShortGop},
        {4, 12, 12, 18, TWarningFlags::None},                 // NTSC 29.97
        {4, 18, 12, 18, TWarningFlags::None},
        {4, 19, 12, 18, TWarningFlags::LongGop},
        {4, 11, 12, 18, TWarningFlags::ShortGop},
        {1, 10, 10, 18, TWarningFlags::None},                 // 23.976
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
    // Without an I-frame the summary still holds frame numbers: FirstIFrame is the last frame (6
    // frames, so 5) and LastIFrame is 0. First greater than last therefore marks this case, as
    // does a GopCount of 0.
    EXPECT_EQ(f.Summary.FirstIFrame, 5);
    EXPECT_EQ(f.Summary.LastIFrame, 0);
    for (const auto& r : f.Table.Rows)
        EXPECT_FALSE(r.VOBUStart);
}

TEST(FrameIndexTable, BitsOnlyAccumulateAndTheTableIsReplaced)
{
    // The group of 6 sets the ShortGop bit, which the second fill finds in the flags it is given.
    TFill f = Fill(Gop(6) + Gop(12));
    f.Summary = FillFrameIndexTable(Frames(Gop(12) + Gop(12)), f.Rates, f.Flags, f.Table);
    // The count is 24, not 18 + 24 = 42, because rows of the earlier fill are dropped.
    EXPECT_EQ(f.Table.RowCount(), 24);
    // Counts in the summary are fresh for the fill, while the warning bit from the first one stays
    // set.
    EXPECT_EQ(f.Summary.ShortGopCount, 0);
    EXPECT_EQ(f.Flags.WarningFlags, TWarningFlags::ShortGop);
}

TEST(FrameIndexTable, QueriesAtTheEdges)
{
    // 0 B, 1 B, 2 I, 3 B, 4 P, 5 B, 6 I, 7 B, 8 forbidden type 0, 9 P, 10 B.
    const TFrameList list = Frames("BBIBPBIB?PB");
    const TFill filled = Fill("BBIBPBIB?PB");
    using Query = int64_t (*)(const TFrameRowsView&, int64_t);
    // Expected values are int64_t so that frame numbers, the -1 for "none" and the converted bool
    // of IsIFrame fit one table.
    struct Case {
        const char* name;
        Query query;
        int64_t frame;
        int64_t expected;
    };
    // These lambdas capture nothing, which is what lets them convert to the plain function pointer
    // type Query.
    const Query next = [](const TFrameRowsView& v, int64_t f) { return v.NextIFrame(f); };
    const Query previous = [](const TFrameRowsView& v, int64_t f) { return v.PreviousIFrame(f); };
    const Query nearestI = [](const TFrameRowsView& v, int64_t f) { return v.NearestIFrame(f); };
    const Query decodeStart = [](const TFrameRowsView& v, int64_t f) { return v.DecodeStart(f); };
    const Query isI = [](const TFrameRowsView& v, int64_t f) { return int64_t{v.IsIFrame(f)}; };
    const Query forwardP = [](const TFrameRowsView& v, int64_t f) { return v.FindReferenceForward(TFrameType::P, f); };
    const Query forwardI = [](const TFrameRowsView& v, int64_t f) { return v.FindReferenceForward(TFrameType::I, f); };
    const Query backP = [](const TFrameRowsView& v, int64_t f) { return v.FindReferenceBackward(TFrameType::P, f); };
    const Query nearI = [](const TFrameRowsView& v, int64_t f) { return v.FindNearestReference(TFrameType::I, f); };
    const Query nearP = [](const TFrameRowsView& v, int64_t f) { return v.FindNearestReference(TFrameType::P, f); };
    // Next and previous exclude the frame asked about: next from I-frame 2 is 6. The two nearest
    // lookups break ties in opposite ways: from frame 4, with I-frames at 2 and 6, NearestIFrame
    // gives 2 and FindNearestReference gives 6. Asking for P also accepts an I-frame, so going
    // back from 8 finds frame 6.
    const Case cases[] = {
        {"next from before the start", next, -5, 2},
        {"next from frame 0", next, 0, 2},
        {"next from an I-frame", next, 2, 6},
        {"no I-frame after", next, 6, -1},
        {"next from the last frame", next, 10, -1},
        {"next from past the end", next, 11, -1},
        {"previous from frame 0", previous, 0, -1},
        {"previous from the first I-frame", previous, 2, -1},
        {"previous", previous, 3, 2},
        {"previous from an I-frame", previous, 6, 2},
        {"previous from the last frame", previous, 10, 6},
        {"previous from past the end", previous, 50, 6},
        {"previous from before the start", previous, -1, -1},
        {"is I", isI, 2, 1},
        {"is not I", isI, 3, 0},
        {"is I before the start", isI, -1, 0},
        {"is I past the end", isI, 11, 0},
        {"nearest I of an I-frame", nearestI, 2, 2},
        {"nearest I: a tie goes back", nearestI, 4, 2},
        {"nearest I: the closer one", nearestI, 5, 6},
        {"nearest I: only one after", nearestI, 0, 2},
        {"nearest I: only one before", nearestI, 10, 6},
        {"nearest I before the start", nearestI, -1, -1},
        {"nearest I past the end", nearestI, 11, 11},
        {"decode start of frame 0", decodeStart, 0, 0},
        {"decode start without an I-frame before", decodeStart, 1, 0},
        {"decode start of an I-frame", decodeStart, 2, 2},
        {"decode start", decodeStart, 5, 2},
        {"decode start of the last frame", decodeStart, 10, 6},
        {"a forbidden type is no reference", forwardP, 8, 9},
        {"reference I forward, none", forwardI, 7, -1},
        {"reference I forward from before the start", forwardI, -3, 2},
        {"reference P back over a forbidden type", backP, 8, 6},
        {"reference P back from past the end", backP, 99, 9},
        {"reference P back from before the start", backP, -1, -1},
        {"nearest reference: a tie goes forward", nearI, 4, 6},
        {"nearest reference past the end", nearI, 100, 6},
        {"nearest reference I or P", nearP, 8, 9},
        {"nearest reference of frame 0", nearP, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.query(TFrameRowsView(list), c.frame), c.expected) << c.name << " (frame list)";
        EXPECT_EQ(c.query(TFrameRowsView(filled.Table), c.frame), c.expected) << c.name << " (index table)";
    }
    // The table offers the same lookups itself, without a view around it.
    EXPECT_EQ(filled.Table.NextIFrame(2), 6);
    EXPECT_EQ(filled.Table.PreviousIFrame(6), 2);
    EXPECT_EQ(filled.Table.NearestIFrame(4), 2);
    EXPECT_TRUE(filled.Table.IsIFrame(6));

    // Without any I-frame, and without any frame.
    const TFrameList noI = Frames("PBB");
    const TFrameRowsView none(noI);
    EXPECT_EQ(none.NextIFrame(0), -1);
    EXPECT_EQ(none.PreviousIFrame(2), -1);
    // NearestIFrame hands back the frame it was given when it finds nothing, whereas next and
    // previous report -1.
    EXPECT_EQ(none.NearestIFrame(1), 1);
    // Decoding falls back to frame 0 when no I-frame comes before.
    EXPECT_EQ(none.DecodeStart(2), 0);
    EXPECT_EQ(none.FindNearestReference(TFrameType::I, 5), 2);   // the frame itself, limited to the list
    EXPECT_EQ(none.FindNearestReference(TFrameType::P, 2), 0);
    const TFrameList empty;
    const TFrameRowsView nothing(empty);
    EXPECT_EQ(nothing.NextIFrame(-1), -1);
    EXPECT_EQ(nothing.PreviousIFrame(0), -1);
    EXPECT_EQ(nothing.NearestIFrame(0), 0);
    // An empty list has no last frame to limit the answer to, so the result is -1.
    EXPECT_EQ(nothing.FindNearestReference(TFrameType::I, 3), -1);
    EXPECT_FALSE(nothing.IsIFrame(0));
}

TEST(FrameIndexTable, GopStructureAndLetters)
{
    // The structure runs from the first I-frame up to the next one, or to the end of the list;
    // leading frames are left out, and without an I-frame it is empty.
    EXPECT_EQ(GopStructure(Frames("IBBPBBPBBPBBIBBP")), "IBBPBBPBBPBB");
    EXPECT_EQ(GopStructure(Frames("BBIBBPBB")), "IBBPBB");
    EXPECT_EQ(GopStructure(Frames("BBPBB")), "");
    // D frames and forbidden types share the letter '-', so the letters cannot be turned back into
    // types without loss.
    EXPECT_EQ(GopStructure(Frames("IBD?")), "IB--");
    EXPECT_EQ(FrameTypeLetter(TFrameType::D), '-');
    EXPECT_EQ(FrameTypeCode(TFrameType::B), 3);
    EXPECT_EQ(FrameTypeFromCode(2), TFrameType::P);
}
