#pragma once
// Which files an opening takes: the audio that goes with a video, and the video, audio or program
// stream among files dropped on the window.

#include <string>
#include <vector>

namespace fw {

// The video's name with its extension replaced by ".mpa", ".ac3", ".wav", ".m2a" and ".mp2", in
// this order: the first that exists, except that an ".mp2" file that is a program stream is not
// taken. Empty when none qualifies.
std::string FindCompanionAudio(const std::string& videoName);

struct TDroppedFiles {
    std::string Video;           // an elementary video stream, or empty
    std::string Audio;           // an audio file, or empty
    std::string ProgramStream;   // a program stream to demultiplex first (then Video and Audio are empty)
    bool Opens() const { return !Video.empty() || !ProgramStream.empty(); }
};

// Walks the dropped names in the order given (full paths; a name without a folder is passed
// over) until a video and an audio, or a program stream, are found. ".MPG" names are tested by
// their first bytes; ".M2V" and ".MPV" are videos; ".MPA", ".M2A", ".AC3", ".WAV" and ".MP2"
// (when no program stream) are audio. The extensions are looked for anywhere in the name,
// without regard to case. Files that cannot be read are passed over.
TDroppedFiles ClassifyDroppedFiles(const std::vector<std::string>& names);

} // namespace fw
