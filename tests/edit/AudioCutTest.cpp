#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "edit/AudioCut.h"
#include "edit/VideoCut.h"
#include "stream/AudioAnalysis.h"
#include "stream/FileError.h"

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

namespace {

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// A segment as the video engine leaves it for the WAV cutter.
TCuttingPoint WavPoint(int32_t start, int32_t end, double rate = 25, double playMs = 0)
{
    TCuttingPoint p;
    p.CutStart = start;
    p.CutEnd = end;
    p.FrameRate = rate;
    p.PlayMs = playMs;
    p.TimeByFields = playMs > 0;
    return p;
}

} // namespace

TEST(AudioCut, WavFollowsTheSettledSegments)
{
    TTempDir dir;
    // 48 kHz 16-bit stereo: 192,000 bytes per second. ffmpeg's usual file: a LIST chunk before
    // the data, so the samples do not start at byte 44.
    const std::string src = dir.Path("src.wav");
    fwtest::Run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=300:sample_rate=48000 -t 20 -ac 2 -c:a pcm_s16le " +
                Quote(src));
    TWAVFile w;
    ASSERT_TRUE(w.Load(src));
    ASSERT_EQ(w.BytesPerSecond, 192000u);
    ASSERT_GT(w.DataOffset, 44);
    const Bytes s = ReadFile(src);
    const auto sample = [&](int64_t at) { return s.begin() + w.DataOffset + at; };

    struct TPiece {
        int64_t outAt, srcAt, count;   // bytes of sample data
    };
    struct Case {
        const char* name;
        TCuttingPoints points;
        int64_t dataSize;
        std::vector<TPiece> pieces;
    };
    TCuttingPoint empty = WavPoint(300, 299);
    empty.Empty = true;
    const Case cases[] = {
        {"frames 100-199 at 25 fps", {WavPoint(100, 199)}, 768000, {{0, 768000, 768000}}},
        // At 29.97 fps the joins fall inside sample frames; every join is rounded to a whole one
        // and the total follows the video's running time (25 frames, 834.17 ms).
        {"two segments at 29.97 fps", {WavPoint(1, 10, 29.97), WavPoint(33, 47, 29.97)}, 160160,
         {{0, 6408, 64064}, {64064, 211412, 96096}}},
        // A segment timed by its fields: 24 film pictures that play one second.
        {"segment timed by its fields", {WavPoint(24, 47, 23.976, 1000.0)}, 192000, {{0, 192192, 192000}}},
        {"a segment the video engine found empty", {WavPoint(0, 24), empty}, 192000, {{0, 0, 192000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.Path("out.wav");
        ASSERT_TRUE(CutWavFile(src, out, c.points));
        TWAVFile o;
        ASSERT_TRUE(o.Load(out));
        EXPECT_EQ(o.DataSize, c.dataSize);
        EXPECT_EQ(o.DataOffset, 44);   // a plain header: the source's format, no other chunk
        EXPECT_EQ(o.RiffSize + 8u, std::filesystem::file_size(out));
        const Bytes cut = ReadFile(out);
        for (const TPiece& piece : c.pieces) {
            ASSERT_LE(44 + piece.outAt + piece.count, static_cast<int64_t>(cut.size()));
            EXPECT_TRUE(std::equal(cut.begin() + 44 + piece.outAt, cut.begin() + 44 + piece.outAt + piece.count,
                                   sample(piece.srcAt)))
                << piece.outAt;
        }
        EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
    }
    // Frames 400-599 run past the end of the 20 s of samples: refused, nothing written.
    std::filesystem::remove(dir.Path("out.wav"));
    EXPECT_THROW(CutWavFile(src, dir.Path("out.wav"), {WavPoint(400, 599)}), TFileError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav")));

    EXPECT_EQ(CutPairs({{100, 199}, {500, 599}}, true, 1000),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {199, 500}, {599, 999}}));
    EXPECT_EQ(CutPairs({{100, 199}, {500, 999}}, true, 1000),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {199, 500}}));
    EXPECT_THROW(CutWavFile(src, src, {WavPoint(100, 199)}), std::exception);
    EXPECT_EQ(ReadFile(src), s);
}

