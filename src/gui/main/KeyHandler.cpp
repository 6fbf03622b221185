/*
 * Turns key presses into the window's commands. A filter on the application sees a press before
 * the control does, eventFilter picks out those meant for this window or its large preview, and
 * HandleKey gathers the session's state into a context. MapKey decides from key, modifiers and
 * context what to do; its steps are either session commands, run through the bindings, or actions,
 * carried out by Run, many of them as clicks on the page's own buttons. A press that is not
 * consumed goes on to its control.
 */
#include "gui/main/KeyHandler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "app/EditorSession.h"
#include "app/MarkerWalk.h"
#include "core/MessageCatalogue.h"
#include "gui/common/CommandBindings.h"
#include "gui/main/CaptionBar.h"
#include "gui/pages/ChapterPage.h"
#include "gui/pages/EditsPage.h"
#include "gui/main/MainWindow.h"
#include "gui/main/LargePreview.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/PreviewTools.h"
#include "gui/pages/ProjectPage.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/main/TransportRow.h"

namespace fw {

// Backtab, which Qt sends for Shift+Tab, becomes Tab, and HandleKey adds the Shift back. Other
// means the key has no command, and HandleKey then leaves the press alone.
TKey KeyOfQtKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKey::Enter;
    case Qt::Key_Escape: return TKey::Escape;
    case Qt::Key_Space: return TKey::Space;
    case Qt::Key_PageUp: return TKey::PageUp;
    case Qt::Key_PageDown: return TKey::PageDown;
    case Qt::Key_End: return TKey::End;
    case Qt::Key_Home: return TKey::Home;
    case Qt::Key_Left: return TKey::Left;
    case Qt::Key_Right: return TKey::Right;
    case Qt::Key_Up: return TKey::Up;
    case Qt::Key_Down: return TKey::Down;
    case Qt::Key_Print: return TKey::PrintScreen;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TKey::Tab;
    case Qt::Key_Delete: return TKey::Delete;
    case Qt::Key_Insert: return TKey::Insert;
    case Qt::Key_Z: return TKey::Z;
    case Qt::Key_Y: return TKey::Y;
    case Qt::Key_O: return TKey::O;
    case Qt::Key_N: return TKey::N;
    case Qt::Key_S: return TKey::S;
    case Qt::Key_Q: return TKey::Q;
    case Qt::Key_C: return TKey::C;
    case Qt::Key_E: return TKey::E;
    case Qt::Key_F: return TKey::F;
    case Qt::Key_M: return TKey::M;
    case Qt::Key_D: return TKey::D;
    case Qt::Key_F2: return TKey::F2;
    case Qt::Key_F3: return TKey::F3;
    case Qt::Key_F4: return TKey::F4;
    case Qt::Key_F5: return TKey::F5;
    case Qt::Key_F6: return TKey::F6;
    case Qt::Key_F7: return TKey::F7;
    case Qt::Key_F8: return TKey::F8;
    case Qt::Key_F9: return TKey::F9;
    case Qt::Key_F10: return TKey::F10;
    case Qt::Key_F11: return TKey::F11;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause: return TKey::MediaPlay;
    case Qt::Key_MediaStop: return TKey::MediaStop;
    case Qt::Key_MediaNext: return TKey::MediaNext;
    case Qt::Key_MediaPrevious: return TKey::MediaPrevious;
    default: return TKey::Other;
    }
}

TKeyHandler::TKeyHandler(TMainWindow& window) : QObject(&window), Window(window)
{
    // Installed on the application rather than the window, because a press goes straight to the
    // focused child and would reach the window only if that child ignored it.
    qApp->installEventFilter(this);
}

TKeyHandler::~TKeyHandler()
{
    qApp->removeEventFilter(this);
}

bool TKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only presses on the way to a control of this window or of its large preview (whose keys are
    // this window's), and only at their first receiver (the focused control, else the window): a
    // key passed on travels up through the parents and must not run its command again there.
    if (!widget)
        return false;
    // A dialog is a window of its own, so its presses fail this test and stay with it.
    QWidget* top = widget->window();
    if (top != &Window && top != Window.LargePreview)
        return false;
    QWidget* first = QApplication::focusWidget();
    // With the focus in a grid, the press is handled on its way to the grid; if the grid passes it
    // on, its parent is not the focus widget and is turned away here. With no focus in this
    // window, the window itself is the first receiver.
    if (widget != (first && first->window() == top ? first : top))
        return false;
    return HandleKey(static_cast<QKeyEvent*>(event));
}

