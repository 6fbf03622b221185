/*
 * Outside exact mode, copies segments of MPEG video into one output without decoding, rewriting
 * only the header bits that must change for the joined stream to stay consistent. CutSegments
 * opens the source of a point and settles its ends, CopyFrames picks the headers and pictures to
 * take, CopyItems moves them through a buffer in chunks, and PatchItem corrects them there before
 * they are written. Positions are item numbers, indexes into Items, and hold only for the source
 * now open. A count of fields runs across the segments and gives the GOP time codes. SetOutput
 * comes before CutSegments, and CloseOutput commits the result afterwards.
 */
#include "edit/VideoCut.h"

#include <algorithm>

#include "core/Messages.h"
#include "edit/SegmentFrames.h"
#include "stream/FrameIndexTable.h"
#include "stream/PictureFields.h"
#include "stream/TimeCode.h"

namespace fw {

namespace {

// Frames per second a GOP time code counts: the nominal rate of the frame_rate_code, 30 for
// 29.97 and 60 for 59.94.
int NominalRateOfCode(uint8_t code)
{
    switch (code) {
    case 1:
    case 2:
        return 24;
    case 4:
    case 5:
        return 30;
    case 6:
        return 50;
    case 7:
    case 8:
        return 60;
    default:
        return 25;
    }
}

// The time code label of a count of frames at a nominal rate. With drop-frame counting (29.97
// and 59.94 only) the labels 0 and 1 (0 to 3 at 59.94) of every minute but each tenth are
// skipped, so that the labels keep pace with the real clock.
struct TGopTime {
    uint32_t Hours, Minutes, Seconds, Pictures;
};
TGopTime GopTimeOf(int64_t frames, int rate, bool dropFrame)
{
    if (dropFrame && rate % 30 == 0) {
        const int64_t dropped = rate / 30 * 2;
        const int64_t perTenMinutes = 10 * 60 * rate - 9 * dropped;
        const int64_t perMinute = 60 * rate - dropped;
        const int64_t tens = frames / perTenMinutes;
        const int64_t rest = frames % perTenMinutes;
        // Adds the skipped labels back to the count. At rate 30, dropped is 2, ten minutes hold
        // 17982 frames and a dropping minute 1798. Frame 1799 gets nothing and reads 00:00:59:29;
        // frame 1800 gives (1800 - 2) / 1798 = 1, so 2 is added and it reads 00:01:00:02.
        // Subtracting dropped from rest allows for the first minute of the ten, which skips no
        // label.
        frames += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
    }
    TGopTime t;
    t.Pictures = static_cast<uint32_t>(frames % rate);
    t.Seconds = static_cast<uint32_t>(frames / rate % 60);
    t.Minutes = static_cast<uint32_t>(frames / (60 * rate) % 60);
    // Hours wrap at 24, so a longer output counts from zero again.
    t.Hours = static_cast<uint32_t>(frames / (3600 * rate) % 24);
    return t;
}

} // namespace

TVideoCut::TVideoCut(TUserPrompt& prompt, TProgress* progress) : Prompt(prompt), Progress(progress) {}

TVideoCut::~TVideoCut()
{
    CloseSource();
    // An output never closed was never complete.
    Output.Discard();
}

// An output already open under this name is kept with what it holds, so a repeated call does not
// start it over. Any other call discards the uncommitted output first. OutputName is set even when
// the open fails, because CutSegments names it in its message.
bool TVideoCut::SetOutput(const std::string& name)
{
    if (name == OutputName && Output.IsOpen())
        return true;
    Output.Discard();
    OutputName = name;
    if (!Output.Open(name, TFileMode::Create))
        return false;
    Output.FreeBuffer();
    return true;
}

// True only when an output was open and its commit succeeded. The name is cleared in either case,
// so it never refers to an output that is finished.
bool TVideoCut::CloseOutput()
{
    const bool committed = Output.IsOpen() && Output.Commit();
    Output.Discard();
    OutputName.clear();
    return committed;
}

void TVideoCut::DiscardOutput()
{
    Output.Discard();
    OutputName.clear();
}

// Headers and Frames point either at the caller's lists or at OwnHeaders and OwnFrames, and Items
// holds indexes into Headers. They are dropped together, so that no position of the former source
// can be used on the next one.
void TVideoCut::CloseSource()
{
    Source.Close();
    SourceName.clear();
    OwnHeaders.clear();
    OwnFrames.clear();
    Headers = nullptr;
    Frames = nullptr;
    Items.clear();
}

void TVideoCut::ShowMessage(const std::string& text)
{
    Prompt.Information(text);
}

void TVideoCut::Caption(int n, const std::string& source)
{
    CaptionText = std::to_string(n) + " (" + source + ")";
    if (Progress)
        Progress->ProgressMessage(4, CaptionText);
}

bool TVideoCut::OpenSource(const TCuttingPoint& point)
{
    CloseSource();
    TMpeg2Header parser;
    if (!parser.Open(point.SourceVideo))
        return false;
    TGOPHeader gop;
    SourceSequence = TSequenceHeader{};
    SourcePicture = TFrameHeader{};
    parser.ReadFirstHeaders(SourceSequence, SourcePicture, gop);
    // The caller's lists are used only when both are given, and by pointer, so they must stay
    // alive and unchanged while this source is open. With either one absent, both are built from
    // the file.
    if (point.HeaderList && point.FrameList) {
        Headers = point.HeaderList;
        Frames = point.FrameList;
    } else {
        parser.BuildIndexLists(OwnHeaders, OwnFrames);
        Headers = &OwnHeaders;
        Frames = &OwnFrames;
    }
    parser.Close();
    if (!Source.Open(point.SourceVideo, TFileMode::Read))
        return false;
    Source.FreeBuffer();
    SourceName = point.SourceVideo;
    // The reference for SoundSequenceHeader. When the first header cannot be read whole it is left
    // empty, and later sequence headers are then accepted without comparing their bytes.
    FirstSequenceBytes.assign(12, 0);
    if (SourceSequence.FrameRateCode == 0 || !Source.Seek(SourceSequence.Offset) ||
        Source.ReadBlock(FirstSequenceBytes.data(), 12) != 12 || !IsStartCodeAt(FirstSequenceBytes.data(), SequenceHeaderCode))
        FirstSequenceBytes.clear();
    // An item runs from its own offset to that of the next item. Leaving the extensions out makes
    // them part of the item before them, so they are copied and patched with it. For the headers
    // sequence, extension, GOP, picture, Items becomes 0, 2, 3.
    Items.clear();
    for (size_t i = 0; i < Headers->size(); ++i) {
        if ((*Headers)[i].Code != ExtensionStartCode)
            Items.push_back(static_cast<int32_t>(i));
    }
    return true;
}

// Finds the last item at or before a header, so the index of an extension leads to the item that
// owns it: with Items 0, 2, 3, header 1 gives item 0. The result is -1 when the header lies before
// the first item.
int64_t TVideoCut::ItemOf(int32_t headerIndex) const
{
    auto it = std::upper_bound(Items.begin(), Items.end(), headerIndex);
    if (it == Items.begin())
        return -1;
    return (it - Items.begin()) - 1;
}

const THeaderShort& TVideoCut::ItemHeader(int64_t item) const
{
    return (*Headers)[static_cast<size_t>(Items[static_cast<size_t>(item)])];
}

int64_t TVideoCut::ItemOffset(int64_t item) const
{
    return ItemHeader(item).Offset;
}

bool TVideoCut::IsPictureItem(int64_t item) const
{
    return item >= 0 && item < static_cast<int64_t>(Items.size()) && ItemCode(item) == PictureStartCode;
}

// Needs a following item, since that gives the length. The bit rate comes after the eight bytes
// compared, so it may differ. The call moves the read position of Source and must not come between
// the reads of CopyItems.
bool TVideoCut::SoundSequenceHeader(int64_t item)
{
    if (item < 0 || item + 1 >= static_cast<int64_t>(Items.size()) || ItemCode(item) != SequenceHeaderCode)
        return false;
    if (FirstSequenceBytes.empty())
        return true;
    uint8_t b[12];
    if (ItemOffset(item + 1) - ItemOffset(item) < 12 || !Source.Seek(ItemOffset(item)) || Source.ReadBlock(b, 12) != 12)
        return false;
    // Picture size, aspect and frame rate as in the first one.
    return std::equal(b, b + 8, FirstSequenceBytes.begin());
}

// Counts the pictures that directly follow this one in the stream but are shown before it. For
// temporal references 2, 0, 1, 5 the first picture has two. Any other item, such as a GOP header,
// ends the count because numbering restarts there.
int64_t TVideoCut::TrailingPictures(int64_t item) const
{
    const int16_t tr = ItemHeader(item).TemporalReference;
    int64_t n = 0;
    for (int64_t k = item + 1; k < static_cast<int64_t>(Items.size()); ++k) {
        if (!IsPictureItem(k) || ItemHeader(k).TemporalReference > tr)
            break;
        ++n;
    }
    return n;
}

// Abort ends the run at once, whereas a code that CopyFrames puts in Result without Abort lets the
// later segments go on. In the end either an abort or a negative Result discards the whole output,
// including segments that were copied well.
int TVideoCut::CutSegments(TCuttingPoints& points)
{
    RunFailed = false;
    Abort = false;
    Result = 0;
    Pictures = 0;
    Fields = 0;
    LastFieldTop = -1;
    FirstSequencePending = true;
    HeaderBytes = 0;
    Joins.clear();
    Vbv = TVbvModel{};
    if (Buffer.size() != static_cast<size_t>(CopyBufferSize))
        Buffer.assign(static_cast<size_t>(CopyBufferSize), 0);

    if (!Output.IsOpen()) {
        ShowMessage(MessageFormat("MPW7", OutputName, "Unable to open file \"%s\"."));
        Abort = true;
    }

    int n = 0;
    for (auto& point : points) {
        if (Abort)
            break;
        ++n;
        point.Empty = false;
        Caption(n, point.SourceVideo);
        // Neighbouring segments of one file share the open source and its index; the lists of the
        // later points are then not looked at.
        if (point.SourceVideo != SourceName || !Source.IsOpen()) {
            if (!OpenSource(point)) {
                ShowMessage(MessageFormat("MPW7", point.SourceVideo, "Unable to open file \"%s\"."));
                Abort = true;
                break;
            }
        }
        if (Headers->empty() || Items.empty() || Frames->empty()) {
            Abort = true;
            break;
        }
        // The output's video buffer, as the first source names it.
        if (Vbv.Pictures == 0 && !Vbv.Active())
            Vbv = TVbvModel(SourceSequence.VbvBufferSize * 16384.0, SourceSequence.BitRate,
                            FrameRateOfCode(SourceSequence.FrameRateCode));
        if (ExactMode) {
            if (!CutExact(point, n))
                break;
            continue;
        }
        const TFrameRowsView rows(*Frames);

        // Start picture: an I picture; end picture: an I or P picture.
        const TSettledSegment settled = SettleSegment(rows, ReferenceMode, point.CutStart, point.CutEnd);
        if (settled.Empty()) {
            // The segment holds no picture it could start and end at: nothing of it is copied,
            // and the audio engine is told so.
            point.Empty = true;
            if (settled.Start >= 0)
                point.CutStart = static_cast<int32_t>(settled.Start);
            // An end one before the start makes the length CutEnd - CutStart + 1 come out as 0.
            point.CutEnd = point.CutStart - 1;
            continue;
        }
        const int64_t r = settled.Start;
        const int64_t q = settled.End;

        // Counted anew for each segment, as PlayMs is derived from it: 150 fields at 25 frames per
        // second give 150 * 500 / 25 = 3000 ms.
        SegmentFields = 0;
        if (!CopyFrames(r, q, true, true)) {
            if (Abort)
                break;
            continue;
        }
        // Both ends settle on the pictures really cut at, so that the audio follows the video.
        point.CutStart = static_cast<int32_t>(r);
        point.CutEnd = static_cast<int32_t>(q);
        // Two fields of a frame period each, at the stream's own rate.
        point.PlayMs = static_cast<double>(SegmentFields) * 500.0 / FrameRateOfCode(SourceSequence.FrameRateCode);
    }

    if (Output.IsOpen()) {
        static const uint8_t endCode[4] = {0x00, 0x00, 0x01, SequenceEndCode};
        // The end code is tried even after an abort, as the output is discarded below anyway; a
        // failure then brings no second message.
        if (Output.WriteBlock(endCode, 4) != 4 && !Abort) {
            ShowMessage(Output.Position() >= 0xFFFFFFF7LL
                            ? MessageText("MP25", "Error while writing file. Did the file size exceed 4GB on a FAT32 drive?")
                            : MessageText("MP26", "Error while writing file. Disk full?"));
            Abort = true;
        }
    }
    if (!Abort && Result == 0 && Pictures == 0)
        Result = VideoCutNothingWritten;
    // Only fills in a code when none is set, so a more exact one such as VideoCutPicturesMissing
    // survives.
    if (Abort && Result == 0)
        Result = VideoCutAborted;
    if (Abort || Result < 0) {
        // The output never reaches its name; a file there stays as it was.
        Output.Discard();
        RunFailed = true;
    }
    return Result;
}

bool TVideoCut::CopyFrames(int64_t r, int64_t q, bool segmentStart, bool segmentEnd)
{
    const TFrameList& frames = *Frames;
    const int64_t P = ItemOf(frames[static_cast<size_t>(r)].HeaderIndex);
    // The GOP header the start picture belongs to.
    int64_t G = -1;
    for (int64_t k = P; k >= 0; --k) {
        if (ItemCode(k) == GroupStartCode) {
            G = k;
            break;
        }
    }
    if (G < 0) {
        Result = VideoCutNoGop;
        return false;
    }
    // The sequence header to copy before it.
    // A damaged one is left out (a decoder goes on with the one before), and the output
    // starts with the nearest sound one.
    int64_t S = -1;
    if (G > 0 && ItemCode(G - 1) == SequenceHeaderCode && SoundSequenceHeader(G - 1)) {
        S = G - 1;
    } else if (FirstSequencePending) {
        // The output cannot begin without a sequence header, so the search goes back from the GOP
        // first and then ahead. Later segments may go without one, since a decoder keeps the
        // header it has.
        for (int64_t k = G - 1; k >= 0 && S < 0; --k) {
            if (ItemCode(k) == SequenceHeaderCode && SoundSequenceHeader(k))
                S = k;
        }
        for (int64_t k = G + 2; k < static_cast<int64_t>(Items.size()) && S < 0; ++k) {
            if (ItemCode(k) == SequenceHeaderCode && SoundSequenceHeader(k))
                S = k;
        }
        if (S < 0) {
            Result = VideoCutNoSequenceHeader;
            return false;
        }
    }
    if (!IsPictureItem(P)) {
        Result = VideoCutStartNotPicture;
        return false;
    }
    const int64_t Q = ItemOf(frames[static_cast<size_t>(q)].HeaderIndex);
    if (!IsPictureItem(Q)) {
        Result = VideoCutEndNotPicture;
        return false;
    }
    // Pictures trailing the start are shown before frame r and are left out; those trailing the
    // end are shown before frame q and must be taken. For a stream I2 B0 B1 P5 B3 B4 cut from I2
    // to P5, j and j2 are both 3: I2 is copied alone, then P5 B3 B4, which makes the four frames 2
    // to 5.
    const int64_t j = 1 + TrailingPictures(P);
    const int64_t j2 = 1 + TrailingPictures(Q);

    const int64_t picturesBefore = Pictures;
    FirstPicturePending = true;
    ReferenceBase = 0;
    // Mark the pictures at which field parity is matched across a join. The end item is the
    // picture shown last, even though its trailing pictures follow it in the stream. An end that
    // is not a segment end gets -1, which matches no item.
    StartItem = segmentStart ? P : -1;
    EndItem = segmentEnd ? Q : -1;
    if (S >= 0)
        CopyItems(S, S, false);
    // Once the pictures shown before the start picture are dropped, nothing left in this GOP needs
    // the GOP before it, so it is marked closed.
    if (!Abort)
        CopyItems(G, G, j > 1);
    int64_t mainStart = P;
    if (j > 1) {
        if (!Abort)
            CopyItems(P, P, false);
        mainStart = P + j;
    }
    const int64_t mainEnd = Q + j2 - 1;
    // When start and end are the same picture and j is above 1, mainStart is mainEnd + 1 and
    // nothing more is copied.
    if (!Abort && mainStart <= mainEnd)
        CopyItems(mainStart, mainEnd, false);
    // The pictures copied are the frames r to q in display order; in a damaged stream
    // (pictures missing or numbered twice) they are not, and the output would not hold the
    // frames the log names.
    if (!Abort && Pictures - picturesBefore != q - r + 1) {
        std::string text = FormatNumbers(
            MessageText("MP46", "The pictures of frames %d to %d in \"%s\" are damaged: they cannot be cut."), {r, q});
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, SourceName);
        ShowMessage(text);
        Abort = true;
        Result = VideoCutPicturesMissing;
    }
    return !Abort;
}

