/*
 * Checks how marks on a frame position become cut rows, marker rows, totals and segments. A test
 * sets Editor's Frame, MarkStart and MarkEnd read it through the CurrentFrame callback and leave
 * pending marks in Markers, and SaveSequence turns these into a row. In SCENES mode the marked
 * frames are what is written; in TRIM mode the frames strictly between the marks are taken out and
 * both marks stay. Refusals and log lines are read back from the recording prompt and log. Tests
 * build their own editors, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "edit/CutList.h"

using namespace fw;
using namespace fwtest;

namespace {

// A cut list with the objects it works on. Cuts must stay declared after Prompt, Log, Markers and
// Rates, since members are built in declaration order and its initialiser uses those four. The
// callbacks capture this, so a copied Editor would still move the Frame of the first one.
struct Editor {
    TRecordingPrompt Prompt;
    TRecordingLog Log;
    TFrameControl Markers;
    TFrameRateState Rates;
    TCutList Cuts{Prompt, Log, Markers, Rates};
    int64_t Frame = 0;

    // The frame count, callbacks and mode are set before ResetEditControls, because the totals of
    // a still empty list come from them: with 1000 frames, TRIM mode shows "1000" at once.
    explicit Editor(bool trim, int64_t frames = 1000)
    {
        Rates.VideoOpen = true;
        Cuts.FrameCount = frames;
        Cuts.CurrentFrame = [this] { return Frame; };
        Cuts.GoToFrame = [this](int64_t f) { Frame = f; };
        Cuts.Options.EditInTrimMode = trim;
        Cuts.ResetEditControls();
    }
    // Sets Frame directly and goes through the same three calls as a user would. A refused mark or
    // save raises no failure here; it shows only in Prompt.Messages and in a missing row.
    void Mark(int64_t start, int64_t end)
    {
        Frame = start;
        Cuts.MarkStart();
        Frame = end;
        Cuts.MarkEnd();
        Cuts.SaveSequence();
    }
};

} // namespace

TEST(CutList, TotalsByMode)
{
    // An empty list: SCENES mode writes nothing, TRIM mode the whole video.
    for (const auto& [trim, frames] : {std::pair{false, "0"}, std::pair{true, "1000"}}) {
        Editor empty(trim);
        EXPECT_EQ(empty.Cuts.Controls.CutFrames, frames) << trim;
        EXPECT_FALSE(empty.Cuts.Controls.CutTime.empty());
    }

    Editor scenes(false);
    scenes.Mark(100, 199);
    scenes.Mark(500, 599);
    // Without frame types the marks are taken as they are; both ends of a kept part are written.
    EXPECT_EQ(scenes.Cuts.Controls.CutFrames, "200");
    // 200 frames at 25 a second are 8 seconds; the last field counts frames, 0 to 24.
    EXPECT_EQ(scenes.Cuts.Controls.CutTime, "0:00:08:00");
    EXPECT_EQ(scenes.Cuts.Controls.TotalColour, TCutTotalColour::Green);
    EXPECT_EQ(scenes.Cuts.Controls.CutTypeIndicatorImage, 1);
    EXPECT_EQ(scenes.Cuts.Controls.CutTypeIndicatorHint, "SCENES Mode");

    Editor trim(true);
    trim.Mark(100, 199);
    EXPECT_EQ(trim.Cuts.Controls.CutFrames, "902");   // 0..100 and 199..999
    // RowCount numbers rows from 1, while Rows() is indexed from 0. Both marks stay in the video,
    // so a row takes out end - start - 1 frames: 199 - 100 - 1 = 98.
    EXPECT_EQ(trim.Cuts.RowCount(1).Frames, 98);       // 101..198 taken out

    // Rows in TRIM mode count what each takes out; with the frames written they make the video.
    // A last sequence up to the last frame takes the whole tail.
    Editor tail(true);
    tail.Mark(100, 199);
    tail.Mark(500, 999);
    // 101 frames from 0..100 and 302 from 199..500. Together with the 98 and 499 the rows take
    // out, that makes the 1000 of the video.
    EXPECT_EQ(tail.Cuts.Controls.CutFrames, "403");    // 0..100 and 199..500
    EXPECT_EQ(tail.Cuts.RowCount(1).Frames, 98);
    EXPECT_EQ(tail.Cuts.RowCount(2).Frames, 499);      // 501..999
    EXPECT_EQ(tail.Cuts.RowCount(2).Time, "0:00:19:24");
    // There is no third row; a number past the end gives zero frames.
    EXPECT_EQ(tail.Cuts.RowCount(3).Frames, 0);
    EXPECT_EQ(trim.Cuts.Controls.TotalColour, TCutTotalColour::Red);
    EXPECT_EQ(trim.Cuts.Controls.CutTypeIndicatorHint, "TRIM Mode");
}

TEST(CutList, SavingASequencePostsRowMarkersAndLogLine)
{
    Editor e(false);
    e.Mark(100, 199);
    ASSERT_EQ(e.Cuts.Rows().size(), 1u);
    const TCutRow& r = e.Cuts.Rows()[0];
    EXPECT_EQ(r.FrameStart, 100);
    EXPECT_EQ(r.FrameEnd, 199);
    EXPECT_EQ(r.TimeCodeIn, "0:00:04:00");
    EXPECT_EQ(r.TimeCodeOut, "0:00:07:24");
    EXPECT_EQ(r.CutOrder, 1);
    // FramesToCut is the plain difference 199 - 100, one less than the 100 frames the sequence
    // spans and the 100 marker rows posted for it.
    EXPECT_EQ(r.FramesToCut(), 99);
    ASSERT_EQ(e.Log.Lines.size(), 1u);
    EXPECT_EQ(e.Log.Lines[0], "Added Cut Point 1: 100 -> 199 (0:00:04:00 -> 0:00:07:24)");
    EXPECT_EQ(e.Markers.RowCount(), 100);
    EXPECT_EQ(e.Markers.RowAt(150)->Flag, MarkerCut);
    // After the post: marks cleared, mode fixed, save enabled, modified.
    EXPECT_EQ(e.Markers.PendingStart, -1);
    EXPECT_EQ(e.Markers.PendingEnd, -1);
    EXPECT_TRUE(e.Markers.PendingStartText.empty());
    EXPECT_FALSE(e.Markers.PendingControls.SaveEditEnabled);
    EXPECT_FALSE(e.Cuts.Controls.EditInTrimModeEnabled);
    EXPECT_TRUE(e.Cuts.Controls.SaveEditsEnabled);
    EXPECT_EQ(e.Cuts.Modified, 1);
}

// A refused mark must leave the earlier one alone: the start stays at 20 after the try at 150.
// Frame is still 150 when MarkEnd is called, so the end is refused as well and stays unset.
TEST(CutList, TrimModeRefusesMarksInsideASequence)
{
    Editor e(true);
    e.Mark(100, 199);
    e.Frame = 20;
    e.Cuts.MarkStart();
    e.Frame = 150;
    e.Cuts.MarkStart();
    ASSERT_EQ(e.Prompt.Messages.size(), 1u);
    EXPECT_EQ(e.Prompt.Messages[0], "In trim mode you cannot set a StartFrame into an existing cut sequence!");
    EXPECT_EQ(e.Markers.PendingStart, 20);
    e.Cuts.MarkEnd();
    ASSERT_EQ(e.Prompt.Messages.size(), 2u);
    EXPECT_EQ(e.Prompt.Messages[1], "In trim mode you cannot set an EndFrame into an existing cut sequence!");
    EXPECT_EQ(e.Markers.PendingEnd, -1);

    // SCENES mode makes no test.
    Editor s(false);
    s.Mark(100, 199);
    s.Frame = 150;
    s.Cuts.MarkStart();
    EXPECT_TRUE(s.Prompt.Messages.empty());
    EXPECT_EQ(s.Markers.PendingStart, 150);
}

// Sequences may lie side by side but share no frame: 20-99 beside 100-199 is accepted, 50-100 is
// refused for frame 100 alone.
TEST(CutList, ASequenceThatEnclosesOrOverlapsAnotherIsRefused)
{
    // An existing sequence 100-199; each new one is tried in both modes. A refusal shows the
    // message, posts nothing, leaves the marker rows of the old sequence and keeps the marks.
    struct Case {
        int32_t Start, End;
        bool Refused;
    };
    const Case cases[] = {
        {50, 300, true},   // encloses it
        {100, 199, true},  // the same frames again
        {50, 100, true},   // ends on its first frame
        {199, 250, true},  // starts on its last frame
        {120, 180, true},  // inside it (SCENES mode lets such marks be set)
        {20, 99, false},   // touches it from before
        {200, 260, false}, // touches it from after
    };
    for (const bool trim : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (trim ? "trim " : "scenes ") << c.Start << "-" << c.End);
            Editor e(trim);
            e.Mark(100, 199);
            // Marks set from outside the old sequence where TRIM mode would refuse them on it.
            e.Frame = c.Start;
            e.Cuts.MarkStart();
            e.Frame = c.End;
            e.Cuts.MarkEnd();
            // Only cases expected to be refused may be skipped. If a mark of an accepted case were
            // refused, the case would go on and fail on the missing second row.
            if (trim && c.Refused && (e.Markers.PendingStart != c.Start || e.Markers.PendingEnd != c.End))
                continue; // a mark inside the sequence is already refused (tested above)
            // Drops what the marks themselves may have raised, so that the count below is of
            // SaveSequence's message alone.
            e.Prompt.Messages.clear();
            e.Cuts.SaveSequence();
            if (c.Refused) {
                ASSERT_EQ(e.Prompt.Messages.size(), 1u);
                EXPECT_EQ(e.Prompt.Messages[0], "A cut sequence cannot enclose or overlap an existing cut sequence!");
                EXPECT_EQ(e.Cuts.Rows().size(), 1u);
                EXPECT_EQ(e.Markers.PendingStart, c.Start);
                EXPECT_EQ(e.Markers.PendingEnd, c.End);
                // Each marker row must still name its own frame and the bounds 100 and 199, so a
                // refused save that had overwritten even one of them would show.
                for (int f = 100; f <= 199; ++f)
                    ASSERT_EQ(*e.Markers.RowAt(f), (TFrameControlRow{3, f, 100, 199})) << f;
                // Only ends outside the old sequence can show stray rows: 50 and 300 for the
                // enclosing case, none for 120-180.
                for (const int32_t f : {c.Start, c.End}) {
                    if (f < 100 || f > 199)
                        EXPECT_FALSE(e.Markers.RowAt(f)) << f;
                }
            } else {
                EXPECT_TRUE(e.Prompt.Messages.empty());
                EXPECT_EQ(e.Cuts.Rows().size(), 2u);
            }
        }
    }
}

// Rows are sorted by start frame, but CutOrder follows creation, so the two numbers differ here.
// Deleting CutOrder 2 closes the gap: 1 stays and 3 becomes 2.
TEST(CutList, DeletingRenumbersAndReenablesTheMode)
{
    Editor e(false);
    e.Mark(500, 599);
    e.Mark(100, 199);
    e.Mark(800, 899);
    // FrameStart order; CutOrder in order of creation.
    ASSERT_EQ(e.Cuts.Rows().size(), 3u);
    EXPECT_EQ(e.Cuts.Rows()[0].CutOrder, 2);
    EXPECT_EQ(e.Cuts.Rows()[1].CutOrder, 1);
    EXPECT_EQ(e.Cuts.Rows()[2].CutOrder, 3);

    e.Cuts.Select(1);   // the row 100-199, CutOrder 2
    e.Cuts.DeleteCurrentSequence();
    // The log names the row's position in the table, 1, and not its CutOrder, which was 2.
    EXPECT_EQ(e.Log.Lines.back(), "Cut Point 1 Deleted: 100 -> 199");
    ASSERT_EQ(e.Cuts.Rows().size(), 2u);
    EXPECT_EQ(e.Cuts.Rows()[0].CutOrder, 1);
    EXPECT_EQ(e.Cuts.Rows()[1].CutOrder, 2);
    EXPECT_FALSE(e.Markers.RowAt(150));
    EXPECT_TRUE(e.Markers.RowAt(550));
    EXPECT_FALSE(e.Cuts.Controls.EditInTrimModeEnabled);

    // No new Select is needed: a deletion leaves a valid current row as long as rows remain. The
    // mode can be changed again only once the last one is gone.
    e.Cuts.DeleteCurrentSequence();
    e.Cuts.DeleteCurrentSequence();
    EXPECT_TRUE(e.Cuts.IsEmpty());
    EXPECT_TRUE(e.Markers.IsEmpty());
    EXPECT_TRUE(e.Cuts.Controls.EditInTrimModeEnabled);
    EXPECT_FALSE(e.Cuts.Controls.DeleteEditEnabled);
    EXPECT_FALSE(e.Cuts.Controls.SaveEditsEnabled);
    EXPECT_EQ(e.Cuts.Modified, 0);
    const size_t lines = e.Log.Lines.size();
    e.Cuts.DeleteCurrentSequence();   // empty table: nothing
    EXPECT_EQ(e.Log.Lines.size(), lines);
}

// SaveSequence is called directly although the button is disabled, so it has to test the marks
// itself: first with no end, then with end 10 before start 40.
TEST(CutList, SaveWithAMarkUnsetOrReversedDoesNothing)
{
    Editor e(false);
    e.Frame = 40;
    e.Cuts.MarkStart();
    e.Cuts.SaveSequence();
    EXPECT_TRUE(e.Cuts.IsEmpty());
    e.Frame = 10;
    e.Cuts.MarkEnd();
    EXPECT_FALSE(e.Markers.PendingControls.SaveEditEnabled);
    e.Cuts.SaveSequence();
    EXPECT_TRUE(e.Cuts.IsEmpty());
    EXPECT_TRUE(e.Markers.IsEmpty());

    e.Cuts.CancelSequence();
    EXPECT_EQ(e.Markers.PendingStart, -1);
    EXPECT_EQ(e.Markers.PendingEnd, -1);
    EXPECT_FALSE(e.Markers.PendingControls.CancelEditEnabled);
}

TEST(CutList, RightButtonShortcuts)
{
    Editor e(false, 1000);
    e.Frame = 20;
    e.Cuts.MarkStart();
    // Moves to frame 999, marks the end and saves in one call; no SaveSequence follows, yet the
    // row is there.
    e.Cuts.MarkEndAtLastFrame();
    EXPECT_EQ(e.Frame, 999);
    ASSERT_EQ(e.Cuts.Rows().size(), 1u);
    EXPECT_EQ(e.Cuts.Rows()[0].FrameStart, 20);
    EXPECT_EQ(e.Cuts.Rows()[0].FrameEnd, 999);

    // Start at frame 0 from anywhere; a one-frame sequence at the last frame is possible.
    Editor f(false, 1000);
    f.Frame = 500;
    f.Cuts.MarkStartAtFirstFrame();
    EXPECT_EQ(f.Markers.PendingStart, 0);
    EXPECT_EQ(f.Markers.PendingStartText, "0:00:00:00");
    EXPECT_EQ(f.Markers.PendingControls.StartFrameNumberLabel, "0");

    Editor g(false, 1000);
    g.Frame = 999;
    g.Cuts.MarkStart();
    g.Cuts.MarkEndAtLastFrame();
    ASSERT_EQ(g.Cuts.Rows().size(), 1u);
    EXPECT_EQ(g.Cuts.Rows()[0].FrameEnd, 999);
    // Start and end may be the same frame. The difference is then 0 although the sequence holds
    // one frame.
    EXPECT_EQ(g.Cuts.Rows()[0].FramesToCut(), 0);
}

TEST(CutList, CutOrderCommandsSwapWithTheNextRow)
{
    Editor e(false);
    e.Mark(100, 110);
    e.Mark(200, 210);
    e.Mark(300, 310);
    e.Cuts.Select(2);
    // Row 2 goes from 2 to 1 and the row after it from 3 to 2.
    e.Cuts.MoveCutOrderUp();
    EXPECT_EQ(e.Cuts.Rows()[1].CutOrder, 1);
    EXPECT_EQ(e.Cuts.Rows()[2].CutOrder, 2);
    e.Cuts.Select(3);
    e.Cuts.MoveCutOrderDown();   // n = 2 < 3 rows, but no next row: only the current changes
    EXPECT_EQ(e.Cuts.Rows()[2].CutOrder, 3);
    e.Cuts.MoveCutOrderDown();   // n = 3: nothing
    EXPECT_EQ(e.Cuts.Rows()[2].CutOrder, 3);
}

// The first call meets every condition and the next four each spoil one argument. The sixth shows
// that the last argument lifts the bar set by OpenGop.
TEST(CutList, PageConditionsKeepChaptersAndCutsApart)
{
    EXPECT_TRUE(TCutList::EditsPageEnabled(true, 1, 0, TWarningFlags::None, false));
    EXPECT_FALSE(TCutList::EditsPageEnabled(true, 2, 0, TWarningFlags::None, false));
    EXPECT_FALSE(TCutList::EditsPageEnabled(true, 1, 1, TWarningFlags::None, false));
    EXPECT_FALSE(TCutList::EditsPageEnabled(false, 1, 0, TWarningFlags::None, false));
    EXPECT_FALSE(TCutList::EditsPageEnabled(true, 1, 0, TWarningFlags::OpenGop, false));
    EXPECT_TRUE(TCutList::EditsPageEnabled(true, 1, 0, TWarningFlags::OpenGop, true));
    EXPECT_TRUE(TCutList::ChaptersAndSubtitlesEnabled(true, true));
    EXPECT_FALSE(TCutList::ChaptersAndSubtitlesEnabled(true, false));
}

// In TRIM mode the segments are the gaps between the sequences with the marks included, so 100
// ends one segment and 199 starts the next. A sequence from frame 0 leaves no segment before it.
// In SCENES mode they follow the start frame, even when 300-399 was marked first.
TEST(CutList, SegmentsByMode)
{
    struct Case {
        bool trim;
        std::vector<std::pair<int, int>> marks;
        std::vector<std::pair<int32_t, int32_t>> segments;
    };
    const std::vector<Case> cases = {
        {true, {{100, 199}, {500, 599}}, {{0, 100}, {199, 500}, {599, 999}}},
        {true, {{0, 49}, {300, 399}}, {{49, 300}, {399, 999}}},
        {false, {{0, 49}, {300, 399}}, {{0, 49}, {300, 399}}},
        {false, {{300, 399}, {0, 49}}, {{0, 49}, {300, 399}}},
    };
    for (const auto& c : cases) {
        Editor e(c.trim, 1000);
        for (const auto& [s, t] : c.marks)
            e.Mark(s, t);
        EXPECT_EQ(e.Cuts.SegmentFrames(1000), c.segments);
    }
}

// The first file begins with the AC-3 sync word 0B 77, the second with the pack start code 00 00
// 01 BA of an MPEG program stream. The recording prompt returns NextOpen whatever the filter says,
// so the .mpg reaches the check.
TEST(CutList, ExtraAudioFileRefusesProgramStreams)
{
    TTempDir dir;
    WriteFile(dir.Path("extra.ac3"), {0x0B, 0x77, 0, 0, 0});
    WriteFile(dir.Path("extra.mpg"), {0, 0, 1, 0xBA, 0x44});
    Editor e(false);
    e.Prompt.NextOpen = {dir.Path("extra.ac3")};
    e.Cuts.ChooseExtraAudioFile(dir.Path("track.ac3"));
    EXPECT_EQ(e.Cuts.ExtraAudioFileName, dir.Path("extra.ac3"));
    EXPECT_EQ(e.Prompt.LastChoice.Filter, "Permitted Audio Formats|*.ac3;*.mpa");
    // The dialog opens in the folder of the track passed in; track.ac3 itself is never created
    // here.
    EXPECT_EQ(e.Prompt.LastChoice.InitialDir, dir.Root().string());
    e.Prompt.NextOpen = {dir.Path("extra.mpg")};
    e.Cuts.ChooseExtraAudioFile(dir.Path("track.ac3"));
    // A refusal also drops the file chosen before; extra.ac3 does not come back.
    EXPECT_EQ(e.Cuts.ExtraAudioFileName, "");
}
