/*
 * Checks how DVD register values and user-operation masks turn into display text, log lines and
 * row marks. The text functions are static and work from their arguments alone. The two views keep
 * state between calls: a Read is judged against the one before it, and rows reflect the last Show,
 * so the order of Read, Show and Reset within a test matters.
 */
#include <gtest/gtest.h>

#include "dvdplayer/RegisterView.h"

using namespace fw::dvd;

namespace {

struct TCellCase {
    int Sprm;
    uint16_t Value;
    // Picks the rating system for SPRM 13: value 4 with 0x4143 reads as an MPAA rating. Nonzero
    // only in the SPRM 13 rows.
    uint16_t Sprm12;
    const char* Text;
};

TEST(RegisterView, DecodesEachRowAsWorded)
{
    // Several values are packed. In SPRM 2 the low six bits are the stream and 0x40 the on flag,
    // so 0x41 is stream 1, on, and 0x7E gives 62. SPRM 8 holds the button times 1024: 0x0C00 is 3.
    // SPRM 20 has one bit per region, so 0x05 is regions 1 and 3, with a trailing space that
    // belongs to the expected text.
    const TCellCase cases[] = {
        {0, 0x656E, 0, "0x656e -   \"en\""},
        {0, 0xFFFF, 0, "Unknown"},
        {16, 0x0001, 0, "0x0001 - "},
        {1, 2, 0, "2 (Stream 3)"},
        {2, 0x41, 0, "1 (Stream 2) - On"},
        {2, 0x01, 0, "1 (Stream 2) - Off"},
        {2, 0x3F, 0, "Forced"},
        {2, 0x25, 0, "Not set (37)"},
        {2, 0x7E, 0, "Not set (62)"},
        {8, 0x0C00, 0, "3 (0x0c00)"},
        {9, 30, 0, "30 Seconds"},
        {13, 15, 0x5355, "(15) - Disabled"},
        {13, 15, 0x4742, "(15) - Disabled"},
        {13, 15, 0x7561, "(15) - Disabled"},
        {13, 15, 0, "(15) - Unknown Classification"},
        {13, 15, 0x5553, "(15) - Unknown Classification"},
        {13, 4, 0x4143, "(4) - MPAA Rating \"PG-13\""},
        {13, 5, 0x4742, "(5) - BBFC Rating \"12A\""},
        {13, 10, 0x7561, "(10) - OFLC Rating \"RC\""},
        {13, 10, 0x5355, "(10) - Unknown Rating"},
        {14, 0x0000, 0, "Normal or Widescreen"},
        {14, 0x0C00, 0, "16:9"},
        {14, 0x0100, 0, "Pan-Scan"},
        {14, 0x0200, 0, "Letterbox"},
        {15, 0x5C00, 0, "AC3 MPEG DTS SDDS"},
        {15, 0x0000, 0, ""},
        {17, 0x0103, 0, "Directors Comments 1"},
        {17, 9, 0, "Reserved"},
        {19, 9, 0, "Forced Captions"},
        {19, 4, 0, "Reserved"},
        {20, 0x7F, 0, "All Regions"},
        {20, 0x05, 0, "1 3 "},
        {20, 0x80, 0, "8"},
        {20, 0, 0, "Unknown"},
        {22, 0xBEEF, 0, "beef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRegisterView::SprmText(c.Sprm, c.Value, c.Sprm12), c.Text) << "SPRM " << c.Sprm << " = " << c.Value;
    // A button is named only for a multiple of 1024: 0x0800 is 2 * 1024, while 0x0801 below has a
    // low bit set and gets no suffix.
    EXPECT_EQ(TRegisterView::GprmText(0x0800), "0x0800   (2048) Btn 2");
    EXPECT_EQ(TRegisterView::GprmText(0x4142), "0x4142   (16706)  \"AB\"");
    EXPECT_EQ(TRegisterView::GprmText(0), "0x0000   (0)");
    EXPECT_EQ(TRegisterView::GprmText(0x0801), "0x0801   (2049)");
}

TEST(RegisterView, LogsFirstReadThenChangesOnly)
{
    TRegisterView view;
    std::array<uint16_t, SprmCount> sprm{};
    std::array<uint16_t, GprmCount> gprm{};
    // The first read passes over 0xFFFF in an SPRM and 0xFFFE in a GPRM, so just the registers
    // assigned below can give lines.
    sprm.fill(0xFFFF);     // never shown until it changes
    gprm.fill(0xFFFE);
    sprm[2] = 0x41;
    sprm[11] = 7;
    sprm[21] = 1;          // shown, not logged
    gprm[3] = 0x4142;
    auto lines = view.Read(sprm, gprm);
    // Must be an ASSERT: the lines indexed next would not exist if the count were short.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "SPRM-2 initialised to 1 (\"1 (Stream 2) - On\")");
    EXPECT_EQ(lines[1], "SPRM-11 initialised to 7 (\"Not Applicable\")");
    EXPECT_EQ(lines[2], "GPRM-3 initialised to 0x4142   (16706)  \"AB\"");
    EXPECT_EQ(view.SprmCell(11), "Not Applicable");
    EXPECT_EQ(view.SprmCell(21), "0001");
    EXPECT_EQ(view.SprmCell(0), "");

    EXPECT_TRUE(view.Read(sprm, gprm).empty());
    gprm[3] = 0x0800;
    sprm[8] = 0x0C00;
    lines = view.Read(sprm, gprm);
    // SPRM lines come before GPRM lines, whichever was changed first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SPRM-8 set to 3072 (\"3 (0x0c00)\")");
    EXPECT_EQ(lines[1], "GPRM-3 set to 0x0800   (2048) Btn 2");

    view.Reset();
    lines = view.Read(sprm, gprm);
    // After a reset the current values count as new again: SPRM 2, 8 and 11 and GPRM 3.
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("SPRM-2 initialised to", 0), 0u);
}

TEST(RegisterView, MarksUntouchedRowsAndTheLastChanged)
{
    TRegisterView view;
    std::array<uint16_t, SprmCount> sprm{};
    std::array<uint16_t, GprmCount> gprm{};
    sprm[0] = 0x656E;
    view.Read(sprm, gprm);
    // What the first read shows is where the registers start: nothing touched yet.
    EXPECT_EQ(view.SprmMark(0), RegisterUntouched);
    EXPECT_EQ(view.GprmMark(3), RegisterUntouched);
    gprm[3] = 5;
    view.Read(sprm, gprm);
    EXPECT_EQ(view.GprmMark(3), RegisterLastWritten);
    EXPECT_EQ(view.GprmMark(4), RegisterUntouched);
    // A read without changes keeps the marks; the next change takes the colour.
    view.Read(sprm, gprm);
    EXPECT_EQ(view.GprmMark(3), RegisterLastWritten);
    sprm[8] = 0x0800;
    view.Read(sprm, gprm);
    EXPECT_EQ(view.SprmMark(8), RegisterLastWritten);
    // Only the latest change keeps the last-written mark; the earlier one drops to touched.
    EXPECT_EQ(view.GprmMark(3), RegisterTouched);
    view.Reset();
    EXPECT_EQ(view.SprmMark(8), RegisterUntouched);
    EXPECT_EQ(view.GprmMark(3), RegisterUntouched);
}

TEST(UserOpsView, RowsAndLogLines)
{
    TUserOpsView view;
    EXPECT_EQ(view.Row(3), UopRowNeutral);
    // Bit n of the mask prohibits row n: 0x8 is bit 3.
    auto lines = view.Show(0x8);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "User-Ops settings changed");
    EXPECT_EQ(lines[1], "Stop: Prohibited");
    EXPECT_EQ(view.Row(3), UopRowProhibited);
    EXPECT_EQ(view.Row(4), UopRowAllowed);

    lines = view.Show(0x1000000 | 0x10);
    // Only prohibited operations are listed, in bit order (4, then 24); Stop, now allowed again,
    // gets no line.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Go Up (Return from submenu): Prohibited");
    EXPECT_EQ(lines[2], "Video Presentation Mode Change: Prohibited");

    lines = view.Show(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "All User-Ops are permitted");
    for (int k = 0; k < TUserOpsView::RowCount; ++k)
        EXPECT_EQ(view.Row(k), UopRowAllowed);
    view.Reset(false);
    // Neutral means no mask is shown, which differs from a mask of 0, where the rows are allowed.
    EXPECT_EQ(view.Row(0), UopRowNeutral);
}

} // namespace
