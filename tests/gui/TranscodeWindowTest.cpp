// Opening an MPEG-1 video whose conversion the encoder must be told about: the Video Transcoder
// dialog answered by clicks, then the encoder's own window, which the user must answer. The main
// window, always on top, rolls up while that window is open, so that it covers nothing, and rolls
// down when the encoder has finished.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "FindControl.h"
#include "OffscreenApp.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/VideoTranscoderDialog.h"
#include "gui/main/CaptionBar.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Square pixels (pel aspect code 1): the conversion cannot take it as it stands, so the encoder
// opens the job for the user. ffmpeg marks its bit rate as variable (0x3FFFF).
std::string SquarePixelClip()
{
    return MakeFixture("square-pixels.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 15 -c:v mpeg1video "
                                            "-b:v 1150k -g 12 -bf 2 -aspect 352:288 -f mpeg1video");
}

std::string Mpeg2Result()
{
    return MakeFixture("converted.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 15 -aspect 4:3 "
                                        "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

// The encoder's stand-in: given the job without "/encode", it opens its window (a mark file here)
// and waits for the user's answer (a file the test makes) before it writes the MPEG-2 file.
std::string FakeEncoder(const TTempDir& dir)
{
    const std::string path = dir.Path("fake-encoder.sh");
    std::ofstream(path) << "#!/bin/sh\n"
                           "if [ \"$3\" != \"/encode\" ]; then\n"
                           "  : > \"$FW_FAKE_DIR/window-shown\"\n"
                           "  i=0\n"
                           "  while [ ! -e \"$FW_FAKE_DIR/answered\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                           "fi\n"
                           "cp \"$FW_FAKE_MPEG2\" \"$FW_FAKE_OUTPUT\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace

TEST(TranscodeWindow, TheWindowRollsUpWhileTheEncodersWindowWaitsForTheUser)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const std::string source = f.Dir.Path("holiday.m1v");
    fs::copy_file(SquarePixelClip(), source);
    TScopedEnvironment env({{"FW_FAKE_DIR", f.Dir.Root().string()},
                            {"FW_FAKE_MPEG2", Mpeg2Result()},
                            {"FW_FAKE_OUTPUT", f.Dir.Path("holiday.m2v")}});
    // The encoder as the Jacket options name it.
    ASSERT_NO_FATAL_FAILURE(
        ShowPage(*Control<QTabWidget>(w, "PageControl"), Control<TOptionsPage>(w, "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(
        ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control<QWidget>(w, "JacketOptionsTab")));
    auto& mode = *Control<QComboBox>(w, "JacketSaveOption");
    ASSERT_NO_FATAL_FAILURE(ChooseItem(mode, mode.itemText(1)));
    ASSERT_NO_FATAL_FAILURE(TypeOver(*Control<QLineEdit>(w, "TMPEGEncPath"), Q(FakeEncoder(f.Dir))));

    // The dialog, when it comes: the aspect is red, the bit rate variable; Transcode.
    QString aspectStyle, bitRate;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TVideoTranscoderDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        aspectStyle = Control<QLabel>(*dialog, "Mpeg1AspectRatio")->styleSheet();
        bitRate = Control<QLabel>(*dialog, "Mpeg1Bitrate")->text();
        Click(Control<QPushButton>(*dialog, "btnTranscode"));
    });
    answer.start(10);
    const QSize full = w.size();
    f.Prompt.Files = {{source}};
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    Click(Button(w, "btOpenAudioVideo"));

    // The encoder's window is open: ours is rolled up to its caption in a corner of the screen,
    // clear of the middle where the encoder's window comes up.
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(f.Dir.Path("window-shown")), 60000);
    EXPECT_TRUE(aspectStyle.contains("red"));
    EXPECT_EQ(S(bitRate), "variable");
    QTRY_VERIFY_WITH_TIMEOUT(w.RolledUp, 10000);
    EXPECT_EQ(w.size(), QSize(TMainWindow::RolledUpWidth, TCaptionBar::Height));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_FALSE(w.frameGeometry().intersects(QRect(screen.center() - QPoint(150, 100), QSize(300, 200))));
    EXPECT_TRUE(opened.isEmpty());

    // The user answers the encoder; the conversion is opened and the window is back.
    std::ofstream(f.Dir.Path("answered")) << "";
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_FALSE(w.RolledUp);
    EXPECT_EQ(w.size(), full);
    EXPECT_EQ(w.Session->VideoName(), f.Dir.Path("holiday.m2v"));
    EXPECT_TRUE(w.Session->VideoOpen());
}

// The dialog's texts come from its own section of the language file; a file of an older version
// that kept them in section "Language" still translates it.
TEST(TranscodeWindow, DialogTextsComeFromTheirSectionElseWhereOlderFilesKeptThem)
{
    OffscreenApp();
    TTempDir dir;
    const struct {
        const char* what;
        std::string file;
        const char* transcode;
        const char* source;
    } cases[] = {
        {"shipped German", std::string(FW_BIN_DIR) + "/German.lng", "Umwandeln", "MPEG-1-Quelle"},
        {"older file", "[Language]\r\nbtnTranscode.Caption=Konvertieren\r\nMpeg1Panel.Caption=Quelle\r\n", "Konvertieren",
         "Quelle"},
        {"both places", "[Language]\r\nbtnTranscode.Caption=Alt\r\n[VideoTranscoder]\r\nbtnTranscode.Caption=Neu\r\n", "Neu",
         "MPEG-1 Source"},
        {"neither", "[Messages]\r\n", "Transcode", "MPEG-1 Source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.file;
        if (file.front() == '[') {
            file = dir.Path("Own.lng");
            std::ofstream(file, std::ios::binary) << c.file;
        }
        SetCurrentLanguageFile(file);
        TVideoTranscoderDialog dialog;
        dialog.ApplyTexts();
        EXPECT_EQ(S(Control<QPushButton>(dialog, "btnTranscode")->text()), c.transcode);
        EXPECT_EQ(S(Control<QGroupBox>(dialog, "Mpeg1Panel")->title()), c.source);
    }
    SetCurrentLanguageFile("");
}
