#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "edit/VideoCut.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using namespace fwtest;

namespace {

// 6 s at 25 fps, GOPs of 12 in the order I B B P..., every GOP after the first open, a sequence
// header before every GOP.
std::string OpenGopVideo()
{
    return Private(MakeFixture("cut_open_gop.m2v", "-f lavfi -i testsrc=size=352x288:rate=25 -t 6 -c:v mpeg2video -g 12 "
                                           "-bf 2 -b:v 2M -f mpeg2video"));
}

TVideoAnalysis Analyse(const std::string& name)
{
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    EXPECT_EQ(AnalyseVideo(name, true, flags, v), VideoAnalysed) << name;
    return v;
}

TCuttingPoint Point(const std::string& video, const TVideoAnalysis& v, int32_t start, int32_t end)
{
    TCuttingPoint p;
    p.SourceVideo = video;
    p.CutStart = start;
    p.CutEnd = end;
    p.FrameRate = 25;
    p.HeaderList = &v.HeaderList;
    p.FrameList = &v.FrameList;
    return p;
}

// ffmpeg's decoder errors (empty when clean) and its frame count.
std::pair<std::string, int> Decode(const std::string& file)
{
    const std::string errors = Run("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null - 2>&1");
    const std::string count = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " + Quote(file) + " 2>/dev/null");
    return {errors, count.empty() ? -1 : std::stoi(count)};
}

struct TGopFields {
    int Hours, Minutes, Seconds, Pictures;
    bool Closed, Broken;
};

TGopFields GopAt(const Bytes& d, int64_t off)
{
    const uint8_t* p = d.data() + off;
    TGopFields g;
    g.Hours = (p[4] >> 2) & 31;
    g.Minutes = ((p[4] & 3) << 4) | (p[5] >> 4);
    g.Seconds = ((p[5] & 7) << 3) | (p[6] >> 5);
    g.Pictures = ((p[6] & 31) << 1) | (p[7] >> 7);
    g.Closed = (p[7] & 0x40) != 0;
    g.Broken = (p[7] & 0x20) != 0;
    return g;
}

int TemporalReferenceAt(const Bytes& d, int64_t off)
{
    return (d[static_cast<size_t>(off + 4)] << 2) | (d[static_cast<size_t>(off + 5)] >> 6);
}

} // namespace

TEST(VideoCut, OpenGopStartIsClosedAndRenumbered)
{
    const std::string src = OpenGopVideo();
    const TVideoAnalysis v = Analyse(src);
    TTempDir dir;
    const std::string out = dir.Path("out.m2v");
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(out));
    TCuttingPoints points{Point(src, v, 24, 59)};   // frame 24 is the I of the third GOP
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(points[0].CutStart, 24);
    EXPECT_EQ(points[0].CutEnd, 60);   // nearest I or P to 59 is the I at 60 (a tie goes forward)

    const Bytes d = ReadFile(out);
    const TVideoAnalysis o = Analyse(out);
    // S, G, then the I picture with temporal reference 0; its two B pictures are gone.
    ASSERT_GE(o.HeaderList.size(), 6u);
    EXPECT_EQ(o.HeaderList[0].Code, SequenceHeaderCode);
    EXPECT_EQ(o.HeaderList[1].Code, ExtensionStartCode);
    size_t g = 0;
    while (o.HeaderList[g].Code != GroupStartCode)
        ++g;
    EXPECT_TRUE(GopAt(d, o.HeaderList[g].Offset).Closed);
    std::vector<std::pair<int, int>> pics;   // (type, temporal reference) of the first GOP
    for (size_t i = g + 1; i < o.HeaderList.size() && o.HeaderList[i].Code != GroupStartCode &&
                           o.HeaderList[i].Code != SequenceHeaderCode; ++i) {
        if (o.HeaderList[i].Code == PictureStartCode)
            pics.emplace_back(o.HeaderList[i].PictureType, TemporalReferenceAt(d, o.HeaderList[i].Offset));
    }
    ASSERT_GE(pics.size(), 4u);
    EXPECT_EQ(pics[0], std::make_pair(1, 0));   // I, was 2
    EXPECT_EQ(pics[1], std::make_pair(2, 3));   // P, was 5
    EXPECT_EQ(pics[2], std::make_pair(3, 1));   // B, was 3
    EXPECT_EQ(pics[3], std::make_pair(3, 2));
    EXPECT_EQ(pics.size(), 10u);

    // Output ends with a sequence end code and decodes cleanly with the settled frame count.
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(Bytes(d.end() - 4, d.end()), (Bytes{0, 0, 1, 0xB7}));
    const auto [errors, frames] = Decode(out);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(frames, points[0].CutEnd - points[0].CutStart + 1);
    EXPECT_EQ(static_cast<int>(o.FrameList.size()), frames);
}

