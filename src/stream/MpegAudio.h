#pragma once
// Analysis of an audio elementary stream (MPEG audio layers I to III of MPEG-1, 2 and 2.5, or
// AC-3): the stream type, the first frame header and the list of every frame start, kept in an
// audio index file named by appending ".frx" to the audio file's full name.

#include <cstdint>
#include <string>
#include <vector>

#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// StreamType values of TAudioHeader (and of the editor's audio header).
enum : uint8_t { AudioUnknown = 0, AudioPcm = 1, AudioMpeg = 2, AudioAc3 = 3 };

// One parsed audio frame header. For AC-3, BitRateIndex is frmsizecod, SampleRateIndex fscod,
// Mode bsmod and ModeExtension acmod; Version and Layer stay 0.
struct TAudioHeader {
    uint8_t StreamType = AudioUnknown;
    int64_t Offset = 0;          // position of the frame's first sync byte
    uint8_t Version = 0;         // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    uint8_t Layer = 0;           // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
    bool NoCrc = false;
    uint8_t BitRateIndex = 0;
    uint8_t SampleRateIndex = 0;
    bool Padding = false;
    bool PrivateBit = false;
    uint8_t Mode = 0;
    uint8_t ModeExtension = 0;
    uint8_t Emphasis = 0;
    uint32_t SampleRate = 0;     // Hz (wide enough for any WAV rate)
    uint16_t BitRate = 0;        // kbit/s
    uint16_t FrameSize = 0;      // bytes; 0 when no frame was read
    double FrameTime = 0.0;      // milliseconds per frame
};

// True when the fields that make a new header variant (Version, Layer, BitRateIndex,
// SampleRateIndex, Mode, ModeExtension) differ.
bool IsOtherVariant(const TAudioHeader& a, const TAudioHeader& b);

struct TAudioHeaderShort {
    int64_t Offset = 0;
    bool operator==(const TAudioHeaderShort&) const = default;
};

// One entry per frame in file order, then the end entry: where the last complete frame ends (or
// where a cut-off frame starts). The number of complete frames is size() - 1.
using TAudioFrameList = std::vector<TAudioHeaderShort>;
using THeaderVariants = std::vector<TAudioHeader>;

// Kinds passed to OnStart besides those of the video parser.
enum : int { ParserWritingIndex = 3, ParserAnalysingAudio = 7 };

// "track.mpa" gives "track.mpa.frx".
std::string AudioIndexFileName(const std::string& audioName);

// Milliseconds of audio a frame list holds, as the editor counts it:
// Trunc((entries - 1) x FrameTime); 0 for an empty list.
int32_t AudioDurationOf(const TAudioFrameList& frames, double frameTime);

class TMpegAudio {
public:
    TMpegAudio() = default;
    ~TMpegAudio() { Close(); }
    TMpegAudio(const TMpegAudio&) = delete;
    TMpegAudio& operator=(const TMpegAudio&) = delete;

    // 0 opened (or the same file already open), -2 no such file, -1 it cannot be opened.
    int Open(const std::string& fileName);
    // Closes both files and forgets the stream type and the name.
    void Close();

    // The first frame's header, detecting the stream type when still unknown. The position is
    // kept. -4 no audio open, -3 neither MPEG audio nor AC-3 found; else the frame read's result
    // (below -1 means no usable first header).
    int ReadFirstHeader(TAudioHeader& header);

    // Fills the frame list (and variants) from a valid index file (result 0) or from the stream,
    // writing a new index file (result 1). Null lists are made for the call only. Negative on
    // failure: -1 the audio cannot be opened, -6 not one complete frame, -7 a read of the audio
    // failed (both with the lists emptied and no index written), the scan's failures otherwise
    // (-5 cancelled).
    int BuildAudioIndex(TAudioFrameList* frames, THeaderVariants* variants);

    // 0 an existing index opened for reading, 1 a new empty one created, -1 neither possible,
    // -2 no audio name.
    int OpenIndexFile();
    // Closes the index file and deletes it while it is still empty.
    void CloseIndexFile();

