// The session's rules as a person meets them in the window: what a button offers after the work
// before it, what a refused key says, where a click on a grid row leads, the Log page's view.
// Each story drives the real widgets by clicks and keys on the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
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
#include "core/MessageCatalogue.h"
#include "gui/main/CaptionBar.h"
#include "gui/main/DisplayArea.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/ChapterPage.h"
#include "gui/pages/EditsPage.h"
#include "gui/pages/LogPage.h"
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

// 50 PAL frames in closed GOPs of 12 without B-frames (I-frames 0, 12, 24, 36, 48): the Edits
// page takes it. Two seconds of MPEG audio go beside it.
std::string EditableClip(const TTempDir& dir, const std::string& name)
{
    const std::string video = MakeFixture(
        "edits-clip12.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 -g 12 -bf 0 "
                            "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                            "-sc_threshold 1000000000 -an -f mpeg2video");
    const std::string audio =
        MakeFixture("edits-clip.mpa", "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    fs::copy_file(video, dir.Path(name + ".m2v"));
    fs::copy_file(audio, dir.Path(name + ".mpa"));
    return dir.Path(name + ".m2v");
}

QTabWidget& Pages(TMainWindow& w)
{
    return *Control<QTabWidget>(w, "PageControl");
}

// Activates the window and opens a copy of the clip, named name, through the Open button.
void OpenByButton(TTestWindow& f, const std::string& video)
{
    f.Prompt.Files = {{video}};
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
}

void OpenClipByButton(TTestWindow& f, const std::string& name)
{
    ASSERT_TRUE(f.Activate());
    const std::string video = f.Dir.Path(name);
    fs::copy_file(Clip(), video);
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, video));
}

// The log page's lines that contain text.
int LogLinesWith(TMainWindow& w, const std::string& text)
{
    int n = 0;
    for (const std::string& line : Control<TLogPage>(w, "LogTab")->Lines())
        n += line.find(text) != std::string::npos;
    return n;
}

// A key pressed where the window's keys go: the control with the focus, else the window.
void PressKey(TMainWindow& w, Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : static_cast<QWidget*>(&w), key);
}

// Clicks the tab of page; unlike ShowPage it does not insist that the page comes up.
void ClickTab(QTabWidget& tabs, QWidget* page)
{
    QTabBar* bar = tabs.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs.indexOf(page)).center());
}

// The right mouse button pressed on a button, as the platform delivers it.
void RightPress(QToolButton* b)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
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

TEST(SessionRulesWindow, ARefusedCutMarkKeySaysWhyAndTheTotalsShowOnAnEmptyList)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    const std::string video = EditableClip(f.Dir, "keys");
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, video));
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    TEditsPage& page = *Control<TEditsPage>(w, "EditsTab");
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    // Nothing marked yet: SCENES mode keeps nothing, TRIM mode would keep every frame.
    EXPECT_EQ(Control<QLabel>(page, "CutFrames")->text(), "0");
    EXPECT_EQ(Control<QLabel>(page, "CutTime")->text().toStdString(), s.Rates().FormatFrame(0));

    // F2 and F3 on a P-frame with cut marks on I-frames only: refused, and the user is told why.
    struct TKeyCase {
        Qt::Key key;
        int64_t frame;
        const char* reason;   // "" when the mark is taken
    } keys[] = {{Qt::Key_F2, 5, "CutMark1"}, {Qt::Key_F3, 7, "CutMark1"}, {Qt::Key_F2, 12, ""}};
    for (const TKeyCase& k : keys) {
        SCOPED_TRACE(k.frame);
        ASSERT_TRUE(s.SetTimelinePosition(k.frame).Ok);
        f.Prompt.Shown.clear();
        const int logged = LogLinesWith(w, "is not an I-frame");
        PressKey(w, k.key);
        if (*k.reason) {
            const std::string why = MsgFormat(k.reason, std::to_string(k.frame));
            EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"error: " + why});
            EXPECT_EQ(LogLinesWith(w, why), 1);
            EXPECT_EQ(LogLinesWith(w, "is not an I-frame"), logged + 1);
            EXPECT_EQ(s.FrameControl().PendingEnd, -1);
        } else {
            EXPECT_TRUE(f.Prompt.Shown.empty());
            EXPECT_EQ(s.FrameControl().PendingStart, k.frame);
        }
    }
}

