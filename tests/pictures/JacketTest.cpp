// Jacket pictures and the MPEG-1 conversion, with the encoder program played by a script that
// reads the job it is given.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "TestSupport.h"
#include "pictures/BitmapFile.h"
#include "pictures/EncoderJob.h"
#include "pictures/EncoderProcess.h"
#include "pictures/JacketPictures.h"
#include "pictures/JpegFile.h"
#include "pictures/VideoTranscode.h"
#include "stream/FileError.h"

using namespace fw;
namespace fs = std::filesystem;

namespace {

// Plays the encoder: keeps what it was started with and what the job said, and writes an output
// of outputBytes bytes (none when 0).
class TScriptedEncoder : public TProgramRunner {
public:
    struct TCall {
        std::string Program;
        std::vector<std::string> Args;
        std::string WorkDir;
        TJobDocument Job;
        std::string Source;
        std::string Output;
        // Loaded during the run because the save deletes the bitmap afterwards; stays empty when
        // the source name does not end in .BMP.
        TBitmap24 Bitmap;   // the source bitmap as it was while the encoder ran, if one
    };
    std::vector<TCall> Calls;
    // With 0 and Status left at 0 this plays an encoder that reports success but leaves no file.
    size_t OutputBytes = 100;
    int Status = 0;

    // Everything is read from the job file while the call lasts, since the callers remove the job
    // folder once the encoder returns. The job path is the first argument; args.at(0) throws if
    // there is none.
    int Run(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
            const std::function<void(const std::string&)>&) override
    {
        TCall c{program, args, workDir, {}, {}, {}, {}};
        std::string error;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning int does not allow.
        EXPECT_EQ(ReadEncoderJob(args.at(0), c.Job, error), JobRead) << error;
        const TJobEntry* sources = FindJobEntry(c.Job.Entries, "Job.SourceList");
        if (sources && !sources->Items.empty())
            c.Source = FindJobEntry(sources->Items[0], "Video.SourceFileName")->Text;
        c.Output = FindJobEntry(c.Job.Entries, "Job.OutputFileName")->Text;
        if (c.Source.ends_with(".BMP"))
            c.Bitmap = LoadBitmap(c.Source);
        if (OutputBytes > 0)
            fwtest::WriteFile(c.Output, fwtest::Bytes(OutputBytes, 0));
        // Recorded last, because the move empties c.
        Calls.push_back(std::move(c));
        return Status;
    }
};

// Reads a number from the job. A missing entry gives -1, which none of the tests expects, so the
// comparison fails instead of a null pointer being followed.
int64_t Int(const TJobItem& item, const std::string& key)
{
    const TJobEntry* e = FindJobEntry(item, key);
    return e ? e->Integer : -1;
}

// At 64 x 48 the picture is smaller than the 720 x 576 and 96 x 64 targets, so a saved file of the
// right size proves that it was fitted. The bytes run through i * 7 mod 256 and give
// LoadJacketPicture something exact to compare.
TBitmap24 TestPicture()
{
    TBitmap24 b(64, 48);
    for (size_t i = 0; i < b.Pixels.size(); ++i)
        b.Pixels[i] = static_cast<uint8_t>(i * 7);
    return b;
}

// Makes a small executable file to stand at the encoder's path, so that encoder mode is not
// dropped for want of a program. It is not run: TScriptedEncoder takes the call instead.
std::string EncoderScriptPath(const fwtest::TTempDir& dir)
{
    const std::string path = dir.Path("encoder");
    fwtest::WriteFile(path, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(Jacket, TvSystemsAndTheSetsMade)
{
    TSequenceHeader none, pal, ntsc;
    pal.BitRate = ntsc.BitRate = 8000000;
    pal.VerticalSize = 576;
    ntsc.VerticalSize = 480;
    none.VerticalSize = 576;   // without a bit rate no system is known
    EXPECT_EQ(TvSystemOf(none), TvUnknown);
    EXPECT_EQ(TvSystemOf(pal), TvPal);
    EXPECT_EQ(TvSystemOf(ntsc), TvNtsc);
    // An unknown system gets the same names as NTSC. With both sets asked for, the 6 names come
    // first whichever system is given; later tests rely on that order when they index JacketFiles.
    const struct {
        TTvSystem System;
        bool Both;
        std::vector<std::string> Names;
    } cases[] = {
        {TvPal, false, {"6L.MP2", "6M.MP2", "6S.MP2"}},
        {TvNtsc, false, {"5L.MP2", "5M.MP2", "5S.MP2"}},
        {TvUnknown, false, {"5L.MP2", "5M.MP2", "5S.MP2"}},
        {TvPal, true, {"6L.MP2", "6M.MP2", "6S.MP2", "5L.MP2", "5M.MP2", "5S.MP2"}},
        {TvNtsc, true, {"6L.MP2", "6M.MP2", "6S.MP2", "5L.MP2", "5M.MP2", "5S.MP2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const TJacketFile& f : JacketFileList(c.System, c.Both))
            names.push_back(f.Name);
        EXPECT_EQ(names, c.Names) << c.System << " " << c.Both;
    }
    EXPECT_EQ(JacketFolder("/media/disc"), "/media/disc/JACKET_P");
    // The root folder already ends in a slash and must not get a second one.
    EXPECT_EQ(JacketFolder("/"), "/JACKET_P");
    // Entry 4 is 5M.MP2. The base name drops the extension, so that the bitmap and the encoded
    // form can each add their own.
    EXPECT_EQ(JacketFileBase("/d/JACKET_P", JacketFiles[4]), "/d/JACKET_P/J00___5M");
}

TEST(Jacket, BitmapsAtTheTableSizesInANewFolder)
{
    fwtest::TTempDir dir;
    TScriptedEncoder encoder;
    TJacketSettings settings;   // bitmap mode
    std::vector<std::string> progress;
    // Neither "new" nor "deeper" exists yet, so the save has to create the whole path as well as
    // JACKET_P.
    const std::string chosen = dir.Path("new/deeper");
    // The callback gets the index from 0 together with the total, so the last of six files is
    // announced as 5/6.
    const auto made = SaveJacketPictures(TestPicture(), chosen, TvPal, true, settings, encoder,
                                         [&](const std::string& name, int32_t w, int32_t h, int i, int n) {
                                             progress.push_back(name + " " + std::to_string(w) + " x " +
                                                                std::to_string(h) + " " + std::to_string(i) + "/" +
                                                                std::to_string(n));
                                         });
    EXPECT_TRUE(encoder.Calls.empty());
    // Asserted, since the loop below reads made[0] to made[5].
    ASSERT_EQ(made.size(), 6u);
    EXPECT_EQ(progress.front(), "J00___6L 720 x 576 0/6");
    EXPECT_EQ(progress.back(), "J00___5S 96 x 64 5/6");
    // The first two characters of the table name identify the file: 6L.MP2 becomes J00___6L.BMP.
    for (size_t i = 0; i < 6; ++i) {
        const std::string name = JacketFiles[i].Name;
        EXPECT_EQ(made[i], chosen + "/JACKET_P/J00___" + name.substr(0, 2) + ".BMP");
        const TBitmap24 b = LoadBitmap(made[i]);
        EXPECT_EQ(b.Width, JacketFiles[i].Width);
        EXPECT_EQ(b.Height, JacketFiles[i].Height);
    }
    // An encoder mode without the encoder program falls back to bitmaps.
    settings.SaveOption = JacketAsMpegPs;
    settings.EncoderPath = dir.Path("no-such-encoder");
    EXPECT_EQ(SaveJacketPictures(TestPicture(), chosen, TvNtsc, false, settings, encoder).front(),
              chosen + "/JACKET_P/J00___5L.BMP");
    // An empty picture is refused with an error; it does not give an empty list, which is what a
    // stopped save returns.
    EXPECT_THROW(SaveJacketPictures(TBitmap24(), chosen, TvPal, false, settings, encoder), TFileError);
}

TEST(Jacket, AStoppedSaveTakesBackEveryFileItMade)
{
    const struct {
        const char* Name;
        int StopBefore;      // the file (from 0) before which the stop is asked for; 6: after the last
        bool FolderThere;    // JACKET_P held files of the user's already
        bool Encoded;
        std::vector<std::string> Left;   // in JACKET_P afterwards (none: the folder is gone)
    } cases[] = {
        {"before the first file", 0, false, false, {}},
        {"after two bitmaps in a new folder", 2, false, false, {}},
        {"after two bitmaps in a folder that was there", 2, true, false, {"J00___5L.BMP", "NOTES.TXT"}},
        {"before the first file in a folder that was there", 0, true, false,
         {"J00___5L.BMP", "J00___6L.BMP", "NOTES.TXT"}},
        {"after two encoded files", 2, false, true, {}},
        {"after the last file", 6, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fwtest::TTempDir dir;
        const fs::path folder = fs::path(dir.Path("disc")) / "JACKET_P";
        if (c.FolderThere) {
            // A note of the user's and two files of an earlier save: the first is made again
            // by this save, the other not before the stop.
            fs::create_directories(folder);
            fwtest::WriteFile((folder / "NOTES.TXT").string(), {'n'});
            // One byte is not a bitmap, but only the name matters here: the save overwrites this
            // file, and the stop then removes it.
            fwtest::WriteFile((folder / "J00___6L.BMP").string(), {'o'});
            fwtest::WriteFile((folder / "J00___5L.BMP").string(), {'o'});
        }
        TScriptedEncoder encoder;
        TJacketSettings settings;
        if (c.Encoded) {
            settings.SaveOption = JacketAsMpegPs;
            // Without a program at this path the save would fall back to bitmaps and the encoded
            // case would test nothing new.
            settings.EncoderPath = EncoderScriptPath(dir);
        }
        // The stop is asked before each file and once after the last.
        int asks = 0, announced = 0;
        // With StopBefore 2 the first two questions are answered no and the third yes, so files 0
        // and 1 are made and file 2 is not announced. With 6 all the files are made and only the
        // seventh question, after the last, stops the save.
        const auto made = SaveJacketPictures(
            TestPicture(), dir.Path("disc"), TvPal, true, settings, encoder,
            [&](const std::string&, int32_t, int32_t, int, int) { ++announced; },
            [&] { return ++asks > c.StopBefore; });
        // Files finished before the stop are not returned either, as they have been deleted.
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(announced, c.StopBefore);
        std::vector<std::string> left;
        // With an error code a missing folder gives an empty listing instead of an exception,
        // which is what the cases without a remaining folder need.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            left.push_back(e.path().filename().string());
        // A directory is listed in no set order, while the expected names are in sorted order.
        std::sort(left.begin(), left.end());
        // In the folder that was there, a stop after 6L and 6M also removes the old J00___6L.BMP,
        // which this save had replaced. J00___5L.BMP was not reached and stays, and so does the
        // note.
        EXPECT_EQ(left, c.Left);
        // JACKET_P is removed only if this save created it.
        EXPECT_EQ(fs::exists(folder), c.FolderThere);
    }
}

TEST(Jacket, PicturesLoadFromBmpAndJpegFiles)
{
    fwtest::TTempDir dir;
    SaveBitmap(TestPicture(), dir.Path("p.bmp"));
    SaveJpeg(TestPicture(), dir.Path("p.jpg"));
    fwtest::WriteFile(dir.Path("p.png"), {0x89, 'P', 'N', 'G'});
    // BMP keeps the exact bytes, so the pixels can be compared; JPEG is lossy, so only the width
    // is checked for it.
    EXPECT_EQ(LoadJacketPicture(dir.Path("p.bmp")).Pixels, TestPicture().Pixels);
    EXPECT_EQ(LoadJacketPicture(dir.Path("p.jpg")).Width, 64);
    for (const char* bad : {"p.png", "missing.bmp"})
        EXPECT_THROW(LoadJacketPicture(dir.Path(bad)), TFileError) << bad;
}

TEST(Jacket, EncodedThroughJobsWithAFullSizeBitmapDeletedAfterwards)
{
    fwtest::TTempDir dir;
    TScriptedEncoder encoder;
    TJacketSettings settings;
    settings.SaveOption = JacketAsMpegPs;
    settings.EncoderPath = EncoderScriptPath(dir);
    // NTSC is given, but both sets are asked for, so the six calls still follow the order of the
    // table with the 25 fps files first.
    const auto made = SaveJacketPictures(TestPicture(), dir.Root().string(), TvNtsc, true, settings, encoder);
    ASSERT_EQ(encoder.Calls.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const TJacketFile& f = JacketFiles[i];
        // The table's frame rate tells the two systems apart and selects the bitmap height, the
        // rate code and the source aspect expected below.
        const bool pal = f.FrameRate == 25;
        const auto& c = encoder.Calls[i];
        EXPECT_EQ(made[i], dir.Path(std::string("JACKET_P/J00___") + f.Name));
        EXPECT_EQ(c.Output, made[i]);
        EXPECT_EQ(c.Program, settings.EncoderPath);
        // The job path comes twice: first as the name the program sees for itself, then as its
        // real argument. Comparing Args[0] with itself fixes the repetition and the switches; the
        // next two lines check the path.
        EXPECT_EQ(c.Args, (std::vector<std::string>{c.Args[0], c.Args[0], "/encode", "/close"}));
        EXPECT_EQ(fs::path(c.Args[0]).filename(), "Params.tpr");
        EXPECT_EQ(fs::path(c.Args[0]).parent_path(), c.WorkDir);
        // The intermediate bitmap is full size whatever the target.
        EXPECT_EQ(c.Bitmap.Width, 720);
        EXPECT_EQ(c.Bitmap.Height, pal ? 576 : 480);
        // The bitmap is gone by now, which is why its size was checked on the copy the scripted
        // encoder kept.
        EXPECT_FALSE(fs::exists(c.Source));
        EXPECT_FALSE(fs::exists(c.WorkDir));   // the job and its folder are gone
        const TJobItem& job = c.Job.Entries;
        // The job carries the target size although the bitmap is full size, so scaling down is
        // left to the encoder.
        EXPECT_EQ(Int(job, "Job.MPEG.Video.Width"), f.Width);
        EXPECT_EQ(Int(job, "Job.MPEG.Video.Height"), f.Height);
        EXPECT_EQ(Int(job, "Job.MPEG.Video.FrameRate"), pal ? 3 : 4);
        EXPECT_EQ(Int(job, "Job.MPEG.Video.AspectRatio"), 1);
        EXPECT_EQ(Int(job, "Job.MPEG.Video.CBR_BitRate"), 6000000);
        EXPECT_EQ(FindJobEntry(job, "Job.MPEG.OutputStreamType")->Text, "MPEG_OutputStreamType_System_VideoOnly");
        // The source is described by codes 8 and 12, both of which FillTranscoderForm shows as
        // 4:3.
        EXPECT_EQ(Int(FindJobEntry(job, "Job.SourceList")->Items[0], "Video.AspectRatio"), pal ? 8 : 12);
    }
    // An encoder that makes nothing is reported, not taken as saved.
    encoder.OutputBytes = 0;
    // The status is still 0, so the missing output alone must raise the error. The save above
    // wrote J00___6L.MP2 into this same folder, and that older file must not pass for a new one.
    EXPECT_THROW(SaveJacketPictures(TestPicture(), dir.Root().string(), TvPal, false, settings, encoder), TFileError);
}

TEST(Transcoder, FormForRateAndAspectCodes)
{
    // Rate 3 offers 576 lines and the other rates 480, even those that are refused. A refused
    // aspect still gets a target: 2.21:1 goes to 3, and the unknown code 9 is shown as its number
    // and goes to 2.
    const struct {
        int Rate, Aspect;
        const char* RateText;
        bool RateOk;
        const char* FirstSize;
        const char* AspectText;
        bool AspectOk;
        int Target;
    } cases[] = {
        {3, 8, "25.00 fps", true, "720 x 576", "4:3", true, 2},
        {4, 12, "29.97 fps", true, "720 x 480", "4:3", true, 2},
        {5, 3, "30.00 fps", true, "720 x 480", "16:9", true, 3},
        {3, 6, "25.00 fps", true, "720 x 576", "16:9", true, 3},
        {3, 15, "25.00 fps", true, "720 x 576", "2.21:1", false, 3},
        {3, 1, "25.00 fps", true, "720 x 576", "1:1", false, 2},
        {3, 44, "25.00 fps", true, "720 x 576", "4:3", true, 2},
        {3, 9, "25.00 fps", true, "720 x 576", "9", false, 2},
        {1, 8, "23.98 fps", false, "720 x 480", "4:3", true, 2},
        {8, 8, "60.00 fps", false, "720 x 480", "4:3", true, 2},
        {9, 8, "????? fps", false, "720 x 480", "4:3", true, 2},
    };
    for (const auto& c : cases) {
        TSequenceHeader seq;
        seq.FrameRateCode = static_cast<uint8_t>(c.Rate);
        seq.AspectRatio = static_cast<uint8_t>(c.Aspect);
        // The source stays at 352 x 288 in every case, so the sizes offered must come from the
        // frame rate: rate 4 still gives 720 x 480.
        seq.HorizontalSize = 352;
        seq.VerticalSize = 288;
        const TTranscoderForm f = FillTranscoderForm("/v/clip.m1v", seq);
        const std::string what = std::to_string(c.Rate) + "/" + std::to_string(c.Aspect);
        EXPECT_EQ(f.SaveName, "/v/clip.m2v");
        EXPECT_EQ(f.FrameRateText, c.RateText) << what;
        EXPECT_EQ(f.FrameRateAccepted, c.RateOk) << what;
        ASSERT_EQ(f.FrameSizes.size(), 3u);
        EXPECT_EQ(f.FrameSizes[0], c.FirstSize) << what;
        EXPECT_EQ(f.AspectText, c.AspectText) << what;
        EXPECT_EQ(f.AspectAccepted, c.AspectOk) << what;
        EXPECT_EQ(f.TargetAspect, c.Target) << what;
        // Automatic conversion needs both codes accepted; one refused code is enough to rule it
        // out.
        EXPECT_EQ(f.Automatic(), c.RateOk && c.AspectOk) << what;
    }
    // Rates are held between 1400 and 9800 and rounded to the nearest hundred, halves upwards:
    // 6049 gives 6000 and 6050 gives 6100.
    for (const auto& [given, valid] : std::vector<std::pair<int, int>>{{6000, 6000}, {100, 1400}, {12000, 9800}, {6049, 6000}, {6050, 6100}})
        EXPECT_EQ(ValidTranscodeBitRate(given), valid) << given;
}

TEST(Transcoder, AConversionIsReusedOnlyWhileItsRecordMatchesBothFiles)
{
    // Each case starts from Clip.M1V with a finished conversion Clip.m2v beside it and the index
    // they share, then changes one thing.
    struct TCase {
        const char* Name;
        // Receives the names of the source and of the conversion and alters the files on disk
        // before the lookup is made.
        std::function<void(fwtest::TTempDir&, const std::string& m1v, const std::string& m2v)> Change;
        bool Reused;
    };
    // Moves the time five seconds on from its old value instead of setting it to now, which could
    // equal the recorded time in a quick test. The size stays the same, so only the time can give
    // the change away.
    auto touch = [](const std::string& path) {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    };
    // The cases that rewrite a file also change its length (4 to 5 bytes for the source, 5 to 6
    // for the conversion), so they do not depend on how finely the file system keeps time.
    const TCase cases[] = {
        {"recorded and unchanged", [](auto&, auto&, auto&) {}, true},
        {"no record: a namesake the user made", [](auto&, auto& m1v, auto&) { fs::remove(ConversionRecordName(m1v)); },
         false},
        {"the source grew since", [](auto&, auto& m1v, auto&) { fwtest::WriteFile(m1v, {0, 0, 1, 0xB3, 7}); }, false},
        {"the source was touched", [&](auto&, auto& m1v, auto&) { touch(m1v); }, false},
        {"the conversion was replaced", [](auto&, auto&, auto& m2v) { fwtest::WriteFile(m2v, {0, 0, 1, 0xB3, 1, 2}); },
         false},
        {"the conversion was touched", [&](auto&, auto&, auto& m2v) { touch(m2v); }, false},
        {"the conversion is gone", [](auto&, auto&, auto& m2v) { fs::remove(m2v); }, false},
        {"a damaged record",
         [](auto&, auto& m1v, auto&) { fwtest::WriteFile(ConversionRecordName(m1v), {'[', 0xFF, '\n', 'x', '='}); },
         false},
        {"a record that names the source itself",
         [](auto&, auto& m1v, auto&) { ASSERT_TRUE(WriteConversionRecord(m1v, m1v)); },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fwtest::TTempDir dir;
        const std::string m1v = dir.Path("Clip.M1V"), m2v = dir.Path("Clip.m2v");
        fwtest::WriteFile(m1v, {0, 0, 1, 0xB3});
        fwtest::WriteFile(m2v, {0, 0, 1, 0xB3, 1});
        fwtest::WriteFile(VideoIndexFileName(m1v), {1});
        // Written after both files, because the record holds only while they stay as they are now;
        // writing either of them later would make it stale.
        ASSERT_TRUE(WriteConversionRecord(m1v, m2v));
        c.Change(dir, m1v, m2v);
        // When nothing can be reused the source's own name comes back, not an empty string.
        EXPECT_EQ(ReuseTranscodedVideo(m1v), c.Reused ? m2v : m1v);
    }

    // A conversion written elsewhere is found through its record; the folder of source and
    // conversion may move as a whole.
    fwtest::TTempDir dir;
    fs::create_directory(dir.Path("in"));
    fs::create_directory(dir.Path("out"));
    const std::string m1v = dir.Path("in/a.mpv"), elsewhere = dir.Path("out/a.m2v");
    fwtest::WriteFile(m1v, {0, 0, 1, 0xB3});
    fwtest::WriteFile(elsewhere, {0, 0, 1, 0xB3, 1});
    ASSERT_TRUE(WriteConversionRecord(m1v, elsewhere));
    EXPECT_EQ(ReuseTranscodedVideo(m1v), elsewhere);
    fwtest::WriteFile(dir.Path("in/a.m2v"), {0, 0, 1, 0xB3, 2});
    // Recording a second conversion of the same source replaces the first, so the lookup no longer
    // leads to the "out" folder.
    ASSERT_TRUE(WriteConversionRecord(m1v, dir.Path("in/a.m2v")));
    // A rename keeps sizes and modification times, so the record still matches. The old path
    // in/a.m2v no longer exists, so the conversion has to be found relative to where the source is
    // now.
    fs::rename(dir.Path("in"), dir.Path("moved"));
    EXPECT_EQ(ReuseTranscodedVideo(dir.Path("moved/a.mpv")), dir.Path("moved/a.m2v"));
}

TEST(Transcoder, ANewConversionIsProposedUnderAFreeName)
{
    fwtest::TTempDir dir;
    const std::string m1v = dir.Path("Clip.m1v");
    fwtest::WriteFile(m1v, {0, 0, 1, 0xB3});
    // Each name is first expected as the proposal and then occupied, which pushes the next round
    // on. Numbering starts at 2: Clip.m2v, Clip_2.m2v, Clip_3.m2v.
    for (const char* taken : {"Clip.m2v", "Clip_2.m2v", "Clip_3.m2v"}) {
        SCOPED_TRACE(taken);
        const std::string proposed = FreeConversionName(m1v);
        EXPECT_EQ(proposed, dir.Path(taken));
        fwtest::WriteFile(dir.Path(taken), {1});
    }
    EXPECT_EQ(FreeConversionName(m1v), dir.Path("Clip_4.m2v"));
    // A dangling link is a name in use as well; an MPEG-1 video named .m2v never proposes itself.
    fs::create_symlink(dir.Path("nowhere"), dir.Path("Clip_4.m2v"));
    // fs::exists follows links and reports a dangling one as absent, so a check for free names has
    // to look at the link itself.
    EXPECT_EQ(FreeConversionName(m1v), dir.Path("Clip_5.m2v"));
    const std::string misnamed = dir.Path("old.m2v");
    fwtest::WriteFile(misnamed, {0, 0, 1, 0xB3});
    // Replacing the extension gives the source's own name here; since that file exists, the
    // numbering moves past it.
    EXPECT_EQ(FreeConversionName(misnamed), dir.Path("old_2.m2v"));
}

// Plays the user at the conversion dialog: hands back a prepared choice and either accepts or
// cancels.
class TAnswer : public TTranscoderDialog {
public:
    bool Accept = true;
    TTranscodeChoice Choice;
    // Lets a test tell a refusal made before the dialog from one made after it.
    int Shown = 0;
    // Overwrites the whole choice, so anything the caller filled in beforehand is lost and fields
    // a test leaves alone keep the defaults of TTranscodeChoice.
    bool Execute(const TTranscoderForm&, TTranscodeChoice& choice) override
    {
        ++Shown;
        choice = Choice;
        return Accept;
    }
};

TEST(Transcoder, JobsAndResults)
{
    fwtest::TTempDir dir;
    const std::string source = dir.Path("clip.m1v");
    fwtest::WriteFile(source, {0, 0, 1, 0xB3});
    TSequenceHeader seq;
    seq.FrameRateCode = 3;
    seq.AspectRatio = 3;   // 16:9
    // The first member switches the encoder mode on and the second is the program's path; the
    // refusals below turn each of them off in turn.
    TTranscodeEnvironment env{true, EncoderScriptPath(dir), {}};
    TScriptedEncoder encoder;
    TAnswer dialog;
    std::string output;

    // Full width 16:9 PAL, encoded at once; an old output is replaced.
    fwtest::WriteFile(dir.Path("clip.m2v"), {9, 9});
    // Given in kbit and written to the job in bits per second: 4500 becomes 4500000.
    dialog.Choice.BitRateKbit = 4500;
    ASSERT_TRUE(TranscodeToMpeg2(source, seq, env, dialog, encoder, output));
    // No save name was chosen, so the name is derived from the source.
    EXPECT_EQ(output, dir.Path("clip.m2v"));
    // Completed, the conversion is recorded as coming from its source.
    EXPECT_EQ(ReuseTranscodedVideo(source), output);
    ASSERT_EQ(encoder.Calls.size(), 1u);
    const TJobItem& job = encoder.Calls[0].Job.Entries;
    EXPECT_EQ(Int(job, "Job.MPEG.Video.Width"), 720);
    EXPECT_EQ(Int(job, "Job.MPEG.Video.Height"), 576);
    EXPECT_EQ(Int(job, "Job.MPEG.Video.AspectRatio"), 3);
    EXPECT_EQ(Int(job, "Job.MPEG.Video.CBR_BitRate"), 4500000);
    EXPECT_EQ(FindJobEntry(job, "Job.MPEG.OutputStreamType")->Text, "MPEG_OutputStreamType_VideoOnly");
    // The encoder reads the video itself; unlike a jacket picture, no intermediate file is made.
    EXPECT_EQ(encoder.Calls[0].Source, source);
    EXPECT_EQ(encoder.Calls[0].Args.size(), 4u);
    // The old file had 2 bytes and the scripted encoder writes 100, so the size shows that it was
    // replaced.
    EXPECT_EQ(fwtest::ReadFile(output).size(), 100u);
    EXPECT_FALSE(fs::exists(encoder.Calls[0].WorkDir));

    // Half width is always 4:3; advanced settings open the encoder's window (no /encode).
    dialog.Choice = {};
    dialog.Choice.FrameSize = 2;
    dialog.Choice.AdvancedSettings = true;
    dialog.Choice.SaveName = dir.Path("half.mpv");
    ASSERT_TRUE(TranscodeToMpeg2(source, seq, env, dialog, encoder, output));
    // The chosen name ended in .mpv; the extension is replaced by .m2v.
    EXPECT_EQ(output, dir.Path("half.m2v"));
    EXPECT_EQ(Int(encoder.Calls[1].Job.Entries, "Job.MPEG.Video.Width"), 352);
    // The source is still 16:9 (code 3), so code 2 shows that the frame size overrides its aspect.
    EXPECT_EQ(Int(encoder.Calls[1].Job.Entries, "Job.MPEG.Video.AspectRatio"), 2);
    EXPECT_EQ(encoder.Calls[1].Args.size(), 2u);

    // Refusals: no encoder mode, no encoder, no frame rate, cancelled, empty output, and an
    // output that would replace the source itself.
    dialog.Choice = {};
    // The first three refusals must come before the dialog opens, so the count may not move until
    // the cancelled one.
    const int shownBefore = dialog.Shown;
    EXPECT_FALSE(TranscodeToMpeg2(source, seq, {false, env.EncoderPath, {}}, dialog, encoder, output));
    EXPECT_FALSE(TranscodeToMpeg2(source, seq, {true, dir.Path("missing"), {}}, dialog, encoder, output));
    TSequenceHeader noRate = seq;
    noRate.FrameRateCode = 0;
    EXPECT_FALSE(TranscodeToMpeg2(source, noRate, env, dialog, encoder, output));
    EXPECT_EQ(dialog.Shown, shownBefore);
    dialog.Accept = false;
    EXPECT_FALSE(TranscodeToMpeg2(source, seq, env, dialog, encoder, output));
    // Still the two successful conversions: a cancelled dialog must not start the encoder.
    EXPECT_EQ(encoder.Calls.size(), 2u);
    dialog.Accept = true;
    encoder.OutputBytes = 0;
    // clip.m2v is still there from the first conversion and the status is 0, so neither an older
    // output nor a good exit status may count as success.
    EXPECT_FALSE(TranscodeToMpeg2(source, seq, env, dialog, encoder, output));
    // A caller must not be left with the name of an earlier conversion.
    EXPECT_TRUE(output.empty());
    const std::string misnamed = dir.Path("mpeg1.m2v");
    fwtest::WriteFile(misnamed, {0, 0, 1, 0xB3});
    EXPECT_FALSE(TranscodeToMpeg2(misnamed, seq, env, dialog, encoder, output));
    // An old output is normally replaced; had that been done here, the source would have been
    // lost, so its bytes are compared.
    EXPECT_EQ(fwtest::ReadFile(misnamed), (fwtest::Bytes{0, 0, 1, 0xB3}));
}

} // namespace
