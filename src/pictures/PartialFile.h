#pragma once
// Outputs that appear whole or not at all are written under a hidden name beside the target and
// renamed into place.

#include <string>

namespace fw {

// ".NAME.partial-PID" in the target's folder: private to this process, hidden, and on the same
// file system as the target so that the rename is atomic.
std::string PartialNameFor(const std::string& fileName);

// Which file a name stands for now, to tell afterwards whether a program put a new file there
// (a rename into place always gives another file) or left the old one.
struct TFileMark {
    bool Exists = false;
    unsigned long long Device = 0, Inode = 0;
};
TFileMark FileMarkOf(const std::string& fileName);
// fileName is now a non-empty regular file other than the one before.
bool NewFileSince(const std::string& fileName, const TFileMark& before);

} // namespace fw
