/*
 * Checks the MPEG video parser end to end: synthetic streams are written to a temporary directory,
 * opened, and compared with the header and frame lists that come back. Most tests go through
 * Index, which opens a stream, reads its first headers, builds both lists and then asks whether
 * the stored .frx index was reused. A first run scans the stream and leaves an index beside it,
 * and a second run should read that index. Much of the code damages, cuts or replaces the index
 * between runs and expects the same lists again. The closing test covers reference lookups on a
 * hand-made frame list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "StreamBuilder.h"
#include "TestSupport.h"
#include "stream/FrameIndexTable.h"
#include "stream/Mpeg2Unit.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using fwtest::Bytes;
using fwtest::TStreamBuilder;

namespace {

// The result of one pass over a stream. If the open fails, Opened stays false and the rest keeps
// its defaults.
struct TIndexed {
    bool Opened = false;
    bool Reused = false;
    TSequenceHeader Seq;
    TFrameHeader Pic;
    TGOPHeader Gop;
    THeaderList Headers;
    TFrameList Frames;
    TVideoStreamFlags Flags;
};

TIndexed Index(const std::string& name)
{
    TIndexed r;
    // The parser gets a pointer to the flags inside the result, so what it notes while parsing
    // arrives in r without a copy.
    TMpeg2Header parser(&r.Flags);
    r.Opened = parser.Open(name);
    if (!r.Opened)
        return r;
    parser.ReadFirstHeaders(r.Seq, r.Pic, r.Gop);
    parser.BuildIndexLists(r.Headers, r.Frames);
    // Read after the lists: an index found damaged while reading is rebuilt, not reused.
    r.Reused = parser.IndexReused();
    return r;
}

// The index file a header list gives.
Bytes IndexBytes(const THeaderList& headers)
{
    // Four leading bytes: three letters and the version number, 2.
    Bytes index = {'f', 'r', 'x', 2};
    for (const auto& h : headers) {
        index.push_back(h.Code);
        // The offset takes eight bytes, lowest first: 0x0102 becomes 02 01 followed by six zeros.
        // Going through uint64_t gives a negative offset a defined bit pattern, which the damage
        // tests rely on.
        for (int i = 0; i < 8; ++i)
            index.push_back(static_cast<uint8_t>(static_cast<uint64_t>(h.Offset) >> (8 * i)));
        // Only picture records carry more: two bytes of temporal reference, low byte first, and
        // one type byte. A picture record is thus 12 bytes long and any other is 9.
        if (h.Code == 0) {
            index.push_back(static_cast<uint8_t>(h.TemporalReference));
            index.push_back(static_cast<uint8_t>(h.TemporalReference >> 8));
            index.push_back(FrameTypeCode(h.PictureType));
        }
    }
    return index;
}

// Spells the frames in list order, which is display order, so the coded sequence I P B reads
// "IBP".
std::string Types(const TFrameList& frames)
{
    std::string s;
    for (size_t i = 0; i < frames.size(); ++i)
        s += FrameTypeLetter(frames, static_cast<int64_t>(i));
    return s;
}

std::vector<int32_t> FrameNumbers(const TFrameList& frames)
{
    std::vector<int32_t> v;
    for (const auto& f : frames)
        v.push_back(f.Frame);
    return v;
}

// Deliberately ends without a sequence end code, so indexing must supply the end record itself. A
// caller that needs a real end code adds it.
TStreamBuilder TwoGops()
{
    TStreamBuilder b;
    b.Sequence().SequenceExtension().SequenceDisplayExtension(true);
    fwtest::AddGop(b, 12);
    b.Sequence().SequenceExtension();
    fwtest::AddGop(b, 12);
    return b;
}

} // namespace

TEST(Mpeg2Header, IndexFileIsWrittenByteForByteAndReused)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("movie.m2v");
    TStreamBuilder b;
    b.Sequence().SequenceExtension();
    // Pictures are given in coded order as temporal reference and type code (1 is I, 2 is P, 3 is
    // B). The P with reference 2 comes before the B with reference 1.
    b.Gop(true).Picture(0, 1).Picture(2, 2).Picture(1, 3);
    b.End();
    fwtest::WriteFile(video, b.S);

    TIndexed first = Index(video);
    ASSERT_TRUE(first.Opened);
    EXPECT_FALSE(first.Reused);
    EXPECT_EQ(Types(first.Frames), "IBP");

    // Expected records: B3, B5, B8, 00 (+ its B5), ..., B7.
    EXPECT_EQ(fwtest::ReadFile(dir.Path("movie.frx")), IndexBytes(first.Headers));
    std::vector<uint8_t> codes;
    for (const auto& h : first.Headers)
        codes.push_back(h.Code);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0xB3, 0xB5, 0xB8, 0, 0xB5, 0, 0xB5, 0, 0xB5, 0xB7}));
    // The record points at the start of the four-byte end code, hence the size minus 4.
    EXPECT_EQ(first.Headers.back().Offset, static_cast<int64_t>(b.Size()) - 4);
    // Offsets point at the prefixes; picture fields are the temporal reference and type.
    EXPECT_EQ(first.Headers[0].Offset, 0);
    // Record 5 is the second picture: B3, B5 and B8 take 0 to 2, the first picture and its
    // extension 3 and 4.
    EXPECT_EQ(first.Headers[5].TemporalReference, 2);
    EXPECT_EQ(first.Headers[5].PictureType, TFrameType::P);

    // The first run left the index on disk, so this one must read it and still arrive at equal
    // lists.
    TIndexed second = Index(video);
    EXPECT_TRUE(second.Reused);
    EXPECT_EQ(second.Headers, first.Headers);
    EXPECT_EQ(second.Frames, first.Frames);
}

TEST(Mpeg2Header, FirstHeadersAreParsed)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b;
    fwtest::TSeqParams p;
    p.Width = 704;
    p.Height = 480;
    p.Aspect = 3;
    p.FrameRateCode = 4;
    // The largest value 18 bits can hold, so a carry or an overlap with the extension bits would
    // show in the result.
    p.BitRateValue = 0x3FFFF;
    p.Vbv = 0x2AB;
    // The extension supplies upper bits for fields of the sequence header, so the expected values
    // below combine both. Width is 704 + 1 * 4096 = 4800 and height is 480 + 2 * 4096 = 8672.
    b.Sequence(p).SequenceExtension(0x48, true, /*bitRateExt*/ 3, /*vbvExt*/ 2, /*lowDelay*/ true, 1, 2);
    b.Gop(false, true).Picture(5, 1, true, true).End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    EXPECT_EQ(r.Seq.Offset, 0);
    EXPECT_EQ(r.Seq.HorizontalSize, 704 + 4096);
    EXPECT_EQ(r.Seq.VerticalSize, 480 + 2 * 4096);
    EXPECT_EQ(r.Seq.AspectRatio, 3);
    EXPECT_EQ(r.Seq.FrameRateCode, 4);
    // The extension's 3 sits above the 18 base bits: 3 * 262144 + 262143 = 1048575, in units of
    // 400 bit/s, gives 419430000. The arithmetic is unsigned to match the field.
    EXPECT_EQ(r.Seq.BitRate, static_cast<uint32_t>((3u * (1u << 18) + 0x3FFFFu) * 400u));
    // Ten base bits and the extension above them: 683 + 2 * 1024 = 2731.
    EXPECT_EQ(r.Seq.VbvBufferSize, 0x2AB + 2 * 1024);
    EXPECT_EQ(r.Seq.ProfileAndLevel, 0x48);
    EXPECT_TRUE(r.Seq.ProgressiveSequence);
    EXPECT_EQ(r.Seq.ChromaFormat, 1);
    EXPECT_TRUE(r.Seq.LowDelay);
    EXPECT_FALSE(r.Gop.ClosedGop);
    EXPECT_TRUE(r.Gop.BrokenLink);
    EXPECT_EQ(r.Flags.OpenGopCount, 1);
    EXPECT_TRUE(r.Flags.IsMpeg2);
    EXPECT_EQ(r.Pic.TemporalReference, 5);
    EXPECT_EQ(r.Pic.PictureCodingType, TFrameType::I);
    EXPECT_EQ(r.Pic.VbvDelay, 0xFFFF);
    // The first and last f_codes differ, so reading them in the wrong order would fail here.
    EXPECT_EQ(r.Pic.FCode[0], 1);
    EXPECT_EQ(r.Pic.FCode[3], 4);
    EXPECT_EQ(r.Pic.IntraDcPrecision, 2);
    EXPECT_EQ(r.Pic.PictureStructure, 3);
    EXPECT_TRUE(r.Pic.TopFieldFirst);
    EXPECT_FALSE(r.Pic.FramePredFrameDct);
    EXPECT_TRUE(r.Pic.ConcealmentMotionVectors);
    EXPECT_TRUE(r.Pic.Chroma420Type);
    EXPECT_TRUE(r.Pic.ProgressiveFrame);
    EXPECT_TRUE(r.Pic.CompositeDisplayFlag);
    EXPECT_TRUE(r.Pic.VAxis);
    EXPECT_EQ(r.Pic.FieldSequence, 5);
    EXPECT_TRUE(r.Pic.SubCarrier);
}

