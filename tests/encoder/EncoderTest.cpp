// The encoder program: settings read from job files, the placement of the source, and encodings
// cross-checked with ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "EncoderFixtures.h"
#include "TestSupport.h"
#include "encoder/EncodeRun.h"
#include "encoder/EncoderSettings.h"
#include "pictures/Bitmap24.h"
#include "pictures/BitmapFile.h"
#include "pictures/EncoderJob.h"

using namespace fw;
using fwtest::Quote;


namespace {

// Tests the encoder at three levels: job bytes turned into settings in memory, RunEncoding called
// in this process, and the built program started on a job file. A job is built, then either parsed
// here or handed to the program through RunJob, and the resulting video is read back with ffprobe
// and ffmpeg to check its format, picture order and likeness to the source. The tests need the
// encoder in FW_BIN_DIR and both ffmpeg tools on the path.
std::string EncoderPath()
{
    return std::string(FW_BIN_DIR) + "/framewright-encode";
}

// Runs the program as the editor starts it; returns the exit status, output in *out.
int RunJob(const std::string& job, std::string* out = nullptr, const std::string& switches = " /encode /close")
{
    int status = 0;
    // The job's path fills both file arguments. Error output is folded into the text, so callers
    // find a message whichever stream it was written to.
    const std::string text = fwtest::Run(Quote(EncoderPath()) + " " + Quote(job) + " " + Quote(job) + switches + " 2>&1", &status);
    if (out)
        *out = text;
    return status;
}

// -count_frames makes ffprobe read the whole stream; without it nb_read_frames has no number. The
// answer is one key=value line per entry, which callers search for substrings.
std::string Probe(const std::string& file, const std::string& entries)
{
    return fwtest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
               " -of default=noprint_wrappers=1 " + Quote(file) + " 2>&1");
}

// The picture types in display order, one letter each.
std::string PictureTypes(const std::string& file)
{
    std::string types = fwtest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                            Quote(file) + " 2>&1");
    // ffprobe prints one line per frame, possibly with separators, so everything but the three
    // type letters is dropped. The index in the string is then the frame's number.
    types.erase(std::remove_if(types.begin(), types.end(), [](char c) { return c != 'I' && c != 'P' && c != 'B'; }),
                types.end());
    return types;
}

// Decodes the whole file and throws the pictures away. Only errors are printed, so an empty string
// means a decode without complaint; -nostdin keeps ffmpeg from reading the test's own input.
std::string DecodeErrors(const std::string& file)
{
    return fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null - 2>&1");
}

// A job in its own private folder, removed with the folder at the end.
struct TJobFolder {
    // The folder is made as the member is initialised and removed by the destructor, so it goes
    // even when a failed ASSERT leaves the test early.
    std::string Job = JobPathIn(MakeJobFolder());
    ~TJobFolder() { RemoveJob(Job); }
};

// Looks at the folder's direct entries only, so callers pass the very folder the output is written
// to.
bool NoPartialFiles(const std::filesystem::path& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".partial-") != std::string::npos)
            return false;
    return true;
}