void TVideoCut::CopyItems(int64_t a, int64_t b, bool closeGop)
{
    const int64_t lastItem = static_cast<int64_t>(Items.size()) - 1;
    if (Progress) {
        Progress->ResetProgress();
        Progress->ProgressMessage(4, CaptionText);
        Progress->SetProgressTotal(b - a + 1);
    }
    // The final item is the end record; it is never copied.
    if (a >= lastItem)
        return;
    b = std::min(b, lastItem - 1);
    // One seek serves all chunks, because each begins where the one before ended. Nothing inside
    // the loop may move the read position of Source.
    if (!Source.Seek(ItemOffset(a))) {
        ShowMessage(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short."));
        Abort = true;
        return;
    }
    int64_t k = a;
    while (k <= b && !Abort) {
        // As many whole items as fit into the buffer.
        const int64_t chunkStart = ItemOffset(k);
        int64_t last = k;
        if (ItemOffset(k + 1) - chunkStart > CopyBufferSize) {
            ShowMessage(MessageText("MP21", "The part of the file that ought to be copied does not fit into the Copy Buffer.") +
                        "\r" + MessageFormat("MP22", SourceName, "It might help to create a new Index File for \"%s\"."));
            Abort = true;
            break;
        }
        // The offset of item last + 2 is where item last + 1 ends. It exists because b was limited
        // to the item before the end record.
        while (last + 1 <= b && ItemOffset(last + 2) - chunkStart <= CopyBufferSize)
            ++last;
        const int64_t length = ItemOffset(last + 1) - chunkStart;
        if (length < 0) {
            ShowMessage(MessageText("MP21", "The part of the file that ought to be copied does not fit into the Copy Buffer.") +
                        "\r" + MessageFormat("MP22", SourceName, "It might help to create a new Index File for \"%s\"."));
            Abort = true;
            break;
        }
        const int64_t got = Source.ReadBlock(Buffer.data(), length);
        if (got < 0) {
            ShowMessage(MessageFormat("MPW7", SourceName, "Unable to open file \"%s\"."));
            Abort = true;
            break;
        }
        if (got < length) {
            ShowMessage(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short."));
            Abort = true;
            break;
        }
        // Every item must lie inside the chunk, in order, and begin with the start code its index
        // entry names: an index that no longer fits the stream stops the cut here.
        for (int64_t i = k; i <= last && !Abort; ++i) {
            const int64_t from = ItemOffset(i) - chunkStart;
            const int64_t size = ItemOffset(i + 1) - ItemOffset(i);
            if (from < 0 || size < 4 || from + size > length || !IsStartCodeAt(Buffer.data() + from, ItemCode(i))) {
                ShowMessage(MessageFormat("MP45", SourceName,
                                          "The index does not match \"%s\": there is no header where it points. "
                                          "Build the index again."));
                Abort = true;
            }
        }
        if (Abort)
            break;
        // Patching starts only after the whole chunk has passed the check, as the patches write at
        // fixed places behind each start code.
        for (int64_t i = k; i <= last; ++i) {
            const int64_t from = ItemOffset(i) - chunkStart;
            const int64_t size = ItemOffset(i + 1) - ItemOffset(i);
            PatchItem(Buffer.data() + from, size, i, closeGop);
        }
        const int64_t put = Output.WriteBlock(Buffer.data(), length);
        if (put < length) {
            ShowMessage(Output.Position() >= 0xFFFFFFF7LL
                            ? MessageText("MP25", "Error while writing file. Did the file size exceed 4GB on a FAT32 drive?")
                            : MessageText("MP26", "Error while writing file. Disk full?"));
            Abort = true;
            break;
        }
        k = last + 1;
        // A true return is a request to stop; it goes through Abort, so the output is discarded
        // like after an error.
        if (Progress && Progress->StepProgress(k - a))
            Abort = true;
    }
}

void TVideoCut::PatchItem(uint8_t* p, int64_t size, int64_t item, bool closeGop)
{
    switch (ItemCode(item)) {
    case PictureStartCode:
        PatchPicture(p, size, item);
        HeaderBytes = 0;
        return;
    case GroupStartCode:
        // Temporal references restart at each GOP, so the shift found for the start picture must
        // not reach the next GOP. For the first GOP of a segment this runs before PatchPicture
        // sets the shift.
        ReferenceBase = 0;
        PatchGop(p, size, closeGop);
        break;
    case SequenceHeaderCode:
        PatchSequenceHeader(p, size);
        break;
    default:
        break;
    }
    // Sequence and GOP headers are added up until the next picture, which counts them among its
    // own bits for the buffer model; the picture case returns before this line.
    HeaderBytes += size;
}

void TVideoCut::PatchPicture(uint8_t* p, int64_t size, int64_t item)
{
    ++Pictures;
    if (size < 6)
        return;
    const int32_t tr = (p[4] << 2) | (p[5] >> 6);
    // The first picture of a segment sets the shift, so that it becomes number 0 although the
    // pictures shown before it are gone.
    if (FirstPicturePending) {
        FirstPicturePending = false;
        ReferenceBase = tr;
    }
    if (ReferenceBase != 0) {
        // The reference has 10 bits and wraps at 1024. With a base of 2, picture 5 becomes 3; with
        // a base of 1020, picture 1 becomes 5.
        const uint32_t value = static_cast<uint32_t>(tr - ReferenceBase) & 0x3FF;
        p[4] = static_cast<uint8_t>(value >> 2);
        p[5] = static_cast<uint8_t>((p[5] & 0x3F) | ((value & 3) << 6));
    }

    CountPicture(p, size, item == StartItem, item == EndItem, (size + HeaderBytes) * 8);
}

void TVideoCut::CountPicture(uint8_t* p, int64_t size, bool first, bool last, int64_t bits)
{
    TPictureFields fields = TPictureFields::Find(p, size);
    const bool progressive = SourceSequence.ProgressiveSequence;
    const bool interlacedFrame = fields.HasExtension() && !progressive && fields.Structure() == PictureFrame;
    // The first picture shown after a join must begin on the field the last one did not end on
    // (film with 3:2 pulldown changes parity from picture to picture).
    if (first && interlacedFrame && LastFieldTop >= 0 && fields.StartsOnTop() == (LastFieldTop == 1))
        fields.FlipFirstField(progressive);
    // Counted after a possible flip, and into two totals: Fields runs on through the output for
    // the time codes, SegmentFields covers one segment.
    const int count = fields.FieldCount(progressive);
    Fields += count;
    SegmentFields += count;
    // Only an interlaced frame leaves a parity to match. After anything else the value is -1 and
    // the next join flips nothing.
    if (last)
        LastFieldTop = interlacedFrame ? (fields.EndsOnTop() ? 1 : 0) : -1;
    Vbv.Remove(static_cast<double>(bits), count);
}

void TVideoCut::PatchGop(uint8_t* p, int64_t size, bool closeGop) const
{
    if (size < 8)
        return;
    // The time code counts frame periods (two fields each) shown before this GOP, at the
    // stream's nominal rate, drop-frame when the source's GOP header says so.
    const uint8_t drop = p[4] & 0x80;
    // Fields holds what was written so far, so the time continues over the joins. At 25 frames per
    // second 3000 fields are 1500 frames, or 00:01:00:00.
    const TGopTime t = GopTimeOf(Fields / 2, NominalRateOfCode(SourceSequence.FrameRateCode), drop != 0);
    const uint32_t h = t.Hours & 31, m = t.Minutes & 63, s = t.Seconds & 63, f = t.Pictures & 63;
    const uint8_t marker = p[5] & 0x08;
    // The closed flag can be added here but is never taken away; the drop-frame, marker and
    // broken-link bits keep their source values.
    const uint8_t closed = static_cast<uint8_t>(((p[7] & 0x40) != 0 || closeGop) ? 0x40 : 0);
    const uint8_t broken = p[7] & 0x20;
    p[4] = static_cast<uint8_t>(drop | (h << 2) | (m >> 4));
    p[5] = static_cast<uint8_t>(((m & 15) << 4) | marker | (s >> 3));
    p[6] = static_cast<uint8_t>(((s & 7) << 5) | (f >> 1));
    p[7] = static_cast<uint8_t>(((f & 1) << 7) | closed | broken);
}

void TVideoCut::PatchSequenceHeader(uint8_t* p, int64_t size)
{
    if (!FirstSequencePending)
        return;
    // Cleared even if the header is too short to patch, because a sequence header is now in the
    // output and CopyFrames need not search for one.
    FirstSequencePending = false;
    if (size < 12 || SourceSequence.BitRate == 0)
        return;
    // The bit rate is stored in units of 400 bits per second, the low 18 bits here and the high 12
    // in the sequence extension. For 9800000 the value is 24500, giving 23 in p[8], 237 in p[9]
    // and zero in the top two bits of p[10].
    const uint32_t F = static_cast<uint32_t>(Round(SourceSequence.BitRate / 400.0));
    const uint32_t value = F & 0x3FFFF;
    p[8] = static_cast<uint8_t>(value >> 10);
    p[9] = static_cast<uint8_t>((value >> 2) & 0xFF);
    p[10] = static_cast<uint8_t>((p[10] & 0x3F) | ((value & 3) << 6));
    // Finds the byte with the flag of the second quantiser matrix. A first matrix of 64 bytes
    // moves that flag from byte 11 to byte 75.
    int64_t flags = 11;
    if (p[11] & 0x02)
        flags = 75;
    if (flags >= size)
        return;
    // The header ends at byte 12 without matrices, at 76 with one and at 140 with both.
    const int64_t end = flags + ((p[flags] & 0x01) ? 65 : 1);
    if (end + 8 > size)
        return;
    // The extension lies inside this item because Items leaves extensions out. Without a sequence
    // extension directly behind the header, only the low 18 bits are written.
    uint8_t* e = p + end;
    if (e[0] == 0 && e[1] == 0 && e[2] == 1 && e[3] == ExtensionStartCode && (e[4] >> 4) == 1) {
        const uint32_t ext = (F >> 18) & 0xFFF;
        e[6] = static_cast<uint8_t>((e[6] & 0xE0) | (ext >> 7));
        e[7] = static_cast<uint8_t>(((ext & 0x7F) << 1) | (e[7] & 0x01));
    }
}

} // namespace fw
