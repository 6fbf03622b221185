// libFuzzer target (scripts/fuzz.sh): a DVD volume's IFO files read and navigated, as the player
// and framewright-cli dvd do. The fixed volume scripts/fuzz.sh makes with dvdauthor (a VMG menu
// and a title set of two titles) is copied once; each input patches one of its IFO files (and
// the backup, so the reader cannot fall back on it):
//   byte 0     bit 0: VIDEO_TS.IFO or VTS_01_0.IFO; bit 1: the file ends after the patch;
//              bits 2-7: which presses the navigation applies
//   bytes 1-2  where the patch goes (big-endian, modulo the file's size)
//   the rest   the patch
// The volume opens or is refused with a message, and the navigation ends within its time limit
// with or without a message; the reader library's faults stay in its child process.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <string>

#include "FuzzSupport.h"
#include "dvdplayer/DvdNavigator.h"
#include "dvdplayer/DvdScript.h"

namespace fs = std::filesystem;
using fwfuzz::Check;

namespace {

std::string Volume;
std::string GoodIfo[2];
const char* const IfoNames[2] = {"VIDEO_TS", "VTS_01_0"};

// The child process that reads an IFO is a copy of the fuzzer: a fault there is the refusal
// under test, not a finding, so it must not write a crash input nor report to the fuzzer.
void QuietChild()
{
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        signal(sig, SIG_DFL);
}

void WriteIfo(int file, const std::string& bytes)
{
    for (const char* ext : {".IFO", ".BUP"}) {
        const std::string path = Volume + "/VIDEO_TS/" + IfoNames[file] + ext;
        fwfuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

const char* const Scripts[] = {
    "activate,next,next,prev",
    "down,activate,menu,activate",
    "menu,up,activate,title-menu,activate,stop",
    "activate,button:2,wait:1,resume,return",
    "title-menu,next,menu,down,activate,left,right",
    "activate,wait:2,pause,play,next,stop,play",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    pthread_atfork(nullptr, nullptr, QuietChild);
    const char* dir = std::getenv("FW_FUZZ_STREAMS");
    Check(dir != nullptr, "FW_FUZZ_STREAMS names the fixed streams");
    Volume = fwfuzz::PathOf("volume");
    fs::copy(std::string(dir) + "/dvd", Volume, fs::copy_options::recursive);
    for (int i = 0; i < 2; ++i) {
        GoodIfo[i] = fwfuzz::ReadBytes(Volume + "/VIDEO_TS/" + IfoNames[i] + ".IFO");
        Check(GoodIfo[i].size() >= 2048, "the fixed volume has its IFO files");
    }
    if (const char* seeds = fwfuzz::SeedFolder()) {
        // A patch of the good bytes at each sector of each file: the fuzzer starts at every table.
        for (int file = 0; file < 2; ++file) {
            for (size_t at = 0; at < GoodIfo[file].size(); at += 2048) {
                std::string seed(1, char(file | (at / 2048 % 6) << 2));
                seed += char(at >> 8), seed += char(at & 0xFF);
                seed += GoodIfo[file].substr(at, 256);
                fwfuzz::WriteBytes(std::string(seeds) + "/" + IfoNames[file] + "-" + std::to_string(at / 2048),
                                   reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
            }
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int file = data[0] & 1;
    std::string bytes = GoodIfo[file];
    const size_t at = ((size_t(data[1]) << 8) | data[2]) % bytes.size();
    const size_t patch = std::min(size - 3, bytes.size() - at);
    bytes.replace(at, patch, reinterpret_cast<const char*>(data + 3), patch);
    if (data[0] & 2)
        bytes.resize(at + patch);
    WriteIfo(file, bytes);

    {
        fw::dvd::TDvdNavigator nav;
        if (!nav.Open(Volume)) {
            Check(!nav.Error().empty(), "a refused volume says why");
        } else {
            std::vector<fw::dvd::TPress> presses;
            std::string error;
            Check(fw::dvd::ParsePresses(Scripts[(data[0] >> 2) % std::size(Scripts)], presses, error), "the presses parse");
            fw::dvd::TDvdScript script(nav);
            script.SetLimit(8000);
            const fw::dvd::TScriptEnd end = script.Run(presses);
            if (end == fw::dvd::ScriptStopped && !nav.Error().empty())
                Check(nav.Error().size() < 2000, "a short message");
        }
    }
    WriteIfo(file, GoodIfo[file]);
    return 0;
}
