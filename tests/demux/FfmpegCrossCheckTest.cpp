// The DeMux library against ffmpeg's own stream copy on program streams ffmpeg makes: the
// elementary files must be the same bytes, and ffprobe must count the same frames in them as in
// the program stream.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "demux/DeMux.h"

using namespace fwtest;

namespace {

struct TCase {
    const char* Fixture;
    std::string Args;          // ffmpeg arguments that make it
    int32_t Result;            // result bits expected
    const char* VideoExt;
    const char* VideoFormat;   // ffmpeg's raw muxer for the video
    const char* AudioExt;
    const char* AudioArgs;     // ffmpeg's output arguments for the same audio bytes
    bool CountAudioFrames;
};

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Fixture;
}

// Three seconds of 25 frames per second with a sine tone; noisy pictures keep the bit rate up, so
// that the stream spans several 1 MiB blocks of the demultiplexer.
std::string ClipArgs(const char* size, bool noisy, const char* sampleRate, const char* rest)
{
    return std::string("-f lavfi -i testsrc2=size=") + size + ":rate=25" + (noisy ? ",noise=alls=10:allf=t+u" : "") +
           " -f lavfi -i sine=frequency=440:sample_rate=" + sampleRate + " -t 3 " + rest;
}

int ProbeFrames(const std::string& file, const char* streamSelector)
{
    int status = 0;
    const std::string out = Run("ffprobe -v error -count_frames -select_streams " + std::string(streamSelector) +
                                    " -show_entries stream=nb_read_frames -of csv=p=0 " + Quote(file),
                                &status);
    EXPECT_EQ(status, 0) << file;
    return std::atoi(out.c_str());
}

class FfmpegCrossCheck : public ::testing::TestWithParam<TCase> {};

TEST_P(FfmpegCrossCheck, OutputsAreTheBytesFfmpegCopies)
{
    const TCase& c = GetParam();
    const std::string input = MakeFixture(c.Fixture, c.Args);
    TTempDir dir;
    const std::string base = dir.Path("ours");
    EXPECT_EQ(DeMultiplexEx(input.c_str(), base.c_str(), nullptr, nullptr), c.Result);

    const std::string video = base + c.VideoExt, audio = base + c.AudioExt;
    const std::string refVideo = dir.Path("ref.video"), refAudio = dir.Path("ref.audio");
    int status = 0;
    fwtest::Run("ffmpeg -nostdin -y -v error -i " + Quote(input) + " -map 0:v -c copy -f " + c.VideoFormat + " " +
            Quote(refVideo) + " -map 0:a " + c.AudioArgs + " " + Quote(refAudio) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0);

    const Bytes ours = ReadFile(video);
    ASSERT_GT(ours.size(), 10000u);
    EXPECT_TRUE(ours == ReadFile(refVideo)) << "video differs from ffmpeg's copy";
    const Bytes oursAudio = ReadFile(audio);
    ASSERT_GT(oursAudio.size(), 10000u);
    EXPECT_TRUE(oursAudio == ReadFile(refAudio)) << "audio differs from ffmpeg's";

    EXPECT_EQ(ProbeFrames(video, "v:0"), ProbeFrames(input, "v:0"));
    EXPECT_EQ(ProbeFrames(video, "v:0"), 75);
    if (c.CountAudioFrames) {
        EXPECT_EQ(ProbeFrames(audio, "a:0"), ProbeFrames(input, "a:0"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FfmpegCrossCheck,
    ::testing::Values(
        // DVD VOB: MPEG-2 video, AC-3 on sub-stream 0x80, navigation packs on private stream 2.
        TCase{"dvd-ac3-noisy.vob",
              ClipArgs("720x576", true, "48000", "-target pal-dvd -b:v 6000k -minrate 6000k -maxrate 6000k"), 10, ".m2v", "mpeg2video", ".ac3", "-c copy -f ac3", true},
        // MPEG-1 system stream with MPEG-1 video and MPEG audio layer II.
        TCase{"system-mp2.mpg", ClipArgs("352x288", false, "44100", "-c:v mpeg1video -b:v 1000k -c:a mp2 -f mpeg"), 5, ".m1v", "mpeg1video", ".mpa",
              "-c copy -f mp2", true},
        // MPEG-2 program stream with MPEG audio.
        TCase{"mpeg2-mp2.vob", ClipArgs("720x576", false, "48000", "-c:v mpeg2video -b:v 3000k -c:a mp2 -f vob"), 6, ".m2v", "mpeg2video", ".mpa",
              "-c copy -f mp2", true},
        // VOB with 16-bit LPCM: the same WAV file as ffmpeg's decoding into one.
        TCase{"mpeg2-lpcm.vob", ClipArgs("720x576", false, "48000", "-c:v mpeg2video -b:v 3000k -c:a pcm_dvd -f vob"),
              18, ".m2v", "mpeg2video", ".wav",
              "-c:a pcm_s16le -fflags +bitexact -f wav", false}),
    [](const auto& info) {
        std::string name = info.param.Fixture;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

} // namespace
