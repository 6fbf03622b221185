// Encoder job files: the bytes of the entries of every type, the two quantiser tables, the
// difference between the PAL and NTSC jacket jobs, and the reader on damaged files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "pictures/EncoderJob.h"

using namespace fw;
using fwtest::Bytes;

namespace {

// Builds encoder jobs in memory and checks them in two ways: by searching for exact byte sequences
// and by parsing them back into entries. Expected bytes are put together from length-prefixed
// strings, type bytes and little-endian values, then located in the job as one run. Most tests
// share a jacket job in a PAL or an NTSC form. The later ones damage copies of it to exercise the
// parser, and the last one follows a job through its folder on disk, from creation to removal.
Bytes Str(const std::string& s)
{
    // The braces make a vector holding one element, the length byte; parentheses would make that
    // many zero bytes. One byte of length limits s to 255 characters.
    Bytes b{static_cast<uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

size_t Find(const Bytes& hay, const Bytes& needle)
{
    // Returns the first match. Keys are searched with their length byte in front, so
    // Job.MPEG.Video.Width (20) is not confused with Job.MPEG.Video.Width_ReadOnly (29). Callers
    // that add an offset to the result rely on the needle being there.
    const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

Bytes JacketJob(bool pal)
{
    // The two forms differ in three arguments only: the source aspect code (8 or 12), the height
    // and the final flag. The bit rate is given in kbit/s, so 6000 is stored as 6000000.
    return BuildEncoderJob("/work/J00___L.BMP", "/work/JACKET_P/J00___L.MP2", 6000, pal ? 8 : 12, 1, 720,
                           pal ? 576 : 480, true, pal);
}

TEST(EncoderJob, StartsWithTheConstantHeaderAndClassName)
{
    const Bytes job = JacketJob(true);
    const Bytes start = Cat({{0xFF, 0x0A, 0x00, 0x4A, 0x4F, 0x42, 0x00, 0x30, 0x10, 0x24, 0x1D, 0x00, 0x00, 0x54, 0x50,
                              0x46, 0x30},
                             Str("TMPEGEncodeJobFile"),
                             {0x00},
                             Str("Job.MPEG.WizardTargetMedia"),
                             {0x07},
                             Str("MPEGConfig_TargetMediaType_Unknown")});
    // Must stop the test on failure, since the range compared next would otherwise run past the
    // end of the job.
    ASSERT_GE(job.size(), start.size());
    EXPECT_EQ(Bytes(job.begin(), job.begin() + static_cast<long>(start.size())), start);
    // The size field stays the same whatever follows.
    const Bytes longer = BuildEncoderJob(std::string(200, 'x'), "/o.m2v", 9800, 3, 3, 352, 480, false, false);
    // The four bytes read 0x1D24, or 7460, in little-endian order, and a source name of 200
    // characters does not move them.
    EXPECT_EQ(Bytes(longer.begin() + 9, longer.begin() + 13), (Bytes{0x24, 0x1D, 0x00, 0x00}));
}

TEST(EncoderJob, EntriesOfEveryTypeAsBytes)
{
    const Bytes job = BuildEncoderJob("/in/movie.m1v", "/out/movie.m2v", 6000, 8, 2, 704, 576, false, true);
    const Bytes zero10(10, 0);
    // Each row is one unbroken run of bytes, so a row that names two keys also proves that they
    // are neighbours. Numbers are little-endian: width 704 is 0x02C0, stored as C0 02. The
    // ten-byte floats end with the top mantissa byte and the exponent: 20.0 is 1.25 x 2^4, giving
    // A0 (1.25 x 0x80) and 0x4003 (16383 + 4), stored as 03 40.
    const struct {
        const char* What;
        Bytes Expected;
    } cases[] = {
        {"bool false", Cat({Str("Job.MPEG.WizardAutoCalcVideoBitRate"), {0x08}})},
        {"empty list", Cat({Str("Job.MPEG.WizardAutoChooseList.VideoSize"), {0x0E, 0x00}})},
        {"name + read-only false",
         Cat({Str("Job.MPEG.OutputStreamType"), {0x07}, Str("MPEG_OutputStreamType_VideoOnly"),
              Str("Job.MPEG.OutputStreamType_ReadOnly"), {0x08}})},
        {"word + read-only", Cat({Str("Job.MPEG.Video.Width"), {0x03, 0xC0, 0x02}, Str("Job.MPEG.Video.Width_ReadOnly"),
                                  {0x08}})},
        {"byte", Cat({Str("Job.MPEG.Video.FrameRate"), {0x02, 0x03}})},
        {"target aspect", Cat({Str("Job.MPEG.Video.AspectRatio"), {0x02, 0x02}})},
        {"dword bit rate", Cat({Str("Job.MPEG.Video.CBR_BitRate"), {0x04, 0x80, 0x8D, 0x5B, 0x00}})},
        {"bool true + read-only false",
         Cat({Str("Job.MPEG.Video.GOP_BitStreamForEdit"), {0x09}, Str("Job.MPEG.Video.GOP_BitStreamForEdit_ReadOnly"),
              {0x08}})},
        {"read-only true", Cat({Str("Job.MPEG.System.StreamType_ReadOnly"), {0x09}, Str("Job.MPEG.System.EnableCommentText"),
                                {0x08}})},
        {"extended 0.0", Cat({Str("Job.MPEG.Video.VBR_Quality_P"), {0x05}, zero10})},
        {"extended 20.0",
         Cat({Str("Job.MPEG.Video.VBR_Quality_B"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x03, 0x40}})},
        {"extended 50.0", Cat({Str("Job.MPEG.Video.CQ_Quality"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x04, 0x40}})},
        {"extended -1.0",
         Cat({Str("Video.SourceRange.EndTime"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF}})},
        {"extended 1.0", Cat({Str("Audio.Effect.Volume"), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}})},
        {"list of one item", Cat({Str("Job.SourceList"), {0x0E, 0x01}, Str("Video.SourceFileName"), {0x06},
                                  Str("/in/movie.m1v")})},
        {"source aspect", Cat({Str("Video.AspectRatio"), {0x02, 0x08}})},
        {"end of the item, then the output",
         Cat({Str("Audio.Effect.FadeOutTime"), {0x03, 0xF4, 0x01, 0x00, 0x00}, Str("Job.OutputFileName"), {0x06},
              Str("/out/movie.m2v")})},
        {"data", Cat({Str("Video.DeinterlaceEx.List"), {0x0A, 8, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}})},
        {"empty data", Cat({Str("Video.DeinterlaceEx.Cache"), {0x0A, 0, 0, 0, 0}, Str("Video.Clipping.Enabled")})},
        {"dword", Cat({Str("Job.MPEG.Audio.BitRate"), {0x04, 0x00, 0x70, 0x17, 0x00}})},
        {"closing", Cat({Str("Job.OutputConfig_Graphic.JPEGCompressionQuality"), {0x02, 80, 0x00, 0x00}})},
    };
    for (const auto& c : cases)
        EXPECT_NE(Find(job, c.Expected), std::string::npos) << c.What;
    // The last entry is followed by exactly the two closing zero bytes.
    const Bytes& last = cases[std::size(cases) - 1].Expected;
    // Position plus length equals the job size only if nothing follows the match. The row is
    // picked as the last of cases, so new rows must go before "closing".
    EXPECT_EQ(Find(job, last) + last.size(), job.size());
}

TEST(EncoderJob, QuantiserTables)
{
    const Bytes job = JacketJob(true);
    const Bytes intra = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
                         34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
                         35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
    const Bytes nonIntra = {16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
                            24, 25, 19, 20, 21, 22, 23, 24, 26, 27, 20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24,
                            26, 27, 28, 30, 22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33};
    // A single search spans both tables and the key after them, so one missing, additional or
    // changed byte anywhere breaks the match. Each table is preceded by its length, 64, as four
    // bytes.
    EXPECT_NE(Find(job, Cat({Str("Job.MPEG.Video.QuantizeMatrix_Intra"), {0x0A, 64, 0, 0, 0}, intra,
                             Str("Job.MPEG.Video.QuantizeMatrix_NonIntra"), {0x0A, 64, 0, 0, 0}, nonIntra,
                             Str("Job.MPEG.Video.VBR_Quality_P")})),
              std::string::npos);
}

TEST(EncoderJob, ParsesBackWithEveryEntryInOrder)
{
    TJobDocument doc;
    std::string error;
    ASSERT_EQ(ParseEncoderJob(JacketJob(false), doc, error), JobRead) << error;
    // 95 top-level entries of the table and 35 read-only companions; 69 entries in the source item.
    EXPECT_EQ(doc.Entries.size(), 130u);
    const TJobEntry* sources = FindJobEntry(doc.Entries, "Job.SourceList");
    // This check and the next one guard the accesses to Items[0] below.
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->Items.size(), 1u);
    EXPECT_EQ(sources->Items[0].size(), 69u);
    EXPECT_EQ(sources->Items[0].front().Key, "Video.SourceFileName");
    EXPECT_EQ(sources->Items[0].back().Key, "Audio.Effect.FadeOutTime");
    EXPECT_EQ(doc.Entries.front().Key, "Job.MPEG.WizardTargetMedia");
    EXPECT_EQ(doc.Entries.back().Key, "Job.OutputConfig_Graphic.JPEGCompressionQuality");
    const TJobEntry* width = FindJobEntry(doc.Entries, "Job.MPEG.Video.Width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->Type, JobWord);
    EXPECT_EQ(width->Integer, 720);
    const TJobEntry* end = FindJobEntry(sources->Items[0], "Video.SourceRange.EndTime");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->Real, -1.0);
}

TEST(EncoderJob, PalAndNtscJacketJobsDifferOnlyInTheTvSystemEntries)
{
    TJobDocument pal, ntsc;
    std::string error;
    ASSERT_EQ(ParseEncoderJob(JacketJob(true), pal, error), JobRead);
    ASSERT_EQ(ParseEncoderJob(JacketJob(false), ntsc, error), JobRead);
    std::set<std::string> differing;
    // A lambda cannot name itself, so it receives itself as self in order to recurse into nested
    // items. The void return type is required by the ASSERT macros, and a failed one leaves only
    // the current call.
    auto compare = [&](const TJobItem& a, const TJobItem& b, auto& self) -> void {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].Key, b[i].Key);
            // A difference inside a list item is recorded under its own key by the recursion
            // below, not under the key of the list that holds it.
            if (a[i].Type != b[i].Type || a[i].Integer != b[i].Integer || a[i].Text != b[i].Text ||
                a[i].Real != b[i].Real)
                differing.insert(a[i].Key);
            ASSERT_EQ(a[i].Items.size(), b[i].Items.size());
            for (size_t k = 0; k < a[i].Items.size(); ++k)
                self(a[i].Items[k], b[i].Items[k], self);
        }
    };
    compare(pal.Entries, ntsc.Entries, compare);
    // Three differing arguments lead to these eight keys. Comparing whole sets catches a key that
    // should have differed as well as one that should not.
    const std::set<std::string> expected = {
        "Job.MPEG.Video.Height",         "Job.MPEG.Video.FrameRate",   "Job.MPEG.Video.GOP_P_FrameCount",
        "Job.MPEG.Video.GOP_MaxFrameCount", "Job.MPEG.Video.VideoFormat", "Video.TopFieldFirst",
        "Video.AspectRatio",             "Video.ImageArrange.Height",
    };
    EXPECT_EQ(differing, expected);
}

