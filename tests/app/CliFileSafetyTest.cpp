// framewright-cli on the files around it: outputs never replace inputs, their indexes, each other
// or an existing file unless asked to; inputs that are not files get one clear line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Two seconds at 25 frames give 50 pictures. Closed GOPs of 12 and a scene threshold too high to
// be reached keep the GOP starts regular, so the frame ranges used below mean the same on every
// run.
std::string Video()
{
    return MakeFixture("cli_safety.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 "
                                         "-flags +cgop -sc_threshold 1000000000 -f mpeg2video");
}

std::string Audio()
{
    return MakeFixture("cli_safety.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
}

// Runs the command line; stderr comes back in err.
int Cli(const std::string& args, std::string& err)
{
    return RunCli(args, err);
}

} // namespace

// Each refused command must fail with its own message and leave the six files at stake byte for
// byte as they were. The same kinds of output are then written with permission, which shows that
// the refusals came from the rule and not from a command that cannot work.
TEST(CliFileSafety, OutputsNeverReplaceInputsOrExistingFiles)
{
    TTempDir dir;
    const std::string video = dir.Path("clip.m2v");
    const std::string audio = dir.Path("clip.mp2");
    fs::copy_file(Video(), video);
    fs::copy_file(Audio(), audio);
    std::string err;
    // The indexes exist as the editor leaves them.
    ASSERT_EQ(Cli("index " + Quote(video), err), 0) << err;
    // The two indexes are named differently: the video's replaces the extension (clip.frx), the
    // audio's is appended (clip.mp2.frx). Both names are used as outputs below.
    ASSERT_EQ(Cli("index " + Quote(audio), err), 0) << err;
    // Serves twice: the path sub/../clip.m2v only resolves while this folder exists, and the
    // folder itself is tried as an output.
    fs::create_directory(dir.Path("sub"));
    // Three bytes are no picture or video, so any write shows in the content, and later in the
    // size.
    WriteFile(dir.Path("taken.jpg"), Bytes{'o', 'l', 'd'});
    WriteFile(dir.Path("taken.m2v"), Bytes{'o', 'l', 'd'});
    const std::string cut = "cut --trim ";
    const std::string sources = " " + Quote(video) + " " + Quote(audio) + " 10-20";
    const struct {
        std::string Args;
        const char* Says;
    } refused[] = {
        {"grab " + Quote(video) + " 5 -o " + Quote(video), "would replace the input"},
        {"grab " + Quote(video) + " 5 -o " + Quote(dir.Path("sub/../clip.m2v")), "would replace the input"},
        {"grab " + Quote(video) + " 5 -o " + Quote(dir.Path("clip.frx")), "would replace the input"},
        {"grab " + Quote(video) + " 5 -o " + Quote(dir.Path("taken.jpg")), "already exists"},
        {"grab " + Quote(video) + " 5 -o " + Quote(dir.Path("sub")), "a folder, not a file"},
        {cut + "-o " + Quote(dir.Path("clip.frx")) + sources, "would replace the input"},
        {cut + "-o " + Quote(dir.Path("clip.mp2.frx")) + sources, "would replace the input"},
        // The audio output takes the audio's extension: clip.mp2 itself.
        {cut + "-o " + Quote(dir.Path("clip.mpv")) + sources, "would replace the input"},
        {cut + "-o " + Quote(dir.Path("taken.m2v")) + sources, "already exists"},
    };
    // Read after indexing and before the first refused command, so the comparison covers the
    // indexes too.
    const Bytes videoBytes = ReadFile(video), audioBytes = ReadFile(audio);
    const Bytes videoIndex = ReadFile(dir.Path("clip.frx")), audioIndex = ReadFile(dir.Path("clip.mp2.frx"));
    for (const auto& c : refused) {
        EXPECT_EQ(Cli(c.Args, err), 1) << c.Args;
        EXPECT_NE(err.find(c.Says), std::string::npos) << c.Args << ": " << err;
        // One newline means one line of message: no usage text, and no second error from a later
        // stage.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(ReadFile(video), videoBytes);
    EXPECT_EQ(ReadFile(audio), audioBytes);
    EXPECT_EQ(ReadFile(dir.Path("clip.frx")), videoIndex);
    EXPECT_EQ(ReadFile(dir.Path("clip.mp2.frx")), audioIndex);
    EXPECT_EQ(ReadFile(dir.Path("taken.jpg")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFile(dir.Path("taken.m2v")), (Bytes{'o', 'l', 'd'}));

    // Told to, an existing output is replaced.
    EXPECT_EQ(Cli("grab " + Quote(video) + " 5 -y -o " + Quote(dir.Path("taken.jpg")), err), 0) << err;
    // The old content was 3 bytes, so a size above 100 can only come from a new file.
    EXPECT_GT(fs::file_size(dir.Path("taken.jpg")), 100u);
    // The long spelling of -y. The audio goes to taken.mp2 beside the video, by the extension rule
    // noted above.
    EXPECT_EQ(Cli(cut + "--overwrite -o " + Quote(dir.Path("taken.m2v")) + sources, err), 0) << err;
    EXPECT_GT(fs::file_size(dir.Path("taken.m2v")), 100u);
    // Nothing is left under a temporary name.
    for (const auto& e : fs::directory_iterator(dir.Root()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// Covers pipes, devices, empty files and folders in the places where a command takes an input: the
// main source, the second source and the language file. The message has to name the actual reason.
TEST(CliFileSafety, InputsThatAreNotFilesGetOneClearLine)
{
    TTempDir dir;
    const std::string fifo = dir.Path("pipe.m2v");
    // Opening a pipe for reading blocks until a writer appears, and none ever does here. A command
    // that opened it before looking at its type would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The empty files carry ordinary extensions, so it is their size and not their name that gets
    // them refused.
    WriteFile(dir.Path("empty.m2v"), Bytes{});
    WriteFile(dir.Path("empty.mp2"), Bytes{});
    const std::string video = dir.Path("clip.m2v");
    // A good video, so that in the cases with a second source or a language file only that other
    // argument can be the cause of the failure.
    fs::copy_file(Video(), video);
    const struct {
        std::string Args;
        const char* Says;
    } cases[] = {
        {"index " + Quote(fifo), "not a regular file"},
        {"index /dev/zero", "not a regular file"},
        {"index " + Quote(dir.Path("empty.m2v")), "is empty"},
        {"index " + Quote(dir.Path("empty.mp2")), "is empty"},
        {"index " + Quote(dir.Root().string()), "a folder, not a file"},
        {"grab " + Quote(dir.Root().string()) + " 1", "a folder, not a file"},
        {"info " + Quote(video) + " /dev/zero", "not a regular file"},
        {"info " + Quote(video) + " " + Quote(dir.Root().string()), "a folder, not a file"},
        {"cut --trim -o " + Quote(dir.Path("o.m2v")) + " " + Quote(video) + " " + Quote(fifo) + " 10-20", "not a regular file"},
        {"info --language " + Quote(dir.Path("missing.lng")) + " " + Quote(video), "does not exist"},
        {"info --language /dev/zero " + Quote(video), "not a regular file"},
        {"sanity --language " + Quote(dir.Root().string()) + " " + Quote(video), "a folder, not a file"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(Cli(c.Args, err), 1) << c.Args;
        EXPECT_NE(err.find(c.Says), std::string::npos) << c.Args << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.Args << ": " << err;
    }
    // The cut had a usable video and was refused for its audio, so the check must come before the
    // video output is created.
    EXPECT_FALSE(fs::exists(dir.Path("o.m2v")));
}

namespace {

// Every file below root (links as their targets' bytes), by its path relative to root.
std::map<std::string, Bytes> Snapshot(const fs::path& root)
{
    // Folders are left out, so an empty new folder would not show. An entry that is neither folder
    // nor regular file, such as a dangling link, is kept with no bytes, so that its coming or
    // going still changes the map.
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_directory())
            files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? ReadFile(e.path().string()) : Bytes{};
    }
    return files;
}

// MPEG-1 source for the conversion cases, 25 pictures long. The copies are named .m1v and the
// outputs .m2v.
std::string Mpeg1Video()
{
    return MakeFixture("cli_safety.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1 -c:v mpeg1video -b:v 1150k "
                                         "-g 12 -bf 2 -aspect 4:3 -f mpeg1video");
}

} // namespace

// The commands that had their own rule (or none) keep to the one of cut, demux and grab: an
// output never replaces a file the run reads, however it is named, nor an existing file unless
// -y is given.
TEST(CliFileSafety, NoCommandReplacesItsInputsOrAnExistingFile)
{
    TTempDir dir;
    const std::string video = dir.Path("clip.m2v");
    fs::copy_file(Video(), video);
    // A real video under the index extension: replacing its extension with .frx gives its own name
    // again.
    fs::copy_file(Video(), dir.Path("movie.frx"));
    fs::copy_file(Mpeg1Video(), dir.Path("old.m1v"));
    fs::copy_file(Mpeg1Video(), dir.Path("named.m1v"));
    WriteFile(dir.Path("old.m2v"), Bytes{'o', 'l', 'd'});
    WriteFile(dir.Path("taken.m2v"), Bytes{'o', 'l', 'd'});
    WriteFile(dir.Path("list.txt"), Bytes{'1', '2', '\r', '\n', '2', '4', '\r', '\n'});
    // A second name for the same file. Comparing paths, even resolved ones, cannot tell that they
    // are one, so the command has to compare the files themselves.
    fs::create_hard_link(dir.Path("list.txt"), dir.Path("list-link.txt"));
    const std::string srt = "1\r\n00:00:00,400 --> 00:00:00,800\r\nHello\r\n\r\n"
                            "2\r\n00:00:01,000 --> 00:00:01,400\r\nAgain\r\n\r\n";
    // Subtitle outputs are given as a prefix that _SubLang_1.srt is added to, so the prefix "sub"
    // arrives at this very file, and "link" arrives at it through the symbolic link made next.
    WriteFile(dir.Path("sub_SubLang_1.srt"), Bytes(srt.begin(), srt.end()));
    fs::create_symlink(dir.Path("sub_SubLang_1.srt"), dir.Path("link_SubLang_1.srt"));
    fs::create_symlink(dir.Path("named.m1v"), dir.Path("source-link.m2v"));
    std::string err;
    // Jacket files from an earlier run, one of them the picture of the next.
    ASSERT_EQ(Cli("jacket " + Quote(video) + ":12 --pal -o " + Quote(dir.Root().string()), err), 0) << err;
    const std::string jacket = dir.Path("JACKET_P/J00___6L.BMP");
    ASSERT_TRUE(fs::exists(jacket));
    // A copy is a separate file from the jacket output. Used as the source it meets the "already
    // exists" rule, while the jacket file itself as the source meets the input rule even with -y.
    fs::copy_file(jacket, dir.Path("picture.bmp"));

    fs::create_directory(dir.Path("sub"));
    const std::string chapters = "chapters " + Quote(video) + " --auto 2 ";
    const struct {
        std::string Args;
        const char* Says;
    } refused[] = {
        // A video named like an index would be its own index.
        {"index " + Quote(dir.Path("movie.frx")), "would replace the input"},
        {"index " + Quote(dir.Path("sub/../movie.frx")), "would replace the input"},
        {chapters + "-o " + Quote(video), "would replace the input"},
        {chapters + "-y -o " + Quote(video), "would replace the input"},
        {chapters + "-y --import " + Quote(dir.Path("list.txt")) + " -o " + Quote(dir.Path("list.txt")),
         "would replace the input"},
        {chapters + "-y --import " + Quote(dir.Path("list.txt")) + " -o " + Quote(dir.Path("list-link.txt")),
         "would replace the input"},
        {chapters + "-o " + Quote(dir.Path("list.txt")), "already exists"},
        {"subtitles " + Quote(video) + " -y --import " + Quote(dir.Path("sub_SubLang_1.srt")) + " -o " +
             Quote(dir.Path("sub")),
         "would replace the input"},
        {"subtitles " + Quote(video) + " -y --import " + Quote(dir.Path("sub_SubLang_1.srt")) + " -o " +
             Quote(dir.Path("link")),
         "would replace the input"},
        {"jacket " + Quote(dir.Path("picture.bmp")) + " --pal -o " + Quote(dir.Root().string()), "already exists"},
        {"jacket " + Quote(jacket) + " --pal -y -o " + Quote(dir.Root().string()), "would replace the input"},
        {"transcode " + Quote(dir.Path("named.m1v")) + " -o " + Quote(dir.Path("taken.m2v")), "already exists"},
        {"transcode " + Quote(dir.Path("named.m1v")) + " -o " + Quote(dir.Path("source-link.m2v")) + " -y",
         "would replace the input"},
    };
    // Taken once all setup is done, including the files of the first jacket run, as these belong
    // to the state to be kept.
    const auto before = Snapshot(dir.Root());
    // Several cases give -y and are still refused: the option permits replacing an existing file,
    // not one the run reads.
    for (const auto& c : refused) {
        EXPECT_EQ(Cli(c.Args, err), 1) << c.Args;
        EXPECT_NE(err.find(c.Says), std::string::npos) << c.Args << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.Args << ": " << err;
        // Comparing the whole tree after each case also catches stray or half-written files, and
        // ties them to the command that left them.
        EXPECT_EQ(Snapshot(dir.Root()), before) << c.Args;
    }

    // Told to, the existing outputs are replaced.
    EXPECT_EQ(Cli("jacket " + Quote(dir.Path("picture.bmp")) + " --pal -y -o " + Quote(dir.Root().string()), err), 0)
        << err;
    EXPECT_EQ(Cli("transcode " + Quote(dir.Path("named.m1v")) + " -y -o " + Quote(dir.Path("taken.m2v")), err), 0) << err;
    EXPECT_GT(fs::file_size(dir.Path("taken.m2v")), 1000u);
    // The default name of a conversion is one that is free: the file of the first one stays.
    EXPECT_EQ(Cli("transcode " + Quote(dir.Path("old.m1v")), err), 0) << err;
    EXPECT_EQ(ReadFile(dir.Path("old.m2v")), (Bytes{'o', 'l', 'd'}));
    // old.m2v was taken, so the converted video goes to the name with _2 added.
    EXPECT_GT(fs::file_size(dir.Path("old_2.m2v")), 1000u);
    EXPECT_EQ(Cli(chapters + "-y -o " + Quote(dir.Path("list.txt")), err), 0) << err;
    EXPECT_EQ(ReadFile(dir.Path("list.txt")), (Bytes{'2', '0', '\r', '\n'}));
}
