/*
 * These tests drive the subtitle table through a rig that joins it to the chapter table, the frame
 * markers, a log and a prompt. A test sets the rig's current frame, then calls a mark method,
 * which takes its position from there. Marks build up one open row, which is saved to the table or
 * cancelled. The expectations then compare the rows with the frame markers, since both must agree
 * on which frames are taken, and check the refusal keys, the save state and the enabled controls.
 */
#include <gtest/gtest.h>

#include "MarkerRig.h"
#include "core/MessageCatalogue.h"

using namespace fw;
using namespace fwtest;

namespace {

// Chapter at 0, subtitle A from 100 to 149 and B from 300 to 400.
void Layout(TMarkerRig& rig, bool withB = true)
{
    rig.Open();
    // A failed ASSERT returns only from this helper, which must therefore stay void; the calling
    // test carries on.
    ASSERT_TRUE(rig.Subtitle(100, 149, "A"));
    if (withB) {
        ASSERT_TRUE(rig.Subtitle(300, 400, "B"));
    }
}

} // namespace

TEST(SubTitleTable, StartAndEndMarksAndTheirRefusals)
{
    struct TCase {
        bool withB;
        int64_t start;
        int64_t end;          // -1: only the start is marked
        const char* refusal;  // "" when both marks are accepted
    };
    // Neighbouring subtitles keep at least one free frame between them. A ends at 149 and B starts
    // at 300, so the earliest start is 151 and the latest end is 298. The end must also lie after
    // the start, which makes 297 the last usable start before B. A chapter point needs no such
    // gap: frame 1 is accepted right after the one at 0.
    const TCase cases[] = {
        {true, 151, 298, ""},
        {true, 150, -1, "SubErr2"},    // right after A
        {true, 149, -1, "SubErr1"},    // A's last frame
        {true, 0, -1, "SubErr1"},      // the chapter point
        {true, 120, -1, "SubErr2"},    // inside A
        {true, 298, -1, "SubErr3"},    // no room before B
        {true, 299, -1, "SubErr3"},
        {true, 297, 298, ""},          // the last room before B
        {true, 151, 299, "SubErr8"},
        {true, 151, 151, "SubErr5"},
        {true, 151, 120, "SubErr5"},
        {true, 151, 500, "SubErr9"},   // would enclose B
        {true, 402, 1000, ""},
        {false, 120, -1, "SubErr3"},   // A last: the entry before it is the chapter at 0
        {false, 1, 98, ""},
    };
    for (const auto& c : cases) {
        // A new rig for each case keeps a refusal or an open row from reaching the next one.
        TMarkerRig rig;
        Layout(rig, c.withB);
        rig.Current = c.start;
        const bool started = rig.Subs.MarkStart();
        bool ended = false;
        // The end is tried only after an accepted start, so LastRefusal below belongs to the last
        // mark attempted.
        if (started && c.end >= 0) {
            rig.Current = c.end;
            ended = rig.Subs.MarkEnd();
        }
        const std::string where = std::to_string(c.start) + ".." + std::to_string(c.end);
        EXPECT_EQ(rig.Subs.LastRefusal, c.refusal) << where;
        // The first character is 0 only for the empty string, so this reads as "a refusal is
        // expected".
        EXPECT_EQ(rig.Subs.MarkRefused, *c.refusal != 0) << where;
        if (*c.refusal == 0) {
            EXPECT_TRUE(started && ended) << where;
            EXPECT_TRUE(rig.Subs.SaveChanges()) << where;
            EXPECT_TRUE(rig.Markers.RowAt(c.start) && rig.Markers.RowAt(c.end)) << where;
        } else {
            EXPECT_FALSE(rig.Subs.SaveChanges()) << "save does nothing after a refusal: " << where;
            // An accepted start followed by a refused end, as in 151 to 299, must not leave a
            // half-finished row in the table.
            EXPECT_EQ(rig.Subs.RowCount(), c.withB ? 2 : 1) << where;
            ASSERT_FALSE(rig.Prompt.Boxes.empty());
            // A substring search, so the box may hold more than the catalogue's message.
            EXPECT_NE(rig.Prompt.Boxes.back().find(DefaultMessage(c.refusal)), std::string::npos) << where;
        }
    }
}

