// Chapter points, subtitles and project files as a user makes them through the editor session:
// marks at the shown frame, refusals as the commands' messages, undo, subtitle files in two
// languages, and a project saved, closed and opened again with the same rows.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>

#include "MarkerStory.h"
#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "markers/TextFile.h"

using namespace fw;
using namespace fwtest;

namespace {

// Four seconds of PAL video with B-frames in closed GOPs of 10 (I-frames 0, 10, ..., 90), no
// audio beside it. The groups are short, so only every other one begins a VOBU (0, 20, ..., 80).
std::string MarkerVideo(const TTempDir& dir)
{
    const std::string video = MakeFixture(
        "markers.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 100 -aspect 4:3 -g 12 -bf 2 "
                       "-flags +cgop -c:v mpeg2video -b:v 2M -sc_threshold 1000000000 -an -f mpeg2video");
    // The copy gets a fixed name in the caller's own folder, because the tests derive the names of
    // the project, side and subtitle files from it (film.pjz, film.bst, film_SubLang_1.srt).
    // copy_file fails when the target exists, so call this once per TTempDir.
    std::filesystem::copy_file(video, dir.Path("film.m2v"));
    return dir.Path("film.m2v");
}

std::vector<int64_t> ChapterFrames(const TEditorSession& s)
{
    return s.ChapterTable().Frames();
}

} // namespace

// The blocks build on each other in one session: each starts from the chapters and the cursor the
// block before left, so a changed frame number here shifts the expectations further down.
TEST(SessionMarkers, ChaptersAtTheShownFrameWithRefusalsAndUndo)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    ASSERT_TRUE(s.OpenFiles(MarkerVideo(dir)).Ok);
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0}));
    // This is the state right after an opening: the chapter at frame 0 is there without counting
    // as a change. The project test expects the same value again once a saved project has been
    // opened.
    EXPECT_EQ(s.ModifiedMarks(), (TModifiedMarks{0, 0, 0, 0, true}));
    EXPECT_TRUE(s.ChapterTable().Rows()[0].Bitmap) << "the chapter picture is captured";

    // Only I-frames that begin a VOBU, and none twice.
    struct TCase {
        int64_t Frame;
        bool Added;
    };
    // The order of the cases matters. 40 comes twice so that the second try meets its own chapter,
    // 20 follows 40 so that a chapter has to go in before an existing one, and 0 already holds the
    // chapter made by the opening.
    for (const TCase c : {TCase{13, false}, TCase{10, false}, TCase{40, true}, TCase{40, false}, TCase{20, true},
                          TCase{0, false}}) {
        ASSERT_TRUE(s.SetTimelinePosition(c.Frame).Ok);
        // The button state is read before the command runs, since a successful AddChapter turns
        // the same frame into a refused one.
        EXPECT_EQ(s.ChapterControls().AddEnabled, c.Added) << c.Frame;
        EXPECT_EQ(s.AddChapter().Ok, c.Added) << c.Frame;
    }
    // The frames come back in ascending order although 40 was added before 20.
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 20, 40}));
    EXPECT_EQ(s.ModifiedMarks(), (TModifiedMarks{1, 1, 0, 0, false}));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveProject));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::EditsPage)) << "chapters and cut sequences never exist together";

    // Navigation follows the grid's cursor.
    ASSERT_TRUE(s.SelectChapter(1).Ok);
    // Rows are counted from 1, so the cursor on row 1 is frame 0. The two steps forward go to rows
    // 2 and 3 (frames 20 and 40), and the step back returns to row 2.
    ASSERT_TRUE(s.GoToNextChapter().Ok);
    EXPECT_EQ(s.CurrentFrame(), 20);
    ASSERT_TRUE(s.GoToNextChapter().Ok);
    EXPECT_EQ(s.CurrentFrame(), 40);
    ASSERT_TRUE(s.GoToChapterBefore().Ok);
    EXPECT_EQ(s.CurrentFrame(), 20);
    EXPECT_EQ(s.ChapterTable().Selected(), 2) << "the cursor follows the shown frame";

    // The first chapter stays; the others go, and undo brings them back with their marker rows.
    ASSERT_TRUE(s.SelectChapter(1).Ok);
    EXPECT_FALSE(s.DeleteChapter().Ok);
    ASSERT_TRUE(s.SelectChapter(2).Ok);
    ASSERT_TRUE(s.DeleteChapter().Ok);
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 40}));
    // A chapter also has a row in the frame control. Deleting, undoing and redoing have to change
    // both tables together, or frame 20 would stay taken without a chapter.
    EXPECT_FALSE(s.FrameControl().RowAt(20));
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 20, 40}));
    EXPECT_TRUE(s.FrameControl().RowAt(20));
    ASSERT_TRUE(s.Redo().Ok);
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 40}));

    // A chapter list leaves the first chapter out; imported again it gives the same chapters.
    ASSERT_TRUE(s.SaveChapterList(dir.Path("film.txt")).Ok);
    EXPECT_EQ(ReadTextLines(dir.Path("film.txt")), (std::vector<std::string>{"40"}));
    EXPECT_EQ(s.ModifiedMarks().Chapters, 0);
    // The unnamed stream is closed at the end of this statement, so the whole file is on disk
    // before the import reads it.
    std::ofstream(dir.Path("more.txt")) << "50\r\nnot a number\r\n40\r\n84\r\n";
    ASSERT_TRUE(s.ImportChapterList(dir.Path("more.txt")).Ok);
    // The import adds to the chapters already there: 50 is expected at 60 and 84 at 80, the line
    // of text is passed over, and 40 is there already and gives no second chapter.
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 40, 60, 80}));
    EXPECT_FALSE(s.ImportChapterList(dir.Path("missing.txt")).Message.empty());
}

