// The DVD export. A project is made the way a user makes it (cut with the editor, the edited
// video opened, chapter points and two-language subtitles placed, the project saved), then
// `framewright-cli author` turns it into a volume that libdvdread reads back: its title has the
// chapters on the VOBUs of their frames, the sub-picture and audio streams carry the languages of
// the options, it lasts as long as the cut, and our DVD player runs through it. Each authoring
// tool that is missing, fails or is killed leaves no volume, no image and no work folder behind.

#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "app/EditorSession.h"
#include "author/DvdExport.h"
#include "core/IniFile.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

class TPrompt : public TUserPrompt {
public:
    void Information(const std::string&) override {}
    void Error(const std::string& text) override { Told.push_back(text); }
    bool Confirm(const std::string&) override { return true; }
    std::string SaveFile(const TFileChoice&) override { return SaveName; }
    std::string ChooseFolder(const std::string&, const std::string&) override { return Folder; }
    std::string SaveName, Folder;
    std::vector<std::string> Told;
};

// Sets an environment variable for a scope.
class TEnvironment {
public:
    TEnvironment(const char* name, const std::string& value) : Name(name)
    {
        const char* old = std::getenv(name);
        Had = old != nullptr;
        if (Had)
            Old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TEnvironment()
    {
        if (Had)
            ::setenv(Name, Old.c_str(), 1);
        else
            ::unsetenv(Name);
    }

private:
    const char* Name;
    bool Had = false;
    std::string Old;
};

// A session without a worker: every operation has ended when its command returns.
struct TProjectMaker {
    TPrompt Prompt;
    std::unique_ptr<TEditorSession> Session;
    TProjectMaker()
    {
        TSessionServices s;
        s.Prompt = &Prompt;
        Session = std::make_unique<TEditorSession>(s);
    }
    TEditorSession& operator*() { return *Session; }
    TEditorSession* operator->() { return Session.get(); }
};

void Subtitle(TEditorSession& s, int64_t first, int64_t last, const std::string& one, const std::string& two)
{
    ASSERT_TRUE(s.SetTimelinePosition(first).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok) << first;
    ASSERT_TRUE(s.SetTimelinePosition(last).Ok);
    ASSERT_TRUE(s.MarkSubtitleEnd().Ok) << last;
    ASSERT_TRUE(s.SetSubtitleText(1, one).Ok);
    ASSERT_TRUE(s.SetSubtitleText(2, two).Ok);
    ASSERT_TRUE(s.SaveSubtitle().Ok);
}

// The I-frames that begin a VOBU, in frame order.
std::vector<int64_t> VobuStarts(const TEditorSession& s)
{
    std::vector<int64_t> frames;
    for (int64_t f = 0; f < s.FrameCount(); ++f) {
        const TFrameIndexRow* r = s.FrameIndexTable().Find(f);
        if (r && r->FrameType == TFrameType::I && r->VOBUStart)
            frames.push_back(f);
    }
    return frames;
}

// What libdvdread reads of title 1 of a volume (a folder or an image).
struct TTitleRead {
    bool Opened = false;
    int Titles = 0;
    int Chapters = 0;
    std::vector<uint32_t> ChapterStartPtm;   // vobu_s_ptm of each chapter's first VOBU
    int64_t LengthFrames = 0;                // the PGC's playback time
    std::vector<std::string> SubtitleLanguages;
    std::vector<std::string> AudioLanguages;
};

int Bcd(uint8_t v)
{
    return (v >> 4) * 10 + (v & 15);
}

std::string Lang(uint16_t code)
{
    return code ? std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} : std::string();
}

