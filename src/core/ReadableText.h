#pragma once
// A message as one line a terminal shows as it stands: for the failures of the command-line
// programs, whose texts may hold line breaks (the editor's two-line messages) or bytes taken from
// a damaged file.

#include <string>

namespace fw {

// The text on one line: each run of line breaks becomes a sentence break (". " after a word,
// " " after a stop or colon), tabs become spaces, and control bytes and bytes that are not
// UTF-8 are shown as \xNN. Longer than maxLength bytes, it is cut and ends in "...".
std::string ReadableLine(const std::string& text, size_t maxLength = 600);

} // namespace fw