TEST(AudioCut, WavOutputKeepsTheSourceFormatOrIsRefused)
{
    TTempDir dir;
    // WAVE_FORMAT_EXTENSIBLE: 24-bit, six channels (ffmpeg writes it so for more than two).
    const std::string src = dir.Path("surround.wav");
    fwtest::Run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=300:sample_rate=48000 -t 3 -ac 6 -c:a pcm_s24le "
                "-rf64 never " + Quote(src));
    TWAVFile w;
    ASSERT_TRUE(w.Load(src));
    ASSERT_TRUE(w.Extensible);
    ASSERT_TRUE(CutWavFile(src, dir.Path("out.wav"), {WavPoint(10, 34)}));
    EXPECT_EQ(Trim(fwtest::Run("ffprobe -v error -show_entries stream=channels,sample_fmt,duration -of csv=p=0 " +
                               Quote(dir.Path("out.wav")))),
              "s32,6,1.000000");

    // A source whose data a cut could take past what a WAV header can describe (4 GiB): refused,
    // nothing written. The file is sparse; nothing of it is read.
    const std::string big = dir.Path("big.wav");
    {
        Bytes head = ReadFile(src);
        head.resize(static_cast<size_t>(w.DataOffset));
        for (int i = 0; i < 4; ++i)
            head[static_cast<size_t>(w.DataOffset - 4 + i)] = 0xFF;   // data size "unknown"
        WriteFile(big, head);
        std::filesystem::resize_file(big, (uint64_t{9} << 29) + static_cast<uint64_t>(w.DataOffset));   // 4.5 GiB
    }
    ASSERT_TRUE(w.Load(big));
    const int32_t frames = static_cast<int32_t>(w.Duration() * 25);
    EXPECT_THROW(CutWavFile(big, dir.Path("huge.wav"), {WavPoint(0, frames - 1)}), std::exception);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("huge.wav")));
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

    // Frames 11-25 start at byte 1,760 and would run to 4,160: the source ends a frame's rounding
    // before, inside a sample frame, and the output keeps the whole sample frames up to there.
    ASSERT_TRUE(CutWavFile(src, dir.Path("out.wav"), {WavPoint(11, 25)}));
    TWAVFile o;
    ASSERT_TRUE(o.Load(dir.Path("out.wav")));
    EXPECT_EQ(o.DataSize, 2240);
    const Bytes out = ReadFile(dir.Path("out.wav"));
    ASSERT_EQ(out.size(), 44u + 2240u);
    EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), wav.begin() + 44 + 1760));

    // Frames 10-40 would run to 6,560: the samples end 640 ms before the video kept, which a
    // recording's end may do. What there is gets written, and the shortfall is told.
    std::filesystem::remove(dir.Path("out.wav"));
    double shortfall = -1;
    ASSERT_TRUE(CutWavFile(src, dir.Path("out.wav"), {WavPoint(10, 40)}, &shortfall));
    EXPECT_NEAR(shortfall, 640, 1);
    ASSERT_TRUE(o.Load(dir.Path("out.wav")));
    EXPECT_EQ(o.DataSize, 2400);

    // Frames 10-80 would run to 12,960: more than a second without sound is a source that does
    // not hold the cut's audio, so nothing is written rather than a short file. So is a segment
    // that lies wholly after the samples' end.
    for (const auto& [a, b] : {std::pair{10, 80}, std::pair{30, 40}}) {
        std::filesystem::remove(dir.Path("out.wav"));
        EXPECT_THROW(CutWavFile(src, dir.Path("out.wav"), {WavPoint(a, b)}), TFileError) << a << "-" << b;
        EXPECT_FALSE(std::filesystem::exists(dir.Path("out.wav")));
    }
}
