#pragma once
// Starting the encoder program and waiting for its end.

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

// fork and exec; the child's standard input is /dev/null, its standard error stays ours.
class TProcessRunner : public TProgramRunner {
public:
    int Run(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
            const std::function<void(const std::string&)>& onLine) override;
};

// The encoder's argument vector for a job: the job path twice (the first stands where a program
// name would), then "/encode" and "/close" when the job is to run without the encoder's window.
std::vector<std::string> EncoderArguments(const std::string& jobPath, bool encodeAtOnce);

// The encoder program the settings name, else our own beside the running executable.
std::string DefaultEncoderPath();
// True when path names an existing program file.
bool EncoderPresent(const std::string& path);

} // namespace fw
