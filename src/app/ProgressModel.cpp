/*
 * Decides when the progress bar moves and extrapolates the remaining time from the position last
 * shown. A job calls Reset, then SetTotal, then Step repeatedly; the caller passes in the time, so
 * no clock is read here.
 */
#include "app/ProgressModel.h"

#include <cstdio>

#include "core/MessageCatalogue.h"

namespace fw {

bool TProgressModel::Reset(TProgressClock::time_point now)
{
    if (ResetDone)
        return false;
    ResetDone = true;
    LastPosition = 0;
    // The zero time point lets the first step move the bar without waiting for the interval.
    NextUpdate = {};
    EstimatorCurrent = 0;
    EstimatorRunning = true;
    EstimatorStart = now;
    return true;
}

void TProgressModel::SetTotal(int64_t total)
{
    EstimatorRunning = false;
    Total = total;
}

bool TProgressModel::Step(int64_t position, TProgressClock::time_point now)
{
    bool moved = false;
    if (position > LastPosition && now > NextUpdate) {
        EstimatorCurrent = position;
        LastPosition = position;
        NextUpdate = now + std::chrono::milliseconds(UpdateIntervalMs);
        EstimatorRunning = position < Total;
        moved = true;
    }
    // Cleared even when the bar did not move, so that any step makes the next Reset effective
    // again.
    ResetDone = false;
    return moved;
}

TProgressModel::TEstimate TProgressModel::Estimate(TProgressClock::time_point now) const
{
    TEstimate e;
    e.ElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - EstimatorStart).count();
    // Position 0 would divide by zero, so the estimates stay 0 until a step has been shown. With
    // total 1000, position 250 and 5000 ms elapsed, the whole job is 20000 ms and 15000 ms remain.
    if (EstimatorCurrent > 0) {
        e.EstimateMs = static_cast<int64_t>(static_cast<double>(Total) * static_cast<double>(e.ElapsedMs) /
                                            static_cast<double>(EstimatorCurrent));
        e.RemainingMs = e.EstimateMs - e.ElapsedMs;
    }
    return e;
}

std::string FormatEstimatorTime(const std::string& label, int64_t milliseconds)
{
    const int64_t seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return label + " " + text;
}

std::string ProgressCaption(int kind, const std::string& text)
{
    static const char* const keys[] = {"PRG1", "PRG2", "PRG3", "PRG4", "PRG5", "PRG6", "PRG7"};
    std::string caption;
    if (kind >= 1 && kind <= 7)
        caption = MsgFormat(keys[kind - 1], text);
    return caption.empty() ? text : caption;
}

} // namespace fw
