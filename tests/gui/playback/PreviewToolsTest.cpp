// The window side of the black frame search, the frame capture, the position displays and the
// scrub bar's hover preview, on the real window.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "../FindControl.h"
#include "../UserInput.h"
#include "OpenWindow.h"
#include "gui/options/BlackFrameOptionsPage.h"
#include "gui/common/GuiText.h"
#include "app/MarkerWalk.h"
#include "gui/main/HoverThumbnail.h"
#include "gui/main/MarkerColours.h"
#include "gui/main/ScrubBar.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/StatusPanels.h"
#include "gui/main/TransportRow.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// One second of test pattern, one of black, one of test pattern: frames 25 to 49 are black.
std::string BlackClip()
{
    return MakeFixture("black-stretch.m2v",
                       "-filter_complex 'testsrc2=s=720x576:r=25:d=1[a];color=c=black:s=720x576:r=25:d=1[b];"
                       "testsrc2=s=720x576:r=25:d=1[c];[a][b][c]concat=n=3:v=1:a=0' -aspect 4:3 "
                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

void WaitIdle(const TEditorSession& s)
{
    QTRY_VERIFY_WITH_TIMEOUT(!s.Busy(), 60000);
}

} // namespace

TEST(PreviewTools, BlackFrameSearchAlternatesAndMeasuresWithThePagesSettings)
{
    TOpenWindow f(BlackClip());
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    QToolButton* search = Button(w, "btSearchBlackFrame");
    TBlackFrameOptionsPage& page = *Control<TBlackFrameOptionsPage>(w, "BlackFrameOptionsTab");
    ASSERT_TRUE(search->isEnabled());

    Click(search);
    WaitIdle(s);
    EXPECT_GE(s.CurrentFrame(), 25);
    EXPECT_LT(s.CurrentFrame(), 50);
    EXPECT_EQ(s.TimelinePosition(), s.CurrentFrame());
    EXPECT_TRUE(s.LookingForEndOfBlack());
    EXPECT_TRUE(search->styleSheet().contains("black"));
    EXPECT_FALSE(Control<TCaptionedBar>(w, "FrameProgress")->isVisible());
    // The found picture was measured with the page's borders of 10 %.
    EXPECT_EQ(Control<QLabel>(page, "PixelCountLabel")->text().section(' ', 1), "Pixels (576x460):");
    EXPECT_LE(Control<QLabel>(page, "BFOTCurrentFrameMaximum")->text().toInt(), 30);

    // F9 again runs to the first frame after the black stretch. Keys go where the focus is (the bar
    // gives it up while the search runs).
    auto focused = [&]() -> QWidget* { return QApplication::focusWidget() ? QApplication::focusWidget() : &w; };
    bar->setFocus();
    QTest::keyClick(focused(), Qt::Key_F9);
    WaitIdle(s);
    EXPECT_EQ(s.CurrentFrame(), 50);
    EXPECT_FALSE(s.LookingForEndOfBlack());
    EXPECT_TRUE(search->styleSheet().isEmpty());

    // Alt+F9 and Ctrl+F9 only choose what the next search looks for.
    QTest::keyClick(focused(), Qt::Key_F9, Qt::AltModifier);
    EXPECT_FALSE(s.Busy());
    EXPECT_TRUE(s.LookingForEndOfBlack());
    EXPECT_TRUE(search->styleSheet().contains("black"));
    QTest::keyClick(focused(), Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(s.LookingForEndOfBlack());
    EXPECT_EQ(s.CurrentFrame(), 50);
    // Ctrl+E is Alt+F9 where the desktop takes that one (to minimise the window).
    QTest::keyClick(focused(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(s.Busy());
    EXPECT_TRUE(s.LookingForEndOfBlack());
    EXPECT_TRUE(search->styleSheet().contains("black"));
    QTest::keyClick(focused(), Qt::Key_F9, Qt::ControlModifier);
    EXPECT_FALSE(s.LookingForEndOfBlack());

    // The right click opens the black frame tab and measures the shown frame with its settings.
    TypeOver(*Control<QSpinBox>(page, "BFOTBorderHorizontal"), "49");
    TypeOver(*Control<QSpinBox>(page, "BFOTBorderVertical"), "49");
    RightClick(*search, QPoint(4, 4));
    EXPECT_EQ(Control<QTabWidget>(w, "PageControl")->currentWidget(), Control<QWidget>(w, "PreferencesTab"));
    EXPECT_EQ(Control<QTabWidget>(w, "OptionsPageControl")->currentWidget(), static_cast<QWidget*>(&page));
    // 720 x 49 % = 352.8 -> 353 each side; 576 x 49 % = 282.24 -> 282.
    const QLabel& pixels = *Control<QLabel>(page, "PixelCountLabel");
    EXPECT_TRUE(pixels.text().endsWith("Pixels (14x12):")) << S(pixels.text());
    EXPECT_GT(Control<QLabel>(page, "BFOTCurrentFrameMaximum")->text().toInt(), 100);   // the test pattern is bright
    EXPECT_FALSE(Control<QLabel>(page, "PaintBox1")->toolTip().isEmpty());
}

TEST(PreviewTools, CaptureSavesTheShownFrameUnderTheSuggestedName)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    s.SetTimelinePosition(12);
    QToolButton* capture = Button(w, "btScreenCapture");
    ASSERT_TRUE(capture->isEnabled());

    Click(capture);   // cancelled: nothing is written
    ASSERT_EQ(f.Prompt.Saves.size(), 1u);
    EXPECT_EQ(f.Prompt.Saves[0].FileName, "clip_000012");
    EXPECT_EQ(f.Prompt.Saves[0].DefaultExt, ".jpg");
    EXPECT_EQ(fs::path(f.Prompt.Saves[0].InitialDir), fs::path(s.VideoName()).parent_path());
    for (const auto& e : fs::directory_iterator(f.Dir.Root()))
        EXPECT_NE(e.path().extension(), ".jpg");

    // Print Screen, and Ctrl+Shift+C where the desktop's screenshot tool takes Print Screen, ask
    // the same (cancelled again).
    QWidget* const keys = Control<QWidget>(w, "TrackBar");
    keys->setFocus();
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Print), Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C}) {
        const size_t before = f.Prompt.Saves.size();
        QTest::keyClick(keys, key.key(), key.keyboardModifiers());
        ASSERT_EQ(f.Prompt.Saves.size(), before + 1);
        EXPECT_EQ(f.Prompt.Saves.back().FileName, "clip_000012");
    }

    f.Prompt.SaveAnswer = f.Dir.Path("shot.jpg");
    Click(capture);
    const QImage shot(Q(f.Prompt.SaveAnswer));
    EXPECT_EQ(shot.size(), QSize(720, 540));   // a 4:3 picture
    EXPECT_TRUE(f.Prompt.Errors.empty());
}