TEST(Mpeg2Header, Mpeg1HeadersLeaveTheExtensionFieldsEmpty)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m1v");
    TStreamBuilder b;
    // The false argument leaves out the picture coding extension. With no sequence extension
    // either, the stream counts as MPEG-1 and fields that come from extensions stay 0.
    b.Sequence().Gop(true).Picture(0, 1, false).Picture(1, 2, false).End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    EXPECT_EQ(r.Seq.FrameRateCode, 3);
    EXPECT_EQ(r.Seq.ProfileAndLevel, 0);
    EXPECT_EQ(r.Pic.PictureCodingType, TFrameType::I);
    EXPECT_EQ(r.Pic.PictureStructure, 0);
    EXPECT_FALSE(r.Flags.IsMpeg2);
    EXPECT_EQ(Types(r.Frames), "IP");
}

TEST(Mpeg2Header, QuantiserMatricesAreSkippedNotScanned)
{
    fwtest::TTempDir dir;
    for (int variant = 0; variant < 3; ++variant) {
        const std::string video = dir.Path("q" + std::to_string(variant) + ".m2v");
        fwtest::TSeqParams p;
        // Variant 0 loads only the intra matrix, variant 1 only the non-intra one, and variant 2
        // both, so the parser must find the end of the header at each resulting length.
        p.LoadIntra = variant != 1;
        p.LoadNonIntra = variant != 0;
        // A start code hidden in the intra matrix bytes must not be indexed.
        p.IntraRaw = {0x10, 0x00, 0x00, 0x01, 0xB8, 0x10};
        TStreamBuilder b;
        b.Sequence(p).SequenceExtension();
        fwtest::AddGop(b, 6);
        b.End();
        fwtest::WriteFile(video, b.S);
        TIndexed r = Index(video);
        EXPECT_EQ(r.Seq.FrameRateCode, 3) << variant;
        EXPECT_EQ(r.Seq.ProfileAndLevel, 0x48) << variant;   // the extension after the matrices was found
        EXPECT_EQ(r.Pic.PictureCodingType, TFrameType::I) << variant;
        EXPECT_EQ(r.Frames.size(), 6u) << variant;
        // The stream holds one real GOP header. Taking the bytes 00 00 01 B8 inside the intra
        // matrix for another would make this count 2.
        int gops = 0;
        for (const auto& h : r.Headers)
            gops += h.Code == GroupStartCode;
        EXPECT_EQ(gops, 1) << variant;
    }
}