TTitleRead ReadTitle(const std::string& volume)
{
    TTitleRead t;
    dvd_reader_t* dvd = DVDOpen(volume.c_str());
    if (!dvd)
        return t;
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ifo_handle_t* vts = ifoOpen(dvd, 1);
    dvd_file_t* vobs = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
    if (vmg && vts && vobs && vmg->tt_srpt && vts->vts_ptt_srpt && vts->vts_pgcit) {
        t.Opened = true;
        t.Titles = vmg->tt_srpt->nr_of_srpts;
        const ttu_t& title = vts->vts_ptt_srpt->title[0];
        t.Chapters = title.nr_of_ptts;
        for (int k = 0; k < title.nr_of_ptts; ++k) {
            const pgc_t* pgc = vts->vts_pgcit->pgci_srp[title.ptt[k].pgcn - 1].pgc;
            const int cell = pgc->program_map[title.ptt[k].pgn - 1];
            unsigned char block[DVD_VIDEO_LB_LEN];
            if (DVDReadBlocks(vobs, static_cast<int>(pgc->cell_playback[cell - 1].first_sector), 1, block) != 1)
                continue;
            pci_t pci;
            navRead_PCI(&pci, block + 0x2d);
            t.ChapterStartPtm.push_back(pci.pci_gi.vobu_s_ptm);
        }
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[0].pgc;
        const dvd_time_t& d = pgc->playback_time;
        const int fps = (d.frame_u >> 6) == 1 ? 25 : 30;
        t.LengthFrames = (Bcd(d.hour) * 3600 + Bcd(d.minute) * 60 + Bcd(d.second)) * fps + Bcd(d.frame_u & 0x3F);
        const vtsi_mat_t* m = vts->vtsi_mat;
        for (int i = 0; i < m->nr_of_vts_subp_streams; ++i)
            t.SubtitleLanguages.push_back(Lang(m->vts_subp_attr[i].lang_code));
        for (int i = 0; i < m->nr_of_vts_audio_streams; ++i)
            t.AudioLanguages.push_back(Lang(m->vts_audio_attr[i].lang_code));
    }
    if (vobs)
        DVDCloseFile(vobs);
    if (vts)
        ifoClose(vts);
    if (vmg)
        ifoClose(vmg);
    DVDClose(dvd);
    return t;
}

// Files and folders of dir other than the ones named.
std::vector<std::string> Others(const std::string& dir, const std::vector<std::string>& keep)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), n) == keep.end())
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string CliAuthor(const std::string& configHome, const std::string& args, int* status)
{
    return fwtest::Run("XDG_CONFIG_HOME=" + Quote(configHome) + " " + Quote(CliPath()) + " author " + args + " 2>&1", status);
}

} // namespace

