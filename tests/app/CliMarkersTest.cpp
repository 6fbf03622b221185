// framewright-cli chapters and subtitles, as a script would use them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"

using namespace fwtest;

namespace {

// Both streams come back as one text, because refusals and results are compared together.
std::string Cli(const std::string& args, int* status)
{
    return Run(Quote(CliPath()) + " " + args + " 2>&1", status);
}

// Eight seconds of DVD video: a program stream for dvdauthor and its video elementary stream.
std::string DvdVideo(const TTempDir& dir)
{
    // 200 frames at 25 a second, with an I-frame every 12. The elementary stream is copied out
    // without encoding again, so frame numbers and times found in it also hold for the program
    // stream.
    const std::string mpg = MakeFixture("markers-dvd.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 8 "
                                                           "-target pal-dvd -g 12 -bf 2 -aspect 16:9 -an");
    const std::string video = dir.Path("film.m2v");
    int status = -1;
    Run("ffmpeg -v error -i " + Quote(mpg) + " -c copy -f mpeg2video " + Quote(video), &status);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(status, 0);
    return video;
}

// Binary mode keeps the CR LF line ends that the tests compare. A file that cannot be opened gives
// an empty string.
std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(CliMarkers, ChaptersPlacedSavedAndImported)
{
    TTempDir dir;
    const std::string video = DvdVideo(dir);
    const std::string list = dir.Path("chapters.txt");
    int status = -1;
    // Automatic and manual positions are merged in frame order. Frame 61 lies just behind the
    // I-frame 60, and 9999 is far past the 200 frames; both are refused without failing the
    // command.
    const std::string out =
        Cli("chapters " + Quote(video) + " --auto 3 --at 60 --at 61 --at 9999 -o " + Quote(list) + " --pictures", &status);
    ASSERT_EQ(status, 0) << out;
    // 8 s, two steps: Round((8 div 2) x 25 x 2 / 3) = 67, the nearest I-frames 72 and 132.
    EXPECT_EQ(out, "1 0 0:00:00:00\n2 60 0:00:02:10\n3 72 0:00:02:22\n4 132 0:00:05:07\n"
                   "Refused --at 61: not an I-frame\nRefused --at 9999: not a frame of the video\n"
                   "Chapter list saved as " + list + " with 4 pictures\n");
    // Frame 0 is a chapter but is not written, so four chapters give three lines.
    EXPECT_EQ(Text(list), "60\r\n72\r\n132\r\n");
    // Pictures are numbered like the chapters; the first and the last stand for all four.
    for (const char* p : {"film_01.jpg", "film_04.jpg"}) {
        const std::string size =
            fwtest::Run("ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x " + Quote(dir.Path(p)));
        EXPECT_EQ(size, "960x540\n") << p;
    }

    // The list imported again gives the same chapters; an existing list is not overwritten.
    const std::string again = Cli("chapters " + Quote(video) + " --import " + Quote(list) + " --json", &status);
    ASSERT_EQ(status, 0) << again;
    // Chapter 1 at frame 0 is back although the list does not contain it.
    EXPECT_NE(again.find("\"chapters\":[{\"number\":1,\"frame\":0,\"timeCode\":\"0:00:00:00\"},{\"number\":2,\"frame\":60,"),
              std::string::npos)
        << again;
    EXPECT_NE(again.find("{\"number\":4,\"frame\":132,"), std::string::npos) << again;
    // A different position is asked for, so that an overwritten list would show in its text.
    const std::string refused = Cli("chapters " + Quote(video) + " --at 12 -o " + Quote(list), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("exists"), std::string::npos) << refused;
    EXPECT_EQ(Text(list), "60\r\n72\r\n132\r\n");
    Cli("chapters " + Quote(video) + " --at 12 -y -o " + Quote(list), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Text(list), "12\r\n");

    // The video opens as in the editor, with the audio of the same name: no chapter after its end.
    std::filesystem::copy_file(
        MakeFixture("markers-two-seconds.mpa", "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 -c:a mp2 -f mp2"),
        dir.Path("film.mpa"));
    // The audio is not named on the command line; film.mpa is found by its name. Two seconds are
    // 50 frames, so 12 is accepted and 60 refused. The file is copied only now, as it would have
    // limited the chapters above.
    const std::string shortAudio = Cli("chapters " + Quote(video) + " --at 12 --at 60", &status);
    ASSERT_EQ(status, 0) << shortAudio;
    EXPECT_EQ(shortAudio, "1 0 0:00:00:00\n2 12 0:00:00:12\nRefused --at 60: after the end of the audio\n");
}

TEST(CliMarkers, DvdauthorTakesTheChapterTimes)
{
    TTempDir dir;
    const std::string video = DvdVideo(dir);
    int status = -1;
    std::string times = Cli("chapters " + Quote(video) + " --auto 4 --dvdauthor", &status);
    ASSERT_EQ(status, 0) << times;
    // Keeps the last line only. The search starts before the final line break and so finds the one
    // that ends the line before; the final break is then removed.
    times = times.substr(times.rfind('\n', times.size() - 2) + 1);
    times.pop_back();
    // 8 s, three steps of Round((8 div 3) x 25 x 3 / 4) = 38 frames: the I-frames 36, 72, 108.
    EXPECT_EQ(times, "0:00:00.000,0:00:01.440,0:00:02.880,0:00:04.320");
    // DvdVideo has already made the fixture of this name, so no encoder options are given.
    const std::string mpg = MakeFixture("markers-dvd.mpg", "");
    const std::string dvd = dir.Path("dvd");
    // The first run writes the titles with their chapters, the second the disc's table of
    // contents. The second starts only if the first succeeded, and the log holds both.
    const std::string log = fwtest::Run("VIDEO_FORMAT=PAL dvdauthor -o " + Quote(dvd) + " -t -c " + Quote(times) + " -f " +
                                    Quote(mpg) + " 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " + Quote(dvd) + " -T 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << log;
    size_t chapters = 0;
    // Counts how often the text occurs; each search starts one character after the last match.
    for (size_t at = log.find("CHAPTERS: "); at != std::string::npos; at = log.find("CHAPTERS: ", at + 1))
        ++chapters;
    EXPECT_EQ(chapters, 4u) << log;
}

// At 25 frames a second, 2 to 3 seconds become frames 50 to 75, and 5 to 6 seconds become 125 to
// 150.
TEST(CliMarkers, SubtitlesReadAndWrittenBack)
{
    TTempDir dir;
    const std::string video = DvdVideo(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it.
    std::ofstream(dir.Path("s_1.srt"), std::ios::binary)
        << "1\r\n00:00:00,000 --> 00:00:01,000\r\nover the chapter\r\n\r\n"
           "2\r\n00:00:02,000 --> 00:00:03,000\r\nHello\r\nworld\r\n\r\n"
           "3\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n\r\n";
    // Only s_1.srt is named on the command line; this one is found through its number. Its single
    // entry has the times of "Hello" and becomes that subtitle's second text.
    std::ofstream(dir.Path("s_2.srt"), std::ios::binary) << "1\r\n00:00:02,000 --> 00:00:03,000\r\nHallo\r\n\r\n";
    int status = -1;
    const std::string out = Cli("subtitles " + Quote(video) + " --import " + Quote(dir.Path("s_1.srt")) + " -o " +
                                    Quote(dir.Path("out")),
                                &status);
    ASSERT_EQ(status, 0) << out;
    // The entry over the chapter at frame 0 is refused, and the remaining two are numbered from 1
    // again.
    EXPECT_NE(out.find("1 50 75 \"Hello\\nworld\" \"Hallo\"\n2 125 150 \"Bye\" \"\"\nRefused entry 1:"), std::string::npos)
        << out;
    // "Bye" has no second text, so the second language's file leaves it out.
    EXPECT_EQ(Text(dir.Path("out_SubLang_2.srt")), "1\r\n00:00:02,000 --> 00:00:03,000\r\nHallo\r\n\r\n");
    EXPECT_EQ(Text(dir.Path("out_SubLang_1.srt")),
              "1\r\n00:00:02,000 --> 00:00:03,000\r\nHello\r\nworld\r\n\r\n2\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n\r\n");
    // The files written read back to the same subtitles.
    const std::string back = Cli("subtitles " + Quote(video) + " --import " + Quote(dir.Path("out_SubLang_1.srt")) +
                                     " --json",
                                 &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(back.find("\"subtitles\":[{\"number\":1,\"firstFrame\":50,\"lastFrame\":75,\"text1\":\"Hello\\r\\nworld\","
                        "\"text2\":\"Hallo\"},{\"number\":2,\"firstFrame\":125,\"lastFrame\":150,\"text1\":\"Bye\",\"text2\":\"\"}]"),
              std::string::npos)
        << back;

    // The arrow in the second line lacks a dash, and the message must name that line.
    std::ofstream(dir.Path("bad.srt"), std::ios::binary) << "1\r\n00:00:02,000 -> 00:00:03,000\r\nx\r\n";
    const std::string bad = Cli("subtitles " + Quote(video) + " --import " + Quote(dir.Path("bad.srt")), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(bad.find("Line 2"), std::string::npos) << bad;
    // The outputs of the first import are still there, so the same command now fails.
    const std::string again = Cli("subtitles " + Quote(video) + " --import " + Quote(dir.Path("s_1.srt")) + " -o " +
                                      Quote(dir.Path("out")),
                                  &status);
    EXPECT_EQ(status, 1) << "existing outputs are not overwritten without -y";
}
