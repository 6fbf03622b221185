/*
 * Checks a table that maps video frames to the marker covering them, in cases that each build
 * their own TFrameControl, so no state passes between them. AddMarker fills an inclusive frame
 * range, ClearRange and RemoveMarkerRows take rows out, and the results are read back by frame
 * with RowAt, in order with Rows, or by start position. SetView filters what RowAt finds, while
 * the walks take their view as an argument. The last case sets pending marks by hand and calls
 * RefreshPendingMarks to bring PendingControls up to date.
 */
#include <gtest/gtest.h>

#include <vector>

#include "markers/FrameControl.h"

using namespace fw;

namespace {

// Collects the frame numbers in the order Rows yields them, so a comparison with a literal list
// checks both order and completeness.
std::vector<int32_t> WalkFrames(const TFrameControl& t, TFrameControlView view = TFrameControlView::AllRows)
{
    std::vector<int32_t> frames;
    for (const TFrameControlRow& r : t.Rows(view))
        frames.push_back(r.Frame);
    return frames;
}

} // namespace

TEST(FrameControl, ChapterPointIsOneRowSeenInEveryView)
{
    TFrameControl t;
    t.AddMarker(MarkerChapter, 42, 42);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.Modified, 1);
    for (auto view : {TFrameControlView::AllRows, TFrameControlView::MarkerStarts, TFrameControlView::MarkerEnds}) {
        t.SetView(view);
        const auto row = t.RowAt(42);
        ASSERT_TRUE(row) << static_cast<int>(view);
        // The row's values are flag, frame, FrameStart and FrameEnd. For a point the last three
        // are equal, which is why the row counts as a start and as an end at once.
        EXPECT_EQ(*row, (TFrameControlRow{1, 42, 42, 42}));
        EXPECT_FALSE(t.RowAt(41));
        EXPECT_FALSE(t.RowAt(43));
    }
}

TEST(FrameControl, SubtitleRowsAndViews)
{
    TFrameControl t;
    t.AddMarker(MarkerSubtitle, 100, 149);
    // Both ends are inclusive: 149 - 100 + 1 = 50.
    EXPECT_EQ(t.RowCount(), 50);
    ASSERT_TRUE(t.RowAt(120));
    EXPECT_EQ(*t.RowAt(120), (TFrameControlRow{2, 120, 100, 149}));
    t.SetView(TFrameControlView::MarkerStarts);
    EXPECT_FALSE(t.RowAt(120));
    EXPECT_TRUE(t.RowAt(100));
    EXPECT_FALSE(t.RowAt(149));
    t.SetView(TFrameControlView::MarkerEnds);
    EXPECT_FALSE(t.RowAt(120));
    EXPECT_FALSE(t.RowAt(100));
    EXPECT_TRUE(t.RowAt(149));
    t.SetView(TFrameControlView::AllRows);

    t.ClearRange(100, 149);
    EXPECT_TRUE(t.IsEmpty());
    // Probes five frames on each side of the cleared range as well, so a leftover at either
    // boundary would show.
    for (int f = 95; f < 155; ++f)
        EXPECT_FALSE(t.RowAt(f)) << f;
}

