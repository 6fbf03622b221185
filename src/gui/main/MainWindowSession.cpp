// The main window's side of the editor session: the file commands it starts and the events it
// shows.

#include <QProgressBar>
#include <QCoreApplication>
#include <QLabel>
#include <QSlider>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/EditorSession.h"
#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "gui/main/CaptionBar.h"
#include "gui/common/DialogTexts.h"
#include "gui/pages/ChapterPage.h"
#include "gui/main/DisplayArea.h"
#include "gui/pages/EditsPage.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/common/GuiText.h"
#include "gui/pages/LogPage.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ScrubBar.h"
#include "gui/common/ProgressPanel.h"
#include "gui/pages/ProjectPage.h"
#include "gui/main/StatusPanels.h"
#include "gui/main/TransportRow.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

const char* FrameTypeText(TFrameType type)
{
    switch (type) {
    case TFrameType::I: return "I";
    case TFrameType::P: return "P";
    case TFrameType::B: return "B";
    default: return "-";
    }
}

} // namespace

std::string TMainWindow::FixedCaption()
{
    return "Framewright Version 2.0";
}

void TMainWindow::ShowResult(const TCommandResult& result)
{
    if (result.Message.empty())
        return;
    if (result.Ok)
        Prompt().Information(result.Message);
    else
        Prompt().Error(result.Message);
}

void TMainWindow::ShowParameters()
{
    ProjectTab->ShowParameters(ProjectParameterLabels(), Session->ProjectParameterValues());
}

// --- Commands ------------------------------------------------------------------------------------

namespace {

// The filter with ";*.ext" appended to its last entry unless it names the extension already
// (in any case, as the file names do).
std::string WithExtension(std::string filter, const std::string& ext)
{
    if (UpperText(filter).find(UpperText("." + ext)) == std::string::npos)
        filter += ";*." + ext;
    return filter;
}

} // namespace

void TMainWindow::btOpenAudioVideoClick()
{
    // Unsaved work is asked about before the file is chosen.
    if (!Session->ConfirmOpening())
        return;
    TUserPrompt::TFileChoice choice;
    choice.Title = DialogText("OpenAudioVideoFilesDialog.Title");
    choice.Filter = OpenVideoFilter();
    choice.Kind = "OpenAudioVideoFilesDialog";
    const auto files = Prompt().OpenFiles(choice);
    if (!files.empty())
        OpenChosenVideo(files.front(), true);
}

void TMainWindow::OpenChosenVideo(const std::string& name, bool confirmed)
{
    const TCommandResult result = Session->OpenFiles(name, {}, confirmed);
    // "The same file again" is a notice, not a failure.
    if (!result.Ok && result.Message == Msg("ProjErr6"))
        Prompt().Information(result.Message);
    else
        ShowResult(result);
}

void TMainWindow::DropFiles(const std::vector<std::string>& names)
{
    raise();
    activateWindow();
    ShowResult(Session->OpenDroppedFiles(names));
}

void TMainWindow::btOpenAudioClick()
{
    TUserPrompt::TFileChoice choice;
    choice.Title = DialogText("OpenAudioDialog.Title");
    choice.Filter = WithExtension(DialogText("OpenAudioDialog.Filter"), "wav");
    choice.InitialDir = fs::path(Session->VideoName()).parent_path().string();
    choice.Kind = "OpenAudioDialog";
    const auto files = Prompt().OpenFiles(choice);
    if (!files.empty())
        ShowResult(Session->OpenAudio(files.front()));
}

// --- Events --------------------------------------------------------------------------------------

void TMainWindow::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TMainWindow::After(int milliseconds, std::function<void()> task)
{
    QTimer::singleShot(milliseconds, this, std::move(task));
}

