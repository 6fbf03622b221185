// The window's words in every shipped language: each key the window asks a language file for is
// in every file shipped beside the program, and the English words of the main controls.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <set>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/LanguageFiles.h"
#include "core/IniFile.h"
#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"
#include "gui/main/MainWindow.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

QTabWidget& Pages(TMainWindow& w)
{
    return *Control<QTabWidget>(w, "PageControl");
}

// The language files shipped beside the program, by name ("German").
std::vector<std::string> ShippedLanguages()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FW_BIN_DIR)) {
        if (e.path().extension() == ".lng")
            names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ChooseLanguage(TMainWindow& w, const std::string& language)
{
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control(w, "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control(w, "GeneralOptionsTab")));
    ASSERT_NO_FATAL_FAILURE(ChooseItem(*Control<QComboBox>(w, "InterfaceLanguageSelector"), Q(language)));
}

// Shows every page and every options page, as a person looking through the window does.
void VisitEveryPage(TMainWindow& w)
{
    QTabWidget& pages = Pages(w);
    for (int i = 0; i < pages.count(); ++i) {
        if (pages.isTabEnabled(i)) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(pages, pages.widget(i)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, Control(w, "PreferencesTab")));
    auto& options = *Control<QTabWidget>(w, "OptionsPageControl");
    for (int i = 0; i < options.count(); ++i) {
        if (options.isTabVisible(i)) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(options, options.widget(i)));
        }
    }
}

} // namespace

TEST(LanguageTexts, EveryKeyTheWindowAsksForIsInEveryShippedLanguageFile)
{
    TLanguageKeys asked;
    RecordLanguageKeys(&asked);
    {
        TTestWindow f("[Developers]\r\nTranslator=1\r\n");
        ASSERT_TRUE(f.Activate());
        TMainWindow& w = *f.Window;
        const std::string video = f.Dir.Path("keys.m2v");
        fs::copy_file(Clip(), video);
        f.Prompt.Files = {{video}};
        QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
        Click(Button(w, "btOpenAudioVideo"));
        ASSERT_TRUE(opened.wait(60000));
        for (const std::string& language : ShippedLanguages()) {
            ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
            ASSERT_NO_FATAL_FAILURE(VisitEveryPage(w));
        }
        // The window collects the texts of its controls; the file dialogs ask when they open.
        for (const auto& e : w.Texts().Entries()) {
            if (e.IsList)
                asked.emplace(std::string(TLanguageTexts::Section) + "." + e.Key, "Count");
            else
                asked.emplace(TLanguageTexts::Section, e.Key);
        }
        for (const auto& [key, text] : DialogTextDefaults())
            asked.emplace(TLanguageTexts::Section, key);
    }
    RecordLanguageKeys(nullptr);
    ASSERT_FALSE(asked.empty());

    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        const TIniFile file(std::string(FW_BIN_DIR) + "/" + language + ".lng");
        ASSERT_TRUE(file.Loaded());
        for (const auto& [section, key] : asked) {
            // The column titles of the grids and the items of lists are asked one by one; a list
            // is present when its section is.
            if (key == "Count")
                EXPECT_TRUE(file.SectionExists(section)) << "[" << section << "]";
            else
                EXPECT_TRUE(file.ValueExists(section, key)) << "[" << section << "] " << key;
        }
    }
}

TEST(LanguageTexts, MessageBoxButtonsSpeakTheInterfaceLanguage)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    struct TCase {
        const char* Language;
        QString Yes, No;
    };
    const TCase cases[] = {
        {"German", "&Ja", "&Nein"},
        {"French", "&Oui", "&Non"},
        {"Dutch", "&Ja", "&Nee"},
        {"English", "&Yes", "&No"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, c.Language));
        // The question the window asks, answered by a click on its No button.
        QString yes, no;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            Click(box->button(QMessageBox::No));
        });
        TQtPrompt prompt(&w);
        EXPECT_FALSE(prompt.Confirm("?"));
        EXPECT_EQ(S(yes), S(c.Yes));
        EXPECT_EQ(S(no), S(c.No));
    }
}

TEST(LanguageTexts, TheScrubBarMenuFollowsTheLanguage)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
        const TLanguageTexts lang(LanguageFileName(f.Dir.Root().string(), language));
        auto* menu = Control<QMenu>(w, "TrackbarMenu");
        for (const char* item : {"mnuGotoNearestIFrame", "mnuGotoFrame", "mnuGotoTime"}) {
            auto* action = menu->findChild<QAction*>(item);
            ASSERT_NE(action, nullptr) << item;
            const std::string expected = lang.Text(std::string(item) + ".Caption", "");
            EXPECT_FALSE(expected.empty()) << item;
            EXPECT_EQ(S(action->text()), expected) << item;
        }
    }
}
