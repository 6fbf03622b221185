#pragma once
// The main window's key preview: sees every key press meant for a control of the window before
// that control does, and runs the key map's commands as clicks on their buttons.

#include <QObject>

#include "app/KeyMap.h"

class QKeyEvent;

namespace fw {

class TMainWindow;

// The key map's key for a Qt key code; TKey::Other for keys without a command.
TKey KeyOfQtKey(int qtKey);

class TKeyHandler : public QObject {
    Q_OBJECT
public:
    // Watches the whole application for key presses aimed at window's controls.
    explicit TKeyHandler(TMainWindow& window);
    ~TKeyHandler() override;

    // Handles one key press; true when it was consumed.
    bool HandleKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(TKeyCommand command);
    // Ctrl+Delete: asks, then deletes every row of the page's table that its Delete button may.
    void DeleteAll(TKeyCommand command);

    TMainWindow& Window;
};

} // namespace fw
