#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../markers/MarkerRig.h"
#include "TestSupport.h"
#include "app/ProjectFile.h"
#include "core/MessageCatalogue.h"
#include "markers/TextFile.h"

using namespace fw;
using namespace fwtest;

namespace {

class TDialogPrompt : public TMarkerPrompt {
public:
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override { return {NextOpen}; }
    std::string SaveFile(const TFileChoice& choice) override
    {
        Proposed = choice.FileName;
        return NextSave;
    }
    std::string NextOpen;
    std::string NextSave;
    std::string Proposed;
};

// An editor without a decoder: the files only have to exist; their index is a made-up one of
// 3000 frames in groups of 12.
struct TEditorRig : TProjectHost {
    TEditorRig()
    {
        video = dir.Path("film.m2v");
        audio = dir.Path("film.mp2");
        std::ofstream(video) << "video";
        std::ofstream(audio) << "audio";
        rig.Chapters.Prompt = nullptr;
        rig.Subs.Prompt = &prompt;
        cuts.CurrentFrame = [this] { return rig.Current; };
        cuts.GoToFrame = [this](int64_t f) { rig.Current = f; };
        cuts.FrameCount = 3000;
        rig.Chapters.ProjectChanged = rig.Subs.ProjectChanged = [this] { project.Changed(); };
    }

    bool VideoOpen() const override { return !openVideo.empty(); }
    std::string VideoName() const override { return openVideo; }
    std::string AudioName() const override { return openAudio; }
    int64_t CurrentFrame() const override { return rig.Current; }
    int64_t LastFrame() const override { return 2999; }
    void GoToFrame(int64_t frame) override { rig.Current = frame; }
    void CloseFiles() override
    {
        openVideo.clear();
        openAudio.clear();
        ++closes;
    }
    bool OpenFiles(const std::string& v, const std::string& a) override
    {
        openVideo = v;
        openAudio = a;
        rig.Markers.Clear();
        rig.Chapters.Clear();
        rig.Subs.Clear();
        cuts.ClearTable();
        rig.Open();
        project.ProjectSaved = true;
        return true;
    }

    // A video opened by hand, as the Open button would.
    void OpenVideo()
    {
        OpenFiles(video, "");
    }

    TTempDir dir;
    std::string video, audio, openVideo, openAudio;
    int closes = 0;
    TMarkerRig rig;
    TDialogPrompt prompt;
    TCutList cuts{prompt, rig.Log, rig.Markers, rig.Rates};
    TProject project{prompt, *this, rig.Markers, rig.Chapters, rig.Subs, cuts};
};

} // namespace

TEST(ProjectFile, LinesAsSaved)
{
    TEditorRig e;
    e.OpenVideo();
    e.rig.Current = 1500;
    ASSERT_TRUE(e.rig.Chapters.AddChapter());
    e.rig.Current = 2400;
    ASSERT_TRUE(e.rig.Chapters.AddChapter());
    e.rig.Current = 2000;
    const std::string pjz = e.dir.Path("p.pjz");
    ASSERT_TRUE(e.project.SaveProjectFile(pjz));
    EXPECT_EQ(ReadWholeFile(pjz), e.video + "\r\n[NoAudio]\r\n[NoSubtitles]\r\n2000\r\n2\r\n1500\r\n2400\r\n0\r\n");
    EXPECT_EQ(e.rig.Chapters.RecNo(), 2) << "the cursor on the last chapter at or before the position";
    EXPECT_TRUE(e.project.ProjectSaved);
    EXPECT_FALSE(e.project.SaveProjectEnabled);

    // One cut sequence in trim mode.
    TEditorRig c;
    c.OpenFiles(c.video, c.audio);
    c.cuts.Options.EditInTrimMode = true;
    c.rig.Current = 96;
    c.cuts.MarkStart();
    c.rig.Current = 500;
    c.cuts.MarkEnd();
    c.cuts.SaveSequence();
    ASSERT_EQ(c.cuts.Rows().size(), 1u);
    ASSERT_TRUE(c.project.SaveProjectFile(c.dir.Path("cut.pjz")));
    EXPECT_EQ(ReadTextLines(c.dir.Path("cut.pjz")),
              (std::vector<std::string>{c.video, c.audio, "[NoSubtitles]", "500", "0", "0", "[Trim]", "96", "500"}));

    // Cancelling the dialog writes nothing and keeps Save Project offered.
    e.project.Changed();
    e.prompt.NextSave = "";
    EXPECT_FALSE(e.project.SaveProject());
    EXPECT_EQ(e.prompt.Proposed, e.dir.Path("film.pjz"));
    EXPECT_FALSE(std::filesystem::exists(e.dir.Path("film.pjz")));
    EXPECT_TRUE(e.project.SaveProjectEnabled);
}

