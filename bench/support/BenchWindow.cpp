/*
 * Sets up a main window that needs no screen and nobody to answer its prompts, and gives the
 * benchmarks their ways to wait and measure. UseOffscreenPlatform must be called before the
 * QApplication exists, and a TBenchWindow made after it. RunFor and RunUntil then turn nested
 * event loops, in which a started TEventLoopProbe goes on taking samples.
 */
#include "BenchWindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>

#include "app/Settings.h"

namespace fwbench {

namespace {
constexpr int ProbeIntervalMs = 10;
}

void UseOffscreenPlatform(bool silentSound)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A sink already named in the environment is kept, whereas the platform above is always
    // overwritten.
    if (silentSound && qEnvironmentVariableIsEmpty("FW_AUDIO_SINK"))
        qputenv("FW_AUDIO_SINK", "fakesink sync=true");
}

void TBenchPrompt::Information(const std::string& text)
{
    std::fprintf(stderr, "info: %s\n", text.c_str());
}

void TBenchPrompt::Error(const std::string& text)
{
    std::fprintf(stderr, "error: %s\n", text.c_str());
}

TBenchWindow::TBenchWindow(const std::string& dataFolder)
{
    Decoder.Load(fw::ExecutableFolder());
    fw::TProgramSetup setup;
    setup.DataFolder = dataFolder;
    setup.SettingsFile = fw::SettingsFileName(dataFolder);
    setup.Decoder = &Decoder;
    // Window is the last member declared, so it is destroyed before the Decoder and Prompt whose
    // addresses it receives.
    Window = std::make_unique<fw::TMainWindow>(setup);
    Window->SetPrompt(&Prompt);
    Window->show();
}

TEventLoopProbe::TEventLoopProbe()
{
    Timer.setInterval(ProbeIntervalMs);
    Timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
        // The clock runs from the previous tick: 13.2 ms since then records 3.2, and an early tick
        // records 0.
        Samples.push_back(std::max(0.0, Clock.nsecsElapsed() / 1e6 - ProbeIntervalMs));
        Clock.restart();
    });
}

void TEventLoopProbe::Start()
{
    // Earlier samples are kept, so several Start and Stop rounds add up to one distribution.
    Clock.start();
    Timer.start();
}

void TEventLoopProbe::Stop()
{
    Timer.stop();
}

double TEventLoopProbe::Percentile(double p) const
{
    return fwbench::Percentile(Samples, p);
}

double TEventLoopProbe::Max() const
{
    return Samples.empty() ? 0 : *std::max_element(Samples.begin(), Samples.end());
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // With 200 values, p = 0.5 takes index 100; p = 1 would give 200 and is held to 199.
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void RunFor(int ms)
{
    // A nested loop that sleeps in the system until an event or the timer comes: the process
    // uses the processor only for what the window does.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Without this, a condition already met by the caller's action would still wait for the loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Tested each time the loop has handled what was pending and is about to sleep.
    const auto check = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                        &loop, [&] {
                                            if (done())
                                                loop.quit();
                                        });
    timeout.start(timeoutMs);
    loop.exec();
    QObject::disconnect(check);
    return done();
}

} // namespace fwbench
