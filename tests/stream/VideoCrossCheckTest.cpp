// The frame lists of streams made by ffmpeg against what ffprobe reports for the same files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "stream/AudioAnalysis.h"
#include "stream/MpegAudio.h"
#include "stream/VideoAnalysis.h"

using namespace fw;

namespace {

// One generated stream. The name does double duty: it is the fixture's file name, and a name
// containing "mpeg1" makes the test expect an MPEG-1 stream, so any other clip added here must be
// MPEG-2.
struct TClip {
    const char* name;
    const char* args;
};

// The set varies GOP structure (open and closed), frame rate, number of B pictures, interlacing
// and MPEG version. The closed-GOP clips raise sc_threshold because ffmpeg's MPEG encoder refuses
// closed GOPs while scene change detection is active.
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TClip.
// Without it a failing case would show the raw bytes of the struct.
void PrintTo(const TClip& clip, std::ostream* os)
{
    *os << clip.name;
}

// Returns one letter per frame. ffprobe lists frames as the decoder outputs them, in display
// order, so the string can be compared with the frame list position by position.
std::string ProbeTypes(const std::string& file)
{
    int status = 0;
    const std::string out = fwtest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                                            fwtest::Quote(file),
                                        &status);
    // An ASSERT macro returns without a value and so can't be used in a function returning a
    // string. A failure is recorded here, and the caller stops if no types came back.
    EXPECT_EQ(status, 0);
    std::string types;
    // Keeps the three type letters and drops line breaks and other separators: "I", "B", "B", "P"
    // on four lines become "IBBP".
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
    // With nothing from ffprobe, an empty frame list would count as a match.
    ASSERT_FALSE(expected.empty());