TEST(SessionMarkers, SubtitleMarksRefusalsEditingAndFilesInTwoLanguages)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    ASSERT_TRUE(s.OpenFiles(MarkerVideo(dir)).Ok);
    // These two subtitles set up the refusals below: frames 20 to 39 and 60 to 70 are taken, with
    // a gap from 40 to 59 between them.
    AddSubtitle(s, 20, 39, "Hello", "Hallo");
    AddSubtitle(s, 60, 70, "Two\r\nlines", "");
    EXPECT_EQ(s.SubtitleCount(), 2);
    EXPECT_EQ(s.ModifiedMarks().Subtitles, 1);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::EditsPage));

    // Refusals come back as the command's message and leave the tables as they were.
    struct TRefusal {
        int64_t Frame;
        const char* Key;
    };
    // 0 holds the first chapter and 39 is the last frame of the first subtitle. 30 lies inside
    // that subtitle and 40 directly after it, and both give the same message. 59 lies directly
    // before the second subtitle.
    for (const TRefusal r : {TRefusal{0, "SubErr1"}, TRefusal{39, "SubErr1"}, TRefusal{40, "SubErr2"},
                             TRefusal{30, "SubErr2"}, TRefusal{59, "SubErr3"}}) {
        ASSERT_TRUE(s.SetTimelinePosition(r.Frame).Ok);
        const TCommandResult result = s.MarkSubtitleStart();
        EXPECT_FALSE(result.Ok) << r.Frame;
        EXPECT_EQ(result.Message, Msg(r.Key)) << r.Frame;
        // Drops a start mark should one have been taken, so that each case begins without a
        // subtitle in the making.
        s.CancelSubtitle();
    }
    ASSERT_TRUE(s.SetTimelinePosition(41).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(59).Ok);
    // 41 is accepted as a start because frame 40 stays free after the first subtitle. 59 is
    // refused as an end because no free frame would be left before the subtitle that starts at 60.
    EXPECT_EQ(s.MarkSubtitleEnd().Message, Msg("SubErr8"));
    ASSERT_TRUE(s.CancelSubtitle().Ok);
    EXPECT_EQ(s.SubtitleCount(), 2);

    // The 81st character is refused.
    ASSERT_TRUE(s.SelectSubtitle(2).Ok);
    ASSERT_TRUE(s.EditSubtitle().Ok);
    // Both sides of the limit are tried: 80 characters pass and 81 do not. The real text is put
    // back afterwards, since the files written further down are compared with it.
    EXPECT_TRUE(s.SetSubtitleText(1, std::string(80, 'x')).Ok);
    EXPECT_FALSE(s.SetSubtitleText(1, std::string(81, 'x')).Ok);
    ASSERT_TRUE(s.SetSubtitleText(1, "Two\r\nlines").Ok);
    ASSERT_TRUE(s.SetSubtitleText(2, "Zwei"));
    ASSERT_TRUE(s.SetTimelinePosition(72).Ok);
    // Marking an end while an existing subtitle is edited moves its last frame, here from 70 to
    // 72. The table is checked after SaveSubtitle.
    ASSERT_TRUE(s.MarkSubtitleEnd().Ok);
    ASSERT_TRUE(s.SaveSubtitle().Ok);
    EXPECT_EQ(s.SubTitleTable().Rows()[1].FrameEnd, 72);
    // The whole edit is one undo step.
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_EQ(s.SubTitleTable().Rows()[1].FrameEnd, 70);
    EXPECT_EQ(s.SubTitleTable().Rows()[1].TextLanguage2, "");
    // The undo has to shrink the frame control as well: 70 is the last frame again, and 71, which
    // the longer subtitle covered, is free.
    EXPECT_TRUE(s.FrameControl().RowAt(70));
    EXPECT_FALSE(s.FrameControl().RowAt(71));
    ASSERT_TRUE(s.Redo().Ok);
    // A copy of the rows after the redo (20 to 39, and 60 to 72 with both languages). It has to be
    // a copy, because opening the subtitle file below replaces the table it is compared with.
    const std::vector<TSubTitleRow> made = s.SubTitleTable().Rows();

    // The overlay shows the text of the subtitle under the shown frame.
    ASSERT_TRUE(s.SetTimelinePosition(25).Ok);
    EXPECT_EQ(s.SubtitleOverlay().Text, "Hello");
    ASSERT_TRUE(s.SetTimelinePosition(45).Ok);
    EXPECT_EQ(s.SubtitleOverlay().Text, "");

    // Language 1, then language 2 (the dialog proposes the names the reader pairs).
    story.Prompt.SaveName = dir.Path("film_SubLang_1.srt");
    // With an empty file name the session asks the prompt, which answers with SaveName and records
    // the name it was offered in Proposed.
    ASSERT_TRUE(s.SaveSubtitleFile(1, "").Ok);
    EXPECT_EQ(story.Prompt.Proposed.back(), dir.Path("film_SubLang_1.srt"));
    EXPECT_EQ(s.ModifiedMarks().Subtitles, 2);
    story.Prompt.SaveName = dir.Path("film_SubLang_2.srt");
    ASSERT_TRUE(s.SaveSubtitleFile(2, "").Ok);
    EXPECT_EQ(s.ModifiedMarks().Subtitles, 5);
    // The times are frame numbers divided by 25: 20 gives 0.800 s and 39 gives 1.560 s, 60 gives
    // 2.400 s and 72 gives 2.880 s. The end is thus the time of the last frame itself, not of the
    // one after it. A line break inside a text becomes two lines, and an empty line closes each
    // entry.
    EXPECT_EQ(ReadTextLines(dir.Path("film_SubLang_1.srt")),
              (std::vector<std::string>{"1", "00:00:00,800 --> 00:00:01,560", "Hello", "", "2",
                                        "00:00:02,400 --> 00:00:02,880", "Two", "lines", ""}));

    // Read back as a pair over the same video: the same frames and texts.
    story.Prompt.Asked.clear();
    // Just the language 1 file is named here. The second language checked in the loop below has to
    // come from the file with the matching _SubLang_2 name.
    ASSERT_TRUE(s.OpenSubtitleFile(dir.Path("film_SubLang_1.srt")).Ok);
    EXPECT_EQ(story.Prompt.Asked, (std::vector<std::string>{Msg("SubErr10")}));
    // This has to be an ASSERT: the loop below indexes the new rows by the size of the old table.
    ASSERT_EQ(s.SubtitleCount(), 2);
    for (size_t i = 0; i < made.size(); ++i) {
        const TSubTitleRow& r = s.SubTitleTable().Rows()[i];
        EXPECT_EQ(r.FrameStart, made[i].FrameStart);
        EXPECT_EQ(r.FrameEnd, made[i].FrameEnd);
        EXPECT_EQ(r.TextLanguage1, made[i].TextLanguage1);
        EXPECT_EQ(r.TextLanguage2, made[i].TextLanguage2);
    }
    EXPECT_EQ(s.ModifiedMarks().Subtitles, 0);
    EXPECT_FALSE(s.ProjectSaved());

    // A file that does not fit the reader's groups is refused with a message, nothing added.
    std::ofstream(dir.Path("bad.srt")) << "1\r\nnot a time line at all\r\nText\r\n\r\n";
    const TCommandResult bad = s.OpenSubtitleFile(dir.Path("bad.srt"));
    EXPECT_FALSE(bad.Ok);
    EXPECT_FALSE(bad.Message.empty());
    // The two subtitles read from the pair are gone as well: after a refused file the table is
    // empty and does not fall back to its earlier rows.
    EXPECT_EQ(s.SubtitleCount(), 0);
}

