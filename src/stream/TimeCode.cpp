/*
 * Converts between frame numbers, milliseconds and clock-style time codes, and turns time codes
 * into text and back. A Fraction of 1000 or more carries failure through the chain: bad input to a
 * conversion or to the parser produces it, the formatters print "Error" for it and
 * TimeCodeToFrames returns -1. TFrameRateState wraps the free functions with its current
 * FrameRate, which ChooseRateOnOpen sets from the stream and the fixed-rate option can replace
 * later. Its conversions take effect only while VideoOpen is set.
 */
#include "stream/TimeCode.h"

#include <cmath>
#include <cstdio>

namespace fw {

TTimeCode InvalidTimeCode()
{
    TTimeCode tc;
    tc.Fraction = 1000;
    return tc;
}

// The fractional rates are rounded decimals, 29.97 and not 30000/1001, and all frame arithmetic
// here builds on them.
double FrameRateOfCode(uint8_t code)
{
    switch (code) {
    case 1: return 23.976;
    case 2: return 24.0;
    case 3: return 25.0;
    case 4: return 29.97;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 59.97;
    case 8: return 60.0;
    default: return 25.0;
    }
}

// Each entry is 1000 divided by the rate of the same code, to four decimals (1000 / 29.97 =
// 33.3667), so the two tables must change together.
double FrameDurationOfCode(uint8_t code)
{
    switch (code) {
    case 1: return 41.7084;
    case 2: return 41.6667;
    case 3: return 40.0;
    case 4: return 33.3667;
    case 5: return 33.3333;
    case 6: return 20.0;
    case 7: return 16.675;
    case 8: return 16.6667;
    default: return 40.0;
    }
}

double Trunc(double v) { return std::trunc(v); }

int64_t Round(double v)
{
    // Halves go to the even neighbour whatever rounding mode the process was left in.
    double r = std::round(v);
    // Halving first makes the result even: 2.5 gives 2 x round(1.25) = 2, and 3.5 gives 2 x
    // round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5)
        r = 2.0 * std::round(v / 2.0);
    return static_cast<int64_t>(r);
}

TTimeCode FramesToTimeCode(int64_t frames, double fps)
{
    // Also keeps a rate of 0 from reaching the divisions below.
    if (fps < 1.0)
        fps = 25.0;
    if (frames < 0)
        return InvalidTimeCode();
    const double f = static_cast<double>(frames);
    // Each step removes the larger units before truncating to the next. At 25 fps frame 93784
    // leaves 3784 after 1 hour, 784 after 2 minutes and 9 after 31 seconds.
    const double h = Trunc(f / (fps * 3600.0));
    const double m = Trunc((f - h * 3600.0 * fps) / (fps * 60.0));
    const double s = Trunc((f - h * 3600.0 * fps - m * 60.0 * fps) / fps);
    TTimeCode tc;
    tc.Hours = static_cast<uint8_t>(static_cast<int64_t>(h));
    tc.Minutes = static_cast<uint8_t>(static_cast<int64_t>(m));
    tc.Seconds = static_cast<uint8_t>(static_cast<int64_t>(s));
    // The remainder is rounded, so at 29.97 it can reach 30: frame 629 is 20 seconds (599.4
    // frames) plus 29.6. TimeCodeToFrames gives 599 + 30 = 629 again.
    tc.Fraction = static_cast<uint16_t>(Round(f - h * 3600.0 * fps - m * 60.0 * fps - s * fps));
    tc.IsMilliseconds = false;
    return tc;
}

TTimeCode MillisecondsToTimeCode(int64_t ms)
{
    TTimeCode tc;
    if (ms < 0) {
        tc.Fraction = 1000;
        return tc;
    }
    // Integer division throughout, so nothing is rounded: 3723004 gives 1 h, 2 min, 3 s and 4 ms.
    const int64_t h = ms / 3600000;
    const int64_t m = (ms - h * 3600000) / 60000;
    const int64_t s = (ms - h * 3600000 - m * 60000) / 1000;
    tc.Hours = static_cast<uint8_t>(h);
    tc.Minutes = static_cast<uint8_t>(m);
    tc.Seconds = static_cast<uint8_t>(s);
    tc.Fraction = static_cast<uint16_t>(ms - h * 3600000 - m * 60000 - s * 1000);
    tc.IsMilliseconds = true;
    return tc;
}

int64_t TimeCodeToFrames(const TTimeCode& tc, double fps)
{
    if (fps < 1.0)
        fps = 25.0;
    if (tc.Fraction >= 1000)
        return -1;
    // The whole clock part is rounded once, as a sum; rounding each unit separately would add up
    // errors at fractional rates.
    const int64_t base = Round(tc.Hours * 3600.0 * fps + tc.Minutes * 60.0 * fps + tc.Seconds * fps);
    // Divides by the length of a frame. At 25 fps 500 ms is 12.5 frames, which Round takes to 12,
    // so 0:00:02.500 becomes 50 + 12 = 62.
    if (tc.IsMilliseconds)
        return base + Round(tc.Fraction / (1000.0 / fps));
    return base + tc.Fraction;
}

std::string FormatTimeCode(const TTimeCode& tc, double frameRate)
{
    if (tc.Fraction >= 1000)
        return "Error";
    char buf[64];
    if (tc.IsMilliseconds) {
        std::snprintf(buf, sizeof buf, "%d:%2.2d:%2.2d.%3.3d", tc.Hours, tc.Minutes, tc.Seconds, tc.Fraction);
        return buf;
    }
    const char* sep;
    switch (static_cast<int64_t>(Trunc(frameRate))) {
    case 23:
    case 24: sep = "!"; break;
    case 25:
    case 29: sep = ":"; break;
    case 30: sep = ";"; break;
    default: sep = "?"; break;
    }
    // Hours are not padded: 0:00:09:24 has 10 characters, which ParseTimeCode does not accept.
    std::snprintf(buf, sizeof buf, "%d%s%2.2d%s%2.2d%s%2.2d", tc.Hours, sep, tc.Minutes, sep, tc.Seconds, sep,
                  tc.Fraction);
    return buf;
}

std::string FormatSrtTime(const TTimeCode& tc, double fps)
{
    if (tc.Fraction >= 1000)
        return "Error";
    uint16_t ms = tc.Fraction;
    if (!tc.IsMilliseconds) {
        const double rate = fps < 1.0 ? 25.0 : fps;
        // The frame length is rounded to whole milliseconds before multiplying: at 29.97 a frame
        // counts 33 ms, so frame 29 becomes 957.
        ms = static_cast<uint16_t>(tc.Fraction * static_cast<uint16_t>(Round(1000.0 / rate)));
    }
    char buf[64];
    // Two-digit hours make 12 characters, the length ParseTimeCode reads as milliseconds.
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d,%3.3d", tc.Hours, tc.Minutes, tc.Seconds, ms);
    return buf;
}

namespace {

// A decimal number, or `fallback` when the text is not one.
int ParseNumber(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    int v = 0;
    for (char c : text) {
        // Signs, spaces and separators all lead to the fallback. The callers pass at most three
        // characters, so v cannot overflow.
        if (c < '0' || c > '9')
            return fallback;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

TTimeCode ParseTimeCode(const std::string& text)
{
    // Only the length and one colon somewhere are checked; the fields are then cut at fixed
    // positions, whatever separators stand between them.
    if ((text.size() != 11 && text.size() != 12) || text.find(':') == std::string::npos)
        return InvalidTimeCode();
    const int h = ParseNumber(text.substr(0, 2), 255);
    const int m = ParseNumber(text.substr(3, 2), 255);
    const int s = ParseNumber(text.substr(6, 2), 255);
    // Two digits reach 99 at most, so 255 can only be the fallback. Minutes and seconds above 59
    // are accepted as they stand.
    if ((h & 0xFF) == 255 || (m & 0xFF) == 255 || (s & 0xFF) == 255)
        return InvalidTimeCode();
    TTimeCode tc;
    tc.Hours = static_cast<uint8_t>(h);
    tc.Minutes = static_cast<uint8_t>(m);
    tc.Seconds = static_cast<uint8_t>(s);
    if (text.size() == 11) {
        tc.IsMilliseconds = false;
        tc.Fraction = static_cast<uint16_t>(ParseNumber(text.substr(9, 2), 1000));
    } else {
        tc.IsMilliseconds = true;
        tc.Fraction = static_cast<uint16_t>(ParseNumber(text.substr(9, 3), 1000));
    }
    // Clears the clock as InvalidTimeCode does, but IsMilliseconds keeps what the length chose, so
    // test the result with IsValid and not by comparison.
    if (tc.Fraction == 1000) {
        tc.Hours = tc.Minutes = tc.Seconds = 0;
    }
    return tc;
}

void TFrameRateState::ChooseRateOnOpen(uint8_t code, bool filmPulldown)
{
    // Four film pictures fill five frame periods: 29.97 shows 23.976 pictures a second, 30 shows 24.
    uint8_t shown = code;
    // Code 4 becomes 1 (23.976) and 5 becomes 2 (24).
    if (filmPulldown && (code == 4 || code == 5))
        shown = static_cast<uint8_t>(code - 3);
    StreamFrameRate = FrameRateOfCode(shown);
    if (UseFixedFrameRate) {
        FrameRate = FixedFrameRate;
        FrameDuration = 1000.0 / FixedFrameRate;
    } else {
        FrameRate = StreamFrameRate;
        FrameDuration = FrameDurationOfCode(shown);
    }
    // Uses the original code, not the pulldown one: 25 fps gives 10 + 1 = 11 and so a maximum of
    // 15; 29.97 gives 11 + 1 = 12 and so 18.
    MinGopLength = static_cast<int>(Trunc(FrameRateOfCode(code) * 0.4)) + 1;
    MaxGopLength = MinGopLength == 11 ? 15 : 18;
}

void TFrameRateState::ChooseFixedFrameRate(int itemIndex)
{
    // An index out of range keeps the previous fixed rate, yet FrameRate is still recomputed
    // below. FrameDuration is not touched here.
    if (itemIndex >= 0 && itemIndex < 5) {
        FixedFrameRateIndex = itemIndex;
        FixedFrameRate = FixedFrameRates[itemIndex];
    }
    FrameRate = UseFixedFrameRate ? FixedFrameRate : StreamFrameRate;
}

void TFrameRateState::SetUseFixedFrameRate(bool checked)
{
    UseFixedFrameRate = checked;
    // Passing the stored index reloads FixedFrameRate from the table and lets FrameRate follow the
    // new setting.
    ChooseFixedFrameRate(FixedFrameRateIndex);
}

void TFrameRateState::FramesToTimeCode(int64_t frames, TTimeCode& tc) const
{
    // The fw:: prefix is needed because the member of the same name hides the free function.
    if (VideoOpen)
        tc = fw::FramesToTimeCode(frames, FrameRate);
}

void TFrameRateState::MillisecondsToTimeCode(int64_t ms, TTimeCode& tc) const
{
    if (VideoOpen)
        tc = fw::MillisecondsToTimeCode(ms);
}

int64_t TFrameRateState::TimeCodeToFrames(const TTimeCode& tc) const
{
    return VideoOpen ? fw::TimeCodeToFrames(tc, FrameRate) : 0;
}

std::string TFrameRateState::FormatTimeCode(const TTimeCode& tc) const
{
    return fw::FormatTimeCode(tc, FrameRate);
}

std::string TFrameRateState::FormatFrame(int64_t frame) const
{
    // Starts out invalid, so with no video open the conversion leaves it alone and the text is
    // "Error".
    TTimeCode tc = InvalidTimeCode();
    FramesToTimeCode(frame, tc);
    return FormatTimeCode(tc);
}

} // namespace fw
