#include "demux/PsReader.h"

namespace demux {
namespace {

// A 33-bit time stamp in five bytes with its marker bits: 'xxxx' t[32..30] 1 t[29..15] 1 t[14..0] 1.
int64_t TimeStamp(const uint8_t* b)
{
    return (int64_t(b[0] & 0x0E) << 29) | (int64_t(b[1]) << 22) | (int64_t(b[2] & 0xFE) << 14) |
           (int64_t(b[3]) << 7) | (b[4] >> 1);
}

// MPEG-1: stuffing bytes 0xFF, an optional STD buffer field ('01'), then '0010' PTS, '0011' PTS
// and DTS, or the byte 0x0F. Every byte is within the packet's length and within the bytes given.
TRead Mpeg1Header(const uint8_t* p, size_t n, TPesHeader& out)
{
    const size_t end = size_t(2) + size_t(out.PacketLength);
    size_t at = 2;
    auto need = [&](size_t bytes) -> int {
        if (at + bytes > end) {
            out.Fault = TPesFault::HeaderPastPacket;
            return 2;
        }
        return at + bytes > n ? 1 : 0;
    };
    for (;;) {
        if (const int r = need(1))
            return r == 1 ? TRead::Short : TRead::Damaged;
        if (p[at] != 0xFF)
            break;
        ++at;
    }
    if ((p[at] >> 6) == 1) {
        if (const int r = need(3))
            return r == 1 ? TRead::Short : TRead::Damaged;
        at += 2;
    }
    const int stamps = p[at] >> 4;
    const int bytes = stamps == 2 ? 5 : stamps == 3 ? 10 : 1;
    if (const int r = need(size_t(bytes)))
        return r == 1 ? TRead::Short : TRead::Damaged;
    if (stamps == 2 || stamps == 3) {
        out.Pts = TimeStamp(p + at);
        if (stamps == 3)
            out.Dts = TimeStamp(p + at + 5);
    } else if (p[at] != 0x0F) {
        out.Fault = TPesFault::NoMpeg1Marker;
        return TRead::Damaged;
    }
    out.HeaderBytes = int(at) + bytes;
    return TRead::Ok;
}

// MPEG-2: '10', scrambling, flags, the two flag bytes and PES_header_data_length, then the fields
// the flags announce, each within the header's length, then stuffing up to that length.
TRead Mpeg2Header(const uint8_t* p, size_t n, TPesHeader& out)
{
    out.Mpeg2 = true;
    if (out.PacketLength < 3) {
        out.Fault = TPesFault::HeaderPastPacket;
        return TRead::Damaged;
    }
    if (n < 5)
        return TRead::Short;
    out.Scrambling = (p[2] >> 4) & 3;
    const uint8_t flags = p[3];
    const int headerLength = p[4];
    if (3 + headerLength > out.PacketLength) {
        out.Fault = TPesFault::HeaderPastPacket;
        return TRead::Damaged;
    }
    if (n < size_t(5 + headerLength))
        return TRead::Short;
    const uint8_t* h = p + 5;
    int at = 0;
    auto field = [&](bool present, int bytes) {
        if (!present || out.Fault != TPesFault::None)
            return false;
        if (at + bytes > headerLength) {
            out.Fault = TPesFault::FieldsPastHeader;
            return false;
        }
        at += bytes;
        return true;
    };
    const int ptsDts = flags >> 6;
    if (field(ptsDts >= 2, 5))
        out.Pts = TimeStamp(h + at - 5);
    if (field(ptsDts == 3, 5))
        out.Dts = TimeStamp(h + at - 5);
    field(flags & 0x20, 6); // ESCR
    field(flags & 0x10, 3); // ES rate
    field(flags & 0x08, 1); // DSM trick mode
    field(flags & 0x04, 1); // additional copy info
    field(flags & 0x02, 2); // previous PES CRC
    if (field(flags & 0x01, 1)) {
        const uint8_t ext = h[at - 1];
        field(ext & 0x80, 16); // PES private data
        if ((ext & 0x40) && out.Fault == TPesFault::None)
            out.Fault = TPesFault::PackHeaderField;
        field(ext & 0x20, 2); // program packet sequence counter
        field(ext & 0x10, 2); // P-STD buffer
        if (field(ext & 0x01, 1))
            field(true, h[at - 1] & 0x7F); // extension 2 and its data
    }
    if (out.Fault != TPesFault::None)
        return TRead::Damaged;
    out.HeaderBytes = 5 + headerLength;
    return TRead::Ok;
}

} // namespace

TRead ReadPackHeader(const uint8_t* p, size_t n, TPesSyntax syntax, TPackHeader& out)
{
    if (n < 1)
        return TRead::Short;
    out.Mpeg2 = syntax == TPesSyntax::Detect ? (p[0] >> 6) == 1 : syntax == TPesSyntax::Mpeg2;
    if (!out.Mpeg2) {
        if (n < 8)
            return TRead::Short;
        out.Scr = TimeStamp(p);
        out.MuxRate = ((uint32_t(p[5]) & 0x7F) << 15) | (uint32_t(p[6]) << 7) | (p[7] >> 1);
        out.Bytes = 8;
        return TRead::Ok;
    }
    if (n < 10)
        return TRead::Short;
    out.Scr = (int64_t(p[0] & 0x38) << 27) | (int64_t(p[0] & 0x03) << 28) | (int64_t(p[1]) << 20) |
              (int64_t(p[2] & 0xF8) << 12) | (int64_t(p[2] & 0x03) << 13) | (int64_t(p[3]) << 5) | (p[4] >> 3);
    out.MuxRate = (uint32_t(p[6]) << 14) | (uint32_t(p[7]) << 6) | (p[8] >> 2);
    out.Bytes = 10 + (p[9] & 7);
    return TRead::Ok;
}

TRead ReadLengthItem(const uint8_t* p, size_t n, int& bytes)
{
    if (n < 2)
        return TRead::Short;
    bytes = 2 + ((p[0] << 8) | p[1]);
    return TRead::Ok;
}

TRead ReadSystemHeader(const uint8_t* p, size_t n, TSystemHeader& out)
{
    out = TSystemHeader{};
    int bytes = 0;
    if (ReadLengthItem(p, n, bytes) != TRead::Ok)
        return TRead::Short;
    out.Bytes = bytes;
    if (bytes < 2 + 6)
        return TRead::Damaged;
    if (n < size_t(bytes))
        return TRead::Short;
    out.RateBound = ((uint32_t(p[2]) & 0x7F) << 15) | (uint32_t(p[3]) << 7) | (p[4] >> 1);
    out.AudioBound = p[5] >> 2;
    out.VideoBound = p[6] & 0x1F;
    // Stream entries follow while the next bit is 1 (a stream id of 0x80 or more).
    int at = 8;
    while (at < bytes && (p[at] & 0x80)) {
        if (at + 3 > bytes)
            return TRead::Damaged;
        at += 3;
        ++out.Streams;
    }
    return TRead::Ok;
}

bool HasNoHeaderExtension(TStreamId id)
{
    switch (uint8_t(id)) {
    case 0xBC: // program stream map
    case 0xBE: // padding
    case 0xBF: // private stream 2
    case 0xF0: // ECM
    case 0xF1: // EMM
    case 0xF2: // DSM-CC
    case 0xF8: // ITU-T H.222.1 type E
    case 0xFF: // program stream directory
        return true;
    default:
        return false;
    }
}

TRead ReadPesHeader(TStreamId id, const uint8_t* p, size_t n, TPesSyntax syntax, TPesHeader& out)
{
    out = TPesHeader{};
    out.Id = id;
    if (n < 2)
        return TRead::Short;
    out.PacketLength = (p[0] << 8) | p[1];
    if (HasNoHeaderExtension(id)) {
        out.HeaderBytes = 2;
        return TRead::Ok;
    }
    if (syntax == TPesSyntax::Detect) {
        if (out.PacketLength < 1) {
            out.Fault = TPesFault::HeaderPastPacket;
            return TRead::Damaged;
        }
        if (n < 3)
            return TRead::Short;
        syntax = (p[2] >> 6) == 2 ? TPesSyntax::Mpeg2 : TPesSyntax::Mpeg1;
    }
    return syntax == TPesSyntax::Mpeg2 ? Mpeg2Header(p, n, out) : Mpeg1Header(p, n, out);
}

size_t FindSystemStartCode(const uint8_t* p, size_t n, uint32_t& state, int& code)
{
    uint32_t v = state;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if ((v & 0xFFFFFFu) == 1 && b >= FirstSystemCode) {
            state = (v << 8) | b;
            code = 0x100 | b;
            return i + 1;
        }
        v = (v << 8) | b;
    }
    state = v;
    code = -1;
    return n;
}

