/*
 * Plays one audio file through QMediaPlayer and makes its asynchronous loading look synchronous:
 * Open returns only once the outcome is known. While it waits it runs a local event loop, so other
 * events of the thread are handled before it returns. The remaining methods test Opened before
 * they touch Player, which is null after Close or a failed Open. Stopped exists only here, as the
 * media player itself is merely paused then.
 */
#include "gui/audio/QtAudioPlayer.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include "core/MessageCatalogue.h"
#include "preview/PlayState.h"

namespace fw {

namespace {
// Long enough for the media back end to read a large file's headers on a loaded machine.
constexpr int LoadTimeoutMs = 20000;
// How long a file without a known length may take to tell it.
constexpr int LengthTimeoutMs = 3000;
} // namespace

TQtAudioPlayer::TQtAudioPlayer(std::function<void(const std::string&)> report)
    : Reporter(std::move(report))
{
}

TQtAudioPlayer::~TQtAudioPlayer()
{
    Close();
}

bool TQtAudioPlayer::Open(const std::string& fileName)
{
    // Clears Opened as well, so a failure further down leaves the player closed and not on the
    // earlier file.
    Close();
    Output = std::make_unique<QAudioOutput>();
    Player = std::make_unique<QMediaPlayer>();
    Player->setAudioOutput(Output.get());

    QString why;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // The local loop is the context object of these connections, so they end with it and cannot
    // reach the captured locals after Open has returned.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        why = "no answer from the media back end";
        loop.quit();
    });
    QObject::connect(Player.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::InvalidMedia)
            loop.quit();
    });
    QObject::connect(Player.get(), &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString& text) {
        why = text;
        loop.quit();
    });
    if (!QFileInfo::exists(QString::fromStdString(fileName)))
        why = "file not found";
    else {
        Player->setSource(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(fileName)).absoluteFilePath()));
        const auto status = Player->mediaStatus();
        // The outcome may be known as soon as setSource returns. Its signal has then already been
        // sent, and waiting for it would last the full 20 seconds.
        if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::InvalidMedia && why.isEmpty()) {
            timeout.start(LoadTimeoutMs);
            loop.exec();
        }
    }
    if (why.isEmpty() && Player->error() != QMediaPlayer::NoError)
        why = Player->errorString();
    // A file that loads but holds only pictures is refused too.
    if (why.isEmpty() && (Player->mediaStatus() == QMediaPlayer::InvalidMedia || !Player->hasAudio()))
        why = "no audio stream";
    if (!why.isEmpty()) {
        if (Reporter)
            Reporter(Msg("ERR1", MsgPlace::QtAudio) + MsgFormat("ERW1", why.toStdString()));
        Player.reset();
        Output.reset();
        return false;
    }
    // Paused rather than stopped: the media back end seeks only a file it has started reading.
    Player->pause();
    // Raw MPEG audio and AC-3 learn their length only once reading has begun; seeking before that
    // is refused.
    if (Player->duration() <= 0) {
        QEventLoop settle;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &settle, &QEventLoop::quit);
        QObject::connect(Player.get(), &QMediaPlayer::durationChanged, &settle, [&](qint64 d) {
            if (d > 0)
                settle.quit();
        });
        // Running out of these 3 seconds is no failure: the file still opens, with its length
        // unknown.
        limit.start(LengthTimeoutMs);
        settle.exec();
    }
    Opened = true;
    Stopped = true;
    return true;
}

void TQtAudioPlayer::Close()
{
    if (Player)
        Player->stop();
    // The player goes before the output because it was given a bare pointer to it.
    Player.reset();
    Output.reset();
    Opened = false;
}

void TQtAudioPlayer::Play()
{
    if (Opened) {
        Stopped = false;
        Player->play();
    }
}

void TQtAudioPlayer::Pause()
{
    if (Opened) {
        // Pausing also ends the stopped state: after Open, State gives Stopped, and after Pause it
        // gives Paused at the same position.
        Stopped = false;
        Player->pause();
    }
}

void TQtAudioPlayer::Stop()
{
    if (Opened) {
        // Pausing keeps the file being read, so a later Seek still works.
        Player->pause();
        Player->setPosition(0);
        Stopped = true;
    }
}

bool TQtAudioPlayer::Seek(int64_t milliseconds)
{
    if (!Opened)
        return false;
    // True means the request was passed on, not that the position has been reached.
    Player->setPosition(milliseconds);
    return true;
}

int64_t TQtAudioPlayer::Position() const
{
    return Opened ? Player->position() : 0;
}

TPlayState TQtAudioPlayer::State() const
{
    if (!Opened)
        return TPlayState::NotOpen;
    // Tested before the media player's own state, which would say paused here.
    if (Stopped)
        return TPlayState::Stopped;
    switch (Player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return TPlayState::Playing;
    case QMediaPlayer::PausedState:
        return TPlayState::Paused;
    default:
        return TPlayState::Stopped;
    }
}

} // namespace fw