TEST(SessionRulesWindow, AClickOnAChapterRowShowsItsFrame)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "chapters.m2v"));
    TMainWindow& w = *f.Window;
    TChapterPage& page = *Control<TChapterPage>(w, "ChapterTab");
    QTableWidget& grid = *Control<QTableWidget>(page, "ChapterGrid");
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
    ASSERT_TRUE(Button(page, "btChapterAdd")->isEnabled());
    Click(Button(page, "btChapterAdd"));
    ASSERT_EQ(grid.rowCount(), 2);
    for (const auto& [from, row, frame] : {std::tuple{40, 1, 24}, std::tuple{40, 0, 0}, std::tuple{10, 1, 24}}) {
        ASSERT_TRUE(w.Session->SetTimelinePosition(from).Ok);
        ASSERT_NO_FATAL_FAILURE(ClickCell(grid, row, 0));
        EXPECT_EQ(w.Session->CurrentFrame(), frame) << row;
        EXPECT_EQ(w.Session->ChapterTable().Selected(), row + 1);
    }
}

TEST(SessionRulesWindow, TheSubtitleOpenForEditingKeepsItsRow)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "editing.m2v"));
    TMainWindow& w = *f.Window;
    TSubtitlePage& page = *Control<TSubtitlePage>(w, "SubtitleTab");
    QTableWidget& grid = *Control<QTableWidget>(page, "SubtitleGrid");
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    for (const auto& [start, end, text] : {std::tuple{10, 15, "first"}, std::tuple{30, 40, "second"}}) {
        ASSERT_TRUE(w.Session->SetTimelinePosition(start).Ok);
        Click(Button(page, "btSubtitleStart"));
        ASSERT_TRUE(w.Session->SetTimelinePosition(end).Ok);
        Click(Button(page, "btSubtitleEnd"));
        QTest::keyClicks(Control<QWidget>(page, "Sub1Edit"), text);
        Click(Button(page, "btSaveSubtitle"));
    }
    ASSERT_EQ(grid.rowCount(), 2);
    for (const char* end : {"btCancelCurrentSubtitle", "btSaveSubtitle"}) {
        SCOPED_TRACE(end);
        ASSERT_NO_FATAL_FAILURE(ClickCell(grid, 1, 0));
        ASSERT_TRUE(Button(page, "btEditSubtitle")->isEnabled());
        Click(Button(page, "btEditSubtitle"));
        ASSERT_EQ(w.Session->SubTitleTable().OpenState(), TOpenRowState::Edit);
        // Open for editing: still in its row, selected.
        ASSERT_EQ(grid.rowCount(), 2);
        EXPECT_EQ(grid.item(1, 1)->text(), "30");
        EXPECT_EQ(grid.item(1, 3)->text(), "second");
        EXPECT_EQ(grid.currentRow(), 1);
        ASSERT_TRUE(Button(page, end)->isEnabled());
        Click(Button(page, end));
        EXPECT_EQ(w.Session->SubTitleTable().OpenState(), TOpenRowState::None);
        EXPECT_EQ(grid.rowCount(), 2);
        EXPECT_EQ(grid.item(1, 3)->text(), "second");
    }
}

