#pragma once
// TDvdVolume: the one adapter to the DVD reader library. It opens a DVD-Video volume, copies its
// navigation tables into the plain values of DvdTypes.h and reads blocks of the VOB files.
// Nothing else in the program includes the reader library's headers.

#include <map>
#include <memory>
#include <string>

#include "dvdplayer/DvdTypes.h"

namespace fw::dvd {

enum TDvdOpenResult : int {
    DvdOpened = 0,
    DvdVolumeNotFound = -1,     // no VIDEO_TS.IFO at the path, and not an image the reader takes
    DvdManagerDamaged = -2,     // VIDEO_TS.IFO (and its backup) cannot be read
};

// The VOB space a block address is relative to: menus of the VMG (title set 0), menus of a title
// set, or the titles of a title set.
struct TDvdSpace {
    int TitleSet = 0;
    bool Titles = false;
    bool operator<(const TDvdSpace& o) const
    {
        return TitleSet != o.TitleSet ? TitleSet < o.TitleSet : Titles < o.Titles;
    }
};

class TDvdVolume {
public:
    TDvdVolume();
    ~TDvdVolume();
    TDvdVolume(const TDvdVolume&) = delete;
    TDvdVolume& operator=(const TDvdVolume&) = delete;

    // Opens the volume at path: a folder holding VIDEO_TS/VIDEO_TS.IFO, the VIDEO_TS folder, the
    // VIDEO_TS.IFO file itself, or an ISO image. On failure Error() says what was wrong.
    TDvdOpenResult Open(const std::string& path);
    void Close();
    bool IsOpen() const { return Reader != nullptr; }

    const TDvdManager& Manager() const { return Vmg; }

    // The title set n (1-based), read on first use; null with Error() set when its IFO (and
    // backup) cannot be read or n is not a title set of the volume.
    const TDvdTitleSet* TitleSet(int n);

    // Reads count blocks from sector of the space into buffer (count * DvdBlockSize bytes).
    // Returns the number of blocks read; fewer than count (Error() set) when the VOB file is
    // missing or ends early.
    int ReadBlocks(const TDvdSpace& space, uint32_t sector, int count, uint8_t* buffer);

    // The most blocks one call of Blocks hands out, and the size of its read-ahead window.
    static constexpr int ReadAheadBlocks = 256;
    // count blocks (at most ReadAheadBlocks) from sector of the space, without a copy: a pointer
    // into a read-ahead window over the space's VOB file, valid until the next call of Blocks or
    // Close. A request the window does not hold refills it from sector on with one large read, so
    // a caller going forward through a cell reads the file in large sequential pieces. Null, with
    // Error() set, when the VOB file is missing or ends before the blocks.
    const uint8_t* Blocks(const TDvdSpace& space, uint32_t sector, int count);

    // Decodes the NAV packet at the start of block; false when the block holds none.
    static bool ParseNavPacket(const uint8_t* block, TDvdNavPacket& out);

    const std::string& Error() const { return LastError; }
    const std::string& Path() const { return VolumePath; }

private:
    struct TReaderHandle;
    TReaderHandle* Reader = nullptr;
    std::string VolumePath;
    std::string LastError;
    TDvdManager Vmg;
    std::map<int, std::unique_ptr<TDvdTitleSet>> TitleSets;
    std::map<int, std::string> TitleSetErrors;
    // The read-ahead window of Blocks: WindowCount blocks of WindowSpace from WindowFirst.
    std::unique_ptr<uint8_t[]> Window;
    TDvdSpace WindowSpace;
    uint32_t WindowFirst = 0;
    int WindowCount = 0;
};

} // namespace fw::dvd
