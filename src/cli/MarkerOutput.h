#pragma once
// Shared by the chapters and subtitles commands: what they write and how.

#include <string>
#include <vector>

namespace fw::cli {

// 0 when every file may be written: it does not exist, or overwrite is set. Else prints which
// one exists and returns 1.
int CheckNewOutputs(const std::vector<std::string>& files, bool overwrite);

// A subtitle text on one line: CR LF (or LF) shown as "\n".
std::string OneLineText(const std::string& text);

} // namespace fw::cli
