#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <sstream>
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

// The fields a picture shows, in display order, as ffprobe reports them.
struct TShown {
    bool TopFirst;
    int Repeat;
    bool StartsOnTop() const { return TopFirst; }
    // Three fields end on the parity they began with, two on the other.
    bool EndsOnTop() const { return Repeat % 2 == 1 ? TopFirst : !TopFirst; }
};

std::vector<TShown> ShownFrames(const std::string& file)
{
    std::vector<TShown> shown;
    const std::string out =
        Run("ffprobe -v error -show_entries frame=top_field_first,repeat_pict -of csv=p=0 " + Quote(file));
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int tff = 0, repeat = 0;
        if (std::sscanf(line.c_str(), "%d,%d", &tff, &repeat) == 2)
            shown.push_back({tff != 0, repeat});
    }
    return shown;
}

// Every GOP header of a cut carries the frames shown before it as its time code, at the nominal
// rate (non-drop); returns the pictures of the stream.
int64_t ExpectTimeCodesRunOn(const std::string& file, int rate)
{
    const Bytes d = ReadFile(file);
    const TVideoAnalysis o = Analyse(file);
    int64_t pictures = 0;
    int gops = 0;
    for (const auto& h : o.HeaderList) {
        if (h.Code == PictureStartCode)
            ++pictures;
        if (h.Code == GroupStartCode) {
            const TGopFields g = GopAt(d, h.Offset);
            EXPECT_LT(g.Pictures, rate) << "GOP " << gops;
            EXPECT_EQ(((g.Hours * 60 + g.Minutes) * 60 + g.Seconds) * rate + g.Pictures, pictures) << "GOP " << gops;
            ++gops;
        }
    }
    return pictures;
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
            pics.emplace_back(FrameTypeCode(o.HeaderList[i].PictureType), TemporalReferenceAt(d, o.HeaderList[i].Offset));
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
    const int64_t pictures = ExpectTimeCodesRunOn(dir.Path("o.m2v"), 25);
    int64_t sum = 0;
    for (const auto& p : points)
        sum += p.CutEnd - p.CutStart + 1;
    EXPECT_EQ(pictures, sum);
    const auto [errors, frames] = Decode(dir.Path("o.m2v"));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(frames, sum);
}

