// Project files as the editor session writes and reads them: the exact lines, the state a saved
// project opens to in a new session, clear messages for damaged project and side files, a failed
// save that keeps the last good files, and New Project's question about unsaved work.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "MarkerStory.h"
#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "markers/TextFile.h"

using namespace fw;
using namespace fwtest;

namespace {

// Four seconds of PAL video in closed GOPs of 10 (I-frames 0, 10, ..., 90; a VOBU begins at
// every other one: 0, 20, ..., 80) and an MPEG audio file of the same length under another name
// (so the video opens without it unless it is named), in Dir.
struct TFilm {
    TTempDir Dir;
    std::string Video = Dir.Path("film.m2v");
    std::string Audio = Dir.Path("sound.mpa");
    TFilm()
    {
        std::filesystem::copy_file(
            MakeFixture("project.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 100 -aspect 4:3 -g 10 "
                                       "-bf 2 -flags +cgop -c:v mpeg2video -b:v 2M -sc_threshold 1000000000 -an "
                                       "-f mpeg2video"),
            Video);
        std::filesystem::copy_file(
            MakeFixture("project.mpa", "-f lavfi -i sine=sample_rate=48000:duration=4 -ac 2 -c:a mp2 -b:a 192k -f mp2"),
            Audio);
    }
};

void Cut(TEditorSession& s, int64_t first, int64_t last)
{
    ASSERT_TRUE(s.SetTimelinePosition(first).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(last).Ok);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    ASSERT_TRUE(s.SaveCut().Ok);
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(folder))
        names.insert(f.path().filename().string());
    return names;
}

} // namespace

