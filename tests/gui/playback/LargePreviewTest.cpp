// The large preview beside the main window: the same pictures scaled to its size, following steps
// and playback, driven by the main window's keys; and both windows placed on the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include "../FindControl.h"
#include "../UserInput.h"
#include "OpenWindow.h"
#include "gui/common/ScreenPlacement.h"
#include "gui/main/DisplayArea.h"
#include "gui/main/LargePreview.h"
#include "gui/main/MainWindow.h"

using namespace fw;
using namespace fwtest;

TEST(LargePreview, ShowsTheSamePicturesScaledToItsSizeAndTakesTheWindowsKeys)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    auto* const small = Control<TDisplayArea>(w, "DisplayArea");
    QToolButton* const button = Button(w, "btLargePreview");
    ASSERT_TRUE(s.SetTimelinePosition(5).Ok);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // Ctrl+F opens it with the frame shown now: the very pixels of the video area, not a decode of
    // its own.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    TLargePreview* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "LargePreview")
            preview = qobject_cast<TLargePreview*>(top);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    EXPECT_TRUE(button->isChecked());
    TDisplayArea* const large = preview->Display();
    EXPECT_EQ(large->ShownPicture().Pixels, small->ShownPicture().Pixels);

    // The picture fills the window's height or width, its 4:3 shape kept, centred on black.
    for (const QSize size : {QSize(1000, 500), QSize(600, 700)}) {
        preview->resize(size);
        QApplication::processEvents();
        const QImage shot = large->grab().toImage();
        const int w43 = std::min(shot.width(), shot.height() * 4 / 3);
        const int h43 = w43 * 3 / 4;
        const QPoint centre(shot.width() / 2, shot.height() / 2);
        // Inside the picture: the test pattern, not black; just outside its edges: black.
        EXPECT_NE(shot.pixelColor(centre), QColor(Qt::black)) << size.width();
        const int left = (shot.width() - w43) / 2, top = (shot.height() - h43) / 2;
        if (left > 2) {
            EXPECT_EQ(shot.pixelColor(left - 2, centre.y()), QColor(Qt::black)) << size.width();
            EXPECT_NE(shot.pixelColor(left + 3, centre.y()), QColor(Qt::black)) << size.width();
        }
        if (top > 2) {
            EXPECT_EQ(shot.pixelColor(centre.x(), top - 2), QColor(Qt::black)) << size.width();
            EXPECT_NE(shot.pixelColor(centre.x(), top + 3), QColor(Qt::black)) << size.width();
        }
    }

    // Keys pressed in the preview are the main window's: each step shows there and here alike.
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : preview, key);
        EXPECT_EQ(large->ShownPicture().Pixels, small->ShownPicture().Pixels);
        EXPECT_EQ(large->ShownPicture().Pixels, s.Display().LastPicture.Pixels);
    }
    EXPECT_EQ(s.CurrentFrame(), 11);
    // Playback from the preview's keys: F7, the pictures follow, F8.
    QTest::keyClick(preview, Qt::Key_F7);
    ASSERT_EQ(s.PlayMode(), TPlayMode::Normal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.CurrentFrame() > 14; }, 20000));
    QTest::keyClick(preview, Qt::Key_F8);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_EQ(large->ShownPicture().Pixels, s.Display().LastPicture.Pixels);

    // A subtitle under the shown frame is laid over both pictures.
    ASSERT_TRUE(s.SetTimelinePosition(30).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
    ASSERT_TRUE(s.MarkSubtitleEnd().Ok);
    ASSERT_TRUE(s.SetSubtitleText(1, "Hello").Ok);
    ASSERT_TRUE(s.SaveSubtitle().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(35).Ok);
    QApplication::processEvents();
    EXPECT_EQ(small->SubtitleText(), "Hello");
    EXPECT_EQ(large->SubtitleText(), "Hello");
    ASSERT_TRUE(s.SetTimelinePosition(11).Ok);
    QApplication::processEvents();
    EXPECT_EQ(large->SubtitleText(), "");

    // Ctrl+F in the preview closes it; it gets no pictures any more; the button opens it again.
    QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(button->isChecked());
    const TPicture kept = large->ShownPicture();
    ASSERT_TRUE(s.StepForward().Ok);
    EXPECT_EQ(large->ShownPicture().Pixels, kept.Pixels);
    Click(button);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(large->ShownPicture().Pixels, s.Display().LastPicture.Pixels);
    Click(button);
    EXPECT_FALSE(preview->isVisible());
}

TEST(LargePreview, WindowsArePlacedWithTheirCaptionOnTheScreen)
{
    struct TCase {
        QSize Window;
        QRect Screen;
        QPoint At;
    };
    // 1920 x 1080 at scale factor 2 is 960 x 540, the main window 496 x 572 there.
    const TCase cases[] = {
        {{496, 572}, {0, 0, 960, 540}, {232, 0}},
        {{496, 572}, {0, 0, 1920, 1050}, {712, 239}},
        {{496, 572}, {1920, 30, 1280, 994}, {2312, 241}},
        {{2000, 600}, {0, 0, 1280, 1024}, {0, 212}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlaceOnScreen(c.Window, c.Screen), c.At) << c.Screen.width();
    // A remembered place is moved only as far as needed.
    EXPECT_EQ(KeepOnScreen({-40, -10}, {496, 572}, {0, 0, 1920, 1080}), QPoint(0, 0));
    EXPECT_EQ(KeepOnScreen({1800, 900}, {496, 572}, {0, 0, 1920, 1080}), QPoint(1424, 508));
    EXPECT_EQ(KeepOnScreen({100, 200}, {496, 572}, {0, 0, 1920, 1080}), QPoint(100, 200));

    // The large preview goes beside the main window (which stays on top), in its largest free part.
    struct TBeside {
        QRect Main, Screen, Preview;
    };
    const TBeside beside[] = {
        // Centred on 1920 x 1050: 712 pixels free either side, the left one taken.
        {{712, 239, 496, 572}, {0, 0, 1920, 1050}, {0, 258, 712, 534}},
        // Moved to the left edge: the right part, up to two thirds of the screen.
        {{0, 0, 496, 572}, {0, 0, 1920, 1050}, {741, 175, 933, 700}},
        // No part large enough (960 x 540 at scale factor 2 with the window over most of it).
        {{232, 0, 496, 572}, {0, 0, 960, 540}, {240, 90, 480, 360}},
    };
    for (const TBeside& b : beside)
        EXPECT_EQ(PlaceBeside({768, 576}, {320, 240}, b.Main, b.Screen), b.Preview) << b.Main.x();

    // The main window, given a screen of that size, keeps its caption on it.
    TTestWindow f;
    TMainWindow& w = *f.Window;
    w.PlaceOnScreen(QRect(0, 0, 960, 540));
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(232, 0));
}