TEST(SubTitleTable, SubtitleOverAChapterIsRefused)
{
    TMarkerRig rig;
    rig.Open();
    rig.Current = 480;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    rig.Current = 400;
    // The start at 400 is accepted because the chapter at 480 matters only once an end at 500
    // would enclose it.
    ASSERT_TRUE(rig.Subs.MarkStart());
    rig.Current = 500;
    EXPECT_FALSE(rig.Subs.MarkEnd());
    EXPECT_EQ(rig.Subs.LastRefusal, "SubErr6");
    // Any start from frame 1 on is accepted with only the automatic chapter.
    TMarkerRig fresh;
    fresh.Open();
    EXPECT_TRUE(fresh.Subtitle(1, 2));
}

TEST(SubTitleTable, QuickEndMarksTheDuration)
{
    TMarkerRig rig;
    rig.Open();
    rig.Current = 200;
    // The argument is in tenths of a second: 20 is 2.0 seconds, or 50 frames at 25 frames a
    // second, so the end falls on 250. One call sets both marks.
    ASSERT_TRUE(rig.Subs.QuickEnd(20));
    ASSERT_NE(rig.Subs.OpenRow(), nullptr);
    EXPECT_EQ(rig.Subs.OpenRow()->FrameStart, 200);
    EXPECT_EQ(rig.Subs.OpenRow()->FrameEnd, 250);
    EXPECT_TRUE(rig.Subs.TextPanelVisible) << "the text panel opens at once";
    EXPECT_TRUE(rig.Subs.SaveChanges());
    // Near the end the duration stops one frame before the last.
    rig.Current = 2990;
    // 6.0 seconds are 150 frames, which would reach 3140, so the end is cut to 2998.
    ASSERT_TRUE(rig.Subs.QuickEnd(60));
    EXPECT_EQ(rig.Subs.OpenRow()->FrameEnd, 2998);
    const auto items = TSubTitleTable::QuickEndItems();
    // From 1.0 to 6.0 seconds in steps of 0.5 makes 11 items.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items.front(), (std::pair<int, std::string>{10, "+ 1.0 Secs"}));
    EXPECT_EQ(items[1].second, "+ 1.5 Secs");
    EXPECT_EQ(items.back(), (std::pair<int, std::string>{60, "+ 6.0 Secs"}));
}

TEST(SubTitleTable, EditAndCancelRestoreTheSubtitleExactly)
{
    TMarkerRig rig;
    Layout(rig);
    const std::vector<TSubTitleRow> before = rig.Subs.Rows();
    // Selection counts from 1, while Rows() is indexed from 0: this is Rows()[1].
    rig.Subs.Select(2);
    ASSERT_TRUE(rig.Subs.Edit());
    // Edit takes the row out of the table, hence the "Deleted" line. Times end in a frame count:
    // 300 / 25 is 12 seconds and 0 frames.
    EXPECT_EQ(rig.Log.Lines.back(), "Deleted 2: 300 -> 400 (0:00:12:00 -> 0:00:16:00) 1:\"B\" 2:\"\"");
    EXPECT_FALSE(rig.Markers.RowAt(350)) << "the edited subtitle's frames are free";
    rig.Current = 250;
    ASSERT_TRUE(rig.Subs.MarkStart());
    rig.Subs.SetText(1, "changed");
    rig.Subs.CancelChanges();
    EXPECT_EQ(rig.Subs.Rows(), before);
    // The first, a middle and the last frame must each lead back to the whole range, not just to a
    // marker at its ends.
    for (int64_t f : {300, 350, 400}) {
        const auto row = rig.Markers.RowAt(f);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->FrameStart, 300);
        EXPECT_EQ(row->FrameEnd, 400);
    }
    EXPECT_FALSE(rig.Markers.RowAt(250));
    // -1 means that no start is pending.
    EXPECT_EQ(rig.Markers.PendingStart, -1);

    // Edit, move both ends, retype, save: an "Edited" line with the new values.
    rig.Subs.Select(2);
    ASSERT_TRUE(rig.Subs.Edit());
    rig.Current = 250;
    ASSERT_TRUE(rig.Subs.MarkStart());
    rig.Current = 420;
    ASSERT_TRUE(rig.Subs.MarkEnd());
    ASSERT_TRUE(rig.Subs.SetText(2, "deux"));
    ASSERT_TRUE(rig.Subs.SaveChanges());
    // Text 1 was not retyped and keeps "B". Frame 420 is 16 seconds (400 frames) and 20 frames.
    EXPECT_EQ(rig.Log.Lines.back(), "Edited 2: 250 -> 420 (0:00:10:00 -> 0:00:16:20) 1:\"B\" 2:\"deux\"");
    EXPECT_EQ(rig.Subs.Rows()[1].FrameStart, 250);
    EXPECT_EQ(rig.Markers.RowAt(420)->FrameStart, 250);
    EXPECT_FALSE(rig.Markers.RowAt(421));
}

