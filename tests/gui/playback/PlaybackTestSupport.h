#pragma once
// The application object of the playback tests: one per process, on the offscreen platform.

#include <QApplication>

inline QApplication& PlaybackApp()
{
    static int argc = 1;
    static char name[] = "playback_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}
