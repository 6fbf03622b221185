// framewright-cli index and frames, as a script would use them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "TestSupport.h"

namespace {

// Standard error is dropped unless errFile is given; err is filled only when both are passed and
// otherwise keeps its old value.
std::string Cli(const std::string& args, int* status, std::string* err = nullptr, const std::string& errFile = "")
{
    const std::string cmd = fwtest::Quote(fwtest::CliPath()) + " " + args + " 2>" +
                            (errFile.empty() ? std::string("/dev/null") : fwtest::Quote(errFile));
    const std::string out = fwtest::Run(cmd, status);
    if (err && !errFile.empty()) {
        const auto bytes = fwtest::ReadFile(errFile);
        *err = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// Two seconds at 25 frames make the 50 frames the tests count on. The fixed GOP length, closed
// GOPs and the huge scene-change threshold keep the picture types predictable, so changing an
// option can break the expected GOP string.
std::string Sample()
{
    return fwtest::MakeFixture("cli-sample.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 -c:v mpeg2video "
                                                 "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -f mpeg2video");
}

} // namespace

TEST(CliVideo, IndexBuildsThenReusesThenRebuilds)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("clip.m2v");
    // The index is written beside the video, so each test copies the shared sample into its own
    // folder and starts without one.
    std::filesystem::copy_file(Sample(), video);
    int status = -1;
    std::string out = Cli("index " + fwtest::Quote(video), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Frames: 50\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Index: built\n"), std::string::npos) << out;
    EXPECT_NE(out.find("First GOP: IBBPBBPBBP\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("clip.frx")));

    // Needs the index left by the first call. The --rebuild call below then has a usable index at
    // hand and must build all the same.
    out = Cli("index --json " + fwtest::Quote(video), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"frames\":50"), std::string::npos) << out;
    EXPECT_NE(out.find("\"index\":\"reused\""), std::string::npos) << out;

    out = Cli("index --rebuild " + fwtest::Quote(video), &status);
    EXPECT_NE(out.find("Index: built\n"), std::string::npos) << out;
}

TEST(CliVideo, FramesListsDisplayOrderWithOffsets)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("clip.m2v");
    std::filesystem::copy_file(Sample(), video);
    int status = -1;
    const std::string out = Cli("frames " + fwtest::Quote(video), &status);
    EXPECT_EQ(status, 0);
    std::istringstream lines(out);
    std::string line;
    int n = 0;
    const auto bytes = fwtest::ReadFile(video);
    while (std::getline(lines, line)) {
        long frame = -1, offset = -1;
        char type = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %c %ld", &frame, &type, &offset), 3) << line;
        // Only the frame numbers must rise. Offsets may jump back, since a B-frame is stored after
        // the later reference picture it needs.
        EXPECT_EQ(frame, n);
        // Each offset is the 00 00 01 00 of a picture header of that type.
        ASSERT_LT(static_cast<size_t>(offset) + 5, bytes.size());
        EXPECT_EQ(bytes[static_cast<size_t>(offset) + 3], 0);
        // In the sixth byte two bits of the temporal reference come first, then three bits of
        // picture type: 0x10 >> 3 = 2, which picks P from the string below.
        const int codedType = (bytes[static_cast<size_t>(offset) + 5] >> 3) & 7;
        EXPECT_EQ(type, "-IPB"[codedType]);
        ++n;
    }
    EXPECT_EQ(n, 50);
    const std::string json = Cli("frames --json " + fwtest::Quote(video), &status);
    EXPECT_EQ(json.rfind("{\"file\":", 0), 0u);
    EXPECT_NE(json.find("{\"frame\":0,\"type\":\"I\",\"offset\":"), std::string::npos) << json.substr(0, 200);
}

TEST(CliVideo, BadInputGivesOneLineAndStatusOne)
{
    fwtest::TTempDir dir;
    // Without a single zero byte the noise cannot contain a start code; the tiny file has the
    // prefix but no value byte after it.
    fwtest::WriteFile(dir.Path("noise.m2v"), fwtest::Bytes(1000, 0x47));
    fwtest::WriteFile(dir.Path("tiny.m2v"), fwtest::Bytes{0, 0, 1});
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"index " + fwtest::Quote(dir.Path("missing.m2v")), "does not exist"},
        {"frames " + fwtest::Quote(dir.Path("noise.m2v")), "not an MPEG video elementary stream"},
        {"index " + fwtest::Quote(dir.Path("tiny.m2v")), "not an MPEG video elementary stream"},
        {"index " + fwtest::Quote(dir.Root().string()), "folder"},
        {"index", "usage"},
        {"index --bogus x", "unknown option"},
        {"nosuchcommand", "unknown command"},
    };
    for (const auto& c : cases) {
        // Reset for each case, so a status or message from the previous one cannot satisfy the
        // checks.
        int status = -1;
        std::string err;
        Cli(c.args, &status, &err, dir.Path("err.txt"));
        EXPECT_EQ(status, 1) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
        // Position 0 means that the program's name opens the output, with nothing printed before
        // it.
        EXPECT_EQ(err.find("framewright-cli: "), 0u) << err;
    }
    // Nothing is left next to input that was turned away.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("noise.frx")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing.frx")));
}
