// libFuzzer target (scripts/fuzz.sh): WAV files, through the header reader and through the
// opening of an audio file as the editor does it. A header that is taken must describe itself
// consistently.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "stream/AudioAnalysis.h"
#include "stream/WAVfile.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fwfuzz::PathOf("in.wav");
    fwfuzz::WriteBytes(name, data, size);
    fw::TWAVFile wav;
    if (wav.Load(name)) {
        Check(wav.Valid, "a loaded header is valid");
        Check(wav.ChannelMode == 1 || wav.ChannelMode == 2, "one or two channels");
        const double seconds = wav.Duration();
        Check(seconds >= 0 && seconds == seconds, "a duration of 0 or more");
    }
    fw::TAudioAnalysis out;
    const int r = fw::AnalyseAudio(name, false, out);
    Check(r <= 0, "a result of 0 or a failure");
    if (r == fw::AudioAnalysed)
        Check(out.AudioDuration >= 0, "a duration of 0 or more");
    return 0;
}
