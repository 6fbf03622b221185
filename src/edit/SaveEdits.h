#pragma once
// Saving the edited files: the cut list becomes segments by the edit mode, the video engine cuts
// the video, the audio engine (or the WAV cutter) the matching audio, and the caller learns which
// files to open again. Closing the decoder and the audio player before the run and reopening the
// files afterwards belong to the editor session; it passes a hook for the first and acts on the
// outcome for the second.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Outside.h"
#include "edit/CutList.h"
#include "edit/CuttingPoint.h"
#include "edit/VideoCut.h"
#include "stream/MpegAudio.h"

namespace fw {

// What a save needs of the editor state (not owned).
struct TEditSource {
    std::string VideoName;
    std::string AudioName;
    bool VideoOpen = false;
    bool AudioOpen = false;
    const THeaderList* HeaderList = nullptr;
    const TFrameList* FrameList = nullptr;
    const TAudioFrameList* AudioFrameList = nullptr;
    TAudioHeader AudioHeader;          // FrameTime and FrameSize give the size estimates
    int64_t FrameCount = 0;
    double FrameRate = 25.0;
    double StreamFrameRate = 25.0;
    double FrameDuration = 40.0;       // milliseconds per frame
    bool HasAudio() const { return VideoOpen && AudioOpen && !AudioName.empty(); }
};

struct TSaveOutcome {
    bool Confirmed = false;            // the save dialog was confirmed
    bool Ran = false;                  // there were segments and the engines ran
    int VideoResult = 0;
    int AudioResult = 0;
    int ExtraAudioResult = 0;
    bool VideoWritten = false;
    bool AudioWritten = false;         // false also when there was no audio to cut
    bool ExtraAudioWritten = false;
    int WriteError = 0;                // errno of a failed write of an output (ENOSPC...), else 0
    // What the session opens next: with OpenPostEdit (and a written video) the edited files in a
    // new project, else the files they were cut from.
    bool NewProject = false;
    std::string ReopenVideo;
    std::string ReopenAudio;
};

class TSaveEdits {
public:
    TSaveEdits(TUserPrompt& prompt, TLog& log, TProgress* progress, TCutList& cuts);

    // Runs after the dialog and before the engines when there is something to cut: the session
    // closes the decoder's file and the audio playback here, so that no source is held.
    std::function<void()> BeforeRun;

    // Names of the current save.
    std::string VideoOutput;
    std::string AudioOutput;
    std::string ExtraAudioOutput;
    TCuttingPoints Segments;
    // The segments of the last run as the engines left them (ends moved onto the pictures cut at).
    TCuttingPoints SettledSegments;
    // The codec of frame-exact cuts (Options.CutExactFrames), not owned; without one such a cut
    // fails with a message.
    TPictureRecoder* Recoder = nullptr;
    // The pictures the last run encoded again at its joins.
    std::vector<TRecodedJoin> RecodedJoins;

    static std::string ModeSuffix(bool trimMode);
    // The editor's video name without extension + "_Trimmed.m2v" or "_Scenes.m2v".
    static std::string ProposedVideoName(const std::string& videoName, bool trimMode);
    // The video output with its extension replaced by the audio file's.
    static std::string AudioOutputName(const std::string& videoOutput, const std::string& audioName);
    // Folder of the video output + the extra file's stem + the mode suffix + its extension.
    static std::string ExtraAudioOutputName(const std::string& videoOutput, const std::string& extraName, bool trimMode);

    // The whole "Save Output Files" command: PrepareSave, BeforeRun and RunCut when there is
    // something to cut, FinishSave.
    TSaveOutcome SaveEdits(const TEditSource& source);

    // The parts of the command for a caller that runs the engines elsewhere (on a worker thread):
    // PrepareSave asks for the output name, sets the output names, refuses to overwrite a source
    // and builds the segments; true when RunCut should run. FinishSave settles the cut list after
    // the run (or after a confirmed dialog with nothing to cut) and fills in what to reopen.
    bool PrepareSave(const TEditSource& source, TSaveOutcome& outcome);
    void FinishSave(const TEditSource& source, TSaveOutcome& outcome);

    // Appends the segment for frames a..b with its log line; cutNumber is the number (from 1) of the cut list row it came from.
    void AddSegment(const TEditSource& source, int cutNumber, int32_t a, int32_t b);
    // The segments of the cut list by the edit mode.
    void BuildSegments(const TEditSource& source);
    // Runs the engines over Segments into the outputs set above.
    void RunCut(const TEditSource& source, TSaveOutcome& outcome);

private:
    bool RefuseOverwritingSources(const TEditSource& source);
    bool Prepared = false;   // PrepareSave got as far as the segments

    TUserPrompt& Prompt;
    TLog& Log;
    TProgress* Progress;
    TCutList& Cuts;
};

} // namespace fw
