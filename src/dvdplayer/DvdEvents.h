#pragma once
// The events the navigator reports to the player, in the order they happen.

#include <cstdint>
#include <string>

#include "dvdplayer/DvdTypes.h"

namespace fw::dvd {

enum TDvdDomain : int { DomainStop = 0, DomainFirstPlay = 1, DomainVmgMenu = 2, DomainVtsMenu = 3, DomainTitle = 4 };

enum TDvdEventKind : int {
    EventDomain,           // A: the new TDvdDomain
    EventTitle,            // A: title number, B: its chapter count; Time: its length
    EventChapter,          // A: chapter number
    EventAudio,            // A: stream number, -1 for none; Text: language name
    EventSubpicture,       // A: stream number, -1 for none; Text: language name
    EventAngle,            // A: angles in the title, B: the current angle
    EventAnglesAvailable,  // A: 1 entering a multi-angle part, 0 leaving it
    EventButton,           // A: buttons shown (0: none), B: the selected one
    EventButtonAuto,       // A: the button activated on its own
    EventUops,             // A: the prohibited user operations (TUopMask)
    EventStillOn,          // A: seconds of the still, 0 or less: until the user ends it
    EventStillOff,
    EventTime,             // Time: the playing time in the title, once a second
    EventStop,             // Text: empty after a regular end, else what was wrong
    EventBreak,            // the debugger stopped the navigator; Text: why and where
};

struct TDvdEvent {
    TDvdEventKind Kind = EventStop;
    int A = 0, B = 0;
    THmsf Time;
    std::string Text;
    int64_t ClockMs = 0;   // the navigator's clock when it happened
};

inline TDvdEvent MakeEvent(TDvdEventKind kind, int a = 0, int b = 0)
{
    TDvdEvent e;
    e.Kind = kind;
    e.A = a;
    e.B = b;
    return e;
}

// The event's name as the command line prints it ("domain", "title", "still-on", ...).
const char* EventName(TDvdEventKind kind);
// Whether name is the name of an event kind.
bool IsEventName(const std::string& name);
// The domain's name ("first-play", "vmg-menu", "vts-menu", "title", "stop").
const char* DomainName(TDvdDomain domain);
// The event in one line of the command line: its name and its values.
std::string EventLine(const TDvdEvent& e);
// The language name of a two-letter code ("English"); the letters themselves when unknown, ""
// for no language.
std::string LanguageName(uint16_t code);

} // namespace fw::dvd