TEST(Mpeg2Header, StreamWithoutEndCodeGetsAnEndRecordAtItsSize)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b = TwoGops();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    ASSERT_FALSE(r.Headers.empty());
    EXPECT_EQ(r.Headers.back().Code, SequenceEndCode);
    // A supplied end record lies at the file size itself, four bytes further on than a real end
    // code finishing the same file would.
    EXPECT_EQ(r.Headers.back().Offset, static_cast<int64_t>(b.Size()));
    EXPECT_EQ(r.Frames.size(), 24u);
    EXPECT_TRUE(Index(video).Reused);

    // Cutting bytes off the end makes the end record wrong: the index is rebuilt.
    b.S.resize(b.S.size() - 10);
    fwtest::WriteFile(video, b.S);
    TIndexed cut = Index(video);
    EXPECT_FALSE(cut.Reused);
    // Size() now gives the shortened length, so the new end record has moved back by 10 bytes with
    // it.
    EXPECT_EQ(cut.Headers.back().Offset, static_cast<int64_t>(b.Size()));
}

TEST(Mpeg2Header, ShortStreamWithoutEndCodeReusesItsIndex)
{
    // Fewer than ten records: the synthetic end record is among the first ones validation reads.
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b;
    // No extensions are written, which keeps the index at six records: sequence, GOP, three
    // pictures and the supplied end.
    b.Sequence().Gop(true).Picture(0, 1, false).Picture(2, 2, false).Picture(1, 3, false);
    fwtest::WriteFile(video, b.S);
    TIndexed first = Index(video);
    ASSERT_EQ(first.Headers.size(), 6u);
    EXPECT_EQ(first.Headers.back().Offset, static_cast<int64_t>(b.Size()));
    TIndexed second = Index(video);
    EXPECT_TRUE(second.Reused);
    EXPECT_EQ(second.Headers, first.Headers);
}

TEST(Mpeg2Header, IndexingStopsAtTheFirstEndCode)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b;
    b.Sequence().SequenceExtension();
    fwtest::AddGop(b, 9);
    // Taken before End() appends the code, so this is the offset where the first end code begins.
    const int64_t endAt = static_cast<int64_t>(b.Size());
    b.End();
    fwtest::AddGop(b, 9);
    b.End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    EXPECT_EQ(r.Frames.size(), 9u);
    EXPECT_EQ(r.Headers.back().Code, SequenceEndCode);
    EXPECT_EQ(r.Headers.back().Offset, endAt);
    // The end record here lies well before the end of the file and is still accepted, because a
    // real end code stands at that offset.
    EXPECT_TRUE(Index(video).Reused);
}

