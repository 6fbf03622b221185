#pragma once
// Starting the encoder program and waiting for its end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

// Runs a program and waits until it ends. Implementations: the real process below, scripted ones
// in tests.
class TProgramRunner {
public:
    virtual ~TProgramRunner() = default;
    // Starts program with the argument vector args (args[0] is what the program sees as its own
    // name) in the folder workDir and waits for its end. Each line the program writes to its
    // standard output goes to onLine when given. Returns the exit status, or -1 when the program
    // could not be started or did not end normally.
    virtual int Run(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                    const std::function<void(const std::string&)>& onLine) = 0;
};

// fork and exec; the child's standard input is /dev/null, its standard output and standard error
// both come to onLine (never to our terminal). While it runs, a signal that ends this process
// stops it first.
class TProcessRunner : public TProgramRunner {
public:
    TProcessRunner() = default;
    // Once cancel becomes true the program is asked to stop (SIGTERM) and, when it has not ended
    // a few seconds later, killed; Run then returns -1. The flag must outlive every Run.
    explicit TProcessRunner(const std::atomic<bool>* cancel) : Cancel(cancel) {}
    int Run(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
            const std::function<void(const std::string&)>& onLine) override;

private:
    const std::atomic<bool>* Cancel = nullptr;
};

// The encoder's progress line "Frame N" or "Frame N of T (P%)": done = N, total = T (0 when the
// line names none). False for any other line.
bool ParseEncoderProgress(const std::string& line, int64_t& done, int64_t& total);

// A line in which the encoder says why it failed ("framewright-encode: ..."), and the reason in it.
bool IsEncoderFailureLine(const std::string& line);
std::string EncoderFailureReason(const std::string& line);

// The encoder's argument vector for a job: the job path twice (the first stands where a program
// name would), then "/encode" and "/close" when the job is to run without the encoder's window.
std::vector<std::string> EncoderArguments(const std::string& jobPath, bool encodeAtOnce);

// The encoder program the settings name, else our own beside the running executable.
std::string DefaultEncoderPath();
// True when path names an existing program file.
bool EncoderPresent(const std::string& path);

} // namespace fw
