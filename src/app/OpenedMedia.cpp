/*
 * Answers questions about the opened media from its stored fields; its methods are const and work
 * out their answer at each call.
 */
#include "app/OpenedMedia.h"

namespace fw {

std::vector<TSanityFinding> TOpenedMedia::ComplianceFindings() const
{
    return BuildWarningList(Flags.WarningFlags, ShortGops, LongGops);
}

int64_t TOpenedMedia::AudioFrameCount() const
{
    return RateState.FrameDuration > 0 ? Round(AudioMs / RateState.FrameDuration) : 0;
}

bool TOpenedMedia::PastMaterial(int64_t position) const
{
    return IsAudioOpen && (position > Frames || position > AudioFrameCount() - 1);
}

} // namespace fw
