#include <gtest/gtest.h>

#include "stream/TimeCode.h"

using namespace fw;

namespace {

TTimeCode Tc(int h, int m, int s, int f, bool ms = false)
{
    TTimeCode tc;
    tc.Hours = static_cast<uint8_t>(h);
    tc.Minutes = static_cast<uint8_t>(m);
    tc.Seconds = static_cast<uint8_t>(s);
    tc.Fraction = static_cast<uint16_t>(f);
    tc.IsMilliseconds = ms;
    return tc;
}

struct FrameCase {
    int64_t frame;
    double fps;
    const char* text;
};

} // namespace

TEST(TimeCode, FramesFormatAndConvertBack)
{
    const FrameCase cases[] = {
        {0, 25, "0:00:00:00"},         {0, 29.97, "0:00:00:00"},     {0, 30, "0;00;00;00"},
        {0, 23.976, "0!00!00!00"},     {1800, 25, "0:01:12:00"},     {90000, 25, "1:00:00:00"},
        {107892, 29.97, "1:00:00:00"}, {1798, 29.97, "0:00:59:30"},  {1799, 29.97, "0:01:00:01"},
        {527, 23.976, "0!00!21!24"},   {305, 25, "0:00:12:05"},      {365, 30, "0;00;12;05"},
        {100, 50, "0?00?02?00"},       {100, 59.97, "0?00?01?40"},   {100, 60, "0?00?01?40"},
        {100, 24, "0!00!04!04"},
    };
    for (const auto& c : cases) {
        const TTimeCode tc = FramesToTimeCode(c.frame, c.fps);
        EXPECT_EQ(FormatTimeCode(tc, c.fps), c.text) << c.frame << " at " << c.fps;
        EXPECT_EQ(TimeCodeToFrames(tc, c.fps), c.frame) << c.frame << " at " << c.fps;
    }
}

TEST(TimeCode, RoundTripOverAnHourAtEveryRate)
{
    for (double fps : {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.97, 60.0}) {
        for (int64_t f = 0; f < 3 * 3600 * 60; f += 7) {
            const TTimeCode tc = FramesToTimeCode(f, fps);
            // Values that fall exactly on a rounding half may come back one frame off.
            const double base = tc.Hours * 3600.0 * fps + tc.Minutes * 60.0 * fps + tc.Seconds * fps;
            if (base - Trunc(base) == 0.5)
                continue;
            ASSERT_EQ(TimeCodeToFrames(tc, fps), f) << f << " at " << fps;
        }
    }
}

TEST(TimeCode, InvalidAndLowRates)
{
    EXPECT_EQ(FramesToTimeCode(-1, 25), InvalidTimeCode());
    EXPECT_EQ(MillisecondsToTimeCode(-5), InvalidTimeCode());
    EXPECT_EQ(FormatTimeCode(InvalidTimeCode(), 25), "Error");
    EXPECT_EQ(FormatSrtTime(InvalidTimeCode(), 25), "Error");
    EXPECT_EQ(TimeCodeToFrames(InvalidTimeCode(), 25), -1);
    // A rate below 1 is taken as 25.
    EXPECT_EQ(FramesToTimeCode(1800, 0), FramesToTimeCode(1800, 25));
    EXPECT_EQ(FramesToTimeCode(1800, 0.5), FramesToTimeCode(1800, 25));
    EXPECT_EQ(TimeCodeToFrames(Tc(0, 1, 12, 0), 0), 1800);
}

TEST(TimeCode, MillisecondsAndSrt)
{
    const TTimeCode tc = MillisecondsToTimeCode(1679999);
    EXPECT_EQ(tc, Tc(0, 27, 59, 999, true));
    EXPECT_EQ(FormatTimeCode(tc, 25), "0:27:59.999");
    EXPECT_EQ(FormatSrtTime(tc, 25), "00:27:59,999");
    EXPECT_EQ(FormatSrtTime(FramesToTimeCode(59, 29.97), 29.97), "00:00:01,957");
    EXPECT_EQ(FormatSrtTime(Tc(0, 1, 2, 3), 25), "00:01:02,120");
    EXPECT_EQ(FormatSrtTime(Tc(0, 0, 0, 1), 23.976), "00:00:00,042");
    // Milliseconds convert to frames by rounding at the rate: 520 ms at 25 fps is 13 frames.
    EXPECT_EQ(TimeCodeToFrames(Tc(0, 0, 1, 520, true), 25), 38);
    EXPECT_EQ(TimeCodeToFrames(Tc(0, 0, 0, 20, true), 25), 0);   // half a frame rounds to even
    EXPECT_EQ(TimeCodeToFrames(Tc(0, 0, 0, 60, true), 25), 2);   // one and a half rounds to even
}

TEST(TimeCode, RoundHalvesToEven)
{
    EXPECT_EQ(Round(0.5), 0);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Round(2.4999), 2);
    EXPECT_EQ(Round(2.5001), 3);
    EXPECT_EQ(Trunc(-1.7), -1.0);
}

TEST(TimeCode, Parse)
{
    EXPECT_EQ(ParseTimeCode("00:01:02:03"), Tc(0, 1, 2, 3));
    EXPECT_EQ(ParseTimeCode("00:01:02,345"), Tc(0, 1, 2, 345, true));
    EXPECT_EQ(ParseTimeCode("01:01:02:345"), Tc(1, 1, 2, 345, true));
    // Separators are not checked as long as one colon is somewhere; ranges are not checked.
    EXPECT_EQ(ParseTimeCode("00-01:02-03"), Tc(0, 1, 2, 3));
    EXPECT_EQ(ParseTimeCode("00:99:02:03"), Tc(0, 99, 2, 3));
    for (const char* bad : {"0:01:02:03", "00-01-02-03", "xx:01:02:03", "00:01:02:0x", "00:01:02:xyz",
                            "", "000:01:02:033"}) {
        const TTimeCode tc = ParseTimeCode(bad);
        EXPECT_FALSE(tc.IsValid()) << bad;
        EXPECT_EQ(tc.Hours + tc.Minutes + tc.Seconds, 0) << bad;
    }
    // The go-to-time dialog: "0" + "h:mm:ss" + ":000".
    const TTimeCode entered = ParseTimeCode("01:02:03:000");
    EXPECT_EQ(TimeCodeToFrames(entered, 25), (3600 + 120 + 3) * 25);
}

