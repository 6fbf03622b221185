#pragma once
// Audio files on the command line: telling them from video, analysing them as the editor does,
// and printing the audio side of index, frames and info.

#include <string>

#include "app/EditorSession.h"
#include "stream/AudioAnalysis.h"

namespace fw::cli {

// True when name should go down the video path: it begins with a sequence header, it carries a
// video extension, or it cannot be read at all (the video path reports why).
bool LooksLikeVideo(const std::string& name);

// Kind of an analysed audio header: "wav", "mpeg-audio", "ac3".
const char* AudioKindName(const TAudioHeader& h);

// The audio file open on its own in session.
void PrintAudioIndex(const std::string& name, const TEditorSession& session, bool json);
void PrintAudioFrames(const std::string& name, const TEditorSession& session, bool json);

} // namespace fw::cli
