/*
 * Locates an authoring tool's program file and runs it as a child process, feeding its output back
 * as lines. FindTool yields a full path, which the caller puts in a TToolCall. Run opens the files
 * and builds the argument and environment arrays, forks, then reads the pipe until the output ends
 * and reaps the child. The wait status and the stop flag together decide the TToolExit.
 */
#include "author/ToolRunner.h"

#include "core/ChildOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace fw {

namespace {

// The error_code overload turns a missing or unreadable path into false instead of an exception.
// The regular-file test is needed because directories can pass X_OK too.
bool Executable(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindTool(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return {};
    // A given folder is final: when the tool is not in it the answer is "", and PATH is not
    // searched.
    if (!folder.empty()) {
        const std::string p = (std::filesystem::path(folder) / name).string();
        return Executable(p) ? p : std::string();
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    // With "/usr/bin:/bin" (13 characters) the first pass takes 0 to 8 and moves from to 9; the
    // second finds no colon, takes "/bin" and sets from to 14, which ends the loop. Empty entries
    // are skipped.
    while (from <= rest.size()) {
        size_t colon = rest.find(':', from);
        if (colon == std::string::npos)
            colon = rest.size();
        const std::string dir = rest.substr(from, colon - from);
        if (!dir.empty()) {
            const std::string p = (std::filesystem::path(dir) / name).string();
            if (Executable(p))
                return p;
        }
        from = colon + 1;
    }
    return {};
}

TToolExit TToolProcess::Run(const TToolCall& call, const std::function<void(const std::string&)>& onLine,
                            const std::function<bool()>& stop)
{
    // Starts as NotStarted, so each early return before the fork reports that without setting
    // anything.
    TToolExit result;
    if (!Executable(call.Program))
        return result;
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    const int inFd = ::open(call.StdinFile.empty() ? "/dev/null" : call.StdinFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0)
        return result;
    int outFd = -1;
    if (!call.StdoutFile.empty()) {
        outFd = ::open(call.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFd < 0) {
            ::close(inFd);
            return result;
        }
    }
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(inFd);
        if (outFd >= 0)
            ::close(outFd);
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& a : call.Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const std::string key(*e, eq ? static_cast<size_t>(eq - *e) : std::strlen(*e));
        bool replaced = false;
        // The "=" is part of the comparison, so an extra "PATH=/x" replaces PATH but leaves
        // PATHEXT alone.
        for (const std::string& extra : call.Environment)
            replaced = replaced || extra.compare(0, key.size() + 1, key + "=") == 0;
        if (!replaced)
            envStore.emplace_back(*e);
    }
    for (const std::string& extra : call.Environment)
        envStore.push_back(extra);
    // Pointers are taken once envStore is complete, since growing it could move the strings and
    // leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(inFd);
        if (outFd >= 0)
            ::close(outFd);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        ::dup2(inFd, 0);
        ::dup2(outFd >= 0 ? outFd : pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        if (!call.WorkDir.empty() && ::chdir(call.WorkDir.c_str()) != 0)
            ::_exit(127);
        ::execve(call.Program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(inFd);
    if (outFd >= 0)
        ::close(outFd);
    ::close(pipeFds[1]);

    // Holds the unfinished line between reads. CR ends a line as LF does: "ab\r\ncd" delivers
    // "ab", drops the empty piece between CR and LF, and keeps "cd" for later.
    std::string pending;
    auto deliver = [&](bool all) {
        size_t eol;
        while ((eol = pending.find_first_of("\r\n")) != std::string::npos) {
            if (eol > 0 && onLine)
                onLine(pending.substr(0, eol));
            pending.erase(0, eol + 1);
        }
        if (all && !pending.empty() && onLine)
            onLine(pending);
    };
    const bool stopSent = PumpChildOutput(pid, pipeFds[0], stop, [&](std::string_view bytes) {
        pending.append(bytes);
        deliver(false);
    });
    // A last line without a line end is handed over here.
    deliver(true);
    ::close(pipeFds[0]);
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    // A requested stop outranks the wait status, so the result is Cancelled however the child
    // ended.
    if (stopSent) {
        result.Kind = TToolExit::TKind::Cancelled;
        return result;
    }
    if (WIFEXITED(status)) {
        result.Code = WEXITSTATUS(status);
        // The exec in the child failed.
        result.Kind = result.Code == 127 && !Executable(call.Program) ? TToolExit::TKind::NotStarted
                                                                       : TToolExit::TKind::Exited;
    } else if (WIFSIGNALED(status)) {
        result.Kind = TToolExit::TKind::Signalled;
        result.Code = WTERMSIG(status);
    }
    return result;
}

} // namespace fw