TEST(EncoderSettings, ReadFromAJobWithUnknownEntriesSkipped)
{
    TJobDocument job;
    std::string error;
    std::vector<uint8_t> bytes = BuildEncoderJob("/in/a.m1v", "/out/a.m2v", 4500, 12, 3, 704, 480, false, false);
    // Entries another writer may add, of every type, among them a list with a nested item; placed
    // before the two closing zero bytes.
    TParamStream extra;
    // A new TParamStream already holds a header. Its size is noted before anything is added, so
    // that only the entries after it are spliced into the job.
    const size_t headerSize = extra.Bytes().size();
    extra.Byte("Job.Future.Byte", -3);
    extra.Word("Job.Future.Word", 1234);
    extra.Dword("Job.Future.Dword", -70000);
    extra.Extended("Job.Future.Extended", 2.5);
    extra.String("Job.Future.String", "text");
    extra.Name("Job.Future.Name", "Symbol");
    extra.Bool("Job.Future.Bool", true);
    extra.Data("Job.Future.Data", {1, 2, 3});
    extra.BeginList("Job.Future.List", 2);
    // The first EndItem closes only this inner item, so the width of 16 that follows still lies in
    // the outer one. A reader that lost count of the depth would take 16 for the job's width
    // instead of 704.
    extra.BeginList("Job.Future.Inner", 0);
    extra.EndItem();
    extra.Word("Job.MPEG.Video.Width", 16);   // inside an item: not the job's width
    extra.EndItem();
    bytes.insert(bytes.end() - 2, extra.Bytes().begin() + static_cast<long>(headerSize), extra.Bytes().end());
    ASSERT_EQ(ParseEncoderJob(bytes, job, error), JobRead) << error;
    TEncoderSettings s;
    ASSERT_TRUE(SettingsFromJob(job, s, error)) << error;
    EXPECT_EQ(s.SourceFileName, "/in/a.m1v");
    EXPECT_EQ(s.OutputFileName, "/out/a.m2v");
    EXPECT_FALSE(s.ProgramStream);
    EXPECT_EQ(s.Width, 704);
    EXPECT_EQ(s.Height, 480);
    EXPECT_EQ(s.FrameRateCode, 4);
    EXPECT_EQ(s.AspectCode, 3);
    EXPECT_EQ(s.SourceAspect, 12);
    // The job was built with 4500 kbit/s; the settings hold bits per second.
    EXPECT_EQ(s.BitRate, 4500000);
    EXPECT_TRUE(s.Interlaced);
    EXPECT_FALSE(s.TopFieldFirst);
    // One I-picture and 5 P-pictures, each with 2 B-pictures, make (1 + 5) * (1 + 2) = 18 frames,
    // the GOP size expected below.
    EXPECT_EQ(s.PFrames, 5);
    EXPECT_EQ(s.BFrames, 2);
    EXPECT_EQ(s.MaxGopFrames, 18);
    EXPECT_EQ(s.GopSize(), 18);
    EXPECT_TRUE(s.ClosedGops);
    EXPECT_EQ(s.Profile, 4);
    EXPECT_EQ(s.Level, 8);
    EXPECT_EQ(s.VideoFormat, 2);
    ASSERT_TRUE(s.HasIntraMatrix && s.HasNonIntraMatrix);
    // Entry 63 is the last of the 64, so a matrix read short or shifted shows up here.
    EXPECT_EQ(s.IntraMatrix[63], 83);
    EXPECT_EQ(s.NonIntraMatrix[63], 33);
    EXPECT_EQ(s.Arrange, ArrangeKeepAspect);
}

