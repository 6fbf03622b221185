// Program streams with several audio streams, as DVD titles have them: the streams chosen by
// track number or stream id, each written to a file named by its number and language, equal to
// ffmpeg's stream copy of that stream.

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <map>

#include "TestSupport.h"
#include "demux/DeMux.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// MPEG-2 video with AC-3 0x80, MPEG audio 0xC0, AC-3 0x81 and LPCM 0xA0.
std::string FourTracks()
{
    return MakeFixture("vob-four-tracks.vob",
                       "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-f lavfi -i sine=frequency=660:sample_rate=48000 -f lavfi -i sine=frequency=990:sample_rate=48000 "
                       "-f lavfi -i sine=frequency=220:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a "
                       "-c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -c:a:2 ac3 -c:a:3 pcm_dvd -f vob");
}

} // namespace

// ffmpeg numbers the streams of each kind from 0, so AC-3 0x80, MPEG audio 0xC0 and LPCM 0xA0 sit
// side by side: without a disc's numbering the tracks count in the order the streams are first
// met (0x80, 0xC0, 0x81, 0xA0 here), so that no two files share a number; with it (a DVD title
// read with its IFO) a track is the stream's number of its kind.
TEST(StreamChoice, TracksChosenByNumberOrStreamId)
{
    const std::string input = FourTracks();
    struct TCase {
        bool Disc;
        std::vector<int32_t> Audio;
        int32_t Expected;
        std::map<std::string, int> Files; // name behind the base -> ffmpeg's id of the stream (0: LPCM)
    };
    const int32_t video = DEMUX_MPEG2_VIDEO;
    const std::vector<TCase> cases = {
        {false,
         {DEMUX_ALL_AUDIO},
         video | DEMUX_AC3_AUDIO | DEMUX_MPEG_AUDIO | DEMUX_LPCM_AUDIO,
         {{"_a1_en.ac3", 0x80}, {"_a2_fr.mpa", 0x1C0}, {"_a3.ac3", 0x81}, {"_a4.wav", 0}}},
        {false, {2}, video | DEMUX_MPEG_AUDIO, {{"_a2_fr.mpa", 0x1C0}}},
        {false, {4, 3}, video | DEMUX_AC3_AUDIO | DEMUX_LPCM_AUDIO, {{"_a3.ac3", 0x81}, {"_a4.wav", 0}}},
        {false, {0xC0, 0x81}, video | DEMUX_AC3_AUDIO | DEMUX_MPEG_AUDIO, {{"_a2_fr.mpa", 0x1C0}, {"_a3.ac3", 0x81}}},
        {false,
         {0x80, 0xC0, 0x81},
         video | DEMUX_AC3_AUDIO | DEMUX_MPEG_AUDIO,
         {{"_a1_en.ac3", 0x80}, {"_a2_fr.mpa", 0x1C0}, {"_a3.ac3", 0x81}}},
        {false, {7}, video, {}}, // a track the stream does not hold: video alone
        {true, {2}, video | DEMUX_AC3_AUDIO, {{"_a2_fr.ac3", 0x81}}},
        {true, {0x80, 0x81}, video | DEMUX_AC3_AUDIO, {{"_a1_en.ac3", 0x80}, {"_a2_fr.ac3", 0x81}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Audio) + (c.Disc ? " disc numbers" : ""));
        TTempDir dir;
        DeMuxPsOptions options = {};
        options.DiscNumbers = c.Disc ? 1 : 0;
        options.AudioCount = c.Audio.size() == 1 && c.Audio[0] == DEMUX_ALL_AUDIO ? DEMUX_ALL_AUDIO
                                                                                  : static_cast<int32_t>(c.Audio.size());
        for (size_t i = 0; i < c.Audio.size(); ++i)
            options.Audio[i] = c.Audio[i];
        std::strcpy(options.Languages[0], "en");
        std::strcpy(options.Languages[1], "fr");
        DeMuxPsInfo info;
        const std::string base = dir.Path("title");
        ASSERT_EQ(DeMultiplexStreams(input.c_str(), base.c_str(), &options, &info, nullptr, nullptr, nullptr),
                  c.Expected);
        std::vector<std::string> expected = {"title.m2v"}, made;
        for (const auto& [name, id] : c.Files)
            expected.push_back("title" + name);
        for (const auto& e : fs::directory_iterator(dir.Root()))
            made.push_back(e.path().filename().string());
        std::sort(expected.begin(), expected.end());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, expected);
        int reported = 0;
        for (int k = 0; k < info.TrackCount; ++k)
            reported += info.Tracks[k].Output[0] ? 1 : 0;
        EXPECT_EQ(reported, static_cast<int>(c.Files.size()));

        EXPECT_TRUE(ReadFile(base + ".m2v") == FfmpegCopy(dir, input, 0x1E0, "mpeg2video"));
        for (const auto& [name, id] : c.Files) {
            SCOPED_TRACE(name);
            if (id == 0) {
                // The LPCM track as a WAV file of 16-bit mono at 48 kHz, its samples those of
                // ffmpeg's decoding of the stream.
                const std::string probe = fwtest::Run("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate "
                                                      "-of csv=p=0 " + Quote(base + name));
                EXPECT_EQ(probe, "pcm_s16le,48000,1\n");
                const std::string raw = dir.Path("ref.s16");
                fwtest::Run("ffmpeg -nostdin -y -v error -i " + Quote(input) + " -map 0:i:0xa0 -f s16le " + Quote(raw));
                const Bytes wav = ReadFile(base + name);
                ASSERT_GT(wav.size(), 44u);
                EXPECT_TRUE(Bytes(wav.begin() + 44, wav.end()) == ReadFile(raw));
                continue;
            }
            const std::string format = name.substr(name.size() - 3) == "mpa" ? "mp2" : "ac3";
            EXPECT_TRUE(ReadFile(base + name) == FfmpegCopy(dir, input, id, format));
        }
    }
}

