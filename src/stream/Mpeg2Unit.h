#pragma once
// Analysis of an MPEG-2 (or MPEG-1) video elementary stream: the first headers, the persistent
// ".frx" index of every kept start code, and the frame list in display order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/FileBuffer.h"
#include "stream/FrameType.h"

namespace fw {

// The start code values the index keeps.
enum : uint8_t {
    PictureStartCode = 0x00,
    SequenceHeaderCode = 0xB3,
    ExtensionStartCode = 0xB5,
    SequenceEndCode = 0xB7,
    GroupStartCode = 0xB8,
    NoStartCode = 0xFF,
};

bool IsKeptStartCode(uint8_t value);

// One kept start code, in stream order.
struct THeaderShort {
    uint8_t Code = NoStartCode;
    int64_t Offset = 0;              // position of the 00 00 01 prefix
    int16_t TemporalReference = 0;   // pictures only
    TFrameType PictureType = TFrameType::None;   // pictures only
    bool operator==(const THeaderShort&) const = default;
};

// One picture; after BuildFrameIndex the list is in display order.
struct TFrameIndex {
    int32_t Frame = 0;
    int32_t HeaderIndex = 0;   // index into the HeaderList
    TFrameType FrameType = TFrameType::None;
    bool operator==(const TFrameIndex&) const = default;
};

using THeaderList = std::vector<THeaderShort>;
using TFrameList = std::vector<TFrameIndex>;

struct TSequenceHeader {
    int64_t Offset = 0;
    uint16_t HorizontalSize = 0;
    uint16_t VerticalSize = 0;
    uint8_t AspectRatio = 0;
    uint8_t FrameRateCode = 0;     // 0: no usable sequence header found
    uint32_t BitRate = 0;          // bits per second
    uint16_t VbvBufferSize = 0;    // units of 16 kbit
    uint8_t ProfileAndLevel = 0;
    bool ProgressiveSequence = false;
    uint8_t ChromaFormat = 0;
    bool LowDelay = false;
};

struct TGOPHeader {
    bool ClosedGop = false;
    bool BrokenLink = false;
};

struct TFrameHeader {
    int64_t Offset = 0;
    uint16_t TemporalReference = 0;
    TFrameType PictureCodingType = TFrameType::None;   // None: no usable picture header found
    uint16_t VbvDelay = 0;
    // Picture coding extension; all zero when the picture has none.
    uint8_t FCode[4] = {0, 0, 0, 0};
    uint8_t IntraDcPrecision = 0;
    uint8_t PictureStructure = 0;
    bool TopFieldFirst = false;
    bool FramePredFrameDct = false;
    bool ConcealmentMotionVectors = false;
    bool QScaleType = false;
    bool IntraVlcFormat = false;
    bool AlternateScan = false;
    bool RepeatFirstField = false;
    bool Chroma420Type = false;
    bool ProgressiveFrame = false;
    bool CompositeDisplayFlag = false;
    bool VAxis = false;
    uint8_t FieldSequence = 0;
    bool SubCarrier = false;
};

// Editor flags the parser raises and never clears. Owned by the editor session.
struct TVideoStreamFlags {
    bool IsMpeg2 = false;
    int OpenGopCount = 0;
    TWarningFlags WarningFlags = TWarningFlags::None;
};

// Kinds passed to OnStart.
enum : int { ParserAnalysing = 1, ParserReadingIndex = 2 };

// Optional progress observer of a parser. OnStart gets the kind, the file name and the total the
// progress positions run up to; OnProgress gets a position and returns true to ask for a stop.
struct TParserObserver {
    std::function<void(int kind, const std::string& fileName, int64_t total)> OnStart;
    std::function<bool(int64_t position)> OnProgress;
};

// "movie.m2v" gives "movie.frx"; a name without an extension gets ".frx" appended.
std::string VideoIndexFileName(const std::string& videoName);

class TMpeg2Header {
public:
    // flags may be null: the parser then keeps its own.
    explicit TMpeg2Header(TVideoStreamFlags* flags = nullptr);

