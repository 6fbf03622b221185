#pragma once
// The program-stream packet reader (MPEG-1 and MPEG-2 program streams, DVD VOBs): stream ids by
// name, pack headers, system headers, PES packet headers with every length checked against the
// header that declares it, private stream 1 sub-streams, padding and private stream 2 (a DVD's
// NAV packets), and the search for the next start code where a stream has lost its way.
//
// Pure functions over bytes in memory: no allocation, no exceptions, no state of its own. The
// DeMux library feeds it the header bytes of each item of its stream of blocks; the DVD player
// and its NAV packet reader scan one 2048-byte pack at a time with TPackScanner. It may include
// src/core only. The transport-stream reader (TsReader.h) is apart.

#include <cstddef>
#include <cstdint>

namespace demux {

// The byte after 00 00 01 of a system start code or a packet start code.
enum class TStreamId : uint8_t {
    ProgramEnd = 0xB9,
    Pack = 0xBA,
    SystemHeader = 0xBB,
    ProgramStreamMap = 0xBC,
    Private1 = 0xBD,      // sub-streams named by the first payload byte (TSubStreamKind)
    Padding = 0xBE,
    Private2 = 0xBF,      // a DVD's NAV packets: PCI (sub-stream 0) and DSI (sub-stream 1)
    MpegAudio = 0xC0,     // MPEG audio stream n is MpegAudio + n, up to LastMpegAudio
    LastMpegAudio = 0xDF,
    Video = 0xE0,         // video stream n is Video + n, up to LastVideo
    LastVideo = 0xEF,
};

// Codes below this one (00 00 01 00 .. B8) are start codes of the video elementary stream.
constexpr uint8_t FirstSystemCode = 0xB9;

constexpr uint32_t StartCode(TStreamId id) { return 0x100u | static_cast<uint8_t>(id); }
constexpr bool IsVideo(TStreamId id) { return id >= TStreamId::Video && id <= TStreamId::LastVideo; }
constexpr bool IsMpegAudio(TStreamId id) { return id >= TStreamId::MpegAudio && id <= TStreamId::LastMpegAudio; }
// n of Video + n or MpegAudio + n; -1 for other ids.
constexpr int StreamNumber(TStreamId id)
{
    return IsVideo(id) ? int(id) - int(TStreamId::Video) : IsMpegAudio(id) ? int(id) - int(TStreamId::MpegAudio) : -1;
}
constexpr TStreamId MpegAudioStream(int n) { return TStreamId(uint8_t(int(TStreamId::MpegAudio) + n)); }

// The first payload byte of private stream 1.
enum class TSubStreamId : uint8_t {
    Subpicture = 0x20,    // to LastSubpicture: sub-picture stream n at Subpicture + n
    LastSubpicture = 0x3F,
    Ac3 = 0x80,           // to LastAc3
    LastAc3 = 0x87,
    Dts = 0x88,           // to LastDts
    LastDts = 0x8F,
    Lpcm = 0xA0,          // to LastLpcm; a DVD numbers its eight LPCM streams A0 to A7
    LastLpcm = 0xAF,
};

enum class TSubStreamKind : uint8_t { Other, Subpicture, Ac3, Dts, Lpcm };

constexpr TSubStreamKind KindOf(uint8_t sub)
{
    if (sub >= uint8_t(TSubStreamId::Subpicture) && sub <= uint8_t(TSubStreamId::LastSubpicture))
        return TSubStreamKind::Subpicture;
    if (sub >= uint8_t(TSubStreamId::Ac3) && sub <= uint8_t(TSubStreamId::LastAc3))
        return TSubStreamKind::Ac3;
    if (sub >= uint8_t(TSubStreamId::Dts) && sub <= uint8_t(TSubStreamId::LastDts))
        return TSubStreamKind::Dts;
    if (sub >= uint8_t(TSubStreamId::Lpcm) && sub <= uint8_t(TSubStreamId::LastLpcm))
        return TSubStreamKind::Lpcm;
    return TSubStreamKind::Other;
}

// The stream's number within its kind (sub-picture 0 .. 31, AC-3 0 .. 7, ...); -1 for Other.
constexpr int SubStreamNumber(uint8_t sub)
{
    switch (KindOf(sub)) {
    case TSubStreamKind::Subpicture: return sub - uint8_t(TSubStreamId::Subpicture);
    case TSubStreamKind::Ac3: return sub - uint8_t(TSubStreamId::Ac3);
    case TSubStreamKind::Dts: return sub - uint8_t(TSubStreamId::Dts);
    case TSubStreamKind::Lpcm: return sub - uint8_t(TSubStreamId::Lpcm);
    default: return -1;
    }
}

// Bytes of private stream 1 before the elementary stream: the sub-stream id, and for audio the
// number of frame headers and the first access unit pointer (3 bytes), and for LPCM the
// emphasis and frame number, the sample format and the dynamic range (3 more).
constexpr int SubStreamHeaderBytes(TSubStreamKind kind)
{
    return kind == TSubStreamKind::Lpcm ? 7 : kind == TSubStreamKind::Ac3 || kind == TSubStreamKind::Dts ? 4 : 1;
}

// The sub-stream id of a DVD's private stream 2 packets.
enum class TNavSubStream : uint8_t { Pci = 0x00, Dsi = 0x01 };

// What reading a header made of the bytes given.
enum class TRead : uint8_t {
    Ok,
    Short,    // the bytes end inside the header: give more, or the input ends there
    Damaged,  // a length contradicts the header that declares it (see TPesFault)
};

// The header syntax of PES packets: as the stream's first pack showed it, or by each packet's
// own first byte ('10' begins an MPEG-2 header).
enum class TPesSyntax : uint8_t { Mpeg1, Mpeg2, Detect };

// Every reading function takes p: the first byte after the 4-byte start code, and n: the bytes
// that follow it in memory. Sizes count from p.

struct TPackHeader {
    bool Mpeg2 = false;
    int64_t Scr = 0;        // system clock reference in 90 kHz units
    uint32_t MuxRate = 0;   // in units of 50 bytes per second
    int Bytes = 0;          // to the next item: 8 (MPEG-1) or 10 + pack_stuffing_length (MPEG-2)
};
// syntax Detect takes the pack's own syntax ('01' MPEG-2, '0010' MPEG-1); Mpeg1 and Mpeg2 read it
// as the stream's first pack decided.
TRead ReadPackHeader(const uint8_t* p, size_t n, TPesSyntax syntax, TPackHeader& out);

// Any item passed over by its 16-bit length: bytes = 2 + length.
TRead ReadLengthItem(const uint8_t* p, size_t n, int& bytes);

struct TSystemHeader {
    uint32_t RateBound = 0;   // in units of 50 bytes per second
    int AudioBound = 0;       // most MPEG audio streams active at once
    int VideoBound = 0;
    int Streams = 0;          // entries (stream id, buffer bound) of 3 bytes each
    int Bytes = 0;            // 2 + header_length; set as soon as n >= 2, also when damaged
};
// Damaged when header_length is shorter than the fixed fields or an entry runs past it.
TRead ReadSystemHeader(const uint8_t* p, size_t n, TSystemHeader& out);

enum class TPesFault : uint8_t {
    None,
    HeaderPastPacket,   // the header (or its fixed part) is longer than PES_packet_length allows
    FieldsPastHeader,   // the flags announce more fields than PES_header_data_length holds
    NoMpeg1Marker,      // an MPEG-1 header without its 0x0F (or time stamp) byte
    PackHeaderField,    // an extension carrying a pack header, which a program stream may not
};

struct TPesHeader {
    TStreamId Id = TStreamId::Padding;
    int PacketLength = 0;   // PES_packet_length: the bytes after the length field
    int HeaderBytes = 2;    // from p to the payload
    bool Mpeg2 = false;
    int Scrambling = 0;     // PES_scrambling_control; set once the fixed part is read, also when damaged
    int64_t Pts = -1;       // 90 kHz; -1 when none
    int64_t Dts = -1;
    TPesFault Fault = TPesFault::None;
    // The payload's bytes as the length declares them (the input may end before).
    int PayloadBytes() const { return 2 + PacketLength - HeaderBytes; }
};

// Packets of every id but the ones without a header extension (program stream map, padding,
// private stream 2 and the other ids of ISO/IEC 13818-1 table 2-22) are read in syntax; those
// have their payload right after the length. PacketLength is set as soon as n >= 2.
TRead ReadPesHeader(TStreamId id, const uint8_t* p, size_t n, TPesSyntax syntax, TPesHeader& out);

// True for the stream ids whose packets have no header extension.
bool HasNoHeaderExtension(TStreamId id);

// The search for the next system start code (00 00 01 B9 .. 00 00 01 FF) over bytes that may come
// in several pieces. State holds the last bytes seen; start it at StartState(), or at the four
// bytes just read when they may already begin the prefix.
constexpr uint32_t StartState() { return 0xFFFFFFFFu; }
// The bytes of p[0, n) taken up to and including the id byte of the first system start code, whose
// id is then in code; n and code -1 when none ends in them (state carries over to the next piece).
size_t FindSystemStartCode(const uint8_t* p, size_t n, uint32_t& state, int& code);

// One item of a buffer that holds whole items (a DVD pack).
struct TPackItem {
    TStreamId Id = TStreamId::Pack;  // Pack, SystemHeader, ProgramEnd, or the packet's stream id
    size_t Offset = 0;               // of the start code in the buffer
    size_t Bytes = 0;                // start code included
    TPackHeader Pack;                // Id == Pack
    TSystemHeader System;            // Id == SystemHeader
    TPesHeader Pes;                  // packets
    const uint8_t* Payload = nullptr;
    size_t PayloadBytes = 0;
};

// The items of one buffer in order. An item whose header is damaged, or whose declared length runs
// past the end of the buffer, is passed over: the search for the next start code goes on from the
// byte after its start code, as after bytes that are no start code at all.
class TPackScanner {
public:
    TPackScanner(const uint8_t* data, size_t size, TPesSyntax syntax = TPesSyntax::Detect)
        : Data(data), Size(size), Syntax(syntax)
    {
    }
    // The next item; false when the buffer holds no more.
    bool Next(TPackItem& item);
    // Items passed over as damaged, and stretches of bytes that were no item (not counting the
    // rest of an item passed over), so far.
    int Damage() const { return DamageCount; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    TPesSyntax Syntax;
    int DamageCount = 0;
    bool Lost = false; // the last item was passed over as damaged
};

} // namespace demux
