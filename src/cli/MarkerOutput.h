#pragma once
// Shared by the chapters and subtitles commands: what they write and how.

#include <string>
#include <vector>

namespace fw::cli {

// A subtitle text on one line: CR LF (or LF) shown as "\n".
std::string OneLineText(const std::string& text);

} // namespace fw::cli
