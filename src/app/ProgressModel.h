#pragma once
// The arithmetic of the progress display: when the bar moves, what the estimator shows, and the
// caption of each kind of step. The window's progress panel draws what this decides.

#include <chrono>
#include <cstdint>
#include <string>

namespace fw {

using TProgressClock = std::chrono::steady_clock;

class TProgressModel {
public:
    static constexpr int UpdateIntervalMs = 500;

    bool ResetDone = false;
    bool Shown = false;
    int64_t Total = 0;          // what counts as 100 percent
    int64_t LastPosition = 0;   // the position last shown
    TProgressClock::time_point NextUpdate{};

    // The estimator: running between a reset and the step that reaches the total.
    bool EstimatorRunning = false;
    TProgressClock::time_point EstimatorStart{};
    int64_t EstimatorCurrent = 0;

    // True when the reset was not pending (the bar then goes to 0 and the estimator restarts).
    bool Reset(TProgressClock::time_point now);
    void SetTotal(int64_t total);
    // True when the bar moves to position: it is beyond the last one and the interval has passed.
    bool Step(int64_t position, TProgressClock::time_point now);

    struct TEstimate {
        int64_t ElapsedMs = 0;
        int64_t EstimateMs = 0;    // the whole job
        int64_t RemainingMs = 0;
    };
    TEstimate Estimate(TProgressClock::time_point now) const;
};

// A label of the estimator: label, a blank and minutes:seconds, minutes without a leading zero and
// without the hours (65 minutes print as 5:00).
std::string FormatEstimatorTime(const std::string& label, int64_t milliseconds);

// The caption of a step of kind 1 to 7 with text as its argument, through the message catalogue;
// any other kind, or a caption that comes out empty, gives the text itself.
std::string ProgressCaption(int kind, const std::string& text);

} // namespace fw