TEST(AuthorTexts, ChapterTimesAndSubtitleFilesFollowTheFrames)
{
    struct TCase {
        double Fps;
        std::vector<int64_t> Chapters;
        const char* Times;
    };
    // From the first chapter on; each time is its frame's presentation time, rounded to the ms.
    const TCase cases[] = {
        {25.0, {12, 12 + 150, 12 + 3000}, "0:00:00.000,0:00:06.000,0:02:00.000"},
        {30000.0 / 1001.0, {0, 15, 45, 107892}, "0:00:00.000,0:00:00.501,0:00:01.502,0:59:59.996"},
        {24000.0 / 1001.0, {0, 1}, "0:00:00.000,0:00:00.042"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChapterTimes(c.Chapters, c.Fps), c.Times) << c.Fps;

    // Language 2 has one text: its file has one entry, numbered 1. Times count from the title's
    // first frame (10), each subtitle shown to the end of its last frame; a blank line inside a
    // text would end the entry, so it is dropped.
    const std::vector<TAuthorSubtitle> subs = {
        {20, 69, {"one\r\n\r\ntwo", ""}},
        {100, 124, {"  ", "zwei"}},
        {5, 9, {"before the title", "davor"}},
    };
    EXPECT_EQ(SpumuxSubtitleFile(subs, 0, 10, 25.0), "1\r\n00:00:00,400 --> 00:00:02,400\r\none\r\ntwo\r\n\r\n");
    EXPECT_EQ(SpumuxSubtitleFile(subs, 1, 10, 25.0), "1\r\n00:00:03,600 --> 00:00:04,600\r\nzwei\r\n\r\n");
    EXPECT_EQ(SpumuxSubtitleFile({{0, 1, {"", ""}}}, 0, 0, 25.0), "");
}

TEST(AuthorTexts, ControlFilesEscapeWhatTheyQuote)
{
    TAuthorSettings settings;
    settings.Colour = 0xFFC000;
    settings.FontSize = 16;
    const std::string spu = SpumuxXml("/tmp/a&b \"c\"/<s>.srt", "/fonts/x'y.ttf", settings, 720, 480, 30000.0 / 1001.0);
    EXPECT_NE(spu.find("filename=\"/tmp/a&amp;b &quot;c&quot;/&lt;s&gt;.srt\""), std::string::npos) << spu;
    EXPECT_NE(spu.find("font=\"/fonts/x&apos;y.ttf\""), std::string::npos) << spu;
    EXPECT_NE(spu.find("fill-color=\"#FFC000\""), std::string::npos) << spu;
    EXPECT_NE(spu.find("fontsize=\"32.0\""), std::string::npos) << spu;
    // Inside the title-safe area: a tenth of the picture from each edge.
    EXPECT_NE(spu.find("left-margin=\"72\" right-margin=\"72\" top-margin=\"48\" bottom-margin=\"48\""),
              std::string::npos) << spu;
    EXPECT_NE(spu.find("movie-fps=\"29.970\""), std::string::npos) << spu;

    const std::string dvd = DvdauthorXml("/w/t&t.mpg", "0:00:00.000,0:00:04.800", true, false, true, "fr", {"en", "de"});
    EXPECT_NE(dvd.find("<vob file=\"/w/t&amp;t.mpg\" chapters=\"0:00:00.000,0:00:04.800\"/>"), std::string::npos) << dvd;
    EXPECT_NE(dvd.find("<audio lang=\"fr\"/>"), std::string::npos) << dvd;
    EXPECT_LT(dvd.find("<subpicture lang=\"en\"/>"), dvd.find("<subpicture lang=\"de\"/>")) << dvd;
    EXPECT_NE(dvd.find("<video format=\"pal\" aspect=\"4:3\"/>"), std::string::npos) << dvd;
}

// The whole chain on material shaped like a user's: 24 s of PAL MPEG-2 with AC-3 with two cut
// sequences, authored as it is (the cut's parts as chapters), then cut by Save Output Files and
// given five chapters and subtitles in two languages.
TEST(AuthorStory, CutProjectWithChaptersAndTwoLanguagesBecomesAPlayableVolume)
{
    TTempDir dir;
    const std::string video = MakeFixture("author_story.m2v",
                                          "-f lavfi -i testsrc=size=720x576:rate=25 -t 24 -c:v mpeg2video -b:v 3M "
                                          "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video");
    const std::string audio =
        MakeFixture("author_story.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 24 -c:a ac3 -b:a 192k");
    fs::copy_file(video, dir.Path("film.m2v"));
    fs::copy_file(audio, dir.Path("film.ac3"));

    // The newest compilation is noted in the test's own settings folder, never the user's.
    const TEnvironment config("XDG_CONFIG_HOME", dir.Path("config"));
    TProjectMaker s;
    ASSERT_TRUE(s->OpenFiles(dir.Path("film.m2v")).Ok);
    ASSERT_TRUE(s->VideoOpen() && s->AudioOpen());
    TEditOptions options = s->EditOptions();
    options.EditInTrimMode = true;
    options.OpenPostEdit = true;
    s->SetEditOptions(options);
    for (auto [from, to] : {std::pair<int64_t, int64_t>{120, 240}, {360, 432}}) {
        s->SetTimelinePosition(from);
        ASSERT_TRUE(s->MarkCutStart().Ok);
        s->SetTimelinePosition(to);
        ASSERT_TRUE(s->MarkCutEnd().Ok);
        ASSERT_TRUE(s->SaveCut().Ok);
    }
    // The project with its cut sequences authors to the cut, each kept part a chapter; the cut
    // list and its marks stay as they were, ready for Save Output Files.
    EXPECT_TRUE(s->CommandStates().Enabled(TCommandId::AuthorDvd));
    const TModifiedMarks marks = s->ModifiedMarks();
    TAuthorSettings settings;
    settings.AudioLanguage = "fr";
    s->SetAuthorSettings(settings);
    TAuthorRequest cutRequest;
    cutRequest.Target = dir.Path("cut DVD");
    ASSERT_TRUE(s->AuthorDvd(cutRequest).Ok) << s->LastAuthoring().Message;
    EXPECT_EQ(s->CutTable().Rows().size(), 2u);
    EXPECT_EQ(s->ModifiedMarks(), marks);
    EXPECT_EQ(s->VideoName(), dir.Path("film.m2v"));
    int status = 0;
    std::string out;
    s.Prompt.SaveName = dir.Path("film_Trimmed.m2v");
    s->SaveEdits();
    ASSERT_EQ(s->VideoName(), dir.Path("film_Trimmed.m2v"));
    ASSERT_TRUE(s->AudioOpen());
    const int64_t cutFrames = s->FrameCount();
    ASSERT_GT(cutFrames, 300);
    ASSERT_LT(cutFrames, 600);
    {
        // The same segments as Save Output Files settled them: three parts of the trim.
        std::vector<int64_t> partStarts;
        int64_t frame = 0;
        for (const TCuttingPoint& p : s->LastSavedSegments()) {
            partStarts.push_back(frame);
            frame += p.CutEnd - p.CutStart + 1;
        }
        ASSERT_EQ(partStarts.size(), 3u);
        ASSERT_EQ(frame, cutFrames);
        const TTitleRead t = ReadTitle(dir.Path("cut DVD"));
        ASSERT_TRUE(t.Opened);
        ASSERT_EQ(t.Chapters, 3);
        ASSERT_EQ(t.ChapterStartPtm.size(), 3u);
        for (size_t k = 1; k < 3; ++k)
            EXPECT_EQ(t.ChapterStartPtm[k] - t.ChapterStartPtm[0], partStarts[k] * 3600) << k;
        EXPECT_EQ(t.LengthFrames, cutFrames);
        EXPECT_TRUE(t.SubtitleLanguages.empty());
        fs::remove_all(dir.Path("cut DVD"));
    }
    EXPECT_TRUE(s->CommandStates().Enabled(TCommandId::AuthorDvd));

    // Four chapter points beside the automatic one, spread over the cut.
    const std::vector<int64_t> starts = VobuStarts(*s);
    ASSERT_GT(starts.size(), 20u);
    std::vector<int64_t> chapters{s->ChapterTable().Rows().front().Frame};
    for (int k = 1; k <= 4; ++k) {
        const int64_t f = starts[starts.size() * k / 5];
        s->SetTimelinePosition(f);
        ASSERT_TRUE(s->AddChapter().Ok) << f;
        chapters.push_back(f);
    }
    ASSERT_EQ(s->ChapterCount(), 5);
    // Subtitles inside the chapters, the second with a text in language 1 only, the third in
    // language 2 only; texts with what XML and SRT files must carry safely.
    Subtitle(*s, chapters[0] + 10, chapters[0] + 49, "Hello & <welcome>", "Hallo \"Welt\"");
    Subtitle(*s, chapters[1] + 5, chapters[1] + 30, "Line one\r\nline two", "");
    Subtitle(*s, chapters[2] + 5, chapters[2] + 30, "", "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_TRUE(s->SaveProject(dir.Path("film.pjz")).Ok);
    // The jacket pictures, saved by the Jacket page's command beside the project.
    fwtest::Run(Quote(CliPath()) + " jacket " + Quote(dir.Path("film.m2v") + ":0") + " -o " + Quote(dir.Root().string()), &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> jackets = Others(dir.Path("JACKET_P"), {});
    ASSERT_EQ(jackets.size(), 3u);

    out = CliAuthor(dir.Path("config"),
                                      Quote(dir.Path("film.pjz")) + " -o " + Quote(dir.Path("Holiday DVD")) + " --iso " +
                                          Quote(dir.Path("holiday.iso")) + " --title 'Holiday & Co' --languages fr,en,de --json",
                                      &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"subtitleLanguages\":[\"en\",\"de\"]"), std::string::npos) << out;

    for (const std::string& volume : {dir.Path("Holiday DVD"), dir.Path("holiday.iso")}) {
        SCOPED_TRACE(volume);
        const TTitleRead t = ReadTitle(volume);
        ASSERT_TRUE(t.Opened);
        EXPECT_EQ(t.Titles, 1);
        ASSERT_EQ(t.Chapters, 5);
        ASSERT_EQ(t.ChapterStartPtm.size(), 5u);
        // Each chapter starts on the VOBU whose first picture is its frame: 3600 ticks a frame.
        for (size_t k = 1; k < 5; ++k)
            EXPECT_EQ(t.ChapterStartPtm[k] - t.ChapterStartPtm[0], (chapters[k] - chapters[0]) * 3600) << k;
        EXPECT_EQ(t.LengthFrames, cutFrames - chapters[0]);
        EXPECT_EQ(t.SubtitleLanguages, (std::vector<std::string>{"en", "de"}));
        EXPECT_EQ(t.AudioLanguages, std::vector<std::string>{"fr"});
    }
    EXPECT_EQ(Others(dir.Path("Holiday DVD/JACKET_P"), {}), jackets);
    // The sub-picture units of each language stand at its subtitles' first frames, counted from
    // the title's first picture: stream 0x20 has subtitles 1 and 2, 0x21 subtitles 1 and 3.
    const std::string probe = fwtest::Run("ffprobe -v error -show_entries packet=stream_index,pts_time "
                                          "-show_entries stream=index,id,codec_type -of csv=p=0 " +
                                          Quote(dir.Path("Holiday DVD/VIDEO_TS/VTS_01_1.VOB")));
    std::map<std::string, std::string> streamIds;   // index -> id of the subtitle streams
    std::string videoIndex;
    std::map<std::string, std::vector<double>> times;
    {
        std::istringstream lines(probe);
        std::string line;
        static const std::regex streamLine(R"(^(\d+),(video|subtitle),(0x[0-9a-f]+),?$)");
        static const std::regex packetLine(R"(^(\d+),([0-9.]+)$)");
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, streamLine)) {
                if (m[2] == "video")
                    videoIndex = m[1];
                else
                    streamIds[m[1]] = m[3];
            } else if (std::regex_match(line, m, packetLine)) {
                times[m[1]].push_back(std::stod(m[2]));
            }
        }
    }
    ASSERT_FALSE(times[videoIndex].empty()) << probe;
    const double titleStart = *std::min_element(times[videoIndex].begin(), times[videoIndex].end());
    std::map<std::string, std::vector<int64_t>> subtitleFrames;   // by stream id
    for (const auto& [index, id] : streamIds) {
        for (double t : times[index])
            subtitleFrames[id].push_back(std::llround((t - titleStart) * 25.0));
    }
    const int64_t f1 = chapters[0] + 10 - chapters[0], f2 = chapters[1] + 5 - chapters[0], f3 = chapters[2] + 5 - chapters[0];
    EXPECT_EQ(subtitleFrames["0x20"], (std::vector<int64_t>{f1, f2})) << probe;
    EXPECT_EQ(subtitleFrames["0x21"], (std::vector<int64_t>{f1, f3})) << probe;
    // The newest compilation is the new volume, and the player runs through its title.
    const TIniFile compilation(dir.Path("config/discwright/discwright.ini"));
    EXPECT_EQ(compilation.ReadString("Settings", "PathOut", ""), dir.Path("Holiday DVD"));
    const std::string played = fwtest::Run(Quote(CliPath()) + " dvd " + Quote(dir.Path("Holiday DVD")) + " --until stop 2>&1", &status);
    EXPECT_EQ(status, 0) << played;
    EXPECT_NE(played.find("title 1 chapters 5"), std::string::npos) << played;
    EXPECT_NE(played.find("chapter 5"), std::string::npos) << played;
    EXPECT_NE(played.find("subpicture 0"), std::string::npos) << played;
    // Nothing but the volume, the image, the project's files and the settings folder.
    EXPECT_EQ(Others(dir.Root().string(), {"film.m2v", "film.ac3", "film.frx", "film.ac3.frx", "film_Trimmed.m2v",
                                           "film_Trimmed.ac3", "film_Trimmed.frx", "film_Trimmed.ac3.frx",
                                           "film.pjz", "film_Trimmed.bst", "config", "JACKET_P"}),
              (std::vector<std::string>{"Holiday DVD", "holiday.iso"}));
    EXPECT_TRUE(fs::is_directory(dir.Path("Holiday DVD/AUDIO_TS")));
}

