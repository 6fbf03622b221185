// The decoder module against ffmpeg's own decoding, and every frame reached by seek-and-skip
// against the same frame decoded from the start.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "preview/FrameNavigation.h"
#include "preview/Mpeg2Window.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using namespace fwtest;

namespace {

struct TStreamCase {
    const char* Name;
    const char* Args;
    int Width, Height;
};

const TStreamCase Streams[] = {
    {"pv_open.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 4 -c:v mpeg2video -g 12 -bf 2 -f mpeg2video", 176,
     144},
    {"pv_closed.m2v",
     "-f lavfi -i testsrc2=size=176x144:rate=25 -t 4 -c:v mpeg2video -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 "
     "-f mpeg2video",
     176, 144},
    {"pv_mpeg1.m1v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 3 -c:v mpeg1video -g 15 -bf 2 -f mpeg1video", 176,
     144},
    // Neither size a multiple of 16; a P-only stream with short GOPs.
    {"pv_odd.m2v", "-f lavfi -i testsrc2=size=170x98:rate=25 -t 3 -c:v mpeg2video -g 9 -bf 0 -f mpeg2video", 170, 98},
    {"pv_odd_b.m2v", "-f lavfi -i testsrc2=size=202x130:rate=25 -t 3 -c:v mpeg2video -g 15 -bf 3 -f mpeg2video", 202,
     130},
};

// ffmpeg's decoding of every frame, as 32-bit pictures (blue, green, red, 255; top row first,
// rows of w x 4 bytes), or with bottomUpBgr24 in the module's own layout of GetMPEG2Frame.
std::vector<Bytes> FfmpegPictures(const std::string& video, int w, int h, bool bottomUpBgr24 = false)
{
    TTempDir dir;
    const std::string raw = dir.Path("ref.raw");
    int status = 0;
    Run("ffmpeg -nostdin -v error -i " + Quote(video) + " -fps_mode passthrough " +
            (bottomUpBgr24 ? "-vf vflip -pix_fmt bgr24" : "-pix_fmt bgra") + " -f rawvideo " + Quote(raw) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    const Bytes all = ReadFile(raw);
    const size_t n = static_cast<size_t>(w) * h * (bottomUpBgr24 ? 3 : 4);
    std::vector<Bytes> out;
    for (size_t at = 0; at + n <= all.size(); at += n)
        out.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + n));
    return out;
}

// The picture's pixels without the padding of its rows.
Bytes Packed(const TPicture& p)
{
    Bytes out;
    for (int32_t y = 0; y < p.Height; ++y)
        out.insert(out.end(), p.Row(y), p.Row(y) + static_cast<size_t>(p.Width) * 4);
    return out;
}

bool SamePicture(const TPicture& p, const Bytes& ref)
{
    return !p.Empty() && Packed(p) == ref;
}

class DecoderModule : public ::testing::TestWithParam<TStreamCase> {
protected:
    void SetUp() override { ASSERT_TRUE(Decoder.Load(FW_BIN_DIR)) << Decoder.LoadError(); }
    TMpeg2Decoder Decoder;
};

