#include "stream/WAVfile.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fw {

namespace {

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

void TWAVFile::Reset()
{
    *this = TWAVFile{};
}

bool TWAVFile::Load(const std::string& fileName)
{
    Reset();
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t total = 0;
    while (total < sizeof Header) {
        const ssize_t got = ::read(fd, Header + total, sizeof Header - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    ::close(fd);
    if (total < sizeof Header)
        return false;
    const uint16_t channels = Le16(Header + 22);
    if (std::memcmp(Header, "RIFF", 4) != 0 || std::memcmp(Header + 8, "WAVE", 4) != 0 ||
        std::memcmp(Header + 12, "fmt ", 4) != 0 || std::memcmp(Header + 36, "data", 4) != 0 ||
        (channels != 1 && channels != 2))
        return false;
    RiffSize = Le32(Header + 4);
    ChannelMode = channels;
    SampleRate = Le32(Header + 24);
    BytesPerSecond = Le32(Header + 28);
    BytesPerSample = Le16(Header + 32);
    BitsPerSample = Le16(Header + 34);
    DataSize = Le32(Header + 40);
    Valid = true;
    return true;
}

double TWAVFile::Duration() const
{
    // A header claiming no bytes per second would otherwise divide by zero.
    if (!Valid || BytesPerSecond == 0)
        return 0.0;
    return static_cast<double>(DataSize) / BytesPerSecond;
}

} // namespace fw
