// framewright-encode JOBFILE JOBFILE [/encode] [/close]: runs an encoder job file. The job file is
// named twice, as the program that writes jobs starts us (its first copy stands where a program
// name would). With /encode the job is encoded at once; without it a window shows the job's main
// settings first. Progress goes to standard output. Exit status 0 when the output was written,
// 1 for a refused job file, a failed or cancelled encoding.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/ReadableText.h"
#include "encoder/EncodeRun.h"
#include "encoder/EncoderSettings.h"
#include "encoder/EncoderWindow.h"
#include "pictures/EncoderJob.h"

namespace {

// Written by the signal handler and polled by the progress callback in main, so a stop request
// takes effect at the next encoded picture.
std::atomic<bool> StopRequested{false};

void OnStopSignal(int)
{
    // Nothing but this store happens here, since printing or deleting files is not permitted in a
    // signal handler; the tidying up is left to RunEncoding once the callback has answered false.
    StopRequested = true;
}

// Ignores case in arg only, so name has to be given in lower case: "/ENCODE" matches "/encode",
// while a name holding a capital would match nothing.
bool SameSwitch(const std::string& arg, const char* name)
{
    if (arg.size() != std::char_traits<char>::length(name))
        return false;
    // The cast matters for bytes above 127: where char is signed they would reach tolower as
    // negative values, which is undefined.
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i])) != name[i])
            return false;
    return true;
}

// Returns the exit status as well as printing, so main can leave with one return statement.
int Refuse(const std::string& message)
{
    std::cerr << "framewright-encode: " << fw::ReadableLine(message) << std::endl;
    return 1;
}

constexpr char Usage[] = "usage: framewright-encode JOBFILE JOBFILE [/encode] [/close]";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n"
                    "Encodes the MPEG video an encoder job file describes (Framewright writes such jobs\n"
                    "for jacket pictures and for converting MPEG-1 video to MPEG-2).\n"
                    "\n"
                    "The job file is named twice. Without /encode a window shows the job's main\n"
                    "settings first; with /encode the job is encoded at once. /close is accepted\n"
                    "and changes nothing: the program ends after the job. Progress goes to standard\n"
                    "output. The exit status is 0 when the output was written, 1 for a refused job\n"
                    "file or a failed or cancelled encoding.\n"
                    "\n"
                    "Options:\n"
                    "  -h, --help     show this help and exit\n"
                    "  -V, --version  show the version and exit\n",
                    Usage);
        return 0;
    }
    if (argc == 2 && (std::string(argv[1]) == "--version" || std::string(argv[1]) == "-V")) {
        std::printf("framewright-encode %s\n", FW_VERSION);
        return 0;
    }
    std::vector<std::string> jobs;
    bool encodeAtOnce = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A leading slash may mean a switch or an absolute path. It is refused only when there is
        // no second slash and nothing exists under that name: "/encod" is refused, "/tmp/a.job" is
        // a job, and "/a.job" is a job if it exists.
        if (SameSwitch(a, "/encode"))
            encodeAtOnce = true;
        else if (SameSwitch(a, "/close"))
            ;   // the program ends after the job whether or not it is given
        else if (!a.empty() && a[0] == '/' && a.find('/', 1) == std::string::npos && ::access(a.c_str(), F_OK) != 0)
            return Refuse("unknown switch " + a);
        else
            jobs.push_back(a);
    }
    if (jobs.empty())
        return Refuse(Usage);

    fw::TJobDocument job;
    std::string error;
    // Only the first name is read. The second is neither opened nor compared, and a single name
    // works too.
    if (fw::ReadEncoderJob(jobs.front(), job, error) != fw::JobRead)
        return Refuse("the job file " + jobs.front() + " is refused: " + error);
    fw::TEncoderSettings settings;
    if (!fw::SettingsFromJob(job, settings, error))
        return Refuse("the job file " + jobs.front() + " cannot be encoded: " + error);
    // The window may change settings in place, so what SettingsFromJob accepted is not final;
    // RunEncoding checks the values again.
    if (!encodeAtOnce && !fw::EditSettingsInWindow(settings, argc, argv)) {
        std::cout << "Not encoded: the job was closed without starting." << std::endl;
        return 1;
    }

    // Installed only now, so that an interrupt during parsing or in the window still ends the
    // program at once. From here on there is a temporary file to remove, and the run has to end
    // through RunEncoding.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::cout << "Encoding " << settings.SourceFileName << " to " << settings.OutputFileName << " ("
              << settings.Width << " x " << settings.Height << ", " << settings.BitRate / 1000 << " kbit/s, "
              << (settings.ProgramStream ? "program stream" : "video elementary stream") << ")" << std::endl;
    // Starts at -1 so that 0% counts as a change and gets its line.
    int lastPercent = -1;
    int64_t lastFrames = 0;
    const fw::TEncodeOutcome outcome = fw::RunEncoding(settings, [&](int64_t done, int64_t total) {
        // Capped because the total is only an expectation and done may pass it; -1 stands for an
        // unknown total and turns the percentage test below off.
        const int percent = total > 0 ? static_cast<int>(std::min<int64_t>(100, done * 100 / total)) : -1;
        // Either trigger resets both markers, so the 25 counts from the last line printed. With
        // 200 frames a line comes at every second frame, when the percentage moves; with 10000
        // frames the percentage moves every 100, and the frame count fills in between.
        if ((percent >= 0 && percent != lastPercent) || done - lastFrames >= 25) {
            std::cout << "Frame " << done;
            if (total > 0)
                std::cout << " of " << total << " (" << percent << "%)";
            std::cout << std::endl;
            lastPercent = percent;
            lastFrames = done;
        }
        return !StopRequested.load();
    });
    if (outcome.Result != fw::EncodeDone)
        return Refuse("encoding failed: " + outcome.Error + "; no output was written");
    std::cout << "Done: " << outcome.Frames << " frames written to " << settings.OutputFileName << std::endl;
    return 0;
}
