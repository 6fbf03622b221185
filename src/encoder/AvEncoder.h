#pragma once
// One encoding run: the source decoded (a bitmap still or any video libavformat opens), placed in
// the output picture, encoded as MPEG-2 and written as an elementary or a program stream. The
// only place that knows libavcodec, libavformat and libswscale.

#include <cstdint>
#include <functional>
#include <string>

#include "encoder/EncoderSettings.h"

namespace fw {

enum TEncodeResult : int {
    EncodeDone = 0,
    EncodeSourceFailed = -1,   // the source cannot be opened or holds no picture
    EncodeOutputFailed = -2,   // the output cannot be written
    EncodeCodecFailed = -3,    // the encoder refused the settings or failed
    EncodeCancelled = -4,      // the progress callback asked to stop
};

// Called after every encoded picture with the count so far and the expected total (0 when the
// source does not say). Returning false cancels the run.
using TEncodeProgress = std::function<bool(int64_t done, int64_t total)>;

struct TEncodeOutcome {
    int Result = EncodeDone;
    int64_t Frames = 0;        // pictures encoded
    std::string Error;         // a message for any result but EncodeDone
};

// Encodes settings.SourceFileName into settings.OutputFileName. The output is written under a
// temporary name beside it and renamed at the end, so a failed or cancelled run leaves no file of
// that name behind (an existing one is replaced only on success). A still picture (a .bmp source)
// becomes one GOP of that picture.
TEncodeOutcome RunEncoding(const TEncoderSettings& settings, const TEncodeProgress& progress = {});

// True when the file begins like a Windows bitmap.
bool IsBitmapSource(const std::string& fileName);

} // namespace fw
