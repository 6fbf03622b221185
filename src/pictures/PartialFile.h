#pragma once
// Outputs that appear whole or not at all are written under a hidden name beside the target and
// renamed into place.

#include <string>

namespace fw {

// ".NAME.partial-PID" in the target's folder: private to this process, hidden, and on the same
// file system as the target so that the rename is atomic.
std::string PartialNameFor(const std::string& fileName);

} // namespace fw
