// framewright-cli demux: reports, exit status, output places and the JSON object.

#include <gtest/gtest.h>

#include <filesystem>

#include "PsBuilder.h"
#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Puts the subcommand in front of args and runs the program for dir. The args go on as a piece of
// command line, so each caller puts its paths through Quote. The full-disk test does not come
// through here, because it has to set up a shell around the program first.
TCliRun Cli(const TTempDir& dir, const std::string& args)
{
    return RunCliIn(dir, "demux " + args);
}

// A small program stream with 300 video bytes and 100 bytes in the given private sub-stream. The
// sub-stream decides what a plain run yields: 0x80 ends in result 10 with an .m2v and an .ac3,
// while 0x81 is reported as found but not extracted, which is result 2 and an .m2v alone.
Bytes VobWithAc3(uint8_t subStream)
{
    return TPsBuilder().Pack2().Pes2(0xE0, Payload(300)).Private1(subStream, Payload(100)).End().Data;
}

TEST(DemuxCli, OneFileToABaseOrBesideTheInput)
{
    TTempDir dir;
    WriteFile(dir.Path("movie.vob"), VobWithAc3(0x80));
    auto r = Cli(dir, Quote(dir.Path("movie.vob")) + " -o " + Quote(dir.Path("cut")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The report of a single file ends with a time; the reports of a run over several files,
    // checked in the next test, have none.
    EXPECT_EQ(r.Out, "MPEG2 Video and AC3 Audio files created. [cut] ( 0:00)\n");
    EXPECT_TRUE(r.Err.empty());
    EXPECT_EQ(ReadFile(dir.Path("cut.m2v")), Payload(300));
    EXPECT_EQ(ReadFile(dir.Path("cut.ac3")), Payload(100));

    // Without -o the base is the input's path less its extension, so movie.vob gives movie.m2v and
    // movie.ac3 in the same folder.
    r = Cli(dir, Quote(dir.Path("movie.vob")));
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(fs::exists(dir.Path("movie.m2v")));
    EXPECT_TRUE(fs::exists(dir.Path("movie.ac3")));
}

TEST(DemuxCli, SeveralFilesIntoAFolder)
{
    TTempDir dir;
    fs::create_directory(dir.Path("out"));
    WriteFile(dir.Path("b.vob"), VobWithAc3(0x80));
    WriteFile(dir.Path("a.vob"), VobWithAc3(0x81));
    // Starts with a video start code instead of a pack start code, so it is refused as not being a
    // program stream, whatever its name.
    WriteFile(dir.Path("c.m2v"), {0x00, 0x00, 0x01, 0xB3, 0x16});
    auto r = Cli(dir, "--to " + Quote(dir.Path("out")) + " " + Quote(dir.Path("c.m2v")) + " " +
                          Quote(dir.Path("b.vob")) + " " + Quote(dir.Path("a.vob")));
    // One refused input is enough for status 1, although the other two files were written.
    EXPECT_EQ(r.Status, 1);
    // The inputs were given as c, b, a, yet a is reported before b: files are handled in sorted
    // order, not in the order of the arguments.
    EXPECT_EQ(r.Out, "MPEG2 Video and AC3 stream found [a]\n"
                     "MPEG2 Video and AC3 Audio files created. [b]\n"
                     "2 of 3 files demultiplexed.\n");
    EXPECT_EQ(r.Err, "framewright-cli: " + dir.Path("c.m2v") + " is not a Program Stream File\n");
    for (const char* name : {"out/a.m2v", "out/b.m2v", "out/b.ac3"})
        EXPECT_TRUE(fs::exists(dir.Path(name))) << name;
    EXPECT_FALSE(fs::exists(dir.Path("out/c.m2v")));

    // The outputs of the first run are still in the folder, so this second run needs -y to
    // succeed.
    r = Cli(dir, "--json -y --to " + Quote(dir.Path("out")) + " " + Quote(dir.Path("a.vob")) + " " +
                     Quote(dir.Path("b.vob")));
    EXPECT_EQ(r.Status, 0);
    // Compared as one string, so the order of the keys and the spacing count too. For a.vob the
    // audio path is empty while ac3StreamFound is true: the flag tells what the stream holds, the
    // path what was written. The paths are inserted as they are, which holds only while the
    // temporary folder's name has no character that JSON escapes.
    EXPECT_EQ(r.Out, "{\"files\":[{\"input\":\"" + dir.Path("a.vob") + "\",\"base\":\"" + dir.Path("out/a") +
                         "\",\"result\":2,\"libraryResult\":2,\"report\":\"MPEG2 Video and AC3 stream found [a]\","
                         "\"video\":\"" + dir.Path("out/a.m2v") + "\",\"audio\":\"\","
                         "\"privateStream1Found\":true,\"ac3StreamFound\":true},"
                         "{\"input\":\"" + dir.Path("b.vob") + "\",\"base\":\"" + dir.Path("out/b") +
                         "\",\"result\":10,\"libraryResult\":10,\"report\":\"MPEG2 Video and AC3 Audio files "
                         "created. [b]\",\"video\":\"" + dir.Path("out/b.m2v") + "\",\"audio\":\"" +
                         dir.Path("out/b.ac3") + "\",\"privateStream1Found\":true,\"ac3StreamFound\":true}],"
                         "\"succeeded\":2,\"summary\":\"2 of 2 files demultiplexed.\",\"mp2Path\":false}\n");
}

TEST(DemuxCli, BadArgumentsAndFailures)
{
    TTempDir dir;
    WriteFile(dir.Path("a.vob"), VobWithAc3(0x80));
    WriteFile(dir.Path("enc.vob"), [] {
        TPsBuilder::TPes2 scrambled;
        scrambled.Scrambling = 3;
        return TPsBuilder().Pack2().Pes2(0xE0, Payload(10), scrambled).Data;
    }());
    struct TCase {
        std::string Args;
        std::string Err;
    };
    // Errors in the arguments come first, then errors met with a file. Giving the same input twice
    // still counts as two inputs, so -o is refused.
    const std::vector<TCase> cases = {
        {"", "framewright-cli: usage: framewright-cli demux [-o BASE | --to FOLDER] [-y] [--json] INPUT...\n"},
        {"-o x " + Quote(dir.Path("a.vob")) + " " + Quote(dir.Path("a.vob")),
         "framewright-cli: -o names the outputs of one input; use --to FOLDER for several\n"},
        {"--to " + Quote(dir.Path("nowhere")) + " " + Quote(dir.Path("a.vob")),
         "framewright-cli: Folder " + dir.Path("nowhere") + " does not exist\n"},
        {"--bogus " + Quote(dir.Path("a.vob")), "framewright-cli: unknown option --bogus\n"},
        {Quote(dir.Path("missing.vob")), "framewright-cli: Unable to open file " + dir.Path("missing.vob") + "\n"},
        {Quote(dir.Path("enc.vob")), "framewright-cli: Video Stream is encrypted\n"},
        {Quote(dir.Path("a.vob")) + " -o " + Quote(dir.Path("no/such/dir/x")),
         "framewright-cli: DeMuxing failed (the output files " + dir.Path("no/such/dir/x") +
             ".* cannot be created or written: No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args);
        const auto r = Cli(dir, c.Args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, c.Err);
        // A failed run over one file prints no report and no summary; the reason goes to the error
        // stream alone.
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_FALSE(fs::exists(dir.Path("enc.m2v")));
}

TEST(DemuxCli, AFullDiskFailsTheFileAndLeavesNoOutputs)
{
    TTempDir dir;
    TPsBuilder ps;
    ps.Pack2();
    // Five rounds make 300000 bytes of video, far over the limit set below, but only 5000 bytes of
    // audio, which fit. The missing cut.ac3 at the end therefore shows that an output without a
    // write error of its own is dropped as well.
    for (int i = 0; i < 5; ++i)
        ps.Pes2(0xE0, Payload(60000)).Private1(0x80, Payload(1000));
    WriteFile(dir.Path("big.vob"), ps.Data);
    // Files may not grow past 64 KiB: the video output cannot be written in full.
    int status = 0;
    // Writing past the limit raises SIGXFSZ, which by default kills the process. An ignored signal
    // stays ignored across exec, so the write fails with an error that the program can report. The
    // limit is set in the child shell, after the input has been written, and does not touch the
    // test process. The error stream is joined to the output so that the message ends up in out.
    const std::string out = fwtest::Run("sh -c \"trap '' XFSZ; ulimit -f 64; exec " + Quote(CliPath()) + " demux " +
                                    Quote(dir.Path("big.vob")) + " -o " + Quote(dir.Path("cut")) + "\" 2>&1",
                                &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "framewright-cli: DeMuxing failed (the output files " + dir.Path("cut") +
                       ".* cannot be created or written: the file is larger than the system allows)\n");
    EXPECT_FALSE(fs::exists(dir.Path("cut.m2v")));
    EXPECT_FALSE(fs::exists(dir.Path("cut.ac3")));
}

// An output never replaces an input or another output of the same run, and replaces an existing
// file only with -y.
TEST(DemuxCli, OutputsNeverReplaceInputsOrEachOther)
{
    TTempDir dir;
    for (const char* folder : {"x", "y", "out", "beside"})
        fs::create_directory(dir.Path(folder));
    const Bytes first = VobWithAc3(0x80);
    // Other payload sizes and seeds than in first, so the contents of an output tell which input
    // it came from.
    const Bytes second = TPsBuilder().Pack2().Pes2(0xE0, Payload(77, 5)).Private1(0x80, Payload(33, 6)).End().Data;
    WriteFile(dir.Path("x/movie.vob"), first);
    WriteFile(dir.Path("y/movie.vob"), second);
    WriteFile(dir.Path("beside/a.vob"), first);
    WriteFile(dir.Path("beside/a.m2v"), second); // a program stream under an elementary name
    WriteFile(dir.Path("old.m2v"), {'o', 'l', 'd'});
    // The video payload starts with a sequence header code, which the video-only path for this
    // .mp2 input requires.
    WriteFile(dir.Path("rec.mp2"), TPsBuilder().Pack2().Pes2(0xE0, Bytes{0, 0, 1, 0xB3, 1, 2, 3}).End().Data);

    struct TCase {
        const char* Name;
        std::string Args;
        std::string Err;
    };
    // In the first case x/movie.vob is handled first and takes the names, so y/movie.vob is
    // refused although it was given first. In the second both inputs are refused: each has the
    // base beside/a, whose beside/a.m2v is itself an input. Both cases pass -y, which lifts
    // neither rule.
    const std::vector<TCase> cases = {
        {"same name from two folders", "-y --to " + Quote(dir.Path("out")) + " " + Quote(dir.Path("y/movie.vob")) + " " +
                                           Quote(dir.Path("x/movie.vob")),
         "framewright-cli: Not demultiplexed: " + dir.Path("y/movie.vob") +
             " would get the output names of another file of this run\n"},
        {"output names another input", "-y " + Quote(dir.Path("beside/a.vob")) + " " + Quote(dir.Path("beside/a.m2v")),
         "framewright-cli: Not demultiplexed: an output of " + dir.Path("beside/a.m2v") +
             " would replace an input of this run\n"
             "framewright-cli: Not demultiplexed: an output of " + dir.Path("beside/a.vob") +
             " would replace an input of this run\n"},
        {"existing output", Quote(dir.Path("x/movie.vob")) + " -o " + Quote(dir.Path("old")),
         "framewright-cli: " + dir.Path("old.m2v") + " exists already (use -y to replace it)\n"},
        {"existing output of the video-only path", Quote(dir.Path("rec.mp2")) + " -o " + Quote(dir.Path("old")),
         "framewright-cli: " + dir.Path("old.m2v") + " exists already\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto r = Cli(dir, c.Args);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, c.Err);
    }
    // The first of the two movies went through; the inputs and the old file are as they were.
    EXPECT_EQ(ReadFile(dir.Path("out/movie.m2v")), Payload(300));
    EXPECT_EQ(ReadFile(dir.Path("beside/a.m2v")), second);
    EXPECT_EQ(ReadFile(dir.Path("old.m2v")), (Bytes{'o', 'l', 'd'}));
    // The input of the third case has AC-3 audio, and no old.ac3 stood in the way, yet the refusal
    // over old.m2v keeps the audio from being written too.
    EXPECT_FALSE(fs::exists(dir.Path("old.ac3")));

    // Told to, the command replaces the old file.
    const auto r = Cli(dir, "--overwrite " + Quote(dir.Path("x/movie.vob")) + " -o " + Quote(dir.Path("old")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(dir.Path("old.m2v")), Payload(300));
}

} // namespace

// A VOB as ffmpeg writes it (AC-3 0x80, MPEG audio 0xC0, AC-3 0x81, LPCM 0xA0): --list numbers
// its audio streams in the order first met, and --audio takes those numbers, each track a
// file of its own number.
TEST(DemuxCli, ProgramStreamTracksListedAndTakenByTheirNumbers)
{
    // Two AC-3 tracks with an MPEG audio track between them: the numbers run across all kinds, so
    // the second AC-3 track is audio 3, not 2.
    const std::string input = MakeFixture(
        "vob-four-tracks.vob",
        "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-f lavfi -i sine=frequency=660:sample_rate=48000 -f lavfi -i sine=frequency=990:sample_rate=48000 "
        "-f lavfi -i sine=frequency=220:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a "
        "-c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -c:a:2 ac3 -c:a:3 pcm_dvd -f vob");
    TTempDir dir;
    auto r = Cli(dir, "--list " + Quote(input));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, input + "\n  audio 1  AC-3  0x80\n  audio 2  MPEG audio  0xC0\n  audio 3  AC-3  0x81\n"
                             "  audio 4  LPCM  0xA0\n");
    // Here sub-stream 0x81 is extracted, as t_a3.ac3, whereas a run without --audio only reports
    // it. The extension follows the kind of track: .mpa for MPEG audio and .wav for LPCM.
    r = Cli(dir, "--audio all -o " + Quote(dir.Path("t")) + " " + Quote(input));
    EXPECT_EQ(r.Status, 0) << r.Err;
    for (const char* name : {"t_a1.ac3", "t_a2.mpa", "t_a3.ac3", "t_a4.wav"})
        EXPECT_TRUE(fs::exists(dir.Path(name))) << name << "\n" << r.Out;
}
