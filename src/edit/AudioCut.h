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
    AudioCutShort = -5,          // the audio ends before the video kept (a message was shown)
};

// The audio frames one segment takes, and the drift after it (milliseconds of audio written
// minus video written so far). V = 1000 / frameRate, A = frameTime, D = offset + delay. The
// segment's video starts at cutStart * V in the source and plays playMs, or (cutEnd - cutStart
// + 1) * V when playMs is 0.
struct TAudioSpan {
    int64_t First = 0;
    int64_t Last = 0;
    double Drift = 0;
};
TAudioSpan AudioSpanOf(int64_t cutStart, int64_t cutEnd, double frameRate, double frameTime, double offsetMs,
                       double drift, double playMs = 0);

// Milliseconds the video of a cut segment plays: its PlayMs when the segment is timed by its
// fields, else its pictures at the point's FrameRate.
double SegmentPlayMs(const TCuttingPoint& point);

class TAudioCut {
public:
    static constexpr int64_t CopyBufferSize = 0x100000;

    explicit TAudioCut(TUserPrompt& prompt, TProgress* progress = nullptr);
    ~TAudioCut();
    TAudioCut(const TAudioCut&) = delete;
    TAudioCut& operator=(const TAudioCut&) = delete;

    // Write the output's audio index (output name + ".frx") when the output is closed.
    bool WriteIndex = false;

    // Remembers the output name; CutSegments writes a temporary file beside it, and a file of
    // that name stays as it is until CloseOutput.
    void SetOutput(const std::string& name);
    // The video cut of the same segments failed (TVideoCut::Failed): CutSegments writes nothing.
    bool VideoCutFailed = false;

    // Cuts the audio of every point with a SourceAudio; nothing after a failed video cut. 0, or a
    // negative result above; on a negative result the output has been discarded.
    int CutSegments(const TCuttingPoints& points);
    // Puts the complete output in place under its name and writes its index when asked to.
    // False when there was no output or it could not be put in place.
    bool CloseOutput();
    // Drops the output; a file under its name is left as it was.
    void DiscardOutput();
    // CutSegments wrote an output that CloseOutput can put in place.
    bool HasOutput() const { return Output.IsOpen(); }
    // errno of the first failed write of the output (ENOSPC for a full disk), else 0.
    int WriteError() const { return Output.IoErrorCode(); }

    // Start offset in the output of every frame written, then the end entry.
    const std::vector<int64_t>& OutputEntries() const { return Entries; }
    double Drift() const { return DriftMs; }
    // Milliseconds of the segments' running time that the audio does not reach (it ends before
    // the video kept). Up to AudioShortfallToleranceMs the cut goes on and the caller says so in
    // the log; beyond it, or with nothing written, CutSegments fails with AudioCutShort.
    double ShortfallMs() const { return MissingFrames * Header.FrameTime; }

private:
    bool OpenSource(const TCuttingPoint& point);
    void CloseSource();
    void CopyFrames(int64_t first, int64_t last);
    void Caption(int n, const std::string& source);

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
    std::vector<int64_t> Entries;
    std::vector<uint8_t> Buffer;
    std::string CaptionText;
    double DriftMs = 0;
    // Frames the segments asked for beyond the end of the audio.
    int64_t MissingFrames = 0;
    bool Abort = false;
    int Result = 0;
};

// How far audio may end before the video kept and the cut still be written: recordings and
// demultiplexed discs often end their audio a few frames before their pictures, which is no fault
// of the cut; more than this is a source that does not hold the audio the cut would promise.
inline constexpr double AudioShortfallToleranceMs = 1000.0;

// The frame pairs (a, b) of cut sequences in FrameStart order, as the segments of a save: SCENES
// mode each (FrameStart, FrameEnd); TRIM mode (0, first FrameStart) unless that is 0, each
// (FrameEnd, next FrameStart) and (last FrameEnd, frameCount - 1) unless that FrameEnd is the
// last frame.
std::vector<std::pair<int32_t, int32_t>> CutPairs(const std::vector<std::pair<int32_t, int32_t>>& sequences,
                                                   bool trimMode, int64_t frameCount);

// Cuts a PCM WAV file to the segments the video engine settled on (points after CutSegments;
// empty segments are passed over). Each segment's samples start at CutStart / FrameRate in the
// source; the output keeps step with the video it goes with: after every segment it holds as many
// whole sample frames as the video has played so far (SegmentPlayMs), so no rounding adds up.
// Writes a fresh header for what it writes (the source's format chunk, no other chunks), under a
// temporary name that becomes the output's name only when the file is complete. Throws
// TFileError when a file cannot be opened, read or written, when the source is no WAV file this
// program reads, or when the output's data would be more than a WAV header can describe; nothing
// is then written and a file under the output's name stays as it was. Refuses (throws) to write
// over its own source.
bool CutWavFile(const std::string& source, const std::string& output, const TCuttingPoints& points,
                double* shortfallMs = nullptr);

} // namespace fw
