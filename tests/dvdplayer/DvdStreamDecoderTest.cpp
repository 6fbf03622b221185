// The DVD player's stream decoder on program streams shaped like DVD VOBs: each audio coding a
// DVD carries decodes to 48 kHz stereo, only the chosen stream is heard, and pictures come out in
// order with their times.

#include <gtest/gtest.h>

#include <climits>

#include <cmath>

#include "TestSupport.h"
#include "dvdplayer/DvdStreamDecoder.h"

namespace {

using namespace fw;

struct TAudioCase {
    const char* Name;
    const char* Codec;
    TDvdAudioCoding Coding;
};

class DvdStreamDecoderAudio : public ::testing::TestWithParam<TAudioCase> {};

// Two seconds of PAL DVD video (16:9) with a 440 Hz tone as stream 0 and silence as stream 1.
std::string TwoStreams(const TAudioCase& c)
{
    return fwtest::MakeFixture(std::string("dvd-sound-") + c.Name + ".mpg",
                               "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                               "-f lavfi -i anullsrc=r=48000:cl=stereo -map 0:v -map 1:a -map 2:a -t 2 -target pal-dvd -aspect 16:9 "
                               "-c:a " + std::string(c.Codec) + " -b:a 192k -ar 48000 -ac 2");
}

double Loudness(const std::deque<TDvdSound>& sounds)
{
    double sum = 0;
    size_t n = 0;
    for (const TDvdSound& s : sounds) {
        for (int16_t v : s.Samples)
            sum += double(v) * v;
        n += s.Samples.size();
    }
    return n ? std::sqrt(sum / n) : 0;
}

TEST_P(DvdStreamDecoderAudio, TheChosenStreamDecodesToStereoAt48kHz)
{
    const auto bytes = fwtest::ReadFile(TwoStreams(GetParam()));
    for (int stream : {0, 1}) {
        TDvdStreamDecoder d;
        d.SelectAudio(stream);
        d.Feed(bytes.data(), int(bytes.size() / 2048), 0);
        d.DecodePending(INT_MAX);
        EXPECT_EQ(d.AudioCoding(), GetParam().Coding);
        // Two seconds, give or take the frame the encoder pads or holds back.
        EXPECT_NEAR(double(d.SamplesDecoded()), 2 * 48000.0, 4800.0) << "stream " << stream;
        if (stream == 0)
            EXPECT_GT(Loudness(d.Sounds()), 1000.0);
        else
            EXPECT_LT(Loudness(d.Sounds()), 10.0);
        EXPECT_EQ(d.Errors(), 0);
        // Times run on without gaps or overlaps bigger than a packet (ffmpeg's LPCM packets'
        // times wander by that much).
        for (size_t i = 1; i < d.Sounds().size(); ++i) {
            const TDvdSound& a = d.Sounds()[i - 1];
            const int64_t end = a.DueMs + int64_t(a.Samples.size() / 2) * 1000 / 48000;
            EXPECT_NEAR(double(d.Sounds()[i].DueMs), double(end), 11.0) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, DvdStreamDecoderAudio,
                         ::testing::Values(TAudioCase{"ac3", "ac3", TDvdAudioCoding::Ac3}, TAudioCase{"mp2", "mp2", TDvdAudioCoding::Mpeg},
                                           TAudioCase{"lpcm", "pcm_s16be", TDvdAudioCoding::Lpcm}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DvdStreamDecoder, EveryPictureComesOutAndDamageCostsOnlyPictures)
{
    const auto bytes = fwtest::ReadFile(TwoStreams({"mp2", "mp2", TDvdAudioCoding::Mpeg}));
    TDvdStreamDecoder d;
    d.Feed(bytes.data(), int(bytes.size() / 2048), 0);
    d.DecodePending(INT_MAX);
    d.Drain();
    ASSERT_EQ(d.Pictures().size(), 50u);
    EXPECT_EQ(d.PicturesDecoded(), 50u);
    EXPECT_EQ(d.Pictures().front().Width, 720);
    EXPECT_NEAR(d.Pictures().front().DisplayAspect, 16.0 / 9.0, 0.01);
    // A damaged stretch (every byte of a few packs flipped) costs pictures, never the decoder.
    auto damaged = bytes;
    for (size_t i = 40 * 2048; i < 44 * 2048; ++i)
        damaged[i] ^= 0x5A;
    TDvdStreamDecoder e;
    e.SelectAudio(0);
    e.Feed(damaged.data(), int(damaged.size() / 2048), 0);
    e.DecodePending(INT_MAX);
    e.Drain();
    EXPECT_GT(e.Pictures().size(), 40u);
}

TEST(DvdStreamDecoder, PicturesLargerThanDvdVideoAreDamage)
{
    // A sequence header can claim up to 16383 x 16383 pixels: a gigabyte a picture, 64 of them
    // queued. The player takes nothing larger than DVD-Video's 720 x 576.
    struct TCase {
        const char* Size;
        size_t Pictures;
    } cases[] = {{"720x576", 10}, {"352x288", 10}, {"1440x576", 0}, {"720x1152", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Size);
        const auto bytes = fwtest::ReadFile(fwtest::MakeFixture(
            std::string("dvd-picture-") + c.Size + ".vob",
            std::string("-f lavfi -i testsrc=size=") + c.Size + ":rate=25 -t 0.4 -c:v mpeg2video -g 5 -f vob"));
        TDvdStreamDecoder d;
        d.Feed(bytes.data(), int(bytes.size() / 2048), 0);
        d.Drain();
        EXPECT_EQ(d.Pictures().size(), c.Pictures);
        if (c.Pictures == 0)
            EXPECT_GE(d.Errors(), 10);
        for (const TDvdPicture& p : d.Pictures())
            EXPECT_EQ(p.Rgb.size(), size_t(p.Width) * p.Height * 4);
    }
}

} // namespace

// A pack holding a video packet and an LPCM packet, built here. The video packet's length may be
// damaged to run past the pack's end: the search for the next start code goes on after the video
// packet's start code and still finds the sound.
TEST(DvdStreamDecoder, APacketDamagedInAPackCostsOnlyItself)
{
    auto pack = [](int videoLength) {
        std::vector<uint8_t> b = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
        const std::vector<uint8_t> video = {0x00, 0x00, 0x01, 0xE0, uint8_t(videoLength >> 8), uint8_t(videoLength),
                                            0x81, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        b.insert(b.end(), video.begin(), video.end());
        const int samples = 1000; // 250 stereo frames of 16 bits at 48 kHz
        const int length = 3 + 7 + samples;
        const std::vector<uint8_t> lpcm = {0x00, 0x00, 0x01, 0xBD, uint8_t(length >> 8), uint8_t(length), 0x81, 0x00, 0x00,
                                           0xA0, 0x01, 0x00, 0x04, 0x00, 0x01, 0x80};
        b.insert(b.end(), lpcm.begin(), lpcm.end());
        for (int i = 0; i < samples; ++i)
            b.push_back(uint8_t(i % 2 ? 0x40 : 0x10));
        const int rest = 2048 - int(b.size()) - 6;
        const std::vector<uint8_t> padding = {0x00, 0x00, 0x01, 0xBE, uint8_t(rest >> 8), uint8_t(rest)};
        b.insert(b.end(), padding.begin(), padding.end());
        b.resize(2048, 0xFF);
        return b;
    };
    for (int videoLength : {8, 0xFFFF}) {
        SCOPED_TRACE(videoLength);
        const std::vector<uint8_t> bytes = pack(videoLength);
        TDvdStreamDecoder d;
        d.SelectAudio(0);
        d.Feed(bytes.data(), 1, 0);
        d.Drain();
        EXPECT_EQ(d.AudioCoding(), TDvdAudioCoding::Lpcm);
        EXPECT_EQ(d.SamplesDecoded(), 250u);
    }
}