namespace {

// A small project with subtitles in both languages, saved once for the failure tests.
std::string SmallProject(const TTempDir& dir)
{
    const std::string video = MakeFixture("author_small.m2v",
                                          "-f lavfi -i testsrc=size=720x576:rate=25 -t 4 -c:v mpeg2video -b:v 2M "
                                          "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -f mpeg2video");
    const std::string audio = MakeFixture("author_small.mp2", "-f lavfi -i sine=sample_rate=48000 -t 4 -c:a mp2 -b:a 192k -f mp2");
    fs::copy_file(video, dir.Path("small.m2v"));
    fs::copy_file(audio, dir.Path("small.mpa"));
    TProjectMaker s;
    EXPECT_TRUE(s->OpenFiles(dir.Path("small.m2v")).Ok);
    Subtitle(*s, 20, 50, "one", "eins");
    EXPECT_TRUE(s->SaveProject(dir.Path("small.pjz")).Ok);
    return dir.Path("small.pjz");
}

// A tool folder with the real tools, but name replaced by script (or missing when script is "").
std::string ToolFolder(const TTempDir& dir, const std::string& name, const std::string& script)
{
    const std::string folder = dir.Path("tools-" + name + "-" + std::to_string(std::hash<std::string>{}(script)));
    fs::create_directories(folder);
    for (const char* t : {ToolMplex, ToolSpumux, ToolDvdauthor, ToolImage}) {
        const std::string target = (fs::path(folder) / t).string();
        if (t == name) {
            if (!script.empty()) {
                std::ofstream(target) << "#!/bin/sh\n" << script << "\n";
                fs::permissions(target, fs::perms::owner_all);
            }
        } else {
            const std::string real = FindTool(t, "");
            EXPECT_FALSE(real.empty()) << t;
            fs::create_symlink(real, target);
        }
    }
    return folder;
}

} // namespace

