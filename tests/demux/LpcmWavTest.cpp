// LPCM audio of a program stream becomes a WAV file that Framewright and ffprobe open at the
// stream's rate, channels and word length, with every sample equal to ffmpeg's decoding of the
// LPCM stream. Twenty-bit streams are built here (ffmpeg writes only 16 and 24 bits).

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "PsBuilder.h"
#include "TestSupport.h"
#include "demux/DeMux.h"
#include "stream/WAVfile.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

struct TCase {
    const char* Name;
    int Bits;
    int Channels;
    int Rate;
    bool Synthetic; // built here; otherwise made by ffmpeg's pcm_dvd encoder
};

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A program stream with a few video packets and LPCM packets of the given format whose sample
// bytes run through every value; packet sizes are not multiples of the sample block, so blocks
// span packets.
Bytes SyntheticLpcmStream(int bits, int channels, int rate)
{
    const uint8_t rateCode = rate == 96000 ? 1 : 0;
    const uint8_t format = static_cast<uint8_t>(((bits - 16) / 4) << 6 | rateCode << 4 | (channels - 1));
    TPsBuilder ps;
    TPsBuilder::TPes2 noPts;
    noPts.Pts = false;
    uint32_t x = 12345;
    for (int pack = 0; pack < 40; ++pack) {
        ps.Pack2().Pes2(0xE0, Payload(200, static_cast<uint8_t>(pack)), pack ? noPts : TPsBuilder::TPes2{});
        Bytes body = {0xA0, 0x01, 0x00, 0x04, 0x00, format, 0x80};
        for (int i = 0; i < 1997; ++i) {
            x = x * 1103515245u + 12345u;
            body.push_back(static_cast<uint8_t>(x >> 16));
        }
        ps.Pes2(0xBD, body, pack ? noPts : TPsBuilder::TPes2{});
    }
    return ps.End().Data;
}

std::string MakeStream(const TCase& c, const TTempDir& dir)
{
    if (c.Synthetic) {
        const std::string path = dir.Path(std::string(c.Name) + ".vob");
        WriteFile(path, SyntheticLpcmStream(c.Bits, c.Channels, c.Rate));
        return path;
    }
    std::ostringstream args;
    args << "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=" << c.Rate
         << " -t 2 -c:v mpeg2video -c:a pcm_dvd -sample_fmt " << (c.Bits == 16 ? "s16" : "s32") << " -ar " << c.Rate
         << " -ac " << c.Channels << " -f vob";
    return MakeFixture(std::string("lpcm-") + c.Name + ".vob", args.str());
}

std::string Probe(const std::string& file, const char* entry)
{
    std::string out = fwtest::Run("ffprobe -v error -select_streams a:0 -show_entries stream=" + std::string(entry) +
                                  " -of csv=p=0 " + Quote(file) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ','))
        out.pop_back();
    return out;
}

// ffmpeg's decoding of the first audio stream as 32-bit samples.
Bytes Decode(const std::string& file, const std::string& out)
{
    int status = 0;
    const std::string err = fwtest::Run("ffmpeg -nostdin -y -v error -i " + Quote(file) +
                                            " -map 0:a:0 -c:a pcm_s32le -f s32le " + Quote(out) + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << err;
    return ReadFile(out);
}

class LpcmWav : public ::testing::TestWithParam<TCase> {};

TEST_P(LpcmWav, OpensAtTheStreamsFormatWithFfmpegsSamples)
{
    const TCase& c = GetParam();
    TTempDir dir;
    const std::string input = MakeStream(c, dir);
    const std::string base = dir.Path("out");
    ASSERT_EQ(DeMultiplexEx(input.c_str(), base.c_str(), nullptr, nullptr), DEMUX_MPEG2_VIDEO | DEMUX_LPCM_AUDIO);
    const std::string wav = base + ".wav";

    EXPECT_EQ(Probe(wav, "codec_name"), c.Bits == 16 ? "pcm_s16le" : "pcm_s24le");
    EXPECT_EQ(Probe(wav, "sample_rate"), std::to_string(c.Rate));
    EXPECT_EQ(Probe(wav, "channels"), std::to_string(c.Channels));
    // ffprobe gives the container: 20-bit samples travel in three bytes, as 24-bit ones do.
    EXPECT_EQ(Probe(wav, "bits_per_sample"), c.Bits == 16 ? "16" : "24");

    const Bytes reference = Decode(input, dir.Path("ref.raw"));
    ASSERT_GT(reference.size(), 20000u);
    EXPECT_TRUE(Decode(wav, dir.Path("ours.raw")) == reference) << "samples differ from ffmpeg's decoding";

    // The header tells the word length: for more than two channels in WAVE_FORMAT_EXTENSIBLE's
    // significant bits; Framewright's own reader takes mono and stereo files.
    if (c.Channels > 2) {
        const Bytes head = ReadFile(wav);
        ASSERT_GT(head.size(), 68u);
        EXPECT_EQ(head[20] | head[21] << 8, 0xFFFE);
        EXPECT_EQ(head[38], c.Bits);
    } else {
        fw::TWAVFile header;
        ASSERT_TRUE(header.Load(wav));
        EXPECT_EQ(header.ChannelMode, c.Channels);
        EXPECT_EQ(header.SampleRate, static_cast<uint32_t>(c.Rate));
        EXPECT_EQ(header.BitsPerSample, c.Bits);
        EXPECT_EQ(header.DataSize, fs::file_size(wav) - header.DataOffset - (header.DataSize & 1));
        EXPECT_EQ(header.RiffSize, fs::file_size(wav) - 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LpcmWav,
                         ::testing::Values(TCase{"s16_stereo_48k", 16, 2, 48000, false},
                                           TCase{"s24_mono_96k", 24, 1, 96000, false},
                                           TCase{"s16_6ch_48k", 16, 6, 48000, false},
                                           TCase{"s24_stereo_48k", 24, 2, 48000, true},
                                           TCase{"s20_stereo_48k", 20, 2, 48000, true},
                                           TCase{"s20_mono_48k", 20, 1, 48000, true},
                                           TCase{"s20_6ch_96k", 20, 6, 96000, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
