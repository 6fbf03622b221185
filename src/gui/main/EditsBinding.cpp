/*
 * Carries clicks on the editing controls to the session and brings the session's state back to the
 * page. Command results end in RunCommand, which shows the message and calls Refresh; the check
 * boxes end in ApplyEditOptions. Session events either refresh the page or drive the progress
 * panel. A demultiplexing run outlives the click that started it, so DemuxFromButton carries that
 * fact from btDeMuxClick to OperationFinished, where the report is put up.
 */
#include "gui/main/EditsBinding.h"

#include "gui/common/DialogTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "gui/common/CommandBindings.h"
#include "gui/options/EditOptionsPage.h"
#include "gui/pages/EditsPage.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/common/ProgressPanel.h"
#include "gui/pages/ProjectPage.h"
#include "gui/dialogs/SanityForm.h"

namespace fw {

namespace fs = std::filesystem;

TEditsBinding::TEditsBinding(TMainWindow& window) : QObject(&window), Window(window)
{
    TEditsPage* page = Window.EditsTab;
    TEditorSession* session = Window.Session.get();
    // The page's buttons run their rows of the session's command table.
    const std::pair<QToolButton*, TCommandId> commands[] = {
        {page->btEditStart, TCommandId::MarkCutStart},
        {page->btEditEnd, TCommandId::MarkCutEnd},
        {page->btSaveEdit, TCommandId::SaveCut},
        {page->btCancelEdit, TCommandId::CancelCut},
        {page->btDeleteEdit, TCommandId::DeleteCut},
        {page->btCutOrderUp, TCommandId::MoveCutUp},
        {page->btCutOrderDown, TCommandId::MoveCutDown},
        {page->btSaveEdits, TCommandId::SaveEdits},
        {page->btAddExtraAudioFiles, TCommandId::ChooseExtraAudioFile},
    };
    TCommandBindings& bindings = *Window.Commands;
    for (const auto& [button, command] : commands)
        bindings.Bind(command, button, [this](const TCommandResult& r) { RunCommand(r); });
    bindings.BindEnabled(TCommandId::ChangeEditMode, Window.PreferencesTab->EditOptionsTab->EditInTrimMode);
    bindings.BindEnabled(TCommandId::ChangeCutMarkRule, Window.PreferencesTab->EditOptionsTab->CutOnIFramesOnly);
    connect(page, &TEditsPage::EditStartRightClicked, this,
            [this, session] { RunCommand(session->MarkCutStartAtFirstFrame()); });
    connect(page, &TEditsPage::EditEndRightClicked, this,
            [this, session] { RunCommand(session->MarkCutEndAtLastFrame()); });
    // Grid rows count from 0 and the session's cuts from 1, so row 2 selects cut 3. Row is -1 when
    // the grid loses its current cell. The comparison keeps a cell change that merely follows the
    // session's selection from selecting the same cut again.
    connect(page->EditsGrid, &QTableWidget::currentCellChanged, this, [this, session](int row) {
        if (row >= 0 && row + 1 != session->CutTable().Selected())
            session->SelectCut(row + 1);
    });
    // Selects without comparing first, because the jump needs SelectCut's answer; a refused
    // selection moves nothing.
    connect(page->EditsGrid, &QTableWidget::cellDoubleClicked, this, [this, session](int row) {
        if (row >= 0 && session->SelectCut(row + 1))
            RunCommand(session->GoToSelectedCut());
    });

    TEditOptionsPage* options = Window.PreferencesTab->EditOptionsTab;
    for (QCheckBox* box : {options->EditInTrimMode, options->CutExactFrames, options->CutOnIFramesOnly,
                           options->OpenPostEdit, options->OpenGOPForceEdit})
        connect(box, &QCheckBox::toggled, this, [this] { ApplyEditOptions(); });
    connect(page->CutInTimeOrder, &QCheckBox::toggled, this, [this] { ApplyEditOptions(); });

    bindings.BindAction(TCommandId::Demultiplex, Window.ProjectTab->btDeMux, [this] { btDeMuxClick(); });
    bindings.BindAction(TCommandId::CheckForCompliance, Window.ProjectTab->btCheckForCompliance,
                        [this] { btCheckForComplianceClick(); });
    // Subscribed before the first ApplyEditOptions, so that events raised by it already arrive
    // here. Unless the session is busy, that call gives it the boxes' initial states and fills the
    // page.
    session->Subscribe(this);
    ApplyEditOptions();
}

TEditsBinding::~TEditsBinding()
{
    // Skipped when the window no longer holds a session; otherwise the session would keep a
    // pointer to an observer that is gone.
    if (Window.Session)
        Window.Session->Unsubscribe(this);
}

TEditOptions TEditsBinding::OptionsFromControls() const
{
    const TEditOptionsPage* options = Window.PreferencesTab->EditOptionsTab;
    TEditOptions o;
    o.EditInTrimMode = options->EditInTrimMode->isChecked();
    o.CutOnIFramesOnly = options->CutOnIFramesOnly->isChecked();
    o.CutExactFrames = options->CutExactFrames->isChecked();
    o.OpenPostEdit = options->OpenPostEdit->isChecked();
    o.OpenGOPForceEdit = options->OpenGOPForceEdit->isChecked();
    o.CutInTimeOrder = Window.EditsTab->CutInTimeOrder->isChecked();
    return o;
}

void TEditsBinding::ApplyEditOptions()
{
    TEditorSession& session = *Window.Session;
    if (session.Busy())
        return;
    session.SetEditOptions(OptionsFromControls());
    QCheckBox* mode = Window.PreferencesTab->EditOptionsTab->EditInTrimMode;
    if (mode->isChecked() != session.EditOptions().EditInTrimMode) {
        // Without the blocker, setChecked would emit toggled and run ApplyEditOptions a second
        // time from within itself.
        const QSignalBlocker block(mode);
        mode->setChecked(session.EditOptions().EditInTrimMode);
    }
    Refresh();
}

// An empty message means there is nothing to tell, whether the command succeeded or not. The
// refresh follows in either case, so the page also shows the session's state after a refusal.
void TEditsBinding::RunCommand(const TCommandResult& result)
{
    if (!result.Message.empty()) {
        if (result.Ok)
            Window.Prompt().Information(result.Message);
        else
            Window.Prompt().Error(result.Message);
    }
    Refresh();
}

void TEditsBinding::Refresh()
{
    const TEditorSession& session = *Window.Session;
    TEditsPage* page = Window.EditsTab;
    page->ShowCutList(session.CutTable(), session.EncodedAtCuts());
    page->ShowPendingMarks(session.FrameControl().PendingControls);

}

// --- DeMux button ------------------------------------------------------------------------------------

void TEditsBinding::btDeMuxClick()
{
    TEditorSession& session = *Window.Session;
    if (session.Busy())
        return;
    TUserPrompt& prompt = Window.Prompt();
    TUserPrompt::TFileChoice choice;
    // The Open button's dialog, with its program streams' entry shown first.
    choice.Title = Msg("DM0");
    choice.Filter = OpenVideoFilter();
    choice.FilterIndex = ProgramStreamFilterIndex();
    choice.Kind = "OpenAudioVideoFilesDialog";
    choice.MultiSelect = true;
    const std::vector<std::string> files = prompt.OpenFiles(choice);
    if (files.empty())
        return;
    const std::string folder = fs::path(files.front()).parent_path().string();
    // One file: the session names its outputs and asks for its title and audio stream.
    TDemuxRequest request;
    request.Files = files;
    if (files.size() > 1) {
        // The output folder last chosen, else the sources' folder.
        const std::string last = Window.Settings.Value("BrowseForFolderDialog.Directory");
        // With an error code, is_directory answers false for a folder it cannot reach instead of
        // throwing, and the sources' folder is offered.
        std::error_code ec;
        request.OutputFolder = prompt.ChooseFolder(Msg("DM15"), !last.empty() && fs::is_directory(last, ec) ? last : folder);
        // An empty answer ends the action before the setting is written, so the remembered folder
        // stays as it was.
        if (request.OutputFolder.empty())
            return;
        Window.Settings.Set("BrowseForFolderDialog.Directory", request.OutputFolder);
    }
    // Set before the start so that the finish event finds it, however soon it comes. After a
    // refused start there is no report to wait for; left set, the flag would claim the report of a
    // later run started elsewhere.
    DemuxFromButton = true;
    const TCommandResult r = files.size() > 1 ? session.Demultiplex(request) : session.DemultiplexSource(files.front());
    if (!r.Ok) {
        DemuxFromButton = false;
        RunCommand(r);
    }
}

// --- Sanity check ------------------------------------------------------------------------------------

void TEditsBinding::btCheckForComplianceClick()
{
    // The findings are filled in before the signal, so a listener sees the complete form; exec
    // then holds this method until the dialog is closed.
    TSanityForm form(&Window);
    form.ShowFindings(Window.Session->CheckForCompliance());
    emit SanityFormShown(&form);
    form.exec();
    form.WarningList->clear();
}

// --- Session events ----------------------------------------------------------------------------------

void TEditsBinding::TableChanged(const TTableChange& change)
{
    // Pending marks are read from the frame control table, so a change there matters here as much
    // as one in the cuts.
    if (change.Table == TSessionTable::Cuts || change.Table == TSessionTable::FrameControl)
        Refresh();
}

void TEditsBinding::FrameShown(int64_t, int64_t)
{
    // Comes with the frames shown, so just the marks are redrawn and the cut list is left alone.
    Window.EditsTab->ShowPendingMarks(Window.Session->FrameControl().PendingControls);
}

void TEditsBinding::CommandStatesChanged(const TCommandStates&)
{
    Refresh();
}

void TEditsBinding::OperationStarted(const TOperationProgress& progress)
{
    // The cut's progress is shown on the Project page.
    if (progress.Kind == TLongOperationKind::Cutting || progress.Kind == TLongOperationKind::Demultiplexing)
        Window.PageControl->setCurrentWidget(Window.ProjectTab);
    Window.ProjectTab->ProjectProgressPanel->SetRunBar(false, 0, 0);
}

void TEditsBinding::OperationProgressed(const TOperationProgress& progress)
{
    Window.ProjectTab->ProjectProgressPanel->SetRunBar(progress.RunTotal > 0, progress.RunTotal,
                                                      progress.RunPosition);
}

void TEditsBinding::OperationFinished(const TOperationOutcome& outcome)
{
    // Demultiplexing started by other means leaves the flag false and gets no report here.
    // Clearing it at once keeps the report to one showing per click.
    if (outcome.Kind == TLongOperationKind::Demultiplexing && DemuxFromButton) {
        DemuxFromButton = false;
        // The run's report stays on the Project page; every file's report is in the log.
        Window.ProjectTab->ProjectProgressPanel->ShowResultMessage(
            Window.Session->LastDemux().FinalText, Window.ProjectTab->ProjectParametersGrid->geometry());
    }
    Refresh();
    // Emitted last, after the page is refreshed, and judged by the kind alone, not by whether the
    // run succeeded.
    if (outcome.Kind == TLongOperationKind::Cutting || outcome.Kind == TLongOperationKind::Demultiplexing)
        emit OperationEnded(static_cast<int>(outcome.Kind));
}

} // namespace fw