TEST(TimeCode, FrameRateTables)
{
    EXPECT_DOUBLE_EQ(FrameRateOfCode(7), 59.97);
    EXPECT_DOUBLE_EQ(FrameDurationOfCode(1), 41.7084);
    EXPECT_DOUBLE_EQ(FrameDurationOfCode(4), 33.3667);
    for (uint8_t code : {0, 9, 15}) {
        EXPECT_DOUBLE_EQ(FrameRateOfCode(code), 25.0);
        EXPECT_DOUBLE_EQ(FrameDurationOfCode(code), 40.0);
    }
}

TEST(TimeCode, EditorFrameRateState)
{
    TFrameRateState s;
    struct {
        uint8_t code;
        int minGop, maxGop;
    } gops[] = {{1, 10, 18}, {2, 10, 18}, {3, 11, 15}, {4, 12, 18}, {5, 13, 18}, {6, 21, 18}};
    for (auto g : gops) {
        s.ChooseRateOnOpen(g.code);
        EXPECT_EQ(s.MinGopLength, g.minGop);
        EXPECT_EQ(s.MaxGopLength, g.maxGop);
        EXPECT_DOUBLE_EQ(s.FrameRate, FrameRateOfCode(g.code));
        EXPECT_DOUBLE_EQ(s.FrameDuration, FrameDurationOfCode(g.code));
    }

    // No video open: output untouched, frames 0.
    TTimeCode tc = Tc(1, 2, 3, 4);
    s.FramesToTimeCode(100, tc);
    EXPECT_EQ(tc, Tc(1, 2, 3, 4));
    s.MillisecondsToTimeCode(100, tc);
    EXPECT_EQ(tc, Tc(1, 2, 3, 4));
    EXPECT_EQ(s.TimeCodeToFrames(Tc(0, 0, 1, 0)), 0);

    // A 25 fps stream with the fixed option on at 29.97: the display follows the option,
    // the GOP limits and frame duration keep the stream's values.
    s.VideoOpen = true;
    s.SetUseFixedFrameRate(true);
    s.ChooseFixedFrameRate(3);
    s.ChooseRateOnOpen(3);
    EXPECT_DOUBLE_EQ(s.FrameRate, 29.97);
    EXPECT_DOUBLE_EQ(s.FrameDuration, 1000.0 / 29.97);
    EXPECT_EQ(s.MinGopLength, 11);
    EXPECT_EQ(s.FormatFrame(1798), "0:00:59:30");
    // Turning the option off takes effect at once; the duration keeps its open-time value.
    s.SetUseFixedFrameRate(false);
    EXPECT_DOUBLE_EQ(s.FrameRate, 25.0);
    EXPECT_DOUBLE_EQ(s.FrameDuration, 1000.0 / 29.97);
    EXPECT_EQ(s.FormatFrame(1800), "0:01:12:00");
    s.ChooseFixedFrameRate(0);
    EXPECT_DOUBLE_EQ(s.FixedFrameRate, 23.976);
    EXPECT_DOUBLE_EQ(s.FrameRate, 25.0);
}

TEST(TimeCode, FilmWithPulldownRunsAtTheRateItsPicturesAreShown)
{
    // 29.97 (30) frames carrying 23.976 (24) film pictures: the stream's rate is the pictures'
    // rate; the GOP limits stay those of the code; the fixed rate still overrides the display.
    struct Case {
        uint8_t code;
        bool film, fixed;
        double streamRate, frameRate, frameDuration;
        int minGop;
        const char* lastOfTenSeconds;   // the display of picture 239
    };
    const Case cases[] = {
        {4, true, false, 23.976, 23.976, 41.7084, 12, "0!00!09!23"},
        {5, true, false, 24.0, 24.0, 41.6667, 13, "0!00!09!23"},
        {4, false, false, 29.97, 29.97, 33.3667, 12, "0:00:07:29"},
        {3, true, false, 25.0, 25.0, 40.0, 11, "0:00:09:14"},   // no pulldown rate for 25
        {4, true, true, 23.976, 29.97, 1000.0 / 29.97, 12, "0:00:07:29"},
    };
    for (const Case& c : cases) {
        TFrameRateState s;
        s.VideoOpen = true;
        s.ChooseFixedFrameRate(3);
        s.SetUseFixedFrameRate(c.fixed);
        s.ChooseRateOnOpen(c.code, c.film);
        EXPECT_DOUBLE_EQ(s.StreamFrameRate, c.streamRate) << int(c.code) << c.film << c.fixed;
        EXPECT_DOUBLE_EQ(s.FrameRate, c.frameRate) << int(c.code) << c.film << c.fixed;
        EXPECT_DOUBLE_EQ(s.FrameDuration, c.frameDuration) << int(c.code) << c.film << c.fixed;
        EXPECT_EQ(s.MinGopLength, c.minGop) << int(c.code) << c.film << c.fixed;
        EXPECT_EQ(s.FormatFrame(239), c.lastOfTenSeconds) << int(c.code) << c.film << c.fixed;
    }
}
