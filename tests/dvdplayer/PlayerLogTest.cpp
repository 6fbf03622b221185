/*
 * Checks the log text produced for DVD playback events and the arithmetic of remaining time.
 * Events are turned into text together with a title record that persists from one call to the
 * next. Times are subtracted field by field, with the frame rate deciding what a borrowed second
 * is worth.
 */
#include <gtest/gtest.h>

#include "dvdplayer/PlayerLog.h"

using namespace fw::dvd;

namespace {

TEST(PlayerLog, EventLinesAndTitleText)
{
    TPlayerTitle title;
    auto ev = [](TDvdEventKind kind, int a = 0, int b = 0, const std::string& text = "") {
        TDvdEvent e = MakeEvent(kind, a, b);
        e.Text = text;
        return e;
    };
    // Order matters: the rows share one title, so the EventTitle row, which yields no text itself,
    // supplies the 1 and 12 that the chapter row prints.
    struct { TDvdEvent Event; const char* Line; } cases[] = {
        {ev(EventDomain, DomainFirstPlay), "First-Play Domain"},
        {ev(EventDomain, DomainVmgMenu), "VMG Domain"},
        {ev(EventDomain, DomainVtsMenu), "VTS Domain"},
        {ev(EventDomain, DomainTitle), "Title Domain"},
        {ev(EventDomain, DomainStop), "Stop Domain"},
        {ev(EventTitle, 1, 12), ""},
        {ev(EventChapter, 3), "T: 1  C: 3 / 12"},
        {ev(EventStillOn, -1), "Menu"},
        {ev(EventStillOn, 10), "Still On (10\")"},
        {ev(EventStillOff), "Still off"},
        {ev(EventAudio, -1), "Navigation Commenced"},
        {ev(EventAudio, 0, 0, "English"), "Audio -> #0; English"},
        {ev(EventSubpicture, 1, 0, "German"), "Subp -> #1; German"},
        {ev(EventAngle, 3, 2), "Angle 2 of 3 selected"},
        {ev(EventAnglesAvailable, 1), "Starting multi-angle"},
        {ev(EventAnglesAvailable, 0), "Leaving multi-angle"},
        {ev(EventButton, 4, 2), "Button 2 of 4 selected"},
        {ev(EventButton, 0, 0), "No buttons"},
        {ev(EventButtonAuto, 5), "Button 5 auto-activated"},
        {ev(EventUops, 8), ""},
        {ev(EventTime), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerLogText(c.Event, title), c.Line) << EventLine(c.Event);
    EXPECT_EQ(TitleText(TPlayerTitle{12, 10, 12, {}}), "T:12  C:10 / 12");
}

TEST(PlayerLog, RemainingTimeBorrowsFieldByField)
{
    const THmsf length{1, 30, 0, 0, FrameRate25};
    // At 25 frames per second, 0 - 15 borrows a second and leaves 10; seconds become 60 - 1 - 20 =
    // 39 and minutes 30 - 1 - 10 = 19.
    EXPECT_EQ(HmsfText(RemainingTime(length, THmsf{0, 10, 20, 15, FrameRate25}, FramesPerSecond(TimeCode25))),
              "1:19:39;10");
    // With the position past the length, the borrow runs up to the hours, which still print as 0.
    EXPECT_EQ(HmsfText(RemainingTime(THmsf{0, 0, 1, 0}, THmsf{0, 0, 2, 5}, 30)), "0:59:58;25");
    EXPECT_EQ(FramesPerSecond(TimeCodeDropFrame), 30);
    EXPECT_EQ(FramesPerSecond(TimeCodeInterpolated), 0);
    EXPECT_EQ(FramesPerSecond(3), 0);
    EXPECT_EQ(FramesPerSecond(TimeCodeFlags(FrameRate30)), 30);
    EXPECT_EQ(FramesPerSecond(TimeCodeFlags(FrameRate25)), 25);
}

} // namespace
