// Builds without Qt have no settings window: a job started without /encode is refused.

#include <iostream>

#include "encoder/EncoderWindow.h"

namespace fw {

bool EditSettingsInWindow(TEncoderSettings&, int&, char**)
{
    std::cerr << "framewright-encode: this build has no settings window; start the job with /encode" << std::endl;
    return false;
}

} // namespace fw