void TMainWindow::FilesOpened()
{
    NoteRecentFiles();
    const bool video = Session->VideoOpen();
    ShowLogo(!video);
    ShowDvdPlayerButton();
    if (video) {
        TrackBar->blockSignals(true);
        TrackBar->setRange(0, static_cast<int>(std::clamp<int64_t>(Session->LastFrame(), 0, INT32_MAX)));
        TrackBar->setValue(static_cast<int>(Session->TimelinePosition()));
        TrackBar->blockSignals(false);
        FrameProgress->setRange(0, static_cast<int>(std::clamp<int64_t>(Session->LastFrame(), 0, INT32_MAX)));
        FrameProgress->setValue(static_cast<int>(Session->TimelinePosition()));
    }
    SetCaptionText(Session->Caption());
    ShowParameters();
    PageControl->setCurrentWidget(ProjectTab);
}

void TMainWindow::NewProjectStarted()
{
    LogTab->WriteLogHeader();
    ShowDvdPlayerButton();
}

void TMainWindow::ShowDvdPlayerButton()
{
    // Rolled up, the caption has no room for it: rolling down shows it as the session has it.
    if (!RolledUp)
        Caption->btDVDPlayer->setVisible(Session->DvdPlayerOffered());
}

void TMainWindow::FilesClosed()
{
    DisplayArea->ClearPicture();
    ShowLogo(true);
    TrackBar->blockSignals(true);
    TrackBar->setRange(0, 0);
    TrackBar->blockSignals(false);
    ShowParameters();
    SetCaptionText(FixedCaption());
}

void TMainWindow::FrameShown(int64_t frame, int64_t timelinePosition)
{
    const TFrameIndexRow* row = Session->FrameIndexTable().Find(frame);
    const TFrameRateState& rates = Session->Rates();
    TTimeCode tc;
    rates.FramesToTimeCode(frame, tc);
    QString audioTime;
    // Fast play is silent: the audio panel stays empty meanwhile.
    if (Session->AudioOpen() && Session->PlayMode() != TPlayMode::Fast) {
        // While playing the panel shows where the audio is, which leads the picture by less than
        // a frame.
        const int64_t ms = Session->PlayMode() == TPlayMode::Normal
                               ? Session->AudioPlayer().Position()
                               : static_cast<int64_t>(frame * rates.FrameDuration);
        audioTime = Q(FormatTimeCode(MillisecondsToTimeCode(ms), rates.FrameRate));
    }
    const char* frameType = row ? FrameTypeText(row->FrameType) : Session->VideoOpen() ? "-" : "A";
    MainStatusPanel->Show(audioTime, QString::number(frame), Session->PlayMode() == TPlayMode::Normal ? "" : frameType,
                          Q(FormatTimeCode(tc, rates.FrameRate)));
    if (row)
        ProjectTab->LCDGOPLength->setText(QString::number(row->GOPLength));
    TrackBar->blockSignals(true);
    TrackBar->setValue(static_cast<int>(std::clamp<int64_t>(timelinePosition, 0, INT32_MAX)));
    TrackBar->blockSignals(false);
    FrameProgress->setValue(static_cast<int>(std::clamp<int64_t>(timelinePosition, 0, FrameProgress->maximum())));
}

void TMainWindow::OperationStarted(const TOperationProgress& progress)
{
    // The window is always on top: while an outside program waits for the user in a window of its
    // own (the encoder's settings of an MPEG-1 conversion), it rolls up so that it covers nothing.
    if (Session->OutsideWindowOpen() && !RolledUp) {
        RolledUpForOutsideWindow = true;
        RollUpRollDown();
    }
    // The black frame search is shown in FrameProgress, the jacket save on its page.
    if (progress.Kind == TLongOperationKind::BlackFrameSearch || progress.Kind == TLongOperationKind::JacketSaving)
        return;
    // The status panels show no frame while program streams are demultiplexed.
    if (progress.Kind == TLongOperationKind::Demultiplexing)
        ShowLogo(true);
    TProgressPanel* panel = ProjectTab->ProjectProgressPanel;
    ProgressCaptionShown.clear();
    ProgressTotalShown = -1;
    panel->ShowProgress();
    OperationProgressed(progress);
}

