/*
 * Turns segments of video frames into pieces of an audio file and copies them without re-encoding.
 * For MPEG audio and AC-3, CutSegments opens each source through OpenSource, asks AudioSpanOf
 * which audio frames belong to a segment and lets CopyFrames move them, while the drift, the
 * missing frames and the output offsets build up in members. CloseOutput must follow to give the
 * result its name; until then a failure or the destructor drops it. WAV data takes a separate path
 * without a frame index, in which all spans are planned before the output is created.
 */
#include "edit/AudioCut.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/Messages.h"
#include "edit/VideoCut.h"
#include "stream/FileError.h"
#include "stream/TimeCode.h"
#include "stream/WAVfile.h"

namespace fw {

// Works in milliseconds on the video's time line, where audio frame n starts at n * A + D. The
// offset cancels out of the length, so the number of frames comes to Round((playing time - drift)
// / A), and a positive drift shortens the segment. Example: 25 fps, 24 ms audio frames, video
// frames 10 to 19, no offset or drift: First = Round(400 / 24) = 17, Last = Round(808 / 24) - 1 =
// 33, which is 408 ms of audio for 400 ms of video, so Drift = 8.
TAudioSpan AudioSpanOf(int64_t cutStart, int64_t cutEnd, double frameRate, double frameTime, double offsetMs,
                       double drift, double playMs)
{
    const double V = 1000.0 / frameRate;
    const double A = frameTime;
    const double D = offsetMs;
    const double s = static_cast<double>(cutStart);
    const double e = static_cast<double>(cutEnd);
    TAudioSpan span;
    span.First = std::max<int64_t>(0, Round((s * V + drift - D) / A));
    // The drift so far plus the distance from the chosen audio start to the wanted one, -8 in the
    // example. When First was held at 0, this takes up the difference, so the length still follows
    // the playing time.
    const double h = drift + s * V - A * static_cast<double>(span.First) - D;
    const double videoEnd = playMs > 0 ? s * V + playMs : (e + 1) * V;
    // A segment too short for one audio frame can give Last = First - 1, an empty span that
    // CopyFrames accepts.
    span.Last = std::max<int64_t>(0, Round((videoEnd - h - D) / A) - 1);
    // Equals the old drift plus the audio taken minus the video played. Passing it to the next
    // segment keeps the rounding error from growing with the number of segments.
    span.Drift = h + A * static_cast<double>(span.Last + 1) - videoEnd + D;
    return span;
}

// CutEnd is inclusive, hence the + 1: frames 10 to 19 at 25 fps play 400 ms. A point without a
// usable frame rate counts as 0 ms instead of dividing by zero.
double SegmentPlayMs(const TCuttingPoint& point)
{
    if (point.TimeByFields && point.PlayMs > 0)
        return point.PlayMs;
    if (point.FrameRate <= 0)
        return 0;
    return static_cast<double>(point.CutEnd - point.CutStart + 1) * 1000.0 / point.FrameRate;
}

TAudioCut::TAudioCut(TUserPrompt& prompt, TProgress* progress) : Prompt(prompt), Progress(progress) {}

TAudioCut::~TAudioCut()
{
    CloseSource();
    // An output never closed was never complete.
    Output.Discard();
}

void TAudioCut::SetOutput(const std::string& name)
{
    OutputName = name;
}

// Frames may point into OwnFrames or to a list owned by the cutting point, so it is reset together
// with OwnFrames. The cleared SourceName makes CutSegments open the file again for the next
// segment that needs it.
void TAudioCut::CloseSource()
{
    Parser.Close();
    Source.Close();
    SourceName.clear();
    OwnFrames.clear();
    Frames = nullptr;
    IndexOffset = 0;
}

// The text is kept because CopyFrames shows it again after resetting the progress.
void TAudioCut::Caption(int n, const std::string& source)
{
    CaptionText = std::to_string(n) + " (" + source + ")";
    if (Progress)
        Progress->ProgressMessage(4, CaptionText);
}

// Entries goes with the output, so that a later CloseOutput finds nothing to put in place.
void TAudioCut::DiscardOutput()
{
    Output.Discard();
    Entries.clear();
}

// Uses Parser for the header and, if the point brings no frame list, for building one; then Source
// opens the same file for the raw copying. A list brought by the point is not copied and must
// outlive the cutting of this source.
bool TAudioCut::OpenSource(const TCuttingPoint& point)
{
    CloseSource();
    if (Parser.Open(point.SourceAudio) != 0)
        return false;
    // Nothing of the previous source's header may remain, because CutSegments recognises a bad
    // first header by a FrameSize of 0.
    Header = TAudioHeader{};
    Parser.ReadFirstHeader(Header);
    if (point.AudioFrameList) {
        Frames = point.AudioFrameList;
    } else {
        Parser.BuildAudioIndex(&OwnFrames, nullptr);
        Frames = &OwnFrames;
    }
    // The frame list starts at the first frame; no offset is carried beside it.
    IndexOffset = 0;
    Parser.Close();
    if (!Source.Open(point.SourceAudio, TFileMode::Read))
        return false;
    Source.FreeBuffer();
    SourceName = point.SourceAudio;
    return true;
}

// The running totals start afresh with each call. The two early returns give 0 without creating an
// output, so a result of 0 alone does not prove that there is one.
int TAudioCut::CutSegments(const TCuttingPoints& points)
{
    Entries.clear();
    Abort = false;
    Result = 0;
    DriftMs = 0;
    MissingFrames = 0;
    if (VideoCutFailed)
        return 0;
    // Nothing is created unless at least one point has audio that opens.
    bool anyAudio = false;
    for (const auto& p : points) {
        if (p.SourceAudio.empty())
            continue;
        TMpegAudio probe;
        TAudioHeader h;
        if (probe.Open(p.SourceAudio) == 0) {
            probe.ReadFirstHeader(h);
            anyAudio = true;
            break;
        }
    }
    if (!anyAudio)
        return 0;
    if (!Output.Open(OutputName, TFileMode::Create)) {
        Result = AudioCutNoOutput;
        return Result;
    }
    Output.FreeBuffer();
    if (Buffer.size() != static_cast<size_t>(CopyBufferSize))
        Buffer.assign(static_cast<size_t>(CopyBufferSize), 0);

    int n = 0;
    for (const auto& point : points) {
        if (Abort)
            break;
        // Skipped points are counted too, so the number shown is the point's place in the list.
        ++n;
        Caption(n, point.SourceAudio);
        // A segment the video engine found empty has no video to go with.
        if (point.SourceAudio.empty() || point.Empty)
            continue;
        // Consecutive segments of one source share the open file and its frame list; only a change
        // of name, or a source that was closed, leads to OpenSource.
        if (point.SourceAudio != SourceName || !Source.IsOpen()) {
            // A source that cannot be opened costs only its own segment: the cut goes on, and
            // neither DriftMs nor MissingFrames takes account of it.
            if (!OpenSource(point)) {
                CloseSource();
                Prompt.Information(MessageFormat("MPW7", point.SourceAudio, "Unable to open file \"%s\".") + "\r" +
                                   MessageFormat("MP29", OutputName, "File \"%s\" will be incomplete."));
                continue;
            }
            if (Header.FrameSize == 0) {
                Prompt.Information(MessageFormat("MP27", point.SourceAudio, "Error in first header of audio file \"%s\".") +
                                   "\r" + MessageFormat("MP28", OutputName, "Target file \"%s\" will be deleted."));
                Abort = true;
                Result = AudioCutAborted;
                break;
            }
        }
        if (Frames->empty()) {
            Abort = true;
            Result = AudioCutNoFrames;
            break;
        }
        // AudioSpanOf divides by the frame rate, so this has to be checked first.
        if (point.FrameRate == 0) {
            Abort = true;
            Result = AudioCutNoFrameRate;
            break;
        }
        // A positive AudioDelay picks earlier audio frames: 48 ms with 24 ms frames moves the
        // start back by two.
        const TAudioSpan span =
            AudioSpanOf(point.CutStart, point.CutEnd, point.FrameRate, Header.FrameTime, IndexOffset + point.AudioDelay,
                        DriftMs, point.TimeByFields ? point.PlayMs : 0);
        // The drift follows the planned span, even if CopyFrames finds fewer frames; those are
        // counted in MissingFrames.
        DriftMs = span.Drift;
        CopyFrames(span.First, span.Last);
    }
    // Audio that ends well before the video kept would leave the output short of what the log
    // promised; a short end without sound is told by the caller. Nothing at all is a failure.
    const bool nothingWritten = Output.IsOpen() && Output.Position() == 0 && MissingFrames > 0;
    // A single missing frame is passed over. With 24 ms frames, 41 missing ones (984 ms) are still
    // tolerated if something was written, while 42 (1008 ms) fail the cut.
    if (!Abort && MissingFrames > 1 && (ShortfallMs() > AudioShortfallToleranceMs || nothingWritten)) {
        Prompt.Information(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short.") +
                           "\r" + MessageFormat("MP28", OutputName, "Target file \"%s\" will be deleted."));
        Abort = true;
        Result = AudioCutShort;
    }
    // The end entry: the output's length, one past the last frame. It also keeps Entries from
    // being empty, which CloseOutput requires.
    Entries.push_back(Output.Position());
    if (Abort) {
        // CopyFrames sets only Abort, so its errors and a cancelled progress get their result
        // here.
        if (Result == 0)
            Result = AudioCutAborted;
        DiscardOutput();
    }
    return Result;
}

// Copies frames first to last, both inclusive, in chunks of whole frames. Frames beyond the end of
// the list are counted, not treated as an error; other trouble sets Abort, and CutSegments then
// discards the whole output.
void TAudioCut::CopyFrames(int64_t first, int64_t last)
{
    const TAudioFrameList& frames = *Frames;
    if (Progress) {
        Progress->ResetProgress();
        Progress->ProgressMessage(4, CaptionText);
        Progress->SetProgressTotal(last - first + 1);
    }
    // The last entry is the end entry, not a frame.
    const int64_t endEntry = static_cast<int64_t>(frames.size()) - 1;
    // Must be taken before last is cut back. With 100 frames in the source and a span of 90 to
    // 109, wanted is 20, last becomes 99 and 10 frames are counted as missing.
    const int64_t wanted = std::max<int64_t>(0, last - first + 1);
    last = std::min(last, endEntry - 1);
    if (first >= endEntry || last < first) {
        MissingFrames += wanted;
        return;
    }
    MissingFrames += wanted - (last - first + 1);
    auto offset = [&](int64_t k) { return frames[static_cast<size_t>(k)].Offset; };
    if (!Source.Seek(offset(first))) {
        Prompt.Information(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short."));
        Abort = true;
        return;
    }
    // Turns source offsets into output offsets for Entries. If the segment starts at output
    // position 13056 and its first frame lies at 128256 in the source, the frame at 129024 gets
    // the entry 13824.
    const int64_t outStart = Output.Position();
    int64_t k = first;
    while (k <= last && !Abort) {
        const int64_t chunkStart = offset(k);
        if (offset(k + 1) - chunkStart > CopyBufferSize || offset(k + 1) < chunkStart) {
            // Only a damaged index gives a frame this large; it is never copied past the buffer.
            Prompt.Information(MessageText("MP21", "The part of the file that ought to be copied does not fit into the Copy Buffer.") +
                               "\r" + MessageFormat("MP22", SourceName, "It might help to create a new Index File for \"%s\"."));
            Abort = true;
            break;
        }
        int64_t end = k;
        // Takes in further frames while the chunk fits: with frames of 768 bytes, 1365 of them. An
        // offset that runs backwards ends the chunk, and the next round reports it. The index end
        // + 2 is at most last + 1, which is still within the list thanks to the end entry.
        while (end + 1 <= last && offset(end + 2) - chunkStart <= CopyBufferSize && offset(end + 2) >= offset(end + 1))
            ++end;
        const int64_t length = offset(end + 1) - chunkStart;
        // No Seek is needed between chunks, since each starts where the previous one ended.
        const int64_t got = Source.ReadBlock(Buffer.data(), length);
        if (got < 0) {
            Prompt.Information(MessageFormat("MPW7", SourceName, "Unable to open file \"%s\"."));
            Abort = true;
            break;
        }
        if (got < length) {
            Prompt.Information(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short."));
            Abort = true;
            break;
        }
        // Every frame copied must begin with a sync word where the index puts it.
        for (int64_t i = k; i <= end && !Abort; ++i) {
            const int64_t at = offset(i) - chunkStart;
            const uint8_t* b = Buffer.data() + at;
            // Accepts the eleven set bits of an MPEG audio sync or the AC-3 sync word 0B 77. The
            // length test comes first so that both bytes lie within the data read. The whole chunk
            // is checked before any of it is written.
            const bool sync = at + 2 <= length && ((b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) || (b[0] == 0x0B && b[1] == 0x77));
            if (!sync) {
                Prompt.Information(MessageFormat("MP45", SourceName,
                                                 "The index does not match \"%s\": there is no header where it points. "
                                                 "Build the index again."));
                Abort = true;
            }
        }
        if (Abort)
            break;
        if (Output.WriteBlock(Buffer.data(), length) < length) {
            // FAT32 ends files just below 4 GiB, so a failure at or beyond this position is put
            // down to that limit and an earlier one to a full disk.
            Prompt.Information(Output.Position() >= 0xFFFFFFF7LL
                                   ? MessageText("MP25", "Error while writing file. Did the file size exceed 4GB on a FAT32 drive?")
                                   : MessageText("MP26", "Error while writing file. Harddisk full?"));
            Abort = true;
            break;
        }
        k = end + 1;
        if (Progress && Progress->StepProgress(k - first))
            Abort = true;
    }
    // Entries of the frames fully written.
    for (int64_t i = first; i < k; ++i)
        Entries.push_back(offset(i) - offset(first) + outStart);
}

// The index is written only after the audio has been committed, and a failure to write it does not
// change the return value. The output name is forgotten at the end, so SetOutput has to come
// before the next cut.
bool TAudioCut::CloseOutput()
{
    const bool written = Output.IsOpen() && !Entries.empty() && Output.Commit();
    Output.Discard();
    if (written && WriteIndex) {
        TFileBuffer index;
        const std::string name = AudioIndexFileName(OutputName);
        bool ok = index.Open(name, TFileMode::Create);
        if (ok) {
            index.FreeBuffer();
            // Four header bytes, then each entry as eight bytes, lowest first: 768 is stored as 00
            // 03 and six zero bytes. Seventeen frames and the end entry make 148 bytes.
            std::vector<uint8_t> bytes{'f', 'r', 'x', 3};
            bytes.reserve(4 + Entries.size() * 8);
            for (int64_t e : Entries) {
                const auto v = static_cast<uint64_t>(e);
                for (int i = 0; i < 8; ++i)
                    bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
            ok = index.WriteBlock(bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size()) &&
                 index.Commit();
            index.Discard();
        }
        // An index of another file under this name would not fit the new audio; leave none.
        std::error_code ec;
        if (!ok)
            std::filesystem::remove(name, ec);
    }
    OutputName.clear();
    return written;
}

// ---------------------------------------------------------------------------------------------
// WAV files

std::vector<std::pair<int32_t, int32_t>> CutPairs(const std::vector<std::pair<int32_t, int32_t>>& sequences,
                                                   bool trimMode, int64_t frameCount)
{
    // Sorts a copy; sequences with the same start keep their given order. Without sequences the
    // result is empty in TRIM mode too, not the whole video. Example for TRIM mode with 1000
    // frames: (100, 200) and (500, 600) give (0, 100), (200, 500) and (600, 999).
    std::vector<std::pair<int32_t, int32_t>> rows = sequences;
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int32_t, int32_t>> out;
    if (rows.empty())
        return out;
    if (!trimMode)
        return rows;
    if (rows.front().first != 0)
        out.emplace_back(0, rows.front().first);
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        // A sequence that reaches the video's last frame leaves nothing after it: a one-frame
        // tail would start at the nearest I-frame and bring back the group it was cut from.
        if (last && rows[i].second >= frameCount - 1)
            break;
        const int32_t next = !last ? rows[i + 1].first : static_cast<int32_t>(frameCount - 1);
        out.emplace_back(rows[i].second, next);
    }
    return out;
}

bool CutWavFile(const std::string& source, const std::string& output, const TCuttingPoints& points,
                double* shortfallMs)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Compares the files themselves and not their names, so another spelling of the same path is
    // caught as well.
    if (fs::exists(output, ec) && fs::equivalent(source, output, ec))
        throw TFileError(output, "The cut WAV file cannot replace its own source " + output);
    TWAVFile wav;
    if (!wav.Load(source))
        throw TFileError(source, "Read error in file " + source);

    // Byte spans of the sample data, whole sample frames, within the data the source holds. The
    // output's length follows the video's running time, so each segment's share is what the
    // total after it needs, less what is written already.
    const int64_t align = std::max<int64_t>(1, wav.BytesPerSample);
    const int64_t available = wav.DataSize;
    const double bytesPerMs = wav.BytesPerSecond / 1000.0;
    // Rounds to whole sample frames and never below 0. At 176400 bytes per second and 4 bytes per
    // sample frame, 40 ms give 1764 sample frames or 7056 bytes.
    auto aligned = [&](double ms) { return std::max<int64_t>(0, Round(ms * bytesPerMs / static_cast<double>(align)) * align); };
    struct TSpan {
        int64_t From, Count;
    };
    std::vector<TSpan> spans;
    uint64_t dataSize = 0;
    double videoMs = 0;
    int64_t missing = 0, frameBytes = 0;
    for (const TCuttingPoint& p : points) {
        if (p.Empty || p.CutStart < 0 || p.CutEnd < p.CutStart || p.FrameRate <= 0)
            continue;
        videoMs += SegmentPlayMs(p);
        // A start that the delay moves before the beginning of the data becomes 0, and one past
        // the end leaves nothing to copy.
        const int64_t from = std::clamp<int64_t>(aligned(p.CutStart * 1000.0 / p.FrameRate - p.AudioDelay), 0, available);
        // Rounding the running total avoids adding up errors. Three segments of 1001/30 ms at
        // 44100 Hz get 1471, 1472 and 1471 sample frames, 4414 in all, where rounding each alone
        // would give 4413.
        const int64_t wanted = aligned(videoMs) - static_cast<int64_t>(dataSize);
        const int64_t count = std::clamp<int64_t>(wanted, 0, available - from);
        missing += std::max<int64_t>(0, wanted - count);
        frameBytes = std::max(frameBytes, aligned(1000.0 / p.FrameRate));
        spans.push_back({from, count});
        dataSize += static_cast<uint64_t>(count);
    }
    // Samples that end well before the video kept would leave the output short of what the log
    // promised; a short end without sound is told by the caller, nothing at all is a failure.
    const double missingMs = static_cast<double>(missing) / bytesPerMs;
    // Up to one video frame of missing audio is reported as none. The value is set before the
    // check that may throw, so the caller has it in either case.
    if (shortfallMs)
        *shortfallMs = missing > frameBytes ? missingMs : 0.0;
    if (missing > frameBytes && (missingMs > AudioShortfallToleranceMs || dataSize == 0))
        throw TFileError(source, MessageFormat("MP24", source, "File \"%s\" is obviously too short.") + " " +
                                     MessageFormat("MP28", output, "Target file \"%s\" will be deleted."));
    // Built before the output is created, so a size that does not fit the header fails without
    // touching the disk.
    const std::vector<uint8_t> header = wav.HeaderFor(dataSize);
    if (header.empty())
        throw TFileError(output, "The cut audio would be larger than a WAV file can hold (4 GiB): " + output);

    TFileBuffer in;
    TFileBuffer out;
    // Always throws, so the code after a call to it runs only when the step succeeded. Both files
    // are released first, and the unfinished output is dropped.
    auto fail = [&](const std::string& file, const std::string& what) {
        in.Close();
        out.Discard();
        throw TFileError(file, what);
    };
    if (!in.Open(source, TFileMode::Read))
        fail(source, "Cannot open file " + source);
    in.FreeBuffer();
    if (!out.Open(output, TFileMode::Create))
        fail(output, "Cannot create file " + output);
    out.FreeBuffer();
    const auto headerSize = static_cast<int64_t>(header.size());
    if (out.WriteBlock(header.data(), headerSize) != headerSize)
        fail(output, "Write error in file " + output);
    std::vector<uint8_t> block(64000);
    for (const TSpan& s : spans) {
        if (s.Count == 0)
            continue;
        // Spans count from the start of the sample data, not of the file.
        if (!in.Seek(s.From + wav.DataOffset))
            fail(source, "Read error in file " + source);
        for (int64_t left = s.Count; left > 0;) {
            const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size()));
            if (in.ReadBlock(block.data(), n) != n)
                fail(source, "Read error in file " + source);
            if (out.WriteBlock(block.data(), n) != n)
                fail(output, "Write error in file " + output);
            left -= n;
        }
    }
    // A data chunk of odd size is followed by a pad byte.
    if (dataSize & 1) {
        // The pad byte is not part of dataSize, from which the header was made.
        const uint8_t pad = 0;
        if (out.WriteBlock(&pad, 1) != 1)
            fail(output, "Write error in file " + output);
    }
    in.Close();
    // Only here does the output take its final name, after the last byte has been written.
    if (!out.Commit())
        fail(output, "Write error in file " + output);
    return true;
}

} // namespace fw