TEST(PreviewTools, PositionDisplaysFollowTheShownFrame)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    s.SetTimelinePosition(0);
    // Frame 0 carries the automatic chapter point.
    EXPECT_TRUE(Control<QLabel>(w, "FrameDefinitionFlag")->isVisibleTo(&w));
    EXPECT_EQ(Control<QLabel>(w, "MainRecNo")->text(), "1");
    EXPECT_EQ(Control<QLabel>(w, "MainRecNo")->toolTip(), "Current Chapter Number");
    s.SetTimelinePosition(25);
    EXPECT_FALSE(Control<QLabel>(w, "FrameDefinitionFlag")->isVisibleTo(&w));
    // 49 frames in all: 24 frames still to go from frame 25.
    EXPECT_EQ(bar->toolTip(), "Remaining: 0:00:00:24");
    EXPECT_EQ(Control<TCaptionedBar>(w, "FrameProgress")->format(), "0:00:00:24");
    EXPECT_EQ(Control<QLabel>(w, "FrameCountPanel")->text(), "     25");

    // A pending start lights its flag until the subtitle is dropped.
    EXPECT_FALSE(Control<QLabel>(w, "MainButtonPanel/StartFrameFlag")->isEnabled());
    ASSERT_TRUE(s.MarkSubtitleStart().Ok);
    EXPECT_TRUE(Control<QLabel>(w, "MainButtonPanel/StartFrameFlag")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(w, "MainButtonPanel/EndFrameFlag")->isEnabled());
    ASSERT_TRUE(s.CancelSubtitle().Ok);
    EXPECT_FALSE(Control<QLabel>(w, "MainButtonPanel/StartFrameFlag")->isEnabled());
}

TEST(PreviewTools, HoverShowsTheIFrameUnderTheMouseWithoutTouchingTheShownFrame)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    QSlider* const bar = Control<QSlider>(w, "TrackBar");
    s.SetTimelinePosition(5);
    const TPicture picture = s.Display().LastPicture;
    THoverThumbnail& hover = *Part<THoverThumbnail>(w);
    int x = 0;
    while (x < bar->width() && hover.FrameAt(x) < 40)
        ++x;
    ASSERT_LT(x, bar->width());
    const int64_t frame = hover.FrameAt(x);
    QSignalSpy shown(&hover, &THoverThumbnail::Shown);
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), bar->mapToGlobal(QPointF(x, 8)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    ASSERT_TRUE(shown.wait(10000));
    // The I-frame at or before the frame under the mouse (one every 12 frames).
    EXPECT_EQ(shown.takeFirst().at(0).toLongLong(), frame / 12 * 12);
    const QLabel& popup = *Control<QLabel>(w, "ScrubThumbnail");
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.pixmap().size(), QSize(THoverThumbnail::ThumbWidth, THoverThumbnail::ThumbWidth * 3 / 4 + 16));
    // The popup stands above the bar, inside the window.
    EXPECT_LE(popup.geometry().bottom(), bar->geometry().top());
    EXPECT_GE(popup.x(), 0);
    EXPECT_EQ(s.CurrentFrame(), 5);
    EXPECT_EQ(s.Display().LastPicture.Pixels, picture.Pixels);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(popup.isVisible());
}

