// Frame-exact cuts on streams of several encoders, rates and field orders: the output decodes,
// without a word from ffmpeg, to exactly the frames asked; every picture outside the encoded
// joins is the source's picture to the bit, the encoded ones are close to it, each shown with
// the source's field flags; mplex finds no buffer under-run and dvdauthor takes the result.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "av/PictureRecoder.h"
#include "edit/VideoCut.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using namespace fwtest;

namespace {

struct TSource {
    const char* Name;
    std::string (*Make)();
    int Width, Height;
    double Rate;
    const char* DvdFormat;
};

// Small DVD-sized streams (half D1) of ffmpeg and mpeg2enc.
std::string FfmpegPalOpenGops()
{
    return Private(MakeFixture("exact_pal_open.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg2video -g 12 "
                                                     "-bf 2 -b:v 3M -maxrate 6M -bufsize 1835k -f mpeg2video"));
}
std::string FfmpegNtscTopFirst()
{
    return Private(MakeFixture("exact_ntsc_tff.m2v", "-f lavfi -i testsrc2=size=352x480:rate=30000/1001 -t 3 -flags +ildct+ilme "
                                                     "-top 1 -c:v mpeg2video -g 15 -bf 2 -b:v 4M -maxrate 8M -bufsize 1835k "
                                                     "-f mpeg2video"));
}
std::string FfmpegPalBottomFirst()
{
    return Private(MakeFixture("exact_pal_bff.m2v", "-f lavfi -i testsrc2=size=352x576:rate=25 -t 3 -flags +ildct+ilme -top 0 "
                                                    "-c:v mpeg2video -g 12 -bf 2 -b:v 4M -maxrate 8M -bufsize 1835k -f mpeg2video"));
}
// Constant 8 Mbit/s: every picture names its vbv_delay.
std::string FfmpegPalConstantRate()
{
    return Private(MakeFixture("exact_pal_cbr.m2v", "-f lavfi -i testsrc2=size=352x576:rate=25 -t 3 -c:v mpeg2video -g 12 "
                                                    "-bf 2 -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -f mpeg2video"));
}
// With quantiser matrices of its own in the sequence header.
std::string Mpeg2encPal()
{
    return Private(MakeFixtureBy("exact_mpeg2enc_pal.m2v", "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=352x576:rate=25 -t 3 "
                                                           "-pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -a 2 "
                                                           "-K tmpgenc -o {out}"));
}

const TSource Sources[] = {
    {"ffmpeg PAL, open GOPs", FfmpegPalOpenGops, 352, 288, 25, "PAL"},
    {"ffmpeg NTSC interlaced, top field first", FfmpegNtscTopFirst, 352, 480, 30000.0 / 1001, "NTSC"},
    {"ffmpeg PAL interlaced, bottom field first", FfmpegPalBottomFirst, 352, 576, 25, "PAL"},
    {"mpeg2enc PAL, its own matrices", Mpeg2encPal, 352, 576, 25, "PAL"},
    {"ffmpeg PAL at a constant rate", FfmpegPalConstantRate, 352, 576, 25, "PAL"},
    {"mpeg2enc film with 3:2 pulldown", PulldownVideo, 352, 480, 30000.0 / 1001, "NTSC"},
};

// The pictures of a stream as ffmpeg decodes them (one per coded picture), planar 4:2:0.
std::vector<Bytes> DecodedPictures(const TTempDir& dir, const std::string& file, int width, int height)
{
    const std::string raw = dir.Path("decoded.yuv");
    Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + Quote(raw));
    const Bytes all = ReadFile(raw);
    const size_t size = static_cast<size_t>(width) * height * 3 / 2;
    std::vector<Bytes> pictures;
    for (size_t at = 0; at + size <= all.size(); at += size)
        pictures.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + size));
    return pictures;
}

