// What a user reads when framewright-cli and the encoder meet damaged files: one readable line per
// failure, no decoder chatter on the terminal, and log lines that keep their labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "pictures/EncoderJob.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Runs a program of the build; stderr comes back in err, stdout in out.
int RunBin(const std::string& program, const std::string& args, std::string& err, std::string* out = nullptr)
{
    TTempDir errDir;
    const std::string errFile = errDir.Path("err.txt");
    int status = -1;
    const std::string text =
        Run(Quote(std::string(FW_BIN_DIR) + "/" + program) + " " + args + " 2>" + Quote(errFile), &status);
    if (out)
        *out = text;
    const Bytes bytes = ReadFile(errFile);
    err.assign(bytes.begin(), bytes.end());
    return status;
}

// Every line is printable ASCII (or UTF-8), with no control bytes.
bool Readable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\n' || (b >= 0x20 && b < 0x7F);
    });
}

// Two seconds of video as a DVD author has it.
std::string CleanVideo()
{
    return MakeFixture("messages.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 2 -c:v mpeg2video -b:v 4M -g 12 "
                                       "-bf 2 -f mpeg2video");
}

// The same with every 997th byte changed after its first I-frame: the decoder finds
// damaged macroblocks in most pictures.
std::string DamagedVideo(const TTempDir& dir)
{
    Bytes b = ReadFile(CleanVideo());
    uint32_t state = 3;
    for (size_t i = b.size() / 8; i < b.size(); i += 997) {
        state = state * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(state >> 16);
    }
    const std::string name = dir.Path("damaged.m2v");
    WriteFile(name, b);
    return name;
}

} // namespace

// libavcodec's own warnings on damaged pictures never reach the terminal of a command.
TEST(CliMessages, DecoderWarningsStayOffTheTerminal)
{
    TTempDir dir;
    const std::string video = DamagedVideo(dir);
    const std::string commands[] = {
        "grab " + Quote(video) + " 30 -o " + Quote(dir.Path("frame.jpg")),
        "chapters " + Quote(video) + " --auto 2 --pictures -o " + Quote(dir.Path("list.txt")),
        "jacket " + Quote(video) + ":30 --pal -o " + Quote(dir.Root().string()),
    };
    for (const auto& args : commands) {
        std::string err;
        RunBin("framewright-cli", args, err);
        EXPECT_EQ(err.find("@ 0x"), std::string::npos) << args << ": " << err;
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << args << ": " << err;
    }
}

// A failure is one line a user can read: the editor's two-part messages keep a sentence break,
// and bytes of a damaged job file are shown escaped, not sent to the terminal as they are.
TEST(CliMessages, EachFailureIsOneReadableLine)
{
    TTempDir dir;
    const std::string headerOnly = dir.Path("header.m2v");
    WriteFile(headerOnly, Bytes{0x00, 0x00, 0x01, 0xB3, 'j', 'u', 'n', 'k', 'j', 'u', 'n', 'k'});
    fs::copy_file(CleanVideo(), dir.Path("clip.m2v"));
    WriteFile(dir.Path("noise.mp2"), Bytes(4000, 0x5A));

    // A job the encoder refuses, whose key holds an escape sequence and a byte that is not UTF-8.
    std::vector<uint8_t> job =
        fw::BuildEncoderJob(dir.Path("clip.m2v"), dir.Path("out.m2v"), 6000, 2, 2, 720, 576, false, true);
    const std::string key = "Job.MPEG.WizardTargetMedia";
    const auto at = std::search(job.begin(), job.end(), key.begin(), key.end());
    ASSERT_NE(at, job.end());
    const std::string raw = "\x1b[31m\xff";
    std::copy(raw.begin(), raw.end(), at + 9);
    at[static_cast<long>(key.size())] = 99;   // no value type
    const std::string jobFile = dir.Path("damaged.tpr");
    WriteFile(jobFile, job);

    const struct {
        std::string Program;
        std::string Args;
        std::string Says;
    } cases[] = {
        {"framewright-cli", "index " + Quote(headerOnly),
         "is flawed or corrupt. No in-memory frame index list has been created."},
        {"framewright-cli", "cut --trim -o " + Quote(dir.Path("o.m2v")) + " " + Quote(dir.Path("clip.m2v")) + " " +
                                Quote(dir.Path("noise.mp2")) + " 10-20",
         "Corrupt audio header. No in-memory frame index list has been created."},
        {"framewright-encode", Quote(jobFile) + " " + Quote(jobFile) + " /encode",
         "unknown value type 99 for \"Job.MPEG.\\x1B[31m\\xFFTargetMedia\""},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(RunBin(c.Program, c.Args, err), 1) << c.Args;
        EXPECT_NE(err.find(c.Says), std::string::npos) << c.Args << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.Args << ": " << err;
        EXPECT_TRUE(Readable(err)) << c.Args << ": " << err;
    }
}

// The cut log's parameter lines name every value, not only the first two: the command reads its
// labels from the shipped language file, as the editor does.
TEST(CliMessages, TheCutLogKeepsItsLabels)
{
    TTempDir dir;
    fs::copy_file(CleanVideo(), dir.Path("clip.m2v"));
    std::string err, out;
    ASSERT_EQ(RunBin("framewright-cli", "cut --trim -o " + Quote(dir.Path("o.m2v")) + " " + Quote(dir.Path("clip.m2v")) +
                                            " 10-20",
                     err, &out),
              0)
        << err;
    for (const char* label : {"Video = ", "     Size = 352x288", "     Aspect Ratio = ", "     Frame Rate = 25",
                              "     First GOP = ", "     Top Field First = "})
        EXPECT_NE(out.find(label), std::string::npos) << label << " in " << out;
    // Only the blank row between the video and the audio parts has no label.
    size_t unlabelled = 0;
    for (size_t at = out.find("\t\t = "); at != std::string::npos; at = out.find("\t\t = ", at + 1))
        ++unlabelled;
    EXPECT_LE(unlabelled, 1u) << out;
}
