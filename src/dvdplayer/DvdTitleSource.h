#pragma once
// A DVD title as one stream: its cells in the order its program chains play them, read through
// the volume adapter, with its length, chapters and audio languages as the IFO files give them.
// For demultiplexing a whole title (which may lie over several VOB files) as one program stream.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dvdplayer/DvdVolume.h"

namespace fw::dvd {

struct TDvdTitleOutline {
    int Title = 0;    // 1-based in the volume's title table
    int TitleSet = 0;
    int VtsTitle = 0;
    int64_t DurationMs = 0;
    int FrameRate = 25;                     // of the cells' playback times (25 or 30)
    std::vector<int64_t> ChapterFrames;     // first frame of each chapter (part of title)
    std::vector<std::string> AudioLanguages; // by audio stream number - 1: "en", "" when none
    std::vector<std::string> SubpictureLanguages;
    std::vector<std::pair<uint32_t, uint32_t>> Cells; // first and last sector in the title VOBs
    std::array<uint32_t, 16> Palette{};     // of the title's first program chain, 0x00YYCrCb
    int64_t Bytes() const;
    // The length as "h:mm:ss".
    std::string DurationText() const;
};

// The titles of an open volume; a title whose title set cannot be read is left out (Error() of
// the volume says why).
std::vector<TDvdTitleOutline> DvdTitleOutlines(TDvdVolume& volume);

// Two letters of an IFO language code ("en"); "" for none.
std::string DvdLanguageName(uint16_t code);

// Reads a title's cells as one stream of bytes.
class TDvdTitleReader {
public:
    TDvdTitleReader(TDvdVolume& volume, const TDvdTitleOutline& title);
    int64_t Size() const { return Total; }
    // count bytes from position into buffer; fewer only at the end; -1 when a block cannot be
    // read.
    int64_t Read(uint8_t* buffer, int64_t position, int64_t count);

private:
    TDvdVolume& Volume;
    TDvdSpace Space;
    std::vector<std::pair<uint32_t, uint32_t>> Cells;
    std::vector<int64_t> Starts; // byte position of each cell in the stream
    int64_t Total = 0;
    std::vector<uint8_t> Block;
};

} // namespace fw::dvd