TEST(EncoderJob, ExtendedFloatsRoundTrip)
{
    // Exact equality is expected because the ten-byte format has a 64-bit mantissa and a wider
    // exponent than double. Even -3.5e-310, which is subnormal as a double, fits without loss.
    for (double v : {0.0, -0.0, 1.0, -1.0, 20.0, 50.0, 0.1, 1e300, -3.5e-310, 6000000.0}) {
        uint8_t bytes[10];
        EncodeExtended(v, bytes);
        const double back = DecodeExtended(bytes);
        EXPECT_EQ(back, v) << v;
        // 0.0 and -0.0 compare equal, so the sign has to be checked separately.
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << v;
    }
    uint8_t inf[10];
    EncodeExtended(INFINITY, inf);
    EXPECT_TRUE(std::isinf(DecodeExtended(inf)));
    // NaN is unequal to itself, which is why it cannot join the loop above.
    EncodeExtended(NAN, inf);
    EXPECT_TRUE(std::isnan(DecodeExtended(inf)));
}

TEST(EncoderJob, DamagedFilesAreRefused)
{
    const Bytes job = JacketJob(true);
    TJobDocument doc;
    std::string error;
    // Cut short anywhere: refused, never read past the end.
    for (size_t n = 0; n < job.size(); ++n) {
        // The cut bytes get a vector of their own, so a read past the end leaves that vector
        // instead of quietly finding the rest of job. Lengths run from 0 to one byte short of the
        // full job, so even a missing final zero has to be refused.
        Bytes cut(job.begin(), job.begin() + static_cast<long>(n));
        ASSERT_EQ(ParseEncoderJob(cut, doc, error), JobDamaged) << "cut at " << n;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(doc.Entries.empty());
    }
    // Offsets count from the length byte of the key: 1 + 20 characters leads to the type byte of
    // the width. For the list, 1 + 14 characters and the type byte give 16; for the table, 1 + 35
    // and the type byte give 37.
    const size_t widthAt = Find(job, Str("Job.MPEG.Video.Width")) + 21;   // its type byte
    const size_t listAt = Find(job, Str("Job.SourceList")) + 16;          // the item count
    const size_t dataAt = Find(job, Str("Job.MPEG.Video.QuantizeMatrix_Intra")) + 37;   // the data length
    // Offset 13 is the first byte after the size field and 18 is the first letter of the class
    // name, behind its length byte at 17. Setting the third length byte of the table to 0x7F turns
    // 64 into 0x7F0040, over eight million bytes.
    const struct {
        const char* What;
        size_t At;
        uint8_t Value;
    } damage[] = {
        {"wrong start", 0, 0x00},
        {"wrong signature", 13, 'X'},
        {"wrong class name", 18, 'X'},
        {"unknown value type", widthAt, 0x0B},
        {"more list items than there are", listAt, 0x02},
        {"data longer than the file", dataAt + 2, 0x7F},
    };
    for (const auto& d : damage) {
        Bytes bad = job;
        bad[d.At] = d.Value;
        // Without this, a message left by the previous case would satisfy the check below.
        error.clear();
        EXPECT_EQ(ParseEncoderJob(bad, doc, error), JobDamaged) << d.What;
        EXPECT_FALSE(error.empty()) << d.What;
    }
    // Any single damaged byte is either read or refused, never a crash.
    for (size_t i = 0; i < job.size(); i += 3) {
        Bytes bad = job;
        // XOR with a non-zero value changes the byte whatever it was. Every third byte is tried,
        // and the result is ignored because either outcome is acceptable.
        bad[i] ^= 0xA5;
        ParseEncoderJob(bad, doc, error);
    }
}

