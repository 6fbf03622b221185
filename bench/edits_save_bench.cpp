// Save Output Files from the window on the offscreen platform: three cut sequences kept (SCENES
// mode) out of a long stream with its AC-3 audio, against cp of the same number of bytes, in one
// run, with the event loop's delays measured by a 10 ms timer probe while the save runs.
// Prints one "save <ms> cp <ms> bytes <n>" line per round and a summary line:
//   ratio <cp ms / save ms> p99 <ms> max <ms>
// Usage: edits_save_bench DATA-FOLDER VIDEO AUDIO WORK-FOLDER ROUNDS

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EditorSession.h"
#include "app/Settings.h"
#include "gui/EditsBinding.h"
#include "gui/EditsPage.h"
#include "gui/MainWindow.h"
#include "preview/Mpeg2decoder.h"

namespace {

namespace fs = std::filesystem;

// Names the output in the save dialog and says Yes; shows nothing.
class TBenchPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override { std::fprintf(stderr, "info: %s\n", text.c_str()); }
    void Error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    bool Confirm(const std::string&) override { return true; }
    std::string SaveFile(const TFileChoice&) override { return Output; }
    std::string Output;
};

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: edits_save_bench DATA-FOLDER VIDEO AUDIO WORK-FOLDER ROUNDS\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string data = argv[1], video = argv[2], audio = argv[3], work = argv[4];
    const int rounds = std::max(1, std::atoi(argv[5]));

    fw::TMpeg2Decoder decoder;
    decoder.Load(fw::ExecutableFolder());
    fw::TProgramSetup setup;
    setup.DataFolder = data;
    setup.SettingsFile = fw::SettingsFileName(data);
    setup.Decoder = &decoder;
    fw::TMainWindow window(setup);
    TBenchPrompt prompt;
    window.SetPrompt(&prompt);
    window.show();
    if (!window.FirstActivation())
        return 1;
    fw::TEditorSession& s = *window.Session;
    QSignalSpy opened(&window, &fw::TMainWindow::OpeningFinished);
    s.OpenFiles(video, audio);
    if (!opened.wait(30 * 60 * 1000) || !s.VideoOpen() || !s.AudioOpen())
        return 1;

    std::vector<double> saves, copies, delays;
    const std::string out = (fs::path(work) / "window.m2v").string();
    const std::string outAudio = (fs::path(work) / "window.ac3").string();
    const std::string same = (fs::path(work) / "same.bin").string();
    const std::string copy = (fs::path(work) / "copy.bin").string();
    for (int round = 0; round < rounds; ++round) {
        // Three sequences spread over the stream: a quarter of it each.
        const int64_t n = s.FrameCount();
        window.PageControl->setCurrentWidget(window.EditsTab);
        if (!MarkSequence(s, n / 20, n / 20 + n / 4) || !MarkSequence(s, n * 7 / 20, n * 7 / 20 + n / 4) ||
            !MarkSequence(s, n * 13 / 20, n * 13 / 20 + n / 4))
            return 1;
        fs::remove(out);
        fs::remove(outAudio);
        prompt.Output = out;

        QElapsedTimer probeClock, clock;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            delays.push_back(std::max(0.0, probeClock.nsecsElapsed() / 1e6 - 10.0));
            probeClock.restart();
        });
        QSignalSpy ended(window.Editing, &fw::TEditsBinding::OperationEnded);
        clock.start();
        probeClock.start();
        probe.start();
        window.EditsTab->btSaveEdits->click();
        if (!ended.wait(30 * 60 * 1000) || !s.LastSave().VideoWritten || !s.LastSave().AudioWritten)
            return 1;
        probe.stop();
        saves.push_back(clock.nsecsElapsed() / 1e6);

        // The peer: cp of as many bytes as the save wrote, put on the disk as the save does.
        const auto bytes = fs::file_size(out) + fs::file_size(outAudio);
        if (round == 0) {
            const std::string head = "head -c " + std::to_string(bytes) + " '" + video + "' > '" + same + "'";
            if (std::system(head.c_str()) != 0)
                return 1;
        }
        fs::remove(copy);
        clock.restart();
        const std::string cp = "cp '" + same + "' '" + copy + "' && sync --data '" + copy + "'";
        if (std::system(cp.c_str()) != 0)
            return 1;
        copies.push_back(clock.nsecsElapsed() / 1e6);
        std::printf("save %.1f ms cp %.1f ms bytes %llu\n", saves.back(), copies.back(),
                    static_cast<unsigned long long>(bytes));
    }
    std::sort(delays.begin(), delays.end());
    const double p99 = delays.empty() ? 0 : delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    std::printf("ratio %.2f p99 %.1f ms max %.1f ms\n", Median(copies) / Median(saves), p99,
                delays.empty() ? 0 : delays.back());
    fs::remove(copy);
    fs::remove(same);
    return 0;
}
