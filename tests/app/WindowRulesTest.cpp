// The rules the window shows: the closing question for each combination of marks, the save
// button of the project, and which pages can be chosen.

#include <gtest/gtest.h>

#include "app/WindowRules.h"
#include "core/Messages.h"

using namespace fw;

// The marks are filled in by position: project saved, marker table, chapters, subtitles, cut list.
// The subtitle value is a state and not a flag: 1 means nothing was saved at all, 2 and 3 that one
// language is missing, and those two add a line without raising the question.
TEST(WindowRules, ClosingQuestion)
{
    // The expected strings are the English defaults, so a language file chosen earlier in the
    // process must not be active.
    SetCurrentLanguageFile("");
    const std::string head = "Attention:\r\n";
    const std::string tail = "\r\nAny changes will be lost when exiting the application!\r\n\r\nExit anyhow?";
    struct TCase {
        const char* name;
        TModifiedMarks marks;
        bool ask;
        std::string lines;
    } cases[] = {
        {"all saved", {}, false, ""},
        {"only language 2 unsaved", {true, 0, 0, 2, 0}, false, "Subtitles (Language 2) have not been saved!\r\n"},
        {"only language 1 unsaved", {true, 0, 0, 3, 0}, false, "Subtitles (Language 1) have not been saved!\r\n"},
        {"marker table alone", {true, 1, 0, 0, 0}, false, ""},
        {"project unsaved", {false, 0, 0, 0, 0}, true, "Current project has not been saved!\r\n"},
        {"chapters", {true, 0, 1, 0, 0}, true, "Chapters have not been saved!\r\n"},
        {"subtitles", {true, 0, 0, 1, 0}, true, "Subtitles have not been saved at all!\r\n"},
        {"cut list", {true, 0, 0, 0, 1}, true, "Cut points have been set but no cut files have been saved!\r\n"},
        {"everything, in order",
         {false, 1, 1, 1, 1},
         true,
         "Current project has not been saved!\r\nChapters have not been saved!\r\nSubtitles have not been saved at "
         "all!\r\nCut points have been set but no cut files have been saved!\r\n"},
    };
    for (const TCase& c : cases) {
        const TCloseQuestion q = BuildCloseQuestion(c.marks);
        EXPECT_EQ(q.Ask, c.ask) << c.name;
        // The text is compared even where no question is asked: "all saved" still yields the head
        // directly followed by the tail.
        EXPECT_EQ(q.Text, head + c.lines + tail) << c.name;
    }
}

// The button does not follow the closing question. A changed marker table enables it without
// raising the question, while one unsaved subtitle language leaves it disabled.
TEST(WindowRules, SaveProjectButton)
{
    EXPECT_FALSE(SaveProjectEnabled({}));
    EXPECT_TRUE(SaveProjectEnabled({false, 0, 0, 0, 0}));
    EXPECT_TRUE(SaveProjectEnabled({true, 1, 0, 0, 0}));
    EXPECT_FALSE(SaveProjectEnabled({true, 0, 0, 2, 0}));
}

TEST(WindowRules, PageStates)
{
    // Baseline that the later states copy and alter. Its single chapter row does not count as a
    // placed chapter, since EditsTab stays available here but is refused with three rows.
    TTableState opened;
    opened.FrameIndexRows = 1500;
    opened.ChapterRows = 1;
    opened.VideoOpen = true;
    const TPageStates p = ComputePageStates(opened);
    EXPECT_TRUE(p.ChapterTab && p.SubtitleTab && p.EditsTab && p.GopLengthShown);
    EXPECT_FALSE(p.ScreenCapture);

    TPageStates none = ComputePageStates({});
    EXPECT_FALSE(none.ChapterTab || none.SubtitleTab || none.EditsTab || none.GopLengthShown);

    TTableState cuts = opened;
    cuts.CutRows = 2;   // cutting excludes chapters and subtitles
    EXPECT_FALSE(ComputePageStates(cuts).ChapterTab);
    EXPECT_FALSE(ComputePageStates(cuts).SubtitleTab);
    EXPECT_TRUE(ComputePageStates(cuts).EditsTab);

    TTableState chapters = opened;
    chapters.ChapterRows = 3;   // chapters placed exclude cutting
    EXPECT_FALSE(ComputePageStates(chapters).EditsTab);
    TTableState subtitles = opened;
    subtitles.SubtitleRows = 1;
    EXPECT_FALSE(ComputePageStates(subtitles).EditsTab);

    TTableState openGops = opened;
    // The open GOP warning blocks the edits page until OpenGopForceEdit overrides it.
    openGops.WarningFlags = OpenGopWarning;
    EXPECT_FALSE(ComputePageStates(openGops).EditsTab);
    openGops.OpenGopForceEdit = true;
    EXPECT_TRUE(ComputePageStates(openGops).EditsTab);

    TTableState markers = opened;
    markers.FrameControlRows = 1;
    EXPECT_TRUE(ComputePageStates(markers).ScreenCapture);
    markers.Playing = true;
    EXPECT_FALSE(ComputePageStates(markers).ScreenCapture);
    // Playing is still set from the step before, so this state has both playback and the frame
    // progress active.
    markers.FrameProgressShown = true;
    EXPECT_FALSE(ComputePageStates(markers).GopLengthShown);
}
