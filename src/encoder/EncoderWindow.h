#pragma once
// The encoder program's window: the job's main settings (size, bit rate, aspect, GOP) for the user
// to change before starting. Built only where Qt Widgets is available.

#include "encoder/EncoderSettings.h"

namespace fw {

// Shows the settings modally. True when the user starts the encoding (settings hold the changes),
// false when the window is closed or cancelled. argc and argv go to the application object.
bool EditSettingsInWindow(TEncoderSettings& settings, int& argc, char** argv);

} // namespace fw
