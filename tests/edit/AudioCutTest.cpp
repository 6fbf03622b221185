#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "edit/AudioCut.h"
#include "edit/VideoCut.h"
#include "stream/AudioAnalysis.h"

using namespace fw;
using namespace fwtest;

namespace {

std::string Mp2Audio()
{
    // MPEG-1 Layer II, 48 kHz: 24 ms frames; 14 s = 583 frames.
    return Private(MakeFixture("cut_tone.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 14 -c:a mp2 -b:a 224k -f mp2"));
}

std::string Ac3Audio()
{
    return Private(MakeFixture("cut_tone.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 6 -ac 2 -c:a ac3 -b:a 192k -f ac3"));
}

TCuttingPoint AudioPoint(const std::string& audio, const TAudioFrameList* frames, int32_t start, int32_t end)
{
    TCuttingPoint p;
    p.SourceAudio = audio;
    p.AudioFrameList = frames;
    p.CutStart = start;
    p.CutEnd = end;
    p.FrameRate = 25;
    return p;
}

} // namespace

TEST(AudioCut, SpansCarryTheDrift)
{
    struct Case {
        int64_t s, e;
        double frameTime, drift;
        int64_t first, last;
        double driftAfter;
    };
    const std::vector<Case> cases = {
        {0, 99, 24, 0, 0, 166, 8},        // 167 frames, 4008 ms for 4000 ms
        {200, 299, 24, 8, 334, 499, -8}, // then 166 frames, 3984 ms
        {0, 99, 32, 0, 0, 124, 0},        // AC-3: exactly 125 frames
        {0, 9, 24, -30, 0, 17, 2},      // first is clamped to 0
    };
    for (const auto& c : cases) {
        const TAudioSpan span = AudioSpanOf(c.s, c.e, 25, c.frameTime, 0, c.drift);
        EXPECT_EQ(span.First, c.first) << c.s << "-" << c.e;
        EXPECT_EQ(span.Last, c.last) << c.s << "-" << c.e;
        EXPECT_DOUBLE_EQ(span.Drift, c.driftAfter) << c.s << "-" << c.e;
    }
}

TEST(AudioCut, WorkedExampleWritesWholeFramesAndItsIndex)
{
    const std::string src = Mp2Audio();
    TAudioAnalysis a;
    ASSERT_EQ(AnalyseAudio(src, false, a), AudioAnalysed);
    ASSERT_DOUBLE_EQ(a.Header.FrameTime, 24.0);
    ASSERT_GE(a.AudioFrameList.size(), 501u);

    TTempDir dir;
    const std::string out = dir.Path("out.mp2");
    TRecordingPrompt prompt;
    TAudioCut cut(prompt);
    cut.WriteIndex = true;
    cut.SetOutput(out);
    // The second point reads its own frame list; both are the same file.
    TCuttingPoints points{AudioPoint(src, &a.AudioFrameList, 0, 99), AudioPoint(src, nullptr, 200, 299)};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_DOUBLE_EQ(cut.Drift(), -8);
    ASSERT_EQ(cut.OutputEntries().size(), 334u);   // 333 frames (7992 ms) and the end entry

    const auto& f = a.AudioFrameList;
    const int64_t expected = (f[167].Offset - f[0].Offset) + (f[500].Offset - f[334].Offset);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(out)), expected);
    EXPECT_EQ(cut.OutputEntries().back(), expected);

    // The index written beside it is valid and read back as it is.
    TAudioAnalysis o;
    ASSERT_EQ(AnalyseAudio(out, false, o), AudioAnalysed);
    EXPECT_TRUE(o.IndexReused);
    EXPECT_EQ(o.AudioFrameList.size(), 334u);
    EXPECT_EQ(o.AudioDuration, 7992);
    EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
}

