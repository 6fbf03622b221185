// framewright-cli index and frames on audio files.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"

namespace {

// Returns standard output and, on request, standard error, which goes through a file in a folder
// of this call's own. The arguments enter the command line as they are, so callers quote file
// names themselves.
std::string Cli(const std::string& args, int* status, std::string* err = nullptr)
{
    fwtest::TTempDir errDir;
    const std::string errFile = errDir.Path("err.txt");
    const std::string out =
        fwtest::Run(fwtest::Quote(fwtest::CliPath()) + " " + args + " 2>" + fwtest::Quote(errFile), status);
    if (err) {
        const auto bytes = fwtest::ReadFile(errFile);
        *err = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// Works on a copy because indexing writes its .frx next to the audio file: a fresh folder
// guarantees that the first run finds no index.
std::string Mp2Copy(const fwtest::TTempDir& dir)
{
    const std::string fixture = fwtest::MakeFixture(
        "cli-tone.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a mp2 -b:a 224k");
    const std::string file = dir.Path("tone.mpa");
    std::filesystem::copy_file(fixture, file);
    return file;
}

} // namespace

TEST(CliAudio, IndexAndFramesOfAnMp2File)
{
    fwtest::TTempDir dir;
    const std::string file = Mp2Copy(dir);
    int status = -1;
    std::string out = Cli("index " + fwtest::Quote(file), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Kind: mpeg-audio"), std::string::npos) << out;
    EXPECT_NE(out.find("Index: built"), std::string::npos) << out;
    EXPECT_NE(out.find("Sample rate: 48000 Hz"), std::string::npos) << out;
    EXPECT_NE(out.find("Bit rate: 224 kbit/s"), std::string::npos) << out;
    // The suffix is added to the whole name, giving tone.mpa.frx; for video it replaces the
    // extension.
    EXPECT_TRUE(std::filesystem::exists(file + ".frx"));

    // Same file, second run: the index written above has to be picked up, so this must follow the
    // plain call.
    out = Cli("index --json " + fwtest::Quote(file), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"index\":\"reused\""), std::string::npos) << out;
    // 1 s of 48 kHz audio is 41.67 frames of 1152 samples: ffmpeg writes 42 (with priming, 43).
    long frames = 0, duration = 0;
    const auto f = out.find("\"frames\":");
    const auto d = out.find("\"durationMs\":");
    ASSERT_NE(f, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    // The key with its quotes and colon is 9 characters long, and the next one 13; stol stops at
    // the first character after the digits.
    frames = std::stol(out.substr(f + 9));
    duration = std::stol(out.substr(d + 13));
    // 1152 samples at 48000 Hz last exactly 24 ms, so 42 frames give 1008 ms, not the 1000 of the
    // source tone.
    EXPECT_EQ(duration, frames * 24);

    out = Cli("frames " + fwtest::Quote(file), &status);
    EXPECT_EQ(status, 0);
    std::istringstream lines(out);
    std::string line;
    long n = 0, last = -1;
    const auto bytes = fwtest::ReadFile(file);
    while (std::getline(lines, line)) {
        // The closing line gives the end of the last frame, which must be the file size. It is not
        // counted as a frame.
        if (line.rfind("end ", 0) == 0) {
            EXPECT_EQ(std::stol(line.substr(4)), static_cast<long>(bytes.size()));
            break;
        }
        long i = -1, offset = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld", &i, &offset), 2) << line;
        EXPECT_EQ(i, n++);
        // Starting from -1 lets the first frame sit at offset 0; after that the offsets must
        // strictly rise.
        EXPECT_GT(offset, last);
        // An MPEG audio frame header begins with a sync word whose first eight bits are all ones.
        EXPECT_EQ(bytes[static_cast<size_t>(offset)], 0xFF);
        last = offset;
    }
    EXPECT_EQ(n, frames);
    out = Cli("frames --json " + fwtest::Quote(file), &status);
    EXPECT_EQ(out.rfind("{\"file\":", 0), 0u);
    EXPECT_NE(out.find("{\"frame\":0,\"offset\":0}"), std::string::npos) << out.substr(0, 200);
    EXPECT_NE(out.find("\"end\":" + std::to_string(bytes.size()) + "}"), std::string::npos);
}

TEST(CliAudio, WavHasNoIndexAndBadAudioFails)
{
    fwtest::TTempDir dir;
    const std::string wav = fwtest::MakeFixture(
        "cli-tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a pcm_s16le -bitexact");
    int status = -1;
    std::string err;
    std::string out = Cli("index --json " + fwtest::Quote(wav), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"kind\":\"wav\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"index\":\"none\""), std::string::npos) << out;
    // PCM has no frames to round up to: 48000 samples are exactly 1000 ms.
    EXPECT_NE(out.find("\"durationMs\":1000"), std::string::npos) << out;

    // The bytes are all 0x20, so no sync word can be found anywhere in the file.
    fwtest::WriteFile(dir.Path("noise.mpa"), fwtest::Bytes(3000, 0x20));
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"frames " + fwtest::Quote(wav), "WAV files have no frame index"},
        {"index " + fwtest::Quote(dir.Path("noise.mpa")), "Corrupt audio header"},
        {"frames " + fwtest::Quote(dir.Path("missing.ac3")), "does not exist"},
    };
    for (const auto& c : cases) {
        Cli(c.args, &status, &err);
        EXPECT_EQ(status, 1) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    }
    // A failed index run must not leave an index behind for a later run to find.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("noise.mpa.frx")));
}