double Psnr(const Bytes& a, const Bytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// ffprobe's field flags of every picture: "interlaced,top_field_first,repeat_pict".
std::vector<std::string> FieldFlags(const std::string& file)
{
    std::istringstream in(Run("ffprobe -v error -select_streams v:0 -show_entries frame=interlaced_frame,top_field_first,repeat_pict "
                              "-of csv=p=0 " + Quote(file)));
    std::vector<std::string> flags;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            flags.push_back(line);
    return flags;
}

// ffprobe's flags with top_field_first and repeat_first_field both turned over.
std::string Flipped(const std::string& flags)
{
    std::string f = flags;
    if (f.size() >= 5) {
        f[2] = f[2] == '1' ? '0' : '1';
        f[4] = f[4] == '1' ? '0' : '1';
    }
    return f;
}

// Segments of every kind of end: starting on a leading B picture just before an I picture and
// ending past the next GOP on a B or P picture; lying inside one GOP without an I picture;
// starting on an I picture.
std::vector<std::pair<int32_t, int32_t>> Ranges(const TFrameList& frames)
{
    std::vector<int32_t> iFrames;
    for (const auto& f : frames)
        if (f.FrameType == TFrameType::I)
            iFrames.push_back(f.Frame);
    const int32_t last = static_cast<int32_t>(frames.size()) - 1;
    EXPECT_GE(iFrames.size(), 5u);
    if (iFrames.size() < 5)
        return {};
    return {{iFrames[1] - 1, iFrames[2] + 4}, {iFrames[3] + 1, iFrames[3] + 4}, {iFrames[4], std::min(last, iFrames[4] + 20)}};
}

TEST(ExactCut, TheOutputIsTheSourceFrameForFrame)
{
    for (const TSource& source : Sources) {
        SCOPED_TRACE(source.Name);
        const std::string video = source.Make();
        TVideoStreamFlags flags;
        TVideoAnalysis v;
        ASSERT_EQ(AnalyseVideo(video, true, flags, v), VideoAnalysed);
        const auto ranges = Ranges(v.FrameList);
        ASSERT_FALSE(ranges.empty());

        TTempDir dir;
        const std::string out = dir.Path("exact.m2v");
        TRecordingPrompt prompt;
        av::TLibavPictureRecoder recoder;
        TCuttingPoints points;
        for (const auto& [a, b] : ranges) {
            TCuttingPoint p;
            p.SourceVideo = video;
            p.CutStart = a;
            p.CutEnd = b;
            p.FrameRate = source.Rate;
            p.HeaderList = &v.HeaderList;
            p.FrameList = &v.FrameList;
            points.push_back(p);
        }
        {
            TVideoCut cut(prompt);
            cut.ExactMode = true;
            cut.Recoder = &recoder;
            ASSERT_TRUE(cut.SetOutput(out));
            ASSERT_EQ(cut.CutSegments(points), VideoCutOk) << (prompt.Messages.empty() ? "" : prompt.Messages[0]);
            ASSERT_TRUE(cut.CloseOutput());
            // The segments keep their ends; the joins name the frames they encoded again.
            std::set<int32_t> encoded;
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(points[i].CutStart, ranges[i].first);
                EXPECT_EQ(points[i].CutEnd, ranges[i].second);
            }
            for (const TRecodedJoin& j : cut.RecodedJoins()) {
                EXPECT_GT(j.Frames, 0);
                EXPECT_GT(j.BitRate, 0);
                EXPECT_GT(j.Psnr, 40.0);
                for (int32_t f = j.FirstFrame; f < j.FirstFrame + j.Frames; ++f)
                    encoded.insert(f);
            }

            EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
            const auto want = DecodedPictures(dir, video, source.Width, source.Height);
            const auto got = DecodedPictures(dir, out, source.Width, source.Height);
            const auto wantFlags = FieldFlags(video);
            const auto gotFlags = FieldFlags(out);
            size_t k = 0, expected = 0;
            for (const auto& [a, b] : ranges)
                expected += size_t(b - a + 1);
            ASSERT_EQ(got.size(), expected);
            ASSERT_EQ(gotFlags.size(), expected);
            for (const auto& [a, b] : ranges) {
                for (int32_t f = a; f <= b; ++f, ++k) {
                    if (encoded.count(f))
                        EXPECT_GT(Psnr(want[size_t(f)], got[k]), 40.0) << "frame " << f;
                    else
                        EXPECT_TRUE(want[size_t(f)] == got[k]) << "frame " << f << " is not the source's";
                    // The first picture after a join may begin on the other field, so that the
                    // fields keep alternating (a film picture shows one field more or less).
                    if (f == a && k > 0 && gotFlags[k] != wantFlags[size_t(f)])
                        EXPECT_EQ(gotFlags[k], Flipped(wantFlags[size_t(f)])) << "frame " << f;
                    else
                        EXPECT_EQ(gotFlags[k], wantFlags[size_t(f)]) << "frame " << f;
                }
            }
            // The GOP time codes count the frames shown before each GOP (film shows five frames
            // for four pictures, so there they only run on); no GOP claims a broken link.
            const Bytes bytes = ReadFile(out);
            const int nominal = source.Rate < 26 ? 25 : 30;
            const bool film = std::string(source.Name).find("film") != std::string::npos;
            const bool constantRate = std::string(source.Name).find("constant") != std::string::npos;
            int64_t pictures = 0, lastCode = -1, gops = 0;
            uint8_t before = 0;   // the start code before this one
            for (size_t i = 0; i + 8 < bytes.size(); ++i) {
                if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
                    continue;
                // These sources repeat the sequence header before every GOP; so does the output.
                if (bytes[i + 3] == 0xB8)
                    EXPECT_TRUE(before == 0xB3 || before == 0xB5) << "GOP " << gops;
                if (bytes[i + 3] > 0xAF || bytes[i + 3] == 0)
                    before = bytes[i + 3];
                if (bytes[i + 3] == 0x00) {
                    ++pictures;
                    // At a constant rate every picture, encoded or copied, names its vbv_delay.
                    const int delay = ((bytes[i + 5] & 7) << 13) | (bytes[i + 6] << 5) | (bytes[i + 7] >> 3);
                    if (constantRate)
                        EXPECT_NE(delay, 0xFFFF) << "picture " << pictures;
                } else if (bytes[i + 3] == 0xB8) {
                    const uint8_t* g = bytes.data() + i;
                    const int64_t code = ((((g[4] >> 2) & 31) * 60 + (((g[4] & 3) << 4) | (g[5] >> 4))) * 60 +
                                          (((g[5] & 7) << 3) | (g[6] >> 5))) * nominal + (((g[6] & 31) << 1) | (g[7] >> 7));
                    if (film)
                        EXPECT_GE(code, lastCode);
                    else
                        EXPECT_EQ(code, pictures) << "GOP " << gops;
                    if (gops++ == 0)
                        EXPECT_TRUE(g[7] & 0x40) << "the first GOP is closed";
                    EXPECT_FALSE(g[7] & 0x20) << "GOP " << gops;
                    lastCode = code;
                }
            }

            // ... and the output keeps the rate: the encoded pictures are stuffed up to it.
            if (constantRate)
                EXPECT_NEAR(double(bytes.size()) * 8 / (double(expected) / source.Rate), 8e6, 8e6 * 0.03);

            // The first two segments begin off an I picture: their starts are encoded again.
            ASSERT_GE(cut.RecodedJoins().size(), 2u);
            EXPECT_EQ(cut.RecodedJoins()[0].FirstFrame, ranges[0].first);
        }

        // mplex muxes it for a DVD without a buffer under-run, and dvdauthor takes it.
        int status = -1;
        const std::string mpg = dir.Path("exact.mpg");
        const std::string mplexOut = fwtest::Run("mplex -f 8 -o " + Quote(mpg) + " " + Quote(out) + " 2>&1", &status);
        ASSERT_EQ(status, 0) << mplexOut;
        EXPECT_NE(mplexOut.find("no under-runs detected"), std::string::npos) << mplexOut;
        EXPECT_EQ(mplexOut.find("nderflow"), std::string::npos) << mplexOut;
        const std::string authored = fwtest::Run("cd " + Quote(dir.Root().string()) + " && VIDEO_FORMAT=" + source.DvdFormat +
                                             " dvdauthor -o dvd -t " + Quote(mpg) + " 2>&1",
                                         &status);
        EXPECT_EQ(status, 0) << authored;
        EXPECT_EQ(authored.find("ERR:"), std::string::npos) << authored;
    }
}

} // namespace

