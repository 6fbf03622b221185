// The DVD player window on the offscreen platform, playing dvdauthor-made volumes with the
// navigator's clock driven by the test: menu buttons clicked on the picture, the remote's keys,
// the status and log texts, and the register and user operations views beside the player.

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "../FindControl.h"
#include "../ScriptedPrompt.h"
#include "../UserInput.h"
#include "DvdVolumes.h"
#include "TestSupport.h"
#include "core/Messages.h"
#include "gui/dvd/DvdAudioOutput.h"
#include "gui/dvd/DvdPlayerWindow.h"
#include "gui/dvd/DvdRegisterForm.h"
#include "gui/dvd/DvdUserOpsForm.h"
#include "PlayerTestApp.h"

namespace {

using namespace fw;
using namespace fwtest;

QString Ifo(const std::string& volume)
{
    return QString::fromStdString(volume + "/VIDEO_TS/VIDEO_TS.IFO");
}

// The controls the tests read most, by their names.
QLabel* Status(const TDvdPlayerWindow& w)
{
    return fwtest::Control<QLabel>(w, "StatusLabel");
}

QWidget* Video(const TDvdPlayerWindow& w)
{
    return fwtest::Control<QWidget>(w, "VideoWindow");
}

TDvdRegisterForm* Registers(const TDvdPlayerWindow& w)
{
    return fwtest::Control<TDvdRegisterForm>(w, "RegisterForm");
}

TDvdUserOpsForm* UserOps(const TDvdPlayerWindow& w)
{
    return fwtest::Control<TDvdUserOpsForm>(w, "UOPSForm");
}

QPoint ButtonCentre(const TDvdPlayerWindow& w, int button)
{
    return w.WidgetRect(w.Navigator().MenuButtons().at(button - 1)).center();
}

TEST(DvdPlayerWindow, MouseOnMenuButtonStartsItsTitle)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    EXPECT_EQ(w.Navigator().Domain(), dvd::DomainVmgMenu);
    EXPECT_EQ(Status(w)->text(), "Menu");
    ASSERT_EQ(w.Navigator().ButtonCount(), 2);
    // The menu's still picture is decoded and stands at 4:3 in the middle of the video area.
    EXPECT_GT(w.PicturesDecoded(), 0u);
    EXPECT_EQ(w.PictureRect(), QRect(62, 0, 372, 279));
    // The dialogue's registers are shown before the button is pressed, so that the log says
    // what the button's command changed.
    Registers(w)->ReadAllRegisters();

