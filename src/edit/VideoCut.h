#pragma once
// The video cutting engine: writes one MPEG-1/MPEG-2 video elementary stream made of segments
// copied byte for byte from source streams, without decoding. Each segment starts at an I picture
// and ends at an I or P picture; the engine moves the segment ends there, drops the leading B
// pictures of an open GOP at a segment start (marking that GOP closed and renumbering its
// temporal references), keeps the field order running across each join, runs the GOP time codes
// on across segments at the stream's nominal rate, gives the first sequence header the source's
// bit rate, and ends the output with a sequence end code. Every item copied must start with the
// start code its index entry names; a stale or damaged index stops the run with a message.
//
// In the frame-exact mode a segment starts and ends on the frames asked: the pictures from its
// first frame to the next I picture, and from the last I or P picture to its last frame, are
// decoded and encoded again (through the recoder it is given) as closed GOPs under the source's
// own sequence header, with the source's display flags, at the finest quantiser that keeps the
// video buffer from running dry before the copied pictures have refilled it; everything between
// is copied byte for byte.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Outside.h"
#include "core/PictureRecoder.h"
#include "edit/ExactJoin.h"
#include "edit/CuttingPoint.h"
#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// Results of CutSegments.
enum : int {
    VideoCutOk = 0,
    VideoCutNoGop = -1,            // a start picture without a GOP header before it
    VideoCutNoSequenceHeader = -2, // no sequence header anywhere while the first one is pending
    VideoCutStartNotPicture = -3,  // the start frame's index entry is not a picture
    VideoCutEndNotPicture = -4,    // the end frame's index entry is not a picture
    VideoCutNothingWritten = -5,   // no segment held a picture to cut at
    VideoCutAborted = -6,          // a copy error or a cancel request (a message was shown)
    VideoCutPicturesMissing = -7,  // a segment's pictures in the stream are not its frames (a message was shown)
    VideoCutRecodeFailed = -8,     // frame-exact: pictures at a join could not be decoded or encoded (a message was shown)
};

// One run of pictures a frame-exact cut encoded again: at the start or at the end of a segment.
struct TRecodedJoin {
    int Segment = 0;               // 1-based number of the point
    bool AtStart = true;
    int32_t FirstFrame = 0;        // source frames FirstFrame .. FirstFrame + Frames - 1
    int32_t Frames = 0;
    int64_t Bytes = 0;             // what the encoded GOPs take in the output, headers included
    double BitRate = 0;            // bits per second over the time the pictures play
    double Psnr = 0;               // dB, the encoded pictures against the decoded source
    int Quantiser = 0;
};

class TVideoCut {
public:
    static constexpr int64_t CopyBufferSize = 0x100000;

    // The prompt shows the copy errors; progress may be null.
    explicit TVideoCut(TUserPrompt& prompt, TProgress* progress = nullptr);
    ~TVideoCut();
    TVideoCut(const TVideoCut&) = delete;
    TVideoCut& operator=(const TVideoCut&) = delete;

    // On when CutOnIFramesOnly is unchecked: segments start at the first I picture at or after
    // the start mark and end at the last I or P picture at or before the end mark. Off: both ends
    // go to the nearest such picture.
    bool ReferenceMode = false;
    // Frame-exact mode (ReferenceMode then plays no part); needs Recoder (not owned).
    bool ExactMode = false;
    TPictureRecoder* Recoder = nullptr;
    // The pictures the last run encoded again, in output order.
    const std::vector<TRecodedJoin>& RecodedJoins() const { return Joins; }

    // Starts the output when the name differs from the current one: the data goes to a temporary
    // file beside it, and a file of that name stays as it is until CloseOutput. False when it
    // cannot be created.
    bool SetOutput(const std::string& name);
    // Copies every point, in order, into the output. 0 or a negative result above; on any
    // negative result the output has been discarded. Moves each point's CutStart and CutEnd onto
    // the frames really cut at and sets its PlayMs.
    int CutSegments(TCuttingPoints& points);
    // Puts the complete output in place under its name (replacing a file there in one step).
    // False when nothing was in place to commit or the data could not be flushed or renamed (the
    // output is then gone and the old file untouched).
    bool CloseOutput();
    // Drops the output; a file under its name is left as it was.
    void DiscardOutput();

    // The last run ended with an abort or a negative result. The caller hands this to the audio
    // engine of the same segments (TAudioCut::VideoCutFailed), so a failed video gets no audio.
    bool Failed() const { return RunFailed; }
    // errno of the first failed write of the output (ENOSPC for a full disk), else 0.
    int WriteError() const { return Output.IoErrorCode(); }

