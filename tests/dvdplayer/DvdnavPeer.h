#pragma once
// A second navigator to check ours against: libdvdnav, driven through the same remote presses
// and by the same rules for when a press is taken (see TDvdScript; waits count the playing time
// the NAV packets give). Test and benchmark code only.

#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

struct TPeerState {
    std::string Domain;      // "first-play", "vmg-menu", "vts-menu", "title", "stop"
    int Title = 0, Chapter = 0;
    int Button = 0, Buttons = 0;
    int Audio = -1, Subpicture = -1;
    uint32_t Uops = 0;       // bit k: user operation k prohibited
};

class TDvdnavPeer {
public:
    // Opens the volume and runs the presses ("menu,down,activate"); false with Error() set when
    // the volume does not open or a press is unknown. Blocks are counted, not decoded.
    // With limitMs above 0 the run ends once the playing time reaches it.
    bool Run(const std::string& volume, const std::string& presses, int64_t limitMs = 0);
    const TPeerState& State() const { return Final; }
    const std::string& Error() const { return LastError; }
    int64_t Blocks() const { return BlockCount; }

private:
    TPeerState Final;
    std::string LastError;
    int64_t BlockCount = 0;
};

} // namespace fwtest
