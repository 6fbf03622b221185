// The session's rules as a person meets them in the window: what a button offers after the work
// before it, what a refused key says, where a click on a grid row leads, the Log page's view.
// Each story drives the real widgets by clicks and keys on the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/SubtitlePage.h"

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

// Activates the window and opens a copy of the clip, named name, through the Open button.
void OpenClipByButton(TTestWindow& f, const std::string& name)
{
    ASSERT_TRUE(f.Activate());
    const std::string video = f.Dir.Path(name);
    fs::copy_file(Clip(), video);
    f.Prompt.Files = {{video}};
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
}

// Clicks button, which opens a menu, and clicks the menu's item named action once it is up.
void ChooseFromButtonMenu(QToolButton* button, const char* action)
{
    bool chosen = false;
    QTimer::singleShot(0, button, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (QAction* item = menu->findChild<QAction*>(action)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            chosen = true;
        } else {
            menu->close();
        }
    });
    Click(button);
    ASSERT_TRUE(chosen) << action;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SessionRulesWindow, BothSubtitleLanguagesAreSavedOneAfterTheOther)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "two languages.m2v"));
    TMainWindow& w = *f.Window;
    TSubtitlePage& page = *Control<TSubtitlePage>(w, "SubtitleTab");
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    QToolButton* save = Button(page, "btSaveSubtitles");
    EXPECT_FALSE(save->isEnabled());

    // One subtitle with a text in each language.
    ASSERT_TRUE(w.Session->SetTimelinePosition(30).Ok);
    Click(Button(page, "btSubtitleStart"));
    ASSERT_TRUE(w.Session->SetTimelinePosition(40).Ok);
    Click(Button(page, "btSubtitleEnd"));
    QTest::keyClicks(Control<QWidget>(page, "Sub1Edit"), "Good morning");
    QTest::keyClicks(Control<QWidget>(page, "Sub2Edit"), "Guten Morgen");
    ASSERT_TRUE(Button(page, "btSaveSubtitle")->isEnabled());
    Click(Button(page, "btSaveSubtitle"));
    ASSERT_EQ(w.Session->SubtitleCount(), 1);

    // Language 1, then language 2: the button stays offered until both are written.
    struct TStep {
        const char* action;
        const char* file;
        const char* text;
        bool offeredAfter;
    } steps[] = {{"mnuSaveSubtitlesLanguage1", "first.srt", "Good morning", true},
                 {"mnuSaveSubtitlesLanguage2", "second.srt", "Guten Morgen", false}};
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(save->isEnabled());
        f.Prompt.SaveName = f.Dir.Path(s.file);
        ASSERT_NO_FATAL_FAILURE(ChooseFromButtonMenu(save, s.action));
        const std::string written = FileText(f.Dir.Path(s.file));
        EXPECT_NE(written.find(s.text), std::string::npos) << written;
        EXPECT_EQ(save->isEnabled(), s.offeredAfter);
    }
    // A change makes both languages unsaved again.
    ASSERT_TRUE(w.Session->SelectSubtitle(1).Ok);
    Click(Button(page, "btDeleteCurrentSubtitle"));
    ASSERT_TRUE(w.Session->SetTimelinePosition(20).Ok);
    Click(Button(page, "btSubtitleStart"));
    ASSERT_TRUE(w.Session->SetTimelinePosition(28).Ok);
    Click(Button(page, "btSubtitleEnd"));
    QTest::keyClicks(Control<QWidget>(page, "Sub1Edit"), "Again");
    Click(Button(page, "btSaveSubtitle"));
    EXPECT_TRUE(save->isEnabled());
}
