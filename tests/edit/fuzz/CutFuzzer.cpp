// libFuzzer target (scripts/fuzz.sh): the cutting engines run on a damaged or hostile index. A
// fixed small video (and MPEG audio) stream lies beside an index made of the input; the streams
// are opened as the editor opens them (the index is read, or refused and built again) and a cut
// is saved, as the command line's cut does. The first byte chooses which index is the input (even:
// the video's, odd: the audio's) and the edit mode; the next four bytes give the range to cut.
// Whatever the index holds, the lists the cut works on are those of a fresh scan of the streams:
// a damaged index is refused and built again, never taken.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "edit/CutList.h"
#include "edit/SaveEdits.h"
#include "markers/FrameControl.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

namespace {

std::string FixedVideo, FixedAudio, Output;
fw::TFrameList FixedFrames;
fw::THeaderList FixedHeaders;
fw::TAudioFrameList FixedAudioFrames;

using fwfuzz::Check;

class TQuietPrompt : public fw::TUserPrompt {
public:
    void Information(const std::string&) override {}
    void Error(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    std::string SaveFile(const TFileChoice&) override { return Output; }
};

class TQuietLog : public fw::TLog {
public:
    void WriteLog(const std::string&) override {}
    void ReportError(const std::string&) override {}
};

void Cut(bool trimMode, int64_t from, int64_t to)
{
    fw::TVideoStreamFlags flags;
    fw::TVideoAnalysis video;
    Check(fw::AnalyseVideo(FixedVideo, false, flags, video) == fw::VideoAnalysed, "the fixed video is analysed");
    Check(video.FrameList == FixedFrames && video.HeaderList == FixedHeaders,
          "the video's lists are those of a fresh scan, whatever its index held");
    fw::TAudioAnalysis audio;
    const bool withAudio = fw::AnalyseAudio(FixedAudio, false, audio) == fw::AudioAnalysed;
    Check(withAudio && audio.AudioFrameList == FixedAudioFrames,
          "the audio's frame list is that of a fresh scan, whatever its index held");
    const int64_t frameCount = static_cast<int64_t>(video.FrameList.size());
    if (frameCount == 0)
        return;
    from %= frameCount;
    to %= frameCount;
    if (to < from)
        std::swap(from, to);

    fw::TFrameRateState rates;
    rates.ChooseRateOnOpen(video.SequenceHeader.FrameRateCode);
    rates.VideoOpen = true;
    TQuietPrompt prompt;
    TQuietLog log;
    fw::TFrameControl markers;
    fw::TCutList cuts(prompt, log, markers, rates);
    cuts.FrameCount = frameCount;
    cuts.Options.EditInTrimMode = trimMode;
    cuts.ResetEditControls();
    int64_t frame = from;
    cuts.CurrentFrame = [&] { return frame; };
    cuts.GoToFrame = [&](int64_t f) { frame = f; };
    cuts.MarkStart();
    frame = to;
    cuts.MarkEnd();
    cuts.SaveSequence();
    if (cuts.IsEmpty())
        return;

    fw::TEditSource source;
    source.VideoName = FixedVideo;
    source.VideoOpen = true;
    source.HeaderList = &video.HeaderList;
    source.FrameList = &video.FrameList;
    source.FrameCount = frameCount;
    source.FrameRate = rates.FrameRate;
    source.StreamFrameRate = rates.StreamFrameRate;
    source.FrameDuration = rates.FrameDuration;
    if (withAudio) {
        source.AudioName = FixedAudio;
        source.AudioOpen = true;
        source.AudioFrameList = &audio.AudioFrameList;
        source.AudioHeader = audio.Header;
    }
    fw::TSaveEdits save(prompt, log, nullptr, cuts);
    (void)save.SaveEdits(source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    FixedVideo = fwfuzz::FixedStream("small.m2v", "fixed.m2v");
    FixedAudio = fwfuzz::FixedStream("small.mpa", "fixed.mpa");
    Output = fwfuzz::PathOf("cut.m2v");
    if (fwfuzz::SeedFolder()) {
        fw::TVideoStreamFlags flags;
        fw::TVideoAnalysis video;
        fw::TAudioAnalysis audio;
        fw::AnalyseVideo(FixedVideo, true, flags, video);
        fw::AnalyseAudio(FixedAudio, true, audio);
        for (uint8_t mode : {0, 1, 2, 3}) {
            std::string seed(1, static_cast<char>(mode));
            seed += std::string("\x00\x02\x00\x09", 4);
            seed += fwfuzz::ReadBytes(mode % 2 ? FixedAudio + ".frx" : fwfuzz::PathOf("fixed.frx"));
            const std::string name = std::string(fwfuzz::SeedFolder()) + "/cut-" + std::to_string(mode);
            fwfuzz::WriteBytes(name, reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        }
        std::exit(0);
    }
    // The valid indexes, put back before each run so that only one of them is the input, and the
    // lists of a fresh scan.
    fw::TVideoStreamFlags flags;
    fw::TVideoAnalysis video;
    fw::TAudioAnalysis audio;
    fw::AnalyseVideo(FixedVideo, true, flags, video);
    fw::AnalyseAudio(FixedAudio, true, audio);
    FixedFrames = video.FrameList;
    FixedHeaders = video.HeaderList;
    FixedAudioFrames = audio.AudioFrameList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string videoIndex = fwfuzz::ReadBytes(fwfuzz::PathOf("fixed.frx"));
    static const std::string audioIndex = fwfuzz::ReadBytes(FixedAudio + ".frx");
    if (size < 5)
        return 0;
    const bool audioInput = data[0] & 1;
    const bool trimMode = data[0] & 2;
    const int64_t from = (data[1] << 8) | data[2];
    const int64_t to = (data[3] << 8) | data[4];
    const auto put = [](const std::string& name, const std::string& bytes) {
        fwfuzz::WriteBytes(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    put(fwfuzz::PathOf("fixed.frx"), videoIndex);
    put(FixedAudio + ".frx", audioIndex);
    fwfuzz::WriteBytes(audioInput ? FixedAudio + ".frx" : fwfuzz::PathOf("fixed.frx"), data + 5, size - 5);
    Cut(trimMode, from, to);
    std::remove(Output.c_str());
    std::remove(fwfuzz::PathOf("cut.mpa").c_str());
    std::remove(fwfuzz::PathOf("cut.frx").c_str());
    std::remove(fwfuzz::PathOf("cut.mpa.frx").c_str());
    return 0;
}
