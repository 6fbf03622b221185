// libFuzzer target (scripts/fuzz.sh): the MPEG audio and AC-3 parser and its index file. The
// first byte (modulo 4) chooses what the rest is:
//   0: an MPEG audio stream (".mpa"), analysed from scratch, then again through its index;
//   1: an AC-3 stream (".ac3"), the same;
//   2: the index beside a fixed small MPEG audio stream;
//   3: the index beside a fixed small AC-3 stream.
// Every analysis must end with a known result; an analysed stream has at least one frame, and
// its frame offsets lie in the file in increasing order; a list read through an index is the one
// a fresh scan of the stream gives, whether the index was taken or refused and built again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "stream/AudioAnalysis.h"

namespace {

std::string FixedMpa, FixedAc3;
int64_t FixedMpaSize = 0, FixedAc3Size = 0;

using fwfuzz::Check;

fw::TAudioFrameList FixedMpaFrames, FixedAc3Frames;

// The frame list of the analysis, empty when it failed.
fw::TAudioFrameList Analyse(const std::string& name, bool rebuild, int64_t size)
{
    fw::TAudioAnalysis out;
    const int r = fw::AnalyseAudio(name, rebuild, out);
    Check(r <= 0, "a result of 0 or a failure");
    if (r != fw::AudioAnalysed)
        return {};
    Check(out.AudioDuration >= 0, "a duration of 0 or more");
    Check(out.AudioFrameList.size() >= 2, "an analysed stream has a frame and its end entry");
    int64_t last = -1;
    for (const auto& f : out.AudioFrameList) {
        Check(f.Offset > last && f.Offset <= size, "frame offsets increase inside the file");
        last = f.Offset;
    }
    return out.AudioFrameList;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    FixedMpa = fwfuzz::FixedStream("small.mpa", "fixed.mpa");
    FixedAc3 = fwfuzz::FixedStream("small.ac3", "fixed.ac3");
    FixedMpaSize = static_cast<int64_t>(fwfuzz::ReadBytes(FixedMpa).size());
    FixedAc3Size = static_cast<int64_t>(fwfuzz::ReadBytes(FixedAc3).size());
    FixedMpaFrames = Analyse(FixedMpa, true, FixedMpaSize);
    FixedAc3Frames = Analyse(FixedAc3, true, FixedAc3Size);
    if (fwfuzz::SeedFolder()) {
        fwfuzz::WriteSeed("mpa-stream", 0, FixedMpa);
        fwfuzz::WriteSeed("ac3-stream", 1, FixedAc3);
        fwfuzz::WriteSeed("mpa-index", 2, FixedMpa + ".frx");
        fwfuzz::WriteSeed("ac3-index", 3, FixedAc3 + ".frx");
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int64_t rest = static_cast<int64_t>(size - 1);
    switch (data[0] % 4) {
    case 0:
    case 1: {
        const std::string name = fwfuzz::PathOf(data[0] == 0 ? "in.mpa" : "in.ac3");
        fwfuzz::WriteBytes(name, data + 1, size - 1);
        std::remove((name + ".frx").c_str());
        const fw::TAudioFrameList fresh = Analyse(name, true, rest);
        Check(Analyse(name, false, rest) == fresh, "the stream read through its own index gives the frames of the scan");
        break;
    }
    case 2:
        fwfuzz::WriteBytes(FixedMpa + ".frx", data + 1, size - 1);
        Check(Analyse(FixedMpa, false, FixedMpaSize) == FixedMpaFrames,
              "a damaged index beside the stream gives the frames of a fresh scan, or is built again");
        break;
    default:
        fwfuzz::WriteBytes(FixedAc3 + ".frx", data + 1, size - 1);
        Check(Analyse(FixedAc3, false, FixedAc3Size) == FixedAc3Frames,
              "a damaged index beside the stream gives the frames of a fresh scan, or is built again");
        break;
    }
    return 0;
}
