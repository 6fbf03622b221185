// Options that change the editor, driven on the Options page of the real window: the fixed frame
// rate reaching the time codes on view, the encoder location offered with the encoded jacket
// mode, and what the settings file keeps of them across a restart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/options/GeneralOptionsPage.h"
#include "gui/options/JacketOptionsPage.h"
#include "gui/options/SubtitleOptionsPage.h"
#include "gui/pages/OptionsPage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

void ShowOptions(TMainWindow& w, const char* subPage)
{
    ASSERT_NO_FATAL_FAILURE(
        ShowPage(*Control<QTabWidget>(w, "PageControl"), Control<TOptionsPage>(w, "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control<QWidget>(w, subPage)));
}

// Opens the clip through the Open button and steps two I-frames on: frame 24.
void OpenAtFrame24(TTestWindow& f)
{
    const std::string video = f.Dir.Path("clip.m2v");
    fs::copy_file(Clip(), video);
    f.Prompt.Files = {{video}};
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    Click(Button(*f.Window, "btNextIFrame"));
    Click(Button(*f.Window, "btNextIFrame"));
    ASSERT_EQ(S(Control<QLabel>(*f.Window, "FrameCountPanel")->text().trimmed()), "24");
}

std::string TimeCodeShown(TMainWindow& w)
{
    return S(Control<QLabel>(w, "TimeCodePanel")->text().trimmed());
}

std::string SettingsText(const TTestWindow& f)
{
    std::ifstream in(f.Dir.Path("framewright.ini"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The rate clicked takes effect at once on the time code of the frame on view (frame 24 of a
// 25 fps clip), with the rate's separator; unticking goes back to the stream's own rate.
TEST(OptionsWindow, FixedFrameRateReachesTheTimeCodeOnView)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    ASSERT_NO_FATAL_FAILURE(OpenAtFrame24(f));
    EXPECT_EQ(TimeCodeShown(w), "0:00:00:24");
    ASSERT_NO_FATAL_FAILURE(ShowOptions(w, "GeneralOptionsTab"));
    auto* use = Control<QCheckBox>(w, "GeneralOptionsTab/UseFixedFrameRate");
    EXPECT_FALSE(Control<QWidget>(w, "FixedFrameRateIndicator")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(SetChecked(*use, true));
    ASSERT_TRUE(Control<QWidget>(w, "FixedFrameRateIndicator")->isEnabled());
    EXPECT_EQ(TimeCodeShown(w), "0:00:00:24");   // item 2, 25 fps, chosen from the start
    const struct {
        const char* item;
        const char* shown;
    } cases[] = {
        {"FixedFrameRateIndicator0", "0!00!01!00"},   // 23.976
        {"FixedFrameRateIndicator1", "0!00!01!00"},   // 24
        {"FixedFrameRateIndicator3", "0:00:00:24"},   // 29.97
        {"FixedFrameRateIndicator4", "0;00;00;24"},   // 30
        {"FixedFrameRateIndicator2", "0:00:00:24"},   // 25
        {"FixedFrameRateIndicator4", "0;00;00;24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        Click(Control<QRadioButton>(w, c.item));
        EXPECT_EQ(TimeCodeShown(w), c.shown);
        EXPECT_EQ(S(Control<QLabel>(w, "FrameCountPanel")->text().trimmed()), "24");
    }
    ASSERT_NO_FATAL_FAILURE(SetChecked(*use, false));
    EXPECT_EQ(TimeCodeShown(w), "0:00:00:24");
    EXPECT_FALSE(Control<QWidget>(w, "FixedFrameRateIndicator")->isEnabled());
}

// The option as stored comes back at the next start and rules the next video's time codes; the
// settings file keeps the radio group's item, the transcoder's values in their own section, and
// no longer keeps the open-GOP editing switch (an older file's is read without harm).
TEST(OptionsWindow, StoredFixedRateAndTranscoderValuesComeBackRetiredKeysDoNot)
{
    std::string written;
    {
        TTestWindow first("[Settings]\r\nOpenGOPForceEdit.Checked=True\r\nMpeg2Bitrate.Value=7300\r\n");
        ASSERT_TRUE(first.Activate());
        EXPECT_FALSE(Control<QCheckBox>(*first.Window, "OpenGOPForceEdit")->isChecked());
        ASSERT_NO_FATAL_FAILURE(ShowOptions(*first.Window, "GeneralOptionsTab"));
        ASSERT_NO_FATAL_FAILURE(SetChecked(*Control<QCheckBox>(*first.Window, "GeneralOptionsTab/UseFixedFrameRate"), true));
        Click(Control<QRadioButton>(*first.Window, "FixedFrameRateIndicator4"));
        ASSERT_TRUE(first.Window->close());
        written = SettingsText(first);
        const TIniFile ini(first.Dir.Path("framewright.ini"));
        EXPECT_EQ(ini.ReadString("Settings", "UseFixedFrameRate.Checked", ""), "True");
        EXPECT_EQ(ini.ReadString("Settings", "FixedFrameRateIndicator.ItemIndex", ""), "4");
        EXPECT_EQ(ini.ReadString("VideoTranscoder", "Mpeg2Bitrate.Value", ""), "7300");
        EXPECT_EQ(ini.ReadString("VideoTranscoder", "Mpeg2AdvancedSettings.Checked", ""), "False");
        for (const char* gone : {"Mpeg2Bitrate.Value", "Mpeg2AdvancedSettings.Checked", "OpenGOPForceEdit.Checked"})
            EXPECT_FALSE(ini.ValueExists("Settings", gone)) << gone;
    }
    TTestWindow second(written);
    ASSERT_TRUE(second.Activate());
    EXPECT_TRUE(Control<QRadioButton>(*second.Window, "FixedFrameRateIndicator4")->isChecked());
    ASSERT_NO_FATAL_FAILURE(OpenAtFrame24(second));
    EXPECT_EQ(TimeCodeShown(*second.Window), "0;00;00;24");
}

// The encoder's location is asked only in the mode that runs the encoder.
TEST(OptionsWindow, EncoderLocationIsOfferedWithEncodedJacketPicturesOnly)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    ASSERT_NO_FATAL_FAILURE(ShowOptions(w, "JacketOptionsTab"));
    auto& mode = *Control<QComboBox>(w, "JacketSaveOption");
    for (const int option : {1, 0, 1}) {
        SCOPED_TRACE(option);
        ASSERT_NO_FATAL_FAILURE(ChooseItem(mode, mode.itemText(option)));
        EXPECT_EQ(Control<QLineEdit>(w, "TMPEGEncPath")->isEnabled(), option == 1);
        EXPECT_EQ(Button(w, "btTMPEGEncPath")->isEnabled(), option == 1);
    }
}

// The subtitle colour: the standard colours by name, the desktop's system colours and a custom
// colour chosen in the colour dialog; the overlay takes the colour chosen, and the settings keep
// it (a custom one comes back as the custom entry).
TEST(OptionsWindow, SubtitleColourOffersStandardSystemAndCustomColours)
{
    std::string written;
    {
        TTestWindow f;
        ASSERT_TRUE(f.Activate());
        TMainWindow& w = *f.Window;
        ASSERT_NO_FATAL_FAILURE(ShowOptions(w, "SubtitleOptionsTab"));
        auto& colours = *Control<QComboBox>(w, "SubtitleColorCombo");
        QStringList items;
        for (int i = 0; i < colours.count(); ++i)
            items << colours.itemText(i);
        EXPECT_EQ(items.mid(0, 17), (QStringList{"Custom...", "Black", "Maroon", "Green", "Olive", "Navy", "Purple",
                                                 "Teal", "Gray", "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia",
                                                 "Aqua", "White"}));
        EXPECT_TRUE(items.contains("Window Text"));
        EXPECT_TRUE(items.contains("Highlight"));
        EXPECT_EQ(colours.currentText(), "White");

        const QColor windowText = colours.palette().color(QPalette::Active, QPalette::Text);
        const struct {
            const char* item;
            unsigned rgb;   // as the overlay takes it
        } cases[] = {
            {"Red", 0xFF0000},
            {"Navy", 0x000080},
            {"Window Text", windowText.rgb() & 0xFFFFFF},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.item);
            ASSERT_NO_FATAL_FAILURE(ChooseItem(colours, c.item));
            EXPECT_EQ(w.Session->MarkerOptions().SubtitleColour, c.rgb);
        }
        // Custom: the colour dialog answers #123456.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
                answer.stop();
                dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                dialog->accept();
            }
        });
        answer.start(10);
        ASSERT_NO_FATAL_FAILURE(ChooseItem(colours, "Custom..."));
        EXPECT_EQ(w.Session->MarkerOptions().SubtitleColour, 0x123456u);
        ASSERT_TRUE(w.close());
        written = SettingsText(f);
    }
    TTestWindow again(written + "\r\n");
    ASSERT_TRUE(again.Activate());
    auto& colours = *Control<QComboBox>(*again.Window, "SubtitleColorCombo");
    EXPECT_EQ(colours.currentIndex(), 0);
    EXPECT_EQ(again.Window->Session->MarkerOptions().SubtitleColour, 0x123456u);
    // The names follow the language.
    SetCurrentLanguageFile(again.Dir.Path("German.lng"));
    Control<TSubtitleOptionsPage>(*again.Window, "SubtitleOptionsTab")->ApplyColourNames(TLanguageTexts(again.Dir.Path("German.lng")));
    EXPECT_EQ(colours.itemText(10), "Rot");
    EXPECT_EQ(colours.itemText(0), "Benutzerdefiniert...");
}
