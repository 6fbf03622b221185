#pragma once
// Holds the screen saver and the monitor's power saving off while the program runs, through the
// desktop's screen saver service on the session bus. Without a session bus or the service nothing
// happens.

#include <cstdint>

namespace fw {

class TScreenSaverInhibitor {
public:
    TScreenSaverInhibitor();
    ~TScreenSaverInhibitor();
    TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
    TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

    bool Active() const { return Cookie != 0; }

private:
    uint32_t Cookie = 0;
};

} // namespace fw