TEST(AudioCut, Ac3SegmentIsExact)
{
    const std::string src = Ac3Audio();
    TAudioAnalysis a;
    ASSERT_EQ(AnalyseAudio(src, false, a), AudioAnalysed);
    ASSERT_DOUBLE_EQ(a.Header.FrameTime, 32.0);
    TTempDir dir;
    TRecordingPrompt prompt;
    TAudioCut cut(prompt);
    cut.SetOutput(dir.Path("o.ac3"));
    TCuttingPoints points{AudioPoint(src, &a.AudioFrameList, 0, 99)};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_EQ(cut.OutputEntries().size(), 126u);
    EXPECT_DOUBLE_EQ(cut.Drift(), 0);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(dir.Path("o.ac3"))), a.AudioFrameList[125].Offset);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.ac3.frx")));
}

TEST(AudioCut, FailedVideoCutMeansNoAudio)
{
    const std::string src = Ac3Audio();
    TTempDir dir;
    TRecordingPrompt prompt;
    TAudioCut cut(prompt);
    cut.VideoCutFailed = true;
    cut.SetOutput(dir.Path("o.ac3"));
    TCuttingPoints points{AudioPoint(src, nullptr, 0, 99)};
    EXPECT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.ac3")));
}

TEST(AudioCut, BadSourcesAreReported)
{
    TTempDir dir;
    const std::string src = Ac3Audio();
    WriteFile(dir.Path("noise.ac3"), Bytes(5000, 0x55));

    // A missing source is passed over: the output is incomplete but kept.
    {
        TRecordingPrompt prompt;
        TAudioCut cut(prompt);
        cut.SetOutput(dir.Path("o.ac3"));
        TCuttingPoints points{AudioPoint(src, nullptr, 0, 24), AudioPoint(dir.Path("gone.ac3"), nullptr, 50, 99)};
        EXPECT_EQ(cut.CutSegments(points), 0);
        cut.CloseOutput();
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0], "Unable to open file \"" + dir.Path("gone.ac3") + "\".\rFile \"" +
                                          dir.Path("o.ac3") + "\" will be incomplete.");
        EXPECT_TRUE(std::filesystem::exists(dir.Path("o.ac3")));
    }
    // A source without a usable first header ends the run and deletes the output.
    {
        TRecordingPrompt prompt;
        TAudioCut cut(prompt);
        cut.SetOutput(dir.Path("p.ac3"));
        TCuttingPoints points{AudioPoint(src, nullptr, 0, 24), AudioPoint(dir.Path("noise.ac3"), nullptr, 50, 99)};
        EXPECT_LT(cut.CutSegments(points), 0);
        cut.CloseOutput();
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0], "Error in first header of audio file \"" + dir.Path("noise.ac3") +
                                          "\".\rTarget file \"" + dir.Path("p.ac3") + "\" will be deleted.");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("p.ac3")));
    }
    // A damaged index with one frame larger than the copy buffer: refused, output deleted.
    {
        TAudioFrameList damaged{{0}, {2 * 1048576}, {3 * 1048576}};
        TRecordingPrompt prompt;
        TAudioCut cut(prompt);
        cut.SetOutput(dir.Path("q.ac3"));
        // The first header is read from the real file, the frames from the damaged list.
        TCuttingPoints points{AudioPoint(src, &damaged, 0, 99)};
        EXPECT_LT(cut.CutSegments(points), 0);
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].substr(0, 40), "The part of the file that ought to be co");
        EXPECT_FALSE(std::filesystem::exists(dir.Path("q.ac3")));
    }
}

