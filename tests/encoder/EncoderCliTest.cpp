// The jacket and transcode commands with the real encoder program, checked with ffprobe.

#include <gtest/gtest.h>

#include <filesystem>

#include "EncoderFixtures.h"
#include "TestSupport.h"
#include "stream/VideoAnalysis.h"

using fwtest::Quote;

namespace {

// Runs the built command-line program as a child process and judges it by its exit status, its
// JSON or message text, and the files it leaves. Each test has its own temporary folder, and
// ffprobe checks the encoded results from outside; the transcode test also has mplex and dvdauthor
// make a DVD title. ProbeFrames returns ffprobe's raw text, errors included, so its callers
// compare whole strings with the trailing newline.
std::string ProbeFrames(const std::string& file)
{
    return fwtest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                       "-of default=nw=1:nk=1 " + Quote(file) + " 2>&1");
}

TEST(TranscodeCommand, KeepsTheFrameCountAndPassesTheSanityCheck)
{
    fwtest::TTempDir dir;
    // The conversion is written beside its source, as vcd.m2v here, so the clip is copied first:
    // otherwise the result would land beside the cached fixture and the next run would find it
    // there.
    const std::string source = dir.Path("vcd.m1v");
    std::filesystem::copy_file(
        PalVcdClip(),
        source);
    int status = -1;
    const std::string out =
        fwtest::Run(Quote(fwtest::CliPath()) + " transcode " + Quote(source) + " --bitrate 5000 --json 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string m2v = dir.Path("vcd.m2v");
    EXPECT_NE(out.find("\"output\":\"" + m2v + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"bitrate\":5000"), std::string::npos) << out;
    EXPECT_EQ(ProbeFrames(m2v), ProbeFrames(source));
    // Equality alone would also hold for two empty answers; 60, from 2.4 s at 25 fps, pins the
    // real count.
    EXPECT_EQ(ProbeFrames(m2v), "60\n");
    // No index file or job is left behind by the conversion itself.
    EXPECT_FALSE(std::filesystem::exists(source + ".frx"));
    const std::string sanity = fwtest::Run(Quote(fwtest::CliPath()) + " sanity " + Quote(m2v) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << sanity;
    // And dvdauthor takes it into a title once multiplexed for DVD.
    const std::string authored =
        fwtest::Run("mplex -v 0 -f 8 -o " + Quote(dir.Path("clip.mpg")) + " " + Quote(m2v) + " 2>&1 && VIDEO_FORMAT=PAL "
                    "dvdauthor -o " + Quote(dir.Path("dvd")) + " -t " + Quote(dir.Path("clip.mpg")) + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << authored;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("dvd/VIDEO_TS/VTS_01_1.VOB"))) << authored;

    // MPEG-2 input and bad options are refused.
    for (const std::string& args : {Quote(m2v), Quote(source) + " --bitrate 9900", Quote(source) + " --size 640"}) {
        // Exactly 1 is expected, not just any failure. The three cases are a source that is MPEG-2
        // already, a bit rate of 9900 and a size given as one number.
        const std::string text = fwtest::Run(Quote(fwtest::CliPath()) + " transcode " + args + " 2>&1", &status);
        EXPECT_EQ(status, 1) << args << ": " << text;
    }
    // A second run finds the conversion it made, says so, and leaves it as it is.
    const fwtest::Bytes converted = fwtest::ReadFile(m2v);
    const std::string again = fwtest::Run(Quote(fwtest::CliPath()) + " transcode " + Quote(source) + " 2>&1", &status);
    EXPECT_EQ(status, 1) << again;
    EXPECT_NE(again.find(source + " was converted to MPEG-2 before, to " + m2v), std::string::npos) << again;
    EXPECT_EQ(fwtest::ReadFile(m2v), converted);
}

TEST(TranscodeCommand, AStreamCutAtAnOpenGopKeepsEveryFrame)
{
    // From the second sequence header on: the GOP there is open, its leading B-pictures refer to a
    // picture that is not in the file any more.
    const fwtest::Bytes whole = fwtest::ReadFile(fwtest::MakeFixture(
        "enc_open_gop.m1v", Mpeg1ClipArgs("352x288", "25", "4", 12)));
    // Zero can stand for "not found" because the search starts at offset 4, past the start code 00
    // 00 01 B3 that opens the file. The first match is therefore the second sequence header, and
    // it also ends the loop.
    size_t second = 0;
    for (size_t i = 4, seen = 0; i + 4 < whole.size() && !second; ++i)
        if (whole[i] == 0 && whole[i + 1] == 0 && whole[i + 2] == 1 && whole[i + 3] == 0xB3 && ++seen == 1)
            second = i;
    ASSERT_GT(second, 0u);
    fwtest::TTempDir dir;
    const std::string cut = dir.Path("cut.m1v");
    fwtest::WriteFile(cut, fwtest::Bytes(whole.begin() + static_cast<long>(second), whole.end()));
    fw::TVideoStreamFlags flags;
    fw::TVideoAnalysis analysis;
    ASSERT_EQ(fw::AnalyseVideo(cut, false, flags, analysis), fw::VideoAnalysed);
    const size_t frames = analysis.FrameList.size();
    // A B-picture at the head of the list shows that the cut really left leading B-pictures before
    // the I-picture. Without this the frame count below would say nothing about open GOPs.
    ASSERT_EQ(fw::FrameTypeLetter(analysis.FrameList, 0), 'B');

    int status = -1;
    const std::string out = fwtest::Run(Quote(fwtest::CliPath()) + " transcode " + Quote(cut) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The expected count comes from the scan of the cut source, so a leading B-picture dropped in
    // the conversion shows up as a smaller number.
    EXPECT_EQ(ProbeFrames(dir.Path("cut.m2v")), std::to_string(frames) + "\n");
}

TEST(JacketCommand, EncodedFilesAreMpeg2ProgramStreamsOfTheTableSizes)
{
    fwtest::TTempDir dir;
    const std::string video = fwtest::MakeFixture(
        "enc_jacket_pal.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -c:v mpeg2video -g 12 -bf 2 "
                              "-b:v 6M -aspect 16:9 -f mpeg2video");
    int status = -1;
    const std::string out = fwtest::Run(Quote(fwtest::CliPath()) + " jacket " + Quote(video + ":5") + " -o " +
                                            Quote(dir.Path("disc")) + " --both --encoded --json 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"mode\":\"encoded\""), std::string::npos) << out;
    // With --both, a 25 fps source must give three sizes at 25 fps and three at 30000/1001. Sizes
    // are written with a comma because ffprobe's csv output prints width and height as separate
    // fields.
    const struct {
        const char* Name;
        const char* Size;
        const char* Rate;
    } files[] = {
        {"6L", "720,576", "25/1"},       {"6M", "176,144", "25/1"},       {"6S", "96,80", "25/1"},
        {"5L", "720,480", "30000/1001"}, {"5M", "176,112", "30000/1001"}, {"5S", "96,64", "30000/1001"},
    };
    for (const auto& f : files) {
        const std::string file = dir.Path(std::string("disc/JACKET_P/J00___") + f.Name + ".MP2");
        const std::string probe =
            fwtest::Run("ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height,r_frame_rate "
                        "-of csv=p=0 " + Quote(file) + " 2>&1");
        // rfind from position 0 can match only at the very start, so this is a prefix test on the
        // stream's line; the container's name follows on a line of its own.
        EXPECT_EQ(probe.rfind(std::string("mpeg2video,") + f.Size + "," + f.Rate, 0), 0u) << f.Name << ": " << probe;
        EXPECT_NE(probe.find("\nmpeg\n"), std::string::npos) << f.Name << ": " << probe;
        EXPECT_FALSE(std::filesystem::exists(dir.Path(std::string("disc/JACKET_P/J00___") + f.Name + ".BMP")));
    }
}

} // namespace
