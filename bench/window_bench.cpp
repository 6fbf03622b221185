// The window's timings on the offscreen platform, printed as "name value unit" lines:
//   start  <ms>     constructing the main window (decoder loaded) until it is shown, and the same
//                   for a bare window of the same size (the toolkit's own cost) in the same run;
//   index  <ms> p99 <ms> max <ms>
//                   opening a video whose index does not exist yet through the window, and the
//                   event loop's delays measured by a 10 ms timer probe meanwhile;
//   reopen <ms>     opening the same video again with its valid index until frame 0 is shown.
// Usage: window_bench DATA-FOLDER VIDEO

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>

#include "BenchWindow.h"
#include "app/EditorSession.h"

namespace {

void WaitExposed(QWidget& w)
{
    fwbench::RunUntil([&] { return w.isVisible(); }, 5000);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_bench DATA-FOLDER VIDEO\n");
        return 2;
    }
    fwbench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    const std::string data = argv[1];
    const std::string video = argv[2];

    QElapsedTimer clock;
    clock.start();
    QWidget bare;
    bare.setFixedSize(496, 572);
    bare.show();
    WaitExposed(bare);
    const double bareMs = clock.nsecsElapsed() / 1e6;

    clock.restart();
    fwbench::TBenchWindow bench(data);
    fw::TMainWindow& window = *bench.Window;
    WaitExposed(window);
    if (!window.FirstActivation())
        return 1;
    const double startMs = clock.nsecsElapsed() / 1e6;
    std::printf("start %.1f ms (bare window %.1f ms)\n", startMs, bareMs);

    // Indexing from scratch, with the event loop probed every 10 ms.
    std::filesystem::remove(std::filesystem::path(video).replace_extension(".frx"));
    fwbench::TEventLoopProbe probe;
    QSignalSpy opened(&window, &fw::TMainWindow::OpeningFinished);
    clock.restart();
    probe.Start();
    window.DropFiles({video});
    if (!opened.wait(30 * 60 * 1000))
        return 1;
    probe.Stop();
    const double indexMs = clock.nsecsElapsed() / 1e6;
    std::printf("index %.1f ms frames %lld p99 %.1f ms max %.1f ms probes %zu\n", indexMs,
                static_cast<long long>(window.Session->FrameCount()), probe.Percentile(0.99), probe.Max(),
                probe.Delays().size());

    // The same video again, its index valid: until frame 0 is shown.
    window.Session->CloseFiles();
    QCoreApplication::processEvents();
    clock.restart();
    window.DropFiles({video});
    if (!opened.wait(60 * 1000))
        return 1;
    std::printf("reopen %.1f ms index reused %s\n", clock.nsecsElapsed() / 1e6,
                window.Session->VideoIndexReused() ? "yes" : "no");
    return 0;
}
