// framewright-cli info and sanity, as a script would use them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "TestSupport.h"

using namespace fwtest;

namespace {

// Runs the tool through a shell with its standard error sent to a file, so the returned text is
// standard output alone. The arguments go into the command line as they are, so callers must quote
// every path. When err is given it is replaced whole, so nothing of an earlier call stays in it;
// when it is null the error text is dropped.
std::string Cli(const std::string& args, int* status, std::string* err = nullptr)
{
    TTempDir errDir;
    const std::string errFile = errDir.Path("err.txt");
    const std::string out = Run(Quote(CliPath()) + " " + args + " 2>" + Quote(errFile), status);
    if (err) {
        const Bytes bytes = ReadFile(errFile);
        *err = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

// The huge scene-change threshold keeps the encoder from inserting extra I-frames at picture
// changes. GOP length then follows from -g alone, which the frame and GOP counts expected below
// rely on. The string ends with the output format, so it must come last in a fixture's options.
const std::string Dvd = "-c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 -sc_threshold 1000000000 -an "
                        "-f mpeg2video";

// Gives a fixture a fixed name in the test's own folder, because the commands print file names and
// may put files beside their input. copy_file refuses an existing target, so a name can be used
// only once per folder.
std::string Copy(const std::string& fixture, const TTempDir& dir, const std::string& name)
{
    std::filesystem::copy_file(fixture, dir.Path(name));
    return dir.Path(name);
}

} // namespace

TEST(CliInfo, ParametersWarningBitsAndIFrames)
{
    TTempDir dir;
    const std::string video = Copy(MakeFixture("cli-info-pal.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 36 "
                                                                    "-aspect 4:3 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " +
                                                                        Dvd),
                                   dir, "movie.m2v");
    const std::string audio = Copy(
        MakeFixture("cli-info.mp2", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a mp2 -b:a 224k"), dir,
        "movie.mpa");
    int status = -1;
    const std::string out = Cli("info " + Quote(video) + " " + Quote(audio), &status);
    EXPECT_EQ(status, 0);
    // Each text carries its closing newline, so a value with anything after it does not match. The
    // order of the lines is not checked.
    for (const char* line : {"Video = movie.m2v\n", "     Size = 720x576\n", "     Frames = 36 (0 ... 35)\n",
                             "     First GOP = 12: IPPPPPPPPPPP (3 GOPs)\n", "Audio = movie.mpa\n",
                             "     Format = MPEG1 Layer 2\n", "WarningFlags = 0x00000000\n", "FirstIFrame = 0\n",
                             "LastIFrame = 24\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;

    const std::string json = Cli("info --json " + Quote(video), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(json.find("{\"row\":3,\"label\":\"     Aspect Ratio\",\"value\":\"4:3\"}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"warningFlags\":\"0x00000000\""), std::string::npos);
    EXPECT_NE(json.find("\"lastIFrame\":24"), std::string::npos);

    // Another language file gives other labels.
    const std::string lng = dir.Path("Test.lng");
    // Only Item0 is defined, the label of the first row, which is "Video" without this file.
    const std::string text = "[Language.ProjectParametersGrid.Strings]\r\nItem0=Bild\r\n";
    WriteFile(lng, Bytes(text.begin(), text.end()));
    EXPECT_NE(Cli("info --language " + Quote(lng) + " " + Quote(video), &status).find("Bild = movie.m2v\n"),
              std::string::npos);
}

TEST(CliSanity, ExitStatusFollowsTheFindings)
{
    TTempDir dir;
    // -target pal-dvd also selects a DVD program stream as output, so the later -f mpeg2video is
    // needed to get a bare video stream.
    const std::string good = MakeFixture("cli-sanity-good.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 30 "
                                                                 "-target pal-dvd -aspect 4:3 -flags +ilme+ildct -top 1 "
                                                                 "-an -f mpeg2video");
    // 40 frames at -g 20 make two GOPs of 20, both above the PAL limit of 15, hence "2 GOPs" in
    // the expected report.
    const std::string longGops = MakeFixture("cli-sanity-long.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 40 "
                                                                     "-aspect 4:3 -g 20 -bf 0 -flags +ilme+ildct+cgop "
                                                                     "-top 1 " +
                                                                         Dvd);
    int status = -1;
    // A video without findings prints nothing at all and exits with 0.
    EXPECT_EQ(Cli("sanity " + Quote(Copy(good, dir, "good.m2v")), &status), "");
    EXPECT_EQ(status, 0);
    // Status 2 means the check ran and found something; status 1, in the cases further down, means
    // the command itself failed.
    const std::string out = Cli("sanity " + Quote(Copy(longGops, dir, "long.m2v")), &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "Error: GOP Length exceeds maximum - 2 GOPs\n    Max 15 for PAL\n    Max 18 for NTSC\n"
                   "    Remedy: Re-encode with shorter GOPs\n");
    // Reads the copy made for the text report, since copying to the same name again would throw.
    const std::string json = Cli("sanity --json " + Quote(dir.Path("long.m2v")), &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(json.find("\"findings\":[{\"bit\":\"0x00000008\",\"key\":\"WarnUser14\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"key\":\"WarnUser14c\",\"text\":\"Remedy: Re-encode with shorter GOPs\",\"icon\":2}"),
              std::string::npos);

    std::string err;
    // An MPEG audio header starts with eleven set bits, which a run of 0x20 bytes cannot contain.
    WriteFile(dir.Path("noise.mpa"), Bytes(2000, 0x20));
    const std::string mpeg1Fixture = MakeFixture(
        "cli-mpeg1.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 12 -aspect 4:3 -c:v mpeg1video "
                         "-f mpeg1video");
    const std::string mpeg1 = Copy(mpeg1Fixture, dir, "vcd.m1v");
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"sanity " + Quote(dir.Path("missing.m2v")), "does not exist"},
        {"sanity " + Quote(dir.Path("noise.mpa")), "not an MPEG video elementary stream"},
        {"info " + Quote(dir.Path("good.m2v")) + " " + Quote(dir.Path("noise.mpa")), "Corrupt audio header"},
        {"info " + Quote(dir.Path("good.m2v")) + " " + Quote(dir.Path("gone.wav")), "does not exist"},
        {"info", "usage"},
        // Editing MPEG-1 needs its conversion, which only the transcode command makes.
        {"chapters " + Quote(mpeg1) + " --auto 2", "is MPEG-1 video"},
        {"cut --scenes -o " + Quote(dir.Path("cut.m2v")) + " " + Quote(mpeg1) + " 2-8", "is MPEG-1 video"},
    };
    for (const auto& c : cases) {
        // Only the status and the error text matter here, so standard output is ignored.
        Cli(c.args, &status, &err);
        EXPECT_EQ(status, 1) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    }
    // Checked after the loop, so it covers both the chapters and the cut case.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("vcd.frx"))) << "no index is left of the MPEG-1 video";
}

TEST(CliInfo, ReadingCommandsAnalyseMpeg1AsItIs)
{
    // A VCD-like MPEG-1 stream with B pictures, beside an unrelated MPEG-2 stream of the same name:
    // the commands that only read describe the MPEG-1 file itself, frame by frame.
    TTempDir dir;
    const std::string mpeg1 = Copy(MakeFixture("cli-mpeg1-ibbp.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 30 "
                                                                    "-c:v mpeg1video -b:v 1150k -g 12 -bf 2 -aspect 4:3 "
                                                                    "-f mpeg1video"),
                                   dir, "vcd.m1v");
    // The neighbour differs in size (720x576) and length (24 frames), so a command that picked it
    // up instead would fail the checks for 352x288 and 30 frames.
    Copy(MakeFixture("cli-good.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 24 -g 12 -bf 2 " + Dvd), dir,
         "vcd.m2v");
    std::string types;
    // Run needs its namespace here: inside a test body the plain name finds the member Run of the
    // googletest base class first. Keeping just the three letters drops separators and line ends
    // from the ffprobe output.
    for (char c : fwtest::Run("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + Quote(mpeg1))) {
        if (c == 'I' || c == 'P' || c == 'B')
            types += c;
    }
    // Stops here if ffprobe gave nothing useful, as the comparison below would then prove little.
    ASSERT_EQ(types.size(), 30u);

    int status = -1;
    std::string err;
    const std::string frames = Cli("frames " + Quote(mpeg1), &status, &err);
    ASSERT_EQ(status, 0) << err;
    std::string listed;
    std::istringstream lines(frames);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long long n = -1, offset = -1;
        // Stays '?' when a line does not start with a number, which makes the comparison with
        // ffprobe's types fail.
        char type = '?';
        fields >> n >> type >> offset;
        // The count of types gathered so far is the number this line must carry: 0 for the first,
        // then 1, with no gap or repeat.
        EXPECT_EQ(n, static_cast<long long>(listed.size())) << line;
        listed += type;
    }
    EXPECT_EQ(listed, types);

    struct Case {
        std::string args;
        std::vector<std::string> says;
    };
    // -g 12 with -bf 2 gives one I, three P and eight B pictures, the twelve letters of the
    // expected structure.
    const Case cases[] = {
        {"index --json " + Quote(mpeg1), {"\"frames\":30", "\"mpeg2\":false", "\"gopStructure\":\"IBBPBBPBBPBB\""}},
        {"index --rebuild " + Quote(mpeg1), {"Frames: 30", "Index: built"}},
        {"info " + Quote(mpeg1), {"Size = 352x288", "Frames = 30 (0 ... 29)", "FirstIFrame = 0"}},
    };
    for (const Case& c : cases) {
        const std::string out = Cli(c.args, &status, &err);
        EXPECT_EQ(status, 0) << c.args << ": " << err;
        for (const std::string& text : c.says)
            EXPECT_NE(out.find(text), std::string::npos) << c.args << ": " << out;
    }
}

TEST(CliOptions, HelpForEveryCommandVersionAndMissingValues)
{
    int status = -1;
    std::string err;
    EXPECT_EQ(Cli("--version", &status), "framewright-cli 0.1\n");
    EXPECT_EQ(status, 0);
    // Every command the overall help lists answers --help with its own usage.
    const std::string help = Cli("help", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> commands;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // A command line has exactly two leading spaces; deeper indented ones are skipped. The
        // name runs to the next space: for "  cut ..." that space is at 5, so 5 - 2 = 3 letters
        // are taken. Without a space the rest of the line is taken.
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // Without this fixed list, a changed help layout could leave commands empty and the loop below
    // would pass without testing anything.
    for (const char* command : {"index", "frames", "info", "sanity", "cut", "grab", "black", "demux", "chapters",
                                "subtitles", "transcode", "jacket", "dvd"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command << "\n" << help;
    // Goes over the names found in the help, so a newly listed command is tested without an edit
    // here.
    for (const std::string& command : commands) {
        const std::string out = Cli(command + " --help", &status);
        EXPECT_EQ(status, 0) << command;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(out.rfind("usage: framewright-cli " + command, 0), 0u) << out;
        EXPECT_EQ(Cli(command + " --version", &status), "framewright-cli 0.1\n") << command;
        EXPECT_EQ(status, 0) << command;
    }
    // In the first two cases the option is the last argument, so no value follows it.
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"demux -o", "option -o needs a value"},
        {"info --json --language", "option --language needs a value"},
        {"sanity --json --bogus x.m2v", "unknown option --bogus"},
        {"info -- --json", "does not exist"},   // after "--" every argument is a name
    };
    for (const auto& c : cases) {
        Cli(c.args, &status, &err);
        EXPECT_EQ(status, 1) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    }
}
