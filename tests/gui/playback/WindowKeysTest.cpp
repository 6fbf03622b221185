// The real window on the offscreen platform: keys run what their buttons run, a key whose button
// is off reaches the focused control, the scrub bar shows the frame it is dragged to, and play
// and stop follow the session's command states.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QPlainTextEdit>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "../FindControl.h"
#include "../UserInput.h"
#include "OpenWindow.h"
#include "PlaybackTestSupport.h"
#include "TestSupport.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/PlaybackDriver.h"
#include "gui/pages/ProjectPage.h"
#include "gui/main/StatusPanels.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/main/TransportRow.h"
#include "gui/dialogs/FrameOrTimeForm.h"
#include "preview/Mpeg2decoder.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

TEST(WindowKeys, KeysRunTheButtonsCommandsAndPassOnWhenTheButtonIsOff)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    ASSERT_TRUE(s.AudioOpen()) << (f.Prompt.Errors.empty() ? "" : f.Prompt.Errors.back());
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(s.CurrentFrame(), 1);
    EXPECT_EQ(bar->value(), 1);   // the slider did not take a step of its own
    QTest::keyClick(bar, Qt::Key_Up);
    EXPECT_EQ(s.FrameIndexTable().Rows[static_cast<size_t>(s.CurrentFrame())].FrameType, TFrameType::I);
    EXPECT_GT(s.CurrentFrame(), 1);
    const int64_t iFrame = s.CurrentFrame();
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(s.CurrentFrame(), iFrame - 1);
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(s.CurrentFrame(), 0);

    // At frame 0 the step back button is off: the slider gets the key (and stays at its minimum).
    EXPECT_FALSE(Button(w, "btPreviousFrame")->isEnabled());
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(s.CurrentFrame(), 0);

    // F7 plays, F8 stops; the buttons follow.
    EXPECT_TRUE(Button(w, "btPlay")->isEnabled());
    EXPECT_FALSE(Button(w, "btStop")->isEnabled());
    QTest::keyClick(bar, Qt::Key_F7);
    EXPECT_EQ(s.PlayMode(), TPlayMode::Normal);
    EXPECT_TRUE(Button(w, "btStop")->isEnabled());
    EXPECT_FALSE(Button(w, "btNextFrame")->isEnabled());
    // The time still to go is shown over the scrub bar in the GOP length panel's stead.
    EXPECT_TRUE(Control<TCaptionedBar>(w, "FrameProgress")->isVisibleTo(&w));
    EXPECT_FALSE(Control<QLabel>(w, "LCDGOPLength")->isVisibleTo(&w));
    // A few frames on (a busy machine may take longer than their 160 ms).
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.CurrentFrame() > 3; }, 20000));
    QTest::keyClick(bar, Qt::Key_F8);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_FALSE(Control<TCaptionedBar>(w, "FrameProgress")->isVisibleTo(&w));
    EXPECT_TRUE(Control<QLabel>(w, "LCDGOPLength")->isVisibleTo(&w));
    EXPECT_GT(s.CurrentFrame(), 3);
    EXPECT_EQ(s.TimelinePosition(), s.CurrentFrame());
    EXPECT_EQ(bar->value(), s.CurrentFrame());
    EXPECT_FALSE(Button(w, "btStop")->isEnabled());

    // F10 and F11 switch pages.
    QTest::keyClick(bar, Qt::Key_F10);
    EXPECT_EQ(Control<QTabWidget>(w, "PageControl")->currentWidget(), Control<QWidget>(w, "PreferencesTab"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : bar, Qt::Key_F11);
    EXPECT_EQ(Control<QTabWidget>(w, "PageControl")->currentIndex(), 0);
}

TEST(WindowKeys, DraggingTheScrubBarShowsEachFrameItPasses)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    TSliderDrag drag(*bar);
    for (int v : {10, 11, 30, 49, 5}) {
        ASSERT_TRUE(drag.MoveTo(v)) << v;
        EXPECT_EQ(s.CurrentFrame(), std::min<int64_t>(v, s.LastFrame()));
        EXPECT_FALSE(s.Display().LastPicture.Empty());
    }
    drag.Release();
    EXPECT_EQ(s.TimelinePosition(), 5);
}