TEST(SessionRulesWindow, TheLogOpensAtTheLeftAndFollowsNewLines)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    // A deep folder makes the lines that name the file wider than the page.
    const std::string folder = f.Dir.Path(std::string(60, 'f') + "/" + std::string(60, 'g'));
    fs::create_directories(folder);
    const std::string video = folder + "/log.m2v";
    fs::copy_file(Clip(), video);
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, video));
    TMainWindow& w = *f.Window;
    TLogPage& page = *Control<TLogPage>(w, "LogTab");
    QPlainTextEdit& log = *Control<QPlainTextEdit>(page, "LogEdit");
    // Lines written while the page is out of sight, the last ones wider than the page.
    for (int i = 0; i < 40; ++i)
        page.WriteLog("hidden line " + std::to_string(i) + " of " + video);
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    // The view lays its lines out once it is in sight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.horizontalScrollBar()->maximum() > 0; }, 5000))
        << "the lines fit: nothing to test";
    EXPECT_EQ(log.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
    // New lines while the page is in sight: the last one stays in view, from its left.
    for (int i = 0; i < 40; ++i)
        page.WriteLog("line " + std::to_string(i) + " of " + video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.verticalScrollBar()->maximum() > 0; }, 5000));
    EXPECT_EQ(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
    EXPECT_EQ(log.horizontalScrollBar()->value(), 0);
    // Scrolled up to read, the view stays where it was; shown again, the page opens at the end.
    log.verticalScrollBar()->setValue(3);
    page.WriteLog("one more line");
    QApplication::processEvents();
    EXPECT_EQ(log.verticalScrollBar()->value(), 3);
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<QWidget>(w, "ProjectTab")));
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &page));
    EXPECT_EQ(log.verticalScrollBar()->value(), log.verticalScrollBar()->maximum());
}

TEST(SessionRulesWindow, TransportFollowsTheWindow)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    const std::string video = EditableClip(f.Dir, "transport");
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, video));
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QToolButton* rewind = Button(w, "btRewind");

    // Rewind: the right button to the last frame, the left one back to frame 0.
    ASSERT_TRUE(s.SetTimelinePosition(20).Ok);
    ASSERT_TRUE(rewind->isEnabled());
    RightPress(rewind);
    EXPECT_EQ(s.CurrentFrame(), 49);
    EXPECT_EQ(s.TimelinePosition(), s.LastFrame());
    ASSERT_TRUE(rewind->isEnabled());
    Click(rewind);
    EXPECT_EQ(s.CurrentFrame(), 0);
    EXPECT_EQ(s.Display().PlayState, TPlayState::Stopped);

    // Rolled up while playing: playback stops, and goes on when the window rolls down.
    QToolButton* roll = Button(*Control<TCaptionBar>(w, "CaptionBar"), "btRollUpRollDown");
    Click(Button(w, "btPlay"));
    ASSERT_EQ(s.PlayMode(), TPlayMode::Normal);
    Click(roll);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    Click(roll);
    EXPECT_EQ(s.PlayMode(), TPlayMode::Normal);

    // A click on the window's free surface stops it.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(w.width() - 3, w.height() - 3));
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);

    // During fast play the page stays.
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<QWidget>(w, "EditsTab")));
    ASSERT_TRUE(s.FastPlay(2).Ok);
    ClickTab(Pages(w), Control<QWidget>(w, "LogTab"));
    EXPECT_EQ(Pages(w).currentWidget(), Control<QWidget>(w, "EditsTab"));
    ASSERT_TRUE(s.Stop().Ok);
    ClickTab(Pages(w), Control<QWidget>(w, "LogTab"));
    EXPECT_EQ(Pages(w).currentWidget(), Control<QWidget>(w, "LogTab"));

    // Played to the end: the last picture stays on the screen.
    ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
    Click(Button(w, "btPlay"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.PlayMode() == TPlayMode::None; }, 20000));
    EXPECT_EQ(s.CurrentFrame(), 49);
    QApplication::processEvents();
    EXPECT_FALSE(Control<TDisplayArea>(w, "DisplayArea")->ShownPicture().Empty());
}

