#pragma once
// Demultiplexing runs: a work list of program streams, each split by the DeMux library into
// elementary files, with a report text per file in the user's language. The editor (DeMux button
// and the open paths) and the command line share it; the dialogs stay with the caller.

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class TLog;

// Results of a run besides the library's own (demux/DeMux.h).
constexpr int32_t DemuxNoVideo = -7;          // the library's result holds no video bit
constexpr int32_t DemuxNotProgramStream = -8; // the file does not begin with 00 00 01 BA
constexpr int32_t DemuxUnreadable = -10;      // the file cannot be opened or read (as the library's -10)
// The file was not passed to the library: its outputs would have the names of another file's
// outputs in the same run (two inputs of one name from different folders into one folder).
constexpr int32_t DemuxOutputClash = -20;
// The file was not passed to the library: one of its outputs would replace an input of the run.
constexpr int32_t DemuxOutputIsRunInput = -21;

// True when the file's first four bytes are the pack start code 00 00 01 BA (a shorter file is
// not a program stream). Throws TFileError when the file cannot be opened or read.
bool IsProgramStreamFile(const std::string& fileName);

// The output base for inputName inside folder: the folder, a "/" unless the folder already ends
// in one, and the input's name without folder and extension.
std::string DemuxOutputBase(const std::string& folder, const std::string& inputName);

// Size of a file in whole megabytes as the progress bars count them (nearest, halves up); 0 when
// the file cannot be measured.
int64_t FileMegabytes(const std::string& fileName);

// The file the library writes the default audio track to, by the flags of its result: base +
// ".ac3", ".mpa" or ".wav" (in that order when several are set); empty when no audio was written.
std::string DefaultAudioName(const std::string& outputBase, int32_t result);

// " ( m:ss)": the elapsed time of a one-file run as appended to its report, in whole seconds
// (minutes without a leading zero; hours are not shown, so 65 minutes print as 5:00).
std::string DemuxElapsedSuffix(int64_t seconds);

// True for names that take the ".mp2" path: the name, in lower case, contains ".mp2".
bool IsMp2Name(const std::string& fileName);

struct TDemuxFile {
    std::string InputName;
    std::string OutputBase;
    int32_t LibraryResult = 0;   // the library's result; -8 or -10 when it was not called
    int32_t Result = 0;          // final: -7 for a positive result without a video bit
    std::string ReportText;      // also written to the log
    std::string VideoName;       // outputs made, empty when none
    std::string AudioName;
    bool Ac3StreamFound = false;         // some AC-3 sub-stream of private stream 1 was met
    bool PrivateStream1Found = false;    // a packet of private stream 1 was met
    // A transport stream: every audio output (AudioName is the first), what was refused (a
    // codec), and notes on streams passed over and on damage met.
    bool Transport = false;
    std::vector<std::string> AudioNames;
    std::string Refused;
    std::vector<std::string> Notes;
    std::vector<std::string> SubpictureNames; // the .idx files written
    int OutputErrno = 0;                 // why an output could not be written (ENOSPC...), else 0
};

// Progress of a run, called on the caller's thread from inside RunDemux.
class TDemuxObserver {
public:
    virtual ~TDemuxObserver() = default;
    // Before the first file. totalCount: with several files n + the sum of their sizes in whole
    // megabytes (the maximum of the run's bar), with one file its size in whole megabytes.
    virtual void RunStarted(int fileCount, int64_t totalCount) {}
    // Before each file: its caption ("De-Multiplexing "name"...") and its size in whole megabytes.
    virtual void FileStarted(int index, const std::string& caption, int64_t megabytes) {}
    // The library's progress calls as they come: kind DEMUX_PROGRESS_START with 0 at the start of
    // a file, then DEMUX_PROGRESS_BLOCK with n after its n-th block of 1 MiB.
    virtual void BlockProgress(int32_t kind, int32_t blocks) {}
    virtual void FileFinished(int index, const TDemuxFile& file) {}
    // Asked before each file and before each block of 1 MiB a file's pass reads (from any
    // thread the run is on). True stops the run: the file being read fails with DEMUX_CANCELLED
    // and leaves no output, and the files after it are not read.
    virtual bool CancelRequested() { return false; }
};

