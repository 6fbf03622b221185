#pragma once
// The audio player the window hands to the editor session: GStreamer or Qt Multimedia behind the
// one port, switched by the session (its SelectAudioBackEnd, which the UseDirectShowAudio option
// runs). Back-end reports go to the error report.

#include <memory>

#include "app/AudioPlayer.h"

namespace fw {

class TLog;

class TWindowAudioPlayer : public TAudioPlayer {
public:
    // log receives the back ends' reports (ReportError); it must outlive the player.
    explicit TWindowAudioPlayer(TLog* log);
    ~TWindowAudioPlayer() override;

    // Closes what is open and changes the back end (GStreamer or Qt Multimedia); the session
    // opens the file again.
    void SelectBackEnd(TAudioBackEnd backEnd) override;
    TAudioBackEnd BackEnd() const override
    {
        return GStreamer ? TAudioBackEnd::GStreamer : TAudioBackEnd::QtMultimedia;
    }

    bool Open(const std::string& fileName) override { return Current().Open(fileName); }
    void PrepareOpen(const std::string& fileName) override { Current().PrepareOpen(fileName); }
    bool FinishOpen(const std::string& fileName) override { return Current().FinishOpen(fileName); }
    void Close() override { Current().Close(); }
    bool IsOpen() const override { return Current().IsOpen(); }
    void Play() override { Current().Play(); }
    void Pause() override { Current().Pause(); }
    void Stop() override { Current().Stop(); }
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
