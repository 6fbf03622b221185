// The DeMux button with the sources users have: a DVD's title list (length, chapters, audio
// streams and languages) and a program stream with several audio streams, the choices made in
// the window's prompt, nothing opened afterwards.

#include <gtest/gtest.h>

#include <QToolButton>
#include <QSignalSpy>
#include <filesystem>
#include <unistd.h>

#include "FindControl.h"
#include "UserInput.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/EditorSession.h"
#include "core/Messages.h"
#include "gui/main/EditsBinding.h"
#include "gui/pages/LogPage.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/ProjectPage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

struct TDemuxWindow : TTestWindow {
    TDemuxWindow() { EXPECT_TRUE(Activate()); }
    TEditorSession& Session() { return *Window->Session; }
    bool WaitForRun()
    {
        QSignalSpy ended(Part<TEditsBinding>(*Window), &TEditsBinding::OperationEnded);
        return ended.wait(60000);
    }
};

// A DVD of two titles in title sets of their own: 2 s with English and German AC-3 and chapters
// at 0 and 1 s, then 3 s with French AC-3 alone.
std::string TwoTitleDisc()
{
    return MakeDvdFixture("gui-two-title-disc", [](const TTempDir&) {
        const std::string first = MakeFixture(
            "gui-disc-title1.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                                   "-f lavfi -i sine=frequency=660:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a "
                                   "-target pal-dvd -g 10 -c:a ac3 -aspect 4:3");
        const std::string second = MakeFixture(
            "gui-disc-title2.mpg", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=990:sample_rate=48000 "
                                   "-t 3 -map 0:v -map 1:a -target pal-dvd -g 10 -c:a ac3 -aspect 4:3");
        return "export VIDEO_FORMAT=PAL && dvdauthor -o dvd -t -a ac3+en,ac3+de -c 0,1 -f " + Quote(first) +
               " && dvdauthor -o dvd -t -a ac3+fr -f " + Quote(second) + " && dvdauthor -o dvd -T";
    });
}

// A DVD of one title (4 s, AC-3 in English) with two sub-picture streams made by spumux, English
// with three subtitles and German with two.
std::string SubtitledDisc()
{
    return MakeDvdFixture(
        "gui-subtitled-disc",
        [](const TTempDir&) {
            const std::string plain = MakeFixture("gui-subtitled-plain.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
                                                                             "-i sine=sample_rate=48000 -t 4 -target pal-dvd "
                                                                             "-g 12 -c:a ac3 -aspect 4:3");
            auto xml = [](const std::vector<std::pair<const char*, const char*>>& spans) {
                std::string x = "<subpictures><stream>";
                for (const auto& [start, end] : spans)
                    x += std::string("<spu start=\"") + start + "\" end=\"" + end + "\" image=\"a.png\" transparent=\"000000\"/>";
                return x + "</stream></subpictures>";
            };
            const std::string one =
                xml({{"00:00:00.50", "00:00:01.20"}, {"00:00:01.60", "00:00:02.40"}, {"00:00:03.00", "00:00:03.50"}});
            const std::string two = xml({{"00:00:01.00", "00:00:02.00"}, {"00:00:02.50", "00:00:03.00"}});
            return "ffmpeg -nostdin -y -v error -f lavfi -i color=c=black:s=720x576 -vf "
                   "drawbox=x=200:y=450:w=300:h=40:color=white:t=fill -frames:v 1 -pix_fmt rgb24 a.png && echo '" + one +
                   "' > one.xml && echo '" + two + "' > two.xml && spumux -s 0 one.xml < " + Quote(plain) +
                   " > s0.mpg && spumux -s 1 two.xml < s0.mpg > s1.mpg && export VIDEO_FORMAT=PAL && dvdauthor -o dvd -t "
                   "-a ac3+en -s en,de -f s1.mpg && dvdauthor -o dvd -T";
        },
        "spumux/dvdauthor");
}

