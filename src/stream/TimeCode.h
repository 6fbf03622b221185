#pragma once
// Frame numbers, milliseconds and time codes, and the editor's frame-rate state.
// Every time shown, stored, written or read goes through these functions.

#include <cstdint>
#include <string>

namespace fw {

// A plain real-time clock: seconds at the stream's nominal rate, the fraction either the rounded
// frame remainder or milliseconds. No drop-frame counting.
struct TTimeCode {
    uint8_t Hours = 0;
    uint8_t Minutes = 0;
    uint8_t Seconds = 0;
    uint16_t Fraction = 0;      // 1000 or more marks an invalid time code
    bool IsMilliseconds = false;

    bool IsValid() const { return Fraction < 1000; }
    bool operator==(const TTimeCode&) const = default;
};

// Hours, minutes and seconds 0, fraction 1000.
TTimeCode InvalidTimeCode();

// The sequence header's frame_rate_code tables; unlisted codes fall back to 25 fps / 40 ms.
double FrameRateOfCode(uint8_t code);
double FrameDurationOfCode(uint8_t code);

// Truncation toward zero and rounding of halves to the even neighbour.
double Trunc(double v);
int64_t Round(double v);

// Rates below 1 are taken as 25. A negative frame count gives the invalid time code.
TTimeCode FramesToTimeCode(int64_t frames, double fps);
// Negative milliseconds give the invalid time code.
TTimeCode MillisecondsToTimeCode(int64_t ms);
// -1 for an invalid time code.
int64_t TimeCodeToFrames(const TTimeCode& tc, double fps);

// Display form; the separator follows Trunc(frameRate): 23/24 "!", 25/29 ":", 30 ";", else "?".
// Invalid time codes read "Error".
std::string FormatTimeCode(const TTimeCode& tc, double frameRate);
// SRT form "hh:mm:ss,mmm"; frames become milliseconds at Round(1000 / fps) each.
std::string FormatSrtTime(const TTimeCode& tc, double fps);
// Reads "hh:mm:ss:ff" (11 characters, frames) or "hh:mm:ss:mmm" / "hh:mm:ss,mmm" (12, milliseconds).
// Anything else gives the invalid time code.
TTimeCode ParseTimeCode(const std::string& text);

// The rates of the fixed-frame-rate option, items 0 to 4.
inline constexpr double FixedFrameRates[5] = {23.976, 24.0, 25.0, 29.97, 30.0};

// The editor's frame-rate state. Owned by the editor session; the conversions through it are
// only active while a video is open (VideoOpen).
struct TFrameRateState {
    bool VideoOpen = false;
    double StreamFrameRate = 25.0;
    double FixedFrameRate = 25.0;
    double FrameRate = 25.0;
    double FrameDuration = 40.0;   // milliseconds per frame, fixed when a file is opened
    int MinGopLength = 11;
    int MaxGopLength = 15;
    // The option on the general options page: check box and radio group item (0..4).
    bool UseFixedFrameRate = false;
    int FixedFrameRateIndex = 2;

    // Sets the rates from the opened video's frame_rate_code. filmPulldown: the stream is film
    // shown by 3:2 pulldown (24 or 23.976 pictures a second flagged to play at 30 or 29.97 frames);
    // the stream's rate is then the rate its pictures are shown at. MinGopLength and
    // MaxGopLength always follow the code.
    void ChooseRateOnOpen(uint8_t frameRateCode, bool filmPulldown = false);
    // Picks FixedFrameRate by its item (0..4), then FrameRate follows UseFixedFrameRate.
    void ChooseFixedFrameRate(int itemIndex);
    // Stores the choice and recomputes FrameRate as ChooseFixedFrameRate does.
    void SetUseFixedFrameRate(bool checked);

    // Conversions at FrameRate. With no video open the first two leave tc unchanged and
    // TimeCodeToFrames gives 0.
    void FramesToTimeCode(int64_t frames, TTimeCode& tc) const;
    void MillisecondsToTimeCode(int64_t ms, TTimeCode& tc) const;
    int64_t TimeCodeToFrames(const TTimeCode& tc) const;
    std::string FormatTimeCode(const TTimeCode& tc) const;
    // Shortcut: the display text of a frame number.
    std::string FormatFrame(int64_t frame) const;
};

} // namespace fw
