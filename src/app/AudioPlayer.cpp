/*
 * Keeps the state of a player without sound: Open decides whether the other calls have any effect,
 * and Close or another Open resets position and state.
 */
#include "app/AudioPlayer.h"

#include <filesystem>

#include "preview/PlayState.h"

namespace fw {

bool TSilentAudioPlayer::Open(const std::string& fileName)
{
    // The error_code overload reports failure as false instead of throwing.
    std::error_code ec;
    Opened = std::filesystem::is_regular_file(fileName, ec);
    PositionMs = 0;
    PlayingState = TPlayState::Stopped;
    return Opened;
}

void TSilentAudioPlayer::Close()
{
    Opened = false;
    PositionMs = 0;
    PlayingState = TPlayState::Stopped;
}

void TSilentAudioPlayer::Play()
{
    if (Opened)
        PlayingState = TPlayState::Playing;
}

void TSilentAudioPlayer::Pause()
{
    if (Opened)
        PlayingState = TPlayState::Paused;
}

void TSilentAudioPlayer::Stop()
{
    if (!Opened)
        return;
    PlayingState = TPlayState::Stopped;
    PositionMs = 0;
}

bool TSilentAudioPlayer::Seek(int64_t milliseconds)
{
    // A refused seek leaves the position as it was; there is no upper limit.
    if (!Opened || milliseconds < 0)
        return false;
    PositionMs = milliseconds;
    return true;
}

} // namespace fw
