// libFuzzer target (scripts/fuzz.sh): the DVD player's stream decoder on the blocks of a VOB, as
// the player hands them over: a VOBU's packs at a time, part decoded tick by tick, then drained.
//   byte 0     the audio stream chosen (0 to 7; 8 none) and byte 1 the sub-picture stream (0 to
//              31; more: none)
//   the rest   the packs, 2048 bytes each (the last one padded with zeroes)
// Every picture is at most DVD-Video's size and has the bytes that size holds; every sound is
// whole stereo frames.

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "dvdplayer/DvdStreamDecoder.h"

using fwfuzz::Check;

namespace {

void Take(fw::TDvdStreamDecoder& d)
{
    for (const fw::TDvdPicture& p : d.Pictures()) {
        Check(p.Width > 0 && p.Height > 0 && p.Width <= 720 && p.Height <= 576, "a picture's size");
        Check(p.Rgb.size() == size_t(p.Width) * size_t(p.Height) * 4, "a picture's bytes");
    }
    for (const fw::TDvdSound& s : d.Sounds())
        Check(s.Samples.size() % fw::TDvdStreamDecoder::SoundChannels == 0, "whole stereo frames");
    d.Pictures().clear();
    d.Sounds().clear();
    d.SubPictures().clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t packs = (size - 2 + 2047) / 2048;
    std::vector<uint8_t> blocks(packs * 2048, 0);
    std::memcpy(blocks.data(), data + 2, size - 2);
    fw::TDvdStreamDecoder d;
    d.SelectAudio(data[0] % 9 == 8 ? -1 : data[0] % 9);
    d.SelectSubpicture(data[1] < 32 ? data[1] : -1);
    // Two VOBUs' worth: the first half of the packs, then the rest after a jump.
    const int first = int(packs + 1) / 2;
    d.Feed(blocks.data(), first, 0);
    while (d.DecodePending(2))
        Take(d);
    Take(d);
    if (data[1] & 0x80)
        d.Flush();
    d.Feed(blocks.data() + size_t(first) * 2048, int(packs) - first, 500);
    d.Drain();
    Take(d);
    return 0;
}
