/*
 * Drives a chapter table through a rig that has a frame index and a current-frame variable but no
 * decoder, and checks which frames become chapters, what is stored with them and how they are
 * listed, saved, imported and walked. Opening the rig comes first, since it makes the automatic
 * chapters that the later steps build on. A test then sets the rig's current frame, which the
 * table reads through a callback when a chapter is added. Chapters share one marker table with
 * subtitles, so several tests place a subtitle to block a position. The modified count tells
 * whether there are chapters still to be saved.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MarkerRig.h"
#include "TestSupport.h"
#include "markers/TextFile.h"

using namespace fw;
using namespace fwtest;

namespace {

// Returns a vector of its own, so a list taken earlier can be compared after the table has
// changed.
std::vector<int64_t> Frames(const TChapterTable& t)
{
    return t.Frames();
}

// Binary mode keeps carriage returns and line feeds exactly as given, which the import tests
// depend on. The temporary stream is destroyed at the end of the statement, so the file is closed
// before the next line reads it. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(ChapterTable, OpeningMakesTheAutomaticChapters)
{
    struct TCase {
        bool lastIFrameOption;
        int64_t frames;
        int64_t firstIFrame;
        std::vector<int64_t> chapters;
        bool gridRed;
    };
    // With 12 frames a group, 3000 frames make 250 groups, and the last one starts at 249 x 12 =
    // 2988. That frame becomes the second chapter when the option is on.
    const TCase cases[] = {
        {false, 3000, 0, {0}, false},
        {true, 3000, 0, {0, 2988}, false},
        {true, 10, 0, {}, false},          // one I-frame: first and last coincide
        {false, 3000, 12, {12}, true},     // leading frames before the first I-frame
    };
    for (const auto& c : cases) {
        TMarkerRig rig(c.frames, 12, 25.0, c.firstIFrame);
        // Has to be set before the rig is opened, because opening is the step that makes the
        // chapters from it.
        rig.Chapters.Options.ChapterPointOnLastIFrame = c.lastIFrameOption;
        rig.Open(c.firstIFrame);
        EXPECT_EQ(Frames(rig.Chapters), c.chapters) << c.frames << " " << c.lastIFrameOption;
        // Each chapter owns one row in the shared marker table, so the two counts agree while no
        // subtitle exists.
        EXPECT_EQ(rig.Markers.RowCount(), static_cast<int64_t>(c.chapters.size()));
        // Chapters made by opening do not count as changes, so a freshly opened video has nothing
        // to save.
        EXPECT_EQ(rig.Chapters.Modified, 0);
        EXPECT_EQ(rig.Markers.Modified, 0);
        EXPECT_EQ(rig.Chapters.GridRed, c.gridRed);
        EXPECT_EQ(rig.Current, c.firstIFrame);
        // Selection counts from 1, and 0 stands for no selection in an empty table.
        EXPECT_EQ(rig.Chapters.Selected(), c.chapters.empty() ? 0 : 1);
        // Neither automatic chapter can be deleted; automatic chapters are still offered.
        EXPECT_FALSE(rig.Chapters.CanDelete());
        // Row 2 is the chapter on the last I-frame in the second case. The other cases have no
        // such row, and deletion must be refused there as well.
        rig.Chapters.Select(2);
        EXPECT_FALSE(rig.Chapters.CanDelete());
        EXPECT_EQ(rig.Chapters.AutoChaptersAvailable(), !c.chapters.empty());
    }
}

TEST(ChapterTable, ManualAddOnlyOnFreeVobuStarts)
{
    // Frame 48 stays an I-frame in the index but loses its VOBU start, which separates the two
    // conditions in the cases below.
    TMarkerRig rig(3000, 12, 25.0, 0, {48});
    rig.Open();
    // Covers the I-frame 108 (9 x 12), which would otherwise be free for a chapter.
    ASSERT_TRUE(rig.Subtitle(100, 149));
    struct TCase {
        int64_t frame;
        bool allowed;
        const char* why;
    };
    const TCase cases[] = {
        {24, true, "I-frame beginning a VOBU"},
        {25, false, "B-frame"},
        {27, false, "P-frame"},
        {48, false, "I-frame that does not begin a VOBU"},
        {108, false, "I-frame inside a subtitle"},
        {0, false, "the existing chapter"},
        {2999, false, "the last frame"},
        {-1, false, "before the video"},
        {5000, false, "beyond the video"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.Chapters.CanAddChapterAt(c.frame), c.allowed) << c.why;
    // An audio end before the frame refuses a frame that was allowed a moment ago. Setting it to
    // -1 lifts that limit again, so that the chapter can be added below.
    rig.Chapters.AudioLastFrame = 20;
    EXPECT_FALSE(rig.Chapters.CanAddChapterAt(24)) << "beyond the audio";
    rig.Chapters.AudioLastFrame = -1;

    // The chapter goes to the current frame, while the rig's picture records the shown frame. Its
    // width is the shown frame + 1, so frame 24 gives the 25 checked below.
    rig.Current = 24;
    rig.Shown = 24;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    EXPECT_EQ(Frames(rig.Chapters), (std::vector<int64_t>{0, 24}));
    EXPECT_EQ(rig.Chapters.Modified, 1);
    // Must stop the test on failure, since the next line dereferences the picture.
    ASSERT_TRUE(rig.Chapters.Rows()[1].Bitmap);
    EXPECT_EQ(rig.Chapters.Rows()[1].Bitmap->Width, 25) << "the picture is taken of the frame being added";
    EXPECT_EQ(rig.Chapters.Rows()[1].TimeCode, "0:00:00:24");
    EXPECT_EQ(rig.Log.Lines.back(), "Chapter Point added at Frame 24 (0:00:00:24)");
    EXPECT_TRUE(rig.Markers.RowAt(24));
    EXPECT_FALSE(rig.Chapters.AddChapter()) << "a second chapter on the same frame";
    EXPECT_FALSE(rig.Chapters.Controls().AddEnabled);
}

TEST(ChapterTable, AtMostOneHundredChapters)
{
    TMarkerRig rig(12 * 120, 12);
    rig.Open();
    // Opening already made the chapter at 0, so 99 additions at 12, 24 and so on up to 1188 fill
    // the table.
    for (int64_t f = 12; rig.Chapters.RowCount() < TChapterTable::MaxChapters; f += 12) {
        rig.Current = f;
        ASSERT_TRUE(rig.Chapters.AddChapter());
    }
    // Frame 1212 is a free VOBU start inside the 1440 frames, so the full table is the one reason
    // left to refuse it.
    rig.Current = 12 * 101;
    EXPECT_FALSE(rig.Chapters.CanAddChapterAt(rig.Current));
    EXPECT_FALSE(rig.Chapters.Controls().ImportEnabled);
    // Pictures are numbered with at least two digits: _01 ... _99, _100.
    TTempDir dir;
    rig.Chapters.Options.SaveChapterImages = true;
    // The pictures take their base name from the video but their folder from the list. The rig's
    // callback merely records the names, so no picture is written.
    rig.Chapters.SaveChapterList(dir.Path("list.txt"), "/videos/film.m2v");
    // The automatic chapter at frame 0 gets a picture too, although its number is left out of the
    // list itself.
    ASSERT_EQ(rig.SavedPictures.size(), 100u);
    EXPECT_EQ(rig.SavedPictures[0], dir.Path("film_01.jpg"));
    EXPECT_EQ(rig.SavedPictures[11], dir.Path("film_12.jpg"));
    EXPECT_EQ(rig.SavedPictures[99], dir.Path("film_100.jpg"));
}

TEST(ChapterTable, AutomaticChapters)
{
    // An hour at 25 frames per second: ten chapters asked for, a step of 9000 frames.
    TMarkerRig rig(90000, 12);
    rig.Open();
    EXPECT_EQ(rig.Chapters.AddAutoChapters(1), 0);
    // The chapter at 0 counts as the first of the ten, so nine are added. Asking for one therefore
    // adds nothing.
    EXPECT_EQ(rig.Chapters.AddAutoChapters(10), 9);
    EXPECT_EQ(Frames(rig.Chapters), (std::vector<int64_t>{0, 9000, 18000, 27000, 36000, 45000, 54000, 63000, 72000,
                                                           81000}));
    EXPECT_EQ(rig.Chapters.Modified, 1);
    EXPECT_FALSE(rig.Chapters.AutoChaptersAvailable()) << "only offered over the automatic chapters";
    EXPECT_EQ(rig.Chapters.AddAutoChapters(10), 0);

    // The nearest I-frame of a position, and a position taken by a subtitle is passed over.
    TMarkerRig other(90000, 25);
    other.Open();
    // The third position, 2 x 9000 = 18000, falls inside this subtitle. It is dropped and not
    // moved to a neighbouring I-frame, which leaves eight additions and 27000 directly after 9000.
    ASSERT_TRUE(other.Subtitle(17990, 18010));
    EXPECT_EQ(other.Chapters.AddAutoChapters(10), 8);
    const auto frames = Frames(other.Chapters);
    EXPECT_EQ(frames[1], 9000);   // 9000 is an I-frame at 25 frames a group
    EXPECT_EQ(frames[2], 27000);
    EXPECT_EQ(other.Chapters.AddAutoChapters(200), 0) << "more than the table can take";
}

TEST(ChapterTable, DeleteKeepsTheAutomaticChaptersAndTheMark)
{
    TMarkerRig rig;
    rig.Chapters.Options.ChapterPointOnLastIFrame = true;
    rig.Open();
    rig.Current = 120;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    EXPECT_EQ(rig.Chapters.Modified, 1);
    // Any frame number will do here; the deletion below has to reset it to -1.
    rig.Markers.PendingStart = 5;
    // Rows are kept in frame order, so the added chapter stands between 0 and 2988 as row 2.
    rig.Chapters.Select(2);
    ASSERT_TRUE(rig.Chapters.CanDelete());
    ASSERT_TRUE(rig.Chapters.DeleteChapter());
    EXPECT_EQ(Frames(rig.Chapters), (std::vector<int64_t>{0, 2988}));
    EXPECT_FALSE(rig.Markers.RowAt(120));
    EXPECT_EQ(rig.Markers.PendingStart, -1);
    EXPECT_EQ(rig.Chapters.Modified, 0) << "only the automatic chapters are left";
    // At 25 frames per second, 120 frames are 4 seconds and 20 frames.
    EXPECT_EQ(rig.Log.Lines.back(), "Chapter Point deleted at Frame 120 (0:00:04:20)");
    rig.Chapters.Playing = true;
    rig.Current = 240;
    rig.Chapters.Playing = false;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    rig.Chapters.Select(2);
    // Row 2 is now the added chapter at 240, which could be deleted if playback were stopped, so
    // the refusal comes from the playing state.
    rig.Chapters.Playing = true;
    EXPECT_FALSE(rig.Chapters.DeleteChapter()) << "not while playing";
}

TEST(ChapterTable, ChapterListSaveAndImportRoundTrip)
{
    TTempDir dir;
    TMarkerRig rig;
    rig.Open();
    // Added out of order on purpose: the saved list must come out sorted by frame.
    for (int64_t f : {1500, 240, 2400}) {
        rig.Current = f;
        ASSERT_TRUE(rig.Chapters.AddChapter());
    }
    const std::string list = dir.Path("chapters.txt");
    const TChapterListSaved saved = rig.Chapters.SaveChapterList(list, "/videos/film.m2v");
    EXPECT_TRUE(saved.ListWritten);
    EXPECT_EQ(saved.Shift, 0);
    EXPECT_TRUE(saved.ShiftMessage.empty());
    // One frame number a line, each ended by CR LF. The automatic chapter at 0 is not written,
    // because opening the video makes it again.
    EXPECT_EQ(ReadWholeFile(list), "240\r\n1500\r\n2400\r\n");
    EXPECT_EQ(rig.Chapters.Modified, 0);

    TMarkerRig again;
    again.Open();
    again.Current = 777;
    EXPECT_EQ(again.Chapters.ImportChapterList(list), 3);
    EXPECT_EQ(Frames(again.Chapters), Frames(rig.Chapters));
    EXPECT_EQ(again.Chapters.Modified, 0) << "chapters from a list need no saving";
    EXPECT_EQ(again.Current, 777) << "the display returns to where it was";
    EXPECT_EQ(again.Chapters.Selected(), 1);
    EXPECT_GT(again.ProjectChanges, 0);

    // The same list again: every number points at a chapter; nothing is added, the mark stays.
    again.Current = 36;
    ASSERT_TRUE(again.Chapters.AddChapter());
    ASSERT_EQ(again.Chapters.Modified, 1);
    EXPECT_EQ(again.Chapters.ImportChapterList(list), 0);
    EXPECT_EQ(again.Chapters.Modified, 1);
}

TEST(ChapterTable, ImportWalksToVobuStartsAndSkipsWhatDoesNotFit)
{
    TTempDir dir;
    TMarkerRig rig(600, 12, 25.0, 0, {24, 36, 588});
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(100, 130));
    const std::string list = dir.Path("in.txt");
    // 13: nearest I-frame 12. 25: 24, no VOBU, walks to 48. "x", 0 and blank: skipped.
    // 110: inside the subtitle. 9999: outside the video. 590: the last GOP has no VOBU start,
    // which ends the import before 300.
    WriteText(list, "13\nx\n0\n\n25\n110\n9999\n -5\n590\n300\n");
    EXPECT_EQ(rig.Chapters.ImportChapterList(list), 2);
    // Frame 300 is a free VOBU start itself, so its absence shows that the import ended at 590 and
    // did not merely skip that number.
    EXPECT_EQ(Frames(rig.Chapters), (std::vector<int64_t>{0, 12, 48}));
    EXPECT_THROW(rig.Chapters.ImportChapterList(dir.Path("missing.txt")), std::exception);

    // Lines ended by a lone carriage return, as old Mac editors write them.
    TMarkerRig mac;
    mac.Open();
    WriteText(list, "120\r240\r");
    EXPECT_EQ(mac.Chapters.ImportChapterList(list), 2);
}

TEST(ChapterTable, ListOfAVideoStartingLateIsShifted)
{
    TTempDir dir;
    TMarkerRig rig(3000, 12, 25.0, 12);
    // The rig hands its prompt to the subtitle table alone, so it is connected here to record the
    // message box.
    rig.Chapters.Prompt = &rig.Prompt;
    rig.Open(12);
    EXPECT_TRUE(rig.Chapters.Controls().GridRed);
    // The list counts from the first I-frame: 1512 - 12 = 1500. The automatic chapter at 12 is
    // left out, as the one at 0 is in other videos.
    rig.Current = 1512;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    const std::string list = dir.Path("late.txt");
    const TChapterListSaved saved = rig.Chapters.SaveChapterList(list, "late.m2v");
    EXPECT_EQ(ReadWholeFile(list), "1500\r\n");
    // The same text goes to the caller, to the message box and to the log.
    EXPECT_EQ(saved.ShiftMessage, "Chapter Points adjusted by 12 Frames");
    EXPECT_EQ(rig.Prompt.Boxes, (std::vector<std::string>{"info: Chapter Points adjusted by 12 Frames"}));
    EXPECT_EQ(rig.Log.Lines.back(), "Chapter Points adjusted by 12 Frames");
}

TEST(ChapterTable, FailedListSaveKeepsTheOldListAndTheMark)
{
    TTempDir dir;
    TMarkerRig rig;
    rig.Open();
    rig.Current = 240;
    ASSERT_TRUE(rig.Chapters.AddChapter());
    // The folder does not exist, so the list cannot be created. The exception reaches the caller
    // and the chapter still counts as unsaved.
    EXPECT_THROW(rig.Chapters.SaveChapterList(dir.Path("no/such/folder/list.txt"), "v.m2v"), std::exception);
    EXPECT_EQ(rig.Chapters.Modified, 1);
    // A picture that cannot be written stops the save before the list is touched.
    const std::string list = dir.Path("list.txt");
    WriteText(list, "old\r\n");
    rig.Chapters.Options.SaveChapterImages = true;
    // Replaces the rig's recording callback by one that throws, standing in for a failed write of
    // the first picture.
    rig.Chapters.Display.SavePicture = [](const TChapterPicture&, const std::string& n) {
        throw std::runtime_error("disk full");
    };
    EXPECT_THROW(rig.Chapters.SaveChapterList(list, "v.m2v"), std::exception);
    EXPECT_EQ(ReadWholeFile(list), "old\r\n");
    EXPECT_EQ(rig.Chapters.Modified, 1);
    // The single entry is list.txt itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 1) << "no temporary file left";
}

TEST(ChapterTable, Navigation)
{
    TMarkerRig rig;
    rig.Open();
    for (int64_t f : {600, 1200}) {
        rig.Current = f;
        ASSERT_TRUE(rig.Chapters.AddChapter());
    }
    // Buttons: from frame 0 "next" goes to chapter 2, past the last chapter to the last frame.
    rig.Current = 0;
    rig.Chapters.Select(1);
    rig.Chapters.GoToNextChapter();
    EXPECT_EQ(rig.Current, 600);
    rig.Chapters.GoToNextChapter();
    EXPECT_EQ(rig.Current, 1200);
    rig.Chapters.GoToNextChapter();
    EXPECT_EQ(rig.Current, 2999);
    // The last frame is no chapter, so the selection stays on the third row although the display
    // has moved on to 2999.
    EXPECT_EQ(rig.Chapters.Selected(), 3);
    rig.Chapters.GoToPreviousChapter();   // from the last frame: the last chapter
    EXPECT_EQ(rig.Current, 1200);
    rig.Chapters.GoToPreviousChapter();
    EXPECT_EQ(rig.Current, 600);
    rig.Chapters.GoToPreviousChapter();
    EXPECT_EQ(rig.Current, 0);
    EXPECT_FALSE(rig.Chapters.Controls().PreviousEnabled);
    // Keys: the chapter after / before the current frame.
    rig.Current = 700;
    EXPECT_TRUE(rig.Chapters.GoToChapterAfter());
    EXPECT_EQ(rig.Current, 1200);
    // With no chapter after 1200 the call reports false and leaves the position alone, which is
    // why the step back below lands on 600.
    EXPECT_FALSE(rig.Chapters.GoToChapterAfter());
    EXPECT_TRUE(rig.Chapters.GoToChapterBefore());
    EXPECT_EQ(rig.Current, 600);
    EXPECT_EQ(rig.Chapters.Selected(), 2);
    // Selects the row of the chapter standing on the given frame, as is needed when the display
    // moves by other means.
    rig.Chapters.FollowFrame(1200);
    EXPECT_EQ(rig.Chapters.Selected(), 3);
    rig.Current = 5;
    // The jump is offered while the display is away from the selected chapter, and withdrawn once
    // it has arrived there.
    EXPECT_TRUE(rig.Chapters.Controls().GoToEnabled);
    rig.Chapters.GoToChapterPosition();
    EXPECT_EQ(rig.Current, 1200);
    EXPECT_FALSE(rig.Chapters.Controls().GoToEnabled);
}
