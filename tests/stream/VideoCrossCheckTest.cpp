// The frame lists of streams made by ffmpeg against what ffprobe reports for the same files.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "stream/VideoAnalysis.h"

using namespace fw;

namespace {

struct TClip {
    // Decides more than the file name: a clip with "mpeg1" in it is expected not to be MPEG-2, and
    // names must stay distinct once punctuation has become underscores, since they also name the
    // test cases.
    const char* name;
    const char* args;
};

// The +cgop clips set -sc_threshold out of reach because ffmpeg's MPEG encoder does not accept
// closed GOPs together with scene change detection.
const TClip Clips[] = {
    {"closed-25.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg2video -g 12 -bf 2 -flags +cgop "
                      "-sc_threshold 1000000000 -b:v 2M -f mpeg2video"},
    {"open-25.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg2video -g 15 -bf 2 -b:v 2M -f mpeg2video"},
    {"open-2997.m2v", "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 4 -c:v mpeg2video -g 15 -bf 2 "
                      "-b:v 2M -f mpeg2video"},
    {"closed-23976.m2v", "-f lavfi -i testsrc2=size=352x240:rate=24000/1001 -t 4 -c:v mpeg2video -g 12 -bf 3 "
                         "-flags +cgop -sc_threshold 1000000000 -b:v 2M -f mpeg2video"},
    {"mpeg1-25.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg1video -g 12 -bf 2 -b:v 1M "
                     "-f mpeg1video"},
    {"interlaced-25.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 "
                          "-flags +ildct+ilme -top 1 -b:v 6M -f mpeg2video"},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in TClip's namespace;
// failures then show the clip name instead of the raw bytes of the struct.
void PrintTo(const TClip& clip, std::ostream* os)
{
    *os << clip.name;
}

std::string ProbeTypes(const std::string& file)
{
    int status = 0;
    const std::string out = fwtest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                                            fwtest::Quote(file),
                                        &status);
    EXPECT_EQ(status, 0);
    std::string types;
    // ffprobe lists one frame per line in display order. Keeping just these letters drops line
    // ends and separators, so I, B, B, P on four lines becomes IBBP.
    for (char c : out) {
        if (c == 'I' || c == 'P' || c == 'B')
            types += c;
    }
    return types;
}

} // namespace

class VideoCrossCheck : public ::testing::TestWithParam<TClip> {};

TEST_P(VideoCrossCheck, FrameCountAndTypesMatchFfprobe)
{
    const TClip& clip = GetParam();
    const std::string file = fwtest::MakeFixture(clip.name, clip.args);
    const std::string expected = ProbeTypes(file);
    // A failed ffprobe run is reported by ProbeTypes but does not end the test, so an empty list
    // has to stop it here.
    ASSERT_FALSE(expected.empty());

    // Build the index from the stream, then once more from the index file: same answer both times.
    for (bool rebuild : {true, false}) {
        TVideoStreamFlags flags;
        TVideoAnalysis v;
        ASSERT_EQ(AnalyseVideo(file, rebuild, flags, v), VideoAnalysed);
        // The order of the passes matters: the first has to build the index even if one exists,
        // and the second has to find the index file it left behind.
        EXPECT_EQ(v.IndexReused, !rebuild);
        std::string types;
        for (size_t i = 0; i < v.FrameList.size(); ++i)
            types += FrameTypeLetter(v.FrameList, static_cast<int64_t>(i));
        EXPECT_EQ(types, expected) << clip.name;
        for (size_t i = 0; i < v.FrameList.size(); ++i)
            ASSERT_EQ(v.FrameList[i].Frame, static_cast<int32_t>(i)) << clip.name;
        EXPECT_EQ(flags.IsMpeg2, std::string(clip.name).find("mpeg1") == std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, VideoCrossCheck, ::testing::ValuesIn(Clips),
                         [](const auto& info) {
                             // Test names may hold just letters, digits and underscores, so
                             // closed-25.m2v becomes closed_25_m2v.
                             std::string n = info.param.name;
                             for (auto& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });
