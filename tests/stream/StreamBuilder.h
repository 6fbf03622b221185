/*
 * Lets a test spell out an MPEG video stream field by field and get the bytes back. TBitWriter
 * packs bit fields into bytes, and TStreamBuilder adds start codes and packed headers to S,
 * padding each header to a whole byte so that the next start code is aligned. Its adding methods
 * return the builder, so calls chain, and S holds what was called in that order; nothing checks
 * that the order makes a legal stream. AddGop sits on top and turns a picture count into a GOP
 * header and pictures.
 */
#pragma once
// Builds tiny MPEG video elementary streams byte by byte, for the parser's corner cases.

#include <cstdint>
#include <vector>

namespace fwtest {

class TBitWriter {
public:
    // Takes the low count bits of value, highest first, and drops those above: Bits(5, 3) writes
    // 1, 0, 1. A byte reaches Out only once it has eight bits, so call Align before reading Out.
    void Bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            Cur = static_cast<uint8_t>((Cur << 1) | ((value >> i) & 1));
            if (++Used == 8)
                Flush();
        }
    }
    void Align()
    {
        while (Used != 0)
            Bits(0, 1);
    }
    void Byte(uint8_t b) { Bits(b, 8); }
    std::vector<uint8_t> Out;

private:
    void Flush()
    {
        Out.push_back(Cur);
        Cur = 0;
        Used = 0;
    }
    uint8_t Cur = 0;
    int Used = 0;
};

struct TSeqParams {
    int Width = 720, Height = 576, Aspect = 2, FrameRateCode = 3;
    uint32_t BitRateValue = 20000;   // units of 400 bit/s
    int Vbv = 112;
    bool LoadIntra = false, LoadNonIntra = false;
    // Raw bytes of the intra matrix region (63 aligned bytes); zero-filled when shorter.
    std::vector<uint8_t> IntraRaw;
};

