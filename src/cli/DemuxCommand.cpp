// demux: program streams into video and audio elementary files, through the editor session's
// Demultiplex command.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "app/EditorSession.h"
#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "core/TemporaryFile.h"
#include "demux/DeMux.h"
#include "edit/DemuxRun.h"

namespace fw::cli {
namespace {

// A progress line per megabyte block on a terminal, rewritten in place.
class TTerminalProgress : public TSessionObserver {
public:
    void OperationProgressed(const TOperationProgress& p) override
    {
        if (p.Kind != TLongOperationKind::Demultiplexing || p.Total <= 0)
            return;
        std::fprintf(stderr, "\r%s %lld / %lld MB\033[K", p.Caption.c_str(), static_cast<long long>(p.Position),
                     static_cast<long long>(p.Total));
        std::fflush(stderr);
        Shown = true;
    }
    void OperationFinished(const TOperationOutcome&) override
    {
        if (Shown)
            std::fprintf(stderr, "\r\033[K");
        Shown = false;
    }

private:
    bool Shown = false;
};

// What the report text leaves unsaid for the failures of this platform.
std::string FailureDetail(const TDemuxFile& f)
{
    switch (f.LibraryResult) {
    case DEMUX_OUTPUT_ERROR:
        if (f.OutputErrno)
            return "the output files " + f.OutputBase + ".* cannot be created or written: " +
                   WriteFailureReason(f.OutputErrno);
        return "the output files " + f.OutputBase + ".* cannot be created or written";
    case DEMUX_OUTPUT_IS_INPUT:
        return "an output file would overwrite the input " + f.InputName;
    case DEMUX_NO_MEMORY:
        return "not enough memory";
    case DEMUX_INCOMPLETE:
        return "the program end code came before the end of " + f.InputName;
    case DEMUX_OUTPUT_EXISTS:
        return "use -y to replace it";
    default:
        // The video of an MPEG-2 file taken out alone.
        return f.OutputErrno ? "the video " + f.OutputBase + ".m2v cannot be written: " + WriteFailureReason(f.OutputErrno)
                             : "";
    }
}

int RunDemuxCommand(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite"}, {"-o", "--to"}, a, error))
        return Fail(error);
    const char* usage = "usage: framewright-cli demux [-o BASE | --to FOLDER] [-y] [--json] INPUT...";
    if (a.Positional.empty())
        return Fail(usage);
    TDemuxRequest request;
    request.Files = a.Positional;
    request.Overwrite = a.Has("-y") || a.Has("--overwrite");
    if (a.Has("-o") && a.Has("--to"))
        return Fail("-o and --to cannot be used together");
    if (a.Has("-o")) {
        if (a.Positional.size() != 1)
            return Fail("-o names the outputs of one input; use --to FOLDER for several");
        request.OutputBase = a.Value("-o");
        if (request.OutputBase.empty())
            return Fail("-o needs an output base name");
    }
    if (a.Has("--to")) {
        const std::string folder = a.Value("--to");
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return Fail("Folder " + folder + " does not exist");
        if (a.Positional.size() == 1)
            request.OutputBase = DemuxOutputBase(folder, a.Positional[0]);
        else
            request.OutputFolder = folder;
    }

    const bool json = a.Has("--json");
    // The editor's Demultiplex command; without an owner thread it has run when it returns.
    TEditorSession session(CommandServices());
    TTerminalProgress terminal;
    const bool showProgress = !json && isatty(STDERR_FILENO);
    if (showProgress)
        session.Subscribe(&terminal);
    session.Demultiplex(request);
    session.Unsubscribe(&terminal);
    const TDemuxRunResult& run = session.LastDemux();

    bool allVideo = true;
    for (const auto& f : run.Files)
        allVideo = allVideo && f.Result > 0 && !f.VideoName.empty();

    if (json) {
        TJsonWriter j;
        j.BeginObject().BeginArray("files");
        for (const auto& f : run.Files) {
            j.BeginObject()
                .Value("input", f.InputName)
                .Value("base", f.OutputBase)
                .Value("result", f.Result)
                .Value("libraryResult", f.LibraryResult)
                .Value("report", f.ReportText)
                .Value("video", f.VideoName)
                .Value("audio", f.AudioName)
                .Value("privateStream1Found", f.PrivateStream1Found)
                .Value("ac3StreamFound", f.Ac3StreamFound)
                .EndObject();
        }
        j.EndArray()
            .Value("succeeded", run.Succeeded)
            .Value("summary", run.FinalText)
            .Value("mp2Path", run.Mp2Path)
            .EndObject();
        std::cout << j.Text() << '\n';
    }
    for (const auto& f : run.Files) {
        const bool ok = f.Result > 0;
        std::string text = f.ReportText;
        if (run.Mp2Path && (ok || text.empty()))
            text = ok ? "Video written to " + f.VideoName : "No video could be taken from " + f.InputName;
        if (ok) {
            if (!json)
                std::cout << text << '\n';
            continue;
        }
        const std::string detail = FailureDetail(f);
        Fail(text + (detail.empty() ? "" : " (" + detail + ")"));
    }
    if (!json && run.Files.size() > 1)
        std::cout << run.FinalText << '\n';
    std::cout.flush();
    return allVideo ? 0 : 1;
}

const TCliRegistrar RegisterDemux({"demux",
                                   "demux [-o BASE | --to FOLDER] [-y] [--json] INPUT...   split program streams "
                                   "into video and audio elementary files",
                                   RunDemuxCommand});

} // namespace
} // namespace fw::cli