TEST(AuthorTools, EachToolMissingFailingOrKilledLeavesNothingAndSaysWhich)
{
    TTempDir dir;
    const std::string project = SmallProject(dir);
    const std::vector<std::string> before = Others(dir.Root().string(), {});
    struct TBehaviour {
        const char* Script;
        const char* Told;
    };
    const TBehaviour behaviours[] = {
        {"", "was not found"},
        {"echo 'cannot read the input' >&2\nexit 3", "failed with exit status 3: cannot read the input"},
        {"kill -KILL $$", "was killed by signal 9"},
    };
    for (const char* tool : {ToolMplex, ToolSpumux, ToolDvdauthor, ToolImage}) {
        for (const TBehaviour& b : behaviours) {
            SCOPED_TRACE(std::string(tool) + " / " + b.Told);
            const std::string tools = ToolFolder(dir, tool, b.Script);
            int status = 0;
            const std::string out = CliAuthor(dir.Path("config"),
                                              Quote(project) + " -o " + Quote(dir.Path("vol")) + " --iso " +
                                                  Quote(dir.Path("vol.iso")) + " --tools " + Quote(tools),
                                              &status);
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("The authoring program " + std::string(tool) + " " + b.Told), std::string::npos) << out;
            fs::remove_all(tools);
            EXPECT_EQ(Others(dir.Root().string(), {}), before);
            EXPECT_FALSE(fs::exists(dir.Path("config/discwright/discwright.ini")));
        }
    }
}

