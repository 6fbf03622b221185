/*
 * Walks the chunks of a WAV file to find its sample format and sample data, and builds matching
 * headers for new files. Load clears the object and sets Valid only after its last check; each
 * refusal during parsing clears it again, so no half-filled state remains. The format chunk is
 * kept byte for byte, because HeaderFor copies it into the new header. Sample data itself is never
 * read here, only located and measured.
 */
#include "stream/WAVfile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fw {

namespace {

enum : uint16_t {
    WaveFormatPcm = 0x0001,
    WaveFormatExtensible = 0xFFFE,
};

// The sub-format GUID of integer PCM in a WAVE_FORMAT_EXTENSIBLE chunk.
constexpr uint8_t PcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A format chunk of more is not a sound format; it also bounds what Load reads into memory.
constexpr uint32_t MaxFormatChunk = 1024;
// Chunks passed over before "data" is given up on.
constexpr int MaxChunks = 4096;

// Built byte by byte, so neither host byte order nor alignment matters: 44 AC 00 00 gives 44100.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Takes exactly four characters; no terminator is written.
void PutId(std::vector<uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(id[i]));
}

// Reads exactly n bytes at pos; false on a short read or an error.
bool ReadAt(int fd, int64_t pos, uint8_t* data, size_t n)
{
    size_t total = 0;
    while (total < n) {
        // pread may return less than asked, so the rest is requested again. Zero means the end of
        // the file and counts as failure.
        const ssize_t got = ::pread(fd, data + total, n - total, static_cast<off_t>(pos + static_cast<int64_t>(total)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        total += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

void TWAVFile::Reset()
{
    *this = TWAVFile{};
}

bool TWAVFile::Load(const std::string& fileName)
{
    Reset();
    // Non-blocking, so that a FIFO is refused instead of waiting for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Tested on the open descriptor, so the check and the reads concern the same file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int64_t fileSize = st.st_size;
    uint8_t riff[12];
    bool ok = ReadAt(fd, 0, riff, sizeof riff) && std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(riff + 8, "WAVE", 4) == 0;
    bool haveFormat = false;
    bool haveData = false;
    uint32_t dataChunkSize = 0;
    int64_t pos = 12;
    // The walk ends at the first "data" chunk, so a "fmt " chunk behind it is not seen and Load
    // fails. The chunk limit ends the walk in a file made of countless tiny chunks.
    for (int n = 0; ok && !haveData && n < MaxChunks && pos + 8 <= fileSize; ++n) {
        uint8_t chunk[8];
        if (!ReadAt(fd, pos, chunk, sizeof chunk)) {
            ok = false;
            break;
        }
        const uint32_t size = Le32(chunk + 4);
        // Positions are 64-bit, because a 32-bit chunk size added to pos could wrap in 32 bits.
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below take 16 bytes. A second format chunk is refused, as it would
            // overwrite the first.
            if (haveFormat || size < 16 || size > MaxFormatChunk) {
                ok = false;
                break;
            }
            FormatChunk.resize(size);
            ok = ReadAt(fd, body, FormatChunk.data(), size);
            haveFormat = ok;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            DataOffset = body;
            dataChunkSize = size;
            haveData = true;
        }
        // Chunks of odd size are followed by a pad byte.
        pos = body + size + (size & 1);
    }
    ::close(fd);
    if (!ok || !haveFormat || !haveData)
        return Reset(), false;

    const uint8_t* f = FormatChunk.data();
    const uint16_t tag = Le16(f);
    ChannelMode = Le16(f + 2);
    SampleRate = Le32(f + 4);
    BytesPerSecond = Le32(f + 8);
    BytesPerSample = Le16(f + 12);
    BitsPerSample = Le16(f + 14);
    if (tag == WaveFormatExtensible) {
        // cbSize 22: valid bits, channel mask and the sub-format GUID.
        if (FormatChunk.size() < 40 || Le16(f + 16) < 22 || std::memcmp(f + 24, PcmSubFormat, 16) != 0)
            return Reset(), false;
        Extensible = true;
    } else if (tag != WaveFormatPcm) {
        return Reset(), false;
    }
    // Bits are rounded up to whole bytes: 12 bits take 2 bytes, 20 bits take 3.
    const uint32_t bytesPerChannel = (BitsPerSample + 7u) / 8u;
    // The stored values must agree: 48000 Hz, 2 channels and 16 bits need a block of 4 and 192000
    // bytes per second. The 64-bit product cannot wrap into a false match. A block size of 0 is
    // ruled out too, which the remainder below depends on.
    if (ChannelMode == 0 || SampleRate == 0 || BitsPerSample == 0 || BitsPerSample > 32 ||
        BytesPerSample != ChannelMode * bytesPerChannel || BytesPerSecond != static_cast<uint64_t>(SampleRate) * BytesPerSample)
        return Reset(), false;

    RiffSize = Le32(riff + 4);
    // Only whole sample frames that the file really holds.
    int64_t size = fileSize - DataOffset;
    // With data at 44 in a file of 1000 bytes, a stored size of 0xFFFFFFFF or 5000 leaves 956,
    // while 400 gives 400.
    if (dataChunkSize != 0 && dataChunkSize != 0xFFFFFFFFu && dataChunkSize < size)
        size = dataChunkSize;
    size = std::max<int64_t>(0, size);
    // With a block of 4, 958 bytes become 956.
    size -= size % BytesPerSample;
    DataSize = size;
    Valid = true;
    return true;
}

double TWAVFile::Duration() const
{
    if (!Valid || BytesPerSecond == 0)
        return 0.0;
    return static_cast<double>(DataSize) / BytesPerSecond;
}

// Needs a successful Load before it, which fills FormatChunk.
std::vector<uint8_t> TWAVFile::HeaderFor(uint64_t dataSize) const
{
    std::vector<uint8_t> out;
    out.reserve(PlainHeaderSize + FormatChunk.size());
    const uint64_t format = FormatChunk.size() + (FormatChunk.size() & 1);
    // Counts everything after the RIFF size field: 1000 data bytes with a 16-byte format give
    // 1036, in a file of 1044. The pad byte of odd data is counted here but is not part of the
    // header, so whoever writes the samples must append it.
    const uint64_t riff = 4 + 8 + format + 8 + dataSize + (dataSize & 1);
    if (riff > MaxRiffSize)
        return out;
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(riff));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, static_cast<uint32_t>(FormatChunk.size()));
    for (uint8_t b : FormatChunk)
        out.push_back(b);
    if (FormatChunk.size() & 1)
        out.push_back(0);
    PutId(out, "data");
    Put32(out, static_cast<uint32_t>(dataSize));
    return out;
}

} // namespace fw
