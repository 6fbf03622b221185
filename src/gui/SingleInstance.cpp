#include "gui/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace fw {

namespace {

constexpr char ActivateRequest[] = "activate\n";

} // namespace

TSingleInstance::TSingleInstance(QString key, QObject* parent)
    : QObject(parent), ServerKey(key.isEmpty() ? QStringLiteral("framewright-%1").arg(getuid()) : std::move(key))
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::HandOverToRunning(int timeoutMs)
{
    {
        QLocalSocket socket;
        socket.connectToServer(ServerKey);
        if (socket.waitForConnected(timeoutMs)) {
            socket.write(ActivateRequest);
            socket.waitForBytesWritten(timeoutMs);
            // Wait for the answer so the running instance has seen the request before we end.
            socket.waitForReadyRead(timeoutMs);
            socket.disconnectFromServer();
            return true;
        }
    }
    Server = new QLocalServer(this);
    // Only this user may talk to the socket.
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!Server->listen(ServerKey)) {
        // A socket left over by a program that crashed: nobody answered it above.
        QLocalServer::removeServer(ServerKey);
        Server->listen(ServerKey);
    }
    connect(Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = Server->nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("activate")) {
                    emit Activate();
                    client->write("ok\n");
                    client->flush();
                }
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return false;
}

} // namespace fw
