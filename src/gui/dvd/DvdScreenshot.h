#pragma once
// A picture of the DVD player for the README: with FRAMEWRIGHT_DVD_OPEN naming a volume and
// FRAMEWRIGHT_DVD_SCREENSHOT a PNG file, the program opens only the player with both views beside
// it, waits in the volume's first menu with its second button selected, saves the screen and ends.

namespace fw {

// True when the variables are set and the player was started (the caller runs the event loop).
bool StartDvdScreenshot();

} // namespace fw
