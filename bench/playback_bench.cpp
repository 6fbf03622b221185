// Preview timings through the real window on the offscreen platform, printed as "name value unit":
//   step   p50 <ms> p95 <ms>   key press (Right) until the display is painted, single steps forward;
//   jump   p50 <ms> p95 <ms>   scrub bar set to a random frame until the display is painted;
//   hover  p50 <ms> p95 <ms>   mouse resting over the scrub bar until its I-frame preview is up
//                              (target p95 under 100 ms); then the single steps again, with the
//                              preview's thread idle, to show it costs the display nothing;
//   play   late <n> frames <n> diff <ms>
//                              normal playback for 60 s with audio on a sink that keeps the clock
//                              and plays nothing: ticks that had to show more than one picture to
//                              catch up with the audio, pictures shown, and the audio-video
//                              difference at the end.
// Usage: playback_bench DATA-FOLDER VIDEO (its audio beside it, same name, .mpa)

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchWindow.h"
#include "app/EditorSession.h"
#include "gui/main/DisplayArea.h"
#include "gui/main/HoverThumbnail.h"
#include "gui/main/MainWindow.h"
#include "preview/Mpeg2decoder.h"

namespace {

// Counts the display's paint events.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Runs action, then the event loop until the display has painted; milliseconds.
template <class F> double UntilPainted(TPaintCounter& counter, F action)
{
    const int before = counter.Paints;
    QElapsedTimer t;
    t.start();
    action();
    fwbench::RunUntil([&] { return counter.Paints != before; }, 2000);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

class TLateCounter : public fw::TSessionObserver {
public:
    explicit TLateCounter(const fw::TEditorSession& s) : Session(s) {}
    void FrameShown(int64_t frame, int64_t) override
    {
        if (Last >= 0 && frame - Last > 1)
            ++Late;
        Last = frame;
        ++Shown;
        Diff = Session.AudioPlayer().Position() - static_cast<int64_t>(frame * Session.Rates().FrameDuration);
    }
    const fw::TEditorSession& Session;
    int64_t Last = -1;
    int Late = 0;
    int Shown = 0;
    int64_t Diff = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: playback_bench DATA-FOLDER VIDEO\n");
        return 2;
    }
    fwbench::UseOffscreenPlatform(true);
    QApplication app(argc, argv);
    fwbench::TBenchWindow bench(argv[1]);
    fw::TMainWindow& w = *bench.Window;
    if (!w.FirstActivation())
        return 1;
    QSignalSpy opened(&w, &fw::TMainWindow::OpeningFinished);
    w.Session->OpenFiles(argv[2]);
    if (!opened.wait(600000) || !w.Session->VideoOpen())
        return 1;
    // The controls a person uses, found by their names as the window tests find them.
    QSlider* const bar = w.findChild<QSlider*>("TrackBar");
    QWidget* const display = w.findChild<fw::TDisplayArea*>("DisplayArea");
    if (!bar || !display)
        return 1;
    TPaintCounter counter;
    display->installEventFilter(&counter);
    fw::TEditorSession& s = *w.Session;

    std::vector<double> steps;
    bar->setFocus();
    for (int i = 0; i < 300; ++i)
        steps.push_back(UntilPainted(counter, [&] { QTest::keyClick(bar, Qt::Key_Right); }));
    std::printf("step p50 %.2f ms p95 %.2f ms\n", fwbench::Percentile(steps, 0.5),
                fwbench::Percentile(steps, 0.95));

    std::mt19937 random(12);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(s.LastFrame()));
    std::vector<double> jumps;
    for (int i = 0; i < 200; ++i)
        jumps.push_back(UntilPainted(counter, [&] { bar->setValue(pick(random)); }));
    std::printf("jump p50 %.2f ms p95 %.2f ms\n", fwbench::Percentile(jumps, 0.5),
                fwbench::Percentile(jumps, 0.95));

    // Hover: each position a new I-frame, so every one is decoded.
    fw::THoverThumbnail& hover = *w.findChild<fw::THoverThumbnail*>();
    std::vector<double> hovers;
    std::uniform_int_distribution<int> place(0, bar->width() - 1);
    int missed = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = place(random);
        if (hover.ShownFrame >= 0 && hover.ShownFrame == hover.FrameAt(x) / 12 * 12)
            continue;
        QSignalSpy shown(&hover, &fw::THoverThumbnail::Shown);
        QElapsedTimer t;
        t.start();
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 8), bar->mapToGlobal(QPointF(x, 8)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        if (shown.count() == 0 && !shown.wait(2000)) {
            ++missed;
            continue;
        }
        hovers.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("hover p50 %.2f ms p95 %.2f ms (%d without a picture)\n", fwbench::Percentile(hovers, 0.5),
                fwbench::Percentile(hovers, 0.95), missed);
    hover.Hide();
    std::vector<double> stepsAfter;
    s.SetTimelinePosition(0);
    bar->setFocus();
    for (int i = 0; i < 300; ++i)
        stepsAfter.push_back(UntilPainted(counter, [&] { QTest::keyClick(bar, Qt::Key_Right); }));
    std::printf("step-after-hover p50 %.2f ms p95 %.2f ms\n", fwbench::Percentile(stepsAfter, 0.5),
                fwbench::Percentile(stepsAfter, 0.95));

    if (s.AudioOpen()) {
        s.SetTimelinePosition(0);
        TLateCounter late(s);
        s.Subscribe(&late);
        s.Play();
        QEventLoop loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        s.Unsubscribe(&late);
        std::printf("play late %d frames %d diff %lld ms\n", late.Late, late.Shown, static_cast<long long>(late.Diff));
        s.Stop();
    } else {
        std::printf("play skipped: no audio opened\n");
    }
    return 0;
}