TEST(VideoCut, TimeCodesCountAtTheNominalRate)
{
    // The time code of the second segment's GOP after n pictures: frames counted at the nominal
    // rate (30 for 29.97), drop-frame labels where the source's GOP headers are drop-frame. The
    // arithmetic only needs the count, so a synthetic list of tiny items shows it.
    struct Case {
        const char* name;
        uint8_t rateCode;
        bool dropFrame;
        int pictures;
        int hours, minutes, seconds, frames;
    };
    const Case cases[] = {
        {"25 fps, a minute", 3, false, 1500, 0, 1, 0, 0},
        {"29.97, 539 pictures (not 17 s and 30)", 4, false, 539, 0, 0, 17, 29},
        {"29.97, 1800 pictures", 4, false, 1800, 0, 1, 0, 0},
        {"29.97 drop-frame, 1800 pictures: labels 0 and 1 skipped", 4, true, 1800, 0, 1, 0, 2},
        {"29.97 drop-frame, ten minutes", 4, true, 17982, 0, 10, 0, 0},
        {"23.976, a minute", 1, false, 1440, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        Bytes src;
        THeaderList headers;
        TFrameList frames;
        auto add = [&](uint8_t code, Bytes body, int16_t tr = 0, uint8_t type = 0) {
            THeaderShort h;
            h.Code = code;
            h.Offset = static_cast<int64_t>(src.size());
            h.TemporalReference = tr;
            h.PictureType = FrameTypeFromCode(type);
            if (code == PictureStartCode)
                frames.push_back(
                    TFrameIndex{static_cast<int32_t>(frames.size()), static_cast<int32_t>(headers.size()), FrameTypeFromCode(type)});
            headers.push_back(h);
            src.insert(src.end(), {0, 0, 1, code});
            src.insert(src.end(), body.begin(), body.end());
        };
        // 352x288, no matrices, the case's rate.
        add(SequenceHeaderCode, {0x16, 0x01, 0x20, static_cast<uint8_t>(0x20 | c.rateCode), 0x00, 0x7D, 0x03, 0x80});
        for (int gop = 0; gop < 2; ++gop) {
            add(GroupStartCode, {static_cast<uint8_t>(c.dropFrame ? 0x80 : 0), 0x08, 0x00, 0x40});
            for (int i = 0; i < (gop == 0 ? c.pictures : 2); ++i)
                add(PictureStartCode,
                    {static_cast<uint8_t>(i >> 2), static_cast<uint8_t>(((i & 3) << 6) | ((i == 0 ? 1 : 2) << 3)), 0, 0},
                    static_cast<int16_t>(i & 1023), i == 0 ? 1 : 2);
        }
        add(SequenceEndCode, {});
        WriteFile(dir.Path("src.m2v"), src);

        TRecordingPrompt prompt;
        TVideoCut cut(prompt);
        ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
        TCuttingPoint a;
        a.SourceVideo = dir.Path("src.m2v");
        a.HeaderList = &headers;
        a.FrameList = &frames;
        a.FrameRate = 25;   // the editor's rate does not change the stream's own time codes
        a.CutStart = 0;
        a.CutEnd = c.pictures - 1;
        TCuttingPoint b = a;
        b.CutStart = c.pictures;
        b.CutEnd = c.pictures + 1;
        TCuttingPoints points{a, b};
        ASSERT_EQ(cut.CutSegments(points), 0);
        cut.CloseOutput();
        const Bytes d = ReadFile(dir.Path("o.m2v"));
        // The second segment's GOP has no sequence header before it, so none is copied.
        const int64_t second = 12 + 8 + c.pictures * 8;
        ASSERT_EQ(d[static_cast<size_t>(second + 3)], GroupStartCode);
        const TGopFields g = GopAt(d, second);
        EXPECT_EQ(g.Hours, c.hours);
        EXPECT_EQ(g.Minutes, c.minutes);
        EXPECT_EQ(g.Seconds, c.seconds);
        EXPECT_EQ(g.Pictures, c.frames);
        EXPECT_EQ((d[static_cast<size_t>(second + 4)] & 0x80) != 0, c.dropFrame);
        EXPECT_EQ(d.size(), static_cast<size_t>(second + 8 + 2 * 8 + 4));
    }
}

TEST(VideoCut, APictureOfAForbiddenTypeIsNoCuttingPoint)
{
    // A damaged picture header with picture_coding_type 0 at frame 2: the segment that starts
    // there begins at the I-frame before it, as at any B-frame, instead of being dropped.
    TTempDir dir;
    Bytes src;
    THeaderList headers;
    TFrameList frames;
    auto add = [&](uint8_t code, Bytes body, uint8_t type = 0) {
        THeaderShort h;
        h.Code = code;
        h.Offset = static_cast<int64_t>(src.size());
        h.TemporalReference = static_cast<int16_t>(frames.size());
        h.PictureType = FrameTypeFromCode(type);
        if (code == PictureStartCode)
            frames.push_back(TFrameIndex{static_cast<int32_t>(frames.size()), static_cast<int32_t>(headers.size()),
                                         FrameTypeFromCode(type)});
        headers.push_back(h);
        src.insert(src.end(), {0, 0, 1, code});
        src.insert(src.end(), body.begin(), body.end());
    };
    add(SequenceHeaderCode, {0x16, 0x01, 0x20, 0x23, 0x00, 0x7D, 0x03, 0x80});
    const uint8_t types[] = {1, 2, 0, 2, 2, 2};
    add(GroupStartCode, {0x00, 0x08, 0x00, 0x40});
    for (int i = 0; i < 6; ++i)
        add(PictureStartCode, {0, static_cast<uint8_t>((i << 6) | (types[i] << 3)), 0, 0}, types[i]);
    add(GroupStartCode, {0x00, 0x08, 0x00, 0x40});
    for (int i = 0; i < 2; ++i)
        add(PictureStartCode, {0, static_cast<uint8_t>((i << 6) | ((i == 0 ? 1 : 2) << 3)), 0, 0}, i == 0 ? 1 : 2);
    add(SequenceEndCode, {});
    WriteFile(dir.Path("src.m2v"), src);

    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoint a;
    a.SourceVideo = dir.Path("src.m2v");
    a.HeaderList = &headers;
    a.FrameList = &frames;
    a.FrameRate = 25;
    a.CutStart = 2;
    a.CutEnd = 4;
    TCuttingPoints points{a};
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    EXPECT_FALSE(points[0].Empty);
    EXPECT_EQ(points[0].CutStart, 0);
    // The sequence header, the GOP and the pictures of frames 0 to 4.
    const Bytes d = ReadFile(dir.Path("o.m2v"));
    int pictures = 0;
    for (size_t i = 0; i + 3 < d.size(); ++i)
        pictures += d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == PictureStartCode;
    EXPECT_EQ(pictures, 5);
}

TEST(VideoCut, TimeCodesOfAnFfmpegNtscStreamRunOn)
{
    // ffmpeg's 29.97 stream, GOPs of 15, non-drop time codes: past 17 seconds of output a count
    // at 29.97 would give frame labels one too high and 30 itself.
    const std::string src = Private(MakeFixture("cut_ntsc.m2v", "-f lavfi -i testsrc=size=176x120:rate=30000/1001 -t 24 "
                                                                "-c:v mpeg2video -g 15 -bf 2 -f mpeg2video"));
    const TVideoAnalysis v = Analyse(src);
    TTempDir dir;
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoints points{Point(src, v, 0, 299), Point(src, v, 331, 600), Point(src, v, 630, 700)};
    for (auto& p : points)
        p.FrameRate = 29.97;
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    const int64_t pictures = ExpectTimeCodesRunOn(dir.Path("o.m2v"), 30);
    EXPECT_GT(pictures, 600);
    EXPECT_EQ(Decode(dir.Path("o.m2v")).first, "");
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
    TFrameList frames{TFrameIndex{0, static_cast<int32_t>(i), TFrameType::I}};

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

TEST(VideoCut, PulldownFilmKeepsItsFieldOrderAcrossJoinsAndCountsItsFields)
{
    const std::string src = PulldownVideo();
    const TVideoAnalysis v = Analyse(src);
    EXPECT_TRUE(v.FilmPulldown);
    EXPECT_FALSE(Analyse(OpenGopVideo()).FilmPulldown);
    const std::vector<TShown> shown = ShownFrames(src);
    ASSERT_EQ(shown.size(), v.FrameList.size());

    TTempDir dir;
    TRecordingPrompt prompt;
    TVideoCut cut(prompt);
    ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
    TCuttingPoints points{Point(src, v, 0, 30), Point(src, v, 47, 75), Point(src, v, 107, 150), Point(src, v, 17, 40)};
    for (auto& p : points)
        p.FrameRate = 23.976;
    ASSERT_EQ(cut.CutSegments(points), 0);
    cut.CloseOutput();
    // Copied as they are, these joins would show two fields of one parity in a row.
    int clashes = 0;
    for (size_t i = 1; i < points.size(); ++i)
        clashes += shown[static_cast<size_t>(points[i - 1].CutEnd)].EndsOnTop() ==
                   shown[static_cast<size_t>(points[i].CutStart)].StartsOnTop();
    ASSERT_GT(clashes, 0);

    const std::string out = dir.Path("o.m2v");
    EXPECT_EQ(Decode(out).first, "");
    const std::vector<TShown> cutShown = ShownFrames(out);
    int64_t pictures = 0;
    double playMs = 0;
    for (const auto& p : points) {
        pictures += p.CutEnd - p.CutStart + 1;
        playMs += p.PlayMs;
    }
    ASSERT_EQ(static_cast<int64_t>(cutShown.size()), pictures);
    for (size_t i = 1; i < cutShown.size(); ++i)
        EXPECT_NE(cutShown[i - 1].EndsOnTop(), cutShown[i].StartsOnTop()) << "picture " << i;
    // The segments play as long as their fields say, not 1/29.97 s a picture.
    EXPECT_NEAR(playMs, PlaySeconds(out) * 1000, 1.0);
    // Each GOP's time code counts the frame periods (two fields) shown before it, at 30.
    const Bytes d = ReadFile(out);
    const TVideoAnalysis o = Analyse(out);
    size_t before = 0;
    for (const auto& h : o.HeaderList) {
        if (h.Code == PictureStartCode)
            ++before;
        if (h.Code != GroupStartCode)
            continue;
        int fields = 0;
        for (size_t i = 0; i < before; ++i)
            fields += 2 + cutShown[i].Repeat;
        const TGopFields g = GopAt(d, h.Offset);
        EXPECT_EQ(g.Seconds * 30 + g.Pictures, fields / 2) << "after " << before << " pictures";
    }
    EXPECT_NEAR(playMs, pictures * 1000 / 23.976, 2 * 1000 / 59.94);
}

TEST(VideoCut, DamagedIndexStopsTheCutWithAMessage)
{
    const std::string src = OpenGopVideo();
    const TVideoAnalysis v = Analyse(src);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(src));
    // The middle records of an index that still passes the check of its first records and its end.
    struct Case {
        const char* name;
        std::function<void(THeaderList&)> damage;
    };
    auto middlePicture = [](THeaderList& h, int nth) -> THeaderShort& {
        int seen = 0;
        for (auto& e : h)
            if (e.Code == PictureStartCode && ++seen == nth)
                return e;
        return h.back();
    };
    const Case cases[] = {
        {"a picture moved off its start code", [&](THeaderList& h) { middlePicture(h, 40).Offset += 5; }},
        {"two records out of order", [&](THeaderList& h) { std::swap(middlePicture(h, 40).Offset, middlePicture(h, 41).Offset); }},
        {"a picture far before its neighbours", [&](THeaderList& h) { middlePicture(h, 40).Offset = 3; }},
        {"a picture past the end of the file", [&](THeaderList& h) { middlePicture(h, 40).Offset = size + 1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THeaderList headers = v.HeaderList;
        c.damage(headers);
        TTempDir dir;
        TRecordingPrompt prompt;
        TVideoCut cut(prompt);
        ASSERT_TRUE(cut.SetOutput(dir.Path("o.m2v")));
        TCuttingPoint p = Point(src, v, 0, 99);
        p.HeaderList = &headers;
        TCuttingPoints points{p};
        EXPECT_LT(cut.CutSegments(points), 0);
        cut.CloseOutput();
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_NE(prompt.Messages[0].find("does not match"), std::string::npos) << prompt.Messages[0];
        EXPECT_FALSE(std::filesystem::exists(dir.Path("o.m2v")));
        EXPECT_TRUE(cut.Failed());
    }
}