    // Build the index from the stream, then once more from the index file: same answer both times.
    for (bool rebuild : {true, false}) {
        // Both objects are new in each pass, so the second pass can't succeed on values left by
        // the first.
        TVideoStreamFlags flags;
        TVideoAnalysis v;
        // The order of the passes matters: the first scans the stream even if an index file is
        // already there, and the second depends on the index the first one left.
        ASSERT_EQ(AnalyseVideo(file, rebuild, flags, v), VideoAnalysed);
        EXPECT_EQ(v.IndexReused, !rebuild);
        std::string types;
        for (size_t i = 0; i < v.FrameList.size(); ++i)
            types += FrameTypeLetter(v.FrameList, static_cast<int64_t>(i));
        EXPECT_EQ(types, expected) << clip.name;
        // An entry's Frame must equal its position in the list, with no gaps or duplicates.
        for (size_t i = 0; i < v.FrameList.size(); ++i)
            ASSERT_EQ(v.FrameList[i].Frame, static_cast<int32_t>(i)) << clip.name;
        EXPECT_EQ(flags.IsMpeg2, std::string(clip.name).find("mpeg1") == std::string::npos);
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "closed-25.m2v"
// becomes "closed_25_m2v". Clip names must still differ after this replacement.
INSTANTIATE_TEST_SUITE_P(Generated, VideoCrossCheck, ::testing::ValuesIn(Clips),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             for (auto& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

namespace {

// Where the records of an index file begin: a video index has records of 9 bytes, 12 for a
// picture; an audio index records of 8 bytes.
std::vector<size_t> RecordStarts(const fwtest::Bytes& index, bool video)
{
    std::vector<size_t> starts;
    // The first four bytes are not a record. A video record's length follows from its own first
    // byte, so the walk must go from the front through an undamaged index: a 9-byte record and
    // then a picture give starts 4, 13 and 25.
    for (size_t at = 4; at < index.size(); at += video ? (index[at] == 0 ? 12 : 9) : 8)
        starts.push_back(at);
    return starts;
}

// The record number of the k-th record with the given code after record from (video).
size_t NthRecord(const fwtest::Bytes& index, const std::vector<size_t>& starts, size_t from, uint8_t code, int k)
{
    // Record from is itself a candidate and k counts from 1, so a caller standing on a GOP header
    // asks for k = 2 to reach the next one.
    for (size_t r = from; r < starts.size(); ++r) {
        if (index[starts[r]] == code && --k == 0)
            return r;
    }
    // With too few matches the last record stands in, so a run that ends there leaves the end
    // record in place. starts must not be empty.
    return starts.size() - 1;
}

} // namespace

// Byte runs left out of an index file that still begins with "frx", ends with its end record and
// holds whole records: the lists read from it must be those of a fresh scan, so the index is
// either refused and built again or it describes the stream.
TEST(DamagedIndex, ByteRunsLeftOutGiveTheListsOfAFreshScan)
{
    using fwtest::Bytes;
    const std::string shortVideo = fwtest::MakeFixture(
        "damaged-index-30.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 30 -c:v mpeg2video -g 12 -bf 2 "
                                "-b:v 5M -f mpeg2video");
    // More records than an index whose every record is checked.
    const std::string longVideo = fwtest::MakeFixture(
        "damaged-index-12s.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 12 -c:v mpeg2video -g 12 -bf 2 "
                                 "-sc_threshold 1000000000 -b:v 2M -f mpeg2video");
    // At 1152 samples a frame, 1.2 s of 48 kHz sound is about 50 frames, enough for the record
    // numbers used below; the 70 s stream has about 2900.
    const std::string mp2 = fwtest::MakeFixture("damaged-index-1200ms.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                                                            "-t 1.2 -c:a mp2 -b:a 224k -f mp2");
    // More frames than an audio index whose every frame is checked.
    const std::string longMp2 = fwtest::MakeFixture("damaged-index-70s.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                                                             "-t 70 -c:a mp2 -b:a 128k -f mp2");
    const std::string ac3 = fwtest::MakeFixture("damaged-index-3s.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                                                        "-t 3 -ac 2 -c:a ac3 -b:a 192k -f ac3");
    struct Run {
        size_t At, Length;
    };
    // The run is a function because byte offsets are known only once the case's index has been
    // built.
    struct Case {
        const char* name;
        std::string file;
        // The bytes to leave out, from the index and its record starts.
        std::function<Run(const Bytes&, const std::vector<size_t>&)> run;
    };
    // The length is the distance between two starts, so records of mixed size are taken whole, and
    // record first + count must exist. For audio, records(20, 9) gives offset 164 and length 72.
    auto records = [](size_t first, size_t count) {
        return [=](const Bytes&, const std::vector<size_t>& s) { return Run{s[first], s[first + count] - s[first]}; };
    };
    // Pictures with their coding extensions, from the n-th picture of the GOP starting at GOP g.
    auto pictures = [](int g, int n, int count) {
        return [=](const Bytes& d, const std::vector<size_t>& s) {
            const size_t gop = NthRecord(d, s, 0, GroupStartCode, g);
            const size_t first = NthRecord(d, s, gop, PictureStartCode, n);
            // The search starts on the first picture removed, which counts as one, hence count +
            // 1. Extension records following the last removed picture go with it.
            const size_t end = NthRecord(d, s, first, PictureStartCode, count + 1);
            return Run{s[first], s[end] - s[first]};
        };
    };
    // The last pictures of a GOP in stream order: its temporal references still run from 0.
    auto lastPictures = [](int g, int count) {
        return [=](const Bytes& d, const std::vector<size_t>& s) {
            const size_t gop = NthRecord(d, s, 0, GroupStartCode, g);
            const size_t next = NthRecord(d, s, gop, GroupStartCode, 2);
            size_t first = next;
            for (int k = 0; k < count; ++k) {
                // Stepping back before testing moves off the picture found in the previous round.
                // The GOP must hold at least count pictures, or the walk enters the one before.
                do
                    --first;
                while (d[s[first]] != PictureStartCode);
            }
            // The sequence header before the next GOP stays.
            size_t end = first;
            // Without a sequence header in between, the run stops just before the next GOP header.
            while (end < next && d[s[end]] != SequenceHeaderCode)
                ++end;
            return Run{s[first], s[end] - s[first]};
        };
    };
    const Case cases[] = {
        {"video: the first record", shortVideo, records(0, 1)},
        {"video: one picture", shortVideo, pictures(1, 5, 1)},
        {"video: four pictures", shortVideo, pictures(1, 2, 4)},
        {"video: the last picture of a GOP", shortVideo, lastPictures(1, 1)},
        {"video: the last two pictures of a GOP", shortVideo, lastPictures(2, 2)},
        {"video: a GOP header", shortVideo, [](const Bytes& d, const std::vector<size_t>& s) {
             const size_t gop = NthRecord(d, s, 0, GroupStartCode, 2);
             return Run{s[gop], 9};
         }},
        {"video: the records before the end record", shortVideo, [](const Bytes&, const std::vector<size_t>& s) {
             // Removes the two records ahead of the end record.
             return Run{s[s.size() - 3], s[s.size() - 1] - s[s.size() - 3]};
         }},
        {"video: a run across records", shortVideo, [](const Bytes&, const std::vector<size_t>& s) {
             // Starts three bytes into record 20, so the head of that record is joined to bytes
             // from 84 further on.
             return Run{s[20] + 3, 84};
         }},
        {"long video: one picture", longVideo, pictures(17, 4, 1)},
        {"long video: the last picture of a GOP", longVideo, lastPictures(11, 1)},
        {"long video: the last three pictures of a GOP", longVideo, lastPictures(23, 3)},
        {"MPEG audio: nine frames", mp2, records(20, 9)},
        {"MPEG audio: the first frame", mp2, records(0, 1)},
        {"MPEG audio: one frame", mp2, records(31, 1)},
        {"MPEG audio: the last frames", mp2, [](const Bytes&, const std::vector<size_t>& s) {
             // Five records of 8 bytes, ending exactly where the end record begins.
             return Run{s[s.size() - 6], 40};
         }},
        {"long MPEG audio: one frame", longMp2, records(1234, 1)},
        {"long MPEG audio: three frames", longMp2, records(2345, 3)},
        {"AC-3: one frame", ac3, records(40, 1)},
        {"AC-3: the last frame", ac3, [](const Bytes&, const std::vector<size_t>& s) { return Run{s[s.size() - 2], 8}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages an index in its own directory, so neither the shared fixture nor
        // another case is affected.
        fwtest::TTempDir dir;
        const bool video = c.file.ends_with(".m2v");
        const std::string file = dir.Path(std::filesystem::path(c.file).filename().string());
        std::filesystem::copy_file(c.file, file);
        const std::string indexName = video ? VideoIndexFileName(file) : AudioIndexFileName(file);
        TVideoStreamFlags flags;
        TVideoAnalysis freshVideo, videoRead;
        TAudioAnalysis freshAudio, audioRead;
        // This first analysis supplies the reference lists and the index file that is damaged
        // below.
        if (video)
            ASSERT_EQ(AnalyseVideo(file, false, flags, freshVideo), VideoAnalysed);
        else
            ASSERT_EQ(AnalyseAudio(file, false, freshAudio), AudioAnalysed);
        Bytes index = fwtest::ReadFile(indexName);
        // Must be taken before the erase, since the starts hold only for the intact index.
        const std::vector<size_t> starts = RecordStarts(index, video);
        ASSERT_GT(starts.size(), 40u);
        const Run run = c.run(index, starts);
        // An empty run would leave the index intact and the case would prove nothing.
        ASSERT_GT(run.Length, 0u);
        ASSERT_LE(run.At + run.Length, index.size());
        index.erase(index.begin() + static_cast<std::ptrdiff_t>(run.At),
                    index.begin() + static_cast<std::ptrdiff_t>(run.At + run.Length));
        fwtest::WriteFile(indexName, index);
        if (video) {
            // Separate flags keep the second analysis from starting with what the first one found.
            TVideoStreamFlags again;
            ASSERT_EQ(AnalyseVideo(file, false, again, videoRead), VideoAnalysed);
            EXPECT_EQ(videoRead.HeaderList, freshVideo.HeaderList);
            EXPECT_EQ(videoRead.FrameList, freshVideo.FrameList);
        } else {
            ASSERT_EQ(AnalyseAudio(file, false, audioRead), AudioAnalysed);
            EXPECT_EQ(audioRead.AudioFrameList, freshAudio.AudioFrameList);
        }
    }
}