// Saves chapters, subtitles and the shown frame, empties the session and loads them again. New
// Project in the middle makes sure that the rows compared at the end come from the files and not
// from the session's memory.
TEST(SessionMarkers, ProjectSavedClosedAndOpenedAgainGivesTheSameRows)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    const std::string video = MarkerVideo(dir);
    ASSERT_TRUE(s.OpenFiles(video).Ok);
    for (int64_t f : {20, 80}) {
        ASSERT_TRUE(s.SetTimelinePosition(f).Ok);
        ASSERT_TRUE(s.AddChapter().Ok);
    }
    AddSubtitle(s, 25, 35, "Eins", "One");
    AddSubtitle(s, 40, 60, "Zwei", "Two");
    // A shown frame that is neither 0 nor a chapter, so that its return after the opening proves
    // it was stored. It is the fourth line of the project file.
    ASSERT_TRUE(s.SetTimelinePosition(50).Ok);
    const std::vector<TSubTitleRow> subtitles = s.SubTitleTable().Rows();

    // A cancelled dialog writes nothing and leaves the project unsaved.
    story.Prompt.SaveName.clear();
    // The prompt's empty SaveName stands for a dialog closed without a name.
    EXPECT_FALSE(s.SaveProject().Ok);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveProject));
    const std::string project = dir.Path("film.pjz");
    story.Prompt.SaveName = project;
    ASSERT_TRUE(s.SaveProject().Ok);
    EXPECT_EQ(story.Prompt.Proposed.back(), project);
    EXPECT_TRUE(s.ProjectSaved());
    // Line by line: the video, a placeholder as there is no audio, the subtitle side file, the
    // shown frame 50, then the number of chapters (2) followed by their frames 20 and 80. The
    // chapter at 0 is left out of both the count and the list.
    EXPECT_EQ(ReadTextLines(project), (std::vector<std::string>{video, "[NoAudio]", dir.Path("film.bst"), "50", "2",
                                                                "20", "80", "0"}));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("film.bst")));

    ASSERT_TRUE(s.NewProjectCommand().Ok);
    EXPECT_FALSE(s.VideoOpen());
    // Even the chapter at frame 0 goes, since it belongs to an open video.
    EXPECT_EQ(s.ChapterCount(), 0);
    EXPECT_EQ(s.SubtitleCount(), 0);

    ASSERT_TRUE(s.OpenProject(project).Ok);
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_EQ(ChapterFrames(s), (std::vector<int64_t>{0, 20, 80}));
    EXPECT_EQ(s.SubTitleTable().Rows(), subtitles);
    EXPECT_EQ(s.CurrentFrame(), 50);
    // The cursor is on row 2 because frame 50 lies after the chapter at 20 (row 2) and before the
    // one at 80 (row 3).
    EXPECT_EQ(s.ChapterTable().Selected(), 2);
    EXPECT_EQ(s.ModifiedMarks(), (TModifiedMarks{0, 0, 0, 0, true}));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::SaveProject));
    EXPECT_TRUE(s.FrameControl().RowAt(45)) << "subtitles hold their frames again";
    for (const auto& r : s.ChapterTable().Rows())
        EXPECT_TRUE(r.Bitmap) << "pictures are captured again: " << r.Frame;
    ASSERT_TRUE(s.SetTimelinePosition(45).Ok);
    EXPECT_EQ(s.SubtitleOverlay().Text, "Zwei");
}