TEST(VideoCut, SegmentEndsByModeAndTimeCodesRunOn)
{
    const std::string src = OpenGopVideo();
    const TVideoAnalysis v = Analyse(src);
    struct Case {
        bool referenceMode;
        int32_t start, end;
        int32_t settledStart, settledEnd;
    };
    // I pictures at 0, 12, 24, ...; P pictures at 3, 6, 9, 15, ...
    const std::vector<Case> cases = {
        {false, 15, 40, 12, 39},   // 15: I at 12 is nearer than 24; 40: P at 39 nearer than I at 42
        {false, 18, 29, 24, 30},   // a tie (6 each way) goes forward
        {true, 15, 40, 24, 39},    // first I at or after 15, last I/P at or before 40
        {true, 0, 101, 0, 99},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        TRecordingPrompt prompt;
        TVideoCut cut(prompt);
        cut.ReferenceMode = c.referenceMode;
        ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
        TCuttingPoints points{Point(src, v, c.start, c.end)};
        ASSERT_EQ(cut.CutSegments(points), 0);
        cut.CloseOutput();
        EXPECT_EQ(points[0].CutStart, c.settledStart) << c.start << " " << c.referenceMode;
        EXPECT_EQ(points[0].CutEnd, c.settledEnd) << c.end << " " << c.referenceMode;
        const auto [errors, frames] = Decode(dir.Path("o.m2v"));
        EXPECT_EQ(errors, "");
        EXPECT_EQ(frames, c.settledEnd - c.settledStart + 1);
    }

    // Three segments: every GOP header carries the pictures written before it as its time code.
    TTempDir dir;
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoints points{Point(src, v, 0, 26), Point(src, v, 60, 86), Point(src, v, 120, 149)};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    const Bytes d = ReadFile(dir.Path("o.m2v"));
    const TVideoAnalysis o = Analyse(dir.Path("o.m2v"));
    int64_t pictures = 0;
    int gops = 0;
    for (const auto& h : o.HeaderList) {
        if (h.Code == PictureStartCode)
            ++pictures;
        if (h.Code == GroupStartCode) {
            const TGopFields g = GopAt(d, h.Offset);
            EXPECT_EQ(g.Seconds * 25 + g.Pictures, pictures) << "GOP " << gops;
            EXPECT_EQ(g.Hours, 0);
            ++gops;
        }
    }
    int64_t sum = 0;
    for (const auto& p : points)
        sum += p.CutEnd - p.CutStart + 1;
    EXPECT_EQ(pictures, sum);
    const auto [errors, frames] = Decode(dir.Path("o.m2v"));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(frames, sum);
}

