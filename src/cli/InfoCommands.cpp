// info and sanity: the project parameters and the DVD compliance findings of a video (and audio).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "app/EditorSession.h"
#include "cli/AudioCli.h"
#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "stream/TimeCode.h"
#include "stream/VideoAnalysis.h"

namespace fw::cli {
namespace {

// The language file: --language, else English.lng beside the program when it is there. A language
// file asked for that cannot be used is an error (one line on stderr, result 1).
int ChooseLanguage(const TParsedArgs& a)
{
    // The two ways differ in strictness: a file named by the user must load, while the default one
    // may be absent without a word.
    if (a.Has("--language")) {
        const std::string file = a.Value("--language");
        if (int rc = CheckInputFile(file))
            return rc;
        const TIniFile ini(file);
        if (!ini.Loaded())
            return Fail("Language file " + file + " cannot be used: " +
                        (ini.LoadError() == EFBIG ? std::string("too large for a language file")
                                                  : std::string(std::strerror(ini.LoadError()))));
        // Goes to stderr, so the note cannot mix with the JSON or text on stdout.
        const std::string note = TextReadingNote(ini.Reading(), file);
        if (!note.empty())
            std::cerr << "framewright-cli: " << note << '\n';
        SetCurrentLanguageFile(file);
        return 0;
    }
    char self[4096];
    // readlink adds no terminating zero; one byte is held back for the one set below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // Without the program's folder there is no default file to look for, which is no error: the
    // command runs on with the current language.
    if (n <= 0)
        return 0;
    self[n] = 0;
    const auto file = std::filesystem::path(self).parent_path() / "English.lng";
    // With an error code, a folder that cannot be read counts as no file instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec))
        SetCurrentLanguageFile(file.string());
    return 0;
}

// Opens the video (and audio) into the session as an opening does, up to the parameters grid.
int OpenForCli(const TParsedArgs& a, TEditorSession& session)
{
    // Positional[0] must exist, so callers check the count first. Without a second argument the
    // audio name is empty, which is always so for sanity.
    return OpenInSession(session, a.Positional[0], a.Positional.size() > 1 ? a.Positional[1] : std::string());
}

// Warning bits as the output has always shown them: the number, in hex.
std::string Hex(TWarningFlags flags)
{
    // Ten characters and the terminating zero are needed: 0x, then eight digits padded with zeros,
    // so 0x20 shows as 0x00000020.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", WarningBits(flags));
    return buf;
}

int RunInfo(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json"}, {"--language"}, a, error))
        return Fail(error);
    if (a.Positional.empty() || a.Positional.size() > 2)
        return Fail("usage: framewright-cli info [--json] [--language FILE] VIDEO [AUDIO]");
    // Chosen before the session is made and the labels are fetched, so that texts made from here
    // on can use the language.
    if (int rc = ChooseLanguage(a))
        return rc;
    TEditorSession session(ReadingServices());
    if (int rc = OpenForCli(a, session))
        return rc;
    const TProjectParameterRows labels = ProjectParameterLabels();
    // A reference into the session, so it must not outlive it; labels and values are paired by
    // index.
    const TProjectParameterRows& values = session.ProjectParameterValues();
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", a.Positional[0]);
        if (a.Positional.size() > 1)
            j.Value("audio", a.Positional[1]);
        j.BeginArray("parameters");
        // Rows are numbered from 1 in the output, from 0 in the arrays.
        for (int i = 0; i < ProjectParameterRows; ++i)
            j.BeginObject()
                .Value("row", i + 1)
                .Value("label", labels[static_cast<size_t>(i)])
                .Value("value", values[static_cast<size_t>(i)])
                .EndObject();
        // The video duration is the frame count times the frame duration, which must be in
        // milliseconds to suit the key: 250 frames of 40 ms give 10000. Rounding comes after the
        // multiplication, so the error does not grow with the length.
        j.EndArray()
            .Value("warningFlags", Hex(session.WarningFlags()))
            .Value("firstIFrame", session.FirstIFrame())
            .Value("lastIFrame", session.LastIFrame())
            .Value("frames", session.FrameCount())
            .Value("videoDurationMs", Round(static_cast<double>(session.FrameCount()) * session.Rates().FrameDuration))
            .Value("gops", session.GopCount())
            .Value("shortGops", session.ShortGopCount())
            .Value("longGops", session.LongGopCount())
            .Value("audioDurationMs", static_cast<int64_t>(session.AudioDuration()))
            .EndObject();
        std::cout << j.Text() << '\n';
        return 0;
    }
    // The text form carries fewer figures than the JSON: frame and GOP counts and the durations
    // are left out.
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += labels[i] + " = " + values[i] + "\n";
    out += "WarningFlags = " + Hex(session.WarningFlags()) + "\n";
    out += "FirstIFrame = " + std::to_string(session.FirstIFrame()) + "\n";
    out += "LastIFrame = " + std::to_string(session.LastIFrame()) + "\n";
    std::cout << out;
    return 0;
}

int RunSanity(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json"}, {"--language"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli sanity [--json] [--language FILE] VIDEO");
    if (int rc = ChooseLanguage(a))
        return rc;
    TEditorSession session(CommandServices());
    if (int rc = OpenForCli(a, session))
        return rc;
    // Run once, before either form of output; the printed findings and the exit status come from
    // this same list.
    const std::vector<TSanityFinding> list = session.CheckForCompliance();
    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject()
            .Value("file", a.Positional[0])
            .Value("warningFlags", Hex(session.WarningFlags()))
            .Value("checkEnabled", session.CheckForComplianceEnabled())
            .Value("firstIFrame", session.FirstIFrame())
            .BeginArray("findings");
        // Each finding is a root entry with its bit and a list of children, which stays in the
        // JSON as an empty array when there are none.
        for (const TSanityFinding& f : list) {
            j.BeginObject()
                .Value("bit", Hex(f.Bit))
                .Value("key", f.Root.Key)
                .Value("text", f.Root.Text)
                .Value("icon", f.Root.Icon)
                .BeginArray("children");
            for (const TSanityItem& c : f.Children)
                j.BeginObject().Value("key", c.Key).Value("text", c.Text).Value("icon", c.Icon).EndObject();
            j.EndArray().EndObject();
        }
        j.EndArray().EndObject();
        std::cout << j.Text() << '\n';
    } else {
        std::string out;
        for (const TSanityFinding& f : list) {
            out += f.Root.Text + "\n";
            for (const TSanityItem& c : f.Children)
                out += "    " + c.Text + "\n";
        }
        std::cout << out;
    }
    // 2 keeps "findings were made" apart from 1, the status of a command that failed, so scripts
    // can tell them from the status alone.
    return list.empty() ? 0 : 2;
}

// Nothing calls these objects by name: constructing them at program start is what adds the
// commands, with name, usage line and function.
const TCliRegistrar RegisterInfo({"info", "info [--json] [--language FILE] VIDEO [AUDIO]   project parameters, warning bits",
                                  RunInfo});
const TCliRegistrar RegisterSanity({"sanity",
                                    "sanity [--json] [--language FILE] VIDEO   DVD compliance findings (exit 2 when any)",
                                    RunSanity});

} // namespace
} // namespace fw::cli
