// WAV headers that claim more than the file holds (found by the WAV fuzz target): the duration
// of an opened WAV file is never negative.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "stream/AudioAnalysis.h"

using namespace fwtest;

namespace {

// Builds a 44-byte header for mono 16-bit PCM, low byte first, and follows it with 16 bytes of
// data whatever dataSize claims. The arguments are not checked against each other, so a test can
// make them contradict.
Bytes WavHeader(uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign, uint32_t dataSize)
{
    Bytes h = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
    for (uint32_t v : {rate, bytesPerSecond})
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    h.insert(h.end(), {static_cast<uint8_t>(blockAlign), static_cast<uint8_t>(blockAlign >> 8), 16, 0});
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    for (int i = 0; i < 4; ++i)
        h.push_back(static_cast<uint8_t>(dataSize >> (8 * i)));
    h.insert(h.end(), 16, 0x11);
    return h;
}

TEST(WavDuration, HugeClaimedDataGivesNoNegativeDuration)
{
    struct TCase {
        const char* Name;
        Bytes Header;
    };
    // The first two sizes have their top bit set and would turn negative in a signed 32-bit
    // integer: 0xFFFFFFFF becomes -1. The last case has a byte rate of zero, which cannot serve as
    // a divisor.
    const TCase cases[] = {
        {"4 GB at 8 bytes per second", WavHeader(64, 8, 1, 0xF0F121F4u)},
        {"4 GB at 1 byte per second", WavHeader(1, 1, 1, 0xFFFFFFFFu)},
        {"no bytes per second", WavHeader(8000, 0, 2, 1000)},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir.Path("claim.wav"), c.Header);
        fw::TAudioAnalysis out;
        // Refusing the file is an accepted outcome too, so the duration is checked only after a
        // successful analysis.
        if (fw::AnalyseAudio(dir.Path("claim.wav"), false, out) == fw::AudioAnalysed)
            EXPECT_GE(out.AudioDuration, 0);
    }
}

} // namespace