TEST(Mpeg2Header, StaleForeignAndHalfWrittenIndexesAreRebuilt)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    const std::string index = dir.Path("v.frx");
    const TStreamBuilder b = TwoGops();
    fwtest::WriteFile(video, b.S);
    // The reference for the cases below: a rebuilt index must match these lists, and the file must
    // match goodIndex byte for byte.
    const TIndexed good = Index(video);
    const Bytes goodIndex = fwtest::ReadFile(index);

    // A foreign index: the index of another stream with other offsets.
    TStreamBuilder other;
    // The extra slice between the sequence header and its extension moves the later headers, so
    // this well-formed index does not fit the stream under test.
    other.Sequence().Slice(100).SequenceExtension();
    fwtest::AddGop(other, 12);
    other.End();
    fwtest::WriteFile(dir.Path("other.m2v"), other.S);
    Index(dir.Path("other.m2v"));
    const Bytes foreignIndex = fwtest::ReadFile(dir.Path("other.frx"));

    Bytes version1 = goodIndex;
    version1[3] = 1;
    Bytes noLetters = goodIndex;
    noLetters[0] = 'F';
    // Half of the file keeps a valid beginning and loses the end record, as if writing had stopped
    // midway.
    const Bytes halfWritten(goodIndex.begin(), goodIndex.begin() + static_cast<long>(goodIndex.size() / 2));
    const Bytes headerOnly(goodIndex.begin(), goodIndex.begin() + 4);
    // Byte 3 is the version. A higher number with the same record layout is still read, unlike
    // version 1.
    Bytes version3 = goodIndex;
    version3[3] = 3;
    // Damage in the middle, behind the first records and before the end record that are checked
    // when the index is opened.
    const size_t mid = good.Headers.size() / 2;
    // Keeps the damage clear of the records that are checked on opening. With a shorter stream
    // these cases would test the early check instead of the one made while reading.
    ASSERT_GT(mid, 12u);
    // Changes a copy of the good list and writes it out in the index format, so an index differs
    // from the good one just in what the change touched.
    auto damaged = [&](auto change) {
        THeaderList h = good.Headers;
        change(h);
        return IndexBytes(h);
    };
    // Both records remain correct on their own; what is wrong is that the offsets no longer rise.
    const Bytes swapped = damaged([&](THeaderList& h) { std::swap(h[mid], h[mid + 1]); });
    const Bytes beyondFile = damaged([&](THeaderList& h) { h[mid].Offset = static_cast<int64_t>(b.Size()) + 100; });
    const Bytes negative = damaged([&](THeaderList& h) { h[mid].Offset = -5; });
    // One byte further on, the offset no longer points at a start code prefix.
    const Bytes shifted = damaged([&](THeaderList& h) { h[mid].Offset += 1; });
    const Bytes unknownCode = damaged([&](THeaderList& h) { h[mid].Code = 0xB2; });
    // Comparing addresses works because both lie in the same vector. It selects the first picture
    // record after the middle, and the break limits the damage to that one.
    const Bytes badPictureType = damaged([&](THeaderList& h) {
        for (auto& e : h)
            if (e.Code == 0 && &e > &h[mid]) {
                e.PictureType = FrameTypeFromCode(7);
                break;
            }
    });
    const Bytes noEndRecord = damaged([&](THeaderList& h) { h.pop_back(); });
    // Flipping the lowest bit turns a 4 into a 5, for example. Offset, code and type remain right,
    // so the mistake shows only by comparing with the picture header in the stream.
    const Bytes otherTemporalReference = damaged([&](THeaderList& h) {
        for (auto& e : h)
            if (e.Code == 0 && &e > &h[mid]) {
                e.TemporalReference = static_cast<int16_t>(e.TemporalReference ^ 1);
                break;
            }
    });

    const struct {
        const char* name;
        Bytes content;
        bool reused;
    } cases[] = {
        {"version 1", version1, false},       {"no frx letters", noLetters, false},
        {"half written", halfWritten, false}, {"header only", headerOnly, false},
        {"empty", {}, false},                 {"foreign", foreignIndex, false},
        {"later version", version3, true},
        {"records swapped", swapped, false},  {"offset beyond the file", beyondFile, false},
        {"negative offset", negative, false}, {"offset off its start code", shifted, false},
        {"unknown record", unknownCode, false}, {"picture type 7", badPictureType, false},
        {"end record missing", noEndRecord, false},
        {"temporal reference changed", otherTemporalReference, false},
    };
    // Each round overwrites the index first, so the good file that a rebuild left behind does not
    // reach the next case.
    for (const auto& c : cases) {
        fwtest::WriteFile(index, c.content);
        TIndexed r = Index(video);
        EXPECT_EQ(r.Reused, c.reused) << c.name;
        // The lists must equal the good ones whether the index was reused or rebuilt; Reused tells
        // which path was taken.
        EXPECT_EQ(r.Headers, good.Headers) << c.name;
        EXPECT_EQ(r.Frames, good.Frames) << c.name;
        // A rejected index is also replaced on disk by a correct one, not merely ignored.
        if (!c.reused) {
            EXPECT_EQ(fwtest::ReadFile(index), goodIndex) << c.name;
        }
    }
}