// Subtitle packet times of a file's first subtitle stream as ffprobe reads them.
std::string SubtitleTimes(const std::string& input)
{
    return Run("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time -of csv=p=0 " + Quote(input) +
               " 2>&1");
}

} // namespace

// VIDEO_TS.IFO (and the DVD folder itself) on the DeMux button: the titles are listed as Open
// lists them, the second title's audio is not asked for (it has one), the first one's is; the
// title comes out whole under the name given, and nothing is opened.
TEST(DemuxSourcesWindow, DvdTitleChosenFromTheTitleList)
{
    struct TCase {
        const char* Given; // below the copy of the disc
        std::deque<int> Choices;
        std::vector<std::string> Files;
        size_t Questions;
    };
    const std::vector<TCase> cases = {
        {"VIDEO_TS/VIDEO_TS.IFO", {0, 1}, {"out.m2v", "out_a2_de.ac3"}, 2},
        {"", {1}, {"out.ac3", "out.m2v"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Given);
        TDemuxWindow f;
        fs::copy(TwoTitleDisc(), f.Dir.Path("disc"), fs::copy_options::recursive);
        fs::create_directory(f.Dir.Path("made"));
        f.Prompt.Files = {{(fs::path(f.Dir.Path("disc")) / c.Given).string()}};
        f.Prompt.SaveName = f.Dir.Path("made/out.m2v");
        f.Prompt.Choices = c.Choices;
        Click(Button(*f.Window, "btDeMux"));
        ASSERT_TRUE(f.WaitForRun());
        ASSERT_EQ(f.Prompt.AllItems.size(), c.Questions);
        EXPECT_EQ(f.Prompt.AllItems[0], (std::vector<std::string>{"Title 1: 0:00:02, 2 chapters, Audio 1 [en], Audio 2 [de]",
                                                                   "Title 2: 0:00:03, 1 chapters, Audio 1 [fr]"}));
        if (c.Questions == 2) {
            EXPECT_EQ(f.Prompt.AllItems[1], (std::vector<std::string>{"Audio 1 [en]", "Audio 2 [de]"}));
        }
        EXPECT_EQ(f.Prompt.Proposed.back(), f.Dir.Path(c.Choices.front() == 0 ? "disc/title01" : "disc/title02"));
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(f.Dir.Path("made")))
            made.push_back(e.path().filename().string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.Files);
        EXPECT_FALSE(f.Session().VideoOpen());
        EXPECT_EQ(f.Session().LastDemux().Succeeded, 1);
    }
}

// A VOB as ffmpeg writes one, AC-3 0x80 beside MPEG audio 0xC0: the button asks which stream
// to take, listing them as the stream shows them, and writes that one as ffmpeg copies it; the
// question cancelled, nothing is written.
TEST(DemuxSourcesWindow, ProgramStreamWithSeveralAudioStreamsAsksWhichOne)
{
    const std::string vob = MakeFixture(
        "gui-vob-ac3-mp2.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                               "-f lavfi -i sine=frequency=660:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a "
                               "-c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob");
    TDemuxWindow f;
    f.Prompt.Files = {{vob}};
    f.Prompt.SaveName = f.Dir.Path("pick.m2v");
    f.Prompt.Choice = 1;
    Click(Button(*f.Window, "btDeMux"));
    ASSERT_TRUE(f.WaitForRun());
    EXPECT_EQ(f.Prompt.Items, (std::vector<std::string>{"Audio 1: AC-3 (0x80)", "Audio 2: MPEG audio (0xC0)"}));
    EXPECT_TRUE(fs::exists(f.Dir.Path("pick.m2v")));
    EXPECT_FALSE(fs::exists(f.Dir.Path("pick_a1.ac3")));
    ASSERT_TRUE(fs::exists(f.Dir.Path("pick_a2.mpa")));
    EXPECT_TRUE(ReadFile(f.Dir.Path("pick_a2.mpa")) == FfmpegCopy(f.Dir, vob, "0:i:0x1c0", "mp2"));
    EXPECT_FALSE(f.Session().VideoOpen());

    TDemuxWindow cancelled;
    cancelled.Prompt.Files = {{vob}};
    cancelled.Prompt.SaveName = cancelled.Dir.Path("none.m2v");
    cancelled.Prompt.Choice = -1;
    Click(Button(*cancelled.Window, "btDeMux"));
    EXPECT_EQ(cancelled.Prompt.AllItems.size(), 1u);
    EXPECT_FALSE(cancelled.Session().Busy());
    for (const char* name : {"none.m2v", "none_a1.ac3", "none_a2.mpa", "none.ac3"})
        EXPECT_FALSE(fs::exists(cancelled.Dir.Path(name))) << name;
}

