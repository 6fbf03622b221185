/*
 * Ties controls and keys to the session's commands. One list links widgets to the enabled state of
 * a command, and one runner slot per command holds what the view adds to it. Clicks and keys meet
 * in Run, which checks the state and then passes either the view's action or the session's command
 * to Guard.
 */
#include "gui/common/CommandBindings.h"

#include <QAbstractButton>

#include "app/EditorSession.h"

namespace fw {

TCommandBindings::TCommandBindings(TEditorSession& session, TShow show, std::function<void(const TAction&)> guard,
                                   QObject* parent)
    : QObject(parent), Session(session), DefaultShow(std::move(show)), Guard(std::move(guard)),
      Runners(CommandTable().size())
{
    if (!Guard)
        Guard = [](const TAction& a) { a(); };
    Session.Subscribe(this);
}

TCommandBindings::~TCommandBindings()
{
    Session.Unsubscribe(this);
}

TCommandBindings::TRunner& TCommandBindings::RunnerOf(TCommandId id)
{
    // The id is the index, so ids must run from zero without passing the size of the command
    // table.
    return Runners[static_cast<size_t>(id)];
}

void TCommandBindings::Bind(TCommandId id, QAbstractButton* button, TShow show)
{
    TRunner& r = RunnerOf(id);
    r.Set = true;
    r.Show = std::move(show);
    BindEnabled(id, button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { Run(id); });
}

void TCommandBindings::BindAction(TCommandId id, QAbstractButton* button, TAction action)
{
    // An action takes precedence in Run, and a later Bind of the same id does not remove it.
    SetAction(id, std::move(action));
    BindEnabled(id, button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { Run(id); });
}

void TCommandBindings::SetAction(TCommandId id, TAction action)
{
    TRunner& r = RunnerOf(id);
    r.Set = true;
    r.Action = std::move(action);
}

void TCommandBindings::BindEnabled(TCommandId id, QWidget* widget)
{
    Bindings.push_back({id, widget});
    // Sets the state at once, as the next notice comes only with a change.
    widget->setEnabled(Session.CommandStates().Enabled(id));
}

void TCommandBindings::Run(TCommandId id)
{
    const TRunner& r = RunnerOf(id);
    if (!Session.CommandStates().Enabled(id)) {
        // Only a key gets here (a button that is off takes no click): the session may say why
        // the command is off.
        if (!r.Action) {
            const TCommandResult refused = Session.Run(id);
            const TShow show = r.Show ? r.Show : DefaultShow;
            if (!refused.Message.empty() && show)
                show(refused);
        }
        return;
    }
    if (r.Action) {
        const TAction action = r.Action;   // the action may rebind
        Guard(action);
        return;
    }
    // Copied into the lambda below, so a command that rebinds its own id cannot destroy the
    // function in use.
    const TShow show = r.Show ? r.Show : DefaultShow;
    Guard([this, id, show] {
        const TCommandResult result = Session.Run(id);
        if (show)
            show(result);
    });
}

void TCommandBindings::ShowStates()
{
    CommandStatesChanged(Session.CommandStates());
}

void TCommandBindings::CommandStatesChanged(const TCommandStates& states)
{
    for (const TBinding& b : Bindings) {
        // The entry of a destroyed widget stays in the list, with its QPointer turned null.
        if (b.Widget)
            b.Widget->setEnabled(states.Enabled(b.Id));
    }
}

} // namespace fw
