/*
 * Works out the closing question, the save button and the page states purely from the structs
 * passed in, keeping nothing between calls.
 */
#include "app/WindowRules.h"

#include "core/MessageCatalogue.h"

namespace fw {

TCloseQuestion BuildCloseQuestion(const TModifiedMarks& marks)
{
    const std::string crlf = "\r\n";
    TCloseQuestion q;
    q.Text = Msg("WarnUser1");
    // A language file cannot hold the line break of the heading, so it is added here.
    if (q.Text.empty() || q.Text.back() != '\n')
        q.Text += crlf;
    auto line = [&](bool when, const char* key) {
        if (when)
            q.Text += Msg(key) + crlf;
    };
    line(!marks.ProjectSaved, "WarnUser2");
    line(marks.Chapters == 1, "WarnUser3");
    line(marks.Subtitles == 1, "WarnUser4");
    line(marks.Subtitles == 2, "WarnUser5");
    line(marks.Subtitles == 3, "WarnUser6");
    line(marks.Cuts == 1, "WarnUser7");
    q.Text += crlf + Msg("WarnUser8") + crlf + crlf + Msg("WarnUser9");
    // Subtitle marks 2 and 3 add their line to the text but do not raise the question by
    // themselves.
    q.Ask = !marks.ProjectSaved || marks.Chapters == 1 || marks.Subtitles == 1 || marks.Cuts == 1;
    return q;
}

bool SaveProjectEnabled(const TModifiedMarks& marks)
{
    return !marks.ProjectSaved || marks.FrameControl == 1 || marks.Chapters == 1 || marks.Subtitles == 1 ||
           marks.Cuts == 1;
}

TPageStates ComputePageStates(const TTableState& s)
{
    TPageStates p;
    // One cut row closes this page, and a second chapter row closes the edits page.
    p.ChapterTab = s.FrameIndexRows > 0 && s.CutRows == 0;
    p.SubtitleTab = p.ChapterTab;
    // With 0x400 set in WarningFlags the page opens only under OpenGopForceEdit; other bits have
    // no effect.
    p.EditsTab = s.FrameIndexRows > 0 && s.ChapterRows == 1 && s.SubtitleRows == 0 &&
                 ((s.WarningFlags & OpenGopWarning) == 0 || s.OpenGopForceEdit);
    p.ScreenCapture = !s.Playing && s.FrameControlRows > 0;
    p.GopLengthShown = !s.FrameProgressShown && s.VideoOpen;
    return p;
}

} // namespace fw
