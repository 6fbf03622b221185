/*
 * Gives player events, domains and language codes their text form. EventLine builds a whole event
 * line from the name EventName gives plus the fields that kind uses, with DomainName for domain
 * events. The names serve input as well: IsEventName checks a word against the same table.
 */
#include "dvdplayer/DvdEvents.h"

#include <cstdio>

namespace fw::dvd {

const char* EventName(TDvdEventKind kind)
{
    switch (kind) {
    case EventDomain: return "domain";
    case EventTitle: return "title";
    case EventChapter: return "chapter";
    case EventAudio: return "audio";
    case EventSubpicture: return "subpicture";
    case EventAngle: return "angle";
    case EventAnglesAvailable: return "angles";
    case EventButton: return "button";
    case EventButtonAuto: return "button-auto";
    case EventUops: return "uops";
    case EventStillOn: return "still-on";
    case EventStillOff: return "still-off";
    case EventTime: return "time";
    case EventStop: return "stop";
    case EventBreak: return "break";
    }
    // Reached by a value that has no case above.
    return "?";
}

// Walks the numeric values from EventDomain to EventBreak, so a new kind is recognised only if it
// lies between them and has a name in EventName.
bool IsEventName(const std::string& name)
{
    for (int k = EventDomain; k <= EventBreak; ++k) {
        if (name == EventName(TDvdEventKind(k)))
            return true;
    }
    return false;
}

const char* DomainName(TDvdDomain domain)
{
    switch (domain) {
    case DomainFirstPlay: return "first-play";
    case DomainVmgMenu: return "vmg-menu";
    case DomainVtsMenu: return "vts-menu";
    case DomainTitle: return "title";
    default: return "stop";
    }
}

// The code holds two letters, the first in the high byte: 0x656E is "en" and gives "English".
// Codes 0 and 0xFFFF give an empty string, and letters not in the list come back as they are.
std::string LanguageName(uint16_t code)
{
    if (code == 0 || code == 0xFFFF)
        return "";
    static const struct { const char* Code; const char* Name; } names[] = {
        {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"nl", "Dutch"}, {"es", "Spanish"},
        {"it", "Italian"}, {"pt", "Portuguese"}, {"sv", "Swedish"}, {"da", "Danish"}, {"no", "Norwegian"},
        {"fi", "Finnish"}, {"pl", "Polish"}, {"cs", "Czech"}, {"hu", "Hungarian"}, {"el", "Greek"},
        {"ru", "Russian"}, {"tr", "Turkish"}, {"ja", "Japanese"}, {"zh", "Chinese"}, {"ko", "Korean"},
        {"he", "Hebrew"}, {"ar", "Arabic"},
    };
    // The closing 0 makes the two letters a C string for the return at the end.
    const char letters[3] = {char(code >> 8), char(code & 0xFF), 0};
    for (const auto& n : names) {
        if (n.Code[0] == letters[0] && n.Code[1] == letters[1])
            return n.Name;
    }
    return letters;
}

// For example, a title event with A 2, B 12 and a time of 1:02:03 and 4 frames reads "title 2
// chapters 12 length 1:02:03;04".
std::string EventLine(const TDvdEvent& e)
{
    char buf[128];
    std::string line = EventName(e.Kind);
    // Starts with a space, so callers add none, and returns a copy, which leaves buf free for
    // reuse.
    auto hmsf = [&](const THmsf& t) {
        std::snprintf(buf, sizeof buf, " %d:%02d:%02d;%02d", t.Hours, t.Minutes, t.Seconds, t.Frames);
        return std::string(buf);
    };
    switch (e.Kind) {
    case EventDomain: line += std::string(" ") + DomainName(TDvdDomain(e.A)); break;
    case EventTitle: line += " " + std::to_string(e.A) + " chapters " + std::to_string(e.B) + " length" + hmsf(e.Time); break;
    case EventChapter: line += " " + std::to_string(e.A); break;
    case EventAudio:
    case EventSubpicture:
        line += " " + std::to_string(e.A);
        if (!e.Text.empty())
            line += " " + e.Text;
        break;
    // B is the current one and A the count: A 3 and B 1 read "angle 1 of 3". Buttons use the same
    // order.
    case EventAngle: line += " " + std::to_string(e.B) + " of " + std::to_string(e.A); break;
    case EventAnglesAvailable: line += e.A ? " yes" : " no"; break;
    case EventButton: line += " " + std::to_string(e.B) + " of " + std::to_string(e.A); break;
    case EventButtonAuto: line += " " + std::to_string(e.A); break;
    case EventUops:
        // Padded to eight hex digits, so 5 reads 0x00000005.
        std::snprintf(buf, sizeof buf, " 0x%08x", unsigned(e.A));
        line += buf;
        break;
    // Zero or less stands for a still without an end and reads "inf".
    case EventStillOn: line += e.A > 0 ? " " + std::to_string(e.A) : std::string(" inf"); break;
    case EventStillOff: break;
    case EventTime: line += hmsf(e.Time); break;
    case EventStop:
    case EventBreak:
        if (!e.Text.empty())
            line += " " + e.Text;
        break;
    }
    return line;
}

} // namespace fw::dvd
