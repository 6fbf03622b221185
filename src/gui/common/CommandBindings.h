#pragma once
// The window's side of the session's command table (app/CommandTable.h): a control bound to a
// command runs it when clicked and shows the enabled state of its row, and the keys run the same
// commands through Run, as a click would. A binding decides no rule; adding a command to the
// window is one Bind call.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/CommandTable.h"
#include "app/SessionEvents.h"

class QAbstractButton;
class QWidget;

namespace fw {

class TEditorSession;

class TCommandBindings final : public QObject, private TSessionObserver {
    Q_OBJECT
public:
    using TShow = std::function<void(const TCommandResult&)>;
    using TAction = std::function<void()>;
    // show presents the result of a command the row runs itself; guard wraps every run (the
    // window's handler of unexpected errors). The session must outlive the bindings.
    TCommandBindings(TEditorSession& session, TShow show, std::function<void(const TAction&)> guard,
                     QObject* parent = nullptr);
    ~TCommandBindings() override;

    // button runs the row's own function, its result shown (by show when given).
    void Bind(TCommandId id, QAbstractButton* button, TShow show = {});
    // button runs action: the view's part of the command (a file dialog, the options as the pages
    // hold them) before it calls the session.
    void BindAction(TCommandId id, QAbstractButton* button, TAction action);
    // The view's part of a command no control of this window shows (a key runs it).
    void SetAction(TCommandId id, TAction action);
    // A control that only shows the row's state (a slider, a check box).
    void BindEnabled(TCommandId id, QWidget* widget);
    // Runs id as a click on its control would: nothing while the command is off.
    void Run(TCommandId id);
    // Every bound control from the session's states now.
    void ShowStates();

private:
    void CommandStatesChanged(const TCommandStates& states) override;

    struct TBinding {
        TCommandId Id;
        QPointer<QWidget> Widget;
    };
    struct TRunner {
        bool Set = false;
        TAction Action;
        TShow Show;
    };
    TRunner& RunnerOf(TCommandId id);

    TEditorSession& Session;
    TShow DefaultShow;
    std::function<void(const TAction&)> Guard;
    std::vector<TBinding> Bindings;
    std::vector<TRunner> Runners;   // by command id
};

} // namespace fw
