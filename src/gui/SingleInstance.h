#pragma once
// One running program per user: the first start listens on a local socket named after the user;
// a second start connects, asks the first to come to the front, and ends.

#include <QObject>
#include <QString>

class QLocalServer;

namespace fw {

class TSingleInstance final : public QObject {
    Q_OBJECT
public:
    // key names the socket; the default is "framewright-" and the user id.
    explicit TSingleInstance(QString key = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when another instance took the hand-over (this one should end). Otherwise this one
    // listens from now on.
    bool HandOverToRunning(int timeoutMs = 1000);
    const QString& Key() const { return ServerKey; }

signals:
    // A later start asked this instance to come to the front.
    void Activate();

private:
    QString ServerKey;
    QLocalServer* Server = nullptr;
};

} // namespace fw