TEST(EncoderSettings, JobsThatCannotBeEncodedAreRefused)
{
    const struct {
        const char* What;
        int Width, Height, Rate;
        std::string Source, Output;
    } cases[] = {
        {"no source", 720, 576, 6000, "", "/o.m2v"},
        {"picture too small", 8, 576, 6000, "/i.bmp", "/o.m2v"},
        {"bit rate too low", 720, 576, 50, "/i.bmp", "/o.m2v"},
    };
    for (const auto& c : cases) {
        TJobDocument job;
        std::string error;
        // These jobs must still parse, so that the refusal tested is the one from SettingsFromJob
        // and not one from the reader.
        ASSERT_EQ(ParseEncoderJob(BuildEncoderJob(c.Source, c.Output, c.Rate, 8, 2, c.Width, c.Height, false, true),
                                  job, error),
                  JobRead);
        TEncoderSettings s;
        EXPECT_FALSE(SettingsFromJob(job, s, error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }
}

TEST(EncoderSettings, SourcePlacementKeepsTheAspect)
{
    TEncoderSettings s;
    // The source keeps its shape and the rest is split evenly into bars. 16:9 into 4:3 at 720 x
    // 576 keeps the width and takes 576 * (4/3) / (16/9) = 432 lines, leaving (576 - 432) / 2 = 72
    // above. 4:3 into 16:9 takes 720 * 3/4 = 540 columns, leaving 90 at each side. Centring
    // without scaling gives (720 - 352) / 2 = 184 and (576 - 288) / 2 = 144.
    const struct {
        const char* What;
        int Width, Height, Aspect, Arrange;
        int SrcW, SrcH;
        double SrcAspect;
        TPlacement Expected;
    } cases[] = {
        {"4:3 VCD into 4:3 PAL fills", 720, 576, 2, ArrangeKeepAspect, 352, 288, 4.0 / 3, {0, 0, 720, 576}},
        {"16:9 into 4:3 letterboxed", 720, 576, 2, ArrangeKeepAspect, 720, 576, 16.0 / 9, {0, 72, 720, 432}},
        {"4:3 into 16:9 pillarboxed", 720, 480, 3, ArrangeKeepAspect, 720, 480, 4.0 / 3, {90, 0, 540, 480}},
        {"4:3 into square 176x144", 176, 144, 1, ArrangeKeepAspect, 720, 576, 4.0 / 3, {0, 6, 176, 132}},
        {"square pixels by default", 720, 576, 1, ArrangeKeepAspect, 400, 400, 0, {72, 0, 576, 576}},
        {"stretched", 720, 576, 2, ArrangeStretch, 720, 576, 16.0 / 9, {0, 0, 720, 576}},
        {"centred, not scaled", 720, 576, 2, ArrangeCenter, 352, 288, 4.0 / 3, {184, 144, 352, 288}},
    };
    for (const auto& c : cases) {
        s.Width = c.Width;
        s.Height = c.Height;
        s.AspectCode = c.Aspect;
        s.Arrange = c.Arrange;
        // A source aspect of 0 means that none is known and pixels count as square: 400 x 400
        // becomes 576 x 576, with 72 columns free at each side. The settings object is shared, so
        // every field that the cases vary is set anew before this call.
        const TPlacement p = PlaceSource(s, c.SrcW, c.SrcH, c.SrcAspect);
        EXPECT_EQ(p.X, c.Expected.X) << c.What;
        EXPECT_EQ(p.Y, c.Expected.Y) << c.What;
        EXPECT_EQ(p.Width, c.Expected.Width) << c.What;
        EXPECT_EQ(p.Height, c.Expected.Height) << c.What;
    }
}

// Describes a source clip, the job made for it and the result expected. Name also goes into the
// cached clip's file name and the test's name, so it must be unique and hold only characters
// GoogleTest accepts. SourceGop differs from Gop in both cases, so I-pictures in the right places
// cannot merely follow the source's.
struct TTranscodeCase {
    const char* Name;
    const char* Size;         // the MPEG-1 source: size, rate, seconds, GOP
    const char* SourceRate;
    const char* Seconds;
    int SourceGop;
    int SourceAspect;
    int Width, Height;
    bool Pal;
    int Frames;
    const char* Rate;
    int Gop;
};

// GoogleTest finds this by argument-dependent lookup and uses it in messages; without it a
// parameter would be printed as raw bytes.
void PrintTo(const TTranscodeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class Transcode : public ::testing::TestWithParam<TTranscodeCase> {};

// Takes one source through the whole path, from job file to program to finished stream, then
// checks the stream from outside inwards: decoding, stream properties, picture types, GOP headers
// and last the command line's sanity check.
TEST_P(Transcode, DecodesCleanlyWithTheJobsSizeRateAspectAndGop)
{
    const TTranscodeCase& c = GetParam();
    const std::string source = fwtest::MakeFixture(std::string("enc_") + c.Name + ".m1v",
                                                   Mpeg1ClipArgs(c.Size, c.SourceRate, c.Seconds, c.SourceGop));
    fwtest::TTempDir dir;
    const TJobFolder folder;
    const std::string& job = folder.Job;
    const std::string out = dir.Path("out.m2v");
    ASSERT_GT(WriteEncoderJob(job, source, out, 6000, c.SourceAspect, 2, c.Width, c.Height, false, c.Pal), 0);
    std::string text;
    ASSERT_EQ(RunJob(job, &text), 0) << text;
    EXPECT_NE(text.find("Frame "), std::string::npos) << text;
    EXPECT_TRUE(NoPartialFiles(dir.Root()));
    EXPECT_EQ(DecodeErrors(out), "");
    const std::string probe =
        Probe(out, "stream=codec_name,width,height,r_frame_rate,display_aspect_ratio,field_order,nb_read_frames");
    EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=" + std::to_string(c.Width)), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=" + std::to_string(c.Height)), std::string::npos) << probe;
    EXPECT_NE(probe.find(std::string("r_frame_rate=") + c.Rate), std::string::npos) << probe;
    EXPECT_NE(probe.find("display_aspect_ratio=4:3"), std::string::npos) << probe;
    // Interlaced coding, top field first for PAL jobs, bottom field first for NTSC ones.
    EXPECT_NE(probe.find(c.Pal ? "field_order=tt" : "field_order=bb"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.Frames)), std::string::npos) << probe;
    // An I-picture opens every GOP of the job's length, with two B-pictures between references.
    const std::string types = PictureTypes(out);
    ASSERT_EQ(types.size(), static_cast<size_t>(c.Frames));
    // The comparison works both ways: an I-picture at each multiple of the GOP length and nowhere
    // else. For 60 frames and a GOP of 15 that is 0, 15, 30 and 45. Closed GOPs have no leading
    // B-pictures, so the I-picture comes first in display order too.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i] == 'I', i % c.Gop == 0) << "picture " << i << " of " << types;
    EXPECT_EQ(types.substr(0, 7), "IBBPBBP");
    // Every GOP header carries closed_gop (the job asks for a stream for editing).
    const fwtest::Bytes bytes = fwtest::ReadFile(out);
    int gops = 0;
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB8) {
            ++gops;
            // After the four bytes of the start code come 25 bits of time code, which fill bytes 4
            // to 6 and the top bit of byte 7. The next bit, 0x40, is closed_gop.
            EXPECT_TRUE(bytes[i + 7] & 0x40) << "GOP " << gops;
        }
    // Rounded up, as the last GOP may be short: 66 frames in GOPs of 18 give 83 / 18 = 4, the last
    // with 12 frames.
    EXPECT_EQ(gops, (c.Frames + c.Gop - 1) / c.Gop);
    // Our own DVD compliance check has nothing to say about it.
    int status = -1;
    const std::string sanity = fwtest::Run(Quote(fwtest::CliPath()) + " sanity " + Quote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << sanity;
}

