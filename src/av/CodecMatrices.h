#pragma once
// The quantiser matrices an MPEG-2 encoder is opened with, for the two encoders of this folder
// (the encoder program's and the frame-exact cut's).

#include <array>
#include <cstdint>

struct AVCodecContext;

namespace fw::av {

// Gives the codec context the matrices that are present (raster order); the others stay the
// standard ones. False when the memory for one could not be had.
bool SetQuantiserMatrices(AVCodecContext* c, bool hasIntra, const std::array<uint8_t, 64>& intra, bool hasNonIntra,
                          const std::array<uint8_t, 64>& nonIntra);

} // namespace fw::av
