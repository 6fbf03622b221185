// Sub-picture streams as VobSub pairs: ffmpeg reads the .idx/.sub back with as many subtitles as
// the source holds, at the source's times from the start of the video, with the same packets.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// A PAL program stream with AC-3 audio and two sub-picture streams made by spumux (0x20 with three
// subtitles, 0x21 with two).
std::string WithSubpictures()
{
    const std::string plain = MakeFixture("spu-plain.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                                           "sine=sample_rate=48000 -t 4 -target pal-dvd -c:a ac3");
    const std::string work = FixtureDir() + "/spu-work";
    auto xml = [](const std::vector<std::pair<const char*, const char*>>& spans) {
        std::string x = "<subpictures><stream>";
        for (const auto& [start, end] : spans)
            x += std::string("<spu start=\"") + start + "\" end=\"" + end + "\" image=\"a.png\" transparent=\"000000\"/>";
        return x + "</stream></subpictures>";
    };
    const std::string one = xml({{"00:00:00.50", "00:00:01.20"}, {"00:00:01.60", "00:00:02.40"}, {"00:00:03.00", "00:00:03.50"}});
    const std::string two = xml({{"00:00:01.00", "00:00:02.00"}, {"00:00:02.50", "00:00:03.00"}});
    return MakeFixtureBy(
        "spu-two-streams.vob",
        "mkdir -p " + Quote(work) + " && cd " + Quote(work) +
            " && ffmpeg -nostdin -y -v error -f lavfi -i color=c=black:s=720x576 -vf "
            "drawbox=x=200:y=450:w=300:h=40:color=white:t=fill -frames:v 1 -pix_fmt rgb24 a.png && echo '" + one +
            "' > one.xml && echo '" + two + "' > two.xml && spumux -s 0 one.xml < " + Quote(plain) +
            " > s0.mpg && spumux -s 1 two.xml < s0.mpg > {out}");
}

// "time md5" per subtitle packet of a subtitle stream, times in seconds from offset.
std::vector<std::string> SubtitlePackets(const std::string& input, int stream, double offset)
{
    const std::string s = std::to_string(stream);
    std::istringstream times(fwtest::Run("ffprobe -v error -select_streams s:" + s +
                                         " -show_entries packet=pts_time -of csv=p=0 " + Quote(input)));
    std::istringstream hashes(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(input) + " -map 0:s:" + s +
                                          " -c copy -f framemd5 - 2>/dev/null"));
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(hashes, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string time;
        std::getline(times, time);
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", std::stod(time) - offset);
        rows.push_back(std::string(t) + " " + line.substr(line.rfind(',') + 1));
    }
    return rows;
}

double VideoStart(const std::string& input)
{
    return std::stod(Run("ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 " + Quote(input)));
}

} // namespace

TEST(Subpictures, VobSubPairsThatFfmpegReadsBack)
{
    const std::string input = WithSubpictures();
    const double start = VideoStart(input);
    TTempDir dir;
    int status = -1;
    const std::string out = fwtest::Run(Quote(CliPath()) + " demux --subpictures --json -o " + Quote(dir.Path("m")) + " " +
                                    Quote(input) + " 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"subpictureFiles\":[\"" + dir.Path("m_s1.idx") + "\",\"" + dir.Path("m_s2.idx") + "\"]"),
              std::string::npos)
        << out;
    // The audio keeps its default name beside the sub-pictures.
    EXPECT_TRUE(fs::exists(dir.Path("m.ac3")));
    struct TCase {
        const char* Idx;
        int Stream;
        size_t Count;
    };
    for (const TCase& c : {TCase{"m_s1.idx", 0, 3}, TCase{"m_s2.idx", 1, 2}}) {
        SCOPED_TRACE(c.Idx);
        EXPECT_TRUE(fs::exists(dir.Path(c.Idx).substr(0, dir.Path(c.Idx).size() - 4) + ".sub"));
        const auto ours = SubtitlePackets(dir.Path(c.Idx), 0, 0.0);
        const auto source = SubtitlePackets(input, c.Stream, start);
        EXPECT_EQ(ours.size(), c.Count);
        EXPECT_EQ(ours, source);
        // The index carries the palette and the picture size.
        const Bytes idx = ReadFile(dir.Path(c.Idx));
        const std::string text(idx.begin(), idx.end());
        EXPECT_NE(text.find("size: 720x576\n"), std::string::npos) << text;
        EXPECT_NE(text.find("palette: "), std::string::npos) << text;
    }

    // mkvmerge takes both pairs beside the video, with every subtitle at its time.
    const std::string mkv = dir.Path("all.mkv");
    const std::string log = fwtest::Run("mkvmerge -q -o " + Quote(mkv) + " " + Quote(dir.Path("m.m2v")) + " " +
                                            Quote(dir.Path("m_s1.idx")) + " " + Quote(dir.Path("m_s2.idx")) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(fwtest::Run("ffprobe -v error -select_streams s -show_entries packet=pts_time -of csv=p=0 " + Quote(mkv)),
              "0.500000\n1.000000\n1.600000\n2.500000\n3.000000\n");
}