TEST(AuthorTools, RefusalsLeaveEverythingAsItWasAndAVolumeIsReplacedOnlyWhenAsked)
{
    TTempDir dir;
    const std::string project = SmallProject(dir);
    fs::create_directories(dir.Path("vol/VIDEO_TS"));
    WriteFile(dir.Path("vol/VIDEO_TS/VIDEO_TS.IFO"), {1, 2, 3});
    WriteFile(dir.Path("other.iso"), {4, 5});
    int status = 0;
    std::string out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("vol")), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("exists already and is not replaced"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dir.Path("vol/VIDEO_TS/VIDEO_TS.IFO")), (Bytes{1, 2, 3}));
    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("new")) + " --iso " +
                                            Quote(dir.Path("other.iso")), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_FALSE(fs::exists(dir.Path("new")));
    EXPECT_EQ(ReadFile(dir.Path("other.iso")), (Bytes{4, 5}));
    // A folder that is not a volume is never replaced, not even when asked.
    fs::create_directories(dir.Path("notes"));
    WriteFile(dir.Path("notes/todo.txt"), {7});
    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("notes")) + " -y", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(ReadFile(dir.Path("notes/todo.txt")), Bytes{7});

    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("vol")) + " -y --languages en,de,fr", &status);
    ASSERT_EQ(status, 0) << out;
    const TTitleRead t = ReadTitle(dir.Path("vol"));
    ASSERT_TRUE(t.Opened);
    EXPECT_EQ(t.SubtitleLanguages, (std::vector<std::string>{"de", "fr"}));
    // Nor a volume folder that holds the project's own files (the folder of the project, named
    // with a trailing separator), nor an image where the volume goes.
    fs::create_directories(dir.Path("VIDEO_TS"));
    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Root().string() + "/") + " -y", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("holds the files the volume is made from"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir.Path("small.m2v")));
    fs::remove(dir.Path("VIDEO_TS"));
    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("vol4")) + " --iso " +
                                            Quote(dir.Path("vol4/")), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_FALSE(fs::exists(dir.Path("vol4")));
    // WAV audio has no place on a DVD as it is.
    const std::string wav = MakeFixture("author_small.wav", "-f lavfi -i sine=sample_rate=48000 -t 4 -c:a pcm_s16le");
    fs::copy_file(wav, dir.Path("small.wav"));
    std::ofstream(dir.Path("wav.pjz"), std::ios::binary)
        << dir.Path("small.m2v") << "\r\n" << dir.Path("small.wav") << "\r\n[NoSubtitles]\r\n0\r\n0\r\n0\r\n";
    out = CliAuthor(dir.Path("config"), Quote(dir.Path("wav.pjz")) + " -o " + Quote(dir.Path("vol3")), &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("A WAV audio file cannot go on a DVD as it is"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir.Path("vol3")));
    // Codes dvdauthor cannot take are refused before anything runs.
    out = CliAuthor(dir.Path("config"), Quote(project) + " -o " + Quote(dir.Path("vol2")) + " --languages en,\"de\\\",x\"", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("is not a two-letter ISO 639 code"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir.Path("vol2")));
}