    // One frame from the current position: the sync search, the header, the jump to the frame's
    // end. 0 a frame with more data after it, 1 a frame ending exactly at the end of the file,
    // 2 a frame cut off by the end of the file, -1 an invalid header at a sync, -2 no sync
    // before the end. skipped = bytes passed over before the sync. Unless keepPosition the
    // position returns to where the read began.
    int ReadMpegAudioFrame(TAudioHeader& header, bool keepPosition, int64_t& skipped);
    int ReadAc3Frame(TAudioHeader& header, bool keepPosition, int64_t& skipped);
    // Reads up to and including the next two bytes that isSync accepts; false at the end of the file.
    bool ScanForSync(bool (*isSync)(uint16_t), uint16_t& reg, int64_t& skipped);
    // 2 (MPEG sync) or 3 (AC-3 sync), the position left on the sync; 0 none, position unchanged.
    int FindNextSync();
    // 2, 3 or 0; requires ten good frames in a row, the first three of them (or up to the end of
    // the file) each starting exactly where the one before ends. Leaves the position on the first
    // frame of the run, or where it was when nothing was found.
    int DetectStreamType();
    // 0 the list ends exactly at the end of the file, 1 it ends at a cut-off frame or at trailing
    // bytes, negative on failure (-4 no audio open, -1 unknown stream type, -5 cancelled), in
    // which case both lists are emptied. The position is restored.
    int ScanAudioFrames(TAudioFrameList& frames, THeaderVariants& variants);
    // Into a new, empty index file only: -2 no index in create mode, -1 not empty, -4 empty list,
    // -3 write failure, -5 cancelled (the index file is then deleted).
    int WriteAudioIndex(const TAudioFrameList& frames, const THeaderVariants& variants);
    // 0 when the open index file still fits the audio; both files are rewound.
    int ValidateAudioIndex();
    // -1 no index open for reading, -2 too short, -3 no "frx" header, -5 cancelled.
    int ReadAudioIndex(TAudioFrameList& frames, THeaderVariants& variants);

    int StreamType() const { return Type; }
    // A read of the audio failed (not the end of the file).
    bool ReadFailed() const { return AudioFile.IoFailed(); }
    const std::string& FileName() const { return Name; }
    std::string IndexFileName() const { return AudioIndexFileName(Name); }
    uint8_t IndexVersion = 0;
    TParserObserver Observer;
    // False: an existing index is not read but replaced by one built from the stream.
    bool ReuseIndex = true;
    // errno of the reason a new index could not be kept (not created or not written); 0 when it
    // was written or an old one was reused.
    int IndexWriteError = 0;

private:
    int ReadFrame(int type, TAudioHeader& header, bool keepPosition, int64_t& skipped);
    // Moves to the end of the frame whose header was just read; 0, 1 or 2.
    int SkipToFrameEnd(const TAudioHeader& header);
    bool SyncAt(int64_t offset);
    // A frame of the given kind with a valid header begins exactly at pos. The position moves.
    bool ValidFrameAt(int type, int64_t pos, TAudioHeader& header);
    // Frame start i sits on a sync word, and the next record is where the scan goes on from it.
    bool FrameFollows(const TAudioFrameList& frames, size_t i);
    // The frame starts of an index are the ones the scan finds (see the definition for which are
    // checked).
    bool FramesMatchStream(const TAudioFrameList& frames);
    // Frames with damaged headers at `at`: the number k (1..most) of frames of frameSize bytes
    // after which a valid frame begins, the position left there; 0 when there is none (the
    // position then moved).
    int StepOverDamagedFrames(int type, int64_t at, int frameSize, int most);
    bool Progress(int64_t position);

    TFileBuffer AudioFile;
    TFileBuffer IndexFile;
    std::string Name;
    int Type = AudioUnknown;
    int64_t FirstFrame = 0;   // where the detection found the first frame
};

} // namespace fw
