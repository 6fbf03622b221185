#pragma once
// The header of a PCM WAV file. Only the fixed 44-byte layout is understood: "RIFF", "WAVE", the
// "fmt " chunk and the "data" chunk right after it. A file with any other chunk before "data" (a
// "LIST" chunk, a longer format chunk) is not recognised. WAV files are not indexed.

#include <cstdint>
#include <string>

namespace fw {

class TWAVFile {
public:
    static constexpr int HeaderSize = 44;

    // Valid false, every field 0.
    void Reset();
    // Reads the first 44 bytes (read-only); true only when all were read and the layout is
    // recognised, with one or two channels. Any file error gives false.
    bool Load(const std::string& fileName);
    // Seconds of sample data; 0 when not valid.
    double Duration() const;

    uint8_t Header[HeaderSize] = {};   // the header bytes as read; cut files copy them
    bool Valid = false;
    uint32_t RiffSize = 0;             // file size - 8
    uint16_t ChannelMode = 0;          // channels
    uint32_t SampleRate = 0;           // samples per second
    uint32_t BytesPerSecond = 0;
    uint16_t BytesPerSample = 0;       // block align
    uint16_t BitsPerSample = 0;
    uint32_t DataSize = 0;             // bytes of sample data
};

} // namespace fw
