#pragma once
// The 25 rows of the project parameters grid: the values computed from the open video and audio,
// the labels from the current language file, and the log block that repeats them. Computing the
// values also applies the video's DVD compliance rules to WarningFlags.

#include <array>
#include <cstdint>
#include <string>

#include "stream/FrameIndexTable.h"
#include "stream/MpegAudio.h"
#include "stream/TimeCode.h"

namespace fw {

inline constexpr int ProjectParameterRows = 25;
using TProjectParameterRows = std::array<std::string, ProjectParameterRows>;   // [0] is row 1

// What the grid is computed from: the editor's state after an opening. Null pointers stand for
// empty lists.
struct TProjectParameterSource {
    std::string VideoName;
    std::string AudioName;
    TSequenceHeader SequenceHeader;   // FrameRateCode 0: no video rows
    TFrameHeader FrameHeader;
    const TFrameList* FrameList = nullptr;
    const TFrameIndexTable* FrameIndexTable = nullptr;
    int GopCount = 0;
    int64_t FrameCount = 0;
    TAudioHeader AudioHeader;         // StreamType 0: no audio rows
    int32_t AudioDuration = 0;        // milliseconds
};

struct TProjectParameters {
    TProjectParameterRows Values;
    int FirstGopLength = 0;   // the length of the frame list's GopStructure (video rows only)
};

// Fills the values (texts by key through the message catalogue). While the video rows are filled
// the compliance bits are added to warningFlags (never removed) and rates.MaxGopLength is set for
// the PAL and NTSC rate groups.
TProjectParameters ShowProjectParameters(const TProjectParameterSource& source, TFrameRateState& rates,
                                         TWarningFlags& warningFlags);

// The row labels: section "Language.ProjectParametersGrid.Strings" of the current language file,
// keys Item0 to Item24. Built in are only "Video" for row 1 and "     Size" for row 2.
TProjectParameterRows ProjectParameterLabels();

// The one log entry: row 1's label, " = ", its value, then for rows 2 to 25 a carriage return,
// two tabs, the label, " = " and the value. Empty when row 1 has no value.
std::string ProjectParametersLog(const TProjectParameterRows& labels, const TProjectParameterRows& values);

// A video bit rate (bits per second, as the sequence header gives it) as every view shows it:
// kbit/s rounded to three decimals in its shortest form followed by " Kb/Sec" ("8000 Kb/Sec"), or
// the word for a variable rate (key "PL9") when the header holds the MPEG-1 marker of a variable
// rate (bit_rate_value 0x3FFFF, no extension).
std::string FormatVideoBitRate(uint32_t bitRate);
bool IsVariableBitRate(uint32_t bitRate);

// The compliance rules of the sequence header and first picture alone; used while the video rows
// are filled. Exposed for tests and the sanity check's documentation.
TWarningFlags VideoComplianceBits(const TSequenceHeader& seq, const TFrameHeader& pic, int firstGopLength);

} // namespace fw