namespace {

// 8 s at 25 pictures a second, dark but for a white picture at frame 12 of every second, with a
// 1 kHz beep of one frame's length at the same moments; GOPs of 12, open.
std::string FlashVideo()
{
    return Private(MakeFixture("exact_flash.m2v", "-f lavfi -i color=c=0x202020:s=352x288:r=25,"
                                                  "drawbox=enable='eq(mod(n\\,25)\\,12)':c=white:t=fill -t 8 "
                                                  "-c:v mpeg2video -g 12 -bf 2 -b:v 2M -f mpeg2video"));
}
std::string BeepAudio(const std::string& extension, const std::string& codec)
{
    return Private(MakeFixture("exact_beep." + extension,
                               "-f lavfi -i aevalsrc='if(between(mod(t\\,1)\\,0.48\\,0.52)\\,0.8*sin(2*PI*1000*t)\\,0)'"
                               ":s=48000:c=stereo -t 8 " + codec));
}

// Every number the JSON text gives under key, in order.
std::vector<double> JsonValues(const std::string& json, const std::string& key)
{
    std::vector<double> values;
    const std::string tag = "\"" + key + "\":";
    for (size_t at = json.find(tag); at != std::string::npos; at = json.find(tag, at + 1))
        values.push_back(std::stod(json.substr(at + tag.size())));
    return values;
}

// Seconds into the stream of each white picture.
std::vector<double> FlashTimes(const TTempDir& dir, const std::string& video)
{
    const std::string raw = dir.Path("luma.raw");
    fwtest::Run("ffmpeg -nostdin -v error -y -i " + Quote(video) + " -fps_mode passthrough -vf scale=16:16 -f rawvideo "
                "-pix_fmt gray " + Quote(raw));
    const Bytes luma = ReadFile(raw);
    std::vector<double> times;
    for (size_t at = 0, n = 0; at + 256 <= luma.size(); at += 256, ++n) {
        double sum = 0;
        for (size_t i = 0; i < 256; ++i)
            sum += luma[at + i];
        if (sum / 256 > 128)
            times.push_back(double(n) / 25);
    }
    return times;
}

// Seconds into the sound of each beep's first loud sample.
std::vector<double> BeepTimes(const TTempDir& dir, const std::string& audio)
{
    const std::string raw = dir.Path("pcm.raw");
    fwtest::Run("ffmpeg -nostdin -v error -y -i " + Quote(audio) + " -ac 1 -ar 48000 -f s16le " + Quote(raw));
    const Bytes pcm = ReadFile(raw);
    std::vector<double> times;
    int64_t quiet = 48000;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int16_t s = int16_t(pcm[i] | (pcm[i + 1] << 8));
        if (std::abs(s) > 6000) {
            if (quiet > 4800)
                times.push_back(double(i / 2) / 48000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return times;
}

TEST(ExactCut, FlashesAndBeepsStayTogetherAtEveryJoin)
{
    struct TCase {
        const char* Name;
        std::string Audio;
        double FrameMs;   // one audio frame; 0 for PCM, cut to the sample
    } cases[] = {
        {"AC-3", BeepAudio("ac3", "-c:a ac3 -b:a 192k -f ac3"), 32},
        {"MPEG audio layer II", BeepAudio("mp2", "-c:a mp2 -b:a 224k -f mp2"), 24},
        {"WAV", BeepAudio("wav", "-c:a pcm_s16le"), 0},
    };
    const std::string video = FlashVideo();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string out = dir.Path("sync.m2v");
        // Every segment starts and ends inside a GOP; the flashes at 12, 37, 62 ... fall inside.
        const TCliRun run = RunCliIn(dir, "cut --scenes --exact --json -o " + Quote(out) + " " + Quote(video) + " " +
                                              Quote(c.Audio) + " 5-40 57-140 163-190");
        ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
        const std::string audioOut = dir.Path("sync" + std::filesystem::path(c.Audio).extension().string());
        ASSERT_TRUE(std::filesystem::exists(audioOut));
        EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
        // The report names each join's pictures encoded again, their bit rate and their PSNR.
        const auto joins = JsonValues(run.Out, "psnr");
        EXPECT_GE(joins.size(), 3u) << run.Out;
        for (double psnr : joins)
            EXPECT_GT(psnr, 40.0) << run.Out;
        for (double rate : JsonValues(run.Out, "bitRate"))
            EXPECT_GT(rate, 0.0) << run.Out;
        EXPECT_EQ(JsonValues(run.Out, "frames").size(), 3 + joins.size() + 1) << "3 segments, the joins, the total";

        // The codec's own delay (layer II decodes a little late) is the source's too.
        const double codecDelay = BeepTimes(dir, c.Audio).at(0) - FlashTimes(dir, video).at(0);
        const auto flashes = FlashTimes(dir, out);
        const auto beeps = BeepTimes(dir, audioOut);
        // 2 + 4 + 1 flashes in the segments kept, each with its beep.
        ASSERT_EQ(flashes.size(), 7u);
        ASSERT_EQ(beeps.size(), flashes.size());
        const double tolerance = c.FrameMs > 0 ? c.FrameMs / 2000 + 0.001 : 0.001;
        for (size_t i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(beeps[i] - codecDelay, flashes[i], tolerance) << "flash " << i;

        // The sound lasts as long as the pictures, to one audio frame.
        const double videoSeconds = (36 + 84 + 28) / 25.0;
        EXPECT_NEAR(PlaySeconds(audioOut), videoSeconds, c.FrameMs > 0 ? c.FrameMs / 1000 : 0.001);
    }
}

} // namespace

namespace {

// A codec that refuses everything, as a broken libav would.
class TRefusingRecoder : public TPictureRecoder {
public:
    int Decode(const uint8_t*, size_t, std::vector<TYuvPicture>&, std::string& error) override
    {
        error = "refused";
        return RecodeRefused;
    }
    int Encode(const std::vector<TYuvPicture>&, const TRecodeSettings&, std::vector<uint8_t>&, double&,
               std::string& error) override
    {
        error = "refused";
        return RecodeRefused;
    }
};

TEST(ExactCut, AJoinThatCannotBeEncodedLeavesNoOutputAndSaysWhy)
{
    const std::string video = FfmpegPalOpenGops();
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    ASSERT_EQ(AnalyseVideo(video, true, flags, v), VideoAnalysed);
    TRefusingRecoder refusing;
    for (TPictureRecoder* recoder : {static_cast<TPictureRecoder*>(&refusing), static_cast<TPictureRecoder*>(nullptr)}) {
        TTempDir dir;
        const std::string out = dir.Path("exact.m2v");
        WriteFile(out, {1, 2, 3});   // a file of that name stays as it was
        TRecordingPrompt prompt;
        TCuttingPoint p;
        p.SourceVideo = video;
        p.CutStart = 5;   // a B picture: the start must be encoded again
        p.CutEnd = 40;
        p.HeaderList = &v.HeaderList;
        p.FrameList = &v.FrameList;
        TCuttingPoints points = {p};
        TVideoCut cut(prompt);
        cut.ExactMode = true;
        cut.Recoder = recoder;
        ASSERT_TRUE(cut.SetOutput(out));
        EXPECT_EQ(cut.CutSegments(points), VideoCutRecodeFailed);
        EXPECT_TRUE(cut.Failed());
        EXPECT_FALSE(cut.CloseOutput());
        EXPECT_TRUE(ReadFile(out) == Bytes({1, 2, 3}));
        ASSERT_EQ(prompt.Messages.size(), 1u);
        EXPECT_EQ(prompt.Messages[0].rfind("The pictures of frames 5 to 11 in \"" + video + "\" could not be encoded again", 0), 0u)
            << prompt.Messages[0];
        // Nothing is left beside it either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()), 1);
    }
}

} // namespace
