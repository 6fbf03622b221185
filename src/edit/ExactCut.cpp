// The frame-exact mode of the video cutting engine: the pictures at each end of a segment that a
// copy cannot start or end on are decoded and encoded again.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/Messages.h"
#include "edit/VideoCut.h"
#include "stream/FrameIndexTable.h"
#include "stream/PictureFields.h"
#include "stream/TimeCode.h"

namespace fw {

namespace {

// The quantisers tried, finest first. The finest that keeps the buffer from running dry is taken.
constexpr int Quantisers[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 31};

void RateOfCode(uint8_t code, int& num, int& den)
{
    switch (code) {
    case 1: num = 24000, den = 1001; return;
    case 2: num = 24, den = 1; return;
    case 4: num = 30000, den = 1001; return;
    case 5: num = 30, den = 1; return;
    case 6: num = 50, den = 1; return;
    case 7: num = 60000, den = 1001; return;
    case 8: num = 60, den = 1; return;
    default: num = 25, den = 1; return;
    }
}

void SetVbvDelay(uint8_t* p, uint16_t v)
{
    p[5] = static_cast<uint8_t>((p[5] & 0xF8) | (v >> 13));
    p[6] = static_cast<uint8_t>((v >> 5) & 0xFF);
    p[7] = static_cast<uint8_t>((p[7] & 0x07) | ((v & 31) << 3));
}

} // namespace

int64_t TVideoCut::GoverningSequence(int64_t item) const
{
    for (int64_t k = item; k >= 0; --k) {
        if (ItemCode(k) == SequenceHeaderCode)
            return k;
    }
    return -1;
}

bool TVideoCut::ReadItems(int64_t a, int64_t b, std::vector<uint8_t>& out)
{
    const int64_t lastItem = static_cast<int64_t>(Items.size()) - 1;
    b = std::min(b, lastItem - 1);
    if (a > b)
        return true;
    const int64_t from = ItemOffset(a), length = ItemOffset(b + 1) - from;
    if (length < 0 || length > 64 * CopyBufferSize) {
        ShowMessage(MessageFormat("MP45", SourceName,
                                  "The index does not match \"%s\": there is no header where it points. Build the index again."));
        return false;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    if (!Source.Seek(from) || Source.ReadBlock(out.data() + at, length) != length) {
        ShowMessage(MessageFormat("MP24", SourceName, "File \"%s\" is obviously too short."));
        return false;
    }
    if (!IsStartCodeAt(out.data() + at, ItemCode(a))) {
        ShowMessage(MessageFormat("MP45", SourceName,
                                  "The index does not match \"%s\": there is no header where it points. Build the index again."));
        return false;
    }
    return true;
}

bool TVideoCut::ReadFlags(int64_t item, TSourceFlags& flags)
{
    if (!IsPictureItem(item) || item + 1 >= static_cast<int64_t>(Items.size()))
        return false;
    const int64_t size = std::min<int64_t>(512, ItemOffset(item + 1) - ItemOffset(item));
    uint8_t b[512];
    if (size < 8 || !Source.Seek(ItemOffset(item)) || Source.ReadBlock(b, size) != size)
        return false;
    const TPictureFields f = TPictureFields::Find(b, size);
    flags.TopFieldFirst = f.TopFieldFirst();
    flags.RepeatFirstField = f.RepeatFirstField();
    flags.ProgressiveFrame = f.ProgressiveFrame();
    flags.Fields = f.FieldCount(SourceSequence.ProgressiveSequence);
    return true;
}

std::vector<TVideoCut::TSourceFlags> TVideoCut::StreamLoad(int64_t a, int64_t b, int64_t skip, size_t limit)
{
    std::vector<TSourceFlags> load;
    const int64_t items = static_cast<int64_t>(Items.size());
    for (int64_t k = a; k <= b && k + 1 < items && load.size() < limit; ++k) {
        if (!IsPictureItem(k))
            continue;
        TSourceFlags f;
        if (!ReadFlags(k, f))
            break;
        int64_t next = k + 1;
        while (next + 1 < items && !IsPictureItem(next))
            ++next;
        f.Bits = (ItemOffset(next) - ItemOffset(k)) * 8;
        load.push_back(f);
        if (k == a)
            k += skip;
    }
    return load;
}

double TVideoCut::SourceFullnessAt(int64_t r)
{
    const TFrameList& frames = *Frames;
    const TFrameRowsView rows(frames);
    int64_t from = r;
    for (int gops = 0; gops < 2; ++gops) {
        const int64_t before = rows.FindReferenceBackward(TFrameType::I, from - 1);
        if (before < 0)
            break;
        from = before;
    }
    TVbvModel model = Vbv;
    model.Fullness = model.Capacity;
    if (from == r)
        return model.Fullness;
    const int64_t a = ItemOf(frames[static_cast<size_t>(from)].HeaderIndex);
    const int64_t b = ItemOf(frames[static_cast<size_t>(r)].HeaderIndex) - 1;
    for (const TSourceFlags& f : StreamLoad(a, b, 0, 64))
        model.Remove(static_cast<double>(f.Bits), f.Fields);
    return model.Fullness;
}

bool TVideoCut::CutExact(TCuttingPoint& point, int n)
{
    const TExactPlan plan = PlanExactSegment(TFrameRowsView(*Frames), point.CutStart, point.CutEnd);
    point.CutStart = static_cast<int32_t>(plan.Start);
    point.CutEnd = static_cast<int32_t>(plan.End);
    if (plan.End < plan.Start) {
        point.Empty = true;
        return true;
    }
    SegmentFields = 0;
    auto recode = [&](const TFrameRange& range, int64_t resume, bool start, bool end) {
        return range.Empty() || RecodeFrames(static_cast<int32_t>(range.First), static_cast<int32_t>(range.Last), resume,
                                             start, end, n);
    };
    const bool copy = !plan.Copy.Empty();
    if (!recode(plan.Head, copy ? plan.Copy.First : -1, true, !copy))
        return false;
    if (copy) {
        if (!CopyFrames(plan.Copy.First, plan.Copy.Last, plan.Head.Empty(), plan.Tail.Empty()))
            return !Abort;
        if (!recode(plan.Tail, -1, false, true))
            return false;
    }
    point.PlayMs = static_cast<double>(SegmentFields) * 500.0 / FrameRateOfCode(SourceSequence.FrameRateCode);
    return true;
}

bool TVideoCut::RecodeFrames(int32_t first, int32_t last, int64_t resumeFrame, bool segmentStart, bool segmentEnd, int n)
{
    const TFrameList& frames = *Frames;
    const TFrameRowsView rows(frames);
    auto fail = [&](const std::string& why) {
        std::string text = FormatNumbers(MessageText("MP48", "The pictures of frames %d to %d in \"%s\" could not be "
                                                             "encoded again for an exact cut"),
                                         {first, last});
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, SourceName);
        ShowMessage(why.empty() ? text + "." : text + ": " + why + ".");
        Abort = true;
        Result = VideoCutRecodeFailed;
        return false;
    };
    if (!Recoder)
        return fail("");
    // Only MPEG-2 pictures are made: an MPEG-1 stream (no sequence extension) would not take them.
    if (SourceSequence.ChromaFormat == 0)
        return fail("MPEG-1");
    // Decoded from the I picture at or before the first frame through the reference picture
    // the last frame needs.
    const int64_t i0 = rows.FindReferenceBackward(TFrameType::I, first);
    const int64_t ref = rows.FindReferenceForward(TFrameType::P, last);
    if (i0 < 0 || ref < 0)
        return fail("");
    const int64_t P0 = ItemOf(frames[static_cast<size_t>(i0)].HeaderIndex);
    const int64_t R = ItemOf(frames[static_cast<size_t>(ref)].HeaderIndex);
    if (!IsPictureItem(P0) || !IsPictureItem(R))
        return fail("");
    int64_t G0 = -1;
    for (int64_t k = P0; k >= 0 && G0 < 0; --k) {
        if (ItemCode(k) == GroupStartCode)
            G0 = k;
    }
    const int64_t S0 = GoverningSequence(G0 >= 0 ? G0 : P0);
    if (S0 < 0)
        return fail("");
    std::vector<uint8_t> sequence, input;
    if (!ReadItems(S0, S0, sequence))
        return fail("");
    input = sequence;
    // The I picture's own leading B pictures refer to the GOP before: left out.
    const int64_t lead = TrailingPictures(P0);
    // The GOP header and the I picture; an I picture inside a GOP (no header of its own right
    // before it) takes its GOP's header without the pictures between.
    if ((G0 >= 0 && !ReadItems(G0, G0, input)) || !ReadItems(P0, P0, input))
        return fail("");
    // The frames fed to the decoder: every reference picture on the way, and only the B
    // pictures that are wanted (nothing refers to a B picture).
    std::vector<int64_t> fed = {i0};
    if (R != P0) {
        std::unordered_map<int32_t, int64_t> frameOf;
        for (int64_t f = std::max<int64_t>(0, i0 - lead); f <= ref; ++f)
            frameOf[frames[static_cast<size_t>(f)].HeaderIndex] = f;
        int64_t runStart = -1;
        const int64_t end = R + TrailingPictures(R);
        for (int64_t k = P0 + lead + 1; k <= end + 1; ++k) {
            bool wanted = k <= end;
            if (wanted && IsPictureItem(k)) {
                const auto it = frameOf.find(Items[static_cast<size_t>(k)]);
                if (it == frameOf.end())
                    return fail("");
                const int64_t f = it->second;
                wanted = rows.FrameType(f) != TFrameType::B || (f >= first && f <= last);
                if (wanted)
                    fed.push_back(f);
            }
            if (wanted && runStart < 0)
                runStart = k;
            if (!wanted && runStart >= 0) {
                if (!ReadItems(runStart, k - 1, input))
                    return fail("");
                runStart = -1;
            }
        }
    }
    std::sort(fed.begin(), fed.end());
    std::vector<TYuvPicture> decoded;
    std::string error;
    if (Recoder->Decode(input.data(), input.size(), decoded, error) < 0)
        return fail(error);
    if (decoded.size() != fed.size())
        return fail("");
    std::vector<TYuvPicture> pictures;
    for (size_t i = 0; i < fed.size(); ++i) {
        if (fed[i] >= first && fed[i] <= last)
            pictures.push_back(std::move(decoded[i]));
    }
    decoded.clear();
    if (static_cast<int64_t>(pictures.size()) != last - first + 1)
        return fail("");

    // The source's display flags, picture by picture.
    std::vector<TSourceFlags> flags(pictures.size());
    bool allProgressive = true;
    for (int32_t f = first; f <= last; ++f) {
        TSourceFlags& fl = flags[static_cast<size_t>(f - first)];
        if (!ReadFlags(ItemOf(frames[static_cast<size_t>(f)].HeaderIndex), fl))
            return fail("");
        allProgressive = allProgressive && fl.ProgressiveFrame;
    }

    // The settings the source's sequence header and GOPs imply.
    TRecodeSettings settings;
    settings.Width = pictures[0].Width;
    settings.Height = pictures[0].Height;
    settings.ChromaFormat = SourceSequence.ChromaFormat == 2 ? 2 : 1;
    RateOfCode(SourceSequence.FrameRateCode, settings.RateNum, settings.RateDen);
    settings.Interlaced = !SourceSequence.ProgressiveSequence && !allProgressive;
    settings.TopFieldFirst = flags[0].TopFieldFirst;
    settings.IntraDcPrecision = SourcePicture.IntraDcPrecision;
    settings.BitRate = SourceSequence.BitRate > 0 ? SourceSequence.BitRate : 9800000;
    ReadSequenceMatrices(sequence.data(), sequence.size(), settings);
    // B pictures between references and GOP length as around the join, the GOP at most as long
    // as a DVD allows.
    int run = 0, bFrames = 0;
    for (int64_t f = i0; f <= ref; ++f) {
        run = rows.FrameType(f) == TFrameType::B ? run + 1 : 0;
        bFrames = std::max(bFrames, run);
    }
    const int64_t nextI = rows.FindReferenceForward(TFrameType::I, i0 + 1);
    const int sourceGop = nextI > i0 ? static_cast<int>(nextI - i0) : 15;
    const int maxGop = FrameRateOfCode(SourceSequence.FrameRateCode) == 25.0 ? 15 : 18;
    const int gopLength = std::clamp(sourceGop, 1, maxGop);
    const int total = static_cast<int>(pictures.size());
    const int gops = (total + gopLength - 1) / gopLength;
    settings.GopLength = (total + gops - 1) / gops;
    settings.BFrames = bFrames;

    // The copied pictures that follow, a few GOPs of them (a buffer that has not refilled by
    // then was not full in the source either), and how full the source had the buffer there.
    std::vector<TSourceFlags> resume;
    double sourceFullness = 0;
    if (resumeFrame >= 0) {
        const int64_t P = ItemOf(frames[static_cast<size_t>(resumeFrame)].HeaderIndex);
        resume = StreamLoad(P, static_cast<int64_t>(Items.size()) - 2, TrailingPictures(P), 48);
        sourceFullness = SourceFullnessAt(resumeFrame);
    }
    const int64_t sequenceBytes = static_cast<int64_t>(sequence.size());
    // The encoding at one quantiser, and whether the buffer holds with it.
    struct TTrial {
        std::vector<uint8_t> Es;
        std::vector<TCodedGop> Gops;
        double SquaredError = 0;
        bool Holds = false;
    };
    auto encode = [&](int quantiser, TTrial& t) {
        settings.Quantiser = quantiser;
        if (Recoder->Encode(pictures, settings, t.Es, t.SquaredError, error) < 0)
            return false;
        t.Gops = SplitGops(t.Es);
        int64_t pictureCount = 0;
        for (const auto& g : t.Gops)
            pictureCount += static_cast<int64_t>(g.Pictures.size());
        if (pictureCount != total)
            return false;
        TVbvModel model = Vbv;
        model.Underflow = false;
        int offset = 0;
        for (const auto& g : t.Gops) {
            int64_t header = sequenceBytes + static_cast<int64_t>(g.HeaderEnd - g.HeaderBegin);
            for (const auto& p : g.Pictures) {
                const int at = std::clamp(offset + p.TemporalReference, 0, total - 1);
                model.Remove(static_cast<double>((header + static_cast<int64_t>(p.End - p.Begin)) * 8), flags[static_cast<size_t>(at)].Fields);
                header = 0;
            }
            offset += static_cast<int>(g.Pictures.size());
        }
        // The encoded pictures must fit; the copied ones after them too, unless the source itself
        // had them run the buffer dry and the encoded pictures leave it at least as full.
        const bool encodedFit = !model.Underflow;
        const double atResume = model.Fullness;
        for (const auto& f : resume)
            model.Remove(static_cast<double>(f.Bits), f.Fields);
        t.Holds = encodedFit && (!model.Underflow || atResume >= sourceFullness);
        return true;
    };
    // The finest quantiser that holds (coarser ones hold whenever a finer one does); the
    // coarsest when none does. The finest usually holds: it is tried first.
    TTrial chosen;
    int chosenQuantiser = 0;
    constexpr int tries = static_cast<int>(std::size(Quantisers));
    if (!encode(Quantisers[0], chosen))
        return fail(error);
    if (chosen.Holds)
        chosenQuantiser = Quantisers[0];
    // When none holds the search ends on the coarsest, whose trial is kept for the fall-back.
    static_assert(tries > 1);
    TTrial coarsest;
    bool coarsestTried = false;
    for (int lo = 1, hi = chosen.Holds ? 0 : tries - 1; lo <= hi;) {
        const int mid = (lo + hi) / 2;
        TTrial t;
        if (!encode(Quantisers[mid], t))
            return fail(error);
        if (t.Holds) {
            chosen = std::move(t);
            chosenQuantiser = Quantisers[mid];
            hi = mid - 1;
        } else {
            if (mid == tries - 1) {
                coarsest = std::move(t);
                coarsestTried = true;
            }
            lo = mid + 1;
        }
    }
    if (chosenQuantiser == 0) {
        chosenQuantiser = Quantisers[tries - 1];
        if (coarsestTried)
            chosen = std::move(coarsest);
        else if (!encode(chosenQuantiser, chosen))
            return fail(error);
    }

    TRecodedJoin join;
    join.Segment = n;
    join.AtStart = segmentStart;
    join.FirstFrame = first;
    join.Frames = total;
    join.Quantiser = chosenQuantiser;
    // How close the encoded pictures came to the source.
    double samples = 0;
    for (const TYuvPicture& p : pictures)
        samples += static_cast<double>(p.Y.size() + p.Cb.size() + p.Cr.size());
    join.Psnr = chosen.SquaredError > 0 ? std::min(99.0, 10.0 * std::log10(255.0 * 255.0 * samples / chosen.SquaredError)) : 99.0;

    // Each GOP under the source's sequence header, its time code running on; the pictures with
    // the display flags of the frames they stand for.
    const bool keepVbvDelay = SourcePicture.VbvDelay == 0xFFFF;
    int offset = 0;
    int64_t fieldsBefore = Fields;
    // The sequence header goes before each GOP when the source repeats it there (DVD streams
    // do), else only where the output needs its first.
    const bool sourceRepeats = G0 > 0 && ItemCode(G0 - 1) == SequenceHeaderCode;
    for (const auto& g : chosen.Gops) {
        std::vector<uint8_t> out;
        if (sourceRepeats || FirstSequencePending) {
            out = sequence;
            PatchSequenceHeader(out.data(), static_cast<int64_t>(out.size()));
        }
        const size_t gopAt = out.size();
        out.insert(out.end(), chosen.Es.begin() + static_cast<long>(g.HeaderBegin), chosen.Es.begin() + static_cast<long>(g.HeaderEnd));
        PatchGop(out.data() + gopAt, static_cast<int64_t>(g.HeaderEnd - g.HeaderBegin), true);
        out[gopAt + 7] &= static_cast<uint8_t>(~0x20);   // nothing before it is referred to
        int64_t header = static_cast<int64_t>(out.size());
        for (const auto& p : g.Pictures) {
            const size_t at = out.size();
            out.insert(out.end(), chosen.Es.begin() + static_cast<long>(p.Begin), chosen.Es.begin() + static_cast<long>(p.End));
            uint8_t* pic = out.data() + at;
            const int64_t size = static_cast<int64_t>(p.End - p.Begin);
            const int index = std::clamp(offset + p.TemporalReference, 0, total - 1);
            const TSourceFlags& fl = flags[static_cast<size_t>(index)];
            TPictureFields::Find(pic, size).SetDisplay(fl.TopFieldFirst, fl.RepeatFirstField, fl.ProgressiveFrame,
                                                       settings.ChromaFormat == 1 && fl.ProgressiveFrame);
            if (size >= 8)
                SetVbvDelay(pic, keepVbvDelay ? 0xFFFF : Vbv.DelayTicks());
            // A constant-rate source keeps its buffer from overflowing too: a picture smaller than
            // the rate brings in is followed by zero bytes (stuffing before the next start code).
            int64_t bits = (size + header) * 8;
            int64_t stuffing = 0;
            if (!keepVbvDelay && Vbv.Active()) {
                const double after = Vbv.Fullness - static_cast<double>(bits) + Vbv.Rate * Vbv.FieldSeconds * fl.Fields;
                if (after > Vbv.Capacity)
                    stuffing = static_cast<int64_t>(std::ceil((after - Vbv.Capacity) / 8));
            }
            ++Pictures;
            CountPicture(pic, size, segmentStart && index == 0, segmentEnd && index == total - 1, bits + stuffing * 8);
            out.insert(out.end(), static_cast<size_t>(stuffing), uint8_t{0});
            header = 0;
        }
        offset += static_cast<int>(g.Pictures.size());
        if (Output.WriteBlock(out.data(), static_cast<int64_t>(out.size())) != static_cast<int64_t>(out.size())) {
            ShowMessage(Output.Position() >= 0xFFFFFFF7LL
                            ? MessageText("MP25", "Error while writing file. Did the file size exceed 4GB on a FAT32 drive?")
                            : MessageText("MP26", "Error while writing file. Disk full?"));
            Abort = true;
            Result = VideoCutAborted;
            return false;
        }
        join.Bytes += static_cast<int64_t>(out.size());
    }
    const double seconds = static_cast<double>(Fields - fieldsBefore) * 0.5 / FrameRateOfCode(SourceSequence.FrameRateCode);
    join.BitRate = seconds > 0 ? static_cast<double>(join.Bytes) * 8.0 / seconds : 0;
    Joins.push_back(join);
    if (Progress && Progress->StepProgress(total))
        Abort = true;
    return !Abort;
}

} // namespace fw
