// The program-stream packet reader on packets built here byte by byte: header lengths checked
// against the lengths that declare them, MPEG-1 and MPEG-2 syntax, and the search for the next
// start code after damage, in one buffer and across pieces.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demux/PsReader.h"

using namespace demux;

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value and extended, so a named buffer such as pts or fixed can
// start several packets and stays unchanged.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Spreads a 33-bit clock over five bytes as 3, 8, 7, 8 and 7 bits. The first byte carries the
// prefix in its high half, and the first, third and fifth end in a marker bit of 1. Stamp(2,
// 90000) gives 21 00 05 BF 21.
Bytes Stamp(int prefix, int64_t t)
{
    return {uint8_t((prefix << 4) | ((t >> 29) & 0x0E) | 1), uint8_t(t >> 22), uint8_t(((t >> 14) & 0xFE) | 1),
            uint8_t(t >> 7), uint8_t(((t << 1) & 0xFE) | 1)};
}

// An MPEG-2 pack header with the given clock and stuffing, start code included.
Bytes Pack2(int64_t scr, int stuffing = 0)
{
    // The top bits 01 of the first byte after the start code mark MPEG-2. The clock is laid out as
    // 3, 2, 8, 5, 2, 8 and 5 bits around marker bits, and its extension is zero. The bytes 01 89
    // C3 hold a 22-bit rate of 25200 and two markers. The last byte has only three bits for the
    // stuffing count, so stuffing must stay within 0 to 7.
    Bytes b = {0x00, 0x00, 0x01, 0xBA,
               uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
               uint8_t(scr >> 20),
               uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
               uint8_t(scr >> 5),
               uint8_t(((scr << 3) & 0xF8) | 0x04),
               0x01, 0x01, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
    // As many bytes as the count above declares, so that the next start code lies where the reader
    // expects it.
    b.insert(b.end(), size_t(stuffing), 0xFF);
    return b;
}

// An MPEG-1 pack header is always 12 bytes with its start code: five of clock, whose prefix 2
// tells it from MPEG-2, and three of rate between marker bits. It has no stuffing count.
Bytes Pack1(int64_t scr)
{
    return Bytes{0x00, 0x00, 0x01, 0xBA} + Stamp(2, scr) + Bytes{0x80, 0x1B, 0x83};
}

// A packet: start code, the given length (or the true one), then body.
Bytes Packet(uint8_t id, const Bytes& body, int length = -1)
{
    // Only a negative length means the true one, so a case can declare 0, or a length that its
    // body contradicts. The field is 16 bits wide and a larger body would wrap.
    const int n = length >= 0 ? length : int(body.size());
    return Bytes{0x00, 0x00, 0x01, id, uint8_t(n >> 8), uint8_t(n)} + body;
}

// The body of an MPEG-2 PES packet: flag bytes, header data length, header data, payload.
Bytes Mpeg2Body(uint8_t flags, const Bytes& header, const Bytes& payload, int headerLength = -1)
{
    // The declared header length may differ from the bytes that follow, which is how the damaged
    // cases are made. The leading 0x81 has the MPEG-2 marker 10 on top and scrambling bits of 0.
    const int hl = headerLength >= 0 ? headerLength : int(header.size());
    return Bytes{0x81, flags, uint8_t(hl)} + header + payload;
}

// Cuts a buffer short to imitate input that ends early; n must not exceed the size of b.
Bytes Head(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.begin() + long(n));
}

// One call of ReadPesHeader and what it must give. Short means the bytes ran out before the header
// did; Damaged means the header contradicts its own lengths or syntax.
struct TPesCase {
    const char* Name;
    TStreamId Id;
    TPesSyntax Syntax;
    Bytes Body;          // after the start code
    TRead Result;
    TPesFault Fault;
    // Counted from the length field, not from the start code: 2 length bytes, 3 flag bytes and a
    // 5-byte time stamp make 10.
    int HeaderBytes;     // when Ok
    int PayloadBytes;
    // -1 where the packet has no time stamp, since 0 is a valid one.
    int64_t Pts;
};