TEST(AuthorTools, InterruptingTheCommandStopsTheToolAndRemovesTheWorkFolder)
{
    TTempDir dir;
    const std::string project = SmallProject(dir);
    const std::vector<std::string> before = Others(dir.Root().string(), {});
    // dvdauthor says it has begun, then waits to be stopped.
    const std::string mark = dir.Path("dvdauthor-started");
    const std::string tools = ToolFolder(dir, ToolDvdauthor, "touch " + Quote(mark) + "\nexec sleep 600");
    int status = 0;
    const std::string out = fwtest::Run(
        "XDG_CONFIG_HOME=" + Quote(dir.Path("config")) + " " + Quote(CliPath()) + " author " + Quote(project) +
            " -o " + Quote(dir.Path("vol")) + " --tools " + Quote(tools) + " 2>&1 & pid=$!; i=0; "
            "while [ ! -e " + Quote(mark) + " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; "
            "kill -INT $pid; wait $pid; echo \"status $?\"",
        &status);
    EXPECT_NE(out.find("interrupted: no volume written"), std::string::npos) << out;
    EXPECT_NE(out.find("status 1"), std::string::npos) << out;
    fs::remove(mark);
    fs::remove_all(tools);
    EXPECT_EQ(Others(dir.Root().string(), {}), before);
}

