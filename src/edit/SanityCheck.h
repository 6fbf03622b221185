#pragma once
// The sanity check's list of findings: for each WarningFlags bit that is set, in a fixed order, a
// root entry with its icon and its children, texts fetched by key from the message catalogue. The
// dialog shows the list as a tree; nothing is stored between two checks.

#include <cstdint>
#include <string>
#include <vector>

#include "stream/FrameType.h"

namespace fw {

// Icons of the tree's image list.
enum : int { SanityIconError = 0, SanityIconWarning = 1, SanityIconLastNote = 2, SanityIconNote = 3 };

struct TSanityItem {
    std::string Key;    // the message key the text came from
    std::string Text;
    int Icon = 0;
    bool operator==(const TSanityItem&) const = default;
};

struct TSanityFinding {
    TWarningFlags Bit = TWarningFlags::None;
    TSanityItem Root;
    std::vector<TSanityItem> Children;   // icon 3 each, the last one icon 2
};

// The findings for warningFlags, in the order the dialog lists them. The short- and long-GOP roots
// carry the counts counted while the frame index table was filled.
std::vector<TSanityFinding> BuildWarningList(TWarningFlags warningFlags, int shortGopCount, int longGopCount);

} // namespace fw
