// The key map: the command a key runs under its conditions, and whether the key is consumed,
// passed on to the focused control, or turned into Tab.

#include <gtest/gtest.h>

#include "app/KeyMap.h"

using namespace fw;

namespace {

// The steps by their names: the session's commands and the window's actions.
namespace C {
using enum TCommandId;
using enum TKeyCommand;
} // namespace C

// One key press and its expected outcome. What runs and where the key goes afterwards are separate
// results, so a row has to state both: F3 marks a cut end and still passes the key on, while F7
// during playback runs nothing and is consumed.
struct TKeyCase {
    const char* Name;
    TKey Key;
    TKeyModifiers Mods;
    // Everything the mapping may depend on besides the key: page, playback, open rows, focus and
    // command states. A row that needs something special changes a copy of a shared context.
    TKeyContext Context;
    // The order counts, as the steps are meant to run one after the other. An empty list means
    // that the key starts nothing.
    std::vector<TKeyStep> Commands;
    bool Consumed;
    // Defaults to false so that rows can leave it out. Two rows set it, both for Enter: plain
    // Enter while browsing, and Ctrl+Enter on a focused button, which is not a press.
    bool Tab = false;
};

// The base of the contexts below: nothing plays, no row is open, and the commands listed here are
// available. What is not set keeps the default of TKeyContext, so a changed default there can move
// many rows of the table at once.
TKeyContext Still()
{
    TKeyContext c;
    for (const TCommandId id : {TCommandId::StepBack, TCommandId::StepForward, TCommandId::AddChapter,
                                TCommandId::SaveProject, TCommandId::MarkCutStart, TCommandId::MarkCutEnd})
        c.States.Set(id, true);
    return c;
}

// Takes the context by value, so the one passed in stays as it was and the changed copy can be the
// base of the next: edits comes from still, and editsNoMark from edits. The change is a plain
// function pointer, so a lambda given here cannot capture anything.
TKeyContext With(TKeyContext c, void (*change)(TKeyContext&))
{
    change(c);
    return c;
}

} // namespace

