// The Author DVD command at the window, driven by its button: off until a video is open, the
// progress panel while the authoring tools run, its Cancel leaving no volume, and a finished
// volume that the DVD player window plays with the subtitles drawn over the picture.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "FindControl.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "author/ToolRunner.h"
#include "core/IniFile.h"
#include "gui/options/DvdOptionsPage.h"
#include "gui/dvd/DvdPlayerWindow.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/common/ProgressPanel.h"
#include "gui/pages/ProjectPage.h"
#include "gui/pages/SubtitlePage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Waits, pumping the window's events, until done() holds; false after a generous time.
template <class F> bool WaitFor(F done)
{
    for (int i = 0; i < 1200 && !done(); ++i)
        QTest::qWait(50);
    return done();
}

void Type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

} // namespace

TEST(AuthorWindow, AuthorDvdButtonWritesTheVolumeWithProgressAndCancelLeavesNothing)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    // The newest compilation goes to the test's settings folder; the player's sound to the
    // silent sink that keeps the clock.
    const std::string config = f.Dir.Path("config");
    const TScopedEnvironment environment({{"XDG_CONFIG_HOME", config}, {"FW_AUDIO_SINK", "fakesink sync=true"}});
    TEditorSession& s = *f.Window->Session;
    QToolButton* author = Button(*f.Window, "btAuthorDVD");
    EXPECT_FALSE(author->isEnabled());

    // Three seconds of PAL video with MPEG audio and a subtitle in both languages.
    const std::string video = MakeFixture("author-window.m2v",
                                          "-f lavfi -i testsrc2=size=720x576:rate=25 -t 3 -c:v mpeg2video -b:v 3M -g 12 "
                                          "-bf 2 -flags +cgop -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video");
    const std::string audio =
        MakeFixture("author-window.mpa", "-f lavfi -i sine=sample_rate=48000:duration=3 -c:a mp2 -b:a 192k -f mp2");
    fs::copy_file(video, f.Dir.Path("trip.m2v"));
    fs::copy_file(audio, f.Dir.Path("trip.mpa"));
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    s.OpenFiles(f.Dir.Path("trip.m2v"));
    ASSERT_TRUE(opened.wait(60000));
    ASSERT_TRUE(s.VideoOpen());
    EXPECT_TRUE(author->isEnabled());
    // A subtitle from frame 10 to 60 in both languages, by the Subtitles page's buttons.
    TSubtitlePage& subtitles = *Control<TSubtitlePage>(*f.Window, "SubtitleTab");
    QTabWidget& pages = *Control<QTabWidget>(*f.Window, "PageControl");
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, &subtitles));
    ASSERT_TRUE(s.SetTimelinePosition(10).Ok);
    ASSERT_TRUE(Button(subtitles, "btSubtitleStart")->isEnabled());
    Click(Button(subtitles, "btSubtitleStart"));
    ASSERT_TRUE(s.SetTimelinePosition(60).Ok);
    ASSERT_TRUE(Button(subtitles, "btSubtitleEnd")->isEnabled());
    Click(Button(subtitles, "btSubtitleEnd"));
    QTest::keyClicks(Control<QPlainTextEdit>(subtitles, "Sub1Edit"), "HELLO");
    QTest::keyClicks(Control<QPlainTextEdit>(subtitles, "Sub2Edit"), "HALLO");
    ASSERT_TRUE(Button(subtitles, "btSaveSubtitle")->isEnabled());
    Click(Button(subtitles, "btSaveSubtitle"));
    ASSERT_EQ(s.SubtitleCount(), 1);
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, Control<TProjectPage>(*f.Window, "ProjectTab")));

    // The options: language codes and a tool folder whose dvdauthor waits until it is stopped.
    TDvdOptionsPage& options = *Control<TDvdOptionsPage>(*f.Window, "DVDOptionsTab");
    Type(Control<QLineEdit>(options, "DVDAudioLanguage"), "fr");
    Type(Control<QLineEdit>(options, "DVDSubtitleLanguage1"), "en");
    Type(Control<QLineEdit>(options, "DVDSubtitleLanguage2"), "de");
    const std::string tools = f.Dir.Path("tools");
    fs::create_directories(tools);
    for (const char* t : {"mplex", "spumux", "genisoimage"})
        fs::create_symlink(FindTool(t, ""), tools + "/" + t);
    std::ofstream(tools + "/dvdauthor") << "#!/bin/sh\necho 'STAT: VOBU 1 at 0MB, 1 PGCs' >&2\nexec sleep 600\n";
    fs::permissions(tools + "/dvdauthor", fs::perms::owner_all);
    Type(Control<QLineEdit>(options, "DVDAuthorTools"), QString::fromStdString(tools));

    // A folder name with a comma, which an INI reader must not split into a list.
    f.Prompt.Folder = f.Dir.Path("out, first");
    fs::create_directories(f.Prompt.Folder);
    TProgressPanel& panel = *Control<TProgressPanel>(*f.Window, "ProjectProgressPanel");
    Click(author);
    ASSERT_TRUE(WaitFor([&] { return Control<QLabel>(panel, "ProjectProgressMessage")->text().contains("dvdauthor"); }))
        << S(Control<QLabel>(panel, "ProjectProgressMessage")->text());
    EXPECT_TRUE(s.Busy());
    EXPECT_FALSE(author->isEnabled());
    QPushButton* cancel = Control<QPushButton>(panel, "btCancelProgress");
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::CancelOperation));
    Click(cancel);
    // The cancel is asked once: the button follows the session's state until the run ends.
    EXPECT_EQ(cancel->isEnabled(), s.CommandStates().Enabled(TCommandId::CancelOperation));
    EXPECT_FALSE(cancel->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !s.Busy(); }));
    EXPECT_TRUE(fs::is_empty(f.Prompt.Folder));
    EXPECT_FALSE(s.LastAuthoring().Ok);
    EXPECT_FALSE(fs::exists(config + "/discwright/discwright.ini"));
    EXPECT_TRUE(author->isEnabled());

    // With the real tools (from PATH) the volume is written and becomes the newest compilation.
    Type(Control<QLineEdit>(options, "DVDAuthorTools"), "");
    f.Prompt.Shown.clear();
    Click(author);
    ASSERT_TRUE(WaitFor([&] { return !s.Busy(); }));
    const std::string volume = f.Prompt.Folder + "/trip_DVD";
    ASSERT_TRUE(s.LastAuthoring().Ok) << s.LastAuthoring().Message;
    EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"info: DVD volume written: " + volume});
    EXPECT_EQ(TIniFile(config + "/discwright/discwright.ini").ReadString("Settings", "PathOut", ""), volume);
    EXPECT_EQ(S(TDvdPlayerWindow::NewestCompilation()), volume + "/VIDEO_TS/VIDEO_TS.IFO");
    EXPECT_EQ(f.Window->Settings.Value("DVDSubtitleLanguage2.Text"), "de");
    // Once more: the volume is there, and No keeps it as it is.
    const auto written = fs::last_write_time(volume + "/VIDEO_TS/VIDEO_TS.IFO");
    f.Prompt.Shown.clear();
    f.Prompt.Answer = false;
    Click(author);
    EXPECT_FALSE(s.Busy());
    EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"ask: The DVD volume " + volume + " exists already. Replace it?"});
    EXPECT_EQ(fs::last_write_time(volume + "/VIDEO_TS/VIDEO_TS.IFO"), written);
    f.Prompt.Answer = true;

    // The player draws the first language's text in the options' colour (white) near the
    // bottom while the subtitle stands (frames 10 to 60: 0.4 s to 2.44 s), and not before.
    TDvdPlayerWindow player;
    player.show();
    ASSERT_TRUE(player.OpenDVDVolume(QString::fromStdString(volume + "/VIDEO_TS/VIDEO_TS.IFO")));
    auto whiteRows = [&] {
        const QImage& pic = player.ShownPicture();
        int rows = 0;
        for (int y = pic.height() * 2 / 3; y < pic.height(); ++y) {
            int white = 0;
            for (int x = 0; x < pic.width(); ++x) {
                const QColor c = pic.pixelColor(x, y);
                // Video white (235 of 255) in all three channels.
                white += c.red() >= 225 && c.green() >= 225 && c.blue() >= 225;
            }
            rows += white > 8;
        }
        return rows;
    };
    player.PlayFor(200);
    const int before = whiteRows();
    player.PlayFor(1000);
    EXPECT_GT(whiteRows(), before + 5);
}
