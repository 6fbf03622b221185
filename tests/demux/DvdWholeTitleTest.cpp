// Whole DVD titles through framewright-cli demux --title: the title's cells read in order over all
// of its VOB files give one video and one file per chosen audio track, named by number and the
// IFO's language, equal to ffmpeg's stream copy of the title as one file; the chapters are the
// first frames of its parts.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

constexpr size_t Sector = 2048;

// A six-second PAL title with three AC-3 tracks (English, German, French) and chapters at 0, 2 and
// 4 seconds (at GOP starts, where dvdauthor puts them), authored by dvdauthor; the folder, cached.
std::string AuthoredTitle()
{
    return MakeDvdFixture("dvd-three-tracks-g10", [](const TTempDir&) {
        const std::string mpg = MakeFixture(
            "dvd-three-tracks-g10.mpg",
            "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i "
            "sine=frequency=660:sample_rate=48000 -f lavfi -i sine=frequency=990:sample_rate=48000 -t 6 -map 0:v -map 1:a "
            "-map 2:a -map 3:a -target pal-dvd -g 10 -c:a ac3 -aspect 4:3");
        return "export VIDEO_FORMAT=PAL && dvdauthor -o dvd -t -a ac3+en,ac3+de,ac3+fr -c 0,2,4 -f " + Quote(mpg) +
               " && dvdauthor -o dvd -T";
    });
}

} // namespace

TEST(DvdWholeTitle, TitleOverTwoVobFilesAsOneWithTheTracksChosen)
{
    TTempDir dir;
    // The title's VOB split in two at a sector in its middle, as a title is split where a file
    // reaches its size.
    fs::copy(AuthoredTitle(), dir.Path("disc"), fs::copy_options::recursive);
    const std::string vobName = dir.Path("disc/VIDEO_TS/VTS_01_1.VOB");
    const Bytes vob = ReadFile(vobName);
    ASSERT_EQ(vob.size() % Sector, 0u);
    const size_t split = (vob.size() / Sector / 2) * Sector;
    WriteFile(dir.Path("whole.vob"), vob);
    WriteFile(vobName, Bytes(vob.begin(), vob.begin() + static_cast<long>(split)));
    WriteFile(dir.Path("disc/VIDEO_TS/VTS_01_2.VOB"), Bytes(vob.begin() + static_cast<long>(split), vob.end()));

    const Bytes video = FfmpegCopy(dir, dir.Path("whole.vob"), 0x1E0, "mpeg2video");
    const std::map<std::string, Bytes> tracks = {{"_a1_en.ac3", FfmpegCopy(dir, dir.Path("whole.vob"), 0x80, "ac3")},
                                                 {"_a2_de.ac3", FfmpegCopy(dir, dir.Path("whole.vob"), 0x81, "ac3")},
                                                 {"_a3_fr.ac3", FfmpegCopy(dir, dir.Path("whole.vob"), 0x82, "ac3")}};
    // The same VOB files without the IFO files: read in the order of their numbers.
    fs::create_directory(dir.Path("bare"));
    for (const char* vobFile : {"VTS_01_1.VOB", "VTS_01_2.VOB"})
        fs::copy_file(dir.Path(std::string("disc/VIDEO_TS/") + vobFile), dir.Path(std::string("bare/") + vobFile));
    const std::map<std::string, Bytes> bare = {{"_a1.ac3", tracks.at("_a1_en.ac3")}, {"_a2.ac3", tracks.at("_a2_de.ac3")},
                                               {"_a3.ac3", tracks.at("_a3_fr.ac3")}};
    struct TCase {
        std::string Args;
        std::string Input;
        std::vector<std::string> Outputs;
        const char* Chapters;
    };
    const std::vector<TCase> cases = {
        {"--audio 1 --audio 3", "disc", {"_a1_en.ac3", "_a3_fr.ac3"}, "chapters (frames): 0 50 100"},
        {"--audio all", "disc", {"_a1_en.ac3", "_a2_de.ac3", "_a3_fr.ac3"}, "chapters (frames): 0 50 100"},
        {"--audio 0x81", "disc", {"_a2_de.ac3"}, "chapters (frames): 0 50 100"},
        {"--audio 2", "disc/VIDEO_TS/VTS_01_1.VOB", {"_a2_de.ac3"}, "chapters (frames): 0 50 100"},
        {"--audio all", "bare/VTS_01_1.VOB", {"_a1.ac3", "_a2.ac3", "_a3.ac3"}, "chapters (frames):\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args + " " + c.Input);
        const std::string out = dir.Path("out");
        fs::remove_all(out);
        fs::create_directory(out);
        int status = -1;
        const std::string text = fwtest::Run(Quote(CliPath()) + " demux --title 1 " + c.Args + " -o " +
                                                 Quote(out + "/t") + " " + Quote(dir.Path(c.Input)) + " 2>&1",
                                             &status);
        ASSERT_EQ(status, 0) << text;
        EXPECT_NE(text.find(c.Chapters), std::string::npos) << text;
        std::vector<std::string> made, expected = {"t.m2v"};
        for (const auto& e : fs::directory_iterator(out))
            made.push_back(e.path().filename().string());
        for (const auto& o : c.Outputs)
            expected.push_back("t" + o);
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
        EXPECT_TRUE(ReadFile(out + "/t.m2v") == video);
        for (const auto& o : c.Outputs)
            EXPECT_TRUE(ReadFile(out + "/t" + o) == (tracks.count(o) ? tracks.at(o) : bare.at(o))) << o;
    }

    int status = -1;
    const std::string list = fwtest::Run(Quote(CliPath()) + " demux --list " + Quote(dir.Path("disc")) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("title 1  0:00:06  3 chapters  audio 1:en 2:de 3:fr"), std::string::npos) << list;

    // A VOB file of the title missing: the title cannot be read whole, and nothing is left.
    fs::remove(dir.Path("disc/VIDEO_TS/VTS_01_2.VOB"));
    const std::string out = dir.Path("broken");
    fs::create_directory(out);
    const std::string text = fwtest::Run(Quote(CliPath()) + " demux --title 1 -o " + Quote(out + "/t") + " " +
                                             Quote(dir.Path("disc")) + " 2>&1",
                                         &status);
    EXPECT_EQ(status, 1) << text;
    EXPECT_TRUE(fs::is_empty(out)) << text;
}
