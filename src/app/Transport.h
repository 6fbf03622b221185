#pragma once
// The session's transport: the timeline, the frame shown, and the play modes (playback, fast
// play, reverse) with their tick state.

#include <cstdint>

#include "app/SessionEvents.h"

namespace fw {

class TTransport {
public:
    // Ticks in a row without the audio position moving after which playback counts as stalled.
    static constexpr int StalledTickLimit = 12;

    bool Playing() const { return Mode != TPlayMode::None; }
    // Fast or reverse play, driven by StepPlayTick.
    bool StepPlaying() const { return Mode == TPlayMode::Fast || Mode == TPlayMode::Reverse; }
    // frame limited to the timeline (0 to TimelineEnd).
    int64_t Clamp(int64_t frame) const;
    // Enters mode from standing still with fresh tick state; false while another mode runs.
    bool Begin(TPlayMode mode);
    // The tick interval of fast play at speed 2, 4, 8, 16 or 32 in ms; 0 for any other speed.
    static int FastInterval(int speed);
    // One playback tick's audio position: true once the audio has not moved for
    // StalledTickLimit ticks in a row.
    bool AudioStalled(int64_t audioNow);

    int64_t Position = 0;
    int64_t TimelineEnd = 2147483647;   // the last frame; this while nothing is open
    TPlayMode Mode = TPlayMode::None;
    int StepInterval = 0;               // ms per tick of fast or reverse play
    bool InTick = false;
    int64_t LastTickAudio = -1;         // the audio position at the last playback tick
    int StalledTicks = 0;               // ticks without the audio moving
    int64_t ShownFrame = 0;             // the frame shown as last seen on the owner thread
    bool Held = false;                  // stopped while the window is out of sight, to resume
};

} // namespace fw
