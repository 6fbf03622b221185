/*
 * Turns navigator events into player log lines and formats the title and time texts. PlayerLogText
 * switches on the event kind; title and chapter events also update the caller's TPlayerTitle, the
 * only state kept between calls. A title event has to come before its chapter events, because the
 * chapter line prints the title number and chapter count stored from it.
 */
#include "dvdplayer/PlayerLog.h"

#include <cstdio>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw::dvd {

namespace {

std::string Padded(int n)
{
    return (n >= 0 && n <= 9 ? " " : "") + std::to_string(n);
}

} // namespace

std::string TitleText(const TPlayerTitle& t)
{
    return "T:" + Padded(t.Title) + "  C:" + Padded(t.Chapter) + " / " + Padded(t.Chapters);
}

std::string HmsfText(const THmsf& t)
{
    // Four 32-bit ints take at most 11 characters each; with three separators and the terminator
    // that makes 48 bytes.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d;%02d", t.Hours, t.Minutes, t.Seconds, t.Frames);
    return buf;
}

int FramesPerSecond(int flags)
{
    // The whole value is compared, not single bits: 10 (2 and 8 together) gives 0.
    switch (flags) {
    case TimeCode25: return 25;
    case TimeCode30:
    case TimeCodeDropFrame: return 30;
    default: return 0;
    }
}

int TimeCodeFlags(TDvdFrameRate rate)
{
    return rate == FrameRate25 ? TimeCode25 : rate == FrameRate30 ? TimeCode30 : 0;
}

// Works from the frames upward so that each borrow reaches the next field: 1:00:00;00 minus
// 0:00:00;01 at 25 gives 0:59:59;24.
THmsf RemainingTime(const THmsf& length, const THmsf& current, int fps)
{
    THmsf r;
    int borrow = 0;
    r.Frames = length.Frames - current.Frames;
    if (r.Frames < 0) {
        r.Frames += fps;
        borrow = 1;
    }
    r.Seconds = length.Seconds - current.Seconds - borrow;
    borrow = 0;
    if (r.Seconds < 0) {
        r.Seconds += 60;
        borrow = 1;
    }
    r.Minutes = length.Minutes - current.Minutes - borrow;
    borrow = 0;
    if (r.Minutes < 0) {
        r.Minutes += 60;
        borrow = 1;
    }
    r.Hours = std::max(0, length.Hours - current.Hours - borrow);
    r.Rate = length.Rate;
    return r;
}

std::string PlayerLogText(const TDvdEvent& e, TPlayerTitle& title)
{
    switch (e.Kind) {
    case EventDomain:
        switch (TDvdDomain(e.A)) {
        case DomainFirstPlay: return Msg("DVD02");
        case DomainVmgMenu: return Msg("DVD03");
        case DomainVtsMenu: return Msg("DVD04");
        case DomainTitle: return Msg("DVD05");
        default: return Msg("DVD06");
        }
    case EventTitle:
        title.Title = e.A;
        title.Chapters = e.B;
        // 0 stands until a chapter event sets the number and writes the line that shows title and
        // chapters.
        title.Chapter = 0;
        title.Length = e.Time;
        return "";
    case EventChapter:
        title.Chapter = e.A;
        return TitleText(title);
    case EventStillOn:
        if (e.A <= 0)
            return Msg("DVD09");
        return Msg("DVD07") + " (" + std::to_string(e.A) + "\")";
    case EventStillOff:
        return Msg("DVD08");
    case EventAudio:
        if (e.A < 0)
            return Msg("DVD15");
        return Msg("DVD11", MsgPlace::AudioStream) + " -> #" + std::to_string(e.A) + "; " + e.Text;
    case EventSubpicture:
        return Msg("DVD10") + " -> #" + std::to_string(e.A) + "; " + e.Text;
    case EventAngle:
        // DVD11 also serves the audio line; the MsgPlace argument tells the two uses apart.
        return FormatNumbers(Msg("DVD11", MsgPlace::Angle), {e.B, e.A});
    case EventAnglesAvailable:
        return Msg(e.A ? "DVD18" : "DVD19");
    case EventButton:
        if (e.A > 0)
            return FormatNumbers(Msg("DVD16"), {e.B, e.A});
        return Msg("DVD20");
    case EventButtonAuto:
        return FormatNumbers(Msg("DVD17"), {e.A});
    case EventStop:
        return e.Text;
    case EventUops:
    case EventTime:
    case EventBreak:   // the debugger's, shown in its own view
        return "";
    }
    return "";
}

} // namespace fw::dvd