TEST_P(DecoderModule, SeekAndSkipGiveTheFramesOfForwardDecodingAndOfFfmpeg)
{
    const TStreamCase& c = GetParam();
    const std::string video = MakeFixture(c.Name, c.Args);
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    ASSERT_EQ(AnalyseVideo(video, false, flags, v), VideoAnalysed);
    const auto ref = FfmpegPictures(video, c.Width, c.Height);
    ASSERT_EQ(ref.size(), v.FrameList.size());

    TMemoryPictureSink screen;
    TMpeg2Window window(Decoder, screen, nullptr, nullptr);
    ASSERT_TRUE(window.InitVideoDisplay());
    ASSERT_TRUE(window.OpenVideoFile(video));
    EXPECT_EQ(window.PictureWidth, c.Width);
    EXPECT_EQ(window.PictureHeight, c.Height);
    EXPECT_EQ(window.CurrentFrame, 0);
    EXPECT_TRUE(SamePicture(window.LastPicture, ref[0]));
    // What the sink was given is the picture decoded, at the picture's size.
    EXPECT_EQ(screen.Picture.Pixels, window.LastPicture.Pixels);
    EXPECT_EQ(screen.Picture.Width, c.Width);
    EXPECT_EQ(screen.Picture.Height, c.Height);
    EXPECT_GE(screen.Picture.Stride, c.Width * 4);

    // Forward, picture by picture: the numbering follows the display order of the index.
    std::vector<Bytes> forward{Packed(window.LastPicture)};
    while (window.ShowNextFrame()) {
        ASSERT_EQ(window.CurrentFrame, static_cast<int64_t>(forward.size()));
        forward.push_back(Packed(window.LastPicture));
    }
    ASSERT_EQ(forward.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_EQ(forward[i], ref[i]) << "frame " << i << " decoded forward differs from ffmpeg";

    // Every frame by seeking to its I-frame and skipping.
    const TFrameRowsView rows(v.FrameList);
    for (int64_t f = 0; f < static_cast<int64_t>(ref.size()); ++f) {
        window.CurrentFrame = static_cast<int64_t>(ref.size()) + 10;   // behind the target: always seek
        ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, f)) << "frame " << f;
        EXPECT_EQ(window.CurrentFrame, f);
        EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(f)])) << "frame " << f << " by seeking";
    }

    // A random walk mixes seeks, skips forward and single steps.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> pick(0, static_cast<int64_t>(ref.size()) - 1);
    for (int i = 0; i < 60; ++i) {
        int64_t f = pick(rng);
        if (i % 3 == 1)
            f = std::min<int64_t>(window.CurrentFrame + 1 + i % 5, static_cast<int64_t>(ref.size()) - 1);
        ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, f));
        EXPECT_EQ(window.CurrentFrame, f);
        EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(f)])) << "walk to " << f;
    }

    // Steps (which decode ahead) broken by skips of growing length and by seeks back: pictures
    // decoded ahead but passed over must neither show up nor upset the numbering.
    const int64_t last = static_cast<int64_t>(ref.size()) - 1;
    for (int64_t from : {int64_t{0}, last / 2}) {
        window.CurrentFrame = last + 10;
        ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, from));
        for (int64_t jump = 2; window.CurrentFrame < last; jump = jump % 7 + 2) {
            for (int step = 0; step < 4 && window.CurrentFrame < last; ++step) {
                ASSERT_TRUE(window.ShowNextFrame());
                EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(window.CurrentFrame)]))
                    << "step to " << window.CurrentFrame;
            }
            const int64_t f = std::min(window.CurrentFrame + jump, last);
            if (f == window.CurrentFrame)
                break;
            ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, f));
            EXPECT_EQ(window.CurrentFrame, f);
            EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(f)])) << "skip to " << f;
        }
    }

    // From I-frame to I-frame, as the black frame search goes: an I-frame right after a seek is
    // decoded by a decoder of its own. Steps after every second I-frame show that decoding goes
    // on from it as from any other.
    std::vector<int64_t> iFrames;
    for (int64_t f = 0; f <= last; ++f)
        if (v.FrameList[static_cast<size_t>(f)].FrameType == TFrameType::I)
            iFrames.push_back(f);
    window.CurrentFrame = last + 10;
    for (size_t k = 0; k < iFrames.size(); ++k) {
        const int64_t f = iFrames[k];
        if (f <= window.CurrentFrame)
            window.CurrentFrame = last + 10;   // behind it: seek
        ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, f));
        EXPECT_EQ(window.CurrentFrame, f);
        EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(f)])) << "I-frame " << f;
        for (int step = 0; k % 2 == 1 && step < 4 && window.CurrentFrame < last; ++step) {
            ASSERT_TRUE(window.ShowNextFrame());
            EXPECT_TRUE(SamePicture(window.LastPicture, forward[static_cast<size_t>(window.CurrentFrame)]))
                << "step after I-frame " << f << " to " << window.CurrentFrame;
        }
    }

    // Past the end no picture comes, and the last one shown stays.
    ASSERT_TRUE(DecodeFrameAt(window, rows, v.HeaderList, static_cast<int64_t>(ref.size()) - 1));
    EXPECT_FALSE(window.ShowNextFrame());
    EXPECT_TRUE(window.LastPicture.Empty());
    EXPECT_EQ(window.CurrentFrame, static_cast<int64_t>(ref.size()));   // advanced all the same
    EXPECT_FALSE(DecodeFrameAt(window, rows, v.HeaderList, static_cast<int64_t>(ref.size()) + 1));
    window.CloseVideoFile();
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderModule, ::testing::ValuesIn(Streams),
                         [](const auto& info) {
                             std::string n = info.param.Name;
                             for (auto& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(DecoderModuleApi, CounterReadsTwoAfterOpeningAndSeekingAndCountsSkips)
{
    TMpeg2Decoder d;
    ASSERT_TRUE(d.Load(FW_BIN_DIR));
    const std::string video = MakeFixture(Streams[0].Name, Streams[0].Args);
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    ASSERT_EQ(AnalyseVideo(video, false, flags, v), VideoAnalysed);
    ASSERT_NE(d.OpenMPEG2File(video, 0, -1), 0);
    TPicture picture;
    EXPECT_EQ(d.FrameCounter(), 2u);
    ASSERT_TRUE(d.GetMPEG2Picture(picture));
    EXPECT_EQ(d.FrameCounter(), 3u);
    d.SkipMPEG2Frames(4);
    EXPECT_EQ(d.FrameCounter(), 7u);
    ASSERT_TRUE(d.GetMPEG2Picture(picture));
    EXPECT_EQ(d.FrameCounter(), 8u);
    // The second I-frame of an open GOP stream: its leading B-pictures are not delivered.
    const auto& second = v.FrameList[12];
    ASSERT_EQ(second.FrameType, TFrameType::I);
    d.MPEG2Seek(v.HeaderList[static_cast<size_t>(second.HeaderIndex)].Offset);
    EXPECT_EQ(d.FrameCounter(), 2u);
    // Skipping past the end counts only the pictures there were.
    d.SkipMPEG2Frames(1000);
    EXPECT_FALSE(d.GetMPEG2Picture(picture));
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(d.FrameCounter(), 2u + static_cast<uint32_t>(v.FrameList.size() - 12));
    d.CloseMPEG2File();
    EXPECT_FALSE(d.GetMPEG2Picture(picture));
}

TEST(DecoderModuleApi, GetMPEG2FrameGivesBottomUpBgrPicturesOfExactlyWidthTimesThreeBytesARow)
{
    // The module's own picture layout, through its entry points as any program would call them.
    const TStreamCase& c = Streams[4];   // neither size a multiple of 16
    const std::string video = MakeFixture(c.Name, c.Args);
    const auto ref = FfmpegPictures(video, c.Width, c.Height, true);
    // Kept mapped after dlclose, as the program loads it: libav's process-wide tables do not unload.
    void* module =
        dlopen((std::string(FW_BIN_DIR) + "/" + DecoderModuleName).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto open = reinterpret_cast<TOpenMPEG2File>(dlsym(module, "OpenMPEG2File"));
    const auto frame = reinterpret_cast<TGetMPEG2Frame>(dlsym(module, "GetMPEG2Frame"));
    const auto seek = reinterpret_cast<TMPEG2Seek>(dlsym(module, "MPEG2Seek"));
    const auto close = reinterpret_cast<TCloseMPEG2File>(dlsym(module, "CloseMPEG2File"));
    ASSERT_TRUE(open && frame && seek && close);
    ASSERT_NE(open(video.c_str(), 0, -1), 0);
    size_t same = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const uint8_t* p = frame();
        same += p && std::memcmp(p, ref[i].data(), ref[i].size()) == 0 ? 1 : 0;
    }
    EXPECT_EQ(same, ref.size());
    EXPECT_EQ(frame(), nullptr);
    // After a seek to the start the first picture comes again.
    seek(0);
    const uint8_t* first = frame();
    EXPECT_TRUE(first && std::memcmp(first, ref[0].data(), ref[0].size()) == 0);
    close();
    EXPECT_EQ(frame(), nullptr);
    dlclose(module);
}

TEST(DecoderModuleApi, RefusesWhatIsNotAVideoAndAMissingModuleIsNotAvailable)
{
    TMpeg2Decoder d;
    ASSERT_TRUE(d.Load(FW_BIN_DIR));
    TTempDir dir;
    WriteFile(dir.Path("noise.m2v"), Bytes(5000, 0x55));
    EXPECT_EQ(d.OpenMPEG2File(dir.Path("noise.m2v"), 0, -1), 0);
    EXPECT_EQ(d.OpenMPEG2File(dir.Path("missing.m2v"), 0, -1), 0);
    EXPECT_EQ(d.OpenMPEG2File(dir.Path(""), 0, -1), 0);

    // A module without every entry point does not count as available.
    WriteFile(dir.Path("empty.c"), Bytes{'i', 'n', 't', ' ', 'x', ';', '\n'});
    int status = 0;
    fwtest::Run("cc -shared -fPIC -o " + Quote(dir.Path("libmpeg2lib.so")) + " " + Quote(dir.Path("empty.c")) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    TMpeg2Decoder partial;
    EXPECT_FALSE(partial.Load(dir.Root().string()));
    EXPECT_FALSE(partial.Available());
    TPicture picture;
    EXPECT_FALSE(partial.GetMPEG2Picture(picture));
}

TEST(DecoderModuleApi, ASecondInstanceDecodesBesideTheDefaultOne)
{
    // Two files at once, each decoder on a thread of its own: every picture is the one ffmpeg
    // gives for its own file, so neither decoder disturbs the other's state.
    const TStreamCase& a = Streams[1];
    const TStreamCase& b = Streams[3];
    const std::string videoA = MakeFixture(a.Name, a.Args);
    const std::string videoB = MakeFixture(b.Name, b.Args);
    const auto refA = FfmpegPictures(videoA, a.Width, a.Height);
    const auto refB = FfmpegPictures(videoB, b.Width, b.Height);
    TMpeg2Decoder first, second;
    ASSERT_TRUE(first.Load(FW_BIN_DIR)) << first.LoadError();
    ASSERT_TRUE(second.Load(FW_BIN_DIR, true)) << second.LoadError();
    auto decodeAll = [](TMpeg2Decoder& d, const std::string& video, const std::vector<Bytes>& ref, int& same) {
        if (!d.OpenMPEG2File(video, 0, -1))
            return;
        TPicture picture;
        for (size_t i = 0; i < ref.size(); ++i)
            same += d.GetMPEG2Picture(picture) && SamePicture(picture, ref[i]) ? 1 : 0;
        d.CloseMPEG2File();
    };
    int sameA = 0, sameB = 0;
    std::thread other([&] { decodeAll(second, videoB, refB, sameB); });
    decodeAll(first, videoA, refA, sameA);
    other.join();
    EXPECT_EQ(sameA, static_cast<int>(refA.size()));
    EXPECT_EQ(sameB, static_cast<int>(refB.size()));
}

} // namespace
