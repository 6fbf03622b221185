#pragma once
// The header of a PCM WAV file. The RIFF chunks are walked from the start: the "fmt " chunk gives
// the sample format (plain PCM, or WAVE_FORMAT_EXTENSIBLE whose sub-format is PCM), the "data"
// chunk the sample bytes; any other chunk ("LIST", "fact", "bext", "JUNK", ...) is passed over,
// with the pad byte that follows a chunk of odd size. WAV files are not indexed.

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class TWAVFile {
public:
    // Size of the plain header a 16-byte format chunk gives: "RIFF", size, "WAVE", "fmt " and its
    // size, the format, "data" and its size.
    static constexpr int PlainHeaderSize = 44;
    // Most bytes a RIFF size field (and so any chunk) can count.
    static constexpr uint64_t MaxRiffSize = 0xFFFFFFFFull;

    // Valid false, every field 0.
    void Reset();
    // Walks the chunks of a regular file (read-only). True only when both "fmt " and "data" were
    // found and the format is integer PCM with a usable rate, channel count and block alignment.
    // Any file error gives false.
    bool Load(const std::string& fileName);
    // Seconds of sample data; 0 when not valid.
    double Duration() const;

    // The header of a file holding dataSize bytes of this file's format: "RIFF", "WAVE", this
    // file's "fmt " chunk as it stands and the "data" chunk header. Empty when a WAV header cannot
    // describe that many bytes (the RIFF size would pass 4 GiB).
    std::vector<uint8_t> HeaderFor(uint64_t dataSize) const;

    bool Valid = false;
    bool Extensible = false;           // the format chunk is WAVE_FORMAT_EXTENSIBLE
    uint32_t RiffSize = 0;             // as stored: file size - 8 in a sound file
    uint16_t ChannelMode = 0;          // channels
    uint32_t SampleRate = 0;           // samples per second
    uint32_t BytesPerSecond = 0;
    uint16_t BytesPerSample = 0;       // block align: bytes of one sample of every channel
    uint16_t BitsPerSample = 0;
    int64_t DataOffset = 0;            // file position of the first sample byte
    // Bytes of sample data: the data chunk's size, limited to what the file holds and to whole
    // sample frames. A chunk size of 0 or 0xFFFFFFFF (written by a program that could not seek
    // back) stands for "up to the end of the file", which may be more than 4 GiB.
    int64_t DataSize = 0;
    std::vector<uint8_t> FormatChunk;  // the "fmt " chunk's body as read
};

} // namespace fw
