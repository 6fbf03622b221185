#pragma once
// What the DVD player writes about the navigator's events: its log lines, the title text of the
// status display and the remaining time of the title. Texts come from the message catalogue.

#include <string>

#include "dvdplayer/DvdEvents.h"

namespace fw::dvd {

// The numbers of the title text: kept from the title change and chapter start events.
struct TPlayerTitle {
    int Title = 0, Chapter = 0, Chapters = 0;
    THmsf Length;
};

// Updates title from the event and returns the player's log line for it; empty when the event
// writes none (title change, current time; valid-UOP changes are logged by the user operations
// view).
std::string PlayerLogText(const TDvdEvent& e, TPlayerTitle& title);

// "T: 1  C: 3 / 12": each number with one leading blank when it has a single digit.
std::string TitleText(const TPlayerTitle& title);

// "h:mm:ss;ff".
std::string HmsfText(const THmsf& t);

// Time-code flags of a current-time event: 1 for 25 frames a second, 2 for 30.
enum TTimeCodeFlags : int { TimeCode25 = 1, TimeCode30 = 2, TimeCodeDropFrame = 4, TimeCodeInterpolated = 8 };
int FramesPerSecond(int timeCodeFlags);   // 25, 30, 30, 0; 0 for any other value too
// The flags of a time at rate (0 when the disc gives no rate).
int TimeCodeFlags(TDvdFrameRate rate);

// length minus current, field by field with borrows (frames borrow fps); hours below 0 become 0.
THmsf RemainingTime(const THmsf& length, const THmsf& current, int fps);

} // namespace fw::dvd