    // The lower button's place on the picture (its rectangle is (100,200)-(300,250) in the menu).
    const QPoint p = ButtonCentre(w, 2);
    EXPECT_EQ(w.PicturePoint(p).y() / 10, 22);
    QTest::mouseMove(Video(w), p);
    EXPECT_EQ(w.Navigator().Button(), 2);
    EXPECT_EQ(Video(w)->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(Video(w), Qt::LeftButton, {}, p);
    QTest::mouseRelease(Video(w), Qt::LeftButton, {}, p);
    w.PlayFor(500);
    EXPECT_EQ(w.Navigator().Domain(), dvd::DomainTitle);
    EXPECT_EQ(w.Navigator().Title(), 2);
    EXPECT_EQ(Status(w)->text(), "T: 2  C: 1 /  1");
    Registers(w)->ReadAllRegisters();
    const QString log = w.LogText();
    EXPECT_TRUE(log.contains("Title Domain")) << log.toStdString();
    EXPECT_TRUE(log.contains("GPRM-1 set to 0x0002   (2)")) << log.toStdString();
    EXPECT_EQ(Control<QTableWidget>(w, "GPRMList")->item(1, 2)->text(), "0x0002   (2)");
    EXPECT_EQ(Control<QTableWidget>(w, "SPRMList")->item(4, 2)->text(), "2");

    // The title's cell still counts down on the time panel, a second for each second of the
    // still played on the clock.
    w.PlayFor(3000);
    EXPECT_EQ(Status(w)->text(), "Still On (3\")");
    const QString panel = Control<QLabel>(w, "TimeCodePanel")->text();
    ASSERT_TRUE(panel == "0:00:03;00" || panel == "0:00:02;00") << panel.toStdString();
    const int left = panel.mid(5, 2).toInt();
    w.PlayFor(1000);
    EXPECT_EQ(Control<QLabel>(w, "TimeCodePanel")->text(), QString::asprintf("0:00:%02d;00", left - 1));
}

// Whether the shown picture's pixel at (x, y) of the menu differs from the menu's plain background.
bool Lit(const TDvdPlayerWindow& w, int x, int y)
{
    const QImage& pic = w.ShownPicture();
    return pic.pixel(x, y) != pic.pixel(20, 20);
}

TEST(DvdPlayerWindow, SelectedButtonIsHighlightedExactlyOverItsRectangle)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    ASSERT_EQ(w.Navigator().ButtonCount(), 2);
    ASSERT_EQ(w.ShownPicture().size(), QSize(720, 576));
    for (int selected : {1, 2}) {
        QTest::mouseMove(Video(w), ButtonCentre(w, selected));
        ASSERT_EQ(w.Navigator().Button(), selected);
        for (int b : {1, 2}) {
            const dvd::TDvdButton& r = w.Navigator().MenuButtons().at(b - 1);
            const bool lit = b == selected;
            // Corners and centre inside; one pixel beyond each edge outside.
            for (auto [x, y] : {std::pair{r.X0, r.Y0}, {r.X1, r.Y1}, {(r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2}})
                EXPECT_EQ(Lit(w, x, y), lit) << "button " << b << " at " << x << "," << y;
            for (auto [x, y] : {std::pair{r.X0 - 1, r.Y0}, {r.X1 + 1, r.Y1}, {r.X0, r.Y0 - 1}, {r.X1, r.Y1 + 1}})
                EXPECT_FALSE(Lit(w, x, y)) << "button " << b << " at " << x << "," << y;
        }
    }
    // The highlight is spumux's red (select colour) over the blue menu.
    const QColor c = w.ShownPicture().pixelColor(200, 225);
    EXPECT_GT(c.red(), 150) << c.name().toStdString();
    EXPECT_LT(c.blue(), 100) << c.name().toStdString();
}

TEST(DvdPlayerWindow, SoundPlaysOnTheTestSinkAndPicturesFollowItsClock)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    EXPECT_TRUE(w.AudioOutput().Silent());
    w.PlayFor(1500);
    QTest::keyClick(&w, Qt::Key_1);
    QTest::keyClick(&w, Qt::Key_Return);
    ASSERT_EQ(w.Navigator().Title(), 1);
    // Real time from here: the player's own timer paces the title against the sink's clock.
    const int64_t position = w.AudioOutput().PositionMs();
    const int64_t heard = w.AudioOutput().FramesHeard();
    const uint64_t shown = w.Pacing().Shown;
    // Half a second of the title's sound heard and a dozen pictures shown; a busy machine may take
    // longer, the clock then waits for the pictures.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.AudioOutput().FramesHeard() > heard + 48000 / 2 && w.Pacing().Shown > shown + 12; }, 20000))
        << w.AudioOutput().FramesHeard() - heard << " frames heard, " << w.Pacing().Shown - shown << " pictures shown";
    EXPECT_GT(w.AudioOutput().PositionMs(), position + 500);
    EXPECT_GE(w.Pacing().FirstPictureMs, 0);
}

