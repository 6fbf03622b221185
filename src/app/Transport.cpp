/*
 * Works out the limits of the timeline, the start of a play mode, the tick interval of fast play
 * and when playback has stalled.
 */
#include "app/Transport.h"

#include <algorithm>

namespace fw {

int64_t TTransport::Clamp(int64_t frame) const
{
    // An end below 0 counts as 0, because clamp needs its limits in order.
    return std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, TimelineEnd));
}

bool TTransport::Begin(TPlayMode mode)
{
    if (Mode != TPlayMode::None)
        return false;
    Mode = mode;
    InTick = false;
    LastTickAudio = -1;
    StalledTicks = 0;
    return true;
}

int TTransport::FastInterval(int speed)
{
    struct TSpeedInterval {
        int Speed;
        int IntervalMs;
    };
    static constexpr TSpeedInterval speeds[] = {{2, 250}, {4, 125}, {8, 63}, {16, 31}, {32, 16}};
    for (const TSpeedInterval& s : speeds) {
        if (s.Speed == speed)
            return s.IntervalMs;
    }
    return 0;
}

bool TTransport::AudioStalled(int64_t audioNow)
{
    // The first tick at a new position counts 0, so the twelfth repeat reports the stall.
    StalledTicks = audioNow == LastTickAudio ? StalledTicks + 1 : 0;
    LastTickAudio = audioNow;
    return StalledTicks >= StalledTickLimit;
}

} // namespace fw
