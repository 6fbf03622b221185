#include "app/KeyMap.h"

namespace fw {

namespace {

// Delete on a table's page: the current row (when it may go), or with Ctrl every row after a question.
void DeleteOnPage(TKeyOutcome& out, bool ctrl, bool rowMayGo, TKeyStep one, TKeyStep all)
{
    if (ctrl)
        out.Commands.push_back(all);
    else if (rowMayGo)
        out.Commands.push_back(one);
}

} // namespace

TKeyOutcome MapKey(TKey key, TKeyModifiers mods, const TKeyContext& c)
{
    TKeyOutcome out;
    const bool playing = c.Playing;
    const bool browsing = !c.SubtitleRowOpen && c.Page != OptionsPageIndex;
    const TCommandStates& s = c.States;
    auto run = [&](TKeyStep command, bool consumed = true) {
        out.Commands.push_back(command);
        out.Consumed = consumed;
    };
    // A button reached by Tab is pressed by Space or Enter, as buttons are everywhere; the keys
    // keep their commands wherever else the focus is.
    if ((key == TKey::Space || key == TKey::Enter) && c.ButtonFocused && !mods.Ctrl && !mods.Alt) {
        run(TKeyCommand::PressFocusedButton);
        return out;
    }
    switch (key) {
    case TKey::Enter:
        if (mods.Ctrl && c.SubtitleRowOpen) {
            if (c.SaveSubtitleEnabled)
                run(TKeyCommand::SaveSubtitle);
            out.Consumed = true;
        } else if (browsing) {
            out.BecomesTab = true;
        }
        break;
    case TKey::Escape:
        if (playing || c.StepPlaying)
            out.Commands.push_back(TCommandId::Stop);
        else
            out.Commands.push_back(TCommandId::CancelOperation);
        if (c.SubtitleRowOpen)
            out.Commands.push_back(TKeyCommand::CancelSubtitle);
        if (c.CutRowOpen)
            out.Commands.push_back(TCommandId::CancelCut);
        out.Consumed = true;
        break;
    case TKey::Space:
        if (!playing && s.Enabled(TCommandId::AddChapter) && browsing)
            run(TCommandId::AddChapter);
        break;
    case TKey::PageUp:
        if (!playing)
            run(TKeyCommand::NextMarker);
        break;
    case TKey::PageDown:
        if (!playing)
            run(TKeyCommand::PreviousMarker);
        break;
    case TKey::End:
        if (!playing && browsing)
            run(TCommandId::GoToLastFrame);
        break;
    case TKey::Home:
        if (!playing && browsing)
            run(TCommandId::Rewind);
        break;
    case TKey::Left:
        if (!mods.Ctrl && s.Enabled(TCommandId::StepBack))
            run(TCommandId::StepBack);
        else if (mods.Ctrl && !playing && c.ChapterCount > 1)
            run(TKeyCommand::PreviousChapter, false);
        break;
    case TKey::Right:
        if (!mods.Ctrl && s.Enabled(TCommandId::StepForward))
            run(TCommandId::StepForward);
        else if (mods.Ctrl && !playing && c.ChapterCount > 1)
            run(TKeyCommand::NextChapter, false);
        break;
    case TKey::Up:
        run(TCommandId::IFrameStepForward);
        break;
    case TKey::Down:
        run(TCommandId::IFrameStepBack);
        break;
    case TKey::PrintScreen:
        run(TCommandId::ScreenCapture);
        break;
    case TKey::F2:
        if (!playing) {
            if (c.Page == SubtitlesPageIndex && c.SubtitleStartEnabled)
                out.Commands.push_back(TKeyCommand::SubtitleStart);
            else if (c.Page == EditsPageIndex)
                // Also while the mark is off: the command then says why.
                out.Commands.push_back(TCommandId::MarkCutStart);
        }
        out.Consumed = true;
        break;
    case TKey::F3:
        if (!playing) {
            if (c.Page == SubtitlesPageIndex && c.SubtitleEndEnabled)
                out.Commands.push_back(TKeyCommand::SubtitleEnd);
            else if (c.Page == EditsPageIndex && (s.Enabled(TCommandId::MarkCutEnd) || !mods.Ctrl))
                // Also while the mark is off: the command then says why.
                out.Commands.push_back(mods.Ctrl ? TCommandId::MarkCutEndAtLastFrame : TCommandId::MarkCutEnd);
        }
        break;
    case TKey::F4:
        if (s.Enabled(TCommandId::SaveProject))
            out.Commands.push_back(TCommandId::SaveProject);
        break;
    case TKey::F5:
        run(TCommandId::GoToStartFrame);
        break;
    case TKey::F6:
        run(TCommandId::GoToEndFrame);
        break;
    case TKey::F7:
    case TKey::MediaPlay:
        if (!playing)
            out.Commands.push_back(TCommandId::Play);
        out.Consumed = true;
        break;
    case TKey::F8:
    case TKey::MediaStop:
        if (playing || c.StepPlaying)
            out.Commands.push_back(TCommandId::Stop);
        out.Consumed = true;
        break;
    case TKey::F9:
        if (mods.Ctrl) {
            out.Commands.push_back(TKeyCommand::LookForBlackFrame);
            if (mods.Shift)
                out.Commands.push_back(TCommandId::FindBlackFrame);
        } else if (mods.Alt) {
            out.Commands.push_back(TKeyCommand::LookForEndOfBlack);
            if (mods.Shift)
                out.Commands.push_back(TCommandId::FindBlackFrame);
        } else {
            out.Commands.push_back(TCommandId::FindBlackFrame);
        }
        out.Consumed = true;
        break;
    case TKey::F10:
        run(TKeyCommand::ShowOptionsPage);
        break;
    case TKey::F11:
        run(TKeyCommand::ShowProjectPage);
        break;
    case TKey::MediaNext:
        if (!playing && browsing)
            run(c.ChapterCount < 2 ? TKeyStep(TCommandId::GoToLastFrame) : TKeyStep(TKeyCommand::NextChapter));
        break;
    case TKey::MediaPrevious:
        if (!playing && browsing)
            run(c.ChapterCount < 2 ? TKeyStep(TCommandId::Rewind) : TKeyStep(TKeyCommand::PreviousChapter));
        break;
    case TKey::Delete:
        if (playing || c.StepPlaying || !browsing || c.ChapterRowOpen || c.CutRowOpen)
            break;
        out.Consumed = true;
        if (c.Page == ChaptersPageIndex)
            DeleteOnPage(out, mods.Ctrl, c.ChapterRowAfterFirst, TKeyCommand::DeleteChapter,
                         TKeyCommand::DeleteAllChapters);
        else if (c.Page == SubtitlesPageIndex)
            DeleteOnPage(out, mods.Ctrl, true, TKeyCommand::DeleteSubtitle, TKeyCommand::DeleteAllSubtitles);
        else if (c.Page == EditsPageIndex)
            DeleteOnPage(out, mods.Ctrl, true, TCommandId::DeleteCut, TKeyCommand::DeleteAllCuts);
        break;
    case TKey::Z:
    case TKey::Y:
        // Undo and redo of the editor's tables; a text field keeps its own.
        if (mods.Ctrl && browsing && !playing && !c.StepPlaying) {
            const bool redo = key == TKey::Y || mods.Shift;
            run(redo ? TCommandId::Redo : TCommandId::Undo);
        }
        break;
    // The main commands with the usual desktop keys: each is a command of the table (the file
    // dialogs are its binding's), so the key does what its button does.
    case TKey::O:
    case TKey::N:
    case TKey::S:
    case TKey::Q:
        if (mods.Ctrl && !mods.Alt) {
            if (key == TKey::O)
                run(mods.Shift ? TCommandId::OpenProject : TCommandId::OpenFiles);
            else if (key == TKey::S)
                run(mods.Shift ? TCommandId::SaveEdits : TCommandId::SaveProject);
            else if (!mods.Shift)
                run(key == TKey::N ? TCommandId::NewProject : TCommandId::Exit);
        }
        break;
    // Insert puts the marked sequence into the cut list, as the Edits page's button does.
    case TKey::Insert:
        if (!playing && browsing && c.Page == EditsPageIndex)
            run(TCommandId::SaveCut);
        break;
    // Second keys where desktops keep the first for themselves: Print Screen (their screenshot
    // tool) and Alt+F9 (minimise).
    case TKey::C:
        if (mods.Ctrl && mods.Shift && !mods.Alt && browsing)
            run(TCommandId::ScreenCapture);
        break;
    case TKey::E:
        if (mods.Ctrl && !mods.Alt && browsing) {
            out.Commands.push_back(TKeyCommand::LookForEndOfBlack);
            if (mods.Shift)
                out.Commands.push_back(TCommandId::FindBlackFrame);
            out.Consumed = true;
        }
        break;
    // Ctrl+F the large preview; Ctrl+M and Ctrl+D the caption's buttons, which stay out of the Tab
    // order: roll up (and down), the DVD player.
    case TKey::F:
    case TKey::M:
    case TKey::D:
        if (mods.Ctrl && !mods.Shift && !mods.Alt)
            run(key == TKey::F   ? TKeyCommand::ToggleLargePreview
                : key == TKey::M ? TKeyCommand::RollUpRollDown
                                 : TKeyCommand::OpenDvdPlayer);
        break;
    // Ctrl+Tab and Ctrl+Shift+Tab go through the pages from wherever the focus is (the arrow keys,
    // which a tab bar would take, are the steps); not away from a subtitle being typed.
    case TKey::Tab:
        if (mods.Ctrl && !mods.Alt && !c.SubtitleRowOpen)
            run(mods.Shift ? TKeyCommand::PreviousPage : TKeyCommand::NextPage);
        break;
    case TKey::Other:
        break;
    }
    return out;
}

} // namespace fw