TEST(AudioCut, WavSegmentsByMode)
{
    TTempDir dir;
    // 48 kHz 16-bit stereo: 192,000 bytes per second; 20 s of a byte ramp so positions show.
    const std::string src = dir.Path("src.wav");
    fwtest::Run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=300:sample_rate=48000 -t 20 -ac 2 -c:a pcm_s16le -fflags +bitexact -flags:a +bitexact -map_metadata -1 " + Quote(src));
    TWAVFile w;
    ASSERT_TRUE(w.Load(src));
    ASSERT_EQ(w.BytesPerSecond, 192000u);
    const Bytes s = ReadFile(src);

    ASSERT_TRUE(CutWavFile(src, dir.Path("scenes.wav"), false, 500, 25, {{100, 199}}));
    const Bytes scenes = ReadFile(dir.Path("scenes.wav"));
    ASSERT_EQ(scenes.size(), 44u + 768000u);
    TWAVFile o;
    ASSERT_TRUE(o.Load(dir.Path("scenes.wav")));
    EXPECT_EQ(o.DataSize, 768000u);
    EXPECT_EQ(o.RiffSize, 768036u);
    EXPECT_TRUE(std::equal(scenes.begin() + 44, scenes.end(), s.begin() + 768044));

    // TRIM: one row 0-99 on 500 frames keeps (99, 499): 401 frames of audio.
    ASSERT_TRUE(CutWavFile(src, dir.Path("trim.wav"), true, 500, 25, {{0, 99}}));
    ASSERT_TRUE(o.Load(dir.Path("trim.wav")));
    EXPECT_EQ(o.DataSize, 401u * 192000u / 25u);
    const Bytes trim = ReadFile(dir.Path("trim.wav"));
    EXPECT_TRUE(std::equal(trim.begin() + 44, trim.end(), s.begin() + 44 + 99 * 7680));
    EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(dir.Path("trim.wav")) + " -f null - 2>&1"), "");

    // At 29.97 fps the positions fall inside sample frames; they are rounded to whole ones.
    ASSERT_TRUE(CutWavFile(src, dir.Path("ntsc.wav"), false, 500, 29.97, {{1, 10}, {33, 47}}));
    ASSERT_TRUE(o.Load(dir.Path("ntsc.wav")));
    EXPECT_EQ(o.DataSize % 4, 0u);

    // Pairs past the end of the source's data are limited to it; the header tells the truth.
    ASSERT_TRUE(CutWavFile(src, dir.Path("long.wav"), true, 1000, 25, {{100, 199}}));
    ASSERT_TRUE(o.Load(dir.Path("long.wav")));
    EXPECT_EQ(o.DataSize + 44, std::filesystem::file_size(dir.Path("long.wav")));

    EXPECT_EQ(CutPairs({{100, 199}, {500, 599}}, true, 1000),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {199, 500}, {599, 999}}));
    EXPECT_THROW(CutWavFile(src, src, false, 500, 25, {{100, 199}}), std::exception);
    EXPECT_EQ(ReadFile(src), s);
}

TEST(AudioCut, WavSpanCutShortByTheEndOfTheDataKeepsWholeSampleFrames)
{
    TTempDir dir;
    // 1 kHz 16-bit stereo (4,000 bytes per second, 4-byte sample frames, 160 bytes per frame at
    // 25 fps), a recording cut off two bytes into its last sample frame.
    Bytes wav(44 + 4002, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            wav[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(wav.data(), "RIFF", 4);
    put(4, 36 + 4002, 4);
    std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 1000, 4);
    put(28, 4000, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    std::memcpy(wav.data() + 36, "data", 4);
    put(40, 4002, 4);
    for (size_t i = 44; i < wav.size(); ++i)
        wav[i] = static_cast<uint8_t>(i);
    const std::string src = dir.Path("short.wav");
    WriteFile(src, wav);

    // Frames 10-40 start at byte 1,600 and would run to 6,560: the source ends first.
    ASSERT_TRUE(CutWavFile(src, dir.Path("out.wav"), false, 50, 25, {{10, 40}}));
    TWAVFile o;
    ASSERT_TRUE(o.Load(dir.Path("out.wav")));
    EXPECT_EQ(o.DataSize, 2400u);
    const Bytes out = ReadFile(dir.Path("out.wav"));
    ASSERT_EQ(out.size(), 44u + 2400u);
    EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), wav.begin() + 44 + 1600));
}