// The frame counts follow from the clip lengths: 2.4 s at 25 fps is 60, and 2.2 s at 30000/1001 is
// 65.9, which gives 66.
INSTANTIATE_TEST_SUITE_P(
    Mpeg1ToDvd, Transcode,
    ::testing::Values(
        TTranscodeCase{"pal", "352x288", "25", "2.4", 12, 8, 720, 576, true, 60, "25/1", 15},
        TTranscodeCase{"ntsc", "352x240", "30000/1001", "2.2", 15, 12, 704, 480, false, 66, "30000/1001", 18}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EncoderProgram, StillPictureAsProgramStream)
{
    fwtest::TTempDir dir;
    TBitmap24 picture(720, 576);
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x) {
            // Three bytes a pixel. The casts wrap, so column 300 stores 44, and the picture
            // becomes repeating ramps rather than a flat area.
            uint8_t* p = picture.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    const std::string bmp = dir.Path("still.BMP");
    SaveBitmap(picture, bmp);
    const TJobFolder folder;
    const std::string& job = folder.Job;
    const std::string out = dir.Path("J00___6S.MP2");
    ASSERT_GT(WriteEncoderJob(job, bmp, out, 6000, 8, 1, 96, 80, true, true), 0);
    std::string text;
    ASSERT_EQ(RunJob(job, &text), 0) << text;
    const std::string probe = fwtest::Run("ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height "
                                  "-of default=noprint_wrappers=1 " + Quote(out) + " 2>&1");
    EXPECT_NE(probe.find("format_name=mpeg"), std::string::npos) << probe;
    // A bare video stream is reported as mpegvideo, which the search for "format_name=mpeg" would
    // match as well. This check tells the program stream from it.
    EXPECT_EQ(probe.find("mpegvideo"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=mpeg2video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=96\nheight=80"), std::string::npos) << probe;
    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_EQ(PictureTypes(out).substr(0, 1), "I");
}

TEST(EncoderProgram, RefusedJobsAndFailedRunsLeaveNoOutput)
{
    fwtest::TTempDir dir;
    const std::string out = dir.Path("out.m2v");
    const std::string job = dir.Path("Params.tpr");
    // The job itself is valid and only its source is missing. The same bytes serve as the last
    // case, cut to 700 for the first, and whole again for the run without /encode.
    const std::vector<uint8_t> good = BuildEncoderJob(dir.Path("missing.m1v"), out, 6000, 8, 2, 720, 576, false, true);
    const struct {
        const char* What;
        std::vector<uint8_t> Bytes;
        const char* Message;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 700), "refused"},
        {"not a job file", std::vector<uint8_t>(100, 'x'), "refused"},
        {"source missing", good, "does not exist"},
    };
    for (const auto& c : cases) {
        fwtest::WriteFile(job, c.Bytes);
        std::string text;
        EXPECT_EQ(RunJob(job, &text), 1) << c.What;
        EXPECT_NE(text.find(c.Message), std::string::npos) << c.What << ": " << text;
        // Checked after each case, since all of them share one folder and one output path.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.What;
        EXPECT_TRUE(NoPartialFiles(dir.Root())) << c.What;
    }
    // Without /encode the settings window would open; without a display that is refused.
    fwtest::WriteFile(job, good);
    int status = 0;
    // QT_QPA_PLATFORM is cleared along with the display variables, because a platform set there
    // could let Qt start without a display and the refusal would not be reached.
    const std::string windowless = fwtest::Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                                   Quote(EncoderPath()) + " " + Quote(job) + " " + Quote(job) + " 2>&1",
                                               &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(windowless.find("/encode"), std::string::npos) << windowless;
    std::string text;
    EXPECT_EQ(RunJob(dir.Path("nothing.tpr"), &text), 1);
    EXPECT_NE(text.find("cannot open"), std::string::npos) << text;
}

TEST(EncoderProgram, CancelledRunLeavesNoOutputAndKeepsAnOldFile)
{
    fwtest::TTempDir dir;
    const std::string source = PalVcdClip();
    TEncoderSettings s;
    s.SourceFileName = source;
    s.OutputFileName = dir.Path("out.m2v");
    fwtest::WriteFile(s.OutputFileName, {1, 2, 3});
    // The callback returns false once 10 pictures are done, which stops the run well inside the
    // clip's 60 frames. The three bytes already under the output's name must survive, so an
    // unfinished encoding may not touch that file.
    const TEncodeOutcome r = RunEncoding(s, [](int64_t done, int64_t) { return done < 10; });
    EXPECT_EQ(r.Result, EncodeCancelled);
    EXPECT_EQ(fwtest::ReadFile(s.OutputFileName), (fwtest::Bytes{1, 2, 3}));
    EXPECT_TRUE(NoPartialFiles(dir.Root()));
    // The settings are reused with a folder that does not exist; this must come back as an output
    // failure.
    s.OutputFileName = dir.Path("no/such/folder/out.m2v");
    EXPECT_EQ(RunEncoding(s).Result, EncodeOutputFailed);
    const std::string own = dir.Path("own.m1v");
    std::filesystem::copy_file(source, own);
    const fwtest::Bytes before = fwtest::ReadFile(own);
    // Source and output are now one file. The run has to fail without writing to it, since opening
    // it for output would destroy the source; the bytes read beforehand prove that it was left
    // alone.
    s.SourceFileName = s.OutputFileName = own;
    EXPECT_EQ(RunEncoding(s).Result, EncodeOutputFailed);
    EXPECT_EQ(fwtest::ReadFile(own), before);
}

} // namespace

