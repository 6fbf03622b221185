// author: a saved project becomes a DVD-Video volume (and an ISO image) through the authoring
// tools, as the Project page's Author DVD command makes it.

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iostream>

#include "app/EditorSession.h"
#include "app/Settings.h"
#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"

namespace fw::cli {
namespace {

namespace fs = std::filesystem;

const char* Usage = "usage: framewright-cli author PROJECT.pjz -o FOLDER [--iso FILE] [--title NAME] "
                    "[--languages AUDIO,SUB1,SUB2] [--tools FOLDER] [--json] [-y|--overwrite]";

// Ctrl+C and SIGTERM stop the run as Cancel does, so its work folder is removed.
std::atomic<bool> Interrupted{false};

// Runs as a signal handler, so it does nothing but set the atomic flag. RunAuthor passes the
// flag's address to the session as request.Interrupt and reads it again once AuthorDvd has
// returned.
void OnInterrupt(int)
{
    Interrupted = true;
}

// Gathers what the session reports while a project is opened and authored. With Quiet set the log
// lines are not printed, so standard output holds nothing but the JSON object. Messages are not
// printed here; RunAuthor joins them into the reason when the project does not open.
class TAuthorView : public TSessionObserver {
public:
    void LogLineWritten(const std::string& text) override
    {
        Lines.push_back(text);
        if (!Quiet)
            std::cout << text << '\n';
    }
    void MessageShown(const TSessionMessage& m) override { Messages.push_back(m.Text); }
    bool Quiet = false;
    std::vector<std::string> Lines;
    std::vector<std::string> Messages;
};

// The settings the window keeps, when there is a settings file.
TAuthorSettings StoredAuthorSettings()
{
    TSettings settings;
    char self[PATH_MAX] = {};
    // readlink writes no terminating zero and returns the length, or -1 on failure. The string is
    // therefore built from n, and a failure leaves the settings at their defaults.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        const std::string folder = fs::path(std::string(self, static_cast<size_t>(n))).parent_path().string();
        const std::string file = SettingsFileName(ProgramDataFolder(folder));
        std::error_code ec;
        // The error_code overload does not throw: a path that cannot be examined counts as having
        // no settings file.
        if (fs::exists(file, ec))
            settings.Load(file);
    }
    return AuthorSettingsOf(settings);
}

// Cuts the text at its commas and keeps empty parts: "en,,de" gives three parts with an empty
// first subtitle language, while "en,en" gives two and is refused. The settings are assigned after
// the count is checked, so a refused text leaves them as they were.
bool SplitLanguages(const std::string& text, TAuthorSettings& settings)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (parts.size() != 3)
        return false;
    settings.AudioLanguage = parts[0];
    settings.SubtitleLanguages[0] = parts[1];
    settings.SubtitleLanguages[1] = parts[2];
    return true;
}

// Arguments and the project file are checked first, then the stored settings are loaded and
// overridden by the flags. After that the session opens the project and authors it, with the
// signals caught for just that last step.
int RunAuthor(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "-y", "--overwrite"}, {"-o", "--iso", "--title", "--languages", "--tools"}, a,
                   error))
        return Fail(error);
    if (a.Positional.size() != 1 || a.Value("-o").empty())
        return Fail(Usage);
    const std::string project = a.Positional[0];
    if (int rc = CheckInputFile(project))
        return rc;
    TAuthorSettings settings = StoredAuthorSettings();
    // Without the flag SplitLanguages is not called and the stored languages stand.
    if (a.Has("--languages") && !SplitLanguages(a.Value("--languages"), settings))
        return Fail("--languages takes three codes: AUDIO,SUB1,SUB2 (for example en,en,de)");
    if (a.Has("--tools"))
        settings.ToolFolder = a.Value("--tools");
    const bool json = a.Has("--json");

    TEditorSession session(CommandServices());
    TAuthorView view;
    view.Quiet = json;
    // Subscribed before the project is opened, so messages shown during a failed opening are there
    // to explain it.
    session.Subscribe(&view);
    const TCommandResult opened = session.OpenProject(project);
    // Whether a video is open decides here, not opened.Ok; the result's message is used as part of
    // the reason.
    if (!session.VideoOpen()) {
        // view is declared after session and so destroyed before it; the session has to drop its
        // pointer first, on this early return as well as after authoring.
        session.Unsubscribe(&view);
        std::string why = opened.Message;
        for (const std::string& m : view.Messages)
            why += (why.empty() ? "" : " ") + m;
        return Fail("the project " + project + " does not open" + (why.empty() ? "" : ": " + why));
    }
    session.SetAuthorSettings(settings);
    TAuthorRequest request;
    request.Target = a.Value("-o");
    request.Iso = a.Value("--iso");
    request.Title = a.Value("--title");
    request.Overwrite = a.Has("-y") || a.Has("--overwrite");
    request.Interrupt = &Interrupted;
    // Zeroed, so sa_flags lacks SA_RESTART and a blocking system call may return with EINTR when a
    // signal comes. oldInt and oldTerm keep the previous handling, which is put back as soon as
    // AuthorDvd returns.
    struct sigaction action {}, oldInt {}, oldTerm {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
    const TCommandResult r = session.AuthorDvd(request);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    session.Unsubscribe(&view);
    const TAuthorResult& result = session.LastAuthoring();
    // Tested before r and before the JSON branch: an interrupted run gives this message and status
    // 1, with no JSON object.
    if (Interrupted)
        return Fail("interrupted: no volume written");
    if (json) {
        TJsonWriter j;
        // The volume and iso paths are filled in on success and are empty strings otherwise; iso
        // is also empty when no --iso was given.
        j.BeginObject()
            .Value("project", project)
            .Value("volume", r.Ok ? fs::absolute(request.Target).string() : std::string())
            .Value("iso", r.Ok && !request.Iso.empty() ? fs::absolute(request.Iso).string() : std::string())
            .Value("chapters", result.Chapters);
        j.BeginArray("subtitleLanguages");
        for (const std::string& l : result.SubtitleLanguages)
            j.Value(nullptr, l);
        j.EndArray().Value("message", r.Message).Value("ok", r.Ok).EndObject();
        std::cout << j.Text() << '\n';
        // With --json a failure is told by "ok", "message" and the exit status, without a line
        // from Fail.
        return r.Ok ? 0 : 1;
    }
    if (!r.Ok)
        return Fail(r.Message.empty() ? std::string("the volume was not written") : r.Message);
    return 0;
}

// Nothing uses this object by name: its construction during static initialisation adds the
// command. If the file were linked from a static library, the linker could leave it out and the
// command would be missing.
const TCliRegistrar RegisterAuthor(
    {"author",
     "author PROJECT.pjz -o FOLDER [--iso FILE] [--title NAME] [--languages A,S1,S2] [--tools FOLDER] [--json] [-y]\n"
     "                                   a DVD-Video volume of the project through mplex, spumux and dvdauthor",
     RunAuthor});

} // namespace
} // namespace fw::cli