// Any single damaged byte of a small index, whose every record is checked against the stream:
// the lists come out as the stream gives them, never from the damaged records.
TEST(Mpeg2Header, RandomlyDamagedIndexIsNeverTaken)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    const std::string index = dir.Path("v.frx");
    fwtest::WriteFile(video, TwoGops().S);
    const TIndexed good = Index(video);
    // Guards the condition that the test depends on: the index has to stay small enough for its
    // records to be checked in full.
    ASSERT_LT(good.Headers.size(), 64u);
    const Bytes goodIndex = fwtest::ReadFile(index);
    // A fixed seed makes the rounds the same on each run, so a reported byte position can be
    // reproduced.
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = goodIndex;
        // Skips the four leading bytes. A flipped version bit can give a number that is still
        // accepted, 3 for instance, which would be no damage to a record.
        const size_t at = 4 + random() % (damaged.size() - 4);
        // An exclusive or with a single bit changes the byte in every round, so no round runs on
        // an undamaged index.
        damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
        fwtest::WriteFile(index, damaged);
        // Whether the index was reused is not asked here; what counts is that the lists agree with
        // the stream.
        const TIndexed r = Index(video);
        ASSERT_EQ(r.Headers, good.Headers) << "byte " << at;
        ASSERT_EQ(r.Frames, good.Frames) << "byte " << at;
    }
}

// The index is written under a new name and moved into place: a link named like the index is
// replaced, and the file it points to keeps its content.
TEST(Mpeg2Header, IndexWriterDoesNotFollowALink)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    fwtest::WriteFile(video, TwoGops().S);
    const Bytes precious{'m', 'i', 'n', 'e'};
    fwtest::WriteFile(dir.Path("precious.txt"), precious);
    // The link stands where the parser looks for the index of v.m2v, so opening the video reads
    // the other file's content through it.
    std::filesystem::create_symlink(dir.Path("precious.txt"), dir.Path("v.frx"));
    const TIndexed r = Index(video);
    // The four bytes "mine" do not begin like an index, so the stream is scanned and a new index
    // is written.
    EXPECT_FALSE(r.Reused);
    EXPECT_FALSE(r.Frames.empty());
    EXPECT_EQ(fwtest::ReadFile(dir.Path("precious.txt")), precious);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Path("v.frx")));
    // The file that replaced the link is a complete index, since the next run can use it.
    EXPECT_TRUE(Index(video).Reused);
}

// A read error is not the end of the stream: no end record is written after it and no index is
// kept. The process's own memory file fails to read at address 0, where nothing is mapped.
TEST(Mpeg2Header, ReadErrorLeavesNoIndex)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    std::filesystem::create_symlink("/proc/self/mem", video);
    TMpeg2Header parser;
    if (!parser.Open(video))
        GTEST_SKIP() << "no /proc/self/mem";
    THeaderList headers;
    TFrameList frames;
    EXPECT_FALSE(parser.BuildIndexLists(headers, frames));
    // VideoReadFailed separates this from a cancelled run, where BuildIndexLists returns false and
    // leaves the lists empty too.
    EXPECT_TRUE(parser.VideoReadFailed());
    EXPECT_TRUE(headers.empty());
    // The file check follows the close, so it also covers anything closing might leave on disk.
    parser.Close();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("v.frx")));
    TVideoStreamFlags flags;
    TVideoAnalysis analysis;
    // The analysis path reports a read error as its own result, not as flawed headers.
    EXPECT_EQ(AnalyseVideo(video, false, flags, analysis), VideoReadError);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("v.frx")));
}

