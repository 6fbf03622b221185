// index and frames on video elementary streams and on audio files (MPEG audio, AC-3, WAV).

#include <cstdio>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/AudioCli.h"
#include "cli/VideoInput.h"
#include "app/EditorSession.h"
#include "core/TemporaryFile.h"

namespace fw::cli {
namespace {

// Audio and video take separate paths that share one session. The name decides through
// LooksLikeVideo, and the audio branch returns before any of the video code is reached.
int RunIndex(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--rebuild", "--json"}, {}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli index [--rebuild] [--json] VIDEO|AUDIO");
    const std::string& name = a.Positional[0];
    // ReadingServices lets an MPEG-1 video be indexed as it is; with CommandServices alone
    // OpenInSession would refuse it.
    TEditorSession session(ReadingServices());
    // Has to be requested before either open call below, as it applies to the next open.
    if (a.Has("--rebuild"))
        session.RebuildIndexOnNextOpen();
    if (!LooksLikeVideo(name)) {
        if (int rc = OpenAudioInSession(session, name))
            return rc;
        // The command promises an index: one that could not be kept is a failure.
        if (session.AudioIndexWriteError())
            return Fail("The index " + AudioIndexFileName(name) + " could not be written: " +
                        WriteFailureReason(session.AudioIndexWriteError()));
        PrintAudioIndex(name, session, a.Has("--json"));
        return 0;
    }
    // OpenInSession has printed the reason when it returns non-zero, so the code is just handed
    // on.
    if (int rc = OpenInSession(session, name))
        return rc;
    // The video is open and usable at this point, yet a failed index write still ends the command
    // with 1, as it does for audio above.
    if (session.VideoIndexWriteError())
        return Fail("The index " + VideoIndexFileName(name) + " could not be written: " +
                    WriteFailureReason(session.VideoIndexWriteError()));
    // May be empty; the plain output then says "(no I-frame)", while JSON carries the empty
    // string.
    const std::string gop = GopStructure(session.FrameList());
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", name)
            .Value("kind", "video")
            .Value("frames", static_cast<int64_t>(session.FrameList().size()))
            .Value("indexEntries", static_cast<int64_t>(session.HeaderList().size()))
            .Value("index", session.VideoIndexReused() ? "reused" : "built")
            .Value("gopStructure", gop)
            .Value("mpeg2", session.VideoFlags().IsMpeg2)
            .EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::cout << "File: " << name << '\n'
                  << "Frames: " << session.FrameList().size() << '\n'
                  << "Index entries: " << session.HeaderList().size() << '\n'
                  << "Index: " << (session.VideoIndexReused() ? "reused" : "built") << '\n'
                  << "First GOP: " << (gop.empty() ? "(no I-frame)" : gop) << '\n';
    }
    return 0;
}

// Lists each frame with its type and file offset. Unlike RunIndex it does not ask whether the
// index could be written, because the list comes from the session in memory.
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
        // Refused before a session is made, so no index is looked for or written for a WAV file.
        if (IsWavName(name))
            return Fail(name + " is a WAV file: WAV files have no frame index");
        TEditorSession session(ReadingServices());
        if (int rc = OpenAudioInSession(session, name))
            return rc;
        PrintAudioFrames(name, session, a.Has("--json"));
        return 0;
    }
    TEditorSession session(ReadingServices());
    if (int rc = OpenInSession(session, name))
        return rc;
    // The two lists belong together: a frame holds no offset itself but the number of its header
    // entry, and the offset is read from that entry. HeaderIndex must therefore be a valid
    // position in the header list.
    const TFrameList& frames = session.FrameList();
    const THeaderList& headers = session.HeaderList();
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("kind", "video").BeginArray("frames");
        // Frames are numbered from 0 here and in the plain listing, so the last of 100 frames is
        // 99.
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            j.BeginObject()
                .Value("frame", static_cast<int64_t>(i))
                .Value("type", std::string(1, FrameTypeLetter(frames, static_cast<int64_t>(i))))
                .Value("offset", headers[static_cast<size_t>(f.HeaderIndex)].Offset)
                .EndObject();
        }
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    } else {
        // The lines are gathered in one string and sent to stdout in a single write, which spares
        // a stream call for each frame of a long video.
        std::string out;
        // Sixteen bytes a line is only an estimate; the string grows by itself when the lines are
        // longer.
        out.reserve(frames.size() * 16);
        // Large enough for the longest line: two 64-bit numbers of up to 20 characters each, one
        // letter, two spaces, the line feed and the closing zero make 45 bytes.
        char line[64];
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& f = frames[i];
            std::snprintf(line, sizeof line, "%zu %c %lld\n", i, FrameTypeLetter(frames, static_cast<int64_t>(i)),
                          static_cast<long long>(headers[static_cast<size_t>(f.HeaderIndex)].Offset));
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
