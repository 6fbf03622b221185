#pragma once
// For the documentation: opens the files named in FRAMEWRIGHT_OPEN (separated by ':') as if they
// were dropped on the window, then, when FRAMEWRIGHT_SCREENSHOTS names a folder, saves a picture
// of the window with each page and sub-page selected there and ends the program.

#include <QObject>

namespace fw {

class TMainWindow;

// Starts the tour when the environment asks for it; returns false when it does not.
bool StartScreenshotTour(TMainWindow& window);

} // namespace fw
