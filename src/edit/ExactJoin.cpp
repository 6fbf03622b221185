#include "edit/ExactJoin.h"

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

// Where each coefficient of the transmitted order sits in the 8 x 8 block, row after row.
constexpr uint8_t ZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Eight bits beginning bit bits into bytes.
uint8_t BitsAt(const uint8_t* bytes, size_t bit)
{
    const size_t i = bit / 8, shift = bit % 8;
    if (shift == 0)
        return bytes[i];
    return static_cast<uint8_t>((bytes[i] << shift) | (bytes[i + 1] >> (8 - shift)));
}

} // namespace

TExactPlan PlanExactSegment(const TFrameRowsView& rows, int64_t s, int64_t e)
{
    TExactPlan plan;
    const int64_t count = rows.Count();
    if (count <= 0)
        return plan;
    // Frames before the stream's first I picture refer to pictures that are not there.
    const int64_t firstI = rows.FindReferenceForward(TFrameType::I, 0);
    s = std::clamp<int64_t>(s, 0, count - 1);
    e = std::clamp<int64_t>(e, 0, count - 1);
    if (firstI >= 0)
        s = std::max(s, firstI);
    plan.Start = s;
    plan.End = firstI < 0 ? s - 1 : e;
    if (plan.End < plan.Start)
        return plan;
    const int64_t r = rows.FindReferenceForward(TFrameType::I, s);
    const int64_t q = rows.FindReferenceBackward(TFrameType::P, e);
    if (r < 0 || r > e || q < r) {
        plan.Head = {s, e};
        return plan;
    }
    plan.Head = {s, r - 1};
    plan.Copy = {r, q};
    plan.Tail = {q + 1, e};
    return plan;
}

TVbvModel::TVbvModel(double capacityBits, double rateBits, double frameRate)
    : Capacity(capacityBits), Rate(rateBits), FieldSeconds(frameRate > 0 ? 0.5 / frameRate : 0.02), Fullness(capacityBits)
{
}

bool TVbvModel::Remove(double bits, int fields)
{
    ++Pictures;
    if (!Active())
        return true;
    const bool fits = bits <= Fullness;
    if (!fits)
        Underflow = true;
    Fullness = std::min(Capacity, std::max(0.0, Fullness - bits) + Rate * FieldSeconds * std::max(1, fields));
    return fits;
}

uint16_t TVbvModel::DelayTicks() const
{
    if (!Active())
        return 0xFFFF;
    return static_cast<uint16_t>(std::clamp(std::lround(Fullness / Rate * 90000.0), 0L, 0xFFFEL));
}

void ReadSequenceMatrices(const uint8_t* bytes, size_t size, TRecodeSettings& settings)
{
    settings.HasIntraMatrix = settings.HasNonIntraMatrix = false;
    if (size < 12)
        return;
    // Byte 11: ... constrained_parameters_flag, load_intra_quantiser_matrix (bit 1), then either
    // the 64 intra values (each 8 bits, shifted by one bit) and the non-intra flag after them, or
    // the non-intra flag itself (bit 0).
    size_t bit = 11 * 8 + 7;   // load_non_intra_quantiser_matrix when no intra matrix follows
    if (bytes[11] & 0x02) {
        if (size * 8 < 11 * 8 + 7 + 64 * 8 + 1)   // the values and the non-intra flag after them
            return;
        for (int i = 0; i < 64; ++i)
            settings.IntraMatrix[ZigZag[i]] = BitsAt(bytes, 11 * 8 + 7 + 8 * static_cast<size_t>(i));
        settings.HasIntraMatrix = true;
        bit = 11 * 8 + 7 + 64 * 8;
    }
    const bool nonIntra = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
    if (!nonIntra || size * 8 < bit + 1 + 64 * 8)
        return;
    for (int i = 0; i < 64; ++i)
        settings.NonIntraMatrix[ZigZag[i]] = BitsAt(bytes, bit + 1 + 8 * static_cast<size_t>(i));
    settings.HasNonIntraMatrix = true;
}

std::vector<TCodedGop> SplitGops(const std::vector<uint8_t>& es)
{
    std::vector<TCodedGop> gops;
    // The start of every start code, then the end of the data.
    std::vector<size_t> codes;
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
            codes.push_back(i);
            i += 2;
        }
    }
    // Each unit runs to the next start code that is not a slice or an extension of it.
    TCodedPicture* open = nullptr;
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t at = codes[k];
        const uint8_t code = es[at + 3];
        const size_t next = k + 1 < codes.size() ? codes[k + 1] : es.size();
        if (code == 0xB8) {
            open = nullptr;
            gops.push_back(TCodedGop{at, next, {}});
        } else if (code == 0x00) {
            if (gops.empty() || at + 6 > es.size())
                return {};
            TCodedPicture p;
            p.Begin = at;
            p.End = next;
            p.TemporalReference = (es[at + 4] << 2) | (es[at + 5] >> 6);
            p.Type = (es[at + 5] >> 3) & 7;
            gops.back().Pictures.push_back(p);
            open = &gops.back().Pictures.back();
        } else if (open && ((code >= 0x01 && code <= 0xAF) || code == 0xB5 || code == 0xB2)) {
            open->End = next;   // slices, the picture's extensions and user data
        } else {
            open = nullptr;     // a sequence header, its extensions, the end code
        }
    }
    return gops;
}

} // namespace fw
