/*
 * Runs the player unattended when both environment variables are set, works it through its own
 * buttons and ends the application with exit code 0 if the picture was saved, or 1 if opening or
 * saving failed.
 */
#include "gui/dvd/DvdScreenshot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "gui/dvd/DvdPlayerWindow.h"
#include "gui/dvd/DvdRegisterForm.h"
#include "gui/dvd/DvdUserOpsForm.h"

namespace fw {

namespace {

enum : int { MenuWaitMs = 1500, SettleMs = 800, PlayerLeft = 440, PlayerTop = 40 };

} // namespace

bool StartDvdScreenshot()
{
    const QString volume = qEnvironmentVariable("FRAMEWRIGHT_DVD_OPEN");
    const QString png = qEnvironmentVariable("FRAMEWRIGHT_DVD_SCREENSHOT");
    if (volume.isEmpty() || png.isEmpty())
        return false;
    auto* player = new TDvdPlayerWindow;
    player->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(player, &TDvdPlayerWindow::Closed, qApp, &QApplication::quit, Qt::QueuedConnection);
    player->move(PlayerLeft, PlayerTop);
    player->show();
    // Runs from the event loop, because QApplication::exit has no effect before the loop has
    // started. With player as context, the call is dropped if the window is gone.
    QTimer::singleShot(0, player, [player, volume, png] {
        if (!player->OpenDVDVolume(volume)) {
            QApplication::exit(1);
            return;
        }
        player->PlayFor(MenuWaitMs);
        // The buttons a person presses, found by their names.
        for (const char* name : {"btShowRegisters", "btShowUserOps", "btDVDCursorDown"})
            player->findChild<QToolButton*>(name)->click();
        // The pause leaves the event loop time to paint the windows before the screen is grabbed.
        QTimer::singleShot(SettleMs, player, [png] {
            const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(png);
            QApplication::exit(saved ? 0 : 1);
        });
    });
    return true;
}

} // namespace fw