TEST(Mpeg2Header, FrameNumbersFromGopCountAndTemporalReference)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    // Stream order I0 P3 B1 B2 P6 B4 B5 | GOP | I2 B0 B1 P5 B3 B4 (an open second GOP).
    TStreamBuilder b;
    b.Sequence().SequenceExtension().Gop(true);
    // Seven pictures in coded order, as temporal reference and type code. The next GOP therefore
    // starts counting at frame 7.
    for (auto [t, ty] : std::initializer_list<std::pair<int, int>>{{0, 1}, {3, 2}, {1, 3}, {2, 3}, {6, 2}, {4, 3}, {5, 3}})
        b.Picture(t, ty);
    b.Gop(false);
    for (auto [t, ty] : std::initializer_list<std::pair<int, int>>{{2, 1}, {0, 3}, {1, 3}, {5, 2}, {3, 3}, {4, 3}})
        b.Picture(t, ty);
    b.End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    std::vector<int32_t> expected(13);
    for (int i = 0; i < 13; ++i)
        expected[static_cast<size_t>(i)] = i;
    // The frames come back sorted by number without gaps, although the pictures were stored in
    // another order.
    EXPECT_EQ(FrameNumbers(r.Frames), expected);
    EXPECT_EQ(Types(r.Frames), "IBBPBBPBBIBBP");
    // The structure reaches up to the I-frame at 9, so it takes in the two B frames 7 and 8 that
    // belong to the second GOP header.
    EXPECT_EQ(GopStructure(r.Frames), "IBBPBBPBB");
    EXPECT_EQ(r.Flags.WarningFlags & TWarningFlags::LeadingBFrames, TWarningFlags::None);   // first GOP is I P B B
    EXPECT_EQ(r.Flags.OpenGopCount, 0);                         // only the first GOP is looked at
    // Every frame's header index points at a picture record of its type.
    for (const auto& f : r.Frames) {
        EXPECT_EQ(r.Headers[static_cast<size_t>(f.HeaderIndex)].Code, PictureStartCode);
        EXPECT_EQ(r.Headers[static_cast<size_t>(f.HeaderIndex)].PictureType, f.FrameType);
    }
}

TEST(Mpeg2Header, OpenFirstGopWithLeadingBPictures)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b;
    b.Sequence().SequenceExtension();
    fwtest::AddGop(b, 12, /*closed*/ false);
    fwtest::AddGop(b, 12, false);
    b.End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    // Both GOPs are open, yet the count is 1, because the first GOP alone is examined.
    EXPECT_EQ(r.Flags.OpenGopCount, 1);
    EXPECT_NE(r.Flags.WarningFlags & TWarningFlags::LeadingBFrames, TWarningFlags::None);
    EXPECT_EQ(r.Frames.size(), 24u);
    EXPECT_EQ(Types(r.Frames).substr(0, 3), "BBI");
    // Twelve letters, counted from the I-frame at 2 up to the one at 14, so the two leading B
    // frames of the second GOP close the string.
    EXPECT_EQ(GopStructure(r.Frames), "IBBPBBPBBPBB");
}

TEST(Mpeg2Header, PicturesBeforeTheFirstGop)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    TStreamBuilder b;
    b.Sequence().SequenceExtension();
    // No GOP header yet: frames are temporal_reference - 1, so a reference of 0 becomes -1.
    b.Picture(1, 1).Picture(0, 3).Picture(2, 2);
    fwtest::AddGop(b, 6);
    b.End();
    fwtest::WriteFile(video, b.S);
    TIndexed r = Index(video);
    ASSERT_EQ(r.Frames.size(), 9u);
    // The three early pictures become frames 0, -1 and 1. The GOP starts at 3, the number of
    // pictures before it, so no frame 2 exists. The frame numbered -1 is sorted behind the others
    // instead of in front.
    EXPECT_EQ(FrameNumbers(r.Frames), (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7, 8, -1}));
    EXPECT_EQ(Types(r.Frames), "IPIBBPBPB");
}

TEST(Mpeg2Header, TruncatedHeadersAreReportedMissing)
{
    fwtest::TTempDir dir;
    TStreamBuilder full;
    full.Sequence().SequenceExtension().Gop(true).Picture(0, 1);
    // The sums follow the header sizes: 12 bytes for the sequence header, 10 for its extension, 8
    // for the GOP header, then 6 of the picture header.
    const struct {
        const char* name;
        // The number of bytes kept from the start of the full stream.
        size_t keep;
        bool seqOk, picOk;
    } cases[] = {
        {"inside the sequence header", 8, false, false},
        {"inside the sequence extension", 12 + 6, false, false},
        {"inside the picture header", 12 + 10 + 8 + 6, true, false},
    };
    for (const auto& c : cases) {
        const std::string video = dir.Path(std::string("t") + std::to_string(c.keep) + ".m2v");
        fwtest::WriteFile(video, Bytes(full.S.begin(), full.S.begin() + static_cast<long>(c.keep)));
        TIndexed r = Index(video);
        // A frame rate code of 0 means that no sequence header was taken. A whole header with a
        // cut extension also counts as missing, as the second case expects.
        EXPECT_EQ(r.Seq.FrameRateCode != 0, c.seqOk) << c.name;
        EXPECT_EQ(r.Pic.PictureCodingType != TFrameType::None, c.picOk) << c.name;
    }
    // Through the open path: a flawed stream gets no list and no index file is left behind.
    const std::string video = dir.Path("flawed.m2v");
    // Eight bytes end inside the sequence header, the same cut as in the first case above.
    fwtest::WriteFile(video, Bytes(full.S.begin(), full.S.begin() + 8));
    TVideoStreamFlags flags;
    TVideoAnalysis a;
    EXPECT_EQ(AnalyseVideo(video, false, flags, a), VideoHeadersFlawed);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("flawed.frx")));
    // A file that does not exist has its own result, apart from one whose headers are flawed.
    EXPECT_EQ(AnalyseVideo(dir.Path("missing.m2v"), false, flags, a), VideoNotFound);
}

