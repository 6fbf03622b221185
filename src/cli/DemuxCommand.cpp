// demux: program streams into video and audio elementary files, through the editor session's
// Demultiplex command.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "app/EditorSession.h"
#include "cli/CliCommand.h"
#include "cli/DemuxTitle.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "core/ParseInteger.h"
#include "core/TemporaryFile.h"
#include "demux/DeMux.h"
#include "edit/DemuxRun.h"
#include "edit/DemuxTransport.h"

namespace fw::cli {
namespace {

// A progress line per megabyte block on a terminal, rewritten in place.
class TTerminalProgress : public TSessionObserver {
public:
    // Progress goes to stderr, so stdout carries nothing but the results. Reports for other kinds
    // of operation are dropped, and so are reports without a positive total, which would give a
    // line with nothing to measure against.
    void OperationProgressed(const TOperationProgress& p) override
    {
        if (p.Kind != TLongOperationKind::Demultiplexing || p.Total <= 0)
            return;
        // The carriage return moves back to the start of the line and ESC[K clears what follows
        // the cursor. Without the clearing, the tail of a longer previous caption would stay
        // visible.
        std::fprintf(stderr, "\r%s %lld / %lld MB\033[K", p.Caption.c_str(), static_cast<long long>(p.Position),
                     static_cast<long long>(p.Total));
        std::fflush(stderr);
        Shown = true;
    }
    void OperationFinished(const TOperationOutcome&) override
    {
        // The line is erased only if one was drawn, so a run that ended before any progress sends
        // no escape codes. Resetting Shown lets the same observer serve a further operation.
        if (Shown)
            std::fprintf(stderr, "\r\033[K");
        Shown = false;
    }

private:
    // True while a progress line stands on the terminal without a newline after it.
    bool Shown = false;
};

// What the report text leaves unsaid for the failures of this platform.
std::string FailureDetail(const TDemuxFile& f)
{
    // The text goes in parentheses behind the report, so each case is a fragment without a full
    // stop. An empty string means there is nothing to add, and the caller then leaves the
    // parentheses out.
    switch (f.LibraryResult) {
    case DEMUX_OUTPUT_ERROR:
        // A zero OutputErrno means that no system reason was recorded. The sentence then ends
        // without one rather than printing the text for error 0.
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

// --audio values: a track number or stream id (decimal or 0x hex), several separated by commas,
// or "all".
bool ParseAudioChoice(const std::vector<std::string>& values, std::vector<int32_t>& out, std::string& error)
{
    // Values are appended to out in the order given: "1,0x81" adds 1 and 129. On a bad item the
    // function returns false with error set, and out may already hold the items before it, so the
    // caller must not use it then.
    for (const auto& value : values) {
        size_t from = 0;
        // The test is <= so that an empty value, or the empty item after a trailing comma, still
        // gets one pass and reaches ParseInteger. For "1,2" from goes 0, 2, then 4, which is past
        // the size of 3 and ends the loop.
        while (from <= value.size()) {
            const size_t comma = value.find(',', from);
            const std::string item = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            from = comma == std::string::npos ? value.size() + 1 : comma + 1;
            if (item == "all") {
                out.push_back(DEMUX_ALL_AUDIO);
                continue;
            }
            // Track numbers and stream ids share one range here and are not told apart. The upper
            // bound also keeps the narrowing to int32_t below free of loss.
            const std::optional<int64_t> n = ParseInteger(item, 1, 8190, CAnyBaseForms);
            if (!n) {
                error = "--audio takes a track number, a stream id or \"all\", not \"" + item + "\"";
                return false;
            }
            out.push_back(static_cast<int32_t>(*n));
        }
    }
    // "all" anywhere outweighs the numbers beside it: "2,all" becomes the single entry
    // DEMUX_ALL_AUDIO. DemuxDvdTitle relies on this, because it recognises the choice only in a
    // list of exactly one entry.
    bool all = false;
    for (int32_t v : out)
        all = all || v == DEMUX_ALL_AUDIO;
    if (all)
        out = {DEMUX_ALL_AUDIO};
    return true;
}

// --list: the programs and streams of transport streams, and the audio streams of program
// streams as their first megabytes show them, for choosing --program and --audio.
int ListStreams(const std::vector<std::string>& inputs)
{
    // Inputs are handled independently. One that cannot be listed is reported and counted, the
    // rest are still shown, and the exit status is 1 if at least one failed.
    int failed = 0;
    for (const auto& input : inputs) {
        const std::vector<TTransportStream> streams = TransportStreams(input);
        DeMuxPsListing listing;
        // The transport stream reading is tried first. Only when it finds nothing does the
        // short-circuit let the program stream probe run and fill listing, so listing may be read
        // only inside this branch.
        if (streams.empty() && DeMuxProbeStreams(input.c_str(), 0, &listing) == 0) {
            std::cout << input << '\n';
            for (int k = 0; k < listing.StreamCount; ++k) {
                char id[16];
                std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(listing.Streams[k].Id));
                std::cout << "  audio " << listing.Streams[k].Track << "  " << listing.Streams[k].Codec << "  " << id
                          << '\n';
            }
            continue;
        }
        if (streams.empty()) {
            Fail(input + ": no transport stream programs found");
            ++failed;
            continue;
        }
        std::cout << input << '\n';
        // Starting at -1 makes the first stream print its program heading. A heading is printed
        // whenever the number changes, so the output is grouped only as far as the streams of a
        // program stand next to each other.
        int32_t program = -1;
        for (const auto& s : streams) {
            if (s.Program != program) {
                program = s.Program;
                std::cout << "  program " << program << '\n';
            }
            char pid[16];
            std::snprintf(pid, sizeof pid, "0x%04X", s.Pid);
            std::cout << "    PID " << pid << "  " << s.Codec;
            // A stream without a positive track number or without a language simply gets a shorter
            // line. The number shown is the one to give to --audio.
            if (s.Track > 0)
                std::cout << "  audio " << s.Track;
            if (!s.Language.empty())
                std::cout << "  " << s.Language;
            std::cout << '\n';
        }
    }
    return failed ? 1 : 0;
}

// Options are checked before any work starts, and each problem returns at once through Fail.
// --list and --title leave early on paths of their own; the rest fills a TDemuxRequest, runs it in
// a session and reports file by file.
int RunDemuxCommand(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite", "--list", "--subpictures"}, {"-o", "--to", "--program", "--audio", "--title"}, a, error))
        return Fail(error);
    const char* usage = "usage: framewright-cli demux [-o BASE | --to FOLDER] [-y] [--json] INPUT...";
    if (a.Positional.empty())
        return Fail(usage);
    if (a.Has("--list")) {
        int status = 0;
        // A DVD is looked for only when there is a single input. ListDvdTitles returns false for a
        // path that is no DVD, and the path is then listed as an ordinary stream file.
        if (a.Positional.size() == 1 && ListDvdTitles(a.Positional[0], status))
            return status;
        return ListStreams(a.Positional);
    }
    TDemuxRequest request;
    if (a.Has("--program")) {
        const std::string v = a.Value("--program");
        // The upper bound is the largest 16-bit value; 0 is refused like other values outside the
        // range.
        const std::optional<int64_t> n = ParseInteger(v, 1, 65535, CAnyBaseForms);
        if (!n)
            return Fail("--program takes a program number (1 to 65535), not \"" + v + "\"");
        request.Program = static_cast<int32_t>(*n);
    }
    if (!ParseAudioChoice(a.Values("--audio"), request.Audio, error))
        return Fail(error);
    // A DVD title goes straight to DemuxDvdTitle, without the editor session and its progress
    // line. The audio choice must therefore be parsed above this point, since both paths use it.
    if (a.Has("--title")) {
        const std::string v = a.Value("--title");
        const std::optional<int64_t> n = ParseInteger(v, 1, 99, CDecimalForms);
        if (!n)
            return Fail("--title takes a title number (1 to 99), not \"" + v + "\"");
        if (a.Positional.size() != 1)
            return Fail("--title takes one DVD folder");
        return DemuxDvdTitle(a.Positional[0], static_cast<int>(*n), a.Value("-o"), request.Audio,
                             a.Has("--subpictures"), a.Has("-y") || a.Has("--overwrite"), a.Has("--json"));
    }
    request.Subpictures = a.Has("--subpictures");
    request.Files = a.Positional;
    request.Overwrite = a.Has("-y") || a.Has("--overwrite");
    if (a.Has("-o") && a.Has("--to"))
        return Fail("-o and --to cannot be used together");
    if (a.Has("-o")) {
        // One base name for several inputs would give their outputs the same names, so -o is tied
        // to a single input.
        if (a.Positional.size() != 1)
            return Fail("-o names the outputs of one input; use --to FOLDER for several");
        request.OutputBase = a.Value("-o");
        if (request.OutputBase.empty())
            return Fail("-o needs an output base name");
    }
    if (a.Has("--to")) {
        const std::string folder = a.Value("--to");
        std::error_code ec;
        // The error_code overload does not throw. A missing folder, an unreadable one and a plain
        // file all come out as false, and no folder is created.
        if (!std::filesystem::is_directory(folder, ec))
            return Fail("Folder " + folder + " does not exist");
        // For one input the full base name can be worked out here. For several only the folder is
        // passed on, because a single OutputBase cannot name them all.
        if (a.Positional.size() == 1)
            request.OutputBase = DemuxOutputBase(folder, a.Positional[0]);
        else
            request.OutputFolder = folder;
    }

    const bool json = a.Has("--json");
    // The editor's Demultiplex command; without an owner thread it has run when it returns.
    TEditorSession session(CommandServices());
    // Declared after the session, this observer is destroyed before it. It is unsubscribed as soon
    // as the run is over, so the session keeps no pointer to a dead object.
    TTerminalProgress terminal;
    // Escape codes belong on a terminal only. A redirected stderr or a --json run gets no progress
    // line.
    const bool showProgress = !json && isatty(STDERR_FILENO);
    if (showProgress)
        session.Subscribe(&terminal);
    session.Demultiplex(request);
    session.Unsubscribe(&terminal);
    const TDemuxRunResult& run = session.LastDemux();

    // This is stricter than the per-file test below: a file with a positive result but no video
    // name is printed as done, yet it turns the exit status to 1.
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
                .Value("ac3StreamFound", f.Ac3StreamFound);
            // These arrays appear together or not at all, so a reader of the JSON must treat them
            // as optional. A file that is no transport stream and has neither audio names nor
            // sub-picture names lacks all of them, its notes included.
            if (f.Transport || !f.AudioNames.empty() || !f.SubpictureNames.empty()) {
                j.BeginArray("audioFiles");
                for (const auto& name : f.AudioNames)
                    j.Value(nullptr, name);
                j.EndArray().BeginArray("notes");
                for (const auto& note : f.Notes)
                    j.Value(nullptr, note);
                j.EndArray().BeginArray("subpictureFiles");
                for (const auto& name : f.SubpictureNames)
                    j.Value(nullptr, name);
                j.EndArray();
            }
            j.EndObject();
        }
        j.EndArray()
            .Value("succeeded", run.Succeeded)
            .Value("summary", run.FinalText)
            .Value("mp2Path", run.Mp2Path)
            .EndObject();
        std::cout << j.Text() << '\n';
    }
    // This loop also runs with --json. Failures go through Fail in both modes, while the success
    // lines are kept out of the JSON output.
    for (const auto& f : run.Files) {
        const bool ok = f.Result > 0;
        std::string text = f.ReportText;
        // In an Mp2Path run the success text is made here from the video name. A failed file keeps
        // its own report if it has one and gets the general sentence only when the report is
        // empty.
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
    // With a single input the summary would only repeat the line just printed.
    if (!json && run.Files.size() > 1)
        std::cout << run.FinalText << '\n';
    std::cout.flush();
    return allVideo ? 0 : 1;
}

// Constructing this object hands the name, the usage text and the handler to the command registry.
// Nothing else in this file refers to RunDemuxCommand.
const TCliRegistrar RegisterDemux({"demux",
                                   "demux [-o BASE | --to FOLDER] [-y] [--json] [--title N] [--program N] [--audio N|all]... [--subpictures] "
                                   "INPUT...   split program streams and transport streams into video and audio "
                                   "elementary files; --title N takes a whole title of a DVD folder (--list shows a DVD's titles or a "
                                   "transport stream's programs and tracks)",
                                   RunDemuxCommand});

} // namespace
} // namespace fw::cli
