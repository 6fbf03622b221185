#pragma once
// The trace view: the navigation commands the disc runs, as the navigator's debugger traces them
// (dvdauthor's words, where each came from, the registers it changed), its breakpoints, the step
// and run buttons, and a register set by hand at a break. A tool window beside the register view;
// it reads the debugger four times a second while shown and after every command it gives.

#include <QWidget>

#include <functional>

#include "dvdplayer/DvdDebugger.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace fw {

class TLanguageTexts;

class TDvdTraceForm final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdTraceForm(QWidget* parent = nullptr);

    // What the view drives; null while no player is there. Not owned.
    void SetControl(dvd::TDvdDebugControl* control);
    // Called when the view is shown or hidden, so that the player can disable its button.
    std::function<void(bool shown)> OnShown;
    // Called after a step, run or register set, so that the player follows at once.
    std::function<void()> OnCommand;
    // The window the keyboard belongs to.
    QWidget* Owner = nullptr;

    // Takes the trace lines, the break and the enabled states from the debugger now.
    void Refresh();
    // A new volume: the list starts empty.
    void ResetTraceView();
    // Shows the view below the player, as wide as it.
    void ShowBeside(QWidget* player);
    void ApplyTexts(const TLanguageTexts& lang);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Step(dvd::TStepMode mode);
    void AddBreakpoint();
    void RemoveBreakpoint();
    void SetRegister();
    void ShowBreakpoints();

    // The controls; from outside they are found by their object names (the field names).
    QListWidget* TraceList;
    QLabel* BreakLabel;
    QPushButton* btStepCommand;
    QPushButton* btStepBlock;
    QPushButton* btStepCell;
    QPushButton* btStepPgc;
    QPushButton* btRun;
    QLineEdit* BreakpointEdit;
    QPushButton* btAddBreakpoint;
    QListWidget* BreakpointList;
    QPushButton* btRemoveBreakpoint;
    QComboBox* RegisterCombo;
    QSpinBox* RegisterValue;
    QPushButton* btSetRegister;
    QPushButton* btClearTrace;
    QTimer* Timer;

    dvd::TDvdDebugControl* Control = nullptr;
    size_t Shown = 0;   // trace entries in the list
    // Texts of the language file.
    QString RunningText = QStringLiteral("Running");
    QString BreakpointText = QStringLiteral("Breakpoint %1 at %2");
    QString StepText = QStringLiteral("Stopped after a step at %1");
    QString UnknownBreakpointText = QStringLiteral("Unknown breakpoint");
};

} // namespace fw