TEST(Mpeg2Header, CancelledIndexingLeavesNoIndex)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    fwtest::WriteFile(video, TwoGops().S);
    TMpeg2Header parser;
    std::vector<int> kinds;
    int steps = 0;
    parser.Observer.OnStart = [&](int kind, const std::string&, int64_t) { kinds.push_back(kind); };
    // Returning true from the progress callback cancels; this one does so on its fifth call, when
    // the scan is already under way.
    parser.Observer.OnProgress = [&](int64_t) { return ++steps == 5; };
    ASSERT_TRUE(parser.Open(video));
    THeaderList headers;
    TFrameList frames;
    EXPECT_FALSE(parser.BuildIndexLists(headers, frames));
    // A cancelled run hands out empty lists, not the part it had gathered.
    EXPECT_TRUE(headers.empty());
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("v.frx")));
    // One start was reported, for scanning the stream, as there was no index to read.
    EXPECT_EQ(kinds, std::vector<int>{ParserAnalysing});

    // The next open rebuilds; the one after reads the index and says so.
    TIndexed built = Index(video);
    EXPECT_FALSE(built.Reused);
    TMpeg2Header reader;
    reader.Observer.OnStart = [&](int kind, const std::string&, int64_t) { kinds.push_back(kind); };
    ASSERT_TRUE(reader.Open(video));
    EXPECT_TRUE(reader.BuildIndexLists(headers, frames));
    // The same vector collects the kinds of both parsers, so the last entry belongs to the second
    // one.
    EXPECT_EQ(kinds.back(), ParserReadingIndex);
    EXPECT_EQ(frames, built.Frames);
}

TEST(Mpeg2Header, CreateIndexFileWritesOnlyAnEmptyIndex)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("v.m2v");
    fwtest::WriteFile(video, TwoGops().S);
    {
        // The inner block destroys this parser before the test reads the index file back.
        TMpeg2Header parser;
        ASSERT_TRUE(parser.Open(video));
        EXPECT_TRUE(parser.CreateIndexFile());
    }
    const Bytes written = fwtest::ReadFile(dir.Path("v.frx"));
    // More than the four leading bytes, so the file contains records.
    EXPECT_GT(written.size(), 4u);
    TMpeg2Header again;
    ASSERT_TRUE(again.Open(video));
    // Asked directly after opening, before any lists are built, so this reflects the check made on
    // open.
    EXPECT_TRUE(again.IndexReused());
    // With a usable index in place the call succeeds, and the file has the same bytes afterwards.
    EXPECT_TRUE(again.CreateIndexFile());
    EXPECT_EQ(fwtest::ReadFile(dir.Path("v.frx")), written);
    TMpeg2Header none;
    EXPECT_FALSE(none.Open(dir.Path("missing.m2v")));
}