TEST(ProjectFile, SavedProjectsOpenToTheSameState)
{
    // Chapters.
    TEditorRig a;
    a.OpenFiles(a.video, a.audio);
    for (int64_t f : {600, 1200, 2400}) {
        a.rig.Current = f;
        ASSERT_TRUE(a.rig.Chapters.AddChapter());
    }
    a.rig.Current = 1300;
    ASSERT_TRUE(a.project.SaveProjectFile(a.dir.Path("a.pjz")));
    TEditorRig a2;
    ASSERT_TRUE(a2.project.OpenProjectFile(a.dir.Path("a.pjz")));
    EXPECT_EQ(a2.openVideo, a.video);
    EXPECT_EQ(a2.openAudio, a.audio);
    EXPECT_EQ(a2.rig.Chapters.Frames(), a.rig.Chapters.Frames());
    for (const auto& row : a2.rig.Chapters.Rows())
        EXPECT_TRUE(row.Bitmap) << "pictures are captured again";
    EXPECT_EQ(a2.rig.Current, 1300);
    EXPECT_EQ(a2.rig.Chapters.RecNo(), 3);
    EXPECT_EQ(a2.rig.Chapters.Modified, 0);
    EXPECT_TRUE(a2.project.ProjectSaved);
    EXPECT_FALSE(a2.project.NeedsSaving());

    // Cuts, scenes mode.
    TEditorRig b;
    b.OpenVideo();
    for (auto [s, e] : {std::pair<int64_t, int64_t>{120, 300}, {600, 900}}) {
        b.rig.Current = s;
        b.cuts.MarkStart();
        b.rig.Current = e;
        b.cuts.MarkEnd();
        b.cuts.SaveSequence();
    }
    ASSERT_TRUE(b.project.SaveProjectFile(b.dir.Path("b.pjz")));
    TEditorRig b2;
    ASSERT_TRUE(b2.project.OpenProjectFile(b.dir.Path("b.pjz")));
    ASSERT_EQ(b2.cuts.Rows().size(), 2u);
    EXPECT_EQ(b2.cuts.Rows()[1].FrameStart, 600);
    EXPECT_EQ(b2.cuts.Rows()[1].FrameEnd, 900);
    EXPECT_FALSE(b2.cuts.Options.EditInTrimMode);
    EXPECT_EQ(b2.rig.Markers.RowAt(700)->Flag, MarkerCut);
    EXPECT_EQ(b2.cuts.Modified, 0);

    // Subtitles: the side file beside the video, rows and marker rows restored.
    TEditorRig c;
    c.OpenVideo();
    ASSERT_TRUE(c.rig.Subtitle(100, 149, "two\r\nlines \\ with\ttab", "zwei"));
    ASSERT_TRUE(c.rig.Subtitle(300, 400, "", "nur zwei"));
    c.rig.Current = 350;
    ASSERT_TRUE(c.project.SaveProjectFile(c.dir.Path("c.pjz")));
    EXPECT_TRUE(std::filesystem::exists(c.dir.Path("film.bst")));
    EXPECT_EQ(ReadTextLines(c.dir.Path("c.pjz"))[2], c.dir.Path("film.bst"));
    TEditorRig c2;
    ASSERT_TRUE(c2.project.OpenProjectFile(c.dir.Path("c.pjz")));
    EXPECT_EQ(c2.rig.Subs.Rows(), c.rig.Subs.Rows());
    EXPECT_EQ(c2.rig.Markers.RowAt(350)->FrameStart, 300);
    EXPECT_EQ(c2.rig.Subs.Overlay(120).Text, "two\r\nlines \\ with\ttab");
    EXPECT_EQ(c2.rig.Subs.SaveState, SubtitlesSaved);

    // A subtitle open for editing is saved as it was.
    c.rig.Subs.SetRecNo(1);
    ASSERT_TRUE(c.rig.Subs.Edit());
    ASSERT_TRUE(c.rig.Subs.SetText(1, "being retyped"));
    ASSERT_TRUE(c.project.SaveProjectFile(c.dir.Path("c.pjz")));
    TEditorRig c3;
    ASSERT_TRUE(c3.project.OpenProjectFile(c.dir.Path("c.pjz")));
    EXPECT_EQ(c3.rig.Subs.Rows(), c2.rig.Subs.Rows());
}

