#pragma once
// The audio player port of the editor session: what the session needs of an audio back end. The
// window hands in a real one (sound through the platform); the command line and tests use
// TSilentAudioPlayer, which keeps a position and plays nothing.

#include <cstdint>
#include <string>

#include "preview/PlayState.h"

namespace fw {

// The sound back ends a player may offer.
enum class TAudioBackEnd { GStreamer, QtMultimedia };

class TAudioPlayer {
public:
    virtual ~TAudioPlayer() = default;
    // False when the file cannot be played.
    virtual bool Open(const std::string& fileName) = 0;
    // Opening in two halves, for a caller that keeps the slow half off its own thread.
    // PrepareOpen may run on another thread while the player's own thread leaves the player alone
    // or only plays the file open now; FinishOpen runs on the player's thread afterwards, reports
    // what the opening found and answers as Open would. A back end that cannot open off its
    // thread does all the work in FinishOpen.
    virtual void PrepareOpen(const std::string&) {}
    virtual bool FinishOpen(const std::string& fileName) { return Open(fileName); }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops playing and goes back to the start; the state reads Stopped until the next Play.
    virtual void Stop() { Pause(); }
    // Moves to a position in milliseconds from the start; false when the player cannot seek.
    virtual bool Seek(int64_t milliseconds) = 0;
    virtual int64_t Position() const = 0;   // milliseconds
    virtual TPlayState State() const = 0;
    // Closes what is open and changes to backEnd; the caller opens the file again. A player of
    // one back end ignores it.
    virtual void SelectBackEnd(TAudioBackEnd) {}
    virtual TAudioBackEnd BackEnd() const { return TAudioBackEnd::GStreamer; }
};

// Opens any existing file, plays nothing; the position moves only by Seek.
class TSilentAudioPlayer : public TAudioPlayer {
public:
    bool Open(const std::string& fileName) override;
    void Close() override;
    bool IsOpen() const override { return Opened; }
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool Seek(int64_t milliseconds) override;
    int64_t Position() const override { return PositionMs; }
    TPlayState State() const override { return PlayingState; }

private:
    bool Opened = false;
    int64_t PositionMs = 0;
    TPlayState PlayingState = TPlayState::Stopped;
};

} // namespace fw