TEST(SessionRulesWindow, PlayedToTheEndTheLastPictureStays)
{
    // B-frames up to the end, no audio: the decoder holds the last picture back until the end.
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "end.m2v"));
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    ASSERT_FALSE(s.AudioOpen());
    for (const int64_t from : {40, 48}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(s.SetTimelinePosition(from).Ok);
        Click(Button(w, "btPlay"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.PlayMode() == TPlayMode::None; }, 20000));
        EXPECT_EQ(s.CurrentFrame(), 49);
        EXPECT_EQ(s.TimelinePosition(), 49);
        QApplication::processEvents();
        const TPicture shown = Control<TDisplayArea>(w, "DisplayArea")->ShownPicture();
        ASSERT_FALSE(shown.Empty());
        // The picture is frame 49's, as a step to it shows it.
        ASSERT_TRUE(s.SetTimelinePosition(48).Ok);
        ASSERT_TRUE(s.SetTimelinePosition(49).Ok);
        const TPicture stepped = Control<TDisplayArea>(w, "DisplayArea")->ShownPicture();
        ASSERT_FALSE(stepped.Empty());
        bool same = shown.Width == stepped.Width && shown.Height == stepped.Height;
        for (int32_t y = 0; y < shown.Height && same; ++y)
            same = std::equal(shown.Row(y), shown.Row(y) + shown.Width * 4, stepped.Row(y));
        EXPECT_TRUE(same) << "the picture left on the screen is not the last frame's";
    }
}

TEST(SessionRulesWindow, OpeningAsksFirstAndTellsWhatItDid)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "first.m2v"));
    TMainWindow& w = *f.Window;
    // The caption's DVD player button is gone once a video was opened, and New Project brings it back.
    EXPECT_FALSE(Button(w, "btDVDPlayer")->isVisibleTo(&w));
    // The log names what the opening did, in the words of the progress captions.
    EXPECT_GE(LogLinesWith(w, Msg("GEN5").substr(0, 10)), 1);
    EXPECT_EQ(LogLinesWith(w, "\"" + f.Dir.Path("first.m2v") + "\""),
              LogLinesWith(w, MsgFormat("PRG1", f.Dir.Path("first.m2v"))) +
                  LogLinesWith(w, MsgFormat("PRG2", f.Dir.Path("first.m2v"))) +
                  LogLinesWith(w, MsgFormat("PRG3", f.Dir.Path("first.m2v"))));
    EXPECT_GE(LogLinesWith(w, MsgFormat("PRG1", f.Dir.Path("first.m2v"))) +
                  LogLinesWith(w, MsgFormat("PRG2", f.Dir.Path("first.m2v"))),
              1);

    // Unsaved work: asked before the file dialog; No ends the command there.
    ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
    Click(Button(w, "btChapterAdd"));
    f.Prompt.Shown.clear();
    f.Prompt.Titles.clear();
    f.Prompt.Answer = false;
    Click(Button(w, "btOpenAudioVideo"));
    EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"ask: " + Msg("ProjErr5")});
    EXPECT_TRUE(f.Prompt.Titles.empty()) << "the file dialog came up";
    EXPECT_EQ(w.Session->ChapterCount(), 2);

    // A file that cannot be opened: "No Files??" with the reason.
    const std::string bad = f.Dir.Path("broken.m2v");
    {
        std::ofstream out(bad, std::ios::binary);
        out << std::string("\x00\x00\x01\xB3", 4);
        for (int i = 0; i < 20000; ++i)
            out.put(static_cast<char>((i * 131) % 251));
    }
    f.Prompt.Answer = true;
    f.Prompt.Shown.clear();
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, bad));
    ASSERT_EQ(f.Prompt.Shown.size(), 2u);   // the question, then the box
    EXPECT_EQ(f.Prompt.Shown[1].rfind("error: " + Msg("PRG8", MsgPlace::Open) + "\n", 0), 0u) << f.Prompt.Shown[1];

    Click(Button(w, "btNewProject"));
    EXPECT_TRUE(Button(w, "btDVDPlayer")->isVisibleTo(&w));
}

TEST(SessionRulesWindow, ADemultiplexedOpeningLogsItsCaptionOnce)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    const std::string made = MakeFixture("edits-440.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                                          "sine=frequency=440:sample_rate=48000 -t 2 -target pal-dvd -g 12 -f dvd");
    const std::string vob = f.Dir.Path("title.mpg");
    fs::copy_file(made, vob);
    f.Prompt.SaveName = f.Dir.Path("title.m2v");
    ASSERT_NO_FATAL_FAILURE(OpenByButton(f, vob));
    EXPECT_TRUE(f.Window->Session->VideoOpen());
    EXPECT_EQ(LogLinesWith(*f.Window, Msg("DM1") + " \"title.mpg\""), 1);
}
