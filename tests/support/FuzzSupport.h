#pragma once
// Helpers of the libFuzzer targets (built by scripts/fuzz.sh): a private folder per process,
// writing the input to a file, and the small fixed streams that scripts/fuzz.sh makes with
// ffmpeg (folder in FW_FUZZ_STREAMS).
//
// A target that needs seeds a random search would not find (index files of the fixed streams)
// writes them when FW_FUZZ_MAKE_SEEDS names a folder, and ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fwfuzz {

// Ends the run with a message when a promise of the code under test is broken.
inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz target: broken promise: %s\n", what);
        std::abort();
    }
}

inline std::string& Folder()
{
    static std::string folder;
    return folder;
}

// Makes the private folder; call from LLVMFuzzerInitialize.
inline void MakeFolder()
{
    char tmpl[] = "/dev/shm/fw-fuzz-XXXXXX";
    char tmpl2[] = "/tmp/fw-fuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        dir = mkdtemp(tmpl2);
    if (!dir)
        std::abort();
    Folder() = dir;
}

inline std::string PathOf(const std::string& name)
{
    return Folder() + "/" + name;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

inline std::string ReadBytes(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// A fixed stream made by scripts/fuzz.sh, copied into the private folder under name.
inline std::string FixedStream(const char* streamName, const std::string& name)
{
    const char* dir = std::getenv("FW_FUZZ_STREAMS");
    if (!dir) {
        std::fprintf(stderr, "FW_FUZZ_STREAMS must name the folder of the fixed streams\n");
        std::abort();
    }
    const std::string data = ReadBytes(std::string(dir) + "/" + streamName);
    if (data.empty()) {
        std::fprintf(stderr, "missing fixed stream %s/%s\n", dir, streamName);
        std::abort();
    }
    const std::string path = PathOf(name);
    WriteBytes(path, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return path;
}

// The folder for seeds when the target is asked to make them, else null.
inline const char* SeedFolder()
{
    return std::getenv("FW_FUZZ_MAKE_SEEDS");
}

// Writes a seed: a mode byte followed by the bytes of a file.
inline void WriteSeed(const char* name, uint8_t mode, const std::string& file)
{
    std::string seed(1, static_cast<char>(mode));
    seed += ReadBytes(file);
    WriteBytes(std::string(SeedFolder()) + "/" + name, reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
}

// Writes a seed of the given bytes.
inline void WriteSeedBytes(const char* name, const std::string& bytes)
{
    WriteBytes(std::string(SeedFolder()) + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace fwfuzz