class TStreamBuilder {
public:
    TStreamBuilder& StartCode(uint8_t v)
    {
        S.insert(S.end(), {0, 0, 1, v});
        return *this;
    }
    TStreamBuilder& Sequence(const TSeqParams& p = {})
    {
        StartCode(0xB3);
        TBitWriter w;
        w.Bits(static_cast<uint32_t>(p.Width), 12);
        w.Bits(static_cast<uint32_t>(p.Height), 12);
        w.Bits(static_cast<uint32_t>(p.Aspect), 4);
        w.Bits(static_cast<uint32_t>(p.FrameRateCode), 4);
        w.Bits(p.BitRateValue, 18);
        w.Bits(1, 1);
        w.Bits(static_cast<uint32_t>(p.Vbv), 10);
        w.Bits(0, 1);
        w.Bits(p.LoadIntra, 1);
        if (p.LoadIntra) {
            // 62 bits precede the intra flag, so the flag and this zero bit complete the eighth
            // byte and the raw bytes start on a byte boundary. A pattern placed in IntraRaw, such
            // as a start code, thus appears unchanged in S. The zero is already the top bit of the
            // first matrix entry, so entries lie one bit off from the raw bytes.
            w.Bits(0, 1);
            for (size_t i = 0; i < 63; ++i)
                w.Byte(i < p.IntraRaw.size() ? p.IntraRaw[i] : 16);
            // The last seven bits of the 64th entry; with the next flag they fill one byte, which
            // keeps the non-intra values aligned.
            w.Bits(0x10 & 0x7F, 7);
        }
        w.Bits(p.LoadNonIntra, 1);
        if (p.LoadNonIntra) {
            for (int i = 0; i < 64; ++i)
                w.Byte(16);
        }
        Append(w);
        return *this;
    }
    TStreamBuilder& SequenceExtension(int profileLevel = 0x48, bool progressive = false, uint32_t bitRateExt = 0,
                                      int vbvExt = 0, bool lowDelay = false, int hExt = 0, int vExt = 0)
    {
        StartCode(0xB5);
        TBitWriter w;
        w.Bits(1, 4);
        w.Bits(static_cast<uint32_t>(profileLevel), 8);
        w.Bits(progressive, 1);
        w.Bits(1, 2);   // 4:2:0
        // These are the bits above the 12-bit sizes in the sequence header: hExt = 1 adds 4096 to
        // the width.
        w.Bits(static_cast<uint32_t>(hExt), 2);
        w.Bits(static_cast<uint32_t>(vExt), 2);
        w.Bits(bitRateExt, 12);
        w.Bits(1, 1);
        w.Bits(static_cast<uint32_t>(vbvExt), 8);
        w.Bits(lowDelay, 1);
        w.Bits(0, 7);
        Append(w);
        return *this;
    }
    TStreamBuilder& SequenceDisplayExtension(bool colour)
    {
        StartCode(0xB5);
        TBitWriter w;
        w.Bits(2, 4);
        w.Bits(1, 3);
        w.Bits(colour, 1);
        if (colour)
            w.Bits(0x010101, 24);
        w.Bits(720, 14);
        w.Bits(1, 1);
        w.Bits(576, 14);
        w.Align();
        Append(w);
        return *this;
    }
    TStreamBuilder& Gop(bool closed, bool broken = false)
    {
        StartCode(0xB8);
        TBitWriter w;
        w.Bits(0, 25);
        w.Bits(closed, 1);
        w.Bits(broken, 1);
        w.Bits(0, 5);
        Append(w);
        return *this;
    }
    // A picture with its coding extension and one slice of filler.
    TStreamBuilder& Picture(int temporalReference, int type, bool extension = true, bool composite = false)
    {
        StartCode(0x00);
        TBitWriter w;
        w.Bits(static_cast<uint32_t>(temporalReference), 10);
        w.Bits(static_cast<uint32_t>(type), 3);
        w.Bits(0xFFFF, 16);
        if (type == 2 || type == 3)
            w.Bits(0x7, 4);
        if (type == 3)
            w.Bits(0x7, 4);
        w.Bits(0, 1);
        w.Align();
        Append(w);
        if (extension) {
            StartCode(0xB5);
            TBitWriter x;
            x.Bits(8, 4);
            x.Bits(0x1234, 16);   // f_codes 1,2,3,4
            x.Bits(2, 2);         // intra_dc_precision
            x.Bits(3, 2);         // frame picture
            x.Bits(0xA5, 8);      // tff=1 ... chroma_420_type=1
            x.Bits(1, 1);         // progressive_frame
            x.Bits(composite, 1);
            if (composite) {
                x.Bits(1, 1);
                x.Bits(5, 3);
                x.Bits(1, 1);
                x.Bits(0, 7);
                x.Bits(0, 8);
            }
            x.Align();
            Append(x);
        }
        Slice();
        return *this;
    }
    TStreamBuilder& Slice(int bytes = 40)
    {
        StartCode(0x01);
        // The top bit is set in every filler byte, so no zero occurs and the filler cannot form a
        // start code.
        for (int i = 0; i < bytes; ++i)
            S.push_back(static_cast<uint8_t>(0x80 | (i & 0x7F)));
        return *this;
    }
    TStreamBuilder& End() { return StartCode(0xB7); }
    TStreamBuilder& Raw(std::initializer_list<uint8_t> bytes)
    {
        S.insert(S.end(), bytes);
        return *this;
    }
    size_t Size() const { return S.size(); }
    std::vector<uint8_t> S;

private:
    void Append(TBitWriter& w)
    {
        w.Align();
        S.insert(S.end(), w.Out.begin(), w.Out.end());
    }
};

// A closed GOP of n pictures in the usual I P B B ... stream order (display IBBPBBP...).
inline void AddGop(TStreamBuilder& b, int n, bool closed = true)
{
    b.Gop(closed);
    if (closed) {
        b.Picture(0, 1);
        for (int anchor = 3; anchor - 2 < n; anchor += 3) {
            const int p = anchor < n ? anchor : n - 1;
            b.Picture(p, 2);
            for (int t = anchor - 2; t < p; ++t)
                b.Picture(t, 3);
        }
    } else {
        // Open: I2 B0 B1, then P5 B3 B4, ...
        b.Picture(2, 1).Picture(0, 3).Picture(1, 3);
        // The three pictures above are written even for a smaller n; from n = 4 on, the last
        // anchor is capped as in the closed case.
        for (int anchor = 5; anchor - 2 < n; anchor += 3) {
            const int p = anchor < n ? anchor : n - 1;
            b.Picture(p, 2);
            for (int t = anchor - 2; t < p; ++t)
                b.Picture(t, 3);
        }
    }
}

} // namespace fwtest