// Every broken project is made from one good file by changing a single line, so a refusal can be
// traced to that line.
TEST(SessionMarkers, ProjectsNamingMissingOrDamagedFilesGiveTheirMessages)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    const std::string video = MarkerVideo(dir);
    ASSERT_TRUE(s.OpenFiles(video).Ok);
    AddSubtitle(s, 10, 30, "Eins", "One");
    ASSERT_TRUE(s.SaveProject(dir.Path("film.pjz")).Ok);
    const std::vector<std::string> good = ReadTextLines(dir.Path("film.pjz"));

    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        std::string Message;   // empty: any message naming the project
    };
    // The indexes follow the order of the project file: 0 is the video, 1 the audio and 4 the
    // number of chapters, where a word cannot be read as a number.
    std::vector<std::string> movedVideo = good, movedAudio = good, damaged = good;
    movedVideo[0] = dir.Path("gone.m2v");
    movedAudio[1] = dir.Path("gone.mpa");
    damaged[4] = "two";
    const std::vector<TCase> cases = {
        {"moved-video.pjz", movedVideo, Msg("ProjErr2")},
        {"moved-audio.pjz", movedAudio, Msg("ProjErr3")},
        {"damaged.pjz", damaged, ""},
        {"empty.pjz", {}, ""},
    };
    for (const TCase& c : cases) {
        WriteWholeFile(dir.Path(c.Name), JoinLinesCrLf(c.Lines));
        const TCommandResult r = s.OpenProject(dir.Path(c.Name));
        EXPECT_FALSE(r.Ok) << c.Name;
        if (!c.Message.empty())
            EXPECT_EQ(r.Message, c.Message) << c.Name;
        else
            EXPECT_NE(r.Message.find(c.Name), std::string::npos) << c.Name << ": " << r.Message;
        // All cases share one session, so a refused project must leave the video open, or the next
        // case would start from a different state.
        EXPECT_TRUE(s.VideoOpen()) << "the open work stays: " << c.Name;
    }

    // A lost side file is told and the project opens without subtitles; a damaged one likewise.
    for (const char* side : {"", "not a side file\r\n"}) {
        // The first pass leaves the side file missing and the second writes one with unusable
        // content. Removing a file that is already gone is no error for std::filesystem::remove.
        std::filesystem::remove(dir.Path("film.bst"));
        if (*side)
            std::ofstream(dir.Path("film.bst")) << side;
        // Emptied in each pass, so that front() below is a message of this opening and not of an
        // earlier one.
        story.View.Shown.clear();
        ASSERT_TRUE(s.OpenProject(dir.Path("film.pjz")).Ok);
        EXPECT_TRUE(s.VideoOpen());
        EXPECT_EQ(s.SubtitleCount(), 0);
        ASSERT_FALSE(story.View.Shown.empty());
        if (!*side)
            EXPECT_EQ(story.View.Shown.front(), Msg("ProjErr4"));
    }
}

