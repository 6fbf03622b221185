#include "demux/OutputChannel.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "demux/DeMux.h"

namespace demux {

std::atomic<int> LastOutputErrno{0};

namespace {

// The temporary files of the channels now open, for DeMuxRemoveTemporaries (which may run in a
// signal handler: it reads only these pointers and calls unlink).
// Room for every channel of a pass: video, sixteen audio tracks and two files per sub-picture
// stream (32), with some to spare for a second pass of another thread.
std::atomic<const char*> LiveTemporaries[128];

void NoteLive(const char* path)
{
    for (auto& slot : LiveTemporaries) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path))
            return;
    }
}

void ForgetLive(const char* path)
{
    for (auto& slot : LiveTemporaries) {
        const char* expected = path;
        if (slot.compare_exchange_strong(expected, nullptr))
            return;
    }
}

void NoteOutputErrno()
{
    LastOutputErrno = errno ? errno : EIO;
}

// Removes the temporary files "<path>.part-PID-XXXXXX" that a killed pass left: only those whose
// process is gone and whose lock no one holds.
void RemoveStaleTemporaries(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    char folder[PathCapacity + 8];
    const char* name = path;
    if (slash) {
        const size_t n = static_cast<size_t>(slash - path) + 1;
        std::memcpy(folder, path, n);
        folder[n] = '\0';
        name = slash + 1;
    } else {
        std::strcpy(folder, "./");
    }
    const size_t nameLength = std::strlen(name);
    DIR* dir = opendir(folder);
    if (!dir)
        return;
    const int error = errno;
    while (const dirent* e = readdir(dir)) {
        const char* entry = e->d_name;
        if (std::strncmp(entry, name, nameLength) != 0 || std::strncmp(entry + nameLength, ".part-", 6) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(entry + nameLength + 6, &end, 10);
        if (pid <= 0 || *end != '-' || std::strlen(end) != 7 || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        char stale[2 * PathCapacity + 16];
        if (std::snprintf(stale, sizeof stale, "%s%s", folder, entry) >= static_cast<int>(sizeof stale))
            continue;
        const int fd = open(stale, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(stale);
        close(fd);
    }
    closedir(dir);
    errno = error;
}

bool WriteFull(int fd, const uint8_t* buf, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, buf, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buf += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool PwriteFull(int fd, const uint8_t* buf, size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t w = pwrite(fd, buf, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        buf += w;
        at += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Renames without replacing an existing file. Falls back to a hard link on file systems
// without RENAME_NOREPLACE, and to a check before the rename where there are no hard links.
int NoReplaceRename(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}

} // namespace

int32_t TOutputChannel::Open(const char* base, const char* extension, const struct stat& input, bool noReplace)
{
    const size_t baseLength = std::strlen(base);
    const size_t extLength = std::strlen(extension);
    if (baseLength + extLength >= PathCapacity)
        return DEMUX_OUTPUT_ERROR;
    std::memcpy(Path, base, baseLength);
    std::memcpy(Path + baseLength, extension, extLength + 1);

    struct stat st;
    if (stat(Path, &st) == 0) {
        // Replacing the input through a second name would destroy it.
        if (st.st_dev == input.st_dev && st.st_ino == input.st_ino)
            return DEMUX_OUTPUT_IS_INPUT;
        if (noReplace)
            return DEMUX_OUTPUT_EXISTS;
    } else if (noReplace && lstat(Path, &st) == 0) {
        return DEMUX_OUTPUT_EXISTS; // a dangling symbolic link is a name in use as well
    }

    RemoveStaleTemporaries(Path);
    // A fresh name of our own beside the final one, so that the rename stays in one file system;
    // it names this process, and the file stays locked while it is written, so that a later pass
    // can tell a killed writer's file from a live one.
    static unsigned counter = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(now.tv_nsec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1103515245u + 12345u + ++counter;
        std::snprintf(TempPath, sizeof TempPath, "%s.part-%d-%06x", Path, static_cast<int>(getpid()),
                      seed & 0xFFFFFFu);
        Fd = open(TempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd >= 0) {
            flock(Fd, LOCK_EX | LOCK_NB);
            Temporary = true;
            NoteLive(TempPath);
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    NoteOutputErrno();
    TempPath[0] = '\0';
    return DEMUX_OUTPUT_ERROR;
}

void TOutputChannel::SetLpcm(const TLpcmFormat& format)
{
    Lpcm = true;
    Format = format;
    // Room for the header; its sizes are filled in by Finish.
    uint8_t header[MaxWavHeaderBytes];
    const int n = Format.WavHeader(header, 0);
    HeaderBytes = n;
    StageRaw(header, static_cast<size_t>(n));
}

void TOutputChannel::Write(const uint8_t* data, size_t n)
{
    if (HeadFill < 8) {
        size_t take = static_cast<size_t>(8 - HeadFill);
        if (take > n)
            take = n;
        std::memcpy(HeadBytes + HeadFill, data, take);
        HeadFill += static_cast<int>(take);
    }
    if (!Lpcm) {
        StageRaw(data, n);
        return;
    }
    uint8_t samples[MaxLpcmSampleBytes];
    while (n > 0 && !Failure) {
        size_t take = static_cast<size_t>(Format.BlockBytes - BlockFill);
        if (take > n)
            take = n;
        std::memcpy(Block + BlockFill, data, take);
        BlockFill += static_cast<int>(take);
        data += take;
        n -= take;
        if (BlockFill == Format.BlockBytes) {
            StageRaw(samples, static_cast<size_t>(Format.Convert(Block, samples)));
            BlockFill = 0;
        }
    }
}

void TOutputChannel::StageRaw(const uint8_t* data, size_t n)
{
    while (n > 0 && !Failure) {
        size_t take = static_cast<size_t>(StagingSize - Fill);
        if (take > n)
            take = n;
        std::memcpy(Staging + Fill, data, take);
        Fill += static_cast<int32_t>(take);
        data += take;
        n -= take;
        if (Fill == StagingSize)
            Flush();
    }
}

void TOutputChannel::Flush()
{
    // A WAV header counts its data in 32 bits.
    if (Lpcm && !Failure && DataBytes() > int64_t(UINT32_MAX) - HeaderBytes)
        Failure = DEMUX_AUDIO_TOO_LARGE;
    if (Fill > 0 && Fd >= 0 && !Failure) {
        if (WriteFull(Fd, Staging, static_cast<size_t>(Fill))) {
            Written += Fill;
        } else {
            NoteOutputErrno();
            Failure = DEMUX_OUTPUT_ERROR;
        }
    }
    Fill = 0;
}

int32_t TOutputChannel::Finish()
{
    if (Fd < 0)
        return Failure;
    // An incomplete last block of LPCM samples is left out, as decoders do.
    BlockFill = 0;
    if (Lpcm) {
        const int64_t data = DataBytes();
        if (!Failure && (data & 1)) {
            const uint8_t pad = 0; // an odd-sized chunk is followed by a pad byte
            StageRaw(&pad, 1);
        }
        Flush();
        uint8_t header[MaxWavHeaderBytes];
        const int n = Format.WavHeader(header, static_cast<uint32_t>(data));
        if (!Failure && !PwriteFull(Fd, header, static_cast<size_t>(n), 0)) {
            NoteOutputErrno();
            Failure = DEMUX_OUTPUT_ERROR;
        }
    } else {
        Flush();
    }
    if (!Failure && fdatasync(Fd) != 0 && errno != EINVAL && errno != EROFS) {
        NoteOutputErrno();
        Failure = DEMUX_OUTPUT_ERROR;
    }
    if (close(Fd) != 0 && !Failure) {
        NoteOutputErrno();
        Failure = DEMUX_OUTPUT_ERROR;
    }
    Fd = -1;
    return Failure;
}

int32_t TOutputChannel::Commit(bool noReplace)
{
    if (!Temporary || Failure)
        return Failure ? Failure : DEMUX_OUTPUT_ERROR;
    const int r = noReplace ? NoReplaceRename(TempPath, Path) : rename(TempPath, Path);
    if (r != 0) {
        if (errno == EEXIST)
            return DEMUX_OUTPUT_EXISTS;
        NoteOutputErrno();
        return DEMUX_OUTPUT_ERROR;
    }
    ForgetLive(TempPath);
    Temporary = false;
    Committed = true;
    return 0;
}

void TOutputChannel::Discard()
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
    if (Temporary) {
        unlink(TempPath);
        ForgetLive(TempPath);
    }
    Temporary = false;
}

void TOutputChannel::Withdraw()
{
    if (Committed)
        unlink(Path);
    Committed = false;
}

} // namespace demux

void DeMuxRemoveTemporaries(void)
{
    for (auto& slot : demux::LiveTemporaries) {
        if (const char* path = slot.load())
            unlink(path);
    }
}

int32_t DeMuxLastOutputErrno(void)
{
    return demux::LastOutputErrno.load();
}