TEST(FrameControl, WalksVisitFramesInOrderPerView)
{
    TFrameControl t;
    t.AddMarker(MarkerCut, 10, 12);
    t.AddMarker(MarkerChapter, 5, 5);
    t.AddMarker(MarkerSubtitle, 20, 21);
    // The markers were added out of frame order, yet the walk must come out ascending.
    EXPECT_EQ(WalkFrames(t), (std::vector<int32_t>{5, 10, 11, 12, 20, 21}));
    EXPECT_EQ(WalkFrames(t, TFrameControlView::MarkerStarts), (std::vector<int32_t>{5, 10, 20}));
    EXPECT_EQ(WalkFrames(t, TFrameControlView::MarkerEnds), (std::vector<int32_t>{5, 12, 21}));
    // Walking does not depend on the view RowAt looks through.
    t.SetView(TFrameControlView::MarkerStarts);
    EXPECT_EQ(WalkFrames(t), (std::vector<int32_t>{5, 10, 11, 12, 20, 21}));

    // LastRow goes by its argument too: the view set above is still MarkerStarts, but AllRows on
    // the next line reaches frame 21.
    EXPECT_EQ(t.LastRow(TFrameControlView::MarkerStarts)->Frame, 20);
    EXPECT_EQ(*t.LastRow(TFrameControlView::AllRows), (TFrameControlRow{2, 21, 20, 21}));

    TFrameControl empty;
    EXPECT_TRUE(empty.Rows(TFrameControlView::AllRows).empty());
    EXPECT_FALSE(empty.LastRow(TFrameControlView::MarkerEnds));
    EXPECT_FALSE(empty.RowAt(0));
}

TEST(FrameControl, ClearingInsideAMarkerKeepsItsOtherRows)
{
    TFrameControl t;
    t.AddMarker(MarkerSubtitle, 100, 149);
    t.ClearRange(120, 129);
    // Ten of the 50 rows go, 120 to 129 inclusive.
    EXPECT_EQ(t.RowCount(), 40);
    EXPECT_FALSE(t.RowAt(125));
    // Rows on both sides of the gap keep the marker's original bounds. The gap therefore creates
    // no new end at 119 and no new start at 130, as the two walks below confirm.
    EXPECT_EQ(*t.RowAt(130), (TFrameControlRow{2, 130, 100, 149}));
    EXPECT_EQ(*t.RowAt(119), (TFrameControlRow{2, 119, 100, 149}));
    EXPECT_EQ(WalkFrames(t, TFrameControlView::MarkerEnds), (std::vector<int32_t>{149}));
    EXPECT_EQ(WalkFrames(t, TFrameControlView::MarkerStarts), (std::vector<int32_t>{100}));
}

TEST(FrameControl, SavingACutOverOtherMarkersReplacesTheirRows)
{
    TFrameControl t;
    t.AddMarker(MarkerChapter, 60, 60);
    t.AddMarker(MarkerCut, 100, 199);
    t.AddMarker(MarkerSubtitle, 250, 260);
    // The range is cleared before the cut is added. The count of 251 (300 - 50 + 1) shows that the
    // old rows are gone and not counted beside the new ones.
    t.ClearRange(50, 300);
    t.AddMarker(MarkerCut, 50, 300);
    EXPECT_EQ(t.RowCount(), 251);
    for (int f : {50, 60, 100, 199, 255, 300})
        EXPECT_EQ(*t.RowAt(f), (TFrameControlRow{3, f, 50, 300})) << f;

    // Deleting a cut removes only the rows whose FrameEnd is the cut's.
    t.AddMarker(MarkerChapter, 400, 400);
    t.RemoveMarkerRows(50, 300, 300);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_TRUE(t.RowAt(400));
}

TEST(FrameControl, DeletingALongCutLeavesNothingInItsRange)
{
    TFrameControl t;
    t.AddMarker(MarkerCut, 500, 800);
    // The chapter sits directly after the cut, so removing one frame too many would be noticed.
    t.AddMarker(MarkerChapter, 801, 801);
    t.RemoveMarkerRows(500, 800, 800);
    for (int f = 500; f <= 800; ++f)
        ASSERT_FALSE(t.RowAt(f)) << f;
    EXPECT_TRUE(t.RowAt(801));
}