namespace {

// Records the table and the first row of each change in the order they are told. These rows count
// from 0, while Selected() counts from 1.
class TTableMoves : public TSessionObserver {
public:
    void TableChanged(const TTableChange& c) override { Moves.push_back({c.Table, c.FirstRow}); }
    std::vector<std::pair<TSessionTable, int64_t>> Moves;
};

} // namespace

TEST(SessionMarkers, ButtonStatesAndTableCursorsFollowTheShownFrame)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    ASSERT_TRUE(s.OpenFiles(MarkerVideo(dir)).Ok);
    // 100 frames counted from 0; the last row of the table below relies on 99 being the end.
    ASSERT_EQ(s.LastFrame(), 99);
    ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
    ASSERT_TRUE(s.AddChapter().Ok);
    AddSubtitle(s, 55, 62, "One", "");
    AddSubtitle(s, 70, 75, "Two", "");

    // Walked in this order: the cursors stay where the last marker put them.
    struct TStep {
        int64_t Frame;
        // Delete, Previous and Next follow the cursor's row, not the shown frame. At 45 the cursor
        // is still on row 1, so Next is on and the other two are off, although the chapter at 40
        // lies behind. GoTo is off where the cursor's chapter is already shown, at 0 and 40.
        bool Add, GoTo, Delete, Previous, Next;   // chapter buttons
        // Start is off on the chapters (0 and 40) and inside the subtitles (56, 60 and 72). End is
        // off throughout, as no subtitle has been started during the walk.
        bool Start, End;                          // subtitle marks
        bool StepBack, Play;
        // A cursor moves when the shown frame lies on a marker of its own table and otherwise
        // stays. Frame 45 gives chapter 1 because the walk came from 0, while 80 gives chapter 2
        // because it came by way of 40. Reordering the steps changes these numbers.
        int ChapterRec, SubtitleRec;
        TMarkerIndication Marker;
    };
    const TStep steps[] = {
        {72, false, true, true, true, false, false, false, true, true, 2, 2, {MarkerSubtitle, 2}},
        {56, false, true, true, true, false, false, false, true, true, 2, 1, {MarkerSubtitle, 1}},
        {0, false, false, false, false, true, false, false, false, true, 1, 1, {MarkerChapter, 1}},
        {20, true, true, false, false, true, true, false, true, true, 1, 1, {}},   // I-frame beginning a VOBU
        {10, false, true, false, false, true, true, false, true, true, 1, 1, {}},  // I-frame inside a VOBU
        {45, false, true, false, false, true, true, false, true, true, 1, 1, {}},  // not an I-frame
        {40, false, false, true, true, false, false, false, true, true, 2, 1, {MarkerChapter, 2}},
        {60, false, true, true, true, false, false, false, true, true, 2, 1, {MarkerSubtitle, 1}},  // inside a subtitle
        {80, true, true, true, true, false, true, false, true, true, 2, 1, {}},
        {99, false, true, true, true, false, true, false, true, false, 2, 1, {}},  // the last frame
    };
    for (const TStep& t : steps) {
        ASSERT_TRUE(s.SetTimelinePosition(t.Frame).Ok);
        const TCommandStates& st = s.CommandStates();
        const TChapterControls& c = st.Chapters;
        EXPECT_EQ(c.AddEnabled, t.Add) << t.Frame;
        EXPECT_EQ(st.Enabled(TCommandId::AddChapter), t.Add) << t.Frame;
        EXPECT_EQ(c.GoToEnabled, t.GoTo) << t.Frame;
        EXPECT_EQ(c.DeleteEnabled, t.Delete) << t.Frame;
        EXPECT_EQ(c.PreviousEnabled, t.Previous) << t.Frame;
        EXPECT_EQ(c.NextEnabled, t.Next) << t.Frame;
        EXPECT_TRUE(c.ImportEnabled && c.SaveListEnabled && c.SavePictureEnabled) << t.Frame;
        EXPECT_EQ(st.Subtitles.StartEnabled, t.Start) << t.Frame;
        EXPECT_EQ(st.Subtitles.EndEnabled, t.End) << t.Frame;
        EXPECT_TRUE(st.Subtitles.DeleteEnabled && st.Subtitles.EditEnabled && st.Enabled(TCommandId::OpenSubtitles)) << t.Frame;
        EXPECT_EQ(st.Enabled(TCommandId::StepBack), t.StepBack) << t.Frame;
        EXPECT_EQ(st.Enabled(TCommandId::Play), t.Play) << t.Frame;
        EXPECT_EQ(s.ChapterTable().Selected(), t.ChapterRec) << t.Frame;
        EXPECT_EQ(s.SubTitleTable().Selected(), t.SubtitleRec) << t.Frame;
        EXPECT_EQ(s.MarkerIndication(), t.Marker) << t.Frame;
    }

    // A cursor that moves is told as a change of its row, so the grid shows it; one that stays is not.
    TTableMoves moves;
    s.Subscribe(&moves);
    ASSERT_TRUE(s.SetTimelinePosition(73).Ok);
    ASSERT_TRUE(s.SetTimelinePosition(74).Ok);
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
    s.Unsubscribe(&moves);
    // The walk ended with subtitle 1 and chapter 2 selected. 73 moves the subtitle cursor to its
    // second row (index 1), 74 lies in the same subtitle and tells nothing, and 0 moves the
    // chapter cursor to its first row (index 0).
    EXPECT_EQ(moves.Moves, (std::vector<std::pair<TSessionTable, int64_t>>{{TSessionTable::Subtitles, 1},
                                                                             {TSessionTable::Chapters, 0}}));

    // A subtitle being made: only its end may be marked, and the table keeps its cursor.
    ASSERT_TRUE(s.SetTimelinePosition(20).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(24).Ok);
    // 57 lies inside subtitle 1, so without a subtitle in the making the table cursor would move
    // there. The check further down still finds it on row 2.
    ASSERT_TRUE(s.SetTimelinePosition(57).Ok);
    EXPECT_EQ(s.MarkerIndication(), (TMarkerIndication{MarkerSubtitle, 1, true})) << "the number keeps its hint";
    ASSERT_TRUE(s.SetTimelinePosition(25).Ok);
    {
        const TCommandStates& st = s.CommandStates();
        EXPECT_FALSE(st.Subtitles.StartEnabled);
        EXPECT_TRUE(st.Subtitles.EndEnabled);
        EXPECT_TRUE(st.Subtitles.CancelEnabled);
        EXPECT_FALSE(st.Subtitles.DeleteEnabled || st.Subtitles.EditEnabled || st.Enabled(TCommandId::OpenSubtitles));
        EXPECT_EQ(s.SubTitleTable().Selected(), 2);
    }
    ASSERT_TRUE(s.CancelSubtitle().Ok);

    // While playing nothing on the two pages may be used.
    ASSERT_TRUE(s.Play().Ok);
    // A default TChapterControls has every button off, so one comparison covers the whole group.
    EXPECT_EQ(s.CommandStates().Chapters, (TChapterControls{}));
    EXPECT_FALSE(s.CommandStates().Subtitles.StartEnabled || s.CommandStates().Subtitles.DeleteEnabled);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::OpenSubtitles));
    ASSERT_TRUE(s.Stop().Ok);
    EXPECT_TRUE(s.CommandStates().Chapters.SaveListEnabled);
}

