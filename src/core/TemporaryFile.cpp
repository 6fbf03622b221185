/*
 * Opens and reads regular files, and writes outputs so that the final name shows either the old
 * content or the complete new one. A writer creates a temporary file in the target's folder and
 * fills it through the handle. It then publishes the file, which flushes, closes and renames it,
 * or closes the handle itself and removes the file. Names in between sit in a fixed table that is
 * changed under a mutex but read by the signal handler without one. Failures are reported through
 * errno, so cleanup saves and restores it.
 */
#include "core/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

int OpenRegularForReading(const std::string& name, long long* sizeOut)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once. The kind of file is then
    // checked on the handle, so the name cannot come to mean another file in between.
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
        // The flag was needed only for the open; callers get a handle that reads in the ordinary
        // blocking way.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error) {
        ::close(fd);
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
    // The terminating zero needs a place too, so a slot takes names of up to 4095 bytes.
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

extern "C" void RemoveTemporariesAndEnd(int signal)
{
    // Takes no lock: the interrupted thread may be holding PendingMutex, and waiting for it here
    // would never end.
    for (TPendingSlot& slot : Pending) {
        if (slot.Used.load(std::memory_order_acquire))
            ::unlink(slot.Name);
    }
    // With the default action back in place, the raised signal ends the process, and the parent
    // sees it as killed by that signal. The signal is blocked while its handler runs, so it takes
    // effect on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string RandomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread needs no lock. Unique names do not depend on it, as the exclusive
    // open catches a clash.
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
    if (::stat(finalName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // A file replaced keeps its permissions (a link is replaced by a file of the usual ones).
    struct stat old {};
    const bool keepMode = ::lstat(finalName.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const auto slash = finalName.find_last_of('/');
    // The slash stays with the folder: "out/a.m2v" gives "out/" and "a.m2v". Without a slash the
    // folder is empty and the file lands in the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
    if (base.empty()) {
        errno = EISDIR;
        return -1;
    }
    // Leave room for the dot and the suffix within the longest name a folder takes.
    if (base.size() > 200)
        base.resize(200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "." + base + "." + RandomSuffix() + ".part";
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempName = std::move(name);
            RememberTemporary(tempName);
            // Set on the handle, because the umask trims the mode given to open: 0666 becomes 0644
            // under umask 022.
            if (keepMode)
                ::fchmod(fd, old.st_mode & 07777);
            return fd;
        }
        // Only a name clash is worth another suffix; other errors would come back on each attempt.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool PublishTemporary(int fd, const std::string& tempName, const std::string& finalName)
{
    int error = 0;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fdatasync(fd) != 0)
        error = errno;
    // The handle is closed even after a failed flush, and the first error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.c_str(), finalName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        RemoveTemporary(tempName);
        errno = error;
        return false;
    }
    // Forgotten only after the rename. A signal between the two finds nothing under the temporary
    // name, so the published file stays.
    ForgetTemporary(tempName);
    return true;
}

void RemoveTemporary(const std::string& tempName)
{
    const int error = errno;
    ::unlink(tempName.c_str());
    ForgetTemporary(tempName);
    errno = error;
}

void RemoveTemporariesOnSignals()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size)
{
    std::string temp;
    const int fd = CreateTemporaryBeside(fileName, temp);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    // With size 0 the loop is skipped and an empty file is published.
    while (done < size) {
        const ssize_t put = ::write(fd, p + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported for it.
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            RemoveTemporary(temp);
            errno = error;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return PublishTemporary(fd, temp, fileName);
}

} // namespace fw
