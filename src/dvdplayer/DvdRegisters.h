#pragma once
// The navigator's registers: 24 system parameters (SPRMs) and 16 general parameters (GPRMs).
// A GPRM in counter mode counts the seconds of the navigator's clock since it was set (plus the
// value it was set to); reading it gives the count. The clock is the navigator's own (simulated
// or real), in milliseconds, handed in by the caller.

#include <array>
#include <cstdint>

namespace fw::dvd {

enum TSprm : int {
    SprmMenuLanguage = 0, SprmAudio = 1, SprmSubpicture = 2, SprmAngle = 3, SprmTitle = 4,
    SprmVtsTitle = 5, SprmPgc = 6, SprmChapter = 7, SprmButton = 8, SprmNavTimer = 9,
    SprmTimerPgc = 10, SprmKaraoke = 11, SprmCountry = 12, SprmParentalLevel = 13,
    SprmVideoConfig = 14, SprmAudioConfig = 15, SprmAudioLanguage = 16, SprmAudioExtension = 17,
    SprmSubpLanguage = 18, SprmSubpExtension = 19, SprmRegion = 20,
};
inline constexpr int SprmCount = 24;
inline constexpr int GprmCount = 16;

// SPRM 8 keeps the highlighted button number in its bits 10 to 15.
inline constexpr int ButtonShift = 10;
// SPRM 2: bit 6 shows the sub-picture; the low six bits are the stream (62 none, 63 forced only).
inline constexpr uint16_t SubpictureShown = 0x40;

struct TDvdRegisters {
    std::array<uint16_t, SprmCount> Sprm{};
    std::array<uint16_t, GprmCount> Gprm{};
    std::array<bool, GprmCount> Counter{};        // counter mode
    std::array<int64_t, GprmCount> CounterBase{}; // clock ms at which the counter stood at 0

    uint16_t ReadGprm(int i, int64_t nowMs) const
    {
        if (!Counter[i])
            return Gprm[i];
        return uint16_t((nowMs - CounterBase[i]) / 1000);
    }
    void WriteGprm(int i, uint16_t v, int64_t nowMs)
    {
        Gprm[i] = v;
        if (Counter[i])
            CounterBase[i] = nowMs - int64_t(v) * 1000;
    }
    // Brings the stored values of counters up to the clock, so a plain read of Gprm shows them.
    void SyncCounters(int64_t nowMs)
    {
        for (int i = 0; i < GprmCount; ++i) {
            if (Counter[i])
                Gprm[i] = ReadGprm(i, nowMs);
        }
    }
};

} // namespace fw::dvd
