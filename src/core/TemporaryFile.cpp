/*
 * Opens and reads input files, and writes outputs under a temporary name that is renamed to the
 * final one once the data is flushed. A writer calls CreateTemporaryBeside, writes to the handle,
 * then passes it to PublishTemporary, or closes it and calls RemoveTemporary; WriteFileReplacing
 * runs that whole path. New temporaries are entered in the Pending table as far as it has room,
 * and the signal handler deletes what is listed there after stopping the registered children and
 * calling the registered procedures. What a killed writer leaves is recognised by the shape of its
 * name when the same output is next created.
 */
#include "core/TemporaryFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

int OpenRegularForReading(const std::string& name, long long* sizeOut)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once. The type is then checked
    // on the handle, not the name, so the file checked is the file read, and the flag is taken off
    // again for a regular file.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = error;
        return -1;
    }
    if (sizeOut)
        *sizeOut = st.st_size;
    return fd;
}

long long ReadFully(int fd, void* data, size_t n)
{
    auto* out = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        // End of file: the count so far is returned, so a result below n means the file ended, not
        // that reading failed.
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long long>(got);
}

namespace {

// The temporary files not yet published, for the signal handler: a fixed table, so the handler
// only reads plain memory and calls unlink. A name is complete before its slot is marked used.
struct TPendingSlot {
    std::atomic<bool> Used{false};
    char Name[4096];
};
constexpr int PendingSlots = 64;
TPendingSlot Pending[PendingSlots];
std::mutex PendingMutex;

void RememberTemporary(const std::string& name)
{
    // The terminator must fit too, so the longest name held has 4095 bytes. A longer name, or one
    // that finds all slots used, is not recorded, and a signal then leaves that file in place.
    if (name.size() >= sizeof Pending[0].Name)
        return;
    std::lock_guard<std::mutex> lock(PendingMutex);
    for (TPendingSlot& slot : Pending) {
        if (!slot.Used.load(std::memory_order_acquire)) {
            std::memcpy(slot.Name, name.c_str(), name.size() + 1);
            slot.Used.store(true, std::memory_order_release);
            return;
        }
    }
}

// Clears only the flag; the old name stays in the slot until the next RememberTemporary overwrites
// it. A name that is not listed is ignored.
void ForgetTemporary(const std::string& name)
{
    std::lock_guard<std::mutex> lock(PendingMutex);
    for (TPendingSlot& slot : Pending) {
        if (slot.Used.load(std::memory_order_acquire) && name == slot.Name) {
            slot.Used.store(false, std::memory_order_release);
            return;
        }
    }
}

// Children to stop and procedures to call before the files go.
std::atomic<int> Children[8];
std::atomic<void (*)()> Procedures[8];

void StopChild(int pid)
{
    ::kill(pid, SIGTERM);
    // A few seconds to remove its own temporaries, then it is killed.
    const struct timespec tick {0, 10 * 1000 * 1000};
    // 500 rounds of 10 ms make about five seconds. A waitpid error other than EINTR means there is
    // no such child left to wait for.
    for (int waited = 0; waited < 500; ++waited) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        ::nanosleep(&tick, nullptr);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Takes no lock, because the interrupted thread may be holding PendingMutex and the handler would
// then wait for ever. The Used flags alone tell it which names are complete.
extern "C" void RemoveTemporariesAndEnd(int signal)
{
    for (auto& child : Children) {
        const int pid = child.exchange(0);
        if (pid > 0)
            StopChild(pid);
    }
    for (auto& procedure : Procedures) {
        if (void (*p)() = procedure.load())
            p();
    }
    // Files first, then the folders they were in (rmdir refuses files, unlink folders).
    for (TPendingSlot& slot : Pending) {
        if (slot.Used.load(std::memory_order_acquire))
            ::unlink(slot.Name);
    }
    for (TPendingSlot& slot : Pending) {
        if (slot.Used.load(std::memory_order_acquire))
            ::rmdir(slot.Name);
    }
    // The signal is blocked while its handler runs, so the raised one is delivered on return, with
    // the default action. The parent thus sees a process ended by that signal and not an ordinary
    // exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Digits at text[at...] as a process id; at moves past them. False when there are none.
bool ReadPid(const std::string& text, size_t& at, long& pid)
{
    pid = 0;
    const size_t from = at;
    // Takes ten digits at most. An eleventh stays at text[at], where the callers expect '-' or the
    // end of the name, so such an entry does not match.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 10)
        pid = pid * 10 + (text[at++] - '0');
    return at > from && pid > 0;
}

bool Alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's process id when entry is a temporary file of an output named base, else 0.
long TemporaryWriter(const std::string& entry, const std::string& base, const std::string& shortBase)
{
    const auto startsWith = [&](const std::string& head) { return entry.compare(0, head.size(), head) == 0; };
    long pid = 0;
    size_t at = 0;
    // ".NAME.PID-XXXXXX.part"
    if (startsWith("." + shortBase + ".")) {
        at = shortBase.size() + 2;
        // The 12 characters after the process id are '-', six letters or digits and ".part". For
        // base "a.ts" and entry ".a.ts.42-AbC123.part", at is 6 before the id and 8 after it, and
        // the length is 20 = 8 + 12.
        if (ReadPid(entry, at, pid) && entry.size() == at + 12 && entry[at] == '-' &&
            std::all_of(entry.begin() + static_cast<long>(at) + 1, entry.begin() + static_cast<long>(at) + 7, Alnum) &&
            entry.compare(at + 7, 5, ".part") == 0)
            return pid;
    }
    // "NAME.part-PID-XXXXXX"
    if (startsWith(base + ".part-")) {
        at = base.size() + 6;
        if (ReadPid(entry, at, pid) && entry.size() == at + 7 && entry[at] == '-' &&
            std::all_of(entry.begin() + static_cast<long>(at) + 1, entry.end(), Alnum))
            return pid;
    }
    // ".NAME.partial-PID"
    if (startsWith("." + base + ".partial-")) {
        at = base.size() + 10;
        if (ReadPid(entry, at, pid) && at == entry.size())
            return pid;
    }
    return 0;
}

std::string RandomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The process id fills the upper half of the seed and the random device's number the lower;
    // each thread has its own generator, so no lock is needed.
    thread_local std::mt19937_64 generator{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
    std::string out(6, 'x');
    for (char& c : out)
        c = Letters[generator() % (sizeof Letters - 1)];
    return out;
}

} // namespace

int CreateTemporaryBeside(const std::string& finalName, std::string& tempName)
{
    tempName.clear();
    struct stat st {};
    // stat follows links, so a link to a folder is refused as well, while the lstat below looks at
    // the link itself.
    if (::stat(finalName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // A file replaced keeps its permissions (a link is replaced by a file of the usual ones).
    struct stat old {};
    const bool keepMode = ::lstat(finalName.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const auto slash = finalName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return -1;
    }
    // Must come before base is shortened: the clean-up needs the full name, since two of the three
    // name forms it looks for contain it uncut.
    RemoveStaleTemporaries(finalName);
    // Leave room for the dot and the suffix within the longest name a folder takes.
    if (base.size() > 200)
        base.resize(200);
    // Only a name that is already taken leads to another try with a new suffix; any other error
    // ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "." + base + "." + std::to_string(::getpid()) + "-" + RandomSuffix() + ".part";
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The lock tells a later run that the file's writer is alive.
            ::flock(fd, LOCK_EX | LOCK_NB);
            tempName = std::move(name);
            RememberTemporary(tempName);
            // fchmod sets the old mode exactly, whereas the mode given to open is reduced by the
            // umask.
            if (keepMode)
                ::fchmod(fd, old.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool PublishTemporary(int fd, const std::string& tempName, const std::string& finalName)
{
    int error = 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with missing content.
    if (::fdatasync(fd) != 0)
        error = errno;
    // Closes even after a failed flush, and keeps the first error as the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.c_str(), finalName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        RemoveTemporary(tempName);
        errno = error;
        return false;
    }
    // Forgotten only after the rename, so a signal in between finds the name still listed; its
    // unlink then hits a name that no longer exists, and the published file stays.
    ForgetTemporary(tempName);
    return true;
}

void RemoveTemporary(const std::string& tempName)
{
    // Callers use this on their failure paths, so the errno they are about to report is kept
    // across the unlink.
    const int error = errno;
    ::unlink(tempName.c_str());
    ForgetTemporary(tempName);
    errno = error;
}

void RemoveStaleTemporaries(const std::string& finalName)
{
    const auto slash = finalName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return;
    const std::string shortBase = base.size() > 200 ? base.substr(0, 200) : base;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const int error = errno;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        const long pid = TemporaryWriter(entry, base, shortBase);
        // Files with our own id are left alone, as another thread of this process may be writing
        // the same output.
        if (pid <= 0 || pid == ::getpid())
            continue;
        // A live process (or one we may not signal) is still writing.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + entry;
        // O_NOFOLLOW refuses a link that merely bears a matching name, and O_NONBLOCK avoids
        // waiting on a FIFO. Closing the handle below also gives up the lock.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // No one holds the lock: no writer, not even a child that inherited the handle.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
    errno = error;
}

void RemoveOnSignal(const std::string& name)
{
    RememberTemporary(name);
}

void ForgetOnSignal(const std::string& name)
{
    ForgetTemporary(name);
}

// Zero marks a free slot, and the exchange claims it in one step without a lock. With all eight
// taken, the child is not recorded.
void StopChildOnSignal(int pid)
{
    for (auto& child : Children) {
        int empty = 0;
        if (child.compare_exchange_strong(empty, pid))
            return;
    }
}

// To be called once the child has been waited for: its id may then be reused, and the handler
// would signal a stranger.
void ForgetChildOnSignal(int pid)
{
    for (auto& child : Children) {
        int expected = pid;
        if (child.compare_exchange_strong(expected, 0))
            return;
    }
}

// Slots fill from the front and are never cleared, so a procedure registered earlier is met before
// the first free slot and is not entered twice.
void CallOnSignal(void (*procedure)())
{
    for (auto& slot : Procedures) {
        void (*expected)() = nullptr;
        if (slot.load() == procedure || slot.compare_exchange_strong(expected, procedure))
            return;
    }
}

// The handler reads the tables when the signal arrives, so files, children and procedures may be
// registered before or after this call.
void RemoveTemporariesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    // One clean-up at a time: the other signals wait until it has ended the process.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

std::string WriteFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    case EACCES:
    case EPERM:
        return "no permission to write there";
    case EFBIG:
        return "the file is larger than the system allows";
    case EEXIST:
        return "it would replace the file it is made from";
    default:
        // An error of 0 carries no reason and is worded as a general I/O error, not as success.
        return std::strerror(error ? error : EIO);
    }
}

bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size)
{
    std::string temp;
    const int fd = CreateTemporaryBeside(fileName, temp);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    // With size 0 the loop does not run, and an empty file is published.
    while (done < size) {
        const ssize_t put = ::write(fd, p + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a full disk; retrying it could loop for ever.
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            RemoveTemporary(temp);
            errno = error;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    // Closes fd and, on failure, removes the temporary, so nothing is left to clean up here.
    return PublishTemporary(fd, temp, fileName);
}

} // namespace fw