TEST(ProjectFile, MovedFilesGiveTheirMessages)
{
    TEditorRig e;
    e.OpenFiles(e.video, e.audio);
    ASSERT_TRUE(e.rig.Subtitle(100, 149, "x"));
    const std::string pjz = e.dir.Path("m.pjz");
    ASSERT_TRUE(e.project.SaveProjectFile(pjz));

    std::filesystem::rename(e.dir.Path("film.bst"), e.dir.Path("moved.bst"));
    TEditorRig noSide;
    ASSERT_TRUE(noSide.project.OpenProjectFile(pjz));
    EXPECT_EQ(noSide.prompt.Boxes, (std::vector<std::string>{"error: " + Msg("ProjErr4")}));
    EXPECT_TRUE(noSide.rig.Subs.IsEmpty());
    EXPECT_EQ(noSide.openVideo, e.video);

    std::filesystem::rename(e.audio, e.dir.Path("moved.mp2"));
    TEditorRig noAudio;
    EXPECT_FALSE(noAudio.project.OpenProjectFile(pjz));
    EXPECT_EQ(noAudio.prompt.Boxes, (std::vector<std::string>{"error: " + Msg("ProjErr3")}));
    EXPECT_EQ(noAudio.closes, 0) << "nothing was closed or opened";

    std::filesystem::rename(e.video, e.dir.Path("moved.m2v"));
    TEditorRig noVideo;
    EXPECT_FALSE(noVideo.project.OpenProjectFile(pjz));
    EXPECT_EQ(noVideo.prompt.Boxes, (std::vector<std::string>{"error: " + Msg("ProjErr2")}));
}

