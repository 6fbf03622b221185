#pragma once
// Joins the editing commands of the window to the editor session: the Edits page's marks, cut
// list and Save Output Files, the edit options, the DeMux button with its dialogs and report, and
// the "Sanity" check dialog. The page shows what the session holds after every change.

#include <QObject>

#include "app/SessionEvents.h"

namespace fw {

class TMainWindow;
class TSanityForm;
struct TEditOptions;

class TEditsBinding final : public QObject, private TSessionObserver {
    Q_OBJECT
public:
    // Subscribes to the window's session; must be destroyed before the session.
    explicit TEditsBinding(TMainWindow& window);
    ~TEditsBinding() override;

    // The page and the option controls from the session's state.
    void Refresh();
    // The edit options from their check boxes (a mode change is refused while cuts exist; the box
    // then shows the mode in force again).
    void ApplyEditOptions();
    // The DeMux button: program streams chosen, the output asked for (a folder for several files,
    // a name for one), the run started on the session's worker.
    void btDeMuxClick();
    // Fills TSanityForm with the findings and shows it modally.
    void btCheckForComplianceClick();

signals:
    // A cutting or demultiplexing run ended and its results are applied (tests wait for it).
    void OperationEnded(int kind);
    // The sanity dialog is about to run its modal loop (tests inspect and close it).
    void SanityFormShown(TSanityForm* form);

private:
    void RunCommand(const TCommandResult& result);
    TEditOptions OptionsFromControls() const;

    void TableChanged(const TTableChange& change) override;
    void FrameShown(int64_t frame, int64_t timelinePosition) override;
    void CommandStatesChanged(const TCommandStates& states) override;
    void OperationStarted(const TOperationProgress& progress) override;
    void OperationProgressed(const TOperationProgress& progress) override;
    void OperationFinished(const TOperationOutcome& outcome) override;

    TMainWindow& Window;
    bool DemuxFromButton = false;
};

} // namespace fw