std::vector<TPesCase> PesCases()
{
    // Bit 32 is set, so a reader that keeps only 32 bits of the time stamp fails.
    const Bytes pts = Stamp(2, 0x123456789);
    const Bytes payload(20, 0xAB);
    // ReadPesHeader starts after the start code, so its four bytes are dropped.
    auto body = [](const Bytes& packet) { return Bytes(packet.begin() + 4, packet.end()); };
    // The extension case reaches 25 header bytes as 2 + 3 + 20, the 20 being a flag byte, 16 bytes
    // of private data and a 3-byte second extension. In the case of fields beyond the header,
    // flags 0xC0 announce two stamps, 10 bytes, where the header length allows 5. The MPEG-1 case
    // with stuffing gives 2 + 3 stuffing + 2 buffer + 5 stamp = 12. A header that fills its packet
    // exactly is still Ok, with an empty payload.
    return {
        {"MPEG-2 with a time stamp", TStreamId::Video, TPesSyntax::Mpeg2, body(Packet(0xE0, Mpeg2Body(0x80, pts, payload))),
         TRead::Ok, TPesFault::None, 10, 20, 0x123456789},
        {"MPEG-2 stuffing in the header", TStreamId::Video, TPesSyntax::Mpeg2,
         body(Packet(0xE0, Mpeg2Body(0x80, pts + Bytes{0xFF, 0xFF, 0xFF}, payload))), TRead::Ok, TPesFault::None, 13, 20,
         0x123456789},
        {"MPEG-2 extension with private data and extension 2", TStreamId::MpegAudio, TPesSyntax::Mpeg2,
         body(Packet(0xC0, Mpeg2Body(0x01, Bytes{0x81} + Bytes(16, 0x00) + Bytes{0x82, 0x11, 0x22}, payload))), TRead::Ok,
         TPesFault::None, 25, 20, -1},
        {"zero length", TStreamId::Video, TPesSyntax::Mpeg2, body(Packet(0xE0, {}, 0)), TRead::Damaged,
         TPesFault::HeaderPastPacket, 0, 0, -1},
        {"header length beyond the packet", TStreamId::Private1, TPesSyntax::Mpeg2,
         body(Packet(0xBD, Mpeg2Body(0x80, pts, {}, 40))), TRead::Damaged, TPesFault::HeaderPastPacket, 0, 0, -1},
        {"fields beyond the header length", TStreamId::Video, TPesSyntax::Mpeg2,
         body(Packet(0xE0, Mpeg2Body(0xC0, pts, payload))), TRead::Damaged, TPesFault::FieldsPastHeader, 0, 0, -1},
        {"a pack header field", TStreamId::Video, TPesSyntax::Mpeg2,
         body(Packet(0xE0, Mpeg2Body(0x01, Bytes{0x40, 0, 0, 0}, payload))), TRead::Damaged, TPesFault::PackHeaderField,
         0, 0, -1},
        {"header cut short", TStreamId::Video, TPesSyntax::Mpeg2,
         Head(body(Packet(0xE0, Mpeg2Body(0x80, pts, payload))), 7),
         TRead::Short, TPesFault::None, 0, 0, -1},
        {"scrambled, read all the same", TStreamId::Video, TPesSyntax::Mpeg2,
         body(Packet(0xE0, Bytes{0x91, 0x00, 0x00} + payload)), TRead::Ok, TPesFault::None, 5, 20, -1},
        {"MPEG-1 stuffing, buffer and time stamp", TStreamId::Video, TPesSyntax::Mpeg1,
         body(Packet(0xE0, Bytes{0xFF, 0xFF, 0xFF, 0x40, 0x20} + Stamp(2, 90000) + payload)), TRead::Ok, TPesFault::None,
         12, 20, 90000},
        {"MPEG-1 time stamps", TStreamId::MpegAudio, TPesSyntax::Mpeg1,
         body(Packet(0xC0, Stamp(3, 4000) + Stamp(1, 3000) + payload)), TRead::Ok, TPesFault::None, 12, 20, 4000},
        {"MPEG-1 without time stamps", TStreamId::Video, TPesSyntax::Mpeg1, body(Packet(0xE0, Bytes{0x0F} + payload)),
         TRead::Ok, TPesFault::None, 3, 20, -1},
        {"MPEG-1 without its marker", TStreamId::Video, TPesSyntax::Mpeg1, body(Packet(0xE0, Bytes{0x55} + payload)),
         TRead::Damaged, TPesFault::NoMpeg1Marker, 0, 0, -1},
        {"MPEG-1 stuffing beyond the packet", TStreamId::Video, TPesSyntax::Mpeg1,
         body(Packet(0xE0, Bytes(8, 0xFF) + Bytes{0x0F}, 6)), TRead::Damaged, TPesFault::HeaderPastPacket, 0, 0, -1},
        {"MPEG-1 header exactly the packet", TStreamId::Video, TPesSyntax::Mpeg1, body(Packet(0xE0, Bytes{0xFF, 0x0F})),
         TRead::Ok, TPesFault::None, 4, 0, -1},
        {"detected MPEG-2", TStreamId::Video, TPesSyntax::Detect, body(Packet(0xE0, Mpeg2Body(0x80, pts, payload))),
         TRead::Ok, TPesFault::None, 10, 20, 0x123456789},
        {"detected MPEG-1", TStreamId::Video, TPesSyntax::Detect, body(Packet(0xE0, Bytes{0x0F} + payload)), TRead::Ok,
         TPesFault::None, 3, 20, -1},
        {"padding has no header extension", TStreamId::Padding, TPesSyntax::Mpeg2, body(Packet(0xBE, Bytes(30, 0xFF))),
         TRead::Ok, TPesFault::None, 2, 30, -1},
        {"zero-length padding", TStreamId::Padding, TPesSyntax::Mpeg2, body(Packet(0xBE, {})), TRead::Ok, TPesFault::None,
         2, 0, -1},
        {"private stream 2", TStreamId::Private2, TPesSyntax::Mpeg2, body(Packet(0xBF, Bytes{0x01} + payload)), TRead::Ok,
         TPesFault::None, 2, 21, -1},
        {"length field cut short", TStreamId::Video, TPesSyntax::Mpeg2, Bytes{0x07}, TRead::Short, TPesFault::None, 0, 0,
         -1},
    };
}

} // namespace

