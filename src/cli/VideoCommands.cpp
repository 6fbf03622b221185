// index and frames on video elementary streams and on audio files (MPEG audio, AC-3, WAV).

#include <cstdio>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/AudioCli.h"
#include "cli/VideoInput.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {
namespace {

// Checks the input and analyses it; prints one line on stderr and returns 1 on failure.
int AnalyseForCli(const std::string& name, bool rebuild, TVideoStreamFlags& flags, TVideoAnalysis& analysis)
{
    if (int rc = CheckVideoInput(name))
        return rc;
    switch (AnalyseVideo(name, rebuild, flags, analysis)) {
    case VideoAnalysed:
        return 0;
    case VideoNotFound:
        return Fail("Unable to open file " + name);
    case VideoReadError:
        return Fail("Unable to read file " + name);
    case VideoHeadersFlawed:
        return Fail("The first Sequence Header or first Frame Header in the video file is flawed or corrupt. (" +
                    name + ")");
    default:
        return Fail("No in-memory frame index list has been created. (" + name + ")");
    }
}

int RunIndex(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--rebuild", "--json"}, {}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli index [--rebuild] [--json] VIDEO|AUDIO");
    const std::string& name = a.Positional[0];
    if (!LooksLikeVideo(name)) {
        TAudioAnalysis audio;
        if (int rc = AnalyseAudioForCli(name, a.Has("--rebuild"), audio))
            return rc;
        PrintAudioIndex(name, audio, a.Has("--json"));
        return 0;
    }
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    if (int rc = AnalyseForCli(name, a.Has("--rebuild"), flags, v))
        return rc;
    const std::string gop = GopStructure(v.FrameList);
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", name)
            .Value("kind", "video")
            .Value("frames", static_cast<int64_t>(v.FrameList.size()))
            .Value("indexEntries", static_cast<int64_t>(v.HeaderList.size()))
            .Value("index", v.IndexReused ? "reused" : "built")
            .Value("gopStructure", gop)
            .Value("mpeg2", flags.IsMpeg2)
            .EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::cout << "File: " << name << '\n'
                  << "Frames: " << v.FrameList.size() << '\n'
                  << "Index entries: " << v.HeaderList.size() << '\n'
                  << "Index: " << (v.IndexReused ? "reused" : "built") << '\n'
                  << "First GOP: " << (gop.empty() ? "(no I-frame)" : gop) << '\n';
    }
    return 0;
}

int RunFrames(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json"}, {}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli frames [--json] VIDEO|AUDIO");
    const std::string& name = a.Positional[0];
    if (!LooksLikeVideo(name)) {
        if (IsWavName(name))
            return Fail(name + " is a WAV file: WAV files have no frame index");
        TAudioAnalysis audio;
        if (int rc = AnalyseAudioForCli(name, false, audio))
            return rc;
        PrintAudioFrames(name, audio, a.Has("--json"));
        return 0;
    }
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    if (int rc = AnalyseForCli(name, false, flags, v))
        return rc;
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("kind", "video").BeginArray("frames");
        for (size_t i = 0; i < v.FrameList.size(); ++i) {
            const auto& f = v.FrameList[i];
            j.BeginObject()
                .Value("frame", static_cast<int64_t>(i))
                .Value("type", std::string(1, FrameTypeLetter(v.FrameList, static_cast<int64_t>(i))))
                .Value("offset", v.HeaderList[static_cast<size_t>(f.HeaderIndex)].Offset)
                .EndObject();
        }
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::string out;
        out.reserve(v.FrameList.size() * 16);
        char line[64];
        for (size_t i = 0; i < v.FrameList.size(); ++i) {
            const auto& f = v.FrameList[i];
            std::snprintf(line, sizeof line, "%zu %c %lld\n", i, FrameTypeLetter(v.FrameList, static_cast<int64_t>(i)),
                          static_cast<long long>(v.HeaderList[static_cast<size_t>(f.HeaderIndex)].Offset));
            out += line;
        }
        std::cout << out;
    }
    return 0;
}

const TCliRegistrar RegisterIndex({"index", "index [--rebuild] [--json] VIDEO|AUDIO   build or reuse the frame index",
                                   RunIndex});
const TCliRegistrar RegisterFrames({"frames",
                                    "frames [--json] VIDEO|AUDIO            list the frames (audio: frame starts, end entry)",
                                    RunFrames});

} // namespace
} // namespace fw::cli
