// The real window on the offscreen platform: keys run what their buttons run, a key whose button
// is off reaches the focused control, the scrub bar shows the frame it is dragged to, and play
// and stop follow the session's command states.

#include <gtest/gtest.h>

#include <QApplication>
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
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "OpenWindow.h"
#include "PlaybackTestSupport.h"
#include "TestSupport.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/PlaybackDriver.h"
#include "gui/pages/ProjectPage.h"
#include "gui/main/StatusPanels.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/main/TransportMenus.h"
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
    ASSERT_TRUE(s.AudioOpen()) << (f.Prompt.Errors.empty() ? "" : f.Prompt.Errors.back());
    w.TrackBar->setFocus();
    QTest::keyClick(w.TrackBar, Qt::Key_Right);
    EXPECT_EQ(s.CurrentFrame(), 1);
    EXPECT_EQ(w.TrackBar->value(), 1);   // the slider did not take a step of its own
    QTest::keyClick(w.TrackBar, Qt::Key_Up);
    EXPECT_EQ(s.FrameIndexTable().Rows[static_cast<size_t>(s.CurrentFrame())].FrameType, 1);
    EXPECT_GT(s.CurrentFrame(), 1);
    const int64_t iFrame = s.CurrentFrame();
    QTest::keyClick(w.TrackBar, Qt::Key_Left);
    EXPECT_EQ(s.CurrentFrame(), iFrame - 1);
    QTest::keyClick(w.TrackBar, Qt::Key_Home);
    EXPECT_EQ(s.CurrentFrame(), 0);

    // At frame 0 the step back button is off: the slider gets the key (and stays at its minimum).
    EXPECT_FALSE(w.MainButtonPanel->btPreviousFrame->isEnabled());
    QTest::keyClick(w.TrackBar, Qt::Key_Left);
    EXPECT_EQ(s.CurrentFrame(), 0);

    // F7 plays, F8 stops; the buttons follow.
    EXPECT_TRUE(w.MainButtonPanel->btPlay->isEnabled());
    EXPECT_FALSE(w.MainButtonPanel->btStop->isEnabled());
    QTest::keyClick(w.TrackBar, Qt::Key_F7);
    EXPECT_EQ(s.PlayMode(), TPlayMode::Normal);
    EXPECT_TRUE(w.MainButtonPanel->btStop->isEnabled());
    EXPECT_FALSE(w.MainButtonPanel->btNextFrame->isEnabled());
    // The time still to go is shown over the scrub bar in the GOP length panel's stead.
    EXPECT_TRUE(w.FrameProgress->isVisibleTo(&w));
    EXPECT_FALSE(w.ProjectTab->LCDGOPLength->isVisibleTo(&w));
    // A few frames on (a busy machine may take longer than their 160 ms).
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.CurrentFrame() > 3; }, 20000));
    QTest::keyClick(w.TrackBar, Qt::Key_F8);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_FALSE(w.FrameProgress->isVisibleTo(&w));
    EXPECT_TRUE(w.ProjectTab->LCDGOPLength->isVisibleTo(&w));
    EXPECT_GT(s.CurrentFrame(), 3);
    EXPECT_EQ(s.TimelinePosition(), s.CurrentFrame());
    EXPECT_EQ(w.TrackBar->value(), s.CurrentFrame());
    EXPECT_FALSE(w.MainButtonPanel->btStop->isEnabled());

    // F10 and F11 switch pages.
    QTest::keyClick(w.TrackBar, Qt::Key_F10);
    EXPECT_EQ(w.PageControl->currentWidget(), static_cast<QWidget*>(w.PreferencesTab));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.TrackBar, Qt::Key_F11);
    EXPECT_EQ(w.PageControl->currentIndex(), 0);
}

TEST(WindowKeys, DraggingTheScrubBarShowsEachFrameItPasses)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    for (int v : {10, 11, 30, 49, 5}) {
        w.TrackBar->setSliderDown(true);
        w.TrackBar->setValue(v);
        EXPECT_EQ(s.CurrentFrame(), std::min<int64_t>(v, s.LastFrame()));
        EXPECT_FALSE(s.Display().LastPicture.Empty());
    }
    w.TrackBar->setSliderDown(false);
    EXPECT_EQ(s.TimelinePosition(), 5);
}