// Runs the table above through ReadPesHeader with a fresh header for each case, so that no field
// is left over from the one before.
TEST(PsReader, PesHeadersAreCheckedAgainstTheirLengths)
{
    for (const TPesCase& c : PesCases()) {
        SCOPED_TRACE(c.Name);
        TPesHeader h;
        EXPECT_EQ(ReadPesHeader(c.Id, c.Body.data(), c.Body.size(), c.Syntax, h), c.Result);
        // Checked before the early exit, because the fault matters most when the read fails; a
        // Short read must report None, as more bytes may still complete the header.
        EXPECT_EQ(h.Fault, c.Fault);
        // The sizes and the time stamp are compared only for a header that was read; the table
        // holds placeholders for the others.
        if (c.Result != TRead::Ok)
            continue;
        EXPECT_EQ(h.HeaderBytes, c.HeaderBytes);
        EXPECT_EQ(h.PayloadBytes(), c.PayloadBytes);
        EXPECT_EQ(h.Pts, c.Pts);
    }
}

TEST(PsReader, ScramblingIsShownEvenWhenTheHeaderIsDamaged)
{
    // 0xB1 is 10 11 0001 in binary, so the scrambling bits read 3. Only 5 of the packet's 10 bytes
    // are given, yet the result is Damaged and not Short: 3 + 32 header bytes can never fit in 8,
    // however much input follows.
    const Bytes body = {0x00, 0x08, 0xB1, 0xC0, 0x20}; // scrambled, header length 32 in a packet of 8
    TPesHeader h;
    EXPECT_EQ(ReadPesHeader(TStreamId::Video, body.data(), body.size(), TPesSyntax::Mpeg2, h), TRead::Damaged);
    EXPECT_EQ(h.Scrambling, 3);
}

