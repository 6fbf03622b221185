#include "core/TemporaryFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

int OpenRegularForReading(const std::string& name, long long* sizeOut)
{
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
        errno = error;
        return -1;
    }
    if (sizeOut)
        *sizeOut = st.st_size;
    return fd;
}

namespace {

std::string RandomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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
    const auto slash = finalName.find_last_of('/');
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
    if (::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.c_str(), finalName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool WriteFileReplacing(const std::string& fileName, const void* data, size_t size)
{
    std::string temp;
    const int fd = CreateTemporaryBeside(fileName, temp);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, p + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = error;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return PublishTemporary(fd, temp, fileName);
}

} // namespace fw