TEST(DvdPlayerWindow, TextsComeFromTheLanguagesPlayerSection)
{
    App();
    struct TCase {
        const char* File;
        const char* NextChapter;
        const char* Disc;
        const char* AcceptMouse;
    };
    const TCase cases[] = {
        {"German.lng", "Nächstes Kapitel", "Disc", "Mausklicks in DVD-Menüs zulassen"},
        {"French.lng", "Chapitre suivant", "Disque", "Autoriser les clics de souris dans les menus du DVD"},
        {"English.lng", "Next Chapter", "Disc", "Allow mouse clicks on DVD menus"},
        {"Missing.lng", "Next Chapter", "Disc", "Allow mouse clicks on DVD menus"},
    };
    for (const TCase& c : cases) {
        SetCurrentLanguageFile(std::string(FW_BIN_DIR) + "/" + c.File);
        TDvdPlayerWindow w;
        w.show();
        EXPECT_EQ(Button(w, "btDVDNextChapter")->toolTip(), QString::fromUtf8(c.NextChapter)) << c.File;
        EXPECT_EQ(Control<QAction>(w, "DVDMenus/mnuDVDDisc")->text(), QString::fromUtf8(c.Disc)) << c.File;
        EXPECT_EQ(Control<QCheckBox>(w, "DVDAcceptMouse")->text(), QString::fromUtf8(c.AcceptMouse)) << c.File;
        // The panels keep the player's own texts.
        EXPECT_EQ(Status(w)->text(), "No DVD Volume") << c.File;
    }
    SetCurrentLanguageFile("");
}

TEST(DvdPlayerWindow, MouseIsIgnoredWithoutAcceptMouse)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    ASSERT_NO_FATAL_FAILURE(SetChecked(*Control<QCheckBox>(w, "DVDAcceptMouse"), false));
    const QPoint p = ButtonCentre(w, 2);
    QTest::mouseMove(Video(w), p);
    QTest::mouseClick(Video(w), Qt::LeftButton, {}, p);
    w.PlayFor(500);
    EXPECT_EQ(w.Navigator().Domain(), dvd::DomainVmgMenu);
    EXPECT_EQ(w.Navigator().Button(), 1);
}

TEST(DvdPlayerWindow, RemoteKeysPlayTitleAndChapters)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    // Menu buttons by number and Enter. The chapter keys are the navigator's to allow: a menu
    // PGC has programs too, and nothing here prohibits skipping them.
    EXPECT_TRUE(Button(w, "btDVDNextChapter")->isEnabled());
    QTest::keyClick(&w, Qt::Key_1);
    QTest::keyClick(&w, Qt::Key_Return);
    w.PlayFor(300);
    ASSERT_EQ(w.Navigator().Title(), 1);
    EXPECT_EQ(Status(w)->text(), "T: 1  C: 1 /  3");
    EXPECT_TRUE(Button(w, "btDVDNextChapter")->isEnabled());
    EXPECT_FALSE(Button(w, "btDVDCursorActivate")->isEnabled());
    QTest::keyClick(&w, Qt::Key_MediaNext);
    w.PlayFor(100);
    EXPECT_EQ(w.Navigator().Chapter(), 2);
    EXPECT_EQ(Status(w)->text(), "T: 1  C: 2 /  3");
    // The meter's caption is the time left of the three-second title.
    w.PlayFor(1100);
    const QProgressBar& meter = *Control<QProgressBar>(w, "PlayMeter");
    EXPECT_TRUE(meter.format().startsWith("0:00:0")) << meter.format().toStdString();
    EXPECT_EQ(meter.maximum(), 3);
    // Escape pauses while playing; F7 plays on.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Navigator().Paused());
    EXPECT_TRUE(Button(w, "btDVDPlay")->isEnabled());
    QTest::keyClick(&w, Qt::Key_F7);
    EXPECT_FALSE(w.Navigator().Paused());
    // Stop, then nothing but play and opening is left.
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(w.Navigator().Stopped());
    EXPECT_EQ(Status(w)->text(), "Stop Domain");
    for (const char* name : {"btDVDStop", "btDVDPause", "btDVDNextChapter", "btDVDCursorUp", "btDVDM"})
        EXPECT_FALSE(Button(w, name)->isEnabled()) << name;
    EXPECT_TRUE(Button(w, "btDVDPlay")->isEnabled());
}

