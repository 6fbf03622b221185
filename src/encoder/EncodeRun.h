#pragma once
// One encoding run of a job: the source (a bitmap still or any video the decoder opens) placed in
// the output picture as the job arranges it, encoded as MPEG-2 (on src/av) and written as an
// elementary or a program stream under a temporary name, renamed into place at the end.

#include <cstdint>
#include <string>

#include "av/Encoder.h"
#include "encoder/EncoderSettings.h"

namespace fw {

using av::TEncodeResult;
using av::EncodeDone;
using av::EncodeSourceFailed;
using av::EncodeOutputFailed;
using av::EncodeCodecFailed;
using av::EncodeCancelled;
using av::TEncodeProgress;
using av::TEncodeOutcome;

// Encodes settings.SourceFileName into settings.OutputFileName. The output is written under a
// temporary name beside it and renamed at the end, so a failed or cancelled run leaves no file of
// that name behind (an existing one is replaced only on success). A still picture (a .bmp source)
// becomes one GOP of that picture.
TEncodeOutcome RunEncoding(const TEncoderSettings& settings, const TEncodeProgress& progress = {});

// True when the file begins like a Windows bitmap.
bool IsBitmapSource(const std::string& fileName);

} // namespace fw
