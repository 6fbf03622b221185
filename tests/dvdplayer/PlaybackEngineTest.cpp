// The playback engine without a window: pictures with their sub-pictures against ffmpeg's
// decoding of the same VOB, the menu highlight on every entry, the time counter against the
// picture shown, the remote's enabled states against what the navigator takes, and the pacing
// against a clock the test sets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DvdVolumes.h"
#include "TestSupport.h"
#include "dvdplayer/DvdPlaybackEngine.h"

namespace {

using namespace fw;
using namespace fw::dvd;
using namespace fwtest;

// A clock the test moves, and a sound output that records what it was given.
class TFakeOutput final : public TDvdOutput {
public:
    void Start() override
    {
        Started = true;
        Now = 0;
    }
    void Stop() override { Started = false; }
    int64_t NowMs() const override { return Now; }
    void Write(const int16_t*, int frames, int64_t atMs) override { Writes.push_back({atMs, frames}); }
    void Discard() override { ++Discards; }

    bool Started = false;
    int64_t Now = 0;
    std::vector<std::pair<int64_t, int>> Writes;
    int Discards = 0;
};

// Plays in small steps until done() or the navigator's clock has run limitMs more.
bool PlayUntil(TDvdPlaybackEngine& e, const std::function<bool()>& done, int64_t limitMs = 10000)
{
    const int64_t end = e.ClockMs() + limitMs;
    while (!done() && e.ClockMs() < end && !e.Navigator().Stopped())
        e.PlayFor(40);
    return done();
}

struct TRect {
    int X0, Y0, X1, Y1;   // inclusive
};

// Frame n of the title VOB as ffmpeg decodes it, 720x576 BGRA; with the sub-picture stream
// overlaid when palette (16 "rrggbb" colours) is given.
std::vector<uint8_t> FfmpegFrame(const TTempDir& dir, const std::string& vob, int n, const std::string& palette)
{
    const std::string out = dir.Path("frame-" + std::to_string(n) + (palette.empty() ? "" : "-sub") + ".raw");
    const std::string select = "select=eq(n\\," + std::to_string(n) + ")";
    const std::string filter = palette.empty() ? "-vf " + Quote(select)
                                               : "-filter_complex " + Quote("[0:v][0:s:0]overlay," + select);
    int status = 0;
    const std::string err = Run("ffmpeg -nostdin -v error -y " + (palette.empty() ? "" : "-palette " + palette + " ") +
                                    "-i " + Quote(vob) + " " + filter + " -frames:v 1 -f rawvideo -pix_fmt bgra " +
                                    Quote(out) + " 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << err;
    const Bytes b = ReadFile(out);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The mean difference of the colour bytes of the picture and a BGRA frame over r.
double MeanDifference(const TDvdPicture& pic, const std::vector<uint8_t>& frame, const TRect& r)
{
    if (pic.Width != 720 || pic.Height != 576 || frame.size() != size_t(720 * 576 * 4))
        return 1e9;
    double sum = 0;
    int n = 0;
    for (int y = r.Y0; y <= r.Y1; ++y) {
        for (int x = r.X0; x <= r.X1; ++x) {
            const size_t at = (size_t(y) * 720 + x) * 4;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(pic.Rgb[at + c]) - int(frame[at + c]));
                ++n;
            }
        }
    }
    return sum / n;
}

const TRect Whole{0, 0, 719, 575};
const TRect SubtitleBox{196, 396, 524, 464};

// The counter's text as a frame number at 25 frames a second.
int CounterFrame(const std::string& text)
{
    int h = 0, m = 0, s = 0, f = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d;%d", &h, &m, &s, &f) != 4)
        return -1;
    return ((h * 60 + m) * 60 + s) * 25 + f;
}

std::string FfmpegPalette(const TDvdPgc& pgc)
{
    std::string p;
    for (uint32_t c : pgc.Palette) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06x", SpuColour(c, 15) & 0xFFFFFF);
        p += (p.empty() ? "" : ",") + std::string(buf);
    }
    return p;
}