TEST(VideoCut, TimeCodeAfterAMinuteOfPictures)
{
    // The time code of a GOP after 1500 pictures at 25 fps is 0:01:00 picture 0; the arithmetic
    // only needs the count, so a synthetic list of tiny items shows it.
    TTempDir dir;
    Bytes src;
    THeaderList headers;
    TFrameList frames;
    auto add = [&](uint8_t code, Bytes body, int16_t tr = 0, uint8_t type = 0) {
        THeaderShort h;
        h.Code = code;
        h.Offset = static_cast<int64_t>(src.size());
        h.TemporalReference = tr;
        h.PictureType = type;
        if (code == PictureStartCode)
            frames.push_back(TFrameIndex{static_cast<int32_t>(frames.size()), static_cast<int32_t>(headers.size()), type});
        headers.push_back(h);
        src.insert(src.end(), {0, 0, 1, code});
        src.insert(src.end(), body.begin(), body.end());
    };
    add(SequenceHeaderCode, {0x16, 0x01, 0x20, 0x23, 0x00, 0x7D, 0x03, 0x80});   // 352x288 25 fps, no matrices
    for (int gop = 0; gop < 2; ++gop) {
        add(GroupStartCode, {0x00, 0x08, 0x00, 0x40});
        for (int i = 0; i < 1500; ++i)
            add(PictureStartCode, {static_cast<uint8_t>(i >> 2), static_cast<uint8_t>(((i & 3) << 6) | ((i == 0 ? 1 : 2) << 3)), 0, 0},
                static_cast<int16_t>(i), i == 0 ? 1 : 2);
    }
    add(SequenceEndCode, {});
    // Frame numbers as BuildFrameIndex would give them: second GOP base 1500 (the list is sorted).
    WriteFile(dir.Path("src.m2v"), src);

    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoint a;
    a.SourceVideo = dir.Path("src.m2v");
    a.HeaderList = &headers;
    a.FrameList = &frames;
    a.FrameRate = 25;
    a.CutStart = 0;
    a.CutEnd = 1499;
    TCuttingPoint b = a;
    b.CutStart = 1500;
    b.CutEnd = 2999;
    TCuttingPoints points{a, b};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_EQ(cut.PicturesWritten(), 3000);
    const Bytes d = ReadFile(dir.Path("o.m2v"));
    // The second GOP header follows S (12 bytes), G (8), 1500 pictures (8 each), then S again? No:
    // the second segment's GOP has no sequence header before it, so none is copied.
    const int64_t second = 12 + 8 + 1500 * 8;
    ASSERT_EQ(d[static_cast<size_t>(second + 3)], GroupStartCode);
    const TGopFields g = GopAt(d, second);
    EXPECT_EQ(g.Hours, 0);
    EXPECT_EQ(g.Minutes, 1);
    EXPECT_EQ(g.Seconds, 0);
    EXPECT_EQ(g.Pictures, 0);
    EXPECT_EQ(d.size(), static_cast<size_t>(second + 8 + 1500 * 8 + 4));
}

TEST(VideoCut, OnlyTheFirstSequenceHeaderGetsTheSourceBitRate)
{
    // Give the source's first sequence header a bit rate that needs the extension bits
    // (F = 300000 > 2^18), and a later one a different value; cut from that later GOP.
    TTempDir dir;
    Bytes d = ReadFile(OpenGopVideo());
    const std::string src = dir.Path("src.m2v");
    const uint32_t F = 300000;
    auto setRate = [&](size_t at, uint32_t value, uint32_t ext) {
        d[at + 8] = static_cast<uint8_t>(value >> 10);
        d[at + 9] = static_cast<uint8_t>(value >> 2);
        d[at + 10] = static_cast<uint8_t>((d[at + 10] & 0x3F) | ((value & 3) << 6));
        const size_t e = at + 12;   // no quantiser matrices in this stream
        ASSERT_EQ(d[e + 3], 0xB5);
        d[e + 6] = static_cast<uint8_t>((d[e + 6] & 0xE0) | (ext >> 7));
        d[e + 7] = static_cast<uint8_t>(((ext & 0x7F) << 1) | (d[e + 7] & 1));
    };
    std::vector<size_t> seqs;
    for (size_t i = 0; i + 4 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0xB3)
            seqs.push_back(i);
    }
    ASSERT_GE(seqs.size(), 4u);
    setRate(seqs[0], F & 0x3FFFF, F >> 18);
    for (size_t k = 1; k < seqs.size(); ++k)
        setRate(seqs[k], 5000, 0);
    WriteFile(src, d);

    const TVideoAnalysis v = Analyse(src);
    EXPECT_EQ(v.SequenceHeader.BitRate, F * 400);
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoints points{Point(src, v, 24, 50), Point(src, v, 84, 110)};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();

    TVideoStreamFlags flags;
    TVideoAnalysis o;
    ASSERT_EQ(AnalyseVideo(dir.Path("o.m2v"), true, flags, o), VideoAnalysed);
    EXPECT_EQ(o.SequenceHeader.BitRate, F * 400);
    const Bytes out = ReadFile(dir.Path("o.m2v"));
    int later = 0;
    for (const auto& h : o.HeaderList) {
        if (h.Code != SequenceHeaderCode || h.Offset == 0)
            continue;
        const size_t at = static_cast<size_t>(h.Offset);
        const uint32_t value = (out[at + 8] << 10) | (out[at + 9] << 2) | (out[at + 10] >> 6);
        EXPECT_EQ(value, 5000u);
        ++later;
    }
    EXPECT_GE(later, 2);
    EXPECT_EQ(Decode(dir.Path("o.m2v")).first, "");
}

