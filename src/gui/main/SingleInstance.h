#pragma once
// One running program per user and desktop: the first start listens on a local socket named after
// the desktop it shows on (the Wayland socket or the X display), in $XDG_RUNTIME_DIR when that is
// set, else in $TMPDIR; a later start on the same desktop connects, hands over the files it was
// given, asks the first to come to the front, and ends. A start on another desktop runs on its own.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace fw {

class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // key names the socket (a full path, or a name in $TMPDIR); the default is DefaultKey() of
    // this process's environment.
    explicit TSingleInstance(QString key = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The socket of this user's program on the desktop the environment names (env gives a
    // variable's value, empty when unset).
    static QString DefaultKey(const std::function<QString(const char*)>& env);

    // True when another instance took the hand-over, with files (full paths) to open (this one
    // should end). Otherwise this one listens from now on (unless the name is held by something
    // that is not this user's socket, which is left alone).
    bool HandOverToRunning(const QStringList& files, int timeoutMs = 1000);
    bool HandOverToRunning(int timeoutMs = 1000) { return HandOverToRunning(QStringList(), timeoutMs); }
    const QString& Key() const { return ServerKey; }

signals:
    // A later start asked this instance to come to the front and to open files (full paths, in
    // the order given; often none).
    void Activate(const QStringList& files);

private:
    QString ServerKey;
    QLocalServer* Server = nullptr;
};

} // namespace fw