TEST(DvdPlayerWindow, ViewsStandBesideThePlayerAndHideWhenRolledUp)
{
    App();
    TDvdPlayerWindow w;
    w.move(400, 100);
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    QTest::keyClick(&w, Qt::Key_F2);
    QTest::keyClick(&w, Qt::Key_F3);
    ASSERT_TRUE(Registers(w)->isVisible());
    ASSERT_TRUE(UserOps(w)->isVisible());
    EXPECT_FALSE(Button(w, "btShowRegisters")->isEnabled());
    EXPECT_FALSE(Button(w, "btShowUserOps")->isEnabled());
    EXPECT_EQ(Registers(w)->frameGeometry().right() + 1, w.frameGeometry().left());
    EXPECT_EQ(UserOps(w)->frameGeometry().left(), w.frameGeometry().right() + 1);
    EXPECT_EQ(Registers(w)->height(), w.height());
    // Showing the views read the registers: the first-play command's GPRM 0 is logged.
    EXPECT_TRUE(w.LogText().contains("GPRM-0 initialised to 0x0003   (3)")) << w.LogText().toStdString();
    EXPECT_TRUE(w.LogText().contains("SPRM-4 initialised to 1 (\"1\")")) << w.LogText().toStdString();
    EXPECT_EQ(UserOps(w)->View().Row(0), dvd::UopRowAllowed);

    Click(Button(w, "btRollUpRollDown"));
    EXPECT_FALSE(Registers(w)->isVisible());
    EXPECT_FALSE(UserOps(w)->isVisible());
    EXPECT_LT(w.height(), 100);
    Click(Button(w, "btRollUpRollDown"));
    EXPECT_TRUE(Registers(w)->isVisible());
    EXPECT_TRUE(UserOps(w)->isVisible());
    EXPECT_EQ(w.height(), 550);
}

TEST(DvdPlayerWindow, ClosingEndsPlaybackAndABadVolumeIsReported)
{
    App();
    TDvdPlayerWindow w;
    TScriptedPrompt prompt;
    w.SetPrompt(&prompt);
    w.show();
    EXPECT_FALSE(w.OpenDVDVolume(QStringLiteral("/nonexistent/VIDEO_TS/VIDEO_TS.IFO")));
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].rfind("error: The specified DVD volume to be played does not exist.", 0), 0u)
        << prompt.Shown[0];
    EXPECT_FALSE(w.VolumeOpen());
    EXPECT_EQ(Status(w)->text(), "No DVD Volume");
    EXPECT_TRUE(w.LogText().contains("DVD Player: ")) << w.LogText().toStdString();
    EXPECT_FALSE(Button(w, "btDVDPlay")->isEnabled());
    EXPECT_EQ(UserOps(w)->View().Row(3), dvd::UopRowNeutral);

    bool closed = false;
    QObject::connect(&w, &TDvdPlayerWindow::Closed, [&] { closed = true; });
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(500);
    Click(Button(w, "btExit"));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.VolumeOpen());
}