TEST(VideoCut, ItemLargerThanTheCopyBufferDeletesTheOutput)
{
    // A stale index that joins many pictures into one entry: the first picture item runs to the
    // end of a 3 MB stream.
    const std::string src = Private(MakeFixture("cut_cbr8m.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 4 -c:v mpeg2video "
                                                         "-g 12 -bf 2 -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k "
                                                         "-f mpeg2video"));
    const TVideoAnalysis v = Analyse(src);
    ASSERT_GT(std::filesystem::file_size(src), 2u * 1048576u);
    THeaderList stale;
    size_t i = 0;
    while (v.HeaderList[i].Code != PictureStartCode)
        stale.push_back(v.HeaderList[i++]);
    stale.push_back(v.HeaderList[i]);
    stale.push_back(v.HeaderList.back());
    TFrameList frames{TFrameIndex{0, static_cast<int32_t>(i), 1}};

    TTempDir dir;
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoint p;
    p.SourceVideo = src;
    p.HeaderList = &stale;
    p.FrameList = &frames;
    p.CutStart = 0;
    p.CutEnd = 0;
    TCuttingPoints points{p};
    EXPECT_LT(cut.CutSegments(points), 0);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0], "The part of the file that ought to be copied does not fit into the Copy Buffer.\r"
                                  "It might help to create a new Index File for \"" + src + "\".");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("o.m2v")));
    EXPECT_TRUE(cut.Failed());
}

TEST(VideoCut, WriteErrorReportsDiskFullAndDeletesTheOutput)
{
    const std::string src = OpenGopVideo();
    TTempDir dir;
    const std::string out = dir.Path("o.m2v");
    const std::string report = dir.Path("messages.txt");
    // The file size limit of a child process stands in for a full disk.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &lim);
        const TVideoAnalysis v = Analyse(src);
        TRecordingPrompt prompt;
        TVideoCut cut(prompt);
        cut.SetOutput(out);
        TCuttingPoints points{Point(src, v, 0, 149)};
        const int rc = cut.CutSegments(points);
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        std::string text;
        for (const auto& m : prompt.Messages)
            text += m + "\n";
        WriteFile(report, Bytes(text.begin(), text.end()));
        _exit(rc < 0 && cut.Failed() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes text = ReadFile(report);
    EXPECT_EQ(std::string(text.begin(), text.end()), "Error while writing file. Disk full?\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(VideoCut, SegmentWithoutPicturesToCutAt)
{
    const std::string src = OpenGopVideo();
    const TVideoAnalysis v = Analyse(src);
    TTempDir dir;
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    cut.ReferenceMode = true;
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    // 13..14 holds no I picture at or after its start before its end: the segment is empty and
    // skipped; the other segment is cut.
    TCuttingPoints points{Point(src, v, 13, 14), Point(src, v, 24, 47)};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_TRUE(points[0].Empty);
    EXPECT_LT(points[0].CutEnd, points[0].CutStart);
    EXPECT_FALSE(points[1].Empty);
    EXPECT_EQ(Decode(dir.Path("o.m2v")).second, 45 - 24 + 1);

    // Nothing at all to cut: a failure, no output.
    TVideoCut none(prompt);
    none.ReferenceMode = true;
    ASSERT_TRUE(none.SetOutput(dir.Path("n.m2v")));
    TCuttingPoints empty{Point(src, v, 145, 149)};
    EXPECT_EQ(none.CutSegments(empty), VideoCutNothingWritten);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("n.m2v")));
    EXPECT_TRUE(none.Failed());
}