TEST(SubTitleTable, EditingRefusals)
{
    TMarkerRig rig;
    Layout(rig);
    rig.Subs.Select(2);
    ASSERT_TRUE(rig.Subs.Edit());
    struct TCase {
        bool start;
        int64_t frame;
        const char* refusal;
        int32_t pendingAfter;
    };
    // The cases share one open edit, so their order matters: a refused mark leaves the pending 300
    // or 400 as it was, and only the last case moves the start.
    const TCase cases[] = {
        {true, 400, "SubErr4", 300},   // start on or past the end
        {true, 150, "SubErr2", 300},   // right after A
        {true, 50, "SubErr9", 300},    // before A: would cross it
        {false, 299, "SubErr5", 400},  // end before the start
        {true, 151, "", 151},
    };
    for (const auto& c : cases) {
        rig.Current = c.frame;
        const bool accepted = c.start ? rig.Subs.MarkStart() : rig.Subs.MarkEnd();
        EXPECT_EQ(accepted, *c.refusal == 0) << c.frame;
        EXPECT_EQ(rig.Subs.LastRefusal, c.refusal) << c.frame;
        EXPECT_EQ(c.start ? rig.Markers.PendingStart : rig.Markers.PendingEnd, c.pendingAfter) << c.frame;
    }
    // The earlier refusals no longer block saving once a later mark has been accepted.
    EXPECT_TRUE(rig.Subs.SaveChanges());
}

TEST(SubTitleTable, EditedStartMovedOverAChapterCannotBeSaved)
{
    TMarkerRig rig;
    rig.Open();
    rig.Current = 240;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    ASSERT_TRUE(rig.Subtitle(300, 400));
    ASSERT_TRUE(rig.Subs.Edit());
    rig.Current = 200;
    ASSERT_TRUE(rig.Subs.MarkStart()) << "the start rules do not look for chapter points";
    // Only the start moved, so no end check has run. Saving has to notice that 200 to 400 now
    // encloses the chapter at 240.
    EXPECT_FALSE(rig.Subs.SaveChanges());
    EXPECT_EQ(rig.Subs.LastRefusal, "SubErr6");
    EXPECT_EQ(rig.Markers.RowAt(240)->Flag, MarkerChapter) << "the chapter keeps its frame";
    // The failed save leaves the edit open, so cancelling can still bring back the old start.
    rig.Subs.CancelChanges();
    EXPECT_EQ(rig.Subs.Rows()[0].FrameStart, 300);
}

TEST(SubTitleTable, TextsAreLimitedToEightyCharacters)
{
    TMarkerRig rig;
    rig.Open();
    rig.Current = 10;
    ASSERT_TRUE(rig.Subs.MarkStart());
    rig.Current = 20;
    ASSERT_TRUE(rig.Subs.MarkEnd());
    EXPECT_TRUE(rig.Subs.SetText(1, std::string(80, 'a')));
    EXPECT_FALSE(rig.Subs.SetText(1, std::string(81, 'a')));
    // A refused text leaves the previous one in place.
    EXPECT_EQ(rig.Subs.OpenRow()->TextLanguage1, std::string(80, 'a'));
    // Characters, not bytes; a line break counts as two.
    std::string umlauts;
    for (int i = 0; i < 80; ++i)
        umlauts += "\xC3\xBC";
    EXPECT_TRUE(rig.Subs.SetText(2, umlauts));
    // 39 + 2 + 40 is 81, one too many; with 38 it is exactly 80. The line feed is stored as a
    // carriage return and line feed, which is why it counts twice.
    EXPECT_FALSE(rig.Subs.SetText(2, std::string(39, 'a') + "\n" + std::string(40, 'b')));
    EXPECT_TRUE(rig.Subs.SetText(2, std::string(38, 'a') + "\n" + std::string(40, 'b')));
    EXPECT_EQ(rig.Subs.OpenRow()->TextLanguage2, std::string(38, 'a') + "\r\n" + std::string(40, 'b'));
}