TEST(ProjectFile, DamagedFilesGiveAClearMessage)
{
    TEditorRig e;
    const std::string v = e.video;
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
    };
    for (const auto& c : cases) {
        std::ofstream(e.dir.Path("bad.pjz"), std::ios::binary) << c.text;
        TEditorRig r;
        EXPECT_FALSE(r.project.OpenProjectFile(e.dir.Path("bad.pjz")));
        ASSERT_EQ(r.prompt.Boxes.size(), 1u);
        EXPECT_EQ(r.prompt.Boxes[0].rfind("error: The project file is damaged: ", 0), 0u) << r.prompt.Boxes[0];
        EXPECT_NE(r.prompt.Boxes[0].find(c.where), std::string::npos) << r.prompt.Boxes[0];
        EXPECT_EQ(r.closes, 0);
    }

    // A damaged side file: a clear message, the project opens without subtitles.
    TEditorRig s;
    s.OpenVideo();
    ASSERT_TRUE(s.rig.Subtitle(100, 149, "x"));
    ASSERT_TRUE(s.project.SaveProjectFile(s.dir.Path("s.pjz")));
    const std::string good = ReadWholeFile(s.dir.Path("film.bst"));
    const std::string damaged[] = {good.substr(0, good.size() / 2), "PK\x03\x04", good + "1\t2\t\t\tx\t\r\n",
                                   "Framewright subtitles 1\r\n1\r\n9\t5\ta\tb\tc\td\r\n"};
    for (const auto& d : damaged) {
        std::ofstream(s.dir.Path("film.bst"), std::ios::binary) << d;
        TEditorRig r;
        ASSERT_TRUE(r.project.OpenProjectFile(s.dir.Path("s.pjz")));
        ASSERT_EQ(r.prompt.Boxes.size(), 1u);
        EXPECT_EQ(r.prompt.Boxes[0].rfind("error: The subtitle side file is damaged: ", 0), 0u) << r.prompt.Boxes[0];
        EXPECT_TRUE(r.rig.Subs.IsEmpty());
    }
    // A well-formed subtitle over the first chapter point is left out with the collision note.
    std::ofstream(s.dir.Path("film.bst"), std::ios::binary)
        << "Framewright subtitles 1\r\n2\r\n0\t10\ta\tb\tover\t\r\n100\t149\ta\tb\tkept\t\r\n";
    TEditorRig r;
    ASSERT_TRUE(r.project.OpenProjectFile(s.dir.Path("s.pjz")));
    EXPECT_EQ(r.prompt.Boxes, (std::vector<std::string>{"info: " + MsgFormat("SubErr12", "1")}));
    ASSERT_EQ(r.rig.Subs.RowCount(), 1);
    EXPECT_EQ(r.rig.Subs.Rows()[0].TextLanguage1, "kept");
    EXPECT_EQ(r.rig.Markers.RowAt(0)->Flag, MarkerChapter);
}

TEST(ProjectFile, FailedSaveKeepsTheLastGoodFiles)
{
    TEditorRig e;
    e.OpenVideo();
    ASSERT_TRUE(e.rig.Subtitle(100, 149, "x"));
    const std::string pjz = e.dir.Path("keep.pjz");
    ASSERT_TRUE(e.project.SaveProjectFile(pjz));
    const std::string before = ReadWholeFile(pjz);
    // The side file's place is taken by a folder: the save fails before the project is touched.
    std::filesystem::remove(e.dir.Path("film.bst"));
    std::filesystem::create_directory(e.dir.Path("film.bst"));
    e.rig.Current = 777;
    e.project.Changed();
    EXPECT_FALSE(e.project.SaveProjectFile(pjz));
    EXPECT_EQ(ReadWholeFile(pjz), before);
    EXPECT_FALSE(e.project.ProjectSaved);
    EXPECT_FALSE(e.project.LastError.empty());
    for (const auto& f : std::filesystem::directory_iterator(e.dir.Root())) {
        const std::string name = f.path().filename().string();
        EXPECT_TRUE(name == "film.m2v" || name == "film.mp2" || name == "keep.pjz" || name == "film.bst")
            << "temporary file left: " << name;
    }
}

TEST(ProjectFile, NewProjectAsksAboutUnsavedWork)
{
    TEditorRig e;
    e.OpenVideo();
    e.rig.Current = 600;
    ASSERT_TRUE(e.rig.Chapters.AddChapter());
    EXPECT_FALSE(e.project.ProjectSaved);
    e.prompt.Answer = false;
    EXPECT_FALSE(e.project.NewProject());
    EXPECT_EQ(e.rig.Chapters.RowCount(), 2);
    e.prompt.Answer = true;
    EXPECT_TRUE(e.project.NewProject());
    EXPECT_EQ(e.prompt.Boxes.back(), "ask: " + Msg("ProjErr5"));
    EXPECT_TRUE(e.rig.Chapters.IsEmpty());
    EXPECT_TRUE(e.rig.Markers.IsEmpty());
    EXPECT_FALSE(e.VideoOpen());
    EXPECT_TRUE(e.project.ProjectSaved);
}
