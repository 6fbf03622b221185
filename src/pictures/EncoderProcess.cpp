/*
 * Runs a child program with its output on a pipe, cuts that output into lines for the caller and
 * turns the child's end into one int. The free functions next to the runner build the argument
 * vector, locate the program and interpret single lines. They share no state with it, so a
 * caller's line handler can use them directly.
 */
#include "pictures/EncoderProcess.h"

#include "core/ChildOutput.h"
#include "core/TemporaryFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace fw {

int TProcessRunner::Run(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        const std::function<void(const std::string&)>& onLine)
{
    int pipeFds[2] = {-1, -1};
    // Close-on-exec drops both pipe ends in the new program; the dup2 copies on 1 and 2 lack that
    // flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    // Filled before the fork because allocating in the child isn't async-signal-safe. The pointers
    // lead into args, which must stay unchanged until exec.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    StopChildOnSignal(pid);
    std::string pending;
    const bool stopSent = PumpChildOutput(
        pid, pipeFds[0], [this] { return Cancel && Cancel->load(); },
        [&](std::string_view bytes) {
            // A chunk may end in mid-line: "Fra" and then "me 12\n" make a single call with "Frame
            // 12".
            pending.append(bytes);
            size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                if (onLine)
                    onLine(pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
        });
    // Output that ends without a newline still delivers its last line.
    if (!pending.empty() && onLine)
        onLine(pending);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ForgetChildOnSignal(pid);
            return -1;
        }
    }
    // A reaped pid may be given to another process, so both ways out of the wait drop it.
    ForgetChildOnSignal(pid);
    if (stopSent)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsEncoderFailureLine(const std::string& line)
{
    return line.rfind("framewright-encode: ", 0) == 0;
}

std::string EncoderFailureReason(const std::string& line)
{
    // 20 is the length of the prefix tested above, including its trailing space.
    return IsEncoderFailureLine(line) ? line.substr(20) : line;
}

bool ParseEncoderProgress(const std::string& line, int64_t& done, int64_t& total)
{
    long long n = 0, t = 0;
    int used = 0;
    // %n stores the characters consumed and isn't counted in sscanf's result. "Frame 12 of 300
    // (4%)" sets used to 8, and the second scan reads 300 from " of 300 (4%)".
    if (std::sscanf(line.c_str(), "Frame %lld%n", &n, &used) != 1 || n < 0)
        return false;
    done = n;
    total = std::sscanf(line.c_str() + used, " of %lld", &t) == 1 && t > 0 ? t : 0;
    return true;
}

std::vector<std::string> EncoderArguments(const std::string& jobPath, bool encodeAtOnce)
{
    std::vector<std::string> args{jobPath, jobPath};
    if (encodeAtOnce) {
        args.emplace_back("/encode");
        args.emplace_back("/close");
    }
    return args;
}

std::string DefaultEncoderPath()
{
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "framewright-encode";
    return (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path() / "framewright-encode")
        .string();
}

bool EncoderPresent(const std::string& path)
{
    // With the error code argument, a path that can't be examined gives false instead of an
    // exception.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace fw