// MapKey returns the steps instead of running them, so the whole key map can be checked as a table
// without a session or a window.
TEST(KeyMap, KeysRunTheirCommandsUnderTheirConditions)
{
    // The three values are Shift, Alt and Ctrl in that order. A swapped pair would still compile
    // and quietly test another key combination.
    const TKeyModifiers none, ctrl{false, false, true}, alt{false, true, false}, ctrlShift{true, false, true};
    const TKeyContext still = Still();
    // Playback and fast play are separate flags. Escape has to stop either of them, so both
    // contexts are needed.
    const TKeyContext playing = With(still, [](TKeyContext& c) { c.Playing = true; });
    const TKeyContext fast = With(still, [](TKeyContext& c) { c.StepPlaying = true; });
    // With a subtitle open, Space, Enter, Delete, End and Ctrl+Z belong to its text and are passed
    // on. Escape is still taken, and cancels the search before the subtitle.
    const TKeyContext editingSubtitle = With(still, [](TKeyContext& c) { c.SubtitleRowOpen = true; });
    // This page has fields to type in, so Enter, Ctrl+Z and Ctrl+E go to the field here. Ctrl+Tab
    // still changes the page.
    const TKeyContext options = With(still, [](TKeyContext& c) { c.Page = OptionsPageIndex; });
    // A step that is not available leaves the key unconsumed, so Right reaches the focused
    // control.
    const TKeyContext atEnd = With(still, [](TKeyContext& c) { c.States.Set(TCommandId::StepForward, false); });
    const TKeyContext edits = With(still, [](TKeyContext& c) { c.Page = EditsPageIndex; });
    // The counterpart of atEnd: the mark is off, yet F2 must still send its command and be
    // consumed, because the reason is given by the command and not by the key map.
    const TKeyContext editsNoMark = With(edits, [](TKeyContext& c) { c.States.Set(TCommandId::MarkCutStart, false); });
    const TKeyContext subtitles = With(still, [](TKeyContext& c) {
        c.Page = SubtitlesPageIndex;
        c.SubtitleStartEnabled = c.SubtitleEndEnabled = true;
    });
    // These two settle which modifier wins. Ctrl+Alt+F9 must act as Ctrl+F9 and choose black
    // frames, not the end of black as Alt+F9 does. With letters Alt blocks the shortcut:
    // Ctrl+Alt+S runs nothing and goes on.
    const TKeyModifiers ctrlAlt{false, true, true}, altShift{true, true, false};
    // With a single chapter there is nowhere to jump, so Ctrl+Right does nothing and the media
    // keys fall back to the first or last frame. Three chapters turn both into chapter jumps.
    const TKeyContext chapters = With(still, [](TKeyContext& c) { c.ChapterCount = 3; });
    // ChapterRowAfterFirst stays unset, which stands for the first chapter row. Delete must be
    // consumed there without deleting; a later row sets the flag and gets DeleteChapter.
    const TKeyContext chapterPage = With(chapters, [](TKeyContext& c) { c.Page = ChaptersPageIndex; });
    // A focused button comes first for plain Space and Enter, which would otherwise add a chapter
    // or become Tab. Other keys keep their commands.
    const TKeyContext onButton = With(still, [](TKeyContext& c) { c.ButtonFocused = true; });
    // For F9 the modifiers add up: alone it searches, Ctrl or Alt chooses what to look for, and
    // Shift with one of these also searches. Ctrl+Shift+F9 thus gives LookForBlackFrame and then
    // FindBlackFrame, with the choice first so that the search uses it. Playback blocks keys such
    // as Home, Space, Delete and Ctrl+Z, but not Up, F11, Ctrl+N or the page change.
    const TKeyCase cases[] = {
        {"right steps", TKey::Right, none, still, {C::StepForward}, true},
        {"right at the end goes to the control", TKey::Right, none, atEnd, {}, false},
        {"ctrl+right is for chapters", TKey::Right, ctrl, still, {}, false},
        {"left steps back", TKey::Left, none, still, {C::StepBack}, true},
        {"up always I-steps", TKey::Up, none, playing, {C::IFrameStepForward}, true},
        {"down always I-steps back", TKey::Down, none, still, {C::IFrameStepBack}, true},
        {"home rewinds", TKey::Home, none, still, {C::Rewind}, true},
        {"home while playing goes on", TKey::Home, none, playing, {}, false},
        {"end while editing a subtitle goes on", TKey::End, none, editingSubtitle, {}, false},
        {"end to the last frame", TKey::End, none, still, {C::GoToLastFrame}, true},
        {"space adds a chapter", TKey::Space, none, still, {C::AddChapter}, true},
        {"space in a subtitle text is typed", TKey::Space, none, editingSubtitle, {}, false},
        {"space while playing is passed on", TKey::Space, none, playing, {}, false},
        {"enter browsing becomes tab", TKey::Enter, none, still, {}, false, true},
        {"enter on the options page is passed on", TKey::Enter, none, options, {}, false},
        {"enter in a subtitle text is a line break", TKey::Enter, none, editingSubtitle, {}, false},
        {"escape while playing stops", TKey::Escape, none, playing, {C::Stop}, true},
        {"escape stops fast play", TKey::Escape, none, fast, {C::Stop}, true},
        {"escape cancels the black search and the open subtitle", TKey::Escape, none, editingSubtitle,
         {C::CancelOperation, C::CancelSubtitle}, true},
        {"F7 plays", TKey::F7, none, still, {C::Play}, true},
        {"F7 while playing is still consumed", TKey::F7, none, playing, {}, true},
        {"media stop stops fast play", TKey::MediaStop, none, fast, {C::Stop}, true},
        {"F8 standing still does nothing but is consumed", TKey::F8, none, still, {}, true},
        {"F2 marks a cut start on the edits page", TKey::F2, none, edits, {C::MarkCutStart}, true},
        {"F2 with the mark off asks all the same: the command says why it is off", TKey::F2, none, editsNoMark,
         {C::MarkCutStart}, true},
        {"F2 on the subtitles page", TKey::F2, none, subtitles, {C::SubtitleStart}, true},
        {"F3 marks the end and passes the key on", TKey::F3, none, edits, {C::MarkCutEnd}, false},
        {"ctrl+F3 ends at the last frame", TKey::F3, ctrl, edits, {C::MarkCutEndAtLastFrame}, false},
        {"F3 while playing", TKey::F3, none, With(edits, [](TKeyContext& c) { c.Playing = true; }), {}, false},
        {"F4 saves the project", TKey::F4, none, still, {C::SaveProject}, false},
        {"F9 searches", TKey::F9, none, still, {C::FindBlackFrame}, true},
        {"ctrl+F9 only chooses black frames", TKey::F9, ctrl, still, {C::LookForBlackFrame}, true},
        {"ctrl+shift+F9 chooses and searches", TKey::F9, ctrlShift, still, {C::LookForBlackFrame, C::FindBlackFrame}, true},
        {"alt+F9 chooses the end of black", TKey::F9, alt, still, {C::LookForEndOfBlack}, true},
        {"F10 options", TKey::F10, none, still, {C::ShowOptionsPage}, true},
        {"F11 project", TKey::F11, none, playing, {C::ShowProjectPage}, true},
        {"page up to the next marker", TKey::PageUp, none, still, {C::NextMarker}, true},
        {"page down while playing goes on", TKey::PageDown, none, playing, {}, false},
        {"ctrl+left goes to the previous chapter and passes the key on", TKey::Left, ctrl, chapters,
         {C::PreviousChapter}, false},
        {"ctrl+right goes to the next chapter", TKey::Right, ctrl, chapters, {C::NextChapter}, false},
        {"ctrl+right with one chapter does nothing", TKey::Right, ctrl, still, {}, false},
        {"ctrl+left while playing does nothing", TKey::Left, ctrl,
         With(chapters, [](TKeyContext& c) { c.Playing = true; c.States.Set(TCommandId::StepBack, false); }), {}, false},
        {"media next with one chapter goes to the last frame", TKey::MediaNext, none, still, {C::GoToLastFrame}, true},
        {"media next with chapters goes to the next", TKey::MediaNext, none, chapters, {C::NextChapter}, true},
        {"media previous with one chapter rewinds", TKey::MediaPrevious, none, still, {C::Rewind}, true},
        {"media previous with chapters", TKey::MediaPrevious, none, chapters, {C::PreviousChapter}, true},
        {"ctrl+alt+F9 is ctrl+F9", TKey::F9, ctrlAlt, still, {C::LookForBlackFrame}, true},
        {"alt+shift+F9 searches for the end of black", TKey::F9, altShift, still,
         {C::LookForEndOfBlack, C::FindBlackFrame}, true},
        {"ctrl+enter saves the open subtitle", TKey::Enter, ctrl,
         With(editingSubtitle, [](TKeyContext& c) { c.SaveSubtitleEnabled = true; }), {C::SaveSubtitle}, true},
        {"delete on the first chapter row is consumed and deletes nothing", TKey::Delete, none, chapterPage, {}, true},
        {"delete on a later chapter row", TKey::Delete, none,
         With(chapterPage, [](TKeyContext& c) { c.ChapterRowAfterFirst = true; }), {C::DeleteChapter}, true},
        {"ctrl+delete on the chapters page asks for all", TKey::Delete, ctrl, chapterPage, {C::DeleteAllChapters}, true},
        {"delete on the subtitles page", TKey::Delete, none, subtitles, {C::DeleteSubtitle}, true},
        {"delete on the edits page", TKey::Delete, none, edits, {C::DeleteCut}, true},
        {"ctrl+delete on the edits page", TKey::Delete, ctrl, edits, {C::DeleteAllCuts}, true},
        {"delete on the project page is consumed only", TKey::Delete, none, still, {}, true},
        {"delete in an open subtitle is typed", TKey::Delete, none, editingSubtitle, {}, false},
        {"delete with a cut row open goes to the control", TKey::Delete, none,
         With(edits, [](TKeyContext& c) { c.CutRowOpen = true; }), {}, false},
        {"delete while playing goes on", TKey::Delete, none, playing, {}, false},
        {"ctrl+z undoes", TKey::Z, ctrl, still, {C::Undo}, true},
        {"ctrl+shift+z redoes", TKey::Z, ctrlShift, still, {C::Redo}, true},
        {"ctrl+y redoes", TKey::Y, ctrl, still, {C::Redo}, true},
        {"ctrl+z in an open subtitle is the text's own", TKey::Z, ctrl, editingSubtitle, {}, false},
        {"ctrl+z on the options page is the field's own", TKey::Z, ctrl, options, {}, false},
        {"ctrl+z while playing goes on", TKey::Z, ctrl, playing, {}, false},
        {"z alone is typed", TKey::Z, none, still, {}, false},
        {"ctrl+o opens files", TKey::O, ctrl, still, {C::OpenFiles}, true},
        {"ctrl+shift+o opens a project", TKey::O, ctrlShift, still, {C::OpenProject}, true},
        {"ctrl+n starts a new project", TKey::N, ctrl, playing, {C::NewProject}, true},
        {"ctrl+s saves the project", TKey::S, ctrl, still, {C::SaveProject}, true},
        {"ctrl+shift+s saves the output files", TKey::S, ctrlShift, still, {C::SaveEdits}, true},
        {"ctrl+q exits", TKey::Q, ctrl, still, {C::Exit}, true},
        {"o alone is typed", TKey::O, none, still, {}, false},
        {"ctrl+alt+s is the desktop's", TKey::S, ctrlAlt, still, {}, false},
        {"insert accepts the marked cut", TKey::Insert, none, edits, {C::SaveCut}, true},
        {"insert off the edits page goes on", TKey::Insert, none, still, {}, false},
        {"insert while playing goes on", TKey::Insert, none, With(edits, [](TKeyContext& c) { c.Playing = true; }),
         {}, false},
        {"ctrl+shift+c captures as print screen does", TKey::C, ctrlShift, still, {C::ScreenCapture}, true},
        {"ctrl+c is the control's copy", TKey::C, ctrl, still, {}, false},
        {"ctrl+shift+c in a subtitle text is the text's", TKey::C, ctrlShift, editingSubtitle, {}, false},
        {"ctrl+e chooses the end of black as alt+F9 does", TKey::E, ctrl, still, {C::LookForEndOfBlack}, true},
        {"ctrl+shift+e searches for it as alt+shift+F9 does", TKey::E, ctrlShift, still,
         {C::LookForEndOfBlack, C::FindBlackFrame}, true},
        {"ctrl+e on the options page is the field's", TKey::E, ctrl, options, {}, false},
        {"space on a focused button presses it", TKey::Space, none, onButton, {C::PressFocusedButton}, true},
        {"enter on a focused button presses it", TKey::Enter, none, onButton, {C::PressFocusedButton}, true},
        {"ctrl+enter on a focused button is not a press", TKey::Enter, ctrl, onButton, {}, false, true},
        {"F2 on a focused button keeps its command", TKey::F2, none, With(onButton, [](TKeyContext& c) {
             // The same page as in the plain F2 row, with the button focus added, so the two rows
             // must give the same result.
             c.Page = EditsPageIndex; }), {C::MarkCutStart}, true},
        {"ctrl+tab goes to the next page", TKey::Tab, ctrl, still, {C::NextPage}, true},
        {"ctrl+shift+tab to the previous page", TKey::Tab, ctrlShift, playing, {C::PreviousPage}, true},
        {"tab alone moves the focus", TKey::Tab, none, still, {}, false},
        {"ctrl+tab from the options page", TKey::Tab, ctrl, options, {C::NextPage}, true},
        {"ctrl+tab while a subtitle is typed stays", TKey::Tab, ctrl, editingSubtitle, {}, false},
        {"ctrl+m rolls the window up or down", TKey::M, ctrl, playing, {C::RollUpRollDown}, true},
        {"ctrl+d opens the DVD player", TKey::D, ctrl, still, {C::OpenDvdPlayer}, true},
        {"ctrl+shift+d is not it", TKey::D, ctrlShift, still, {}, false},
        {"ctrl+f opens or closes the large preview", TKey::F, ctrl, playing, {C::ToggleLargePreview}, true},
        {"other keys go on", TKey::Other, none, still, {}, false},
    };
    // The checks in this loop are expectations, so a failing row does not hide the ones after it.
    for (const TKeyCase& k : cases) {
        // The rows share the same check lines, so a failure could not be told apart without the
        // name of its row.
        SCOPED_TRACE(k.Name);
        const TKeyOutcome out = MapKey(k.Key, k.Mods, k.Context);
        // Compares length and order as well, so an extra step or a search ahead of its choice
        // fails.
        EXPECT_EQ(out.Commands, k.Commands);
        EXPECT_EQ(out.Consumed, k.Consumed);
        // Checked for every row, so a key that turns into Tab by mistake is noticed even where the
        // table does not mention it.
        EXPECT_EQ(out.BecomesTab, k.Tab);
    }
}