// The Open button on the same VOB asks the same question, and the stream chosen is the audio that
// opens with the video.
TEST(DemuxSourcesWindow, OpenAsksWhichAudioStreamOfAProgramStreamOpensWithTheVideo)
{
    const std::string vob = MakeFixture(
        "gui-vob-ac3-mp2.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                               "-f lavfi -i sine=frequency=660:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a "
                               "-c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f vob");
    TDemuxWindow f;
    f.Prompt.Files = {{vob}};
    f.Prompt.SaveName = f.Dir.Path("open.m2v");
    f.Prompt.Choice = 0;
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_EQ(f.Prompt.Items, (std::vector<std::string>{"Audio 1: AC-3 (0x80)", "Audio 2: MPEG audio (0xC0)"}));
    EXPECT_TRUE(f.Session().VideoOpen());
    EXPECT_EQ(f.Session().AudioName(), f.Dir.Path("open_a1.ac3"));
    EXPECT_FALSE(fs::exists(f.Dir.Path("open_a2.mpa")));
}

// A title with subtitles, on the DeMux button and on Open: its sub-picture streams come out as
// VobSub pairs named by stream and language beside the video and audio, the log says which, and
// ffprobe reads every subtitle back at its time.
TEST(DemuxSourcesWindow, DvdTitleSubpicturesWrittenAsVobSubPairs)
{
    struct TCase {
        const char* Name;
        bool Open; // Open button, else DeMux
    };
    for (const TCase& c : {TCase{"demux", false}, TCase{"open", true}}) {
        SCOPED_TRACE(c.Name);
        TDemuxWindow f;
        fs::copy(SubtitledDisc(), f.Dir.Path("disc"), fs::copy_options::recursive);
        fs::create_directory(f.Dir.Path("made"));
        f.Prompt.Files = {{f.Dir.Path("disc/VIDEO_TS/VIDEO_TS.IFO")}};
        f.Prompt.SaveName = f.Dir.Path("made/out.m2v");
        if (c.Open) {
            QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
            Click(Button(*f.Window, "btOpenAudioVideo"));
            ASSERT_TRUE(opened.wait(60000));
            EXPECT_TRUE(f.Session().VideoOpen());
        } else {
            Click(Button(*f.Window, "btDeMux"));
            ASSERT_TRUE(f.WaitForRun());
            EXPECT_EQ(f.Session().LastDemux().Succeeded, 1);
        }
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(f.Dir.Path("made"))) {
            if (e.path().extension() != ".frx") // the opened video's and audio's indexes
                made.push_back(e.path().filename().string());
        }
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, (std::vector<std::string>{"out.ac3", "out.m2v", "out_s1_en.idx", "out_s1_en.sub", "out_s2_de.idx",
                                                  "out_s2_de.sub"}));
        const std::vector<std::string>& lines = Control<TLogPage>(*f.Window, "LogTab")->Lines();
        std::string log;
        for (const auto& line : lines)
            log += line + "\n";
        EXPECT_NE(log.find("Sub-pictures written: out_s1_en.idx/.sub, out_s2_de.idx/.sub"), std::string::npos) << log;
        EXPECT_EQ(SubtitleTimes(f.Dir.Path("made/out_s1_en.idx")), "0.500000\n1.600000\n3.000000\n");
        EXPECT_EQ(SubtitleTimes(f.Dir.Path("made/out_s2_de.idx")), "1.000000\n2.500000\n");
    }
}
