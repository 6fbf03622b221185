// libFuzzer target (scripts/fuzz.sh): the video elementary stream parser and its index file.
// The first byte chooses what the rest is:
//   even: a video elementary stream, analysed from scratch, then opened again through the index
//         that the first analysis wrote;
//   odd:  the ".frx" index beside a fixed small stream, which must be read without trusting it.
// Every analysis must end with a known result and a frame list whose entries lie in the stream;
// a list read through an index must be the one a fresh scan of the stream gives (frame count,
// types and picture offsets), whether the index was taken or refused and built again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "stream/VideoAnalysis.h"

namespace {

std::string FixedVideo;
int64_t FixedSize = 0;

using fwfuzz::Check;

// What the user sees of a frame list: each frame's type and the offset of its picture header.
using TFrames = std::vector<std::pair<uint8_t, int64_t>>;
TFrames FixedFrames;

TFrames FramesOf(const fw::TVideoAnalysis& out)
{
    TFrames frames;
    for (const auto& f : out.FrameList)
        frames.emplace_back(fw::FrameTypeCode(f.FrameType), out.HeaderList[static_cast<size_t>(f.HeaderIndex)].Offset);
    return frames;
}

// The frames of the analysis, empty when it failed.
TFrames Analyse(const std::string& name, bool rebuild, int64_t size)
{
    fw::TVideoStreamFlags flags;
    fw::TVideoAnalysis out;
    const int r = fw::AnalyseVideo(name, rebuild, flags, out);
    Check(r == fw::VideoAnalysed || r == fw::VideoNotFound || r == fw::VideoHeadersFlawed || r == fw::VideoNoFrameList,
          "a known result");
    if (r != fw::VideoAnalysed)
        return {};
    Check(!out.FrameList.empty(), "an analysed video has frames");
    for (const auto& h : out.HeaderList)
        Check(h.Offset >= 0 && h.Offset <= size, "header offsets inside the stream (the end entry at its end)");
    for (const auto& f : out.FrameList)
        Check(f.HeaderIndex >= 0 && static_cast<size_t>(f.HeaderIndex) < out.HeaderList.size(), "frames name their headers");
    return FramesOf(out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    FixedVideo = fwfuzz::FixedStream("small.m2v", "fixed.m2v");
    FixedSize = static_cast<int64_t>(fwfuzz::ReadBytes(FixedVideo).size());
    FixedFrames = Analyse(FixedVideo, true, FixedSize);
    if (fwfuzz::SeedFolder()) {
        fwfuzz::WriteSeed("video-stream", 0, FixedVideo);
        fwfuzz::WriteSeed("video-index", 1, fwfuzz::PathOf("fixed.frx"));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0) {
        const std::string video = fwfuzz::PathOf("in.m2v");
        fwfuzz::WriteBytes(video, data + 1, size - 1);
        std::remove(fwfuzz::PathOf("in.frx").c_str());
        const TFrames fresh = Analyse(video, true, static_cast<int64_t>(size - 1));
        const TFrames again = Analyse(video, false, static_cast<int64_t>(size - 1));
        Check(again == fresh, "the stream read through its own index gives the frames of the scan");
    } else {
        fwfuzz::WriteBytes(fwfuzz::PathOf("fixed.frx"), data + 1, size - 1);
        Check(Analyse(FixedVideo, false, FixedSize) == FixedFrames,
              "a damaged index beside the stream gives the frames of a fresh scan, or is built again");
    }
    return 0;
}