namespace {

// The per-frame PSNR of encoded against source (scaled to its size), source starting shift frames
// later; one value a frame of the encoded video.
std::vector<double> FramePsnr(const std::string& encoded, const std::string& source, int shift, const fwtest::TTempDir& dir)
{
    // The shift is part of the name, so the two measurements of one test keep separate logs.
    const std::string stats = dir.Path("psnr-" + std::to_string(shift) + ".log");
    // trim drops the first shift frames of the source and setpts starts its clock at zero again,
    // so encoded frame i is compared with source frame i + shift. scale2ref brings the source to
    // the encoded size, which psnr needs.
    fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(encoded) + " -i " + Quote(source) + " -lavfi \"[1:v]trim=start_frame=" +
                std::to_string(shift) + ",setpts=PTS-STARTPTS[s];[s][0:v]scale2ref=flags=bicubic[r][e];[e][r]psnr=stats_file=" +
                stats + "\" -f null - 2>&1");
    std::vector<double> out;
    std::istringstream lines([&] {
        const fwtest::Bytes b = fwtest::ReadFile(stats);
        return std::string(b.begin(), b.end());
    }());
    for (std::string line; std::getline(lines, line);) {
        // The label is 9 characters long, so the value starts at at + 9. Identical pictures are
        // logged as "inf", which is stored as 99 to keep the comparisons plain; lines without the
        // label are skipped.
        const auto at = line.find("psnr_avg:");
        if (at != std::string::npos)
            out.push_back(line.compare(at + 9, 3, "inf") == 0 ? 99.0 : std::stod(line.substr(at + 9)));
    }
    return out;
}

} // namespace

