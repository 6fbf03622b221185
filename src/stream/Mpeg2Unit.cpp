/*
 * Turns an MPEG-2 video elementary stream into a list of its start codes and from that a list of
 * frames in display order, keeping the start-code list in an ".frx" file beside the video. Open
 * attaches the video and accepts an existing index after a quick check or starts a new one;
 * BuildIndexLists then loads the index or scans the stream, and hands the records to
 * BuildFrameIndex. Parsing, scanning and checking share one VideoFile position, so a step often
 * depends on where the last one left it. ReadFirstHeaders stands apart and decodes the leading
 * headers in full. Findings about the stream collect in Flags.
 */
#include "stream/Mpeg2Unit.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>

#include "stream/FileError.h"

namespace fw {

// Decides which start codes become index records; slices, for example, are passed over. Scanning
// and checking both use this set, so a changed set makes existing indexes disagree with the
// stream: an added code looks like a missing record, and a removed one is refused by ReadIndex.
bool IsKeptStartCode(uint8_t v)
{
    return v == PictureStartCode || v == SequenceHeaderCode || v == ExtensionStartCode || v == SequenceEndCode ||
           v == GroupStartCode;
}

// The dot must belong to the file name, not to a directory: "/a/film.m2v" gives "/a/film.frx", and
// "/a.b/film" gives "/a.b/film.frx", where cutting at the last dot would give "/a.frx".
std::string VideoIndexFileName(const std::string& videoName)
{
    const auto slash = videoName.find_last_of('/');
    const auto dot = videoName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return videoName + ".frx";
    return videoName.substr(0, dot) + ".frx";
}

// Without flags from the caller the findings go to the object's own set, so Flags is used without
// a null test. Flags passed in must outlive this object.
TMpeg2Header::TMpeg2Header(TVideoStreamFlags* flags) : Flags(flags ? flags : &OwnFlags) {}

void TMpeg2Header::Close()
{
    VideoFile.Close();
    IndexFile.Discard();
}

// Returns false only when the video itself cannot be opened; trouble with creating the index is
// left in IndexWriteError and the result is still true. Cancelled is cleared here, so a cancelled
// object works again after a new Open.
bool TMpeg2Header::Open(const std::string& videoFileName, bool reuseIndex)
{
    Close();
    Cancelled = false;
    IndexVersion = 0;
    IndexWriteError = 0;
    VideoFileName = videoFileName;
    IndexFileName = VideoIndexFileName(videoFileName);
    if (!VideoFile.Open(videoFileName, TFileMode::Read))
        return false;
    std::error_code ec;
    if (reuseIndex && std::filesystem::exists(IndexFileName, ec) && IndexFile.Open(IndexFileName, TFileMode::Read)) {
        // An accepted index stays open in Read mode, the sign by which BuildIndexLists loads it
        // and CreateIndexFile leaves it alone.
        if (ValidateIndexFile())
            return true;
    }
    // Missing, stale or foreign: start a new one. When it cannot be created the stream is
    // still analysed, just without an index to keep. A video that is its own index name (or a
    // link to it) is never replaced by its index.
    if (std::filesystem::equivalent(IndexFileName, videoFileName, ec) || IndexFileName == videoFileName) {
        IndexWriteError = EEXIST;
        return true;
    }
    // EIO stands in when errno is 0, because a zero IndexWriteError means no failure.
    if (!IndexFile.Open(IndexFileName, TFileMode::Create))
        IndexWriteError = errno ? errno : EIO;
    return true;
}

// ---------------------------------------------------------------------------------------------
// First headers

void TMpeg2Header::ScanToKeptValue(uint8_t& value, bool& found)
{
    found = false;
    // On success the position is just behind the start code's value byte, which is where the Parse
    // methods expect to begin.
    while (VideoFile.ScanStartCode()) {
        if (!VideoFile.ReadByte(value))
            return;
        if (IsKeptStartCode(value)) {
            found = true;
            return;
        }
    }
}

// Reads until a sequence header and a picture header have both been met, the sequence ends or the
// data runs out. A GOP header is taken along when it stands before the later of the two. A header
// that failed to parse still counts as met; the failure shows as FrameRateCode 0 or picture type
// None. The position is put back at the end, so a later scan starts where it would have without
// this call.
void TMpeg2Header::ReadFirstHeaders(TSequenceHeader& seq, TFrameHeader& pic, TGOPHeader& gop)
{
    const int64_t start = VideoFile.Position();
    bool haveSeq = false, havePic = false;
    while (!VideoFile.Eof() && !(haveSeq && havePic)) {
        uint8_t value = 0;
        bool found = false;
        ScanToKeptValue(value, found);
        if (!found || value == SequenceEndCode)
            break;
        switch (value) {
        case SequenceHeaderCode:
            ParseSequenceHeader(seq);
            haveSeq = true;
            break;
        case PictureStartCode:
            ParsePictureHeader(pic);
            havePic = true;
            break;
        case GroupStartCode:
            ParseGopHeader(gop);
            break;
        case ExtensionStartCode:
            Flags->IsMpeg2 = true;
            break;
        }
    }
    VideoFile.Seek(start);
}

// Must be called right behind the start code's value byte. It ends behind the sequence extension
// or, when something else follows, in front of that start code so that the caller's scan meets it
// again. A failure rewinds and leaves FrameRateCode 0, which no valid header carries; other fields
// may already have been overwritten by then.
void TMpeg2Header::ParseSequenceHeader(TSequenceHeader& seq)
{
    const int64_t s = VideoFile.Position();
    auto fail = [&] {
        VideoFile.Seek(s);
        seq.FrameRateCode = 0;
    };
    uint8_t b[8];
    if (!VideoFile.ReadBytes(b, 8))
        return fail();
    // The eight bytes just read and the four of the start code lie behind the position, so 12 back
    // is the start code's first byte.
    seq.Offset = VideoFile.Position() - 12;
    // Width and height are 12 bits each, packed into three bytes: 2D 02 40 gives 45 * 16 + 0 = 720
    // and 2 * 256 + 64 = 576.
    seq.HorizontalSize = static_cast<uint16_t>(b[0] * 16 + (b[1] >> 4));
    seq.VerticalSize = static_cast<uint16_t>((b[1] & 15) * 256 + b[2]);
    seq.AspectRatio = b[3] >> 4;
    seq.FrameRateCode = b[3] & 15;
    // An 18-bit number in units of 400 bit/s: 15000 stands for 6,000,000 bit/s.
    const uint32_t bitRateValue = b[4] * 1024u + b[5] * 4u + (b[6] >> 6);
    seq.BitRate = bitRateValue * 400u;
    seq.VbvBufferSize = static_cast<uint16_t>((b[6] & 31) * 32 + (b[7] >> 3));
    // Defaults for a stream without a sequence extension. They are set before the search for one,
    // so the early returns below leave nothing from an earlier header.
    seq.ProfileAndLevel = 0;
    seq.ProgressiveSequence = false;
    seq.ChromaFormat = 0;
    seq.LowDelay = false;

    // Bit 1 says that an intra matrix follows. The matrix then begins in bit 0 of this same byte,
    // so its 64 bytes lie shifted by one bit: 63 are skipped and the 64th is read, because its
    // lowest bit is the flag for the non-intra matrix. Without an intra matrix that flag is bit 0
    // of the header byte itself, so the second test works on either byte.
    uint8_t last = b[7];
    if (last & 2) {
        if (!VideoFile.SeekForward(63) || !VideoFile.ReadByte(last))
            return fail();
    }
    if (last & 1) {
        if (!VideoFile.SeekForward(64))
            return fail();
    }
    if (!VideoFile.ScanStartCode())
        return fail();
    uint8_t value;
    if (!VideoFile.ReadByte(value))
        return fail();
    if (value != ExtensionStartCode) {
        VideoFile.SeekBack(4);
        return;
    }
    uint8_t e[6];
    if (!VideoFile.ReadBytes(e, 6))
        return fail();
    // Identifier 1 is the sequence extension. For another one the six bytes read and the four of
    // its start code are given back.
    if ((e[0] >> 4) != 1) {
        VideoFile.SeekBack(10);
        return;
    }
    Flags->IsMpeg2 = true;
    seq.ProfileAndLevel = static_cast<uint8_t>((e[0] & 15) * 16 + (e[1] >> 4));
    seq.ProgressiveSequence = (e[1] & 8) != 0;
    seq.ChromaFormat = (e[1] >> 1) & 3;
    // The extension holds the two bits above the header's 12, so an extension value of 1 adds 4096
    // to the size.
    seq.HorizontalSize = static_cast<uint16_t>(seq.HorizontalSize + ((e[1] & 1) * 2 + (e[2] >> 7)) * 4096);
    seq.VerticalSize = static_cast<uint16_t>(seq.VerticalSize + ((e[2] >> 5) & 3) * 4096);
    const uint32_t bitRateExtension = (e[2] & 31) * 128u + (e[3] >> 1);
    // The 12 extension bits sit above the 18 from the header: an extension of 1 adds 262144 units,
    // or 104,857,600 bit/s.
    seq.BitRate = static_cast<uint32_t>((static_cast<uint64_t>(bitRateExtension) * (1u << 18) + bitRateValue) * 400u);
    seq.VbvBufferSize = static_cast<uint16_t>(seq.VbvBufferSize + e[4] * 1024);
    seq.LowDelay = (e[5] & 0x80) != 0;
}

// Counts an open group in Flags as a side effect, so parsing the same header twice counts it
// twice. The position returns to where it began in either outcome, and a short read leaves gop
// untouched.
void TMpeg2Header::ParseGopHeader(TGOPHeader& gop)
{
    const int64_t start = VideoFile.Position();
    uint8_t g[4];
    if (!VideoFile.ReadBytes(g, 4)) {
        VideoFile.Seek(start);
        return;
    }
    // The time code fills the first 25 bits, which puts the two flags in bits 6 and 5 of the
    // fourth byte.
    gop.ClosedGop = (g[3] & 0x40) != 0;
    if (!gop.ClosedGop)
        Flags->OpenGopCount++;
    gop.BrokenLink = (g[3] & 0x20) != 0;
    VideoFile.Seek(start);
}

// Begins right behind the value byte, like ParseSequenceHeader, and steps back in the same way
// when no picture coding extension follows. In that case the fields from FCode on keep what the
// caller had in them. A failure, including a picture with no further start code after it, rewinds
// and sets the type to None.
void TMpeg2Header::ParsePictureHeader(TFrameHeader& pic)
{
    const int64_t p = VideoFile.Position();
    auto fail = [&] {
        VideoFile.Seek(p);
        pic.PictureCodingType = TFrameType::None;
    };
    uint8_t h[4];
    if (!VideoFile.ReadBytes(h, 4))
        return fail();
    pic.Offset = VideoFile.Position() - 8;
    // Ten bits of temporal reference, three of type and sixteen of delay run across the four
    // bytes: 00 8F FF F8 gives reference 2, type 1 (I) and delay 65535.
    pic.TemporalReference = static_cast<uint16_t>(h[0] * 4 + (h[1] >> 6));
    pic.PictureCodingType = FrameTypeFromCode(static_cast<uint8_t>((h[1] >> 3) & 7));
    pic.VbvDelay = static_cast<uint16_t>((h[1] & 7) * 8192 + h[2] * 32 + (h[3] >> 3));
    if (!VideoFile.ScanStartCode())
        return fail();
    uint8_t value;
    if (!VideoFile.ReadByte(value))
        return fail();
    if (value != ExtensionStartCode) {
        VideoFile.SeekBack(4);
        return;
    }
    uint8_t x[5];
    if (!VideoFile.ReadBytes(x, 5))
        return fail();
    // Identifier 8 is the picture coding extension; for another one, nine bytes back is the front
    // of its start code.
    if ((x[0] >> 4) != 8) {
        VideoFile.SeekBack(9);
        return;
    }
    pic.FCode[0] = x[0] & 15;
    pic.FCode[1] = x[1] >> 4;
    pic.FCode[2] = x[1] & 15;
    pic.FCode[3] = x[2] >> 4;
    pic.IntraDcPrecision = (x[2] >> 2) & 3;
    pic.PictureStructure = x[2] & 3;
    pic.TopFieldFirst = (x[3] & 0x80) != 0;
    pic.FramePredFrameDct = (x[3] & 0x40) != 0;
    pic.ConcealmentMotionVectors = (x[3] & 0x20) != 0;
    pic.QScaleType = (x[3] & 0x10) != 0;
    pic.IntraVlcFormat = (x[3] & 0x08) != 0;
    pic.AlternateScan = (x[3] & 0x04) != 0;
    pic.RepeatFirstField = (x[3] & 0x02) != 0;
    pic.Chroma420Type = (x[3] & 0x01) != 0;
    pic.ProgressiveFrame = (x[4] & 0x80) != 0;
    pic.CompositeDisplayFlag = (x[4] & 0x40) != 0;
    // These fields are in the stream only when the flag is set; otherwise pic keeps its former
    // values for them.
    if (pic.CompositeDisplayFlag) {
        pic.VAxis = (x[4] & 0x20) != 0;
        pic.FieldSequence = (x[4] >> 2) & 7;
        pic.SubCarrier = (x[4] & 0x02) != 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Index

bool TMpeg2Header::ReadStartCodeEntry(THeaderShort& entry)
{
    uint8_t value;
    if (!VideoFile.ReadByte(value)) {
        entry.Code = NoStartCode;
        return false;
    }
    // The three prefix bytes and the value byte have been read, so the entry points at the first
    // zero of the prefix.
    entry.Offset = VideoFile.Position() - 4;
    entry.Code = value;
    entry.TemporalReference = 0;
    entry.PictureType = TFrameType::None;
    // Besides filling the entry, each case steps over the header's known length, so the next
    // search begins behind it. Indexing and RecordFollows both come through here; a changed length
    // moves the point where both go on searching.
    switch (value) {
    case PictureStartCode: {
        uint8_t b0 = 0, b1 = 0;
        VideoFile.ReadByte(b0);
        VideoFile.ReadByte(b1);
        entry.TemporalReference = static_cast<int16_t>(b0 * 4 + (b1 >> 6));
        entry.PictureType = FrameTypeFromCode(static_cast<uint8_t>((b1 >> 3) & 7));
        VideoFile.SeekForward(entry.PictureType == TFrameType::I ? 2 : 3);
        break;
    }
    case SequenceHeaderCode: {
        uint8_t last = 0;
        // Follows the same shifted matrix flags as ParseSequenceHeader, here just to get past the
        // matrices.
        VideoFile.SeekForward(7);
        VideoFile.ReadByte(last);
        if (last & 2) {
            VideoFile.SeekForward(63);
            VideoFile.ReadByte(last);
        }
        if (last & 1)
            VideoFile.SeekForward(64);
        break;
    }
    case ExtensionStartCode: {
        Flags->IsMpeg2 = true;
        uint8_t id = 0;
        VideoFile.ReadByte(id);
        switch (id >> 4) {
        case 1:
            VideoFile.SeekForward(5);
            break;
        case 2:
            // A sequence display extension has five bytes, or eight when bit 0 announces a colour
            // description; the first is already read.
            VideoFile.SeekForward((id & 1) ? 7 : 4);
            break;
        case 8: {
            uint8_t x4 = 0;
            VideoFile.SeekForward(3);
            VideoFile.ReadByte(x4);
            // With the composite flag set, 20 more bits follow: six fit in this byte and the other
            // 14 need two more.
            if (x4 & 0x40)
                VideoFile.SeekForward(2);
            break;
        }
        default:
            break;
        }
        break;
    }
    case GroupStartCode:
        VideoFile.SeekForward(4);
        break;
    default:
        break;
    }
    return true;
}

namespace {

// Lowest byte first whatever the machine's own order: 10000 (0x2710) is stored as 10 27 and then
// zeros.
void PutLE(uint8_t* out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// A record is the code and an eight-byte offset, nine bytes together; a picture adds two bytes of
// temporal reference and one of type, making 12. ReadIndexEntry reads the same layout, and
// ValidateIndexFile counts on nine bytes for the end record, so the three must change together.
bool TMpeg2Header::WriteIndexEntry(const THeaderShort& entry)
{
    uint8_t buf[12];
    buf[0] = entry.Code;
    PutLE(buf + 1, static_cast<uint64_t>(entry.Offset), 8);
    size_t n = 9;
    if (entry.Code == PictureStartCode) {
        PutLE(buf + 9, static_cast<uint16_t>(entry.TemporalReference), 2);
        buf[11] = FrameTypeCode(entry.PictureType);
        n = 12;
    }
    PendingIndex.insert(PendingIndex.end(), buf, buf + n);
    // Records go out in order and the end record last, so an interrupted scan always leaves a
    // file without its end record, which validation rejects.
    if (PendingIndex.size() >= 64 * 1024 || entry.Code == SequenceEndCode)
        return FlushIndex();
    return true;
}

bool TMpeg2Header::FlushIndex()
{
    if (PendingIndex.empty())
        return true;
    const bool ok = IndexFile.WriteBlock(PendingIndex.data(), static_cast<int64_t>(PendingIndex.size())) ==
                    static_cast<int64_t>(PendingIndex.size());
    PendingIndex.clear();
    return ok;
}

// Gives false at the end of the file and for a record cut short alike. The caller tells a complete
// index from a broken one by the end record.
bool TMpeg2Header::ReadIndexEntry(THeaderShort& entry)
{
    uint8_t code;
    if (!IndexFile.ReadByte(code))
        return false;
    uint8_t b[8];
    if (!IndexFile.ReadBytes(b, 8))
        return false;
    entry = THeaderShort{};
    entry.Code = code;
    uint64_t off = 0;
    // The highest byte is stored last, so building the number starts there.
    for (int i = 7; i >= 0; --i)
        off = (off << 8) | b[i];
    entry.Offset = static_cast<int64_t>(off);
    if (code == PictureStartCode) {
        uint8_t t[3];
        if (!IndexFile.ReadBytes(t, 3))
            return false;
        entry.TemporalReference = static_cast<int16_t>(t[0] | (t[1] << 8));
        entry.PictureType = FrameTypeFromCode(t[2]);
    }
    return true;
}

// Compares prefix and value as one big-endian word: code 0xB3 must read as 0x000001B3. It moves
// the video position, so callers must seek before scanning on.
bool TMpeg2Header::CheckStartCodeAt(int64_t offset, uint8_t code)
{
    if (!VideoFile.Seek(offset))
        return false;
    uint64_t word = 0;
    return VideoFile.ReadBigEndian(4, word) && word == 0x100u + code;
}

// A cheap test for Open that reads a few records from each end of the index, not the whole of it.
// ReadIndex does the thorough check when the list is really loaded.
bool TMpeg2Header::ValidateIndexFile()
{
    bool valid = false;
    do {
        uint8_t head[4];
        if (!IndexFile.ReadBytes(head, 4))
            break;
        // The fourth byte is the version number; without the three letters it counts as 0 and is
        // refused with the other versions below 2.
        IndexVersion = (head[0] == 'f' && head[1] == 'r' && head[2] == 'x') ? head[3] : 0;
        if (IndexVersion < 2)
            break;

        // The first few records must name start codes that are really there.
        THeaderShort entry;
        bool haveRecord = false;
        int kept = 0;
        while (kept < 10) {
            if (!ReadIndexEntry(entry))
                break;
            haveRecord = true;
            if (IsKeptStartCode(entry.Code))
                ++kept;
            if (entry.Code == SequenceEndCode)
                break;
        }
        // Here entry is the record the loop stopped on, and this one is compared with the video.
        if (!haveRecord || !IsKeptStartCode(entry.Code))
            break;
        // An end record may stand at the file size when the stream has no end code of its own.
        if (entry.Code == SequenceEndCode) {
            if (entry.Offset != VideoFile.FileSize() && !CheckStartCodeAt(entry.Offset, SequenceEndCode))
                break;
        } else if (!CheckStartCodeAt(entry.Offset, entry.Code)) {
            break;
        }

        // The last record is the end record, at the stream's end code or at its size.
        if (IndexFile.FileSize() < 4 + 9 || !IndexFile.Seek(IndexFile.FileSize() - 9))
            break;
        // Reading nine bytes from the end fits because an end record has no picture fields; the
        // size test before it makes room for the four-byte file header and one such record.
        if (!ReadIndexEntry(entry) || entry.Code != SequenceEndCode)
            break;
        if (entry.Offset != VideoFile.FileSize() && !CheckStartCodeAt(entry.Offset, SequenceEndCode))
            break;
        valid = true;
    } while (false);
    // Every outcome passes here, which is why the checks leave by break and not by return: both
    // files are handed on at their start.
    IndexFile.Seek(0);
    VideoFile.Seek(0);
    return valid;
}

// Can return at the end of the file with a code that is not kept, or with NoStartCode. Callers
// must therefore test Eof before using the entry, and put the end record in its place.
void TMpeg2Header::NextKeptStartCode(THeaderShort& entry)
{
    while (true) {
        if (!VideoFile.ScanStartCode()) {
            entry.Code = NoStartCode;
            break;
        }
        ReadStartCodeEntry(entry);
        if (IsKeptStartCode(entry.Code) || VideoFile.Eof())
            break;
    }
}

bool TMpeg2Header::NextRecordFrom(int64_t offset, THeaderShort& entry)
{
    // The same steps as indexing from the stream: the first kept start code at or after offset,
    // or the end record when the stream ends before one (or inside the header of one).
    entry = THeaderShort{};
    if (offset >= VideoFile.FileSize()) {
        entry.Code = SequenceEndCode;
        entry.Offset = VideoFile.FileSize();
        return true;
    }
    if (!VideoFile.Seek(offset))
        return false;
    NextKeptStartCode(entry);
    if (VideoFile.IoFailed())
        return false;
    if (VideoFile.Eof() && entry.Code != SequenceEndCode) {
        entry = THeaderShort{};
        entry.Code = SequenceEndCode;
        entry.Offset = VideoFile.FileSize();
    }
    return true;
}

// A last record, or an end record, has no successor to compare, so matching the stream itself is
// enough.
bool TMpeg2Header::RecordFollows(const THeaderList& headers, size_t i)
{
    // Record i must be what the scan finds at its offset, and record i + 1 the next thing it
    // finds: so no record is missing between them and none is made up.
    THeaderShort found;
    if (!NextRecordFrom(headers[i].Offset, found) || !(found == headers[i]))
        return false;
    if (i + 1 >= headers.size() || headers[i].Code == SequenceEndCode)
        return true;
    // The first call left the position behind the header of record i, just where indexing would
    // have gone on searching.
    if (!NextRecordFrom(VideoFile.Position(), found))
        return false;
    return found == headers[i + 1];
}

// The list must not be empty. ReadIndex calls this after it has seen the end record, which
// guarantees at least one entry.
bool TMpeg2Header::RecordsMatchStream(const THeaderList& headers)
{
    // Records are checked against the stream, each one with the record after it: every record of
    // a short index; of a long one the first and the last, a spread of 64 points and the places
    // whose records do not look like a stream (a GOP whose temporal references are not 0 to its
    // length - 1, or whose length differs from both neighbours' where they agree; an MPEG-2
    // picture without its coding extension). The points of the spread are moved to a record close
    // to the next one, so each costs a seek and one read; the places are looked at up to a few.
    constexpr size_t ShortIndex = 256;
    constexpr size_t SpreadPoints = 64;
    constexpr size_t MostSuspects = 4;
    constexpr int64_t Near = 4096;
    const size_t n = headers.size();
    THeaderShort first;
    // Searching from 0 shows that no record was left out ahead of the first one.
    if (!NextRecordFrom(0, first) || !(first == headers[0]))
        return false;
    if (n <= ShortIndex) {
        for (size_t i = 0; i < n; ++i) {
            if (!RecordFollows(headers, i))
                return false;
        }
        return true;
    }
    // Record n - 2 is checked together with its successor, so this covers the last record too.
    if (!RecordFollows(headers, 0) || !RecordFollows(headers, n - 2))
        return false;
    // With 10000 records the step is 156, so points fall at 156, 312 and so on.
    const size_t step = n / SpreadPoints;
    for (size_t at = step; at + 1 < n; at += step) {
        size_t i = at;
        // Moves on while the next record is more than 4096 bytes away, by at most 64 records,
        // since RecordFollows has to read the whole gap. The bound on i keeps a successor in the
        // list.
        while (i + 2 < n && i < at + SpreadPoints && headers[i + 1].Offset - headers[i].Offset > Near)
            ++i;
        if (!RecordFollows(headers, i))
            return false;
    }
    bool mpeg2 = false;
    for (const THeaderShort& h : headers)
        mpeg2 = mpeg2 || h.Code == ExtensionStartCode;
    // One budget for both kinds of suspect: four odd GOPs use it up and the picture loop below
    // then does nothing.
    size_t suspects = 0;
    auto checkRecords = [&](size_t from, size_t to) {
        ++suspects;
        for (size_t k = from; k < to; ++k) {
            if (!RecordFollows(headers, k))
                return false;
        }
        return true;
    };
    // GOPs: the first record (its GOP header), the record after its last one, its picture count
    // and whether its temporal references run from 0 to that count - 1.
    struct TGop {
        size_t From, To, Pictures;
        bool Regular;
    };
    std::vector<TGop> gops;
    std::vector<bool> seen;
    for (size_t i = 0; i < n; ++i) {
        if (headers[i].Code != GroupStartCode)
            continue;
        size_t to = i + 1;
        while (to < n && headers[to].Code != GroupStartCode)
            ++to;
        TGop g{i, to, 0, true};
        // Temporal references have ten bits, so 1024 marks cover them.
        seen.assign(1024, false);
        for (size_t k = i; k < to; ++k) {
            if (headers[k].Code != PictureStartCode)
                continue;
            ++g.Pictures;
            const auto tr = static_cast<size_t>(headers[k].TemporalReference);
            // A repeated reference makes the GOP irregular. Two field pictures of one frame share
            // a reference, so such streams land here as well; that merely gets the GOP checked
            // against the video, not refused.
            if (tr >= seen.size() || seen[tr])
                g.Regular = false;
            else
                seen[tr] = true;
        }
        // Finds gaps: references 2, 0, 1 pass, while 2, 0 fail at 1. Regular is tested first
        // because a GOP without repeats has at most 1024 pictures, which keeps t inside seen.
        for (size_t t = 0; g.Regular && t < g.Pictures; ++t)
            g.Regular = seen[t];
        gops.push_back(g);
        // The loop's own increment then lands on the next GOP header.
        i = to - 1;
    }
    for (size_t k = 0; k < gops.size() && suspects < MostSuspects; ++k) {
        // A GOP shorter or longer than both its neighbours, where they agree, is one with
        // records left out (or added).
        const bool odd = k > 0 && k + 1 < gops.size() && gops[k - 1].Pictures == gops[k + 1].Pictures &&
                         gops[k].Pictures != gops[k - 1].Pictures;
        // For groups of 15, 12 and 15 pictures the middle one is checked; for 15, 12 and 12 none
        // is, as the neighbours differ.
        if ((!gops[k].Regular || odd) && !checkRecords(gops[k].From, gops[k].To))
            return false;
    }
    for (size_t i = 0; i + 1 < n && suspects < MostSuspects; ++i) {
        if (mpeg2 && headers[i].Code == PictureStartCode && headers[i + 1].Code != ExtensionStartCode &&
            !checkRecords(i, i + 1))
            return false;
    }
    return true;
}

// An observer cancels by returning true. Cancelled then stays set until the next Open, even if
// later calls return false.
bool TMpeg2Header::Notify(int64_t position)
{
    if (Observer.OnProgress && Observer.OnProgress(position))
        Cancelled = true;
    return Cancelled;
}

// Scans from the current position, so callers must have the video at its start. With headers null
// it writes the index file alone.
void TMpeg2Header::IndexFromStream(THeaderList* headers)
{
    if (Observer.OnStart)
        Observer.OnStart(ParserAnalysing, VideoFileName, VideoFile.FileSize());
    PendingIndex.assign({'f', 'r', 'x', 2});

    bool wroteEnd = false;
    while (!VideoFile.Eof() && !wroteEnd && !Cancelled) {
        THeaderShort entry;
        entry.Code = NoStartCode;
        NextKeptStartCode(entry);
        // A failed read is not the end of the stream: no end record may follow it.
        if (VideoFile.IoFailed())
            break;
        if (VideoFile.Eof() && entry.Code != SequenceEndCode) {
            if (headers && !headers->empty() && headers->back().Code == SequenceEndCode)
                break;
            entry = THeaderShort{};
            entry.Code = SequenceEndCode;
            entry.Offset = VideoFile.FileSize();
        }
        WriteIndexEntry(entry);
        if (headers)
            headers->push_back(entry);
        // The first sequence end code closes the index, so anything behind it in the video is not
        // indexed.
        wroteEnd = entry.Code == SequenceEndCode;
        Notify(VideoFile.Position());
    }
    const bool readFailed = VideoFile.IoFailed();
    VideoFile.Seek(0);
    // Only a complete index replaces the old file; a failed write, read or a cancel leaves the
    // old one as it was.
    if (!Cancelled && !readFailed && wroteEnd) {
        const bool flushed = FlushIndex();
        if (!flushed || !IndexFile.Commit()) {
            // An error already noted by Open is the first cause and is not overwritten.
            if (IndexWriteError == 0)
                IndexWriteError = IndexFile.IoErrorCode() ? IndexFile.IoErrorCode() : (errno ? errno : EIO);
            IndexFile.Discard();
        }
    } else {
        IndexFile.Discard();
    }
    PendingIndex.clear();
    // A partial list must not pass for the whole stream. When just the index file could not be
    // written, the list is complete and stays.
    if ((Cancelled || readFailed) && headers)
        headers->clear();
}

// Appends to headers, which must come in empty. False means that the index does not fit the video
// and has to be built again; the caller then drops the partial list and rewinds the video.
bool TMpeg2Header::ReadIndex(THeaderList& headers)
{
    if (Observer.OnStart)
        Observer.OnStart(ParserReadingIndex, VideoFileName, IndexFile.FileSize());
    // Skips the three letters and the version byte.
    IndexFile.Seek(4);
    const int64_t videoSize = VideoFile.FileSize();
    THeaderShort entry;
    bool ended = false;
    while (!Cancelled && ReadIndexEntry(entry)) {
        // Records stand in stream order, each at a whole start code inside the video; only the end
        // record may stand at the video's size. Anything else is a damaged or foreign index.
        const bool atEnd = entry.Code == SequenceEndCode && entry.Offset == videoSize;
        // A start code needs four bytes, so in a video of 1000 bytes a record may stand at 996 at
        // most, and only the end record at 1000. Offsets must rise strictly, which also refuses
        // duplicates.
        if (!IsKeptStartCode(entry.Code) || entry.Offset < 0 || (!atEnd && entry.Offset > videoSize - 4) ||
            (!headers.empty() && entry.Offset <= headers.back().Offset))
            return false;
        if (entry.Code == PictureStartCode &&
            (entry.PictureType < TFrameType::I || entry.PictureType > TFrameType::D || entry.TemporalReference < 0 || entry.TemporalReference > 1023))
            return false;
        headers.push_back(entry);
        Notify(IndexFile.Position());
        if (entry.Code == SequenceEndCode) {
            ended = true;
            break;
        }
    }
    // A cancel is not damage: returning false would make BuildIndexLists rebuild the index. The
    // incomplete list is cleared there.
    if (Cancelled)
        return true;
    // The end record is the last record of the file, at the stream's end code or at its size.
    if (!ended || IndexFile.IoFailed() || IndexFile.Position() != IndexFile.FileSize())
        return false;
    if (headers.back().Offset != videoSize && !CheckStartCodeAt(headers.back().Offset, SequenceEndCode))
        return false;
    if (!RecordsMatchStream(headers))
        return false;
    VideoFile.Seek(0);
    return true;
}

// The result says whether a file of that name exists, be it written by this call or earlier.
bool TMpeg2Header::CreateIndexFile()
{
    if (IndexFile.Mode() == TFileMode::Create)
        IndexFromStream(nullptr);
    std::error_code ec;
    return std::filesystem::exists(IndexFileName, ec);
}

// Returns true only when there are both records and frames, so a cancelled run and a stream
// without pictures give false.
bool TMpeg2Header::BuildIndexLists(THeaderList& headers, TFrameList& frames)
{
    headers.clear();
    frames.clear();
    bool fromIndex = IndexFile.Mode() == TFileMode::Read && IndexFile.FileSize() > 0;
    if (fromIndex && !ReadIndex(headers)) {
        // Damaged after all: build it again from the stream.
        fromIndex = false;
        headers.clear();
        VideoFile.Seek(0);
        IndexFile.Close();
        IndexFile.Open(IndexFileName, TFileMode::Create);
    }
    if (!fromIndex && VideoFile.IsOpen())
        IndexFromStream(&headers);
    if (Cancelled)
        headers.clear();
    else
        BuildFrameIndex(headers, frames, *Flags);
    return !headers.empty() && !frames.empty();
}

// ---------------------------------------------------------------------------------------------
// Frame list

void BuildFrameIndex(const THeaderList& headers, TFrameList& frames, TVideoStreamFlags& flags)
{
    frames.clear();
    // These starting values make the first GOP header set base to -1 + 1 = 0. After that each GOP
    // begins where the pictures of the one before end: with groups of 15 and 12 the bases are 0,
    // 15 and 27.
    int64_t base = -1;
    int64_t count = 1;
    int gopNumber = 0;
    TFrameType lastType = TFrameType::None;
    for (size_t i = 0; i < headers.size(); ++i) {
        const THeaderShort& h = headers[i];
        if (h.Code == GroupStartCode) {
            base += count;
            count = 0;
            ++gopNumber;
        } else if (h.Code == PictureStartCode) {
            ++count;
            TFrameIndex f;
            // Temporal references count in display order within the group: in a GOP with base 15,
            // a picture with reference 2 is frame 17.
            f.Frame = static_cast<int32_t>(base + h.TemporalReference);
            f.HeaderIndex = static_cast<int32_t>(i);
            f.FrameType = h.PictureType;
            frames.push_back(f);
            if (gopNumber == 1 && lastType == TFrameType::I && h.PictureType == TFrameType::B)
                flags.WarningFlags |= TWarningFlags::LeadingBFrames;
            lastType = h.PictureType;
        }
    }
    // Brings stream order into display order; HeaderIndex still leads back to the picture's
    // record. The unsigned comparison puts a negative number, possible for a picture ahead of the
    // first GOP header, behind the others.
    std::sort(frames.begin(), frames.end(), [](const TFrameIndex& a, const TFrameIndex& b) {
        return static_cast<uint32_t>(a.Frame) < static_cast<uint32_t>(b.Frame);
    });
}

// An index outside the list gives '-', the same as a type without a letter, so callers need no
// range check.
char FrameTypeLetter(const TFrameList& list, int64_t i)
{
    if (i < 0 || i >= static_cast<int64_t>(list.size()))
        return '-';
    return FrameTypeLetter(list[static_cast<size_t>(i)].FrameType);
}

// Looks only at the first bytes, so a stream that begins with anything but a sequence header gives
// false. A file that cannot be opened or is shorter than five bytes throws instead of giving
// false.
bool IsVideoElementaryFile(const std::string& fileName)
{
    uint8_t b[5];
    const int got = ReadFileHead(fileName, b, 5);
    if (got == -1)
        throw TFileError(fileName, "Cannot open file " + fileName);
    if (got < 5)
        throw TFileError(fileName, "Read error in file " + fileName);
    return IsStartCodeAt(b, SequenceHeaderCode);
}

} // namespace fw
