// cut: the cut list and the save of the edited files from the command line.

#include <filesystem>
#include <iostream>
#include <regex>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "edit/CutList.h"
#include "edit/SaveEdits.h"
#include "markers/FrameControl.h"
#include "stream/AudioAnalysis.h"
#include "stream/FileBuffer.h"
#include "stream/MpegAudio.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {
namespace {

// Message boxes become lines on stderr; the save dialog answers with the -o name.
class TCliPrompt : public TUserPrompt {
public:
    void Information(const std::string& text) override { Show(text); }
    void Error(const std::string& text) override { Show(text); }
    bool Confirm(const std::string& text) override
    {
        Show(text);
        return false;
    }
    std::string SaveFile(const TFileChoice&) override { return Output; }
    void Show(std::string text)
    {
        for (char& c : text) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        Messages.push_back(text);
        if (!Quiet)
            std::cerr << "framewright-cli: " << text << std::endl;
    }
    std::string Output;
    bool Quiet = false;
    std::vector<std::string> Messages;
};

class TCliLog : public TLog {
public:
    void WriteLog(const std::string& text) override
    {
        Lines.push_back(text);
        if (!Quiet)
            std::cout << text << '\n';
    }
    void ReportError(const std::string& text) override { WriteLog(text); }
    bool Quiet = false;
    std::vector<std::string> Lines;
};

bool ParseRange(const std::string& s, int64_t& a, int64_t& b)
{
    static const std::regex range(R"(^(\d{1,9})-(\d{1,9})$)");
    std::smatch m;
    if (!std::regex_match(s, m, range))
        return false;
    a = std::stoll(m[1]);
    b = std::stoll(m[2]);
    return true;
}

const char* Usage = "usage: framewright-cli cut (--trim | --scenes) [--any-reference] [--json] [-y|--overwrite] -o OUTPUT.m2v VIDEO [AUDIO] START-END...";

int RunCutCommand(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--trim", "--scenes", "--any-reference", "--json", "-y", "--overwrite"}, {"-o"}, a, error))
        return Fail(error);
    if (a.Has("--trim") == a.Has("--scenes"))
        return Fail("choose one edit mode: --trim or --scenes");
    const std::string output = a.Value("-o");
    if (output.empty() || a.Positional.size() < 2)
        return Fail(Usage);
    const bool json = a.Has("--json");
    const std::string videoName = a.Positional[0];
    std::string audioName;
    size_t firstRange = 1;
    int64_t s, e;
    std::error_code ec;
    if (!ParseRange(a.Positional[1], s, e) || std::filesystem::exists(a.Positional[1], ec)) {
        audioName = a.Positional[1];
        firstRange = 2;
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (size_t i = firstRange; i < a.Positional.size(); ++i) {
        if (!ParseRange(a.Positional[i], s, e))
            return Fail("not a frame range START-END: " + a.Positional[i]);
        if (e < s)
            return Fail("the range " + a.Positional[i] + " ends before it starts");
        ranges.emplace_back(s, e);
    }
    if (ranges.empty())
        return Fail("no frame range given; " + std::string(Usage));

    // The video, as the editor opens it.
    if (int rc = CheckVideoInput(videoName))
        return rc;
    if (!audioName.empty()) {
        if (int rc = CheckInputFile(audioName))
            return rc;
    }
    // The outputs never replace a source or its index (the next index run would overwrite it),
    // nor an existing file unless asked to.
    TRunFiles files;
    files.Inputs = {videoName, VideoIndexFileName(videoName)};
    files.Outputs = {output};
    if (!audioName.empty()) {
        files.Inputs.push_back(audioName);
        files.Inputs.push_back(AudioIndexFileName(audioName));
        files.Outputs.push_back(TSaveEdits::AudioOutputName(output, audioName));
    }
    if (int rc = CheckOutputs(files, a.Has("-y") || a.Has("--overwrite")))
        return rc;
    TVideoStreamFlags flags;
    TVideoAnalysis video;
    switch (AnalyseVideo(videoName, false, flags, video)) {
    case VideoAnalysed:
        break;
    case VideoNotFound:
        return Fail("Unable to open file " + videoName);
    case VideoReadError:
        return Fail("Unable to read file " + videoName);
    case VideoHeadersFlawed:
        return Fail("The first Sequence Header or first Frame Header in the video file is flawed or corrupt. (" + videoName + ")");
    default:
        return Fail("No in-memory frame index list has been created. (" + videoName + ")");
    }
    TAudioAnalysis audio;
    if (!audioName.empty()) {
        switch (AnalyseAudio(audioName, false, audio)) {
        case AudioAnalysed:
            break;
        case AudioFileMissing:
            return Fail("File " + audioName + " does not exist");
        case AudioFileUnreadable:
            return Fail("Unable to read file " + audioName);
        case AudioNoCompleteFrame:
            return Fail(audioName + " holds no complete audio frame");
        case AudioHeaderCorrupt:
        case AudioWavUnrecognised:
            return Fail("Corrupt audio header (" + audioName + ")");
        default:
            return Fail("No in-memory frame index list has been created. (" + audioName + ")");
        }
    }
    const int64_t frameCount = static_cast<int64_t>(video.FrameList.size());
    for (const auto& [from, to] : ranges) {
        if (to >= frameCount)
            return Fail("the range " + std::to_string(from) + "-" + std::to_string(to) + " goes past the last frame (" +
                        std::to_string(frameCount - 1) + ")");
    }

    TFrameRateState rates;
    rates.ChooseRateOnOpen(video.SequenceHeader.FrameRateCode, video.FilmPulldown);
    rates.VideoOpen = true;
    TCliPrompt prompt;
    prompt.Output = output;
    prompt.Quiet = json;
    TCliLog log;
    log.Quiet = json;
    TFrameControl markers;
    TCutList cuts(prompt, log, markers, rates);
    cuts.FrameCount = frameCount;
    cuts.Options.EditInTrimMode = a.Has("--trim");
    cuts.Options.CutOnIFramesOnly = !a.Has("--any-reference");
    cuts.ResetEditControls();

    // Each range goes through the start mark, the end mark and the save, as in the editor.
    int64_t frame = 0;
    cuts.CurrentFrame = [&] { return frame; };
    cuts.GoToFrame = [&](int64_t f) { frame = f; };
    int refused = 0;
    for (const auto& [from, to] : ranges) {
        const size_t before = cuts.Rows().size();
        frame = from;
        cuts.btEditStartClick();
        frame = to;
        cuts.btEditEndClick();
        cuts.btSaveEditClick();
        if (cuts.Rows().size() == before) {
            cuts.btCancelEditClick();
            ++refused;
        }
    }

    TEditSource source;
    source.VideoName = videoName;
    source.VideoOpen = true;
    source.HeaderList = &video.HeaderList;
    source.FrameList = &video.FrameList;
    source.FrameCount = frameCount;
    source.FrameRate = rates.FrameRate;
    source.StreamFrameRate = rates.StreamFrameRate;
    source.FrameDuration = rates.FrameDuration;
    if (!audioName.empty()) {
        source.AudioName = audioName;
        source.AudioOpen = true;
        source.AudioFrameList = &audio.AudioFrameList;
        source.AudioHeader = audio.Header;
    }
    TSaveEdits save(prompt, log, nullptr, cuts);
    TSaveOutcome outcome;
    if (!cuts.IsEmpty())
        outcome = save.btSaveEditsClick(source);

    const bool audioWanted = !audioName.empty();
    const bool ok = refused == 0 && outcome.Ran && outcome.VideoWritten && (!audioWanted || outcome.AudioWritten);
    if (json) {
        TJsonWriter j;
        j.BeginObject()
            .Value("video", videoName)
            .Value("audio", audioName)
            .Value("mode", cuts.TrimMode() ? "trim" : "scenes")
            .Value("videoOutput", outcome.VideoWritten ? save.VideoOutput : std::string())
            .Value("audioOutput", outcome.AudioWritten ? save.AudioOutput : std::string())
            .Value("refused", refused);
        int64_t frames = 0;
        j.BeginArray("segments");
        for (const auto& p : save.SettledSegments) {
            const int64_t n = p.Empty ? 0 : p.CutEnd - p.CutStart + 1;
            frames += n;
            j.BeginObject().Value("start", static_cast<int64_t>(p.CutStart)).Value("end", static_cast<int64_t>(p.CutEnd))
                .Value("frames", n).EndObject();
        }
        j.EndArray().Value("frames", frames);
        j.BeginArray("log");
        for (const auto& l : log.Lines)
            j.Value(nullptr, l);
        j.EndArray().BeginArray("messages");
        for (const auto& m : prompt.Messages)
            j.Value(nullptr, m);
        j.EndArray().Value("ok", ok).EndObject();
        std::cout << j.Text() << '\n';
        return ok ? 0 : 1;
    }
    if (!ok) {
        if (refused)
            return Fail(std::to_string(refused) + " of the ranges were refused; the output covers the others");
        if (!outcome.VideoWritten)
            return Fail("the video output " + output + " was not written");
        return Fail("the audio output " + save.AudioOutput + " was not written");
    }
    return 0;
}

const TCliRegistrar RegisterCut({"cut",
                                 "cut (--trim | --scenes) [--any-reference] [--json] [-y] -o OUTPUT.m2v VIDEO [AUDIO] START-END...\n"
                                 "                                   cut without re-encoding: remove (--trim) or keep (--scenes) the ranges",
                                 RunCutCommand});

} // namespace
} // namespace fw::cli
