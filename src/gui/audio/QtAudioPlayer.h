#pragma once
// Audio through Qt Multimedia (QMediaPlayer with a QAudioOutput): the second back end of the
// audio player port, chosen when UseDirectShowAudio is off. Lives on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "app/AudioPlayer.h"

class QMediaPlayer;
class QAudioOutput;

namespace fw {

class TQtAudioPlayer : public TAudioPlayer {
public:
    // report receives the reason when a file cannot be played.
    explicit TQtAudioPlayer(std::function<void(const std::string&)> report = {});
    ~TQtAudioPlayer() override;

    bool Open(const std::string& fileName) override;
    void Close() override;
    bool IsOpen() const override { return Opened; }
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool Seek(int64_t milliseconds) override;
    int64_t Position() const override;
    TPlayState State() const override;

private:
    std::function<void(const std::string&)> Reporter;
    std::unique_ptr<QAudioOutput> Output;
    std::unique_ptr<QMediaPlayer> Player;
    bool Opened = false;
    bool Stopped = true;   // paused at a position but shown as stopped until Play
};

} // namespace fw