bool TKeyHandler::HandleKey(QKeyEvent* event)
{
    const TKey key = KeyOfQtKey(event->key());
    if (key == TKey::Other || !Window.Session)
        return false;
    const TEditorSession& session = *Window.Session;
    TKeyContext context;
    context.States = session.CommandStates();
    context.Playing = session.PlayMode() == TPlayMode::Normal;
    context.StepPlaying = session.PlayMode() == TPlayMode::Fast || session.PlayMode() == TPlayMode::Reverse;
    context.Page = Window.PageControl->currentIndex();
    context.SubtitleRowOpen = session.SubTitleTable().OpenState() != TOpenRowState::None;
    context.CutRowOpen = context.States.Enabled(TCommandId::CancelCut);
    context.SubtitleStartEnabled = context.States.Subtitles.StartEnabled;
    context.SubtitleEndEnabled = context.States.Subtitles.EndEnabled;
    context.SaveSubtitleEnabled = context.States.Subtitles.SaveEnabled;
    context.ChapterCount = session.ChapterCount();
    // False for the first row (0) and for no current row (-1) alike.
    context.ChapterRowAfterFirst = Window.ChapterTab->ChapterGrid->currentRow() > 0;
    auto* focusedButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    context.ButtonFocused = focusedButton && focusedButton->window() == &Window && focusedButton->isEnabled();
    TKeyModifiers mods;
    mods.Shift = (event->modifiers() & Qt::ShiftModifier) || event->key() == Qt::Key_Backtab;
    mods.Alt = event->modifiers() & Qt::AltModifier;
    mods.Ctrl = event->modifiers() & Qt::ControlModifier;
    const TKeyOutcome outcome = MapKey(key, mods, context);
    for (const TKeyStep& step : outcome.Commands) {
        if (step.Command)
            Window.Commands->Run(*step.Command);   // as a click on its control: nothing while it is off
        else if (step.Action)
            Run(*step.Action);
    }
    if (outcome.BecomesTab) {
        if (QWidget* focus = QApplication::focusWidget()) {
            // This Tab passes through eventFilter and HandleKey again, without modifiers. MapKey
            // must therefore not answer a plain Tab with BecomesTab, or the two would call each
            // other without end. The original press is swallowed even when nothing has the focus.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focus, &tab);
        }
        return true;
    }
    return outcome.Consumed;
}

void TKeyHandler::Run(TKeyCommand command)
{
    auto press = [](QAbstractButton* button) {
        // The click a person would make: nothing on a button that is off.
        if (button && button->isEnabled())
            button->click();
    };
    TMainWindow& w = Window;
    switch (command) {
    case TKeyCommand::ShowOptionsPage: w.PageControl->setCurrentWidget(w.PreferencesTab); break;
    case TKeyCommand::ShowProjectPage: w.PageControl->setCurrentWidget(w.ProjectTab); break;
    case TKeyCommand::SubtitleStart: press(w.SubtitleTab->btSubtitleStart); break;
    case TKeyCommand::SubtitleEnd: press(w.SubtitleTab->btSubtitleEnd); break;
    case TKeyCommand::CancelSubtitle: press(w.SubtitleTab->btCancelCurrentSubtitle); break;
    case TKeyCommand::NextMarker:
        // With no row on that side of the current frame the position stays where it is; the same
        // goes for the other marker and chapter moves below.
        if (const auto row = w.Session->FrameControl().FirstRowStartingAbove(w.Session->CurrentFrame()))
            w.Session->SetTimelinePosition(row->FrameStart);
        break;
    case TKeyCommand::PreviousMarker:
        if (const auto row = w.Session->FrameControl().LastRowStartingBelow(w.Session->CurrentFrame()))
            w.Session->SetTimelinePosition(row->FrameStart);
        break;
    // Looked up by object name; if none is found, press gets null and does nothing.
    case TKeyCommand::SaveSubtitle: press(w.findChild<QAbstractButton*>("btSaveSubtitle")); break;
    case TKeyCommand::LookForBlackFrame: w.Tools->LookForEndOfBlack(false); break;
    case TKeyCommand::LookForEndOfBlack: w.Tools->LookForEndOfBlack(true); break;
    case TKeyCommand::PreviousChapter:
        if (const auto start = PreviousMarkerStart(w.Session->FrameControl(), w.Session->CurrentFrame(), MarkerChapter))
            w.Session->SetTimelinePosition(*start);
        break;
    case TKeyCommand::NextChapter:
        if (const auto start = NextMarkerStart(w.Session->FrameControl(), w.Session->CurrentFrame(), MarkerChapter))
            w.Session->SetTimelinePosition(*start);
        break;
    case TKeyCommand::DeleteChapter: press(w.ChapterTab->btChapterDelete); break;
    case TKeyCommand::DeleteSubtitle: press(w.SubtitleTab->btDeleteCurrentSubtitle); break;
    case TKeyCommand::DeleteAllChapters:
    case TKeyCommand::DeleteAllSubtitles:
    case TKeyCommand::DeleteAllCuts: DeleteAll(command); break;
    case TKeyCommand::ToggleLargePreview: w.LargePreview->Toggle(); break;
    case TKeyCommand::RollUpRollDown: press(w.Caption->btRollUpRollDown); break;
    case TKeyCommand::OpenDvdPlayer:
        // The button is there only while no video has been opened.
        if (w.Caption->btDVDPlayer->isVisible())
            press(w.Caption->btDVDPlayer);
        break;
    case TKeyCommand::PressFocusedButton: press(qobject_cast<QAbstractButton*>(QApplication::focusWidget())); break;
    case TKeyCommand::NextPage:
    case TKeyCommand::PreviousPage: {
        // The next page that may be shown, round the end; none when every other is off.
        QTabWidget* pages = w.PageControl;
        // Adding the count keeps the left side of % from going negative when stepping back. With 5
        // pages, next from page 4 gives (4 + 1 + 5) % 5 = 0 and previous from page 0 gives (0 - 1
        // + 5) % 5 = 4. The loop stops one short of a full round, so the current page is not
        // tried.
        const int step = command == TKeyCommand::NextPage ? 1 : -1;
        for (int i = 1; i < pages->count(); ++i) {
            const int page = (pages->currentIndex() + step * i + pages->count()) % pages->count();
            if (pages->isTabEnabled(page)) {
                pages->setCurrentIndex(page);
                break;
            }
        }
        break;
    }
    }
}

