#pragma once
// The session's transport: the timeline, the frame shown, and the play modes (playback, fast
// play, reverse) with their tick state.

#include <cstdint>

#include "app/SessionEvents.h"

namespace fw {

class TTransport {
public:
    bool Playing() const { return Mode != TPlayMode::None; }
    // Fast or reverse play, driven by StepPlayTick.
    bool StepPlaying() const { return Mode == TPlayMode::Fast || Mode == TPlayMode::Reverse; }

    int64_t Position = 0;
    int64_t TimelineEnd = 2147483647;   // the last frame; this while nothing is open
    TPlayMode Mode = TPlayMode::None;
    int StepInterval = 0;               // ms per tick of fast or reverse play
    bool InTick = false;
    int64_t LastTickAudio = -1;         // the audio position at the last playback tick
    int StalledTicks = 0;               // ticks without the audio moving
    int64_t ShownFrame = 0;             // the frame shown as last seen on the owner thread
};

} // namespace fw