TEST(WindowKeys, GoToFrameAndTimeFromTheScrubBarMenu)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    // Fills the dialog once it is up, then presses OK.
    auto answer = [&](std::function<void(TFrameOrTimeForm&)> fill) {
        QTimer::singleShot(0, [fill] {
            auto* form = qobject_cast<TFrameOrTimeForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            fill(*form);
            Click(form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        });
    };
    answer([](TFrameOrTimeForm& form) {
        EXPECT_TRUE(Control<QSpinBox>(form, "FrameEdit")->isVisibleTo(&form));
        EXPECT_FALSE(Control<QLineEdit>(form, "TimeEdit")->isVisibleTo(&form));
        EXPECT_EQ(Control<QLabel>(form, "PromptLabel")->text(), "Frame Number:");
        EXPECT_EQ(Control<QSpinBox>(form, "FrameEdit")->maximum(), 49);
        TypeOver(*Control<QSpinBox>(form, "FrameEdit"), "33");
    });
    ASSERT_NO_FATAL_FAILURE(ChooseFromContextMenu(*bar, QPoint(20, 8), "mnuGotoFrame"));
    EXPECT_EQ(s.CurrentFrame(), 33);

    const struct {
        const char* Entered;
        int64_t Expected;
    } times[] = {{"0:00:01", 25}, {"0:00:09", 25}, {"0:00:00", 0}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.Entered);
        answer([&](TFrameOrTimeForm& form) {
            EXPECT_EQ(Control<QLabel>(form, "PromptLabel")->text(), "Time code:");
            // The field's mask keeps the colons: only the digits are typed.
            TypeOver(*Control<QLineEdit>(form, "TimeEdit"), QString(t.Entered).remove(':'));
        });
        ASSERT_NO_FATAL_FAILURE(ChooseFromContextMenu(*bar, QPoint(20, 8), "mnuGotoTime"));
        EXPECT_EQ(s.CurrentFrame(), t.Expected);
    }
}

TEST(WindowKeys, SubtitleMarkedTypedSavedAndCancelledFromTheKeyboard)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "PageControl"), Control<TSubtitlePage>(w, "SubtitleTab")));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : bar, k, mods);
    };

    // F2 and F3 mark the subtitle; the typing goes straight into its first text, Ctrl+Enter saves.
    ASSERT_TRUE(s.SetTimelinePosition(5).Ok);
    bar->setFocus();
    key(Qt::Key_F2);
    ASSERT_TRUE(s.SetTimelinePosition(15).Ok);
    key(Qt::Key_F3);
    ASSERT_EQ(QApplication::focusWidget(), Control<QPlainTextEdit>(w, "Sub1Edit"));
    QTest::keyClicks(QApplication::focusWidget(), "Hi there");
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(s.SubtitleCount(), 1);
    EXPECT_EQ(s.SubTitleTable().Rows()[0].TextLanguage1, "Hi there");
    EXPECT_EQ(s.SubTitleTable().OpenState(), TOpenRowState::None);

    // Escape drops a subtitle being made.
    ASSERT_TRUE(s.SetTimelinePosition(20).Ok);
    bar->setFocus();
    key(Qt::Key_F2);
    ASSERT_NE(s.SubTitleTable().OpenState(), TOpenRowState::None);
    key(Qt::Key_Escape);
    EXPECT_EQ(s.SubTitleTable().OpenState(), TOpenRowState::None);
    EXPECT_EQ(s.SubtitleCount(), 1);
}

TEST(WindowKeys, ChaptersAddedByKeyAreUndoneAndRedoneByKey)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    QTableWidget* const grid = Control<QTableWidget>(w, "ChapterGrid");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    bar->setFocus();
    const int64_t chaptersAtOpening = s.ChapterCount();
    const int rowsAtOpening = grid->rowCount();

    // Space adds a chapter on the next I-frame and another on the one after it.
    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_Space);
    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_Space);
    ASSERT_EQ(s.ChapterCount(), chaptersAtOpening + 2);
    EXPECT_EQ(grid->rowCount(), rowsAtOpening + 2);
    // The status panels' hint names the step the keys take back, the log each step taken back.
    const std::string second = "Add chapter " + s.Rates().FormatFrame(s.CurrentFrame());
    QWidget* const status = Control<QWidget>(w, "MainStatusPanel");
    EXPECT_EQ(status->toolTip().toStdString(), "Undo (Ctrl+Z): " + second);

    // Ctrl+Z takes them back one at a time, Ctrl+Shift+Z and Ctrl+Y put them back.
    QTest::keyClick(bar, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening + 1);
    EXPECT_TRUE(status->toolTip().toStdString().ends_with("Redo (Ctrl+Shift+Z): " + second)) << status->toolTip().toStdString();
    EXPECT_TRUE(Control<QPlainTextEdit>(w, "LogEdit")->toPlainText().contains(QString::fromStdString("Undone: " + second)));
    QTest::keyClick(bar, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening);
    EXPECT_EQ(grid->rowCount(), rowsAtOpening);
    // Nothing is left to undo: the key changes nothing.
    QTest::keyClick(bar, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening);
    QTest::keyClick(bar, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening + 1);
    QTest::keyClick(bar, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening + 2);
    EXPECT_EQ(grid->rowCount(), rowsAtOpening + 2);
    QTest::keyClick(bar, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), chaptersAtOpening + 2);
}