TEST(DvdPlaybackEngine, TitleSubpictureIsDrawnAsFfmpegOverlaysIt)
{
    const std::string volume = SubtitleVolume();
    const std::string vob = volume + "/VIDEO_TS/VTS_01_1.VOB";
    TTempDir dir;
    TDvdPlaybackEngine e;
    ASSERT_TRUE(e.Open(volume));
    ASSERT_TRUE(PlayUntil(e, [&] { return e.PictureTitleMs() >= 1000; }));
    ASSERT_EQ(e.Navigator().Domain(), DomainTitle);
    // "0 (Stream 1) - On": the stream is shown.
    EXPECT_EQ(e.Navigator().Registers().Sprm[SprmSubpicture], 0x40);
    ASSERT_TRUE(e.SubPicture().Valid());
    const int frame = CounterFrame(e.TimeCodeText());
    ASSERT_GE(frame, 25) << e.TimeCodeText();
    const std::string palette = FfmpegPalette(*e.Navigator().CurrentPgc());
    const std::vector<uint8_t> overlaid = FfmpegFrame(dir, vob, frame, palette);
    const std::vector<uint8_t> plain = FfmpegFrame(dir, vob, frame, "");
    // The box is there, drawn as ffmpeg draws it; the rest of the picture is the video's.
    EXPECT_GT(MeanDifference(e.Picture(), plain, SubtitleBox), 40.0);
    EXPECT_LT(MeanDifference(e.Picture(), overlaid, SubtitleBox), 8.0);
    EXPECT_LT(MeanDifference(e.Picture(), overlaid, Whole), 3.0);

    // After its end time the subtitle is gone.
    ASSERT_TRUE(PlayUntil(e, [&] { return e.PictureTitleMs() >= 2300; }));
    EXPECT_FALSE(e.SubPicture().Valid());
    EXPECT_LT(MeanDifference(e.Picture(), FfmpegFrame(dir, vob, CounterFrame(e.TimeCodeText()), ""), SubtitleBox),
              3.0);
}

TEST(DvdPlaybackEngine, CounterShowsTheTimeOfThePictureShown)
{
    const std::string volume = MenuVolume();
    const std::string vob = volume + "/VIDEO_TS/VTS_01_1.VOB";
    TTempDir dir;
    // The counter read at these times of the title; the picture shown then is the VOB's frame
    // the counter names, and no neighbour fits it as well.
    for (int64_t atMs : {480, 1210, 2620}) {
        SCOPED_TRACE(atMs);
        TDvdPlaybackEngine e;
        ASSERT_TRUE(e.Open(volume));
        ASSERT_TRUE(PlayUntil(e, [&] { return e.Navigator().ButtonCount() == 2; }));
        ASSERT_TRUE(e.Press(TRemoteKey::Activate));
        ASSERT_TRUE(PlayUntil(e, [&] { return e.PictureTitleMs() >= atMs; }));
        const int frame = CounterFrame(e.TimeCodeText());
        ASSERT_GE(frame, 0) << e.TimeCodeText();
        EXPECT_EQ(frame, e.PictureTitleMs() * 25 / 1000);
        const double at = MeanDifference(e.Picture(), FfmpegFrame(dir, vob, frame, ""), Whole);
        EXPECT_LT(at, 3.0);
        for (int other : {frame - 2, frame - 1, frame + 1, frame + 2}) {
            if (other >= 0 && other < 75)
                EXPECT_LT(at, MeanDifference(e.Picture(), FfmpegFrame(dir, vob, other, ""), Whole)) << other;
        }
    }
}