TEST(PsReader, PackHeadersOfBothSyntaxes)
{
    // Size excludes the start code and includes stuffing: 10 bytes for MPEG-2, 15 with five
    // stuffing bytes, 8 for MPEG-1. The large clocks set bit 32, and 0x100000001 sets just the
    // first and last bits of the field.
    struct TCase {
        const char* Name;
        Bytes Pack;
        TPesSyntax Syntax;
        TRead Result;
        bool Mpeg2;
        int Size;
        int64_t Scr;
    } cases[] = {
        {"MPEG-2", Pack2(0x1FEDCBA98), TPesSyntax::Detect, TRead::Ok, true, 10, 0x1FEDCBA98},
        {"MPEG-2 with stuffing", Pack2(27000, 5), TPesSyntax::Detect, TRead::Ok, true, 15, 27000},
        {"MPEG-1", Pack1(0x100000001), TPesSyntax::Detect, TRead::Ok, false, 8, 0x100000001},
        {"MPEG-1 as the stream's first pack decided", Pack1(7), TPesSyntax::Mpeg1, TRead::Ok, false, 8, 7},
        {"cut short", Bytes{0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04}, TPesSyntax::Detect, TRead::Short, true, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPackHeader h;
        EXPECT_EQ(ReadPackHeader(c.Pack.data() + 4, c.Pack.size() - 4, c.Syntax, h), c.Result);
        // Holds for the short case too: the first byte, 0x44, already tells the syntax.
        EXPECT_EQ(h.Mpeg2, c.Mpeg2);
        if (c.Result != TRead::Ok)
            continue;
        EXPECT_EQ(h.Bytes, c.Size);
        // Ties the size to the built bytes, so that a scanner adding it to the offset lands right
        // behind the pack.
        EXPECT_EQ(size_t(4 + h.Bytes), c.Pack.size());
        EXPECT_EQ(h.Scr, c.Scr);
    }
}

TEST(PsReader, SystemHeadersAreCheckedAgainstTheirLength)
{
    // The first three bytes are a marker, 22 bits of rate and a marker: 0x00C4E1 >> 1 is 0x6270,
    // or 25200. The audio bound is the top six bits of 0x04, the video bound the low five of 0xE1.
    const Bytes fixed = {0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF}; // rate bound 25200, 1 audio, 1 video
    // A stream entry takes three bytes after the six fixed ones, so length 12 holds two entries,
    // while length 8 leaves two bytes that cannot form one.
    struct TCase {
        const char* Name;
        Bytes Body; // after the start code
        TRead Result;
        int Streams;
    } cases[] = {
        {"two stream entries", Bytes{0x00, 12} + fixed + Bytes{0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20}, TRead::Ok, 2},
        {"no entries", Bytes{0x00, 6} + fixed, TRead::Ok, 0},
        {"shorter than its fixed fields", Bytes{0x00, 4} + Head(fixed, 4), TRead::Damaged, 0},
        {"an entry past its length", Bytes{0x00, 8} + fixed + Bytes{0xE0, 0xE0}, TRead::Damaged, 0},
        {"cut short", Bytes{0x00, 12} + fixed, TRead::Short, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSystemHeader h;
        EXPECT_EQ(ReadSystemHeader(c.Body.data(), c.Body.size(), h), c.Result);
        // Body[1] is the low byte of the length, enough here because the high byte is 0. The short
        // case expects 14 although only 8 bytes are given.
        EXPECT_EQ(h.Bytes, 2 + c.Body[1]); // passed over by its length all the same
        if (c.Result != TRead::Ok)
            continue;
        EXPECT_EQ(h.Streams, c.Streams);
        EXPECT_EQ(h.RateBound, 25200u);
        EXPECT_EQ(h.AudioBound, 1);
        EXPECT_EQ(h.VideoBound, 1);
    }
}

TEST(PsReader, StreamIdsAndSubStreamsByName)
{
    // The ids tried sit at or near the edges of their ranges, such as 0xDF, the last MPEG audio
    // id. StreamNumber gives -1 for a stream that has no number.
    EXPECT_TRUE(IsVideo(TStreamId(0xE3)));
    EXPECT_FALSE(IsVideo(TStreamId::Private1));
    EXPECT_TRUE(IsMpegAudio(TStreamId(0xDF)));
    EXPECT_EQ(StreamNumber(TStreamId(0xC5)), 5);
    EXPECT_EQ(StreamNumber(TStreamId::Padding), -1);
    EXPECT_EQ(MpegAudioStream(2), TStreamId(0xC2));
    EXPECT_EQ(StartCode(TStreamId::Pack), 0x1BAu);
    // HeaderBytes counts the sub-stream byte itself, so a kind without further header fields, or
    // an unknown one, still has 1.
    struct {
        uint8_t Sub;
        TSubStreamKind Kind;
        int Number;
        int HeaderBytes;
    } subs[] = {{0x20, TSubStreamKind::Subpicture, 0, 1}, {0x3F, TSubStreamKind::Subpicture, 31, 1},
                {0x81, TSubStreamKind::Ac3, 1, 4},       {0x8A, TSubStreamKind::Dts, 2, 4},
                {0xA7, TSubStreamKind::Lpcm, 7, 7},       {0x40, TSubStreamKind::Other, -1, 1},
                {0xFF, TSubStreamKind::Other, -1, 1}};
    for (const auto& s : subs) {
        SCOPED_TRACE(int(s.Sub));
        EXPECT_EQ(KindOf(s.Sub), s.Kind);
        EXPECT_EQ(SubStreamNumber(s.Sub), s.Number);
        EXPECT_EQ(SubStreamHeaderBytes(KindOf(s.Sub)), s.HeaderBytes);
    }
}

// The items a scanner finds in a buffer, as "id@offset" words, and the damage it counted.
std::string Scan(const Bytes& data, TPesSyntax syntax = TPesSyntax::Detect)
{
    // The scanner reads the buffer through a pointer, so data must outlive it; here both end with
    // the call.
    TPackScanner scanner(data.data(), data.size(), syntax);
    TPackItem item;
    std::string out;
    while (scanner.Next(item)) {
        char word[32];
        // The offset is that of the item's start code in the buffer; the number after the slash is
        // the payload size, 0 for pack and system headers.
        std::snprintf(word, sizeof word, "%02X@%zu/%zu ", unsigned(item.Id), item.Offset, item.PayloadBytes);
        out += word;
    }
    // Read after the loop, so that damage met on the way to the end of the buffer is counted as
    // well.
    return out + "damage " + std::to_string(scanner.Damage());
}

TEST(PsReader, ScannerFindsItemsAndResyncsAfterDamage)
{
    const Bytes pts = Stamp(2, 1000);
    const Bytes video = Packet(0xE0, Mpeg2Body(0x80, pts, Bytes(30, 0x11))); // 6 + 3 + 5 + 30 = 44
    // The four bytes 80 01 00 01 are the sub-stream header; the scanner counts them as payload,
    // hence 14 and not 10.
    const Bytes audio = Packet(0xBD, Mpeg2Body(0x80, pts, Bytes{0x80, 1, 0, 1} + Bytes(10, 0x22))); // 28
    const Bytes system = Packet(0xBB, Bytes(12, 0x80)); // 18
    const Bytes pad = Packet(0xBE, Bytes(10, 0xFF));    // 16
    // Offsets follow from the sizes above: a pack of 14 bytes puts the system header at 14, the
    // video at 14 + 18 = 32 and the audio at 32 + 44 = 76. Damage counts stretches, not bytes:
    // five bytes of garbage add 1. That garbage ends in two zeros, so the start code must be taken
    // from the last two zeros before the 01, at 19. A packet whose length or header is wrong
    // yields no item.
    struct TCase {
        const char* Name;
        Bytes Data;
        std::string Items;
    } cases[] = {
        {"a whole pack", Pack2(0) + system + video + audio + pad, "BA@0/0 BB@14/0 E0@32/30 BD@76/14 BE@104/10 damage 0"},
        {"lost sync mid-packet", Pack2(0) + Bytes(video.begin() + 20, video.end()) + audio,
         "BA@0/0 BD@38/14 damage 1"},
        {"garbage between packets", Pack2(0) + Bytes{1, 2, 3, 0, 0} + video, "BA@0/0 E0@19/30 damage 1"},
        {"a length past the end of the buffer", Pack2(0) + audio + Packet(0xE0, Mpeg2Body(0x80, pts, Bytes(8, 0)), 500),
         "BA@0/0 BD@14/14 damage 1"},
        {"a header length beyond its packet", Pack2(0) + Packet(0xE0, Mpeg2Body(0x80, pts, {}, 60), 8) + Bytes(8, 0x33) +
                                                  audio,
         "BA@0/0 BD@36/14 damage 1"},
        {"a packet of zero length", Pack2(0) + Packet(0xE0, {}, 0) + audio, "BA@0/0 BD@20/14 damage 1"},
        {"video start codes inside a payload are no items",
         Pack2(0) + Packet(0xE0, Mpeg2Body(0x00, {}, Bytes{0, 0, 1, 0xB3, 0, 0, 1, 0x00})), "BA@0/0 E0@14/8 damage 0"},
        {"MPEG-1 packs", Pack1(0) + Packet(0xE0, Bytes{0xFF, 0x0F} + Bytes(5, 0x44)) + Packet(0xC0, Bytes{0x0F, 1, 2}),
         "BA@0/0 E0@12/5 C0@25/2 damage 0"},
        {"program end", Pack2(0) + Bytes{0, 0, 1, 0xB9}, "BA@0/0 B9@14/0 damage 0"},
        {"bytes left over at the end", Pack2(0) + Bytes{0, 0}, "BA@0/0 damage 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Scan(c.Data), c.Items);
    }
}

// The search is fed in pieces, as the DeMux library reads its input in blocks: a start code
// split at the edge of a piece is found in the next one.
TEST(PsReader, StartCodeSearchCarriesItsStateAcrossPieces)
{
    // Three zeros stand before the second 01, so the search must also match a prefix after an
    // extra zero. 0xBA is at index 9.
    const Bytes stream = Bytes{0x12, 0x00, 0x00, 0x01, 0xB3, 0x00, 0x00} + Bytes{0x00, 0x01, 0xBA, 0x44};
    // Both ends are included: at edge 0 the first piece is empty, and at the full size the second
    // is never needed.
    for (size_t edge = 0; edge <= stream.size(); ++edge) {
        SCOPED_TRACE(edge);
        uint32_t state = StartState();
        int code = -1;
        size_t used = FindSystemStartCode(stream.data(), edge, state, code);
        size_t at = used;
        if (code < 0) {
            // A search without a result uses up its whole piece, so the caller can go on with the
            // next block.
            EXPECT_EQ(used, edge);
            used = FindSystemStartCode(stream.data() + edge, stream.size() - edge, state, code);
            // The second search counts from its own start, so the edge is added to get a position
            // in the stream.
            at = edge + used;
        }
        EXPECT_EQ(code, 0x1BA); // the video start code 00 00 01 B3 is passed over
        // The position is the one just behind the start code's last byte, the same wherever the
        // stream is cut.
        EXPECT_EQ(at, 10u);
    }
    // Started from the four bytes just read, the search finds a prefix they already began.
    uint32_t state = 0x12000001u;
    int code = -1;
    const uint8_t next[] = {0xE0, 0x00};
    // The state holds the last four bytes with the newest lowest, here 12 00 00 01. The prefix is
    // complete, so the first new byte is the id and one byte is used.
    EXPECT_EQ(FindSystemStartCode(next, sizeof next, state, code), 1u);
    EXPECT_EQ(code, 0x1E0);
}