void TMainWindow::OperationProgressed(const TOperationProgress& progress)
{
    if (progress.Kind == TLongOperationKind::BlackFrameSearch || progress.Kind == TLongOperationKind::JacketSaving)
        return;
    TProgressPanel* panel = ProjectTab->ProjectProgressPanel;
    if (!panel->Shown())
        panel->ShowProgress();
    if (!progress.Caption.empty() && progress.Caption != ProgressCaptionShown) {
        ProgressCaptionShown = progress.Caption;
        // The session's captions are complete texts already: shown as they are, and logged
        // unless the operation has logged them itself.
        if (progress.CaptionLogged)
            panel->ShowCaption(progress.Caption);
        else
            panel->ProgressMessage(0, progress.Caption);
        panel->ResetProgress();
    }
    if (progress.Total > 0 && progress.Total != ProgressTotalShown) {
        ProgressTotalShown = progress.Total;
        panel->SetProgressTotal(progress.Total);
    }
    panel->StepProgress(progress.Position);
}

void TMainWindow::OperationFinished(const TOperationOutcome& outcome)
{
    if (RolledUpForOutsideWindow) {
        RolledUpForOutsideWindow = false;
        if (RolledUp)
            RollUpRollDown();
    }
    ProjectTab->ProjectProgressPanel->HideProgress();
    if (outcome.Kind == TLongOperationKind::Demultiplexing && Session->VideoOpen())
        ShowLogo(false);
    // A demultiplexing run reports in the log and on the Project page, never by a box; the jacket
    // save reports on its page.
    if (!outcome.Cancelled && outcome.Kind != TLongOperationKind::Demultiplexing &&
        outcome.Kind != TLongOperationKind::JacketSaving)
        ShowResult(outcome.Result);
    if (outcome.Kind == TLongOperationKind::Indexing || outcome.Kind == TLongOperationKind::Transcoding ||
        outcome.Kind == TLongOperationKind::Cutting) {
        // The frame index table and the parameters are filled after the files opened (after a
        // save too, which opens its files again): show them now. A failed opening leaves nothing
        // open.
        if (Session->VideoOpen() || Session->AudioOpen())
            FilesOpened();
        else
            FilesClosed();
        ShowDvdPlayerButton();
        CommandStatesChanged(Session->CommandStates());
        if (outcome.Kind != TLongOperationKind::Cutting)
            emit OpeningFinished(Session->VideoOpen() || Session->AudioOpen());
    }
}

void TMainWindow::MessageShown(const TSessionMessage& message)
{
    if (message.Kind == TMessageKind::Error)
        Prompt().Error(message.Text);
    else
        Prompt().Information(message.Text);
}

void TMainWindow::CommandStatesChanged(const TCommandStates& s)
{
    NoteRecentFiles();
    // The buttons show their rows through the command bindings; here what is not a button.
    ProjectTab->ShowGopLength(s.Enabled(TCommandId::ShowGopLength));
    PageControl->setTabEnabled(PageControl->indexOf(ChapterTab), s.Enabled(TCommandId::ChaptersPage));
    PageControl->setTabEnabled(PageControl->indexOf(SubtitleTab), s.Enabled(TCommandId::SubtitlesPage));
    PageControl->setTabEnabled(PageControl->indexOf(EditsTab), s.Enabled(TCommandId::EditsPage));
    PageControl->tabBar()->setEnabled(!s.Busy);
    // The status panels' hint names what Ctrl+Z and Ctrl+Shift+Z would take back or do again.
    QStringList hint;
    if (!s.UndoStep.empty())
        hint << Q(MsgFormat("UND19", s.UndoStep));
    if (!s.RedoStep.empty())
        hint << Q(MsgFormat("UND20", s.RedoStep));
    MainStatusPanel->setToolTip(hint.join('\n'));
}

} // namespace fw