namespace {
struct TSilentWindow : TSilentSound, TTestWindowWith<TQuietPrompt> {};
} // namespace

TEST(WindowKeys, TheAudioBackEndOptionWaitsWhileAnOpeningRuns)
{
    TSilentWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    fs::copy_file(KeysClip(), f.Dir.Path("clip.m2v"));
    QCheckBox* const box = Control<QCheckBox>(w, "UseDirectShowAudio");
    ASSERT_TRUE(box->isEnabled());
    const bool checked = box->isChecked();
    const TAudioBackEnd inUse = s.AudioBackEnd();

    // While the opening indexes on the worker the option is off: a click changes nothing.
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    ASSERT_TRUE(s.OpenFiles(f.Dir.Path("clip.m2v")).Ok);
    ASSERT_TRUE(s.Busy());
    EXPECT_FALSE(box->isEnabled());
    box->click();
    EXPECT_EQ(box->isChecked(), checked);
    EXPECT_EQ(s.AudioBackEnd(), inUse);
    ASSERT_TRUE(opened.wait(60000));
    ASSERT_TRUE(s.VideoOpen());

    // Afterwards it is on again and a click changes the back end.
    ASSERT_TRUE(box->isEnabled());
    box->click();
    EXPECT_NE(box->isChecked(), checked);
    EXPECT_NE(s.AudioBackEnd(), inUse);
}

TEST(WindowKeys, FastPlayShowsTheTimeToGoAndNoAudioTime)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    ASSERT_TRUE(s.AudioOpen());
    ASSERT_TRUE(s.SetTimelinePosition(1).Ok);
    EXPECT_FALSE(Control<QLabel>(w, "AudioTimeCodePanel")->text().isEmpty());
    ASSERT_TRUE(s.FastPlay(2).Ok);
    QElapsedTimer t;
    t.start();
    while (s.CurrentFrame() < 12 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(s.CurrentFrame(), 12);
    EXPECT_TRUE(Control<QLabel>(w, "AudioTimeCodePanel")->text().isEmpty());
    EXPECT_TRUE(Control<TCaptionedBar>(w, "FrameProgress")->isVisibleTo(&w));
    ASSERT_TRUE(s.Stop().Ok);
    EXPECT_FALSE(Control<QLabel>(w, "AudioTimeCodePanel")->text().isEmpty());
    EXPECT_FALSE(Control<TCaptionedBar>(w, "FrameProgress")->isVisibleTo(&w));
}

namespace {

// The window as a person at the keyboard drives it: every key goes to the control that has the
// focus (the window when none has), as the window system sends it.
struct TKeyboard {
    TMainWindow& Window;
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == &Window ? focus : static_cast<QWidget*>(&Window), key, mods);
    }
    QString Focused() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
};

} // namespace