TEST(DvdPlaybackEngine, MenuHighlightIsTheSameOnEveryEntry)
{
    TDvdPlaybackEngine e;
    ASSERT_TRUE(e.Open(MenuVolume()));
    auto inMenu = [&] { return e.Navigator().Domain() == DomainVmgMenu && e.Navigator().ButtonCount() == 2; };
    ASSERT_TRUE(PlayUntil(e, inMenu));
    e.PlayFor(200);
    ASSERT_EQ(e.Navigator().Button(), 1);
    ASSERT_TRUE(e.SubPicture().Valid());
    const TDvdPicture first = e.Picture();
    // Title 1 plays and its post command calls the menu again.
    ASSERT_TRUE(e.Press(TRemoteKey::Activate));
    ASSERT_TRUE(PlayUntil(e, [&] { return e.Navigator().Domain() == DomainTitle; }));
    ASSERT_TRUE(PlayUntil(e, inMenu));
    e.PlayFor(200);
    ASSERT_EQ(e.Navigator().Button(), 1);
    const TDvdPicture again = e.Picture();
    ASSERT_EQ(again.Rgb.size(), first.Rgb.size());
    EXPECT_LT(MeanDifference(again, std::vector<uint8_t>(first.Rgb.begin(), first.Rgb.end()), Whole), 0.5);
    // The selected button (100,100)-(300,150) in spumux's red, mixed over the blue menu by its
    // contrast: red shows, and so does some of the blue under it.
    const uint32_t lit = reinterpret_cast<const uint32_t*>(again.Rgb.data())[125 * 720 + 200];
    const int red = (lit >> 16) & 0xFF, blue = lit & 0xFF;
    EXPECT_GT(red, 100) << std::hex << lit;
    EXPECT_LT(blue, 200) << std::hex << lit;
}

TEST(DvdPlaybackEngine, EnabledRemoteKeysAreExactlyTheOnesTheNavigatorTakes)
{
    const std::string volume = MenuVolume();
    struct TPlace {
        const char* Name;
        std::function<void(TDvdPlaybackEngine&)> Reach;
    };
    auto menu = [](TDvdPlaybackEngine& e) {
        PlayUntil(e, [&] { return e.Navigator().ButtonCount() == 2; });
    };
    auto title = [menu](TDvdPlaybackEngine& e) {
        menu(e);
        e.Press(TRemoteKey::Activate);
        e.PlayFor(500);
    };
    const TPlace places[] = {
        {"vmg menu", menu},
        {"title 1", title},
        {"root menu called from title 1", [title](TDvdPlaybackEngine& e) {
             title(e);
             e.Press(TRemoteKey::RootMenu);
             e.PlayFor(500);
         }},
        {"paused in title 1", [title](TDvdPlaybackEngine& e) {
             title(e);
             e.Press(TRemoteKey::Pause);
         }},
        {"stopped", [title](TDvdPlaybackEngine& e) {
             title(e);
             e.Press(TRemoteKey::Stop);
         }},
    };
    struct TKey {
        TRemoteKey Key;
        bool TRemoteStates::*Enabled;
    };
    const TKey keys[] = {
        {TRemoteKey::Play, &TRemoteStates::Play},
        {TRemoteKey::Pause, &TRemoteStates::Pause},
        {TRemoteKey::Stop, &TRemoteStates::Stop},
        {TRemoteKey::PrevChapter, &TRemoteStates::PrevChapter},
        {TRemoteKey::NextChapter, &TRemoteStates::NextChapter},
        {TRemoteKey::ReturnFromSubmenu, &TRemoteStates::ReturnFromSubmenu},
        {TRemoteKey::Resume, &TRemoteStates::Resume},
        {TRemoteKey::Activate, &TRemoteStates::Buttons},
        {TRemoteKey::Down, &TRemoteStates::Buttons},
        {TRemoteKey::TitleMenu, &TRemoteStates::TitleMenu},
        {TRemoteKey::RootMenu, &TRemoteStates::RootMenu},
        {TRemoteKey::ChapterMenu, &TRemoteStates::ChapterMenu},
        {TRemoteKey::SubpictureMenu, &TRemoteStates::SubpictureMenu},
        {TRemoteKey::AudioMenu, &TRemoteStates::AudioMenu},
        {TRemoteKey::AngleMenu, &TRemoteStates::AngleMenu},
    };
    // What the places offer, so that the table cannot pass by offering nothing anywhere.
    std::vector<std::string> offered;
    for (const TPlace& place : places) {
        for (const TKey& k : keys) {
            TDvdPlaybackEngine e;
            ASSERT_TRUE(e.Open(volume));
            place.Reach(e);
            const bool enabled = e.Remote().*k.Enabled;
            const bool taken = e.Press(k.Key);
            EXPECT_EQ(enabled, taken) << place.Name << ", key " << int(k.Key);
            if (enabled)
                offered.push_back(std::string(place.Name) + " " + std::to_string(int(k.Key)));
        }
    }
    auto has = [&](const std::string& s) { return std::find(offered.begin(), offered.end(), s) != offered.end(); };
    EXPECT_TRUE(has("root menu called from title 1 " + std::to_string(int(TRemoteKey::Resume))));
    EXPECT_FALSE(has("title 1 " + std::to_string(int(TRemoteKey::Resume))));
    EXPECT_TRUE(has("paused in title 1 " + std::to_string(int(TRemoteKey::Play))));
    EXPECT_TRUE(has("stopped " + std::to_string(int(TRemoteKey::Play))));
    EXPECT_TRUE(has("vmg menu " + std::to_string(int(TRemoteKey::Activate))));
}