bool TPackScanner::Next(TPackItem& item)
{
    while (At + 4 <= Size) {
        uint32_t state = StartState();
        int code = -1;
        const size_t used = FindSystemStartCode(Data + At, Size - At, state, code);
        // Bytes before a start code are damage, unless they are the rest of an item just passed
        // over as damaged.
        if ((code < 0 || used > 4) && !Lost)
            ++DamageCount;
        Lost = false;
        if (code < 0) {
            At = Size;
            break;
        }
        At += used;
        const uint8_t* p = Data + At;
        const size_t n = Size - At;
        item = TPackItem{};
        item.Id = TStreamId(uint8_t(code));
        item.Offset = At - 4;
        TRead r = TRead::Ok;
        int bytes = 0;
        if (item.Id == TStreamId::Pack) {
            r = ReadPackHeader(p, n, Syntax, item.Pack);
            bytes = item.Pack.Bytes;
        } else if (item.Id == TStreamId::SystemHeader) {
            r = ReadSystemHeader(p, n, item.System);
            bytes = item.System.Bytes;
        } else if (item.Id != TStreamId::ProgramEnd) {
            r = ReadPesHeader(item.Id, p, n, Syntax, item.Pes);
            bytes = 2 + item.Pes.PacketLength;
        }
        if (r != TRead::Ok || size_t(bytes) > n) {
            // Damaged, or declared longer than the buffer holds: the search goes on from the byte
            // after its start code.
            ++DamageCount;
            Lost = true;
            continue;
        }
        item.Bytes = 4 + size_t(bytes);
        if (item.Id != TStreamId::Pack && item.Id != TStreamId::SystemHeader && item.Id != TStreamId::ProgramEnd) {
            item.Payload = p + item.Pes.HeaderBytes;
            item.PayloadBytes = size_t(item.Pes.PayloadBytes());
        }
        At += size_t(bytes);
        return true;
    }
    if (At < Size && !Lost)
        ++DamageCount; // fewer than four bytes left, no item
    At = Size;
    return false;
}

} // namespace demux
