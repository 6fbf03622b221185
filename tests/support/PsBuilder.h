#pragma once
// Builds tiny MPEG program streams byte by byte, for the edge cases of the demultiplexer that
// encoders never write.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fwtest {

class TPsBuilder {
public:
    std::vector<uint8_t> Data;

    TPsBuilder& Raw(std::initializer_list<uint8_t> bytes)
    {
        Data.insert(Data.end(), bytes);
        return *this;
    }
    TPsBuilder& Raw(const std::vector<uint8_t>& bytes)
    {
        Data.insert(Data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TPsBuilder& Code(uint8_t id) { return Raw({0x00, 0x00, 0x01, id}); }

    // MPEG-2 pack header ('01' after the start code) with stuffing bytes.
    TPsBuilder& Pack2(int stuffing = 0)
    {
        Code(0xBA).Raw({0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3});
        Data.push_back(static_cast<uint8_t>(0xF8 | stuffing));
        for (int i = 0; i < stuffing; ++i)
            Data.push_back(0xFF);
        return *this;
    }
    // MPEG-1 pack header ('0010' after the start code).
    TPsBuilder& Pack1() { return Code(0xBA).Raw({0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01}); }

    // System header with one 3-byte entry per stream id.
    TPsBuilder& SystemHeader(std::initializer_list<uint8_t> streams)
    {
        const int length = 6 + 3 * static_cast<int>(streams.size());
        Code(0xBB).Raw({static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x80, 0x00, 0x01, 0x04,
                        0xE1, 0xFF});
        for (uint8_t s : streams)
            Raw({s, 0xE0, 0xE8});
        return *this;
    }

    struct TPes2 {
        int Scrambling = 0;
        bool Pts = true;
        bool PrivateData = false; // PES extension with 16 bytes of private data
        bool PStd = false;        // PES extension with the P-STD buffer field
        bool PackField = false;   // PES extension with a pack header field
        int Stuffing = 0;         // stuffing bytes at the end of the header
        int LengthDelta = 0;      // added to the true PES_packet_length
    };

    // MPEG-2 PES packet; body is everything after the header (sub-stream bytes included).
    TPsBuilder& Pes2(uint8_t id, const std::vector<uint8_t>& body, const TPes2& o)
    {
        std::vector<uint8_t> h;
        const bool ext = o.PrivateData || o.PStd || o.PackField;
        if (o.Pts)
            h.insert(h.end(), {0x21, 0x00, 0x01, 0x00, 0x01});
        if (ext) {
            h.push_back(static_cast<uint8_t>((o.PrivateData ? 0x80 : 0) | (o.PackField ? 0x40 : 0) |
                                             (o.PStd ? 0x10 : 0) | 0x0E));
            if (o.PrivateData) {
                // Private data that looks like start codes must not disturb the payload.
                for (int i = 0; i < 16; ++i)
                    h.push_back(i % 4 == 2 ? 0x01 : (i % 4 == 3 ? 0xE0 : 0x00));
            }
            if (o.PStd)
                h.insert(h.end(), {0x60, 0xE8});
        }
        for (int i = 0; i < o.Stuffing; ++i)
            h.push_back(0xFF);
        const int length = 3 + static_cast<int>(h.size() + body.size()) + o.LengthDelta;
        Code(id).Raw({static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        Raw({static_cast<uint8_t>(0x80 | (o.Scrambling << 4)),
             static_cast<uint8_t>((o.Pts ? 0x80 : 0) | (ext ? 0x01 : 0)), static_cast<uint8_t>(h.size())});
        Raw(h);
        return Raw(body);
    }
    TPsBuilder& Pes2(uint8_t id, const std::vector<uint8_t>& body) { return Pes2(id, body, TPes2{}); }

    // Private stream 1 packet of an AC-3 (0x80..0x87) or LPCM (0xA0..0xAF) sub-stream.
    TPsBuilder& Private1(uint8_t subStream, const std::vector<uint8_t>& samples, const TPes2& o)
    {
        std::vector<uint8_t> body{subStream, 0x01, 0x00, 0x01};
        if (subStream >= 0xA0 && subStream <= 0xAF)
            body.insert(body.end(), {0x00, 0x01, 0x80}); // LPCM: 16-bit, 48 kHz, stereo
        body.insert(body.end(), samples.begin(), samples.end());
        return Pes2(0xBD, body, o);
    }
    TPsBuilder& Private1(uint8_t subStream, const std::vector<uint8_t>& samples)
    {
        return Private1(subStream, samples, TPes2{});
    }

    // MPEG-1 PES packet; stamps: 0 none (0x0F), 1 PTS, 2 PTS and DTS; std adds the STD buffer field.
    TPsBuilder& Pes1(uint8_t id, const std::vector<uint8_t>& payload, int stamps = 1, bool std = false,
                     int stuffing = 0)
    {
        std::vector<uint8_t> h(static_cast<size_t>(stuffing), 0xFF);
        if (std)
            h.insert(h.end(), {0x60, 0xE8});
        if (stamps == 0)
            h.push_back(0x0F);
        else if (stamps == 1)
            h.insert(h.end(), {0x21, 0x00, 0x01, 0x00, 0x01});
        else
            h.insert(h.end(), {0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01});
        const int length = static_cast<int>(h.size() + payload.size());
        Code(id).Raw({static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        Raw(h);
        return Raw(payload);
    }

    // Padding (0xBE) or private stream 2 (0xBF) packet of n bytes of the given value.
    TPsBuilder& Filler(uint8_t id, int n, uint8_t value = 0xFF)
    {
        Code(id).Raw({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        Data.insert(Data.end(), static_cast<size_t>(n), value);
        return *this;
    }

    TPsBuilder& End() { return Code(0xB9); }
};

// n bytes counting up from start, never forming a start code prefix.
inline std::vector<uint8_t> Payload(size_t n, uint8_t start = 0x10)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(0x10 + (start + i) % 0xE0);
    return out;
}

} // namespace fwtest
