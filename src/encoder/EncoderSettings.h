#pragma once
// What the encoder program makes of a job file: the settings one encoding run needs. Entries it
// does not use are ignored; missing ones take the values the program's own jobs carry.

#include <array>
#include <cstdint>
#include <string>

#include "pictures/EncoderJob.h"

namespace fw {

enum TImageArrange : int {
    ArrangeKeepAspect = 0,   // scaled to fit, the rest filled with the fill colour
    ArrangeStretch = 1,      // scaled to the whole picture
    ArrangeCenter = 2,       // not scaled, centred (cut where larger)
};

struct TEncoderSettings {
    std::string SourceFileName;
    std::string OutputFileName;
    bool ProgramStream = false;        // program stream with video only, else elementary stream
    int Width = 720;
    int Height = 576;
    int FrameRateCode = 3;             // MPEG frame_rate_code 1..8
    int AspectCode = 2;                // MPEG-2 aspect_ratio_information 1..4 of the output
    int SourceAspect = 0;              // the source's aspect code as the job gives it, 0 unknown
    bool Interlaced = true;            // interlaced encoding (field DCT and field motion search)
    bool TopFieldFirst = true;
    int64_t BitRate = 6000000;         // constant, bits per second
    int VbvBufferSize = 0;             // units of 16 kbit; 0: the largest the level allows
    int IFrames = 1;
    int PFrames = 4;
    int BFrames = 2;
    int MaxGopFrames = 15;
    bool ClosedGops = true;            // every GOP decodable on its own (for editing)
    int Profile = 4;                   // MPEG-2 profile indication (4 Main)
    int Level = 8;                     // MPEG-2 level indication (8 Main)
    int VideoFormat = 0;               // sequence display extension video_format; 0 none
    int DcPrecision = 0;               // intra DC precision: 0..3 for 8..11 bits
    bool HasIntraMatrix = false;
    bool HasNonIntraMatrix = false;
    std::array<uint8_t, 64> IntraMatrix{};      // row order
    std::array<uint8_t, 64> NonIntraMatrix{};   // row order
    int Arrange = ArrangeKeepAspect;
    int FillColor = 0;                 // 0 black

    // Pictures per GOP: (I + P) x (B + 1), at most MaxGopFrames when that is set.
    int GopSize() const;
};

// Reads the settings from a parsed job. False with a message in error when the job names no
// source or output, or asks for what cannot be encoded (size, rate, aspect, bit rate, GOP).
bool SettingsFromJob(const TJobDocument& job, TEncoderSettings& settings, std::string& error);

// Checks settings changed by hand the same way.
bool CheckEncoderSettings(const TEncoderSettings& settings, std::string& error);

// Frames per second of an MPEG frame rate code as a fraction; {0, 1} for an unknown code.
struct TRational {
    int Num = 0;
    int Den = 1;
};
TRational FrameRateOfCode(int code);

// The display aspect (width / height) a source aspect code stands for, 0 when the code does not
// say: 4:3 for 2, 8, 12, 13, 40, 44; 16:9 for 3, 6, 14; 2.21 for 15; code 1 means square pixels,
// so the picture's own width / height.
double SourceDisplayAspect(int code, int width, int height);
// The display aspect of an MPEG-2 aspect code for a picture of width x height (1: square pixels).
double TargetDisplayAspect(int code, int width, int height);

struct TPlacement {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};
// Where a source of srcW x srcH with display aspect srcAspect (0: square pixels) lands in the
// output picture by the arrange type. Sizes and offsets are even; a difference of aspects under 3%
// fills the whole picture.
TPlacement PlaceSource(const TEncoderSettings& settings, int srcW, int srcH, double srcAspect);

} // namespace fw
