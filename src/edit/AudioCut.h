#pragma once
// The audio cutting engines. TAudioCut cuts MPEG audio and AC-3 elementary streams at audio frame
// boundaries to the segments the video engine settled on, carrying the rounding error from
// segment to segment so that it does not add up. CutWavFile cuts a PCM WAV file at byte
// positions computed from frame numbers and the byte rate.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Outside.h"
#include "edit/CuttingPoint.h"
#include "stream/FileBuffer.h"
#include "stream/MpegAudio.h"

namespace fw {

// Results of TAudioCut::CutSegments.
enum : int {
    AudioCutOk = 0,
    AudioCutAborted = -1,        // a bad first header or a copy error (a message was shown)
    AudioCutNoOutput = -2,       // the output cannot be created
    AudioCutNoFrames = -3,       // an empty audio frame list
    AudioCutNoFrameRate = -4,    // a segment without a video frame rate
};

// The audio frames one segment takes, and the drift after it (milliseconds of audio written
// minus video written so far). V = 1000 / frameRate, A = frameTime, D = offset + delay.
struct TAudioSpan {
    int64_t First = 0;
    int64_t Last = 0;
    double Drift = 0;
};
TAudioSpan AudioSpanOf(int64_t cutStart, int64_t cutEnd, double frameRate, double frameTime, double offsetMs,
                       double drift);

class TAudioCut {
public:
    static constexpr int64_t CopyBufferSize = 0x100000;

    explicit TAudioCut(TUserPrompt& prompt, TProgress* progress = nullptr);
    ~TAudioCut();
    TAudioCut(const TAudioCut&) = delete;
    TAudioCut& operator=(const TAudioCut&) = delete;

    // Write the output's audio index (output name + ".frx") when the output is closed.
    bool WriteIndex = false;

    // Remembers the output name; CutSegments creates the file.
    void SetOutput(const std::string& name);
    // The video cut of the same segments failed (TVideoCut::Failed): CutSegments writes nothing.
    bool VideoCutFailed = false;

    // Cuts the audio of every point with a SourceAudio; nothing after a failed video cut. 0, or a negative result above; on a negative result
    // the output has been deleted.
    int CutSegments(const TCuttingPoints& points);
    // Closes the output and writes its index when asked to.
    void CloseOutput();

    // Start offset in the output of every frame written, then the end entry.
    const std::vector<int64_t>& OutputEntries() const { return Entries; }
    double Drift() const { return DriftMs; }

private:
    bool OpenSource(const TCuttingPoint& point);
    void CloseSource();
    void CopyFrames(int64_t first, int64_t last);
    void Caption(int n, const std::string& source);
    void DeleteOutput();

    TUserPrompt& Prompt;
    TProgress* Progress;

    std::string SourceName;
    TMpegAudio Parser;
    TFileBuffer Source;
    TAudioHeader Header;
    TAudioFrameList OwnFrames;
    const TAudioFrameList* Frames = nullptr;
    double IndexOffset = 0;

    std::string OutputName;
    TFileBuffer Output;
    bool OutputMade = false;
    std::vector<int64_t> Entries;
    std::vector<uint8_t> Buffer;
    std::string CaptionText;
    double DriftMs = 0;
    bool Abort = false;
    int Result = 0;
};

// The frame pairs (a, b) the WAV cutter copies, from cut sequences in FrameStart order: SCENES
// mode each (FrameStart, FrameEnd); TRIM mode (0, first FrameStart) unless that is 0, each
// (FrameEnd, next FrameStart) and (last FrameEnd, frameCount - 1).
std::vector<std::pair<int32_t, int32_t>> CutPairs(const std::vector<std::pair<int32_t, int32_t>>& sequences,
                                                   bool trimMode, int64_t frameCount);

// Writes output as the source's 44-byte header with the new sizes, then the sample data of each
// pair. Positions and lengths are rounded to whole sample frames (block align) and limited to the
// data the source holds. Throws TFileError when a file cannot be opened, read or written (the
// partial output is then deleted); refuses (throws) to write over its own source.
bool CutWavFile(const std::string& source, const std::string& output, bool trimMode, int64_t frameCount,
                double streamFrameRate, const std::vector<std::pair<int32_t, int32_t>>& sequences);

} // namespace fw
