#pragma once
// The checks every command makes on a video argument, and the one way a command opens files: in
// an editor session, as the editor opens them.

#include <string>

#include "app/EditorSession.h"

namespace fw::cli {

// 0 when name is a readable file that begins with a sequence header; else prints one line on
// stderr (missing, a folder, unreadable, not a video elementary stream) and returns 1.
int CheckVideoInput(const std::string& name);

// Checks the video and opens it with audio in the session (audio "": the audio file of the same
// name, whose failure then does not count). 0 when the video (and a named audio) opened; else
// prints the session's message on stderr and returns 1.
int OpenInSession(TEditorSession& session, const std::string& video, const std::string& audio = {});

} // namespace fw::cli
