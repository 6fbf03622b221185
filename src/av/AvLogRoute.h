#pragma once
// The old spelling of fw::av::RouteLog (av/LogRoute.h), kept only while the decoder module moves
// onto src/av; new code includes av/LogRoute.h.

#include "av/LogRoute.h"

namespace fw::avlog {

using TSink = av::TLogSink;

inline void Route(TSink sink)
{
    av::RouteLog(sink);
}

} // namespace fw::avlog