TEST(WindowKeys, GoToFrameAndTimeFromTheScrubBarMenu)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    auto* menus = w.findChild<TTransportMenus*>();
    ASSERT_NE(menus, nullptr);
    // Fills the dialog once it is up, then presses OK.
    auto answer = [&](std::function<void(TFrameOrTimeForm&)> fill) {
        QTimer::singleShot(0, [fill] {
            auto* form = qobject_cast<TFrameOrTimeForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            fill(*form);
            form->accept();
        });
    };
    answer([](TFrameOrTimeForm& form) {
        EXPECT_TRUE(form.FrameEdit->isVisibleTo(&form));
        EXPECT_FALSE(form.TimeEdit->isVisibleTo(&form));
        EXPECT_EQ(form.PromptLabel->text(), "Frame Number:");
        EXPECT_EQ(form.FrameEdit->maximum(), 49);
        form.FrameEdit->setValue(33);
    });
    menus->GoTo(true);
    EXPECT_EQ(s.CurrentFrame(), 33);

    const struct {
        const char* Entered;
        int64_t Expected;
    } times[] = {{"0:00:01", 25}, {"0:00:09", 25}, {"0:00:00", 0}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.Entered);
        answer([&](TFrameOrTimeForm& form) {
            EXPECT_EQ(form.PromptLabel->text(), "Time code:");
            form.TimeEdit->setText(t.Entered);
        });
        menus->GoTo(false);
        EXPECT_EQ(s.CurrentFrame(), t.Expected);
    }
}

TEST(WindowKeys, SubtitleMarkedTypedSavedAndCancelledFromTheKeyboard)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    w.PageControl->setCurrentWidget(w.SubtitleTab);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w.TrackBar, k, mods);
    };

    // F2 and F3 mark the subtitle; the typing goes straight into its first text, Ctrl+Enter saves.
    ASSERT_TRUE(s.SetTimelinePosition(5).Ok);
    w.TrackBar->setFocus();
    key(Qt::Key_F2);
    ASSERT_TRUE(s.SetTimelinePosition(15).Ok);
    key(Qt::Key_F3);
    ASSERT_EQ(QApplication::focusWidget(), w.SubtitleTab->SubtitleText1);
    QTest::keyClicks(QApplication::focusWidget(), "Hi there");
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(s.SubtitleCount(), 1);
    EXPECT_EQ(s.SubTitleTable().Rows()[0].TextLanguage1, "Hi there");
    EXPECT_EQ(s.SubTitleTable().OpenState(), TOpenRowState::None);

    // Escape drops a subtitle being made.
    ASSERT_TRUE(s.SetTimelinePosition(20).Ok);
    w.TrackBar->setFocus();
    key(Qt::Key_F2);
    ASSERT_NE(s.SubTitleTable().OpenState(), TOpenRowState::None);
    key(Qt::Key_Escape);
    EXPECT_EQ(s.SubTitleTable().OpenState(), TOpenRowState::None);
    EXPECT_EQ(s.SubtitleCount(), 1);
}

TEST(WindowKeys, FastPlayShowsTheTimeToGoAndNoAudioTime)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    ASSERT_TRUE(s.AudioOpen());
    ASSERT_TRUE(s.SetTimelinePosition(1).Ok);
    EXPECT_FALSE(w.MainStatusPanel->AudioTimeCodePanel->text().isEmpty());
    ASSERT_TRUE(s.FastPlay(2).Ok);
    QElapsedTimer t;
    t.start();
    while (s.CurrentFrame() < 12 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(s.CurrentFrame(), 12);
    EXPECT_TRUE(w.MainStatusPanel->AudioTimeCodePanel->text().isEmpty());
    EXPECT_TRUE(w.FrameProgress->isVisibleTo(&w));
    ASSERT_TRUE(s.Stop().Ok);
    EXPECT_FALSE(w.MainStatusPanel->AudioTimeCodePanel->text().isEmpty());
    EXPECT_FALSE(w.FrameProgress->isVisibleTo(&w));
}