    // Pictures copied in the last run.
    int64_t PicturesWritten() const { return Pictures; }

private:
    struct TItem {
        int32_t Header;   // index of the item's first entry in the header list
    };
    bool OpenSource(const TCuttingPoint& point);
    void CloseSource();
    // Item of a header list entry (extensions belong to the item before them).
    int64_t ItemOf(int32_t headerIndex) const;
    const THeaderShort& ItemHeader(int64_t item) const;
    int64_t ItemOffset(int64_t item) const;
    uint8_t ItemCode(int64_t item) const { return ItemHeader(item).Code; }
    bool IsPictureItem(int64_t item) const;
    // The sequence header item repeats the stream's first one in what a decoder needs to begin
    // (picture size, aspect, frame rate), so it can start an output or stand in it.
    bool SoundSequenceHeader(int64_t item);
    // Number of picture items directly after item whose temporal reference is not above its own.
    int64_t TrailingPictures(int64_t item) const;
    // Copies items a..b, with closed_gop set on GOP headers when closeGop.
    void CopyItems(int64_t a, int64_t b, bool closeGop);
    void PatchItem(uint8_t* p, int64_t size, int64_t item, bool closeGop);
    void PatchPicture(uint8_t* p, int64_t size, int64_t item);
    void PatchGop(uint8_t* p, int64_t size, bool closeGop) const;
    void PatchSequenceHeader(uint8_t* p, int64_t size);
    void Caption(int n, const std::string& source);
    // Frame-exact: cuts one point (the source open) onto exactly its frames; false when the run
    // must stop (Abort or Result set).
    bool CutExact(TCuttingPoint& point, int n);
    // Copies frames r..q (r an I picture, q an I or P picture) as the GOP-boundary cut does: the
    // leading B pictures of r's GOP are left out and that GOP marked closed. segmentStart /
    // segmentEnd: r begins, q ends the segment as shown (the field order of the join is kept
    // there). False with Result or Abort set when nothing or not all could be copied.
    bool CopyFrames(int64_t r, int64_t q, bool segmentStart, bool segmentEnd);
    // Encodes source frames first..last again into the output. resumeFrame: the I picture whose
    // copy follows in the same segment (-1 none); the video buffer must hold up until it has
    // refilled. segmentStart/segmentEnd: these frames begin or end the segment.
    bool RecodeFrames(int32_t first, int32_t last, int64_t resumeFrame, bool segmentStart, bool segmentEnd, int n);
    // The bytes of items a..b appended to out; false (with a message) on a read error.
    bool ReadItems(int64_t a, int64_t b, std::vector<uint8_t>& out);
    // Display flags of frame f's picture in the source.
    struct TSourceFlags {
        bool TopFieldFirst = true, RepeatFirstField = false, ProgressiveFrame = true;
        int Fields = 2;
        int64_t Bits = 0;          // the picture with the headers before it, in the stream
    };
    bool ReadFlags(int64_t item, TSourceFlags& flags);
    // The sequence header item that governs item (the nearest before it), -1 none.
    int64_t GoverningSequence(int64_t item) const;
    // The buffer load of the pictures of items a..b in stream order, at most limit of them;
    // skip: pictures left out after the first (the leading B pictures of a copy's first GOP).
    std::vector<TSourceFlags> StreamLoad(int64_t a, int64_t b, int64_t skip, size_t limit);
    // How full the source's own buffer is when frame r's picture (an I picture) is decoded, at
    // most: the buffer taken as full two GOPs before it.
    double SourceFullnessAt(int64_t r);
    // Counts one picture of the output: fields, the join's parity, the video buffer.
    void CountPicture(uint8_t* p, int64_t size, bool first, bool last, int64_t bits);
    void ShowMessage(const std::string& text);

    TUserPrompt& Prompt;
    TProgress* Progress;

    std::string SourceName;
    TFileBuffer Source;
    std::string OutputName;
    TFileBuffer Output;
    THeaderList OwnHeaders;
    TFrameList OwnFrames;
    const THeaderList* Headers = nullptr;
    const TFrameList* Frames = nullptr;
    std::vector<int32_t> Items;   // header list index of every item, in stream order
    TSequenceHeader SourceSequence;
    // The first bytes of the stream's first sequence header (empty when it was not found).
    std::vector<uint8_t> FirstSequenceBytes;
    TFrameHeader SourcePicture;
    std::vector<uint8_t> Buffer;
    std::string CaptionText;

    int64_t Pictures = 0;
    int64_t Fields = 0;           // fields the pictures written show, in the whole run
    int64_t SegmentFields = 0;    // the same for the current segment
    int64_t StartItem = -1;       // the current segment's first and last picture shown
    int64_t EndItem = -1;
    int LastFieldTop = -1;        // parity of the last field shown so far: 1 top, 0 bottom, -1 unknown
    int32_t ReferenceBase = 0;
    bool FirstPicturePending = false;
    bool FirstSequencePending = false;
    bool Abort = false;
    int Result = 0;
    bool RunFailed = false;

    TVbvModel Vbv;                 // the output's video buffer so far
    int64_t HeaderBytes = 0;       // header items copied since the last picture
    std::vector<TRecodedJoin> Joins;
};

} // namespace fw