TEST(DvdPlayerWindow, SurvivesEveryDamagedVolumeAndPlaysAGoodOneAfter)
{
    App();
    TDvdPlayerWindow w;
    TScriptedPrompt prompt;
    w.SetPrompt(&prompt);
    w.show();
    const std::string good = fwtest::MenuVolume();
    fwtest::TTempDir dir;
    const std::string volume = dir.Path("vol");
    fwtest::CopyVolume(good, volume);
    for (const fwtest::TDamagedIfo& d : fwtest::DamagedIfos(good)) {
        SCOPED_TRACE(d.Name);
        fwtest::WriteDamage(volume, d);
        if (w.OpenDVDVolume(Ifo(volume))) {
            // Into the title set: its IFO is read when the button's title starts.
            QTest::keyClick(&w, Qt::Key_Return);
            w.PlayFor(1500);
            // A title set refused on the way stops the disc, and the log says why.
            const std::string error = w.Navigator().Error();
            if (!error.empty()) {
                EXPECT_TRUE(w.LogText().contains(QString::fromStdString(error)))
                    << error << "\n" << w.LogText().right(300).toStdString();
            }
        } else {
            EXPECT_EQ(Status(w)->text(), "No DVD Volume");
            EXPECT_TRUE(w.LogText().contains("DVD Player: VIDEO_TS.IFO of ")) << w.LogText().right(300).toStdString();
            EXPECT_FALSE(w.VolumeOpen());
        }
        fwtest::RestoreIfos(volume, good);
    }
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(volume)));
    w.PlayFor(500);
    EXPECT_TRUE(w.VolumeOpen());
}

TEST(DvdPlayerWindow, ADamagedVolumeChosenInTheDialogShowsTheBoxAndClearsThePicture)
{
    App();
    TDvdPlayerWindow w;
    TScriptedPrompt prompt;
    w.SetPrompt(&prompt);
    w.show();
    const std::string good = fwtest::MenuVolume();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(good)));
    w.PlayFor(1500);
    ASSERT_FALSE(w.ShownPicture().isNull());
    // No other volume while this one plays: the disc is not started over under the author.
    EXPECT_FALSE(Button(w, "btOpenDVD")->isEnabled());
    EXPECT_FALSE(Button(w, "btOpenCompilation")->isEnabled());
    QTest::keyClick(&w, Qt::Key_F8);
    ASSERT_TRUE(Button(w, "btOpenDVD")->isEnabled());

    // A copy whose VIDEO_TS.IFO and backup are cut short.
    fwtest::TTempDir dir;
    const std::string volume = dir.Path("vol");
    fwtest::CopyVolume(good, volume);
    for (const char* name : {"/VIDEO_TS/VIDEO_TS.IFO", "/VIDEO_TS/VIDEO_TS.BUP"})
        std::filesystem::resize_file(volume + name, 100);
    prompt.Files.push_back({volume + "/VIDEO_TS/VIDEO_TS.IFO"});
    Click(Button(w, "btOpenDVD"));
    ASSERT_EQ(prompt.Filters.size(), 1u);
    EXPECT_EQ(prompt.Filters[0], "VIDEO_TS.IFO|VIDEO_TS.IFO");
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].rfind("error: The specified DVD volume to be played does not exist.\n", 0), 0u)
        << prompt.Shown[0];
    EXPECT_NE(prompt.Shown[0].find("VIDEO_TS.IFO"), std::string::npos) << prompt.Shown[0];
    EXPECT_FALSE(w.VolumeOpen());
    EXPECT_EQ(Status(w)->text(), "No DVD Volume");
    EXPECT_TRUE(Control<QLineEdit>(w, "DVDPath")->text().endsWith("VIDEO_TS.IFO"));
    // The last picture is gone from the video area.
    EXPECT_TRUE(w.ShownPicture().isNull());
    const QImage area = Video(w)->grab().toImage();
    EXPECT_EQ(area.pixelColor(area.width() / 2, area.height() / 2), QColor(Qt::black));
}

