/*
 * Widens 8-bit quantiser tables into 16-bit arrays owned by the codec context, to be set before
 * avcodec_open2 reads them.
 */
#include "av/CodecMatrices.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace fw::av {

namespace {

// The context frees the matrix with itself.
bool SetMatrix(uint16_t*& target, const std::array<uint8_t, 64>& values)
{
    // From av_malloc because avcodec_free_context releases it with libavutil's own free.
    target = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (target == nullptr)
        return false;
    std::copy(values.begin(), values.end(), target);
    return true;
}

} // namespace

bool SetQuantiserMatrices(AVCodecContext* c, bool hasIntra, const std::array<uint8_t, 64>& intra, bool hasNonIntra,
                          const std::array<uint8_t, 64>& nonIntra)
{
    if (hasIntra && !SetMatrix(c->intra_matrix, intra))
        return false;
    // An absent matrix counts as success; if this one fails, an intra matrix already set stays
    // with the context.
    return !hasNonIntra || SetMatrix(c->inter_matrix, nonIntra);
}

} // namespace fw::av