TEST(WindowKeys, AWholeTaskWithTheKeysOnly)
{
    TSilentSound sound;
    TTestWindow f;
    TMainWindow& w = *f.Window;
    ASSERT_TRUE(f.Activate());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TEditorSession& s = *w.Session;
    const std::string video = f.Dir.Path("clip.m2v");
    fs::copy_file(KeysClip(), video);
    TKeyboard keys{w};
    QTabWidget* const pages = Control<QTabWidget>(w, "PageControl");

    // Ctrl+O: the open dialog (scripted) names the video.
    f.Prompt.Files.push_back({video});
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    keys.Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(opened.wait(60000));
    ASSERT_TRUE(s.VideoOpen());
    EXPECT_EQ(f.Prompt.Titles.size(), 1u);

    // Step, then to the next I-frame, and Space adds a chapter there; Ctrl+Z takes it back, so
    // that cuts may be made.
    keys.Press(Qt::Key_Right);
    EXPECT_EQ(s.CurrentFrame(), 1);
    keys.Press(Qt::Key_Up);
    EXPECT_EQ(s.CurrentFrame(), 12);
    keys.Press(Qt::Key_Space);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0, 12})) << "focus on " << keys.Focused().toStdString();
    keys.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterCount(), 1);

    // Ctrl+Tab goes page by page to the Edits page; F2 and F3 mark the sequence, Insert puts it
    // into the cut list.
    for (int i = 0; i < 3; ++i)
        keys.Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(pages->currentWidget(), Control<QWidget>(w, "EditsTab"));
    keys.Press(Qt::Key_F2);
    keys.Press(Qt::Key_Up);
    keys.Press(Qt::Key_Up);
    EXPECT_EQ(s.CurrentFrame(), 36);
    keys.Press(Qt::Key_F3);
    EXPECT_TRUE(s.CutTable().IsEmpty()) << "marked, not yet accepted";
    keys.Press(Qt::Key_Insert);
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameStart, 12);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameEnd, 36);

    // F11 to the Project page, which offers the save for the cut list; Ctrl+S saves the project
    // under the name the (scripted) dialog gives.
    keys.Press(Qt::Key_F11);
    ASSERT_EQ(pages->currentIndex(), 0);
    f.Prompt.SaveName = f.Dir.Path("task.pjz");
    keys.Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(f.Dir.Path("task.pjz")));
    EXPECT_TRUE(s.ProjectSaved());
    EXPECT_EQ(s.ProjectName(), f.Dir.Path("task.pjz"));
}

TEST(WindowKeys, TabReachesEveryButtonOfThePageAndSpaceOrEnterPressesIt)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TKeyboard keys{w};
    Control<QSlider>(w, "TrackBar")->setFocus();
    // Round the focus chain once: every enabled button and the parameters grid are in it.
    std::set<QString> reached;
    for (int i = 0; i < 200 && reached.insert(keys.Focused()).second; ++i)
        keys.Press(Qt::Key_Tab);
    EXPECT_EQ(keys.Focused(), "TrackBar") << "Tab came round again, kept by no control on the way";
    for (const char* name : {"btNewProject", "btOpenProject", "btOpenAudioVideo", "btDeMux", "btExit",
                             "ProjectParametersGrid", "btNextFrame", "btNextIFrame", "btPlay",
                             "TrackBar", "qt_tabwidget_tabbar"}) {
        EXPECT_TRUE(reached.count(name)) << name;
    }
    // Space on a focused button presses it: the step forward from frame 0. The focused one is
    // drawn raised, the others flat.
    Button(w, "btNextFrame")->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Button(w, "btNextFrame")->autoRaise());
    EXPECT_TRUE(Button(w, "btPlay")->autoRaise());
    keys.Press(Qt::Key_Space);
    EXPECT_EQ(s.CurrentFrame(), 1);
    EXPECT_EQ(s.ChapterCount(), 1) << "not a chapter added";
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(s.CurrentFrame(), 2);
    // Enter (the keypad's too) on the next I-frame button.
    Button(w, "btNextIFrame")->setFocus(Qt::TabFocusReason);
    keys.Press(Qt::Key_Enter);
    EXPECT_EQ(s.CurrentFrame(), 12);
    // Away from a button Space is the chapter key again.
    Control<QSlider>(w, "TrackBar")->setFocus();
    EXPECT_TRUE(Button(w, "btNextIFrame")->autoRaise());
    keys.Press(Qt::Key_Space);
    EXPECT_EQ(s.ChapterCount(), 2);
}

TEST(WindowKeys, CtrlDeleteTakesEveryChapterAsOneUndoStep)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TKeyboard keys{w};
    Control<QSlider>(w, "TrackBar")->setFocus();
    for (int i = 0; i < 3; ++i) {
        keys.Press(Qt::Key_Up);
        keys.Press(Qt::Key_Space);
    }
    ASSERT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0, 12, 24, 36}));
    keys.Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(Control<QTabWidget>(w, "PageControl")->currentWidget(), Control<QWidget>(w, "ChapterTab"));

    // Asked first (the quiet prompt says Yes), then every chapter the Delete button may take goes.
    keys.Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0}));
    EXPECT_EQ(Control<QWidget>(w, "MainStatusPanel")->toolTip().toStdString(), "Undo (Ctrl+Z): Delete chapters (3)");
    keys.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0, 12, 24, 36}));
    keys.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0}));
    // The steps before the deletion are still there, one chapter each.
    keys.Press(Qt::Key_Z, Qt::ControlModifier);
    keys.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0, 12, 24}));
}