TEST(EncoderProgram, EveryPictureIsEncodedOnceInItsPlaceAndCounted)
{
    // Decoding and scaling run ahead of the encoder: what it encodes must still be each source
    // picture once, in order, and the progress must count each one as it is encoded.
    fwtest::TTempDir dir;
    const std::string source = PalVcdClip();
    TEncoderSettings s;
    s.SourceFileName = source;
    s.OutputFileName = dir.Path("out.m2v");
    std::vector<int64_t> counted;
    const TEncodeOutcome r = RunEncoding(s, [&](int64_t done, int64_t) {
        counted.push_back(done);
        return true;
    });
    ASSERT_EQ(r.Result, EncodeDone) << r.Error;
    EXPECT_EQ(r.Frames, 60);
    // One call per picture is required, counting from 1 to 60 without gaps or repeats.
    ASSERT_EQ(counted.size(), 60u);
    for (size_t i = 0; i < counted.size(); ++i)
        EXPECT_EQ(counted[i], static_cast<int64_t>(i + 1));
    const std::vector<double> same = FramePsnr(s.OutputFileName, source, 0, dir);
    // With one frame trimmed, the source has 59 left, hence the lower bound of 59 for this list
    // below.
    const std::vector<double> shifted = FramePsnr(s.OutputFileName, source, 1, dir);
    ASSERT_EQ(same.size(), 60u);
    ASSERT_GE(shifted.size(), 59u);
    // Stops one short, at frame 58, because the last frame has no source picture after it to
    // compare with. The margin of 3 dB means about half the squared error of the neighbouring
    // picture.
    for (size_t i = 0; i + 1 < same.size(); ++i) {
        EXPECT_GT(same[i], 25.0) << "frame " << i;
        // A picture a frame out of place matches its neighbour better than its own source.
        EXPECT_GT(same[i], shifted[i] + 3.0) << "frame " << i;
    }
}