// Anything but the chapter and subtitle commands is taken as the cuts, here and in the switch
// below, so a new kind of row needs its own case in both.
void TKeyHandler::DeleteAll(TKeyCommand command)
{
    TMainWindow& w = Window;
    const char* item = command == TKeyCommand::DeleteAllChapters    ? "DE1"
                       : command == TKeyCommand::DeleteAllSubtitles ? "DE2"
                                                                    : "DE3";
    if (!w.Prompt().Confirm(MsgFormat("DEL", Msg(item))))
        return;
    // The deletions are one undo step: Ctrl+Z brings every row back.
    struct TGroup {
        // Closing the group in the destructor covers each way out of DeleteAll, including an
        // exception, so the undo group is not left open.
        TEditorSession& Session;
        explicit TGroup(TEditorSession& s) : Session(s) { Session.BeginUndoGroup(); }
        ~TGroup() { Session.EndUndoGroup(); }
    } group(*w.Session);
    // Each row goes by the page's own Delete button, one deletion complete before the next, so
    // that every rule, log line and marker update of a single delete applies.
    switch (command) {
    case TKeyCommand::DeleteAllChapters:
        // From the last row back; the button leaves the first (and its rule the last) alone.
        for (int row = w.ChapterTab->ChapterGrid->rowCount() - 1; row > 0; --row) {
            // Going down keeps the numbers of the rows still to do: 4 rows are visited as 3, 2, 1.
            // The enabled state is asked for after the row is made current, and a row whose
            // deletion is off is skipped without ending the loop.
            w.ChapterTab->ChapterGrid->setCurrentCell(row, 0);
            if (w.Session->CommandStates().Chapters.DeleteEnabled)
                w.ChapterTab->btChapterDelete->click();
        }
        break;
    case TKeyCommand::DeleteAllSubtitles:
    {
        QTableWidget* grid = w.SubtitleTab->SubtitleGrid;
        // Works on row 0 each time, as the rows below move up. The guard allows no more rounds
        // than there were rows, so 5 subtitles get at most 5 clicks even if the list does not
        // shrink.
        for (int guard = grid->rowCount(); guard > 0; --guard) {
            const int before = grid->rowCount();
            grid->setCurrentCell(0, 0);
            if (!w.Session->CommandStates().Subtitles.DeleteEnabled)
                break;
            w.SubtitleTab->btDeleteCurrentSubtitle->click();
            if (grid->rowCount() >= before)
                break;   // the button refused: nothing more will go
        }
        break;
    }
    default:
        // The same scheme on the session's cut table, where the first cut is 1, not 0. The size
        // before and after tells whether the command really removed a cut; a refusal ends the loop
        // and leaves the remaining cuts in place.
        for (size_t guard = w.Session->CutTable().Rows().size(); guard > 0 && !w.Session->CutTable().IsEmpty();
             --guard) {
            const size_t before = w.Session->CutTable().Rows().size();
            w.Session->SelectCut(1);
            if (!w.Session->CommandStates().Enabled(TCommandId::DeleteCut))
                break;
            w.Commands->Run(TCommandId::DeleteCut);
            if (w.Session->CutTable().Rows().size() >= before)
                break;
        }
        break;
    }
}

} // namespace fw