TEST(DvdPlayerWindow, LogOptionsAndPauseAsThePlayerModeHasThem)
{
    App();
    // The main window's boxes keep the settings.
    QCheckBox mainAutoPlay, mainAcceptMouse;
    mainAcceptMouse.setChecked(false);
    TDvdPlayerWindow w;
    w.LinkOptions(&mainAutoPlay, &mainAcceptMouse);
    std::vector<std::string> saved;
    w.SaveLogLines = [&](const std::vector<std::string>& lines) { saved = lines; };
    w.show();
    QCheckBox& acceptMouse = *Control<QCheckBox>(w, "DVDAcceptMouse");
    EXPECT_FALSE(acceptMouse.isChecked());
    EXPECT_EQ(mainAcceptMouse.text(), acceptMouse.text());
    QTabWidget& pages = *Control<QTabWidget>(w, "DVDPageControl");
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, pages.widget(1)));
    ASSERT_NO_FATAL_FAILURE(SetChecked(acceptMouse, true));
    EXPECT_TRUE(mainAcceptMouse.isChecked());

    // The header: the main log's first three lines, then the player's mode.
    const QStringList header = w.LogText().split('\n');
    ASSERT_GE(header.size(), 4);
    EXPECT_EQ(header[0], "Framewright");
    EXPECT_TRUE(header[1].startsWith("Version 2.0 (Release) - ")) << header[1].toStdString();
    EXPECT_EQ(header[3], "DVD Player Mode");
    EXPECT_FALSE(Button(w, "btSaveLogFile")->isEnabled());

    ASSERT_TRUE(w.OpenDVDVolume(Ifo(fwtest::MenuVolume())));
    w.PlayFor(1500);
    const QStringList lines = w.LogText().split('\n');
    ASSERT_GT(lines.size(), 5);
    // Every event line carries the time, and opening says it is done.
    const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d: .+$");
    for (int i = 4; i < lines.size(); ++i)
        EXPECT_TRUE(stamped.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[4].endsWith(": Initialisation complete")) << lines[4].toStdString();

    // Pause in a title keeps the title text up to its "/"; Play starts again and the next second
    // of the title brings the title text back.
    QTest::keyClick(&w, Qt::Key_Return);
    w.PlayFor(300);
    ASSERT_EQ(w.Navigator().Title(), 1);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(Status(w)->text(), "Paused T: 1  C: 1 ");
    EXPECT_TRUE(Button(w, "btDVDPlay")->isEnabled());
    QTest::keyClick(&w, Qt::Key_F7);
    EXPECT_EQ(Status(w)->text(), "Reading");
    EXPECT_TRUE(w.LogText().endsWith(": Re-starting")) << w.LogText().right(200).toStdString();
    w.PlayFor(1100);
    EXPECT_TRUE(Status(w)->text().startsWith("T: 1  C: ")) << Status(w)->text().toStdString();

    // Saving hands every line, header included, to the main log.
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, pages.widget(2)));
    ASSERT_TRUE(Button(w, "btSaveLogFile")->isEnabled());
    Click(Button(w, "btSaveLogFile"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.front(), "Framewright");
    EXPECT_EQ(QString::fromStdString(saved.back()), w.LogText().split('\n').back());
}

TEST(DvdPlayerWindow, ANavigatorFaultWhilePlayingIsAPlayerLogLine)
{
    App();
    fwtest::TTempDir dir;
    const std::string volume = dir.Path("vol");
    fwtest::CopyVolume(fwtest::MenuVolume(), volume);
    std::filesystem::remove(volume + "/VIDEO_TS/VTS_01_1.VOB");
    TDvdPlayerWindow w;
    TScriptedPrompt prompt;
    w.SetPrompt(&prompt);
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(Ifo(volume)));
    w.PlayFor(1500);
    QTest::keyClick(&w, Qt::Key_Return);
    w.PlayFor(500);
    EXPECT_TRUE(w.Navigator().Stopped());
    EXPECT_TRUE(w.LogText().contains(": DVD Player: VTS_01_1.VOB cannot be opened")) << w.LogText().toStdString();
    // Once, as the player's line.
    EXPECT_EQ(w.LogText().count("VTS_01_1.VOB cannot be opened"), 1) << w.LogText().toStdString();
    // Not an opening: no box.
    EXPECT_TRUE(prompt.Shown.empty());
    EXPECT_EQ(Status(w)->text(), "Stop Domain");
}

} // namespace
