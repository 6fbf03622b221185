#pragma once
// Audio files on the command line: telling them from video, analysing them as the editor does,
// and printing the audio side of index, frames and info.

#include <string>

#include "stream/AudioAnalysis.h"

namespace fw::cli {

// True when name should go down the video path: it begins with a sequence header, it carries a
// video extension, or it cannot be read at all (the video path reports why).
bool LooksLikeVideo(const std::string& name);

// Analyses an audio file; on failure prints one line on stderr and returns 1.
int AnalyseAudioForCli(const std::string& name, bool rebuild, TAudioAnalysis& out);

// 0 for AudioAnalysed; else prints the failure of an AnalyseAudio result on stderr and returns 1.
int AudioFailure(int result, const std::string& name);

// Kind of an analysed audio header: "wav", "mpeg-audio", "ac3".
const char* AudioKindName(const TAudioHeader& h);

void PrintAudioIndex(const std::string& name, const TAudioAnalysis& audio, bool json);
void PrintAudioFrames(const std::string& name, const TAudioAnalysis& audio, bool json);

} // namespace fw::cli