TEST(Mpeg2Header, IndexOffsetsBeyondFourGiB)
{
    fwtest::TTempDir dir;
    const std::string video = dir.Path("big.m2v");
    // 4294968296, which cut down to 32 bits would be 1000. An offset that loses its upper half
    // anywhere would thus point into the gap between the two parts.
    const int64_t far = (int64_t(4) << 30) + 1000;
    TStreamBuilder head;
    head.Sequence().SequenceExtension().Gop(true).Picture(0, 1);
    TStreamBuilder tail;
    tail.Gop(true).Picture(0, 1).End();
    fwtest::WriteFile(video, head.S);
    {
        FILE* f = std::fopen(video.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Seeking past the end and writing there leaves a gap that reads as zeros, so it contains
        // no start codes. The mode "r+b" keeps the head already in the file.
        ASSERT_EQ(fseeko(f, far, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(tail.S.data(), 1, tail.S.size(), f), tail.S.size());
        std::fclose(f);
    }
    // The index such a stream gets, written by hand: a full scan of 4 GiB would be slow here.
    THeaderList headers = {
        {0xB3, 0, 0, TFrameType::None}, {0xB5, 12, 0, TFrameType::None}, {0xB8, 22, 0, TFrameType::None},
        {0x00, 30, 0, TFrameType::I}, {0xB5, 38, 0, TFrameType::None}, {0xB8, far, 0, TFrameType::None},
        {0x00, far + 8, 0, TFrameType::I}, {0xB5, far + 16, 0, TFrameType::None},
        {0xB7, far + static_cast<int64_t>(tail.Size()) - 4, 0, TFrameType::None},
    };
    // Written in the layout of version 2 with offsets of eight bytes; both pictures have temporal
    // reference 0.
    Bytes index = {'f', 'r', 'x', 2};
    for (const auto& h : headers) {
        index.push_back(h.Code);
        for (int i = 0; i < 8; ++i)
            index.push_back(static_cast<uint8_t>(static_cast<uint64_t>(h.Offset) >> (8 * i)));
        if (h.Code == 0)
            index.insert(index.end(), {0, 0, FrameTypeCode(h.PictureType)});
    }
    fwtest::WriteFile(dir.Path("big.frx"), index);
    TIndexed r = Index(video);
    // Being reused also matters for the running time, because a rejected index would mean scanning
    // the whole gap.
    EXPECT_TRUE(r.Reused);
    EXPECT_EQ(r.Headers, headers);
    ASSERT_EQ(r.Frames.size(), 2u);
    // The first GOP holds one picture, so the second GOP's picture becomes frame 1. Its header
    // lies behind the eight bytes of the GOP header at far.
    EXPECT_EQ(r.Headers[static_cast<size_t>(r.Frames[1].HeaderIndex)].Offset, far + 8);
}

TEST(FrameListQueries, ReferencesAndStructure)
{
    auto list = [](const std::string& types) {
        TFrameList l;
        for (size_t i = 0; i < types.size(); ++i)
            l.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i),
                         types[i] == 'I' ? TFrameType::I : types[i] == 'P' ? TFrameType::P : TFrameType::B});
        return l;
    };
    // I-frames stand at 0 and 12, P-frames at 3, 6, 9 and 15. Frame 6 is therefore equally far
    // from both I-frames, while frame 5 is closer to 0.
    const TFrameList l = list("IBBPBBPBBPBBIBBP");
    const TFrameRowsView v(l);
    EXPECT_EQ(v.FindNearestReference(TFrameType::I, 6), 12);   // a tie goes forward
    EXPECT_EQ(v.FindNearestReference(TFrameType::I, 5), 0);
    // A position past the end is accepted and yields the last I-frame.
    EXPECT_EQ(v.FindNearestReference(TFrameType::I, 100), 12);
    EXPECT_EQ(v.FindNearestReference(TFrameType::P, 4), 3);
    EXPECT_EQ(v.FindReferenceForward(TFrameType::I, -5), 0);
    EXPECT_EQ(v.FindReferenceForward(TFrameType::I, 13), -1);
    EXPECT_EQ(v.FindReferenceForward(TFrameType::P, 13), 15);
    // Searching away from the list finds nothing: forward from 16, one past the last frame, or
    // backward from -1 below.
    EXPECT_EQ(v.FindReferenceForward(TFrameType::I, 16), -1);
    EXPECT_EQ(v.FindReferenceBackward(TFrameType::I, 11), 0);
    EXPECT_EQ(v.FindReferenceBackward(TFrameType::I, 99), 12);
    EXPECT_EQ(v.FindReferenceBackward(TFrameType::I, -1), -1);
    const TFrameList empty;
    EXPECT_EQ(TFrameRowsView(empty).FindReferenceBackward(TFrameType::I, 3), -1);
    const TFrameList bbb = list("BBB");
    EXPECT_EQ(TFrameRowsView(bbb).FindNearestReference(TFrameType::I, 3), 2);   // none found: i itself, limited to the list
    EXPECT_EQ(GopStructure(l), "IBBPBBPBBPBB");
    EXPECT_EQ(GopStructure(list("BBIBBPBB")), "IBBPBB");
    EXPECT_EQ(GopStructure(list("BBPBB")), "");
    EXPECT_EQ(FrameTypeLetter(l, 0), 'I');
    // A position outside the list gives the same '-' as a D frame, so no bounds check is needed
    // before asking for a letter.
    EXPECT_EQ(FrameTypeLetter(l, 99), '-');
    TFrameList d = list("I");
    d[0].FrameType = TFrameType::D;
    EXPECT_EQ(FrameTypeLetter(d, 0), '-');
}
