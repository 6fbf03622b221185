#pragma once
// The editor session: the one owner of the editor's state for a run (the open video and audio,
// their header records and lists, the frame-rate state, the frame index table, WarningFlags and
// the counts that go with them). The window binds its widgets to it and calls its commands; tests
// drive it headlessly. Other tables join it as their features arrive.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Outside.h"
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

class TEditorSession {
public:
    // log may be null (nothing is logged).
    explicit TEditorSession(TLog* log = nullptr) : Log(log) {}

    // --- Opened files -------------------------------------------------------------------------
    std::string VideoName;          // full path; empty when there is none
    std::string AudioName;
    std::string LoadedVideoName;    // the video whose index is in memory
    std::string LoadedAudioName;    // the MPEG or AC-3 audio whose frame list is in memory
    TAudioFileEntry AudioEntry;
    bool VideoOpen = false;
    bool AudioOpen = false;
    bool AudioLonger = false;
    int64_t FrameCount = 0;
    int32_t AudioDuration = 0;      // milliseconds

    // Header records and lists of the open video and audio; replaced on every opening.
    TSequenceHeader SequenceHeader;
    TGOPHeader GopHeader;
    TFrameHeader FrameHeader;
    THeaderList HeaderList;
    TFrameList FrameList;
    TAudioHeader AudioHeader;
    TAudioFrameList AudioFrameList;
    TWAVFile WavFile;

    // IsMpeg2, OpenGopCount and WarningFlags: bits only accumulate until a new project.
    TVideoStreamFlags VideoFlags;
    TFrameRateState Rates;

    // --- Frame index table and stream parameters ----------------------------------------------
    TFrameIndexTable FrameIndexTable;
    int GopCount = 0;
    int ShortGopCount = 0;
    int LongGopCount = 0;
    int FirstGopLength = 0;
    int64_t FirstIFrame = 0;
    int64_t LastIFrame = 0;
    TProjectParameterRows ProjectParameterValues;   // the grid's values, rows 1 to 25
    std::string Caption = "Framewright";            // the main window caption
    bool CheckForComplianceEnabled = false;         // the "Sanity" check button

    uint32_t WarningFlags() const { return VideoFlags.WarningFlags; }

    // Reads a video's first headers and frame list into the session (index reused or built) and
    // chooses the frame rates. Result as AnalyseVideo; on failure the video lists stay empty.
    int IndexVideo(const std::string& videoName, const TParserObserver& observer = {});
    // Reads an audio file's header and frame list (WAV: header only) and its duration. Result as
    // AnalyseAudio.
    int IndexAudio(const std::string& audioName, const TParserObserver& observer = {});

    // One row per frame of FrameList (which must not be empty), the GOP counts, the first and last
    // I-frame, the caption and the enabling of the compliance check.
    void FillFrameIndexTable();
    // The grid's values and compliance bits; one log entry with the labels of the current
    // language.
    void ShowProjectParameters();
    // The findings the "Sanity" check lists now.
    std::vector<TSanityFinding> CheckForCompliance() const;

    // A new project: the compliance bits and counts start again from nothing.
    void ClearWarnings();

private:
    TLog* Log;
};

} // namespace fw