TEST(PreviewTools, AClickOnTheScrubBarGoesToTheFrameItsHoverPreviewNames)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    auto* const bar = Control<TScrubBar>(w, "TrackBar");
    THoverThumbnail& hover = *Part<THoverThumbnail>(w);
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF at(x, bar->height() / 2);
        QMouseEvent e(type, at, bar->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    // Places right and left of the handle, in the middle of groups of pictures and on their I-frames.
    for (const double place : {0.6, 0.3, 0.9, 0.75, 0.1}) {
        const int x = static_cast<int>(bar->width() * place);
        SCOPED_TRACE(x);
        QSignalSpy shown(&hover, &THoverThumbnail::Shown);
        send(QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton);
        if (shown.isEmpty())
            ASSERT_TRUE(shown.wait(10000));
        const int64_t named = shown.takeFirst().at(0).toLongLong();
        send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(s.CurrentFrame(), named);
        EXPECT_EQ(s.TimelinePosition(), named);
        EXPECT_EQ(bar->value(), named);
    }
}

TEST(PreviewTools, TheScrubBarDrawsTheMarkersAtTheirFramesInTheIndicatorsColours)
{
    TOpenWindow f;
    TMainWindow& w = *f.Window;
    TEditorSession& s = *w.Session;
    auto* const bar = Control<TScrubBar>(w, "TrackBar");
    // The colour on the groove's middle line at frame's place.
    auto colourAt = [&](int64_t frame) {
        return bar->grab().toImage().pixelColor(bar->PositionOf(frame), bar->height() / 2);
    };
    ASSERT_TRUE(s.SetTimelinePosition(24).Ok);
    ASSERT_TRUE(s.AddChapter().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(30).Ok);
    ASSERT_TRUE(s.MarkSubtitleStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
    ASSERT_TRUE(s.MarkSubtitleEnd().Ok);
    ASSERT_TRUE(s.SetSubtitleText(1, "Hello").Ok);
    ASSERT_TRUE(s.SaveSubtitle().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);   // the handle out of the way, at the left end
    const QColor chapter = MarkerColour(MarkerChapter), subtitle = MarkerColour(MarkerSubtitle),
                 cut = MarkerColour(MarkerCut);
    struct TPlace {
        int64_t Frame;
        QColor Colour;
    };
    for (const TPlace p : {TPlace{24, chapter}, TPlace{30, subtitle}, TPlace{35, subtitle}, TPlace{40, subtitle}}) {
        EXPECT_EQ(colourAt(p.Frame), p.Colour) << p.Frame;
    }
    for (const int64_t frame : {8, 18, 45}) {
        const QColor c = colourAt(frame);
        EXPECT_TRUE(c != chapter && c != subtitle && c != cut) << frame;
    }

    // Undone twice, the marks go from the bar too; a cut sequence is then drawn over its frames.
    ASSERT_TRUE(s.Undo().Ok);
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_NE(colourAt(24), chapter);
    EXPECT_NE(colourAt(35), subtitle);
    ASSERT_TRUE(s.SetTimelinePosition(12).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(36).Ok);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    // Both pending marks are ticks in the flags' colours until the sequence is saved; a start
    // marked again moves its tick.
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
    EXPECT_EQ(colourAt(12), MarkerColour(MarkPendingStart));
    EXPECT_EQ(colourAt(36), MarkerColour(MarkPendingEnd));
    ASSERT_TRUE(s.SetTimelinePosition(24).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
    EXPECT_NE(colourAt(12), MarkerColour(MarkPendingStart));
    EXPECT_EQ(colourAt(24), MarkerColour(MarkPendingStart));
    ASSERT_TRUE(s.SetTimelinePosition(12).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    ASSERT_TRUE(s.SaveCut().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
    for (const int64_t frame : {14, 24, 34})
        EXPECT_EQ(colourAt(frame), cut) << frame;
    EXPECT_NE(colourAt(45), cut);
}
