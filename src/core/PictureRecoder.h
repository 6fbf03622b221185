#pragma once
// What a frame-exact cut needs of a codec: a few pictures of an MPEG-2 video elementary stream
// decoded in the stream's own sampling, and pictures encoded again as closed GOPs. The libav
// adapter implements it (av/PictureRecoder.h); the cutting engine is handed one and never sees
// the library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// One decoded picture, planar: Width x Height luma samples, ChromaWidth x ChromaHeight of each
// chroma component, rows without padding.
struct TYuvPicture {
    int Width = 0, Height = 0;
    int ChromaWidth = 0, ChromaHeight = 0;
    std::vector<uint8_t> Y, Cb, Cr;
};

// How the pictures are encoded. The output is meant to be spliced into the stream they came from
// under that stream's own sequence header, so what the pictures' syntax depends on follows it.
struct TRecodeSettings {
    int Width = 720, Height = 576;
    int ChromaFormat = 1;                 // 1 4:2:0, 2 4:2:2
    int RateNum = 25, RateDen = 1;        // frames per second
    bool Interlaced = false;              // field DCT and field prediction (never in a progressive sequence)
    bool TopFieldFirst = true;
    int BFrames = 2;                      // B pictures between two reference pictures
    int GopLength = 15;                   // pictures of one GOP at most; every GOP is closed
    int Quantiser = 2;                    // constant quantiser scale 1..31 (B pictures a little coarser)
    int IntraDcPrecision = 0;             // 0..3 for 8..11 bits
    int64_t BitRate = 9800000;            // bits per second the encoder's own headers name
    // The quantiser matrices the stream's sequence header loads, in raster order (row after row);
    // without them the standard ones.
    bool HasIntraMatrix = false, HasNonIntraMatrix = false;
    std::array<uint8_t, 64> IntraMatrix{}, NonIntraMatrix{};
};

enum : int {
    RecodeOk = 0,
    RecodeUnavailable = -1,    // no decoder or encoder could be opened
    RecodeRefused = -2,        // the data or the settings were refused
};

class TPictureRecoder {
public:
    virtual ~TPictureRecoder() = default;
    // Decodes size bytes of an elementary stream (a sequence header with its extensions, then
    // GOPs beginning at an I picture; B pictures that would refer to anything before it must be
    // left out) and appends its pictures to out in display order. RecodeOk or a negative result
    // with a message in error.
    virtual int Decode(const uint8_t* data, size_t size, std::vector<TYuvPicture>& out, std::string& error) = 0;
    // Encodes the pictures (display order, all of the settings' size) as closed GOPs of at most
    // GopLength pictures and sets out to the elementary stream the encoder made (its own
    // sequence headers included), squaredError to the sum over every sample of every picture of
    // the squared difference between the picture given and the picture a decoder will show.
    // RecodeOk or a negative result with a message in error.
    virtual int Encode(const std::vector<TYuvPicture>& pictures, const TRecodeSettings& settings,
                       std::vector<uint8_t>& out, double& squaredError, std::string& error) = 0;
};

} // namespace fw
