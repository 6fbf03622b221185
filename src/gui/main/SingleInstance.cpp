#include "gui/main/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// The request: this line, then each file name followed by a zero byte, then one more zero byte.
constexpr char ActivateRequest[] = "activate\n";
constexpr qsizetype MaxRequest = 4 << 20;

QString ProcessEnvironment(const char* name)
{
    return qEnvironmentVariable(name);
}

// The desktop part of the socket name. X display names ":0" and ":0.0" are the same screen.
QString DesktopName(const std::function<QString(const char*)>& env)
{
    QString desktop;
    if (const QString wayland = env("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
        desktop = QStringLiteral("wayland-") + QFileInfo(wayland).fileName();
        if (QDir::isAbsolutePath(wayland))
            desktop += QStringLiteral("-") +
                       QString::fromLatin1(QCryptographicHash::hash(wayland.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    } else if (QString x = env("DISPLAY"); !x.isEmpty()) {
        if (!QRegularExpression(QStringLiteral(":\\d+\\.\\d+$")).match(x).hasMatch())
            x += QStringLiteral(".0");
        desktop = QStringLiteral("x11-") + x;
    } else {
        desktop = QStringLiteral("nodisplay");
    }
    // Only characters that are safe in a file name.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return desktop.replace(unsafe, QStringLiteral("_"));
}

// Splits a complete request into its file names; false while more is to come.
bool ParseRequest(const QByteArray& data, QStringList& files)
{
    const qsizetype headerLength = sizeof(ActivateRequest) - 1;
    if (!data.startsWith(QByteArray(ActivateRequest, headerLength)))
        return false;
    files.clear();
    qsizetype pos = headerLength;
    while (true) {
        const qsizetype end = data.indexOf('\0', pos);
        if (end < 0)
            return false;
        if (end == pos)
            return true;
        files << QString::fromUtf8(data.mid(pos, end - pos));
        pos = end + 1;
    }
}

} // namespace

TSingleInstance::TSingleInstance(QString key, QObject* parent)
    : QObject(parent), ServerKey(key.isEmpty() ? DefaultKey(ProcessEnvironment) : std::move(key))
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::DefaultKey(const std::function<QString(const char*)>& env)
{
    const QString desktop = DesktopName(env);
    // The runtime folder belongs to this user alone and ends with the session.
    if (const QString runtime = env("XDG_RUNTIME_DIR"); QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("framewright-") + desktop);
    QString temp = env("TMPDIR");
    if (!QDir::isAbsolutePath(temp))
        temp = QStringLiteral("/tmp");
    return QDir(temp).filePath(QStringLiteral("framewright-%1-%2").arg(getuid()).arg(desktop));
}

bool TSingleInstance::HandOverToRunning(const QStringList& files, int timeoutMs)
{
    // In a shared folder ($TMPDIR) the name could have been taken by someone else: only a socket
    // of this user is talked to or replaced. Anything else is left alone and this start runs on
    // its own.
    const QByteArray path = QFile::encodeName(ServerKey);
    struct stat info {};
    if (QDir::isAbsolutePath(ServerKey) && ::lstat(path.constData(), &info) == 0 &&
        (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()))
        return false;
    {
        QLocalSocket socket;
        socket.connectToServer(ServerKey);
        if (socket.waitForConnected(timeoutMs)) {
            QByteArray request(ActivateRequest);
            for (const QString& file : files) {
                if (!file.isEmpty())
                    request += file.toUtf8() + '\0';
            }
            request += '\0';
            socket.write(request);
            socket.waitForBytesWritten(timeoutMs);
            // Wait for the answer so the running instance has seen the request before we end.
            while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
            }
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
            auto received = std::make_shared<QByteArray>();
            connect(client, &QLocalSocket::readyRead, this, [this, client, received] {
                *received += client->readAll();
                QStringList files;
                if (!ParseRequest(*received, files)) {
                    // Not a request of ours, or one without end: no more is read.
                    const QByteArray header(ActivateRequest);
                    if (!header.startsWith(received->left(header.size())) || received->size() > MaxRequest)
                        client->abort();
                    return;
                }
                received->clear();
                client->write("ok\n");
                client->flush();
                emit Activate(files);
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return false;
}

} // namespace fw