TEST(SessionMarkers, CutTableCursorAndIndicatorFollowTheShownFrame)
{
    TTempDir dir;
    TMarkerStory story;
    TEditorSession& s = *story;
    ASSERT_TRUE(s.OpenFiles(MarkerVideo(dir)).Ok);
    for (const auto& [first, last] : {std::pair{10, 30}, std::pair{50, 70}}) {
        ASSERT_TRUE(s.SetTimelinePosition(first).Ok);
        ASSERT_TRUE(s.MarkCutStart().Ok) << first;
        ASSERT_TRUE(s.SetTimelinePosition(last).Ok);
        ASSERT_TRUE(s.MarkCutEnd().Ok) << last;
        ASSERT_TRUE(s.SaveCut().Ok) << first;
    }
    ASSERT_EQ(s.CutTable().Rows().size(), 2u);
    struct TStep {
        int64_t Frame;
        int CutRec;
        TMarkerIndication Marker;
    };
    // 40 lies between the cuts and keeps row 1 because 15 was shown just before it. 70 is the last
    // frame of the second cut and still counts as inside it.
    for (const TStep t : {TStep{60, 2, {MarkerCut, 2}}, TStep{15, 1, {MarkerCut, 1}}, TStep{40, 1, {}},
                          TStep{70, 2, {MarkerCut, 2}}}) {
        ASSERT_TRUE(s.SetTimelinePosition(t.Frame).Ok);
        EXPECT_EQ(s.CutTable().Selected(), t.CutRec) << t.Frame;
        EXPECT_EQ(s.MarkerIndication(), t.Marker) << t.Frame;
        EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::DeleteCut) && s.CommandStates().Enabled(TCommandId::SaveEdits)) << t.Frame;
    }
}

