#pragma once
// The playback state, one numbering for the video side and the audio player.

namespace fw {

enum class TPlayState : int {
    NotOpen = 0,   // the audio player has no file
    Stopped = 1,
    Playing = 2,
    Paused = 5,
};

} // namespace fw