// The chapter times reach dvdauthor as milliseconds; at 29.97 frames per second they fall between
// two ticks of the frame clock, and each chapter must still start on the VOBU of its own frame.
TEST(AuthorChain, ChaptersStartOnTheVobusOfTheirFramesAtEachFrameRate)
{
    struct TCase {
        const char* Name;
        const char* Args;
        double Fps;
        int Height;
        uint32_t TicksPerFrame;
    };
    const TCase cases[] = {
        {"pal", "testsrc=size=720x576:rate=25", 25.0, 576, 3600},
        {"ntsc", "testsrc=size=720x480:rate=30000/1001", 30000.0 / 1001.0, 480, 3003},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string video = MakeFixture(std::string("author_chain_") + c.Name + ".m2v",
                                              std::string("-f lavfi -i ") + c.Args +
                                                  " -t 12 -c:v mpeg2video -b:v 3M -g 12 -bf 2 -flags +cgop "
                                                  "-sc_threshold 1000000000 -aspect 4:3 -f mpeg2video");
        const std::string audio = MakeFixture("author_chain.ac3", "-f lavfi -i sine=sample_rate=48000 -t 12 -c:a ac3");
        TAuthorJob job;
        job.Video = video;
        job.Audio = audio;
        job.FrameRate = c.Fps;
        job.Height = c.Height;
        // Chapters on some of the I-frames that start groups of pictures (ffprobe tells them).
        const std::string types = fwtest::Run("ffprobe -v error -select_streams v -show_entries frame=pict_type "
                                              "-of csv=p=0 " + Quote(video));
        std::vector<int64_t> iFrames;
        int64_t n = 0;
        std::istringstream lines(types);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0])))
                continue;   // the lines of side data between the frames
            if (line[0] == 'I')
                iFrames.push_back(n);
            ++n;
        }
        ASSERT_GT(iFrames.size(), 20u) << types;
        for (size_t k : {0, 1, 3, 7, 12, 19})
            job.Chapters.push_back(iFrames[k]);
        job.Target = dir.Path("volume");
        job.Title = c.Name;
        TToolProcess runner;
        const TAuthorResult result = AuthorDvd(job, TAuthorSettings{}, runner, nullptr, nullptr, nullptr);
        ASSERT_TRUE(result.Ok) << result.Message;
        const TTitleRead t = ReadTitle(job.Target);
        ASSERT_TRUE(t.Opened);
        ASSERT_EQ(t.Chapters, static_cast<int>(job.Chapters.size())) << result.Chapters;
        ASSERT_EQ(t.ChapterStartPtm.size(), job.Chapters.size()) << result.Chapters;
        for (size_t k = 1; k < job.Chapters.size(); ++k)
            EXPECT_EQ(t.ChapterStartPtm[k] - t.ChapterStartPtm[0], job.Chapters[k] * c.TicksPerFrame) << k;
    }
}

namespace {

class TRecordingProgress : public TProgress {
public:
    void ShowProgress() override {}
    void ResetProgress() override {}
    void SetProgressTotal(int64_t total) override { Total = total; }
    bool StepProgress(int64_t position) override
    {
        Positions.push_back(position);
        return false;
    }
    int ProgressMessage(int, const std::string& text) override
    {
        Captions.push_back(text);
        return 0;
    }
    void HideProgress() override {}
    int64_t Total = 0;
    std::vector<int64_t> Positions;
    std::vector<std::string> Captions;
};

} // namespace

TEST(AuthorChain, ProgressFollowsTheToolsToTheEnd)
{
    TTempDir dir;
    TAuthorJob job;
    job.Video = MakeFixture("author_small.m2v",
                            "-f lavfi -i testsrc=size=720x576:rate=25 -t 4 -c:v mpeg2video -b:v 2M "
                            "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -f mpeg2video");
    job.Audio = MakeFixture("author_small.mp2", "-f lavfi -i sine=sample_rate=48000 -t 4 -c:a mp2 -b:a 192k -f mp2");
    job.Chapters = {0};
    job.Subtitles = {{10, 40, {"one", "eins"}}, {50, 90, {"two", ""}}};
    job.GopCount = 10;
    job.Target = dir.Path("volume");
    job.Iso = dir.Path("volume.iso");
    TRecordingProgress progress;
    TToolProcess runner;
    const TAuthorResult result = AuthorDvd(job, TAuthorSettings{}, runner, &progress, nullptr, nullptr);
    ASSERT_TRUE(result.Ok) << result.Message;
    EXPECT_EQ(progress.Captions, (std::vector<std::string>{"Running mplex", "Running spumux", "Running spumux",
                                                          "Running dvdauthor", "Running genisoimage"}));
    // Five steps of a hundred; every step moves forward and the last one ends the bar.
    EXPECT_EQ(progress.Total, 500);
    ASSERT_FALSE(progress.Positions.empty());
    const auto back = std::is_sorted_until(progress.Positions.begin(), progress.Positions.end());
    EXPECT_TRUE(back == progress.Positions.end()) << *(back - 1) << " then " << *back;
    EXPECT_EQ(progress.Positions.back(), 500);
    // Within the steps, not only at their ends: the tools' own reports moved the bar.
    EXPECT_TRUE(std::any_of(progress.Positions.begin(), progress.Positions.end(), [](int64_t p) { return p % 100 != 0; }));
    EXPECT_EQ(ReadTitle(job.Iso).SubtitleLanguages, (std::vector<std::string>{"en", "de"}));
}
