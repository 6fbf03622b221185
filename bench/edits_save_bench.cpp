// Save Output Files from the window on the offscreen platform: three cut sequences kept (SCENES
// mode, an eighth of the stream each) out of a long stream with its AC-3 audio, against cp of the
// same number of bytes, in one run, with the event loop's delays probed every 10 ms while the save
// runs. Before each timed run its input is put out of the page cache, so that neither side reads
// from memory what the other read from the disk. The outputs are deleted once measured, so that
// the disk holds the source, the peer's input and one output at a time.
// Prints one "save <ms> cp <ms> bytes <n>" line per round and a summary line:
//   ratio <cp ms / save ms> p99 <ms> max <ms>
// Usage: edits_save_bench DATA-FOLDER VIDEO AUDIO WORK-FOLDER ROUNDS

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchWindow.h"
#include "app/EditorSession.h"
#include "gui/main/EditsBinding.h"
#include "gui/pages/EditsPage.h"

namespace {

namespace fs = std::filesystem;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Marks a sequence from the I-frame nearest to first to the one nearest to last.
bool MarkSequence(fw::TEditorSession& s, int64_t first, int64_t last)
{
    s.SetTimelinePosition(first);
    s.GoToNearestIFrame();
    if (!s.MarkCutStart())
        return false;
    s.SetTimelinePosition(last);
    s.GoToNearestIFrame();
    return s.MarkCutEnd() && s.SaveCut();
}

// Puts a file's pages out of the page cache (written to the disk first).
void Uncache(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: edits_save_bench DATA-FOLDER VIDEO AUDIO WORK-FOLDER ROUNDS\n");
        return 2;
    }
    fwbench::UseOffscreenPlatform();
    QApplication app(argc, argv);
    const std::string data = argv[1], video = argv[2], audio = argv[3], work = argv[4];
    const int rounds = std::max(1, std::atoi(argv[5]));

    fwbench::TBenchWindow bench(data);
    fw::TMainWindow& window = *bench.Window;
    if (!window.FirstActivation())
        return 1;
    fw::TEditorSession& s = *window.Session;
    QSignalSpy opened(&window, &fw::TMainWindow::OpeningFinished);
    s.OpenFiles(video, audio);
    if (!opened.wait(30 * 60 * 1000) || !s.VideoOpen() || !s.AudioOpen())
        return 1;

    // The page and its Save button, found by their names as the window tests find them.
    auto* const edits = window.findChild<fw::TEditsPage*>("EditsTab");
    auto* const pages = window.findChild<QTabWidget*>("PageControl");
    if (!edits || !pages)
        return 1;
    std::vector<double> saves, copies;
    fwbench::TEventLoopProbe probe;
    const std::string out = (fs::path(work) / "window.m2v").string();
    const std::string outAudio = (fs::path(work) / "window.ac3").string();
    const std::string same = (fs::path(work) / "same.bin").string();
    const std::string copy = (fs::path(work) / "copy.bin").string();
    for (int round = 0; round < rounds; ++round) {
        // Three sequences spread over the stream: an eighth of it each.
        const int64_t n = s.FrameCount();
        pages->setCurrentWidget(edits);
        if (!MarkSequence(s, n / 20, n / 20 + n / 8) || !MarkSequence(s, n * 7 / 20, n * 7 / 20 + n / 8) ||
            !MarkSequence(s, n * 13 / 20, n * 13 / 20 + n / 8))
            return 1;
        fs::remove(out);
        fs::remove(outAudio);
        bench.Prompt.SaveName = out;
        Uncache(video);
        Uncache(audio);

        QElapsedTimer clock;
        QSignalSpy ended(window.findChild<fw::TEditsBinding*>(), &fw::TEditsBinding::OperationEnded);
        clock.start();
        probe.Start();
        edits->findChild<QToolButton*>("btSaveEdits")->click();
        if (!ended.wait(30 * 60 * 1000) || !s.LastSave().VideoWritten || !s.LastSave().AudioWritten)
            return 1;
        probe.Stop();
        saves.push_back(clock.nsecsElapsed() / 1e6);
        const auto bytes = fs::file_size(out) + fs::file_size(outAudio);
        fs::remove(out);
        fs::remove(outAudio);

        // The peer: cp of as many bytes as the save wrote, put on the disk as the save does.
        if (round == 0) {
            const std::string head = "head -c " + std::to_string(bytes) + " '" + video + "' > '" + same + "'";
            if (std::system(head.c_str()) != 0)
                return 1;
        }
        Uncache(same);
        fs::remove(copy);
        clock.restart();
        const std::string cp = "cp '" + same + "' '" + copy + "' && sync --data '" + copy + "'";
        if (std::system(cp.c_str()) != 0)
            return 1;
        copies.push_back(clock.nsecsElapsed() / 1e6);
        fs::remove(copy);
        std::printf("save %.1f ms cp %.1f ms bytes %llu\n", saves.back(), copies.back(),
                    static_cast<unsigned long long>(bytes));
    }
    std::printf("ratio %.2f p99 %.1f ms max %.1f ms\n", Median(copies) / Median(saves), probe.Percentile(0.99),
                probe.Max());
    fs::remove(same);
    return 0;
}
