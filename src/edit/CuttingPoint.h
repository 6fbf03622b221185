#pragma once
// One segment of a cut: frames CutStart..CutEnd (display order, inclusive) of a source video,
// with the audio that goes with it. Built by the save of the edited files, read by both engines.

#include <cstdint>
#include <string>
#include <vector>

#include "stream/Mpeg2Unit.h"

namespace fw {

struct TAudioHeaderShort;

struct TCuttingPoint {
    std::string SourceVideo;
    std::string SourceAudio;          // empty: no audio for this segment
    // Set by the caller, then moved by the video engine onto the pictures it really cut at; the
    // audio engine cuts the frames the video engine settled on.
    int32_t CutStart = -1;
    int32_t CutEnd = -1;
    int64_t VideoBytes = 0;           // size estimates for the log
    int64_t AudioBytes = 0;
    double FrameRate = 25.0;          // frames per second of the editor when built
    int32_t AudioDelay = 0;           // milliseconds added to the audio start
    // The source's lists, not owned; null: the engine builds its own.
    const THeaderList* HeaderList = nullptr;
    const TFrameList* FrameList = nullptr;
    const std::vector<TAudioHeaderShort>* AudioFrameList = nullptr;
    // Set by the video engine when the segment, once its ends were moved, holds no picture and
    // nothing was copied for it; the audio engine then copies nothing for it either.
    bool Empty = false;
    // Set by the video engine: how long the pictures it copied for this segment play, counted in
    // fields at the stream's own rate (a film picture flagged repeat_first_field shows three
    // fields, not two). 0 until the segment has been cut.
    double PlayMs = 0;
    // The audio of this segment lasts PlayMs rather than (CutEnd - CutStart + 1) pictures at
    // FrameRate. Off when the editor runs at a fixed frame rate that differs from the stream's:
    // every picture then lasts 1000 / FrameRate, as the user chose.
    bool TimeByFields = false;
};

using TCuttingPoints = std::vector<TCuttingPoint>;

} // namespace fw
