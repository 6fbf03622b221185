#pragma once
// The session's opened media: the video and audio files with their header records and lists, the
// frame-rate state, the frame index table and the stream parameters shown on the Project page.
// Replaced on every opening; the warning bits only accumulate until a new project.

#include <cstdint>
#include <string>
#include <vector>

#include "edit/SanityCheck.h"
#include "stream/AudioAnalysis.h"
#include "stream/FrameIndexTable.h"
#include "stream/Mpeg2Unit.h"
#include "stream/ProjectParameters.h"
#include "stream/TimeCode.h"

namespace fw {

// The audio file entry: the audio file and the milliseconds by which it is taken as starting late.
struct TFileEntry {
    std::string FileName;
};
struct TAudioFileEntry : TFileEntry {
    int32_t AudioDelay = 0;
};

class TOpenedMedia {
public:
    // The findings the "Sanity" check lists for the open video.
    std::vector<TSanityFinding> ComplianceFindings() const;
    // The audio's length in frames at the video's frame rate; 0 without a frame duration.
    int64_t AudioFrameCount() const;
    // The position lies beyond the video or the audio material (with audio open).
    bool PastMaterial(int64_t position) const;

    // Files.
    std::string Video, Audio, LoadedVideo, LoadedAudio;
    TAudioFileEntry AudioFile;
    bool IsVideoOpen = false, IsAudioOpen = false, IsAudioLonger = false;
    int64_t Frames = 0;
    int32_t AudioMs = 0;
    std::string WindowCaption = "Framewright";
    bool RebuildNext = false;
    std::string Encoder;       // the encoder program's path
    std::string OpenFailure;   // the first failure reported by the last opening
    // The DVD player is offered until an opening, and again after a new project.
    bool DvdPlayerOffered = true;
    // For the next opening that demultiplexes: a transport stream's audio stream chosen, a DVD
    // title and its chapter frames.
    std::vector<int32_t> NextDemuxAudio;
    int NextDvdTitle = 0;
    std::vector<int64_t> NextDvdChapters;

    // Header records and lists.
    TSequenceHeader Sequence;
    TGOPHeader Gop;
    TFrameHeader Picture;
    THeaderList Headers;
    TFrameList FrameEntries;
    TAudioHeader AudioHead;
    TAudioFrameList AudioFrames;
    TWAVFile Wav;
    TVideoStreamFlags Flags;
    TFrameRateState RateState;

    // Frame index table and stream parameters.
    TFrameIndexTable IndexTable;
    int Gops = 0, ShortGops = 0, LongGops = 0, FirstGop = 0;
    int64_t FirstI = 0, LastI = 0;
    TProjectParameterRows ParameterValues;
    bool ComplianceCheck = false;

    // What the last opening did with the index files (errno 0: written or reused).
    bool IndexReused = false;
    bool AudioReused = false;
    int IndexError = 0;
    int AudioIndexError = 0;
};

} // namespace fw
