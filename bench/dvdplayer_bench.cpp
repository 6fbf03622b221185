// The DVD player window playing a title in real time on the offscreen platform, sound on a sink
// that keeps the clock and plays nothing. Printed as "name value unit":
//   first-picture <ms>         from opening the volume until its first picture is shown
//   shown <n> late <n> skipped <n>
//                              pictures shown during the title, shown a frame or more after their
//                              time, dropped unseen (target: none late or skipped)
//   cpu <ms> wall <ms>         processor time of the whole program while the title played
// Usage: dvdplayer_bench VIDEO_TS.IFO SECONDS

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "BenchWindow.h"
#include "gui/dvd/DvdPlayerWindow.h"

namespace {

double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dvdplayer_bench VIDEO_TS.IFO SECONDS\n");
        return 2;
    }
    fwbench::UseOffscreenPlatform(true);
    QApplication app(argc, argv);
    fw::TDvdPlayerWindow w;
    w.show();
    QCoreApplication::processEvents();
    if (!w.OpenDVDVolume(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    fwbench::RunUntil([&] { return w.Pacing().FirstPictureMs >= 0; }, 10000);
    std::printf("first-picture %lld ms\n", static_cast<long long>(w.Pacing().FirstPictureMs));
    // The volume's first play ends in its menu: the first button starts the title.
    fwbench::RunFor(500);
    w.findChild<QToolButton*>("btDVDCursorActivate")->click();
    fwbench::RunFor(200);
    if (w.Navigator().Domain() != fw::dvd::DomainTitle) {
        std::fprintf(stderr, "the menu's first button did not start a title\n");
        return 1;
    }
    const fw::TDvdPlayerWindow::TPacing before = w.Pacing();
    const double cpu = CpuMs();
    QElapsedTimer wall;
    wall.start();
    fwbench::RunFor(std::atoi(argv[2]) * 1000);
    const fw::TDvdPlayerWindow::TPacing& after = w.Pacing();
    std::printf("shown %llu late %llu skipped %llu\n", static_cast<unsigned long long>(after.Shown - before.Shown),
                static_cast<unsigned long long>(after.Late - before.Late),
                static_cast<unsigned long long>(after.Skipped - before.Skipped));
    std::printf("cpu %.0f ms wall %lld ms\n", CpuMs() - cpu, static_cast<long long>(wall.elapsed()));
    return 0;
}
