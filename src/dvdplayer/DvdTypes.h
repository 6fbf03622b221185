#pragma once
// The navigation tables of a DVD-Video volume as the navigator uses them: plain values copied out
// of the IFO files by TDvdVolume, so that nothing above the volume adapter sees the reader
// library's structures. Numbers that the disc counts from 1 (titles, PGCs, programs, cells,
// buttons) stay 1-based here; vectors are 0-based, so element n - 1 holds number n.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fw::dvd {

// One navigation command: eight bytes, the first one the most significant.
struct TDvdCommand {
    std::array<uint8_t, 8> Bytes{};
};

// A playback time as the disc stores it: BCD hours, minutes, seconds and frames; the frame byte's
// two high bits give the frame rate (1 = 25 frames per second, 3 = 30).
struct TDvdTime {
    uint8_t Hour = 0, Minute = 0, Second = 0, FrameByte = 0;
};

enum TDvdFrameRate : int { FrameRateUnknown = 0, FrameRate25 = 25, FrameRate30 = 30 };

// The decoded time: whole values, not BCD.
struct THmsf {
    int Hours = 0, Minutes = 0, Seconds = 0, Frames = 0;
    TDvdFrameRate Rate = FrameRateUnknown;
};
THmsf DecodeDvdTime(const TDvdTime& t);
// Milliseconds of a disc time (frames counted at the time's own rate; 25 when it gives none).
int64_t DvdTimeToMs(const TDvdTime& t);

// Still time of a cell or PGC: 0 none, 1 to 254 seconds, 255 until the user ends it.
enum TStillTime : uint8_t { StillNone = 0, StillInfinite = 255 };

enum TCellBlockMode : uint8_t { BlockNotInBlock = 0, BlockFirstCell = 1, BlockInBlock = 2, BlockLastCell = 3 };
enum TCellBlockType : uint8_t { BlockTypeNone = 0, BlockTypeAngle = 1 };

struct TDvdCell {
    uint8_t BlockMode = BlockNotInBlock;
    uint8_t BlockType = BlockTypeNone;
    uint8_t StillTime = StillNone;
    uint8_t CommandNumber = 0;        // 1-based into the PGC's cell commands; 0 none
    TDvdTime PlaybackTime;
    uint32_t FirstSector = 0;         // relative to the domain's VOB file
    uint32_t LastSector = 0;
};

// Bit k set means user operation k is prohibited (the order of the player's valid-UOP flags).
using TUopMask = uint32_t;

struct TDvdPgc {
    int ProgramCount = 0;
    int CellCount = 0;
    TDvdTime PlaybackTime;
    TUopMask ProhibitedOps = 0;
    std::array<uint16_t, 8> AudioControl{};    // bit 15: the stream is available
    std::array<uint32_t, 32> SubpControl{};    // bit 31: the stream is available
    uint16_t NextPgc = 0, PrevPgc = 0, GoUpPgc = 0;
    uint8_t PlaybackMode = 0;                  // 0 sequential; else random (bit 7 clear) or shuffle
    uint8_t StillTime = StillNone;
    std::array<uint32_t, 16> Palette{};        // the sub-picture colours, each 0x00YYCrCb
    std::vector<TDvdCommand> PreCommands, PostCommands, CellCommands;
    std::vector<uint8_t> ProgramMap;           // first cell number of each program
    std::vector<TDvdCell> Cells;
};

// A PGC table entry: the PGC and, for menus, its entry identifier (bit 7 set: an entry PGC, the
// low four bits the menu it enters).
struct TDvdPgcEntry {
    uint8_t EntryId = 0;
    TDvdPgc Pgc;
};

enum TMenuId : int {
    MenuTitle = 2, MenuRoot = 3, MenuSubpicture = 4, MenuAudio = 5, MenuAngle = 6, MenuChapter = 7
};

struct TDvdMenuLanguage {
    uint16_t Language = 0;            // two letters, the first in the high byte
    std::vector<TDvdPgcEntry> Pgcs;
};

struct TDvdStreamAttr {
    uint16_t Language = 0;            // 0 when the stream names none
    uint8_t CodeExtension = 0;
};

// The attributes of the streams of one domain (a title set's titles, or a menu space).
struct TDvdStreams {
    std::vector<TDvdStreamAttr> Audio;
    std::vector<TDvdStreamAttr> Subpictures;
};

struct TDvdPart {
    int Pgc = 0, Program = 0;
};

// One title of the title search table of the video manager.
struct TDvdTitle {
    int TitleSet = 0;        // VTS number
    int VtsTitle = 0;        // title number within its title set
    int Parts = 0;
    int Angles = 1;
};

// A video title set: its menus and titles.
struct TDvdTitleSet {
    std::vector<TDvdMenuLanguage> Menus;
    std::vector<TDvdPgcEntry> TitlePgcs;
    std::vector<std::vector<TDvdPart>> TitleParts;   // [vts title - 1][part - 1]
    TDvdStreams MenuStreams;
    TDvdStreams TitleStreams;
};

// The video manager: first play, the title table and the VMG menus.
struct TDvdManager {
    bool HasFirstPlay = false;
    TDvdPgc FirstPlay;
    std::vector<TDvdTitle> Titles;
    std::vector<TDvdMenuLanguage> Menus;
    TDvdStreams MenuStreams;
    int TitleSets = 0;
};

// One menu button of the highlight information.
struct TDvdButton {
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    int Up = 0, Down = 0, Left = 0, Right = 0;   // 1-based button numbers
    bool AutoAction = false;
    int ColourGroup = 0;                         // 1 to 3 into TDvdNavPacket::ButtonColours; 0 none
    TDvdCommand Command;
};

// The colours of a button group while selected or activated: bits 31-16 four palette indexes,
// bits 15-0 four contrasts, each four bits, for the sub-picture's pixel codes 3, 2, 1, 0 from the
// top down.
struct TDvdButtonColours {
    uint32_t Selected = 0, Activated = 0;
};

// What the navigator needs of a NAV packet: its presentation time span, the user operations it
// prohibits, the cell time it stands at, where the VOBU ends, and its buttons.
struct TDvdNavPacket {
    uint32_t Sector = 0;             // logical block of the packet
    uint32_t VobuEnd = 0;            // last block of this VOBU, relative to Sector
    uint32_t StartPtm = 0, EndPtm = 0; // 90 kHz
    TUopMask ProhibitedOps = 0;
    TDvdTime CellElapsed;
    int HighlightStatus = 0;         // 0: no highlight information in this packet
    int ForcedSelect = 0, ForcedActivate = 0;
    std::array<TDvdButtonColours, 3> ButtonColours{};
    std::vector<TDvdButton> Buttons;
};

// The size of one logical block of a DVD.
inline constexpr size_t DvdBlockSize = 2048;

} // namespace fw::dvd