// Without a choice the pass is DeMultiplexEx's, byte for byte and name for name.
TEST(StreamChoice, NoChoiceIsTheDefaultPass)
{
    const std::string input = FourTracks();
    TTempDir dir;
    DeMuxPsOptions options = {};
    DeMuxPsInfo info;
    const int32_t r = DeMultiplexStreams(input.c_str(), dir.Path("a").c_str(), &options, &info, nullptr, nullptr, nullptr);
    const int32_t d = DeMultiplexEx(input.c_str(), dir.Path("b").c_str(), nullptr, nullptr);
    EXPECT_EQ(r, d);
    EXPECT_EQ(info.TrackCount, 0);
    EXPECT_TRUE(ReadFile(dir.Path("a.m2v")) == ReadFile(dir.Path("b.m2v")));
    EXPECT_TRUE(ReadFile(dir.Path("a.ac3")) == ReadFile(dir.Path("b.ac3")));
}

// The listing made before a pass, to ask which stream to take: the streams of the first
// megabytes in the order first met, numbered as the pass numbers them, and each one's id takes
// that stream under that number.
TEST(StreamChoice, ListingBeforeThePassNamesTheStreamsAsThePassDoes)
{
    const std::string input = FourTracks();
    DeMuxPsListing listing;
    ASSERT_EQ(DeMuxProbeStreams(input.c_str(), 1 << 20, &listing), 0);
    struct TRow {
        int32_t Id;
        int32_t Kind;
        std::string Codec;
    };
    const std::vector<TRow> expected = {{0x80, DEMUX_KIND_AC3, "AC-3"},
                                        {0xC0, DEMUX_KIND_MPEG_AUDIO, "MPEG audio"},
                                        {0x81, DEMUX_KIND_AC3, "AC-3"},
                                        {0xA0, DEMUX_KIND_LPCM, "LPCM"}};
    ASSERT_EQ(listing.StreamCount, static_cast<int32_t>(expected.size()));
    for (int k = 0; k < listing.StreamCount; ++k) {
        SCOPED_TRACE(k);
        const DeMuxPsStream& s = listing.Streams[k];
        EXPECT_EQ(s.Id, expected[size_t(k)].Id);
        EXPECT_EQ(s.Kind, expected[size_t(k)].Kind);
        EXPECT_EQ(s.Codec, expected[size_t(k)].Codec);
        EXPECT_EQ(s.Track, k + 1);
        EXPECT_EQ(s.StreamId, s.Id >= 0xC0 ? s.Id : 0xBD);

        TTempDir dir;
        DeMuxPsOptions options = {};
        options.AudioCount = 1;
        options.Audio[0] = s.Id;
        DeMuxPsInfo info;
        ASSERT_GT(DeMultiplexStreams(input.c_str(), dir.Path("t").c_str(), &options, &info, nullptr, nullptr, nullptr),
                  0);
        ASSERT_EQ(info.TrackCount, 1);
        EXPECT_EQ(info.Tracks[0].Track, s.Track);
    }
    // Not a program stream, and no file at all.
    TTempDir dir;
    WriteFile(dir.Path("plain.m2v"), Bytes{0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13});
    EXPECT_EQ(DeMuxProbeStreams(dir.Path("plain.m2v").c_str(), 0, &listing), DEMUX_NO_PACK_START);
    EXPECT_EQ(listing.StreamCount, 0);
    EXPECT_EQ(DeMuxProbeStreams(dir.Path("missing.vob").c_str(), 0, &listing), DEMUX_INPUT_ERROR);
}
