#pragma once
// The audio player the window hands to the editor session: GStreamer or Qt Multimedia behind the
// one port, switched by the UseDirectShowAudio option. Back-end reports go to the error report.

#include <memory>

#include "app/AudioPlayer.h"

namespace fw {

class TLog;

class TWindowAudioPlayer : public TAudioPlayer {
public:
    // log receives the back ends' reports (ReportError); it must outlive the player.
    explicit TWindowAudioPlayer(TLog* log);
    ~TWindowAudioPlayer() override;

    // Closes what is open and chooses the back end: true GStreamer, false Qt Multimedia. The
    // caller opens the file again.
    void SelectBackEnd(bool gstreamer);
    bool UsesGStreamer() const { return GStreamer; }

    bool Open(const std::string& fileName) override { return Current().Open(fileName); }
    void PrepareOpen(const std::string& fileName) override { Current().PrepareOpen(fileName); }
    bool FinishOpen(const std::string& fileName) override { return Current().FinishOpen(fileName); }
    void Close() override { Current().Close(); }
    bool IsOpen() const override { return Current().IsOpen(); }
    void Play() override { Current().Play(); }
    void Pause() override { Current().Pause(); }
    bool Seek(int64_t milliseconds) override { return Current().Seek(milliseconds); }
    int64_t Position() const override { return Current().Position(); }
    TPlayState State() const override { return Current().State(); }

private:
    TAudioPlayer& Current() const { return *Player; }

    TLog* Log;
    bool GStreamer = true;
    std::unique_ptr<TAudioPlayer> Player;
};

} // namespace fw