    // False when the video cannot be opened for reading. Opens the index for reading when it is
    // valid (and reuseIndex is set), else starts a new one. A new index replaces the old file only
    // when it is complete; until then the old one stays as it was.
    bool Open(const std::string& videoFileName, bool reuseIndex = true);
    // Closes both files; an index not yet complete is dropped.
    void Close();

    // Parses the first sequence header (+ extension), GOP header and picture header (+ coding
    // extension). The video position is left where it was.
    void ReadFirstHeaders(TSequenceHeader& seq, TFrameHeader& pic, TGOPHeader& gop);

    // Writes the index from the stream when a new one was started. True when the ".frx" exists
    // afterwards.
    bool CreateIndexFile();

    // Fills both lists, from the index when it holds data, else from the stream while writing the
    // index; an index found damaged while reading is built again. True when both lists end up
    // non-empty. A read error of the video gives empty lists
    // and no index.
    bool BuildIndexLists(THeaderList& headers, TFrameList& frames);

    // Checks the open index file against the video; both files are rewound afterwards.
    bool ValidateIndexFile();

    // The index file was found valid at Open and is being read rather than rebuilt.
    bool IndexReused() const { return IndexFile.Mode() == TFileMode::Read; }
    // Reading the video failed part way (not the end of the file).
    bool VideoReadFailed() const { return VideoFile.IoFailed(); }
    // errno of the reason a new index could not be kept (not created, not written, or it would
    // have replaced the video itself); 0 when it was written or an old one was reused.
    int IndexWriteError = 0;

    TParserObserver Observer;
    bool Cancelled = false;
    uint8_t IndexVersion = 0;
    std::string VideoFileName;
    std::string IndexFileName;

private:
    void ScanToKeptValue(uint8_t& value, bool& found);
    bool ReadStartCodeEntry(THeaderShort& entry);
    // Reads start codes from the file's position until one the header list keeps, or the end of the
    // file; entry.Code is NoStartCode when no start code was left.
    void NextKeptStartCode(THeaderShort& entry);
    void ParseSequenceHeader(TSequenceHeader& seq);
    void ParsePictureHeader(TFrameHeader& pic);
    void ParseGopHeader(TGOPHeader& gop);
    // Index records are gathered and written in blocks, the end record closing the last block.
    bool WriteIndexEntry(const THeaderShort& entry);
    bool FlushIndex();
    bool ReadIndexEntry(THeaderShort& entry);
    bool CheckStartCodeAt(int64_t offset, uint8_t code);
    void IndexFromStream(THeaderList* headers);
    // False when a record is out of order, outside the video, of an unknown kind, the end record
    // is missing, or the records checked against the stream do not match it.
    bool ReadIndex(THeaderList& headers);
    // The record indexing would write for the stream from offset on; false when the read fails.
    bool NextRecordFrom(int64_t offset, THeaderShort& entry);
    // Record i is found at its offset and record i + 1 right after it.
    bool RecordFollows(const THeaderList& headers, size_t i);
    // The records describe the stream: see the definition for which records are checked.
    bool RecordsMatchStream(const THeaderList& headers);
    bool Notify(int64_t position);

    TVideoStreamFlags OwnFlags;
    TVideoStreamFlags* Flags;
    TFileBuffer VideoFile;
    TFileBuffer IndexFile;
    std::vector<uint8_t> PendingIndex;
};

// Display-order frame list from the header list; raises LeadingBFrames in flags.
void BuildFrameIndex(const THeaderList& headers, TFrameList& frames, TVideoStreamFlags& flags);

// The letter of entry i (FrameTypeLetter of its type); '-' when there is no entry i. The queries
// over the list's types are those of TFrameRowsView (stream/FrameIndexTable.h).
char FrameTypeLetter(const TFrameList& list, int64_t i);

// True when the file begins with a sequence header (00 00 01 B3). Throws TFileError when the file
// cannot be opened or is shorter than five bytes.
bool IsVideoElementaryFile(const std::string& fileName);

} // namespace fw
