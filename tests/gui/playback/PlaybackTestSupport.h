#pragma once
// The application object of the playback tests: one per process, on the offscreen platform.

#include <QApplication>

#include "../OffscreenApp.h"

inline QApplication& PlaybackApp()
{
    return fwtest::OffscreenApp();
}