TEST(ProjectFile, LinesAsSaved)
{
    TFilm film;
    TMarkerStory e;
    ASSERT_TRUE(e->OpenFiles(film.Video, "").Ok);
    for (int64_t f : {20, 80}) {
        ASSERT_TRUE(e->SetTimelinePosition(f).Ok);
        ASSERT_TRUE(e->AddChapter().Ok);
    }
    ASSERT_TRUE(e->SetTimelinePosition(50).Ok);
    const std::string pjz = film.Dir.Path("p.pjz");
    ASSERT_TRUE(e->SaveProject(pjz).Ok);
    EXPECT_EQ(ReadWholeFile(pjz), film.Video + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n50\r\n2\r\n20\r\n80\r\n0\r\n");
    EXPECT_EQ(e->ChapterTable().Selected(), 2) << "the cursor on the last chapter at or before the position";
    EXPECT_TRUE(e->ProjectSaved());
    // The project does not clear the marks of the tables (the chapters are in no chapter list
    // yet): the save takes Save Project away, and showing the Project page offers it again.
    EXPECT_EQ(e->ModifiedMarks(), (TModifiedMarks{1, 1, 0, 0, true}));
    EXPECT_FALSE(e->CommandStates().Enabled(TCommandId::SaveProject));
    ASSERT_TRUE(e->ProjectPageSelected().Ok);
    EXPECT_TRUE(e->CommandStates().Enabled(TCommandId::SaveProject));

    // One cut sequence in trim mode, with the audio.
    TMarkerStory c;
    ASSERT_TRUE(c->OpenFiles(film.Video, film.Audio).Ok);
    TEditOptions trim = c->EditOptions();
    trim.EditInTrimMode = true;
    ASSERT_TRUE(c->SetEditOptions(trim).Ok);
    Cut(*c, 10, 50);
    ASSERT_EQ(c->CutTable().Rows().size(), 1u);
    ASSERT_TRUE(c->SaveProject(film.Dir.Path("cut.pjz")).Ok);
    EXPECT_EQ(ReadTextLines(film.Dir.Path("cut.pjz")),
              (std::vector<std::string>{film.Video, film.Audio, "[NoSubtitles]", "50", "0", "0", "[Trim]", "10",
                                        "50"}));
}

TEST(ProjectFile, SavedProjectsOpenToTheSameStateInANewSession)
{
    // Cut sequences, scenes mode.
    TFilm film;
    TMarkerStory b;
    ASSERT_TRUE(b->OpenFiles(film.Video, film.Audio).Ok);
    Cut(*b, 10, 30);
    Cut(*b, 60, 90);
    ASSERT_TRUE(b->SaveProject(film.Dir.Path("b.pjz")).Ok);
    TMarkerStory b2;
    ASSERT_TRUE(b2->OpenProject(film.Dir.Path("b.pjz")).Ok);
    EXPECT_EQ(b2->VideoName(), film.Video);
    EXPECT_EQ(b2->AudioName(), film.Audio);
    ASSERT_EQ(b2->CutTable().Rows().size(), 2u);
    EXPECT_EQ(b2->CutTable().Rows()[1].FrameStart, 60);
    EXPECT_EQ(b2->CutTable().Rows()[1].FrameEnd, 90);
    EXPECT_FALSE(b2->EditOptions().EditInTrimMode);
    ASSERT_TRUE(b2->FrameControl().RowAt(70));
    EXPECT_EQ(b2->FrameControl().RowAt(70)->Flag, MarkerCut);
    EXPECT_EQ(b2->ModifiedMarks(), (TModifiedMarks{0, 0, 0, 0, true}));

    // Subtitles with line breaks, a backslash and a tab: the side file beside the video.
    TMarkerStory c;
    ASSERT_TRUE(c->OpenFiles(film.Video, "").Ok);
    AddSubtitle(*c, 30, 49, "two\r\nlines \\ with\ttab", "zwei");
    AddSubtitle(*c, 60, 80, "", "nur zwei");
    ASSERT_TRUE(c->SetTimelinePosition(70).Ok);
    ASSERT_TRUE(c->SaveProject(film.Dir.Path("c.pjz")).Ok);
    EXPECT_EQ(ReadTextLines(film.Dir.Path("c.pjz"))[2], film.Dir.Path("film.bst"));
    TMarkerStory c2;
    ASSERT_TRUE(c2->OpenProject(film.Dir.Path("c.pjz")).Ok);
    EXPECT_EQ(c2->SubTitleTable().Rows(), c->SubTitleTable().Rows());
    ASSERT_TRUE(c2->FrameControl().RowAt(70));
    EXPECT_EQ(c2->FrameControl().RowAt(70)->FrameStart, 60);
    ASSERT_TRUE(c2->SetTimelinePosition(35).Ok);
    EXPECT_EQ(c2->SubtitleOverlay().Text, "two\r\nlines \\ with\ttab");
    EXPECT_EQ(c2->ModifiedMarks().Subtitles, 0);

    // A subtitle open for editing is saved as it was before the editing.
    const std::vector<TSubTitleRow> saved = c->SubTitleTable().Rows();
    ASSERT_TRUE(c->SelectSubtitle(1).Ok);
    ASSERT_TRUE(c->EditSubtitle().Ok);
    ASSERT_TRUE(c->SetSubtitleText(1, "being retyped").Ok);
    ASSERT_TRUE(c->SaveProject(film.Dir.Path("c.pjz")).Ok);
    TMarkerStory c3;
    ASSERT_TRUE(c3->OpenProject(film.Dir.Path("c.pjz")).Ok);
    EXPECT_EQ(c3->SubTitleTable().Rows(), saved);
}

TEST(ProjectFile, DamagedFilesGiveAClearMessage)
{
    TFilm film;
    TMarkerStory e;
    ASSERT_TRUE(e->OpenFiles(film.Video, "").Ok);
    const std::string v = film.Video;
    struct TCase {
        std::string text;
        const char* where;
    };
    const TCase cases[] = {
        {"", "line 1 is missing"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n", "line 4 is missing"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\nabc\r\n0\r\n0\r\n", "line 4"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n2\r\n600\r\n", "line 7 is missing"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n-3\r\n0\r\n", "line 5"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n0\r\n1\r\n[Trim]\r\n1\r\n2\r\n", "line 10 is missing"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n0\r\n0\r\n[Cut]\r\n1\r\n2\r\n", "line 7"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n0\r\n0\r\n0\r\nsurplus\r\n", "line 7"},
        {std::string("\x00\xFF\xFE garbage", 11), "line 2 is missing"},
        // Some other file chosen by mistake: its bytes are named, not shown.
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n\x01\x89PNG\xFF\r\n0\r\n0\r\n", "line 4 (binary data)"},
        {v + "\r\n[NoAudio]\r\n[NoSubtitles]\r\nNa\xC3\xAFve\r\n0\r\n0\r\n", "line 4 (\"Na\xC3\xAFve\")"},
    };
    for (const auto& c : cases) {
        std::ofstream(film.Dir.Path("bad.pjz"), std::ios::binary) << c.text;
        const TCommandResult r = e->OpenProject(film.Dir.Path("bad.pjz"));
        EXPECT_FALSE(r.Ok) << c.where;
        EXPECT_EQ(r.Message.rfind("The project file is damaged: ", 0), 0u) << r.Message;
        EXPECT_NE(r.Message.find(c.where), std::string::npos) << r.Message;
        EXPECT_TRUE(e->VideoOpen()) << "the open work stays: " << c.where;
    }

    // A damaged side file: a clear message, the project opens without subtitles.
    AddSubtitle(*e, 30, 49, "x", "");
    const std::string pjz = film.Dir.Path("s.pjz");
    ASSERT_TRUE(e->SaveProject(pjz).Ok);
    const std::string good = ReadWholeFile(film.Dir.Path("film.bst"));
    const std::string damaged[] = {good.substr(0, good.size() / 2), "PK\x03\x04", good + "1\t2\t\t\tx\t\r\n",
                                   "Framewright subtitles 1\r\n1\r\n9\t5\ta\tb\tc\td\r\n"};
    for (const auto& d : damaged) {
        std::ofstream(film.Dir.Path("film.bst"), std::ios::binary) << d;
        TMarkerStory r;
        ASSERT_TRUE(r->OpenProject(pjz).Ok);
        ASSERT_EQ(r.View.Shown.size(), 1u);
        EXPECT_EQ(r.View.Shown[0].rfind("The subtitle side file is damaged: ", 0), 0u) << r.View.Shown[0];
        EXPECT_EQ(r->SubtitleCount(), 0);
        EXPECT_TRUE(r->VideoOpen());
    }
    // A well-formed subtitle over the first chapter point is left out with the collision note.
    std::ofstream(film.Dir.Path("film.bst"), std::ios::binary)
        << "Framewright subtitles 1\r\n2\r\n0\t10\ta\tb\tover\t\r\n30\t49\ta\tb\tkept\t\r\n";
    TMarkerStory r;
    ASSERT_TRUE(r->OpenProject(pjz).Ok);
    EXPECT_EQ(r.View.Shown, (std::vector<std::string>{MsgFormat("SubErr12", "1")}));
    ASSERT_EQ(r->SubtitleCount(), 1);
    EXPECT_EQ(r->SubTitleTable().Rows()[0].TextLanguage1, "kept");
    ASSERT_TRUE(r->FrameControl().RowAt(0));
    EXPECT_EQ(r->FrameControl().RowAt(0)->Flag, MarkerChapter);
}

TEST(ProjectFile, FailedSaveKeepsTheLastGoodFiles)
{
    TFilm film;
    TMarkerStory e;
    ASSERT_TRUE(e->OpenFiles(film.Video, "").Ok);
    AddSubtitle(*e, 30, 49, "x", "");
    const std::string pjz = film.Dir.Path("keep.pjz");
    ASSERT_TRUE(e->SaveProject(pjz).Ok);
    const std::string before = ReadWholeFile(pjz);
    // The side file's place is taken by a folder: the save fails before the project is touched.
    std::filesystem::remove(film.Dir.Path("film.bst"));
    std::filesystem::create_directory(film.Dir.Path("film.bst"));
    const std::set<std::string> files = FilesIn(film.Dir.Root());
    ASSERT_TRUE(e->SetTimelinePosition(80).Ok);
    ASSERT_TRUE(e->AddChapter().Ok);
    ASSERT_FALSE(e->ProjectSaved());
    const TCommandResult r = e->SaveProject(pjz);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Message.empty());
    EXPECT_EQ(ReadWholeFile(pjz), before);
    EXPECT_FALSE(e->ProjectSaved());
    EXPECT_TRUE(e->CommandStates().Enabled(TCommandId::SaveProject));
    EXPECT_EQ(FilesIn(film.Dir.Root()), files) << "no temporary file is left";
}

TEST(ProjectFile, NewProjectAsksAboutUnsavedWork)
{
    TFilm film;
    TMarkerStory e;
    ASSERT_TRUE(e->OpenFiles(film.Video, "").Ok);
    ASSERT_TRUE(e->SetTimelinePosition(60).Ok);
    ASSERT_TRUE(e->AddChapter().Ok);
    EXPECT_FALSE(e->ProjectSaved());
    e.Prompt.Yes = false;
    EXPECT_FALSE(e->NewProjectCommand().Ok);
    EXPECT_EQ(e->ChapterCount(), 2);
    EXPECT_TRUE(e->VideoOpen());
    e.Prompt.Yes = true;
    EXPECT_TRUE(e->NewProjectCommand().Ok);
    EXPECT_EQ(e.Prompt.Asked.back(), Msg("ProjErr5"));
    EXPECT_EQ(e->ChapterCount(), 0);
    EXPECT_TRUE(e->FrameControl().IsEmpty());
    EXPECT_FALSE(e->VideoOpen());
    EXPECT_TRUE(e->ProjectSaved());
}

TEST(ProjectFile, SaveProjectIsOfferedByUnsavedWorkAndByMarkedTablesWhenTheProjectPageIsShown)
{
    TFilm film;
    TMarkerStory e;
    TEditorSession& s = *e;
    const std::string pjz = film.Dir.Path("p.pjz");
    // Done in this order; Save Project offered after each step or not.
    struct TStep {
        const char* Name;
        std::function<void()> Do;
        bool Offered;
    };
    const TStep steps[] = {
        {"video opened", [&] { ASSERT_TRUE(s.OpenFiles(film.Video, "").Ok); }, false},
        {"page shown, nothing changed", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, false},
        // A cut marks its table but leaves the project saved: the page has to offer it.
        {"cut made", [&] { Cut(s, 10, 50); }, false},
        {"page shown, cut table marked", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, true},
        {"project saved", [&] { ASSERT_TRUE(s.SaveProject(pjz).Ok); }, false},
        {"page shown, the mark outlives the save", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, true},
        {"project opened", [&] { ASSERT_TRUE(s.OpenProject(pjz).Ok); }, false},
        {"page shown after opening", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, false},
        {"second cut made", [&] { Cut(s, 60, 80); }, false},
        {"page shown, cut table marked again", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, true},
        {"new project", [&] { ASSERT_TRUE(s.NewProjectCommand().Ok); }, false},
        // A chapter clears the saved state itself: offered at once, on any page.
        {"video opened again", [&] { ASSERT_TRUE(s.OpenFiles(film.Video, "").Ok); }, false},
        {"chapter added", [&] { ASSERT_TRUE(s.SetTimelinePosition(20).Ok); ASSERT_TRUE(s.AddChapter().Ok); }, true},
        {"page shown, unsaved", [&] { ASSERT_TRUE(s.ProjectPageSelected().Ok); }, true},
    };
    for (const TStep& step : steps) {
        ASSERT_NO_FATAL_FAILURE(step.Do()) << step.Name;
        EXPECT_EQ(s.CommandStates().Enabled(TCommandId::SaveProject), step.Offered) << step.Name;
    }
}