// The frames run from 0 to 47, so 48 is the first number past the end. 47, 48 and 90000 are all
// expected at 36, and two such numbers in one list give one chapter. Inside the video 13 goes to
// 12 and 30 to 24.
TEST(SessionMarkers, ChapterListNumbersPastTheEndGoToTheLastIFrame)
{
    // 48 PAL frames in GOPs of 12: I-frames 0, 12, 24 and 36, each beginning a VOBU.
    TTempDir dir;
    std::filesystem::copy_file(
        MakeFixture("story.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 48 -aspect 4:3 -g 12 -bf 0 "
                                 "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                                 "-sc_threshold 1000000000 -an -f mpeg2video"),
        dir.Path("movie.m2v"));
    struct TCase {
        const char* name;
        const char* lines;
        std::vector<int64_t> chapters;
    } cases[] = {
        {"one past the end", "24\r\n5000\r\n", {0, 24, 36}},
        {"the last frame itself", "47\r\n", {0, 36}},
        {"several past the end: one chapter", "90000\r\n48\r\n", {0, 36}},
        {"inside the video as before", "13\r\n30\r\n", {0, 12, 24}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, because an import adds to the chapters that are already
        // there.
        TMarkerStory story;
        TEditorSession& s = *story;
        ASSERT_TRUE(s.OpenFiles(dir.Path("movie.m2v")).Ok);
        // Opening the stream empties the list of the case before, and binary mode writes the line
        // ends exactly as given.
        std::ofstream(dir.Path("list.txt"), std::ios::binary) << c.lines;
        ASSERT_TRUE(s.ImportChapterList(dir.Path("list.txt")).Ok);
        EXPECT_EQ(ChapterFrames(s), c.chapters);
    }
}

TEST(SessionMarkers, EveryEditIsAnUndoStepNamedInTheLogWhenUndoneAndRedone)
{
    // Plain lines and errors go into one list, so back() is the latest thing logged, whichever way
    // it came.
    struct TLines : TLog {
        void WriteLog(const std::string& text) override { Lines.push_back(text); }
        void ReportError(const std::string& text) override { Lines.push_back(text); }
        std::vector<std::string> Lines;
    } log;
    TTempDir dir;
    TAnsweringPrompt prompt;
    TSessionServices services;
    services.Prompt = &prompt;
    services.Log = &log;
    // The session is declared after the log, the prompt and the services, so it is destroyed
    // before the objects it points to.
    TEditorSession s(services);
    ASSERT_TRUE(s.OpenFiles(MarkerVideo(dir)).Ok);
    EXPECT_EQ(s.UndoStepName(), "") << "an opening leaves nothing to undo";
    auto at = [&](int64_t frame) { return s.Rates().FormatFrame(frame); };
    // Returns false at the first step that is refused, which lets the table below use a whole cut
    // as one edit with one result.
    auto cut = [&](int64_t first, int64_t last) {
        return s.SetTimelinePosition(first).Ok && s.MarkCutStart().Ok && s.SetTimelinePosition(last).Ok &&
               s.MarkCutEnd().Ok && s.SaveCut().Ok;
    };

    // Each edit, then the name its undo step has.
    struct TEdit {
        std::function<bool()> Edit;
        std::string Name;
    };
    // The edits run in this order on one session. Both cuts have to be deleted before the first
    // chapter, as chapters and cuts exclude each other. Chapter 3 is the one at 80, after those at
    // 0 and 40. Chapter and subtitle steps are named by their frame's time, cut steps by their
    // row.
    const TEdit edits[] = {
        {[&] { return cut(10, 30); }, "Add cut 1"},
        {[&] { return cut(50, 70); }, "Add cut 2"},
        {[&] { return s.SelectCut(1).Ok && s.MoveCutDown().Ok; }, "Move cut 1"},
        {[&] { return s.SelectCut(2).Ok && s.DeleteCut().Ok; }, "Delete cut 2"},
        {[&] { return s.SelectCut(1).Ok && s.DeleteCut().Ok; }, "Delete cut 1"},
        {[&] { return s.SetTimelinePosition(40).Ok && s.AddChapter().Ok; }, "Add chapter " + at(40)},
        {[&] { return s.SetTimelinePosition(80).Ok && s.AddChapter().Ok; }, "Add chapter " + at(80)},
        {[&] { return s.SelectChapter(3).Ok && s.DeleteChapter().Ok; }, "Delete chapter " + at(80)},
        {[&] {
             AddSubtitle(s, 20, 30, "Hello", "Hallo");
             // AddSubtitle gives no result to test here, so a fatal failure inside it is turned
             // into the false that stops the loop.
             return !HasFatalFailure();
         },
         "Add subtitle " + at(20)},
        {[&] {
             return s.SelectSubtitle(1).Ok && s.EditSubtitle().Ok && s.SetSubtitleText(1, "Hi").Ok &&
                    s.SaveSubtitle().Ok;
         },
         "Edit subtitle " + at(20)},
        {[&] { return s.SelectSubtitle(1).Ok && s.DeleteSubtitle().Ok; }, "Delete subtitle " + at(20)},
    };
    std::vector<std::string> names;
    for (const TEdit& e : edits) {
        ASSERT_TRUE(e.Edit()) << e.Name;
        EXPECT_EQ(s.UndoStepName(), e.Name);
        EXPECT_EQ(s.RedoStepName(), "") << e.Name;
        names.push_back(e.Name);
    }
    // Checks the time against a fixed text, since the names above are built with the session's own
    // formatting: frame 40 at 25 frames a second is 1 second and 15 frames.
    EXPECT_EQ(names[5], "Add chapter 0:00:01:15");

    // Undone to the opening, newest first: each step logged by its name, the tables as they were.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        EXPECT_EQ(s.UndoStepName(), *name);
        ASSERT_TRUE(s.Undo().Ok) << *name;
        EXPECT_EQ(log.Lines.back(), "Undone: " + *name);
        // A step that was undone becomes the next one to redo under the same name.
        EXPECT_EQ(s.RedoStepName(), *name);
    }
    // The opening is no step of its own, so after the last edit is undone nothing is left, and the
    // tables are those of a freshly opened video.
    EXPECT_FALSE(s.Undo().Ok);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0}));
    EXPECT_TRUE(s.CutTable().IsEmpty());
    EXPECT_EQ(s.SubtitleCount(), 0);

    // Redone in order under the same names.
    ASSERT_TRUE(s.Redo().Ok);
    EXPECT_EQ(log.Lines.back(), "Redone: Add cut 1");
    ASSERT_TRUE(s.Redo().Ok);
    EXPECT_EQ(log.Lines.back(), "Redone: Add cut 2");
    EXPECT_EQ(s.CutTable().Rows().size(), 2u);
    // After two redos the history stands between the second and the third edit, so the names on
    // both sides are those of neighbouring rows in the edits table.
    EXPECT_EQ(s.UndoStepName(), "Add cut 2");
    EXPECT_EQ(s.RedoStepName(), "Move cut 1");
}
