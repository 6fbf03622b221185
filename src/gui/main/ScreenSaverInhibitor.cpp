/*
 * Asks the desktop's screen saver service over D-Bus to hold off when the object is made, keeps
 * the cookie from the reply, and hands it back on destruction.
 */
#include "gui/main/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace fw {

namespace {

constexpr char Service[] = "org.freedesktop.ScreenSaver";
constexpr char Path[] = "/org/freedesktop/ScreenSaver";

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(Service).value())
        return;
    QDBusInterface saver(Service, Path, Service, bus);
    // The call blocks, so an unresponsive service may delay it by one second at most instead of
    // D-Bus's much longer default.
    saver.setTimeout(1000);
    const QDBusReply<uint> reply = saver.call(QStringLiteral("Inhibit"), QStringLiteral("framewright"),
                                              QStringLiteral("Editing video"));
    // After an error reply Cookie stays 0, and the destructor then has nothing to release.
    if (reply.isValid())
        Cookie = reply.value();
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    if (!Cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(Service, Path, Service, bus);
    saver.setTimeout(1000);
    saver.call(QStringLiteral("UnInhibit"), Cookie);
}

} // namespace fw
