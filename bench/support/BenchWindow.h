#pragma once
// What the window benchmarks share: the application on Qt's offscreen platform, a prompt that
// asks nobody, the main window over a data folder, and a probe of the event loop's delays.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Outside.h"
#include "gui/main/MainWindow.h"
#include "preview/Mpeg2decoder.h"

namespace fwbench {

// Sets the environment before the QApplication is made: the offscreen platform, and with
// silentSound a sound sink that keeps the clock and plays nothing (unless FW_AUDIO_SINK names one).
void UseOffscreenPlatform(bool silentSound = false);

// Says Yes to every question, names SaveName in every save dialog, and prints what it is told.
class TBenchPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string&) override { return true; }
    std::string SaveFile(const TFileChoice&) override { return SaveName; }
    std::string SaveName;
};

// The program's main window over dataFolder (its settings file there), with the decoder loaded
// from the program's folder and the bench prompt; shown, not yet activated.
struct TBenchWindow {
    explicit TBenchWindow(const std::string& dataFolder);
    fw::TMpeg2Decoder Decoder;
    TBenchPrompt Prompt;
    std::unique_ptr<fw::TMainWindow> Window;
};

// A 10 ms timer on the event loop: every tick records how much later than due it came, in ms.
class TEventLoopProbe {
public:
    TEventLoopProbe();
    void Start();
    void Stop();
    const std::vector<double>& Delays() const { return Samples; }
    double Percentile(double p) const;
    double Max() const;

private:
    QTimer Timer;
    QElapsedTimer Clock;
    std::vector<double> Samples;
};

// The value below which the fraction p of v lies (p = 0.99 for the 99th percentile); 0 when empty.
double Percentile(std::vector<double> v, double p);

// Runs the event loop for ms milliseconds, sleeping while there is nothing to do.
void RunFor(int ms);
// Runs the event loop until done() holds (tested whenever the loop is about to sleep) or timeoutMs
// have passed; the last answer of done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace fwbench