TEST(DvdPlaybackEngine, PicturesAndSoundFollowTheClockGiven)
{
    TFakeOutput out;
    TDvdPlaybackEngine e(&out);
    ASSERT_TRUE(e.Open(MenuVolume()));
    EXPECT_TRUE(out.Started);
    // The menu's still: the clock may run on, the navigator waits with its picture shown.
    for (out.Now = 0; out.Now <= 2000; out.Now += 20)
        e.Advance();
    ASSERT_EQ(e.Navigator().ButtonCount(), 2);
    ASSERT_GT(e.Picture().Width, 0);
    ASSERT_TRUE(e.Press(TRemoteKey::Activate));
    ASSERT_EQ(e.Navigator().Domain(), DomainTitle);
    // Real time from here: at each tick the picture shown is the last one due by the clock.
    const int64_t start = out.Now;
    int64_t lastDue = -1;
    uint64_t serial = 0;
    for (; out.Now < start + 2000; out.Now += 10) {
        e.Advance();
        if (e.Picture().Width == 0)
            continue;
        EXPECT_GE(e.Picture().Serial, serial);
        serial = e.Picture().Serial;
        lastDue = e.Picture().DueMs;
        EXPECT_LE(lastDue, e.ClockMs());
    }
    EXPECT_GT(e.Pacing().Shown, 40u);
    EXPECT_EQ(e.Pacing().Late, 0u);
    EXPECT_EQ(e.Pacing().Skipped, 0u);
    // The counter stands at the clock's place in the title, within the frame shown.
    EXPECT_NEAR(e.PictureTitleMs(), 2000, 80);
    // Sound was written ahead of the clock, never more than a fraction of a second.
    ASSERT_FALSE(out.Writes.empty());
    EXPECT_LE(out.Writes.back().first, out.Now + 250);
    // A pause stands the clock still and drops what was queued.
    ASSERT_TRUE(e.Press(TRemoteKey::Pause));
    const int64_t shownTime = e.PictureTitleMs();
    for (int i = 0; i < 50; ++i, out.Now += 20)
        e.Advance();
    EXPECT_EQ(e.PictureTitleMs(), shownTime);
    EXPECT_EQ(out.Discards, 1);
    EXPECT_EQ(e.StatusText().rfind("Paused T: 1  C: ", 0), 0u) << e.StatusText();
}

} // namespace