TEST(FrameControl, AnHourLongMarkerIsCheap)
{
    // Ten hours of frames at 25 fps in ten markers: only runs are stored, so this is instant.
    TFrameControl t;
    // One hour is 3600 * 25 = 90000 frames, so each marker ends one frame before the next begins.
    for (int h = 0; h < 10; ++h)
        t.AddMarker(MarkerSubtitle, h * 90000, h * 90000 + 89999);
    EXPECT_EQ(t.RowCount(), 900000);
    // 456789 / 90000 is 5 in whole numbers, so the frame lies in the marker starting at 5 * 90000
    // = 450000.
    EXPECT_EQ(t.RowAt(456789)->FrameStart, 450000);
    EXPECT_EQ(WalkFrames(t, TFrameControlView::MarkerEnds).size(), 10u);
    t.ClearRange(0, 899999);
    EXPECT_TRUE(t.IsEmpty());
}

TEST(FrameControl, RangeQuerySkipsChaptersAndFindsContainingMarker)
{
    TFrameControl t;
    t.AddMarker(MarkerChapter, 10, 10);
    t.AddMarker(MarkerSubtitle, 100, 149);
    t.AddMarker(MarkerCut, 300, 399);
    t.AddMarker(MarkerChapter, 500, 500);

    struct Case {
        int64_t n;
        int32_t above;   // FrameStart of the first row starting above n, -1 none
        int32_t below;   // FrameStart of the last row starting below n, -1 none
    };
    // Both comparisons are strict: n = 100 gives 300 above and nothing below. For n = 120 the row
    // below is the subtitle that contains it. Chapters are passed over, so 0 yields 100 and not
    // 10, and 600 yields 300 and not 500.
    for (const Case& c : std::vector<Case>{{0, 100, -1}, {100, 300, -1}, {120, 300, 100}, {300, -1, 100},
                                           {350, -1, 300}, {600, -1, 300}}) {
        const auto a = t.FirstRowStartingAbove(c.n);
        const auto b = t.LastRowStartingBelow(c.n);
        EXPECT_EQ(a ? a->FrameStart : -1, c.above) << c.n;
        EXPECT_EQ(b ? b->FrameStart : -1, c.below) << c.n;
    }
}

TEST(FrameControl, PendingMarksDriveIndicatorsAndButtons)
{
    TFrameControl t;
    t.AddMarker(MarkerChapter, 7, 7);
    EXPECT_FALSE(t.RefreshPendingMarks(0));
    EXPECT_EQ(t.PendingControls, TPendingMarkControls{});

    t.PendingStart = 20;
    EXPECT_FALSE(t.RefreshPendingMarks(20));
    EXPECT_TRUE(t.PendingControls.StartFrameFlagVisible);
    EXPECT_EQ(t.PendingControls.StartFrameNumberLabel, "20");
    EXPECT_TRUE(t.PendingControls.GoToStartFrameEnabled);
    EXPECT_FALSE(t.PendingControls.SaveEditEnabled);
    EXPECT_TRUE(t.PendingControls.CancelEditEnabled);

    t.PendingEnd = 30;
    // The result turns true once both marks are set. It stays true further down for an end before
    // the start, so it says nothing about whether saving is possible; SaveEditEnabled does.
    EXPECT_TRUE(t.RefreshPendingMarks(30));
    EXPECT_TRUE(t.PendingControls.SaveEditEnabled);
    EXPECT_EQ(t.PendingControls.EndFrameNumberLabel, "30");

    // On a marker the indicators give way, the buttons stay.
    EXPECT_TRUE(t.RefreshPendingMarks(7));
    EXPECT_FALSE(t.PendingControls.StartFrameFlagVisible);
    EXPECT_EQ(t.PendingControls.StartFrameNumberLabel, "");
    EXPECT_TRUE(t.PendingControls.SaveEditEnabled);

    // An end before the start can be marked but not saved.
    t.PendingEnd = 10;
    EXPECT_TRUE(t.RefreshPendingMarks(0));
    EXPECT_FALSE(t.PendingControls.SaveEditEnabled);

    t.ClearPendingMarks();
    // The controls are compared after another refresh, which recomputes them from the cleared
    // marks.
    EXPECT_FALSE(t.RefreshPendingMarks(0));
    EXPECT_EQ(t.PendingControls, TPendingMarkControls{});
}