TEST(EncoderJob, WrittenIntoAPrivateFolderReplacingOldFiles)
{
    const std::string folder = MakeJobFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string other = MakeJobFolder();
    EXPECT_NE(other, folder);
    // The second folder was needed only for the name comparison; it is still empty, so a plain
    // remove can delete it.
    std::filesystem::remove(other);

    const std::string job = JobPathIn(folder);
    EXPECT_EQ(std::filesystem::path(job).filename(), "Params.tpr");
    fwtest::TTempDir dir;
    const std::string out = dir.Path("out.m2v");
    fwtest::WriteFile(out, {1, 2, 3});
    // Old contents at the job path make the comparison with BuildEncoderJob below prove that none
    // of them survive the write.
    fwtest::WriteFile(job, Bytes(10000, 0xEE));
    const int64_t size = WriteEncoderJob(job, "/in.m1v", out, 6000, 8, 2, 720, 576, false, true);
    EXPECT_EQ(size, static_cast<int64_t>(std::filesystem::file_size(job)));
    EXPECT_EQ(fwtest::ReadFile(job), BuildEncoderJob("/in.m1v", out, 6000, 8, 2, 720, 576, false, true));
    // Writing the job also deletes an earlier output, so a file found there afterwards must come
    // from the new run.
    EXPECT_FALSE(std::filesystem::exists(out));
    // A path too long for the format is refused rather than cut.
    EXPECT_LE(WriteEncoderJob(job, std::string(300, 'a'), out, 6000, 8, 2, 720, 576, false, true), 0);
    EXPECT_FALSE(std::filesystem::exists(job));
    // The job file is already gone at this point, and its folder must still be removed.
    RemoveJob(job);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
