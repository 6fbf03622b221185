#pragma once
// Opening an audio file for the editor: a PCM WAV file by its header, MPEG audio or AC-3 by its
// first frame header and frame list (reusing or writing the audio index). The one path through
// which audio enters the editor and the command line.

#include <string>

#include "stream/MpegAudio.h"
#include "stream/WAVfile.h"

namespace fw {

// An audio name counts as a WAV file when, upper-cased, it contains ".WAV".
bool IsWavName(const std::string& audioName);

struct TAudioAnalysis {
    TAudioHeader Header;            // StreamType 1 for WAV (Mode = channels, BitRate = kbit/s)
    TAudioFrameList AudioFrameList; // empty for WAV
    TWAVFile Wav;                   // WAV files only
    bool IndexReused = false;       // a valid audio ".frx" was read instead of scanning
    int IndexWriteError = 0;        // errno when a new audio ".frx" could not be kept, else 0
    int32_t AudioDuration = 0;      // milliseconds
};

enum TAudioAnalysisResult : int {
    AudioAnalysed = 0,
    AudioFileMissing = -1,      // no such file
    AudioFileUnreadable = -2,   // it cannot be opened for reading, or a read failed
    AudioHeaderCorrupt = -3,    // no usable first frame header (or no MPEG audio / AC-3 at all)
    AudioNoFrameList = -4,      // the frame list stayed empty, or the observer cancelled
    AudioWavUnrecognised = -5,  // a WAV name whose header is not the 44-byte layout
    AudioNoCompleteFrame = -6,  // frames begin, but not one of them is complete
};

// rebuild: the stream is scanned again; the new index replaces the old one only when complete.
int AnalyseAudio(const std::string& audioName, bool rebuild, TAudioAnalysis& out, const TParserObserver& observer = {});

} // namespace fw
