// The recovery copy in the real window: chapters and a subtitle made by clicks and keys, the
// program gone without its closing question, the next start offering the work back, and the work
// saved where the user chooses.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "app/RecoveryCopy.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/ChapterPage.h"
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

void Steps(TMainWindow& w, const char* button, int times)
{
    for (int i = 0; i < times; ++i)
        Click(Button(w, button));
}

// A new start of the program over the same data folder, the earlier window gone.
void StartAgain(TTestWindow& f)
{
    TProgramSetup setup;
    setup.DataFolder = f.Dir.Root().string();
    setup.SettingsFile = f.Dir.Path("framewright.ini");
    setup.Decoder = &f.Decoder;
    f.Window = std::make_unique<TMainWindow>(setup);
    f.Window->SetPrompt(&f.Prompt);
    f.Window->show();
}

} // namespace

TEST(RecoveryWindow, WorkLeftUnsavedIsOfferedAtTheNextStartAndComesBack)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    const std::string recovery = RecoveryFileName(f.Dir.Root().string());
    const std::string video = f.Dir.Path("holiday.m2v");
    fs::copy_file(Clip(), video);
    {
        TMainWindow& w = *f.Window;
        f.Prompt.Files = {{video}};
        QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
        Click(Button(w, "btOpenAudioVideo"));
        ASSERT_TRUE(opened.wait(60000));
        EXPECT_FALSE(w.Session->RecoveryWritePending()) << "an opened video is no unsaved work";
        auto& pages = *Control<QTabWidget>(w, "PageControl");
        auto& chapters = *Control<TChapterPage>(w, "ChapterTab");
        auto& subtitles = *Control<TSubtitlePage>(w, "SubtitleTab");
        ASSERT_NO_FATAL_FAILURE(ShowPage(pages, &chapters));
        Steps(w, "btNextIFrame", 2);   // frame 24
        Click(Button(chapters, "btChapterAdd"));
        ASSERT_EQ(Control<QTableWidget>(chapters, "ChapterGrid")->rowCount(), 2);
        ASSERT_NO_FATAL_FAILURE(ShowPage(pages, &subtitles));
        Steps(w, "btNextFrame", 6);    // 30 to 40
        Click(Button(subtitles, "btSubtitleStart"));
        Steps(w, "btNextFrame", 10);
        Click(Button(subtitles, "btSubtitleEnd"));
        auto& text = *Control<QPlainTextEdit>(subtitles, "Sub1Edit");
        text.setFocus();
        QTest::keyClicks(&text, "Not lost");
        QTest::keyClick(&text, Qt::Key_Return);
        QTest::keyClicks(&text, "after all");
        QTest::keyClick(&text, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_EQ(Control<QTableWidget>(subtitles, "SubtitleGrid")->rowCount(), 1);
        // A few seconds after the changes the copy is beside the settings.
        EXPECT_FALSE(fs::exists(recovery));
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(recovery), 20000);
    }
    // The program goes without the closing question (killed, or the desktop session ended).
    f.Window.reset();
    ASSERT_TRUE(fs::exists(recovery));

    StartAgain(f);
    f.Prompt.Shown.clear();
    f.Prompt.Answer = true;
    TMainWindow& w = *f.Window;
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    ASSERT_TRUE(f.Activate());
    ASSERT_FALSE(f.Prompt.Shown.empty());
    EXPECT_EQ(f.Prompt.Shown.front().rfind("ask: Recover the unsaved work of ", 0), 0u) << f.Prompt.Shown.front();
    EXPECT_NE(f.Prompt.Shown.front().find("(holiday.m2v)?"), std::string::npos) << f.Prompt.Shown.front();
    ASSERT_TRUE(opened.wait(60000));
    auto& chapterGrid = *Control<QTableWidget>(w, "ChapterGrid");
    auto& subtitleGrid = *Control<QTableWidget>(w, "SubtitleGrid");
    ASSERT_EQ(chapterGrid.rowCount(), 2);
    EXPECT_EQ(chapterGrid.item(1, 1)->text(), "24");
    ASSERT_EQ(subtitleGrid.rowCount(), 1);
    EXPECT_EQ(subtitleGrid.item(0, 1)->text(), "30");
    EXPECT_EQ(subtitleGrid.item(0, 2)->text(), "40");
    ASSERT_EQ(w.Session->SubTitleTable().Rows().size(), 1u);
    EXPECT_EQ(w.Session->SubTitleTable().Rows()[0].TextLanguage1, "Not lost\r\nafter all");

    // Unsaved: Save Project is offered and asks where to save.
    auto& save = *Button(w, "btSaveProject");
    ASSERT_TRUE(save.isEnabled());
    f.Prompt.SaveName = f.Dir.Path("holiday.pjz");
    Click(&save);
    EXPECT_TRUE(fs::exists(f.Dir.Path("holiday.pjz")));
    EXPECT_FALSE(fs::exists(recovery));
}

// Declined, the copy goes and nothing opens.
TEST(RecoveryWindow, DecliningTheOfferRemovesTheCopy)
{
    TTestWindow f;
    TRecoveryCopy copy;
    copy.SavedAt = 1;
    copy.Project.VideoName = f.Dir.Path("gone.m2v");
    const std::string recovery = RecoveryFileName(f.Dir.Root().string());
    WriteRecoveryCopy(recovery, copy);
    f.Prompt.Answer = false;
    ASSERT_TRUE(f.Activate());
    ASSERT_EQ(f.Prompt.Shown.size(), 1u);
    EXPECT_EQ(f.Prompt.Shown[0].rfind("ask: Recover the unsaved work of ", 0), 0u);
    EXPECT_FALSE(fs::exists(recovery));
    EXPECT_FALSE(f.Window->Session->VideoOpen());
}
