#pragma once
// The one application object of the DVD player's window tests: Qt's offscreen platform, and the
// player's sound in the silent sink that keeps the clock.

#include <QApplication>

namespace fwtest {

inline QApplication& App()
{
    static int argc = 1;
    static char arg0[] = "dvd_window_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("FW_AUDIO_SINK", "fakesink sync=true");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace fwtest
