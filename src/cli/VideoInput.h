#pragma once
// The checks every command makes on a video argument, and the one way a command opens files: in
// an editor session, as the editor opens them.

#include <string>
#include <vector>

#include "app/EditorSession.h"

namespace fw::cli {

// 0 when name is a regular file that can be opened for reading; else prints one line on stderr
// saying what is wrong (missing, a folder, a FIFO or device, empty, unreadable) and returns 1.
int CheckInputFile(const std::string& name);

// 0 when name is a readable file that begins with a sequence header; else prints one line on
// stderr (as CheckInputFile, or not a video elementary stream) and returns 1.
int CheckVideoInput(const std::string& name);

// The files a run reads or keeps beside its inputs (inputs and their indexes), and the files it
// writes.
struct TRunFiles {
    std::vector<std::string> Inputs;
    std::vector<std::string> Outputs;
};

// 0 when every output may be written: none is one of the inputs (the same file under any
// spelling, symbolic or hard link), no two outputs are the same file, none is a folder, and none
// exists unless overwrite is set. Else prints one line on stderr and returns 1. Every command
// that writes a file checks it here.
int CheckOutputs(const TRunFiles& files, bool overwrite);
// The same check; the line it would print comes back instead ("" when the outputs may be written).
std::string OutputsProblem(const TRunFiles& files, bool overwrite);

// The flags that allow replacing existing outputs.
inline const std::vector<std::string>& OverwriteFlags()
{
    static const std::vector<std::string> flags{"-y", "--overwrite"};
    return flags;
}

// What a command's session is made with: an MPEG-1 video is not converted on opening (the
// transcode command converts), and OpenInSession then says why it did not open.
// A command that only reads the video (frames, index, info) opens an MPEG-1 video as it is.
TSessionServices CommandServices();
TSessionServices ReadingServices();

// Checks the video and opens it with audio in the session (audio "": the audio file of the same
// name, whose failure then does not count). 0 when the video (and a named audio) opened; else
// prints the session's message on stderr and returns 1.
int OpenInSession(TEditorSession& session, const std::string& video, const std::string& audio = {});

// Opens an audio file on its own in the session (no video). 0 when it opened; else one line on
// stderr (as CheckInputFile, or the session's message) and 1.
int OpenAudioInSession(TEditorSession& session, const std::string& audio);

// OpenInSession for the commands that need the picture: the video must also be open in the
// display. 0, else one line on stderr and 1.
int OpenDisplayedInSession(TEditorSession& session, const std::string& video);

// Moves the session's timeline to frame and checks that the display shows it. 0, else one line on
// stderr (beyond the last frame, or not decoded) and 1.
int ShowFrameInSession(TEditorSession& session, int64_t frame);

// The shipped English language file (beside the program, or in the installed data folder) as the
// current language, so that texts the language file alone carries (the labels of the log's
// parameter lines after "Size") are there as in the editor. Nothing changes without it.
void UseShippedEnglishTexts();

// A frame number: digits only, 0 or more.
bool ParseFrame(const std::string& text, int64_t& frame);

} // namespace fw::cli
