/*
 * Checks the frame scanner for MPEG audio and AC-3, the index kept beside an audio file, and the
 * reader and writer of WAV headers. Most tests build a stream in memory, write it to a temporary
 * directory and compare what the readers report with sizes and offsets worked out by hand. A frame
 * list holds one entry per frame start plus a closing entry for where the audio ends, so twelve
 * frames give thirteen entries. BuildAudioIndex returns 1 when it scanned the stream and wrote an
 * index, 0 when it took the list from an existing index, and a negative number on failure. The
 * last tests compare the same readers with ffprobe on files encoded by ffmpeg.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "stream/AudioAnalysis.h"
#include "stream/MpegAudio.h"
#include "stream/WAVfile.h"

using namespace fw;
using namespace fwtest;

namespace {

// One MPEG audio frame: the four header bytes, then zeros (which hold no sync word).
Bytes MpegFrame(uint8_t b1, uint8_t b2, uint8_t b3, size_t size)
{
    // The four header bytes are stored without a check, so size must be at least 4.
    Bytes f(size, 0);
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    return f;
}

// MPEG-1 Layer II, no CRC, 224 kbit/s at 48 kHz: 672 bytes, 673 with padding.
Bytes Mp2Frame(bool padding = false)
{
    // 0xB4 holds bit rate index 11 in its high nibble and sample rate index 1 below it; padding
    // sets bit 1, giving 0xB6. The size is 144 x 224000 / 48000 = 672, and a Layer II padding slot
    // is one byte.
    return MpegFrame(0xFD, static_cast<uint8_t>(0xB4 | (padding ? 2 : 0)), 0x04, padding ? 673 : 672);
}

// AC-3 at 48 kHz, frmsizecod 30 (448 kbit/s), bsmod 0, acmod 2: 1792 bytes.
Bytes Ac3Frame()
{
    // Bytes 2 and 3, the checksum, stay zero. Byte 4 holds the sample rate code in its top two
    // bits and the frame size code below, byte 5 the stream id 8 (0x40 >> 3) above bsmod, and byte
    // 6 acmod in its top three bits: 0x40 >> 5 = 2.
    Bytes f(1792, 0);
    f[0] = 0x0B;
    f[1] = 0x77;
    f[4] = 30;
    f[5] = 0x40;
    f[6] = 0x40;
    return f;
}

// The two arguments must be different objects, because inserting a vector's own range into itself
// is undefined.
void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A count of zero or less gives an empty stream.
Bytes Repeat(const Bytes& frame, int n)
{
    Bytes out;
    for (int i = 0; i < n; ++i)
        Append(out, frame);
    return out;
}

// What one pass over a file yields. The two result codes are kept apart because finding the first
// header can succeed while the scan reports leftover bytes.
struct TScan {
    int Result = 0;
    int FirstHeaderResult = 0;
    TAudioHeader Header;
    TAudioFrameList Frames;
    THeaderVariants Variants;
};

// Reads the first header and then scans with the same reader, so the scan is also checked after an
// earlier read has moved through the file. A failed open is reported with EXPECT, since the ASSERT
// macros only work in functions that return void.
TScan Scan(const std::string& file)
{
    TScan s;
    TMpegAudio audio;
    EXPECT_EQ(audio.Open(file), 0);
    s.FirstHeaderResult = audio.ReadFirstHeader(s.Header);
    s.Result = audio.ScanAudioFrames(s.Frames, s.Variants);
    return s;
}

// Keeps the closing entry, so expected lists must include the end position too.
std::vector<int64_t> Offsets(const TAudioFrameList& list)
{
    std::vector<int64_t> out;
    for (const auto& e : list)
        out.push_back(e.Offset);
    return out;
}

} // namespace

TEST(MpegAudio, HeaderParametersOfEachKind)
{
    // Version and layer are the raw header codes, not the usual numbers: version 3 is MPEG-1, 2 is
    // MPEG-2 and 0 is MPEG-2.5, while layer 3 is Layer I, 2 is Layer II and 1 is Layer III. AC-3
    // has neither and expects 0 for both.
    struct Case {
        const char* name;
        Bytes frame;
        uint8_t type, version, layer;
        uint16_t sampleRate, bitRate, frameSize;
        // Milliseconds, as samples x 1000 / sample rate: 1152 samples at 48 kHz last 24 ms, and
        // the 1536 samples of an AC-3 frame last 32 ms.
        double frameTime;
    };
    const Case cases[] = {
        {"mp2 48k 224", Mp2Frame(), AudioMpeg, 3, 2, 48000, 224, 672, 24.0},
        {"mp2 48k 224 padded", Mp2Frame(true), AudioMpeg, 3, 2, 48000, 224, 673, 24.0},
        // MPEG-1 Layer III, 128 kbit/s at 44.1 kHz: Trunc(144 x 128000 / 44100) = 417.
        {"mp3 44.1k 128", MpegFrame(0xFB, 0x90, 0x00, 417), AudioMpeg, 3, 1, 44100, 128, 417, 1152000.0 / 44100},
        // MPEG-2 Layer III, 64 kbit/s at 24 kHz: 72 x 64000 / 24000 = 192 bytes, 576 samples.
        {"mpeg2 l3 24k 64", MpegFrame(0xF3, 0x84, 0x00, 192), AudioMpeg, 2, 1, 24000, 64, 192, 24.0},
        // MPEG-2.5 Layer III, 8 kbit/s at 8 kHz: 72 bytes, 72 ms.
        {"mpeg2.5 l3 8k 8", MpegFrame(0xE3, 0x18, 0x00, 72), AudioMpeg, 0, 1, 8000, 8, 72, 72.0},
        // MPEG-1 Layer I, 32 kbit/s at 44.1 kHz: Trunc(12 x 32000 / 44100) x 4 = 32 bytes.
        {"mp1 44.1k 32", MpegFrame(0xFF, 0x10, 0x00, 32), AudioMpeg, 3, 3, 44100, 32, 32, 384000.0 / 44100},
        // MPEG-2 Layer II, 160 kbit/s at 16 kHz: 144 x 160000 / 16000 = 1440 bytes.
        {"mpeg2 l2 16k 160", MpegFrame(0xF5, 0xE8, 0x00, 1440), AudioMpeg, 2, 2, 16000, 160, 1440, 72.0},
        {"ac3 48k 448", Ac3Frame(), AudioAc3, 0, 0, 48000, 448, 1792, 32.0},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Path("a.bin");
        WriteFile(file, Repeat(c.frame, 12));
        const TScan s = Scan(file);
        EXPECT_EQ(s.FirstHeaderResult, 0);
        EXPECT_EQ(s.Header.StreamType, c.type);
        EXPECT_EQ(s.Header.Version, c.version);
        EXPECT_EQ(s.Header.Layer, c.layer);
        EXPECT_EQ(s.Header.SampleRate, c.sampleRate);
        EXPECT_EQ(s.Header.BitRate, c.bitRate);
        EXPECT_EQ(s.Header.FrameSize, c.frameSize);
        // The 44.1 kHz frame times are not whole numbers (1152000 / 44100 is about 26.12), so they
        // must come back unrounded.
        EXPECT_NEAR(s.Header.FrameTime, c.frameTime, 1e-9);
        EXPECT_EQ(s.Result, 0);
        // Stops the test here on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(s.Frames.size(), 13u);
        EXPECT_EQ(s.Frames.back().Offset, static_cast<int64_t>(12 * c.frame.size()));
        // Identical frames must collapse into a single header variant.
        EXPECT_EQ(s.Variants.size(), 1u);
    }
}

TEST(MpegAudio, Ac3HeaderFieldsAndSampleRateTable)
{
    TTempDir dir;
    Bytes f = Ac3Frame();
    f[4] = 0x40 | 31;   // 44.1 kHz, 448 kbit/s odd code: 976 words
    f[5] = 0x43;        // bsmod 3
    f[6] = 0xE0;        // acmod 7
    // The odd size code at 44.1 kHz needs 976 x 2 = 1952 bytes, so the 1792-byte frame grows by
    // 160 zeros. Without them the next sync word would not be where the header says.
    f.resize(1952);
    WriteFile(dir.Path("a.ac3"), Repeat(f, 11));
    const TScan s = Scan(dir.Path("a.ac3"));
    EXPECT_EQ(s.Header.SampleRate, 44100);
    EXPECT_EQ(s.Header.BitRate, 448);
    EXPECT_EQ(s.Header.FrameSize, 1952);
    // For AC-3 the Mode field carries bsmod and ModeExtension carries acmod: 0x43 & 7 = 3 and 0xE0
    // >> 5 = 7.
    EXPECT_EQ(s.Header.Mode, 3);
    EXPECT_EQ(s.Header.ModeExtension, 7);
    EXPECT_EQ(s.Header.BitRateIndex, 31);
    EXPECT_EQ(s.Header.SampleRateIndex, 1);
    EXPECT_EQ(s.Frames.size(), 12u);
}

TEST(MpegAudio, EndOfListCases)
{
    // The expected result is 0 when the last frame ends exactly at the end of the file and 1 when
    // bytes are left over, whether these are garbage, a lone sync word or part of a frame.
    struct Case {
        const char* name;
        Bytes data;
        int result;
        std::vector<int64_t> offsets;
    };
    // Frames 1, 4, 7 and 10 are padded, so the spacing changes within the stream and a scan that
    // assumed one fixed size would lose its place.
    Bytes padded;
    for (int i = 0; i < 11; ++i)
        Append(padded, Mp2Frame(i % 3 == 1));
    std::vector<int64_t> paddedOffsets;
    // Runs once more than there are frames to add the end position: 11 x 672 + 4 padding bytes =
    // 7396.
    for (int i = 0, at = 0; i <= 11; ++i) {
        paddedOffsets.push_back(at);
        at += i % 3 == 1 ? 673 : 672;
    }
    Bytes trailing = Repeat(Mp2Frame(), 11);
    Append(trailing, {0x12, 0x34, 0x56});
    Bytes truncated = Repeat(Mp2Frame(), 11);
    // Leaves 572 of the last frame's 672 bytes. That frame is not counted, and its start at 6720
    // becomes the closing entry.
    truncated.resize(truncated.size() - 100);
    Bytes syncAtEnd = Repeat(Mp2Frame(), 11);
    Append(syncAtEnd, {0xFF, 0xFD});
    // An AC-3 sync word as the last two bytes: the list ends where that cut-off frame starts.
    Bytes ac3SyncAtEnd = Repeat(Ac3Frame(), 11);
    Append(ac3SyncAtEnd, {0x0B, 0x77});
    std::vector<int64_t> ac3Eleven;
    for (int i = 0; i <= 11; ++i)
        ac3Eleven.push_back(i * 1792);

    std::vector<int64_t> eleven;
    for (int i = 0; i <= 11; ++i)
        eleven.push_back(i * 672);
    // Ten frames need eleven offsets, so only the last value, 7392, is dropped.
    std::vector<int64_t> ten(eleven.begin(), eleven.end() - 1);

    const Case cases[] = {
        {"exact end, padded frames", padded, 0, paddedOffsets},
        {"three bytes of garbage after the last frame", trailing, 1, eleven},
        {"last frame cut off", truncated, 1, ten},
        {"a lone sync word at the end", syncAtEnd, 1, eleven},
        {"a lone AC-3 sync word at the end", ac3SyncAtEnd, 1, ac3Eleven},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.Path("a.mp2"), c.data);
        const TScan s = Scan(dir.Path("a.mp2"));
        EXPECT_EQ(s.Result, c.result);
        EXPECT_EQ(Offsets(s.Frames), c.offsets);
    }
}

// The scan has to find its place again when the position after a frame holds no sync. Nothing is
// listed for the junk itself, so the gap between entries 4 and 5 is 672 + 37 bytes.
TEST(MpegAudio, GarbageBetweenFramesIsSkipped)
{
    Bytes data = Repeat(Mp2Frame(), 11);
    // The value 0x11 occurs in neither sync word, so no position inside the junk can pass for a
    // frame start.
    const Bytes junk(37, 0x11);
    data.insert(data.begin() + 672 * 5, junk.begin(), junk.end());
    TTempDir dir;
    WriteFile(dir.Path("a.mp2"), data);
    const TScan s = Scan(dir.Path("a.mp2"));
    ASSERT_EQ(s.Frames.size(), 12u);
    // The junk goes in at 3360, where frame 5 would have begun, and pushes that frame to 3397.
    EXPECT_EQ(s.Frames[5].Offset, 672 * 5 + 37);
    EXPECT_EQ(s.Frames.back().Offset, static_cast<int64_t>(data.size()));
}

TEST(MpegAudio, DetectionSkipsALeadingFalseSync)
{
    // A valid-looking header followed by more zeros than a frame and 10 bytes: no frame follows
    // it, so the detection goes on one byte after it.
    Bytes data = MpegFrame(0xFD, 0x44, 0x00, 1000);   // 64 kbit/s at 48 kHz: a 192-byte frame
    // The byte after it is the 0xFF of the first real frame, so the pair is not the AC-3 sync 0x0B
    // 0x77. The detection must step over it by one byte only, or it would miss the real sync.
    data.push_back(0x0B);                              // and a lone half of an AC-3 sync
    const size_t lead = data.size();
    Append(data, Repeat(Mp2Frame(), 12));
    TTempDir dir;
    WriteFile(dir.Path("a.mp2"), data);
    const TScan s = Scan(dir.Path("a.mp2"));
    EXPECT_EQ(s.FirstHeaderResult, 0);
    EXPECT_EQ(s.Header.Offset, static_cast<int64_t>(lead));
    // The false header says 64 kbit/s, so 224 shows that the parameters come from the real frame
    // and not just the offset.
    EXPECT_EQ(s.Header.BitRate, 224);
    ASSERT_EQ(s.Frames.size(), 13u);
    EXPECT_EQ(s.Frames.front().Offset, static_cast<int64_t>(lead));
}

TEST(MpegAudio, InvalidHeaderAtTheFirstSync)
{
    // Bit rate index 15 is invalid: a sync with such a header is no stream start, and the
    // detection goes on to the frames behind it.
    Bytes data = {0xFF, 0xFD, 0xF4, 0x00};
    Append(data, Repeat(Mp2Frame(), 4));
    TTempDir dir;
    WriteFile(dir.Path("a.mp2"), data);
    const TScan s = Scan(dir.Path("a.mp2"));
    EXPECT_EQ(s.FirstHeaderResult, 0);
    // The four bytes of the rejected header move the whole stream, so the offsets are 4 + 672 x i
    // and the closing entry is 4 + 4 x 672 = 2692.
    EXPECT_EQ(s.Header.Offset, 4);
    EXPECT_EQ(s.Header.FrameSize, 672);
    EXPECT_EQ(Offsets(s.Frames), (std::vector<int64_t>{4, 676, 1348, 2020, 2692}));
    // The rejected header must not be counted as a variant of its own.
    EXPECT_EQ(s.Variants.size(), 1u);
}

// Damaged headers near the start: the detection settles on the real first frame, and every frame
// keeps its place, a damaged one with the size of the frame before it.
TEST(MpegAudio, DamagedHeadersNearTheStart)
{
    // These lambdas capture nothing, which lets them convert to the plain function pointers in the
    // table below. Each changes only byte 2 of the chosen frame, so the sync word stays and the
    // frame keeps its real length of 672 bytes.
    const auto invalid = [](Bytes& d, size_t frame) { d[frame * 672 + 2] = 0xF4; };     // bit rate index 15
    const auto tooLong = [](Bytes& d, size_t frame) { d[frame * 672 + 2] = 0xE4; };     // 384 kbit/s: 1152 bytes
    const auto tooShort = [](Bytes& d, size_t frame) { d[frame * 672 + 2] = 0x84; };    // 112 kbit/s: 336 bytes
    // The start of each of the 14 frames and the end at 9408. A scan that believed a damaged size
    // would look for the next frame in the wrong place and drop or shift entries.
    std::vector<int64_t> all;
    for (int i = 0; i <= 14; ++i)
        all.push_back(672 * i);
    const struct {
        const char* Name;
        std::vector<std::pair<void (*)(Bytes&, size_t), size_t>> Damage;
        int64_t FirstFrame;
        std::vector<int64_t> Offsets;
    } cases[] = {
        {"frames 1 and 2 invalid", {{invalid, 1}, {invalid, 2}}, 0, all},
        {"frames 1 and 3 too long", {{tooLong, 1}, {tooLong, 3}}, 0, all},
        {"frames 1 and 2 too short", {{tooShort, 1}, {tooShort, 2}}, 0, all},
        {"frame 1 invalid, frame 2 too long", {{invalid, 1}, {tooLong, 2}}, 0, all},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        // A fresh stream for each case, so damage from one does not carry into the next.
        Bytes data = Repeat(Mp2Frame(), 14);
        for (const auto& [damage, frame] : c.Damage)
            damage(data, frame);
        WriteFile(dir.Path("a.mp2"), data);
        const TScan s = Scan(dir.Path("a.mp2"));
        EXPECT_EQ(s.Header.Offset, c.FirstFrame) << c.Name;
        EXPECT_EQ(Offsets(s.Frames), c.Offsets) << c.Name;
    }

    // A stray sync with a valid header in the bytes before the stream, closer than a frame: it
    // is not taken for the first frame.
    Bytes data(100, 0x00);
    // This header promises a next frame at 40 + 192 = 232, which is 132 bytes into the real frame
    // starting at 100 and holds only zeros. The real start lies before that position, so jumping
    // ahead by the false frame size would miss it.
    data[40] = 0xFF;
    data[41] = 0xFD;
    data[42] = 0x44;   // 64 kbit/s: a 192-byte frame
    const Bytes frames = Repeat(Mp2Frame(), 12);
    data.insert(data.end(), frames.begin(), frames.end());
    WriteFile(dir.Path("a.mp2"), data);
    const TScan s = Scan(dir.Path("a.mp2"));
    EXPECT_EQ(s.Header.Offset, 100);
    ASSERT_EQ(s.Frames.size(), 13u);
    EXPECT_EQ(s.Frames.front().Offset, 100);
}

// Frames begin but none is complete: refused, with nothing written beside the file.
TEST(MpegAudio, NoCompleteFrameIsRefused)
{
    TTempDir dir;
    Bytes cut = Mp2Frame();
    // 300 of 672 bytes, and below 1000 of 1792: the headers are whole and valid, so the refusal
    // can only come from the missing rest of the frame.
    cut.resize(300);
    Bytes ac3 = Ac3Frame();
    ac3.resize(1000);
    for (const Bytes& data : {cut, ac3}) {
        WriteFile(dir.Path("a.mp2"), data);
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(dir.Path("a.mp2")), 0);
        TAudioFrameList frames;
        // This code differs from the -3 that ReadFirstHeader gives when there is no sync at all.
        EXPECT_EQ(audio.BuildAudioIndex(&frames, nullptr), -6);
        EXPECT_TRUE(frames.empty());
        TAudioAnalysis a;
        EXPECT_EQ(AnalyseAudio(dir.Path("a.mp2"), false, a), AudioNoCompleteFrame);
        // Checked after both BuildAudioIndex and AnalyseAudio have run, so neither may leave an
        // index behind.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("a.mp2.frx")));
    }
}

// A read error is not the end of the audio: the analysis fails and no index is written. The
// process's own memory file fails to read at address 0, where nothing is mapped.
TEST(MpegAudio, ReadErrorIsNotTheEnd)
{
    TTempDir dir;
    const std::string audio = dir.Path("a.mp2");
    // The link gives the file a name inside the temporary directory, where an index could be
    // written if the error were mistaken for the end of the audio. Creating it does not need the
    // target to exist.
    std::filesystem::create_symlink("/proc/self/mem", audio);
    TAudioAnalysis a;
    const int rc = AnalyseAudio(audio, false, a);
    // Without that file the link points at nothing and counts as missing. The read error cannot be
    // produced there, so the test is skipped rather than failed.
    if (rc == AudioFileMissing)
        GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_EQ(rc, AudioFileUnreadable);
    EXPECT_TRUE(a.AudioFrameList.empty());
    EXPECT_FALSE(std::filesystem::exists(audio + ".frx"));
}

TEST(MpegAudio, NoSyncAnywhere)
{
    TTempDir dir;
    // 0x20 is part of neither sync word, so the search has to run through all 5000 bytes and give
    // up.
    WriteFile(dir.Path("a.mp2"), Bytes(5000, 0x20));
    TMpegAudio audio;
    ASSERT_EQ(audio.Open(dir.Path("a.mp2")), 0);
    TAudioHeader h;
    EXPECT_EQ(audio.ReadFirstHeader(h), -3);
    TAudioFrameList frames;
    EXPECT_LT(audio.BuildAudioIndex(&frames, nullptr), 0);
    // A failed build must leave the caller's list empty, so that it cannot be taken for a short
    // result.
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.mp2.frx")));
}

TEST(MpegAudio, OpenResults)
{
    TTempDir dir;
    TMpegAudio audio;
    // A missing file gives -2 and a directory gives -1, so callers can tell the two apart.
    EXPECT_EQ(audio.Open(dir.Path("missing.mp2")), -2);
    std::filesystem::create_directory(dir.Path("folder.mp2"));
    EXPECT_EQ(audio.Open(dir.Path("folder.mp2")), -1);
    TAudioHeader h;
    // After a failed open, both reading calls must report -4 instead of touching a file that is
    // not there.
    EXPECT_EQ(audio.ReadFirstHeader(h), -4);
    TAudioFrameList frames;
    THeaderVariants variants;
    EXPECT_EQ(audio.ScanAudioFrames(frames, variants), -4);
}

TEST(MpegAudio, IndexFileIsWrittenAndReused)
{
    TTempDir dir;
    const std::string file = dir.Path("track.mpa");
    const Bytes frames = Repeat(Mp2Frame(), 20);
    WriteFile(file, frames);
    TAudioFrameList built, read;
    {
        // The reader is destroyed at the end of this block, so the index is inspected and reused
        // without help from the object that built it.
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        EXPECT_EQ(audio.BuildAudioIndex(&built, nullptr), 1);
    }
    const Bytes index = ReadFile(file + ".frx");
    // A four-byte head, made of the letters and a version byte, then one eight-byte record for
    // each of the 20 frames and the end: 4 + 21 x 8 = 172.
    ASSERT_EQ(index.size(), 4u + 21 * 8);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 3), "frx");
    EXPECT_EQ(index[3], 3);
    // Record 0 is the offset 0 and fills bytes 4 to 11, so record 1 starts at byte 12. Its value
    // 672 is 0x02A0, stored low byte first.
    EXPECT_EQ(index[4 + 8], 0xA0);   // 672 little-endian
    EXPECT_EQ(index[4 + 9], 0x02);
    {
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        // Result 0 shows that the list came from the index and not from a second scan.
        EXPECT_EQ(audio.BuildAudioIndex(&read, nullptr), 0);
    }
    EXPECT_EQ(read, built);

    // Pre-indexing: neither list.
    std::filesystem::remove(file + ".frx");
    // With both list arguments null the call only writes the index, which must match the earlier
    // one byte for byte.
    TMpegAudio audio;
    ASSERT_EQ(audio.Open(file), 0);
    EXPECT_EQ(audio.BuildAudioIndex(nullptr, nullptr), 1);
    EXPECT_EQ(ReadFile(file + ".frx"), index);
}

TEST(MpegAudio, IndexGrowthAndDamage)
{
    // Each case indexes ten frames, then changes the audio, the index or both before reopening.
    // Result 0 means the old index was accepted, 1 that it was rejected and built again.
    struct Case {
        const char* name;
        size_t extraBytes;      // appended to the audio after indexing
        Bytes index;            // replaces the index when not empty
        int expected;           // BuildAudioIndex result on reopening
        void (*Damage)(Bytes&); // changes the index written when not null
    };
    const Case cases[] = {
        {"unchanged", 0, {}, 0, nullptr},
        // A whole frame more is a frame the index does not list.
        {"grown by one frame", 672, {}, 1, nullptr},
        {"grown by one frame and 9 bytes", 681, {}, 1, nullptr},
        {"grown by part of a frame", 600, {}, 0, nullptr},
        {"grown by one frame and 10 bytes", 682, {}, 1, nullptr},
        {"grown by two frames", 1344, {}, 1, nullptr},
        {"index of 10 bytes", 0, {'f', 'r', 'x', 3, 0, 0, 0, 0, 0, 0}, 1, nullptr},
        {"foreign index", 0, Bytes(4 + 11 * 8, 0x41), 1, nullptr},
        {"later index version", 0, {}, 1, [](Bytes& idx) { idx[3] = 4; }},
        // Damage between the first records and the last two, which are checked on opening.
        {"middle records out of order", 0, {}, 1, [](Bytes& idx) {
             // Exchanges records 7 and 8, the bytes from 60 to 67 with those from 68 to 75. Both
             // offsets are real frame starts, so only their order gives the damage away.
             std::swap_ranges(idx.begin() + 4 + 7 * 8, idx.begin() + 4 + 8 * 8, idx.begin() + 4 + 8 * 8);
         }},
        {"middle record beyond the file", 0, {}, 1, [](Bytes& idx) { idx[4 + 7 * 8 + 4] = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string file = dir.Path("a.mp2");
        Bytes data = Repeat(Mp2Frame(), 10);
        WriteFile(file, data);
        TAudioFrameList first;
        {
            TMpegAudio audio;
            ASSERT_EQ(audio.Open(file), 0);
            // Must give 1, since the case directory is new and holds no index yet.
            ASSERT_EQ(audio.BuildAudioIndex(&first, nullptr), 1);
        }
        Append(data, Repeat(Mp2Frame(), 2));
        // Two whole frames were appended, and no case asks for more than those 1344 bytes, so this
        // only cuts and never adds zeros. With 681 extra bytes the file ends 9 bytes into a
        // twelfth frame.
        data.resize(10 * 672 + c.extraBytes);
        WriteFile(file, data);
        if (!c.index.empty())
            WriteFile(file + ".frx", c.index);
        // In the last case the changed byte is the fifth of record 7, which adds 4294967296 to its
        // offset of 4704 and puts it far beyond the end of the file.
        if (c.Damage) {
            Bytes idx = ReadFile(file + ".frx");
            c.Damage(idx);
            WriteFile(file + ".frx", idx);
        }
        TAudioFrameList again;
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        EXPECT_EQ(audio.BuildAudioIndex(&again, nullptr), c.expected);
        if (c.expected == 0) {
            // A leftover shorter than a frame leaves the list as it was, with the end still at
            // 6720.
            EXPECT_EQ(again, first);
        } else {
            // The end is the last whole multiple of 672. With 682 extra bytes the file has 7402
            // bytes, and 7402 / 672 x 672 in whole numbers is 7392.
            EXPECT_EQ(again.back().Offset, static_cast<int64_t>(data.size() / 672 * 672));
            // The rebuilt index is read back on the next opening.
            TAudioFrameList third;
            TMpegAudio reopened;
            ASSERT_EQ(reopened.Open(file), 0);
            // Shows that a rejected index was really replaced on disk, or the next opening would
            // have to scan again.
            EXPECT_EQ(reopened.BuildAudioIndex(&third, nullptr), 0);
            EXPECT_EQ(third, again);
        }
    }
}

// Any single damaged bit of a small audio index: the list comes out as the stream gives it.
TEST(MpegAudio, RandomlyDamagedIndexIsNeverTaken)
{
    TTempDir dir;
    const std::string file = dir.Path("a.mp2");
    WriteFile(file, Repeat(Mp2Frame(), 14));
    TAudioFrameList good;
    {
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        ASSERT_EQ(audio.BuildAudioIndex(&good, nullptr), 1);
    }
    const Bytes goodIndex = ReadFile(file + ".frx");
    // A fixed seed, used through plain remainders instead of a library distribution, gives the
    // same sequence of damage on each run.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        // Starts from the good index in each round, so exactly one bit differs however the round
        // before left the file.
        Bytes damaged = goodIndex;
        // Skips the four-byte head, so only the records are hit. With 14 frames the index is 4 +
        // 15 x 8 = 124 bytes and the position lies between 4 and 123.
        const size_t at = 4 + random() % (damaged.size() - 4);
        damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
        WriteFile(file + ".frx", damaged);
        TAudioAnalysis a;
        // ASSERT ends the test at the first wrong round, and the message names the damaged byte.
        ASSERT_EQ(AnalyseAudio(file, false, a), AudioAnalysed) << "byte " << at;
        ASSERT_EQ(a.AudioFrameList, good) << "byte " << at;
    }
}

TEST(MpegAudio, CancelLeavesNoIndexAndNoList)
{
    TTempDir dir;
    const std::string file = dir.Path("a.mp2");
    WriteFile(file, Repeat(Mp2Frame(), 30));
    TMpegAudio audio;
    std::vector<int> kinds;
    int steps = 0;
    // Records which phase starts, so the test can tell whether the cancel came during the scan or
    // during the writing.
    audio.Observer.OnStart = [&](int kind, const std::string&, int64_t) { kinds.push_back(kind); };
    // Returning true asks the reader to stop. The first five calls let it go on and the sixth
    // cancels.
    audio.Observer.OnProgress = [&](int64_t) { return ++steps > 5; };
    ASSERT_EQ(audio.Open(file), 0);
    TAudioFrameList frames;
    EXPECT_EQ(audio.BuildAudioIndex(&frames, nullptr), -5);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(std::filesystem::exists(file + ".frx"));
    // Only the analysis was announced, so the cancel came before any index was begun.
    EXPECT_EQ(kinds, std::vector<int>{ParserAnalysingAudio});

    // Cancelled while writing: the half-written index is removed.
    steps = 0;
    kinds.clear();
    // The limit has to let the scan of 30 frames finish and still run out while the index is
    // written. The phases checked below prove that it does, so a change in how often progress is
    // reported may need another number here. The same reader is used without reopening, so a
    // cancelled build must leave it usable.
    audio.Observer.OnProgress = [&](int64_t) { return ++steps > 40; };
    EXPECT_EQ(audio.BuildAudioIndex(&frames, nullptr), -5);
    EXPECT_FALSE(std::filesystem::exists(file + ".frx"));
    EXPECT_EQ(kinds, (std::vector<int>{ParserAnalysingAudio, ParserWritingIndex}));
}

TEST(MpegAudio, DamagedStreamsKeepTheListSound)
{
    // Random damage to small MP2 and AC-3 streams: whatever the scan makes of them, the frame
    // starts rise, sit on sync words, end within the file, and survive the index round trip.
    std::mt19937 random(20261215);
    TTempDir dir;
    const std::string file = dir.Path("a.bin");
    for (int round = 0; round < 300; ++round) {
        // Odd rounds use AC-3, even rounds MP2 with frames 0, 4, 8 and 12 padded.
        Bytes data;
        for (int i = 0; i < 14; ++i)
            Append(data, round % 2 ? Ac3Frame() : Mp2Frame(i % 4 == 0));
        // Between 0 and 11 changes, so some rounds leave the stream whole.
        const int damage = static_cast<int>(random() % 12);
        for (int d = 0; d < damage; ++d) {
            const size_t at = random() % data.size();
            // The four kinds are one overwritten byte, a removed stretch of up to 899 bytes
            // clamped to the end of the data, up to 39 inserted copies of one byte, and a cut
            // right after the chosen position.
            switch (random() % 4) {
            case 0: data[at] = static_cast<uint8_t>(random()); break;
            case 1: data.erase(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(std::min(data.size(), at + random() % 900))); break;
            case 2: data.insert(data.begin() + static_cast<long>(at), random() % 40, static_cast<uint8_t>(random())); break;
            default: data.resize(at + 1); break;
            }
            // Removing a stretch from position 0 can take everything. The next change computes a
            // remainder by data.size(), which must not be zero.
            if (data.empty())
                data.push_back(0);
        }
        WriteFile(file, data);
        // The file name is shared by all rounds, so the index of the round before has to go or it
        // would be judged against a different stream.
        std::filesystem::remove(file + ".frx");
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << data.size() << " bytes");
        TAudioFrameList frames, again;
        {
            TMpegAudio audio;
            ASSERT_EQ(audio.Open(file), 0);
            TAudioHeader h;
            // The result is ignored because heavy damage may leave no usable header. The call
            // still matters, since the build must work after it whatever it found.
            audio.ReadFirstHeader(h);
            const int rc = audio.BuildAudioIndex(&frames, nullptr);
            // Failure is a permitted outcome here, but it must be complete: no entries and no
            // index file.
            if (rc < 0) {
                EXPECT_TRUE(frames.empty());
                EXPECT_FALSE(std::filesystem::exists(file + ".frx"));
                continue;
            }
        }
        ASSERT_GE(frames.size(), 1u);
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i > 0) {
                // Strictly rising, so a repeated offset, which would mean a frame of no length,
                // fails as well.
                EXPECT_LT(frames[i - 1].Offset, frames[i].Offset);
            }
            // Equality is allowed because the closing entry may be the file size itself.
            EXPECT_LE(frames[i].Offset, static_cast<int64_t>(data.size()));
            // Leaves out the closing entry, which marks an end and need not sit on a sync word.
            if (i + 1 < frames.size()) {
                const size_t at = static_cast<size_t>(frames[i].Offset);
                // Guards the two-byte read below, so a bad offset fails the test instead of
                // reading past the data.
                ASSERT_LT(at + 1, data.size());
                const uint16_t w = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
                // The mask tests the eleven sync bits of MPEG audio, while the AC-3 sync word has
                // to match in full.
                EXPECT_TRUE((w & 0xFFE0) == 0xFFE0 || w == 0x0B77) << "entry " << i;
            }
        }
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        EXPECT_GE(audio.BuildAudioIndex(&again, nullptr), 0);
        // Equal lists are required whether the second call read the index or scanned again.
        EXPECT_EQ(again, frames);
    }
}

TEST(MpegAudio, DurationAsTheEditorCountsIt)
{
    // Eleven entries stand for ten frames, so 10 x 24 = 240 ms and 10 x 26.12 = 261.2 ms. An empty
    // list has no closing entry to subtract and must give 0, not a negative time.
    TAudioFrameList list(11);
    EXPECT_EQ(AudioDurationOf(list, 24.0), 240);
    EXPECT_EQ(AudioDurationOf(list, 1152000.0 / 44100), 261);   // 261.2 truncated
    EXPECT_EQ(AudioDurationOf({}, 24.0), 0);
}

namespace {

// A RIFF/WAVE file from its chunks, each padded to an even length, with its RIFF size.
struct TChunk {
    std::string Id;
    Bytes Body;
    // Signed and wider than the stored field, so that the marker -1 stays distinct from a stored
    // 0xFFFFFFFF.
    int64_t Size = -1;   // the size field as stored; -1: the body's length
};

// Low byte first, as RIFF requires on any host.
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each Id must have exactly four characters, since it is copied as it stands. A chunk may state a
// false size, but the RIFF size is always taken from the bytes really written.
Bytes RiffFile(const std::vector<TChunk>& chunks)
{
    Bytes out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const TChunk& c : chunks) {
        out.insert(out.end(), c.Id.begin(), c.Id.end());
        Put32(out, static_cast<uint32_t>(c.Size < 0 ? static_cast<int64_t>(c.Body.size()) : c.Size));
        out.insert(out.end(), c.Body.begin(), c.Body.end());
        // The pad byte is not counted in the chunk's own size field, only in the RIFF size.
        if (c.Body.size() & 1)
            out.push_back(0);
    }
    // The RIFF size leaves out its own field and the four letters before it, eight bytes in all.
    // It can only be filled in once the chunks are in place.
    const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
    return out;
}

// The body of a "fmt " chunk: plain PCM, or WAVE_FORMAT_EXTENSIBLE with a sub-format GUID whose
// first two bytes are subFormat (1 integer PCM, 3 float).
Bytes FormatBody(uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false, uint16_t subFormat = 1,
                 uint16_t tag = 1)
{
    Bytes f;
    // Bits are rounded up to whole bytes per channel: 24 bits and 6 channels give 3 x 6 = 18.
    const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    Put16(f, extensible ? 0xFFFE : tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    if (extensible) {
        // The length of the extension that follows: 2 bytes of valid bits, 4 of channel mask and
        // 16 of GUID. The body then has 40 bytes instead of 16.
        Put16(f, 22);
        Put16(f, bits);
        Put32(f, 0x3F);
        const uint8_t guid[16] = {static_cast<uint8_t>(subFormat), static_cast<uint8_t>(subFormat >> 8), 0, 0, 0, 0, 0x10, 0,
                                  0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.insert(f.end(), guid, guid + 16);
    }
    return f;
}

} // namespace

TEST(WAVFile, ChunkLayouts)
{
    const Bytes samples(4800, 0x11);   // 25 ms of 48 kHz 16-bit stereo
    const Bytes stereo = FormatBody(2, 48000, 16);
    const Bytes bext(603, 0x20);       // odd: a pad byte follows
    Bytes fact;
    Put32(fact, 1200);
    // The offsets add up from 12 bytes of RIFF head, 8 for each chunk head and the bodies, so the
    // plain file gives 12 + 8 + 16 + 8 = 44. A LIST body of 26 bytes adds 34, and the odd bext
    // body adds 8 + 603 + 1 = 612.
    struct Case {
        const char* name;
        Bytes file;
        bool valid;
        int64_t dataOffset;
        int64_t dataSize;
        uint16_t channels;
    };
    Bytes truncated = RiffFile({{"fmt ", stereo}, {"data", samples}});
    // 4798 sample bytes remain. A stereo 16-bit sample frame has 4, so the usable size is rounded
    // down to 4796.
    truncated.resize(truncated.size() - 2);   // cut inside the last sample frame
    const Case cases[] = {
        {"plain 44-byte header", RiffFile({{"fmt ", stereo}, {"data", samples}}), true, 44, 4800, 2},
        {"LIST chunk before data", RiffFile({{"fmt ", stereo}, {"LIST", Bytes(26, 'x')}, {"data", samples}}), true, 78, 4800, 2},
        {"bext (odd size, padded) and fact before fmt",
         RiffFile({{"bext", bext}, {"fact", fact}, {"fmt ", stereo}, {"data", samples}}), true, 44 + 612 + 12, 4800, 2},
        {"18-byte format chunk", RiffFile({{"fmt ", [&] { Bytes f = stereo; Put16(f, 0); return f; }()}, {"data", samples}}),
         true, 46, 4800, 2},
        {"extensible 24-bit 6 channels", RiffFile({{"fmt ", FormatBody(6, 48000, 24, true)}, {"data", Bytes(1800, 1)}}), true,
         68, 1800, 6},
        {"three channels", RiffFile({{"fmt ", FormatBody(3, 48000, 16)}, {"data", Bytes(600, 1)}}), true, 44, 600, 3},
        {"data size past the end of the file", RiffFile({{"fmt ", stereo}, {"data", samples, 100000}}), true, 44, 4800, 2},
        {"data size unknown (0xFFFFFFFF)", RiffFile({{"fmt ", stereo}, {"data", samples, 0xFFFFFFFF}}), true, 44, 4800, 2},
        {"cut inside a sample frame", truncated, true, 44, 4796, 2},
        {"extensible float", RiffFile({{"fmt ", FormatBody(2, 48000, 32, true, 3)}, {"data", samples}}), false, 0, 0, 0},
        {"float format tag", RiffFile({{"fmt ", FormatBody(2, 48000, 32, false, 1, 3)}, {"data", samples}}), false, 0, 0, 0},
        {"block align does not fit the channels",
         RiffFile({{"fmt ", [&] { Bytes f = stereo; f[12] = 6; return f; }()}, {"data", samples}}), false, 0, 0, 0},
        {"no data chunk", RiffFile({{"fmt ", stereo}, {"LIST", Bytes(26, 'x')}}), false, 0, 0, 0},
        {"no format chunk", RiffFile({{"data", samples}}), false, 0, 0, 0},
        {"not RIFF", Bytes(64, 0), false, 0, 0, 0},
        {"43 bytes", [&] { Bytes b = RiffFile({{"fmt ", stereo}, {"data", {}}}); b.resize(43); return b; }(), false, 0, 0, 0},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.Path("a.wav"), c.file);
        TWAVFile wav;
        EXPECT_EQ(wav.Load(dir.Path("a.wav")), c.valid);
        EXPECT_EQ(wav.Valid, c.valid);
        // For a rejected file the table expects zeros, so offsets or sizes found before the
        // rejection must not remain in the object.
        EXPECT_EQ(wav.DataOffset, c.dataOffset);
        EXPECT_EQ(wav.DataSize, c.dataSize);
        EXPECT_EQ(wav.ChannelMode, c.channels);
        if (c.valid) {
            EXPECT_EQ(wav.SampleRate, 48000u);
            // In seconds: 4800 bytes at 192000 bytes per second are 0.025.
            EXPECT_DOUBLE_EQ(wav.Duration(), static_cast<double>(c.dataSize) / wav.BytesPerSecond);
        } else {
            EXPECT_EQ(wav.Duration(), 0.0);
        }
    }
    TWAVFile wav;
    EXPECT_FALSE(wav.Load(dir.Path("missing.wav")));
    EXPECT_FALSE(wav.Load(dir.Root().string()));
}

TEST(WAVFile, HeaderForWhatIsWrittenAndNoMore)
{
    TTempDir dir;
    // An odd block align (mono 24-bit) makes odd data sizes: the pad byte counts in the RIFF size.
    for (const Bytes& format : {FormatBody(2, 48000, 16), FormatBody(1, 44100, 24), FormatBody(6, 48000, 24, true)}) {
        // 36 data bytes are a whole number of sample frames in all three formats, whose frames
        // have 4, 3 and 18 bytes.
        WriteFile(dir.Path("src.wav"), RiffFile({{"LIST", Bytes(10, 'x')}, {"fmt ", format}, {"data", Bytes(36, 0)}}));
        TWAVFile src;
        ASSERT_TRUE(src.Load(dir.Path("src.wav")));
        // Seven is odd, so the mono 24-bit format gives 3 x 7 = 21 bytes and needs a pad byte,
        // while the others come out even.
        const uint32_t size = src.BytesPerSample * 7u;
        Bytes file = src.HeaderFor(size);
        ASSERT_FALSE(file.empty());
        // The header is followed by the samples and the pad byte, so the file on disk has exactly
        // the length the header was made for.
        file.resize(file.size() + size + (size & 1), 0);
        WriteFile(dir.Path("out.wav"), file);
        TWAVFile out;
        ASSERT_TRUE(out.Load(dir.Path("out.wav")));
        EXPECT_EQ(out.DataSize, static_cast<int64_t>(size));
        // Compares the size stated in the header with the real file. For the 21-byte case it only
        // fits if the pad byte was counted.
        EXPECT_EQ(out.RiffSize, file.size() - 8);
        EXPECT_EQ(out.FormatChunk, src.FormatChunk);
        EXPECT_EQ(out.Extensible, src.Extensible);
    }
    TWAVFile src;
    // The file still holds the last format of the loop, six channels of 24 bits with the
    // extensible chunk.
    ASSERT_TRUE(src.Load(dir.Path("src.wav")));
    // The largest even data size a header can describe, then the next one.
    const uint64_t room = (TWAVFile::MaxRiffSize - (src.HeaderFor(0).size() - 8)) & ~uint64_t{1};
    EXPECT_FALSE(src.HeaderFor(room).empty());
    // Two bytes more is the next even size, and the refusal is an empty header.
    EXPECT_TRUE(src.HeaderFor(room + 2).empty());
    // 5 GiB cut down to 32 bits would look like a harmless 1 GiB, so the limit must be checked on
    // the full 64-bit value.
    EXPECT_TRUE(src.HeaderFor(uint64_t{5} << 30).empty());
}

// ---------------------------------------------------------------------------------------------
// Cross-checks against ffprobe on files made by ffmpeg.

namespace {

// Gives one byte position per packet, in file order, with no entry for the end. A line that does
// not begin with a number makes stoll throw, which fails the test.
std::vector<int64_t> ProbePacketPositions(const std::string& file)
{
    const std::string out =
        Run("ffprobe -v error -select_streams a:0 -show_entries packet=pos -of csv=p=0 " + Quote(file));
    std::vector<int64_t> pos;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            pos.push_back(std::stoll(line));
    }
    return pos;
}

std::string Probe(const std::string& file, const std::string& entry)
{
    std::string v = Run("ffprobe -v error -select_streams a:0 -show_entries " + entry + " -of csv=p=0 " + Quote(file));
    // The line end has to go, because callers compare the text directly with std::to_string
    // output.
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

} // namespace

namespace {

const char* const Mp2ToneArgs = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -c:a mp2 -b:a 224k";
const char* const Ac3ToneArgs = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -c:a ac3 -b:a 448k";

// A copy of an encoder fixture in dir, free to change.
std::string CopyOfFixture(const TTempDir& dir, const char* name, const char* args)
{
    const std::string file = dir.Path(name);
    // The tests write an index beside the audio or damage it, so working on the fixture itself
    // would spoil it for the next user.
    std::filesystem::copy_file(MakeFixture(name, args), file);
    return file;
}

} // namespace

TEST(MpegAudioCrossCheck, FramesAndParametersMatchFfprobe)
{
    struct Case {
        const char* name;
        const char* args;
        uint8_t type;
        uint16_t bitRate;
    };
    // The MP3 case turns off the Xing frame. It has a normal frame header but carries information
    // instead of sound, so a scan by headers and ffprobe's packet list could differ by one.
    const Case cases[] = {
        {"tone-224k.mp2", Mp2ToneArgs, AudioMpeg, 224},
        {"tone-128k.mp3",
         "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -c:a libmp3lame -b:a 128k -write_xing 0", AudioMpeg,
         128},
        {"tone-448k.ac3", Ac3ToneArgs, AudioAc3, 448},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string file = CopyOfFixture(dir, c.name, c.args);
        TMpegAudio audio;
        ASSERT_EQ(audio.Open(file), 0);
        TAudioHeader h;
        ASSERT_EQ(audio.ReadFirstHeader(h), 0);
        TAudioFrameList frames;
        // The copy sits in a new directory with no index, so 1 shows that the list compared below
        // comes from a scan.
        ASSERT_EQ(audio.BuildAudioIndex(&frames, nullptr), 1);

        const std::vector<int64_t> probed = ProbePacketPositions(file);
        // Two empty lists would compare equal, so a probe that printed nothing must fail here.
        ASSERT_FALSE(probed.empty());
        std::vector<int64_t> ours = Offsets(frames);
        ours.pop_back();   // the end entry
        EXPECT_EQ(ours, probed);
        EXPECT_EQ(h.StreamType, c.type);
        EXPECT_EQ(std::to_string(h.SampleRate), Probe(file, "stream=sample_rate"));
        EXPECT_EQ(h.BitRate, c.bitRate);
        // The header gives kbit/s and ffprobe bit/s.
        EXPECT_EQ(std::to_string(h.BitRate * 1000), Probe(file, "stream=bit_rate"));
        // The editor's duration against the sum of ffprobe's packet durations.
        const std::string durations = fwtest::Run("ffprobe -v error -select_streams a:0 -show_entries packet=duration_time "
                                          "-of csv=p=0 " + Quote(file));
        double total = 0;
        std::istringstream in(durations);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                total += std::stod(line);
        // ffprobe's seconds are turned into milliseconds. The tolerance of 1 ms covers the
        // truncation to whole milliseconds and the rounding in the printed packet times.
        EXPECT_NEAR(AudioDurationOf(frames, h.FrameTime), total * 1000, 1.0);
    }
}

TEST(MpegAudioCrossCheck, WavMatchesFfprobe)
{
    // -bitexact leaves out the "LIST" chunk ffmpeg would otherwise put before "data".
    const std::string file = MakeFixture(
        "tone-s16.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2.5 -ac 2 -c:a pcm_s16le -bitexact");
    TWAVFile wav;
    ASSERT_TRUE(wav.Load(file));
    EXPECT_EQ(std::to_string(wav.SampleRate), Probe(file, "stream=sample_rate"));
    EXPECT_EQ(std::to_string(wav.ChannelMode), Probe(file, "stream=channels"));
    // The WAV reader counts bytes per second, so it takes a factor of 8 to match ffprobe's bit
    // rate.
    EXPECT_EQ(std::to_string(wav.BytesPerSecond * 8), Probe(file, "stream=bit_rate"));
    EXPECT_NEAR(wav.Duration(), std::stod(Probe(file, "stream=duration")), 0.001);

    // ffmpeg's usual output (a LIST chunk before the data) and WAVE_FORMAT_EXTENSIBLE, which
    // ffmpeg writes for more than two channels or more than 16 bits.
    const struct {
        const char* name;
        const char* args;
        bool extensible;
    } more[] = {
        {"tone-tagged.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -c:a pcm_s16le", false},
        {"tone-51-s24.wav",
         "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -ac 6 -c:a pcm_s24le -rf64 never",
         true},
    };
    for (const auto& c : more) {
        SCOPED_TRACE(c.name);
        const std::string f = MakeFixture(c.name, c.args);
        // The same object is loaded again for each file, so Load must replace what the file before
        // left in it.
        ASSERT_TRUE(wav.Load(f));
        EXPECT_EQ(wav.Extensible, c.extensible);
        EXPECT_EQ(std::to_string(wav.ChannelMode), Probe(f, "stream=channels"));
        EXPECT_EQ(std::to_string(wav.SampleRate), Probe(f, "stream=sample_rate"));
        EXPECT_NEAR(wav.Duration(), std::stod(Probe(f, "stream=duration")), 0.001);
        // Nothing follows the samples in these files, so the data must reach exactly to the end.
        // An offset that missed the LIST chunk or the longer format chunk would break the sum.
        EXPECT_EQ(wav.DataOffset + wav.DataSize, static_cast<int64_t>(std::filesystem::file_size(f)));
    }
}

// ffmpeg's MP2 and AC-3 with the headers of the second and third frames damaged: every frame of
// the undamaged file is still listed, from the same first frame.
TEST(MpegAudioCrossCheck, DamagedHeadersOnEncoderOutput)
{
    struct Case {
        const char* name;
        const char* args;
        void (*damage)(Bytes& data, size_t at);
    };
    // Both changes only set bits, so the sync word, the sample rate bits and the real frame length
    // stay as they were. The AC-3 size codes end at 37, which makes 63 invalid.
    const Case cases[] = {
        {"tone-224k.mp2", Mp2ToneArgs, [](Bytes& d, size_t at) { d[at + 2] |= 0xF0; }},   // bit rate index 15
        {"tone-448k.ac3", Ac3ToneArgs, [](Bytes& d, size_t at) { d[at + 4] |= 0x3F; }},   // frame size code 63
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string file = CopyOfFixture(dir, c.name, c.args);
        const TScan clean = Scan(file);
        // Makes sure that entries 1 and 2 exist before they are used as positions, with plenty of
        // undamaged frames behind them.
        ASSERT_GT(clean.Frames.size(), 20u);
        Bytes data = ReadFile(file);
        // The positions come from the scan of the untouched copy, since encoder frames need not
        // all have the same length.
        c.damage(data, static_cast<size_t>(clean.Frames[1].Offset));
        c.damage(data, static_cast<size_t>(clean.Frames[2].Offset));
        WriteFile(file, data);
        const TScan damaged = Scan(file);
        EXPECT_EQ(damaged.Header.Offset, clean.Header.Offset);
        // Compares the complete lists, so a damaged frame may be neither dropped nor merged with
        // the one before it, and the end must not move.
        EXPECT_EQ(Offsets(damaged.Frames), Offsets(clean.Frames));
    }
}