// The progress display of a run: the file's bar, the run's bar (shown only with several files)
// and the estimator's counts, moved by the library's progress calls. The window binds its bars to
// these values in BarsChanged, where it also repaints and lets pending messages run.
class TDemuxProgressBars : public TDemuxObserver {
public:
    int64_t FileMaximum = 0;   // the file's size in whole megabytes
    int64_t FilePosition = 0;  // blocks read of the file
    bool RunBarShown = false;  // several files
    int64_t RunMaximum = 0;    // files + the sum of their sizes in whole megabytes
    int64_t RunPosition = 0;   // progress calls of the whole run so far
    int64_t EstimatorTotal = 0;
    int64_t EstimatorCurrent = 0;

    void RunStarted(int fileCount, int64_t totalCount) override;
    void FileStarted(int index, const std::string& caption, int64_t megabytes) override;
    void BlockProgress(int32_t kind, int32_t blocks) override;

protected:
    virtual void BarsChanged() {}
};

struct TDemuxRequest {
    std::vector<std::string> Files; // as chosen; the run sorts them
    // One file: the output base (the chosen name without extension); empty means the input's
    // name without extension.
    std::string OutputBase;
    // Several files: the folder that receives the outputs, each under its input's name. Empty
    // means beside each input.
    std::string OutputFolder;
    // An existing file may be replaced by an output (the editor has asked); when false such a
    // file fails with DEMUX_OUTPUT_EXISTS and stays as it was.
    bool Overwrite = true;
    // Transport streams: the program (0: the first with video) and the audio streams by track
    // number or PID (empty: the default track; DEMUX_ALL_AUDIO alone: all of them).
    int32_t Program = 0;
    std::vector<int32_t> Audio = {};
    // Program streams and transport streams alike take the audio choice; program streams also
    // give each sub-picture stream as a VobSub pair (.idx and .sub).
    bool Subpictures = false;
};

struct TDemuxRunResult {
    std::vector<TDemuxFile> Files; // in work-list order
    int Succeeded = 0;             // files whose final result is > 0
    // One file: its report text. Several: "DM16", "%d of %d files demultiplexed.".
    std::string FinalText;
    // The outputs of the last file that succeeded (both empty when none did); the open paths
    // take them as the new video and audio when no video was open before.
    std::string VideoName;
    std::string AudioName;
    // The ".mp2" path was taken: one file whose name contains ".mp2", written to base + ".m2v" by
    // the library's DeMultiplexVideo; no report text, no log line. VideoName is set on success.
    bool Mp2Path = false;
    // What the editor's run answers: the last file gave MPEG-2 video with an audio output, or
    // the ".mp2" path wrote its video. The open paths go on only then.
    bool LastGaveMpeg2WithAudio = false;
    // The observer stopped the run. Files finished before keep their outputs; Files ends with
    // the file that was being read.
    bool Cancelled = false;
};

// The editor's video and audio file names.
struct TEditorFileNames {
    std::string VideoName;
    std::string AudioName;
};

// The editor's file names after a run. A video open at entry keeps both names as they were.
// Otherwise a run of the DeMux button clears both (it opens nothing), and a run of the open
// paths takes the outputs of the run (the names at entry stay when no file succeeded).
TEditorFileNames EditorNamesAfterDemux(bool fromDeMuxButton, bool videoWasOpen, const TEditorFileNames& atEntry,
                                       const TDemuxRunResult& run);

// Runs the work list in case-insensitive alphabetical order. Writes the caption and the report
// text of each file to log (when given). Never throws for a file that cannot be read: that file
// fails with -10 and the run goes on. An output never replaces an input of the run or an output
// of an earlier file of the run: such a file fails (DemuxOutputIsRunInput, DemuxOutputClash)
// without being read.
TDemuxRunResult RunDemux(const TDemuxRequest& request, TLog* log, TDemuxObserver* observer);

} // namespace fw