TEST(SubTitleTable, SaveStateMovesWithChangesAndSavedLanguages)
{
    struct TCase {
        std::vector<int> languages;
        int state;
        const char* closeWarning;
        bool saveOffered;   // a language is still unsaved
    };
    // The order of saving does not matter, and saving the same language twice does not stand in
    // for the other one.
    const TCase cases[] = {
        {{}, SubtitlesChanged, "WarnUser4", true},
        {{1}, SubtitlesLanguage1Saved, "WarnUser5", true},
        {{1, 2}, SubtitlesBothSaved, "", false},
        {{2, 1}, SubtitlesBothSaved, "", false},
        {{1, 1}, SubtitlesLanguage1Saved, "WarnUser5", true},
        {{2}, SubtitlesLanguage2Saved, "WarnUser6", true},
    };
    for (const auto& c : cases) {
        TMarkerRig rig;
        rig.Open();
        ASSERT_TRUE(rig.Subtitle(10, 20));
        EXPECT_EQ(rig.Subs.SaveState, SubtitlesChanged);
        EXPECT_TRUE(rig.Subs.Controls().SaveSubtitlesEnabled);
        for (int l : c.languages)
            rig.Subs.LanguageSaved(l);
        EXPECT_EQ(rig.Subs.SaveState, c.state);
        EXPECT_EQ(rig.Subs.UnsavedWarningKey(), c.closeWarning);
        EXPECT_EQ(rig.Subs.Controls().SaveSubtitlesEnabled, c.saveOffered);
    }
    TMarkerRig rig;
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(10, 20));
    ASSERT_TRUE(rig.Subtitle(30, 40));
    ASSERT_TRUE(rig.Subs.Delete());
    EXPECT_EQ(rig.Subs.SaveState, SubtitlesChanged);
    ASSERT_TRUE(rig.Subs.Delete());
    // With no rows left there is nothing to save, so the state goes back to saved without any file
    // being written.
    EXPECT_EQ(rig.Subs.SaveState, SubtitlesSaved);
    EXPECT_FALSE(rig.Markers.HasRowIn(1, 100));
}

TEST(SubTitleTable, OverlayAndControls)
{
    TMarkerRig rig;
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(100, 149, "first", "premier"));
    EXPECT_EQ(rig.Subs.Overlay(120).Text, "first");
    EXPECT_EQ(rig.Subs.Overlay(120).Number, 1);
    EXPECT_EQ(rig.Subs.Overlay(150).Text, "");
    EXPECT_EQ(rig.Subs.Overlay(0).Text, "") << "a chapter point shows no text";
    rig.Subs.SecondLanguage = true;
    // 149 is the last frame of the subtitle and still shows its text; 150 above does not.
    EXPECT_EQ(rig.Subs.Overlay(149).Text, "premier");
    rig.Subs.Playing = true;
    EXPECT_TRUE(rig.Subs.Overlay(149).Update);
    rig.Subs.ShowDuringPlayback = false;
    EXPECT_FALSE(rig.Subs.Overlay(149).Update);

    rig.Subs.Playing = false;
    rig.Current = 0;
    // Frame 0 holds the chapter point, so no subtitle can start there.
    EXPECT_FALSE(rig.Subs.Controls().StartEnabled);
    rig.Current = 200;
    TSubtitleControls idle = rig.Subs.Controls();
    EXPECT_TRUE(idle.StartEnabled);
    EXPECT_FALSE(idle.EndEnabled);
    EXPECT_TRUE(idle.EditEnabled && idle.DeleteEnabled);
    ASSERT_TRUE(rig.Subs.MarkStart());
    const TSubtitleControls awaiting = rig.Subs.Controls();
    EXPECT_FALSE(awaiting.StartEnabled);
    // Saving is already offered with only the start marked.
    EXPECT_TRUE(awaiting.EndEnabled && awaiting.SaveEnabled && awaiting.CancelEnabled);
    EXPECT_FALSE(awaiting.EditEnabled);
    rig.Subs.CancelChanges();
    // The current frame is still 200, so cancelling must bring back exactly the controls recorded
    // before the mark.
    EXPECT_EQ(rig.Subs.Controls(), idle);
}
