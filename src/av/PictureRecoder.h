#pragma once
// The frame-exact cut's codec over libavcodec: MPEG-2 pictures decoded to planar samples and
// encoded again as closed GOPs at a constant quantiser (see core/PictureRecoder.h). One decoder
// and one encoder per call; nothing is kept between calls, so one object serves a whole cut.

#include "core/PictureRecoder.h"

namespace fw::av {

class TLibavPictureRecoder : public TPictureRecoder {
public:
    int Decode(const uint8_t* data, size_t size, std::vector<TYuvPicture>& out, std::string& error) override;
    int Encode(const std::vector<TYuvPicture>& pictures, const TRecodeSettings& settings, std::vector<uint8_t>& out,
               double& squaredError, std::string& error) override;
};

} // namespace fw::av
