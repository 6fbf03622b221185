#pragma once
// Text files of the editor (chapter lists, subtitle files, project files): read as lines, written
// whole under a temporary name in the target's folder and renamed into place, so a failed write
// never leaves a half-written file or destroys the previous one.

#include <string>
#include <vector>

namespace fw {

// The bytes of a file. Throws TFileError when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);

// Splits text into lines at CR LF, LF or a lone CR. A last line without an end counts; an empty
// text has no lines.
std::vector<std::string> SplitLines(const std::string& text);

// SplitLines(ReadWholeFile(fileName)).
std::vector<std::string> ReadTextLines(const std::string& fileName);

// Writes text as the whole content of fileName (temporary file, flushed to disk, renamed over the
// target). Throws TFileError on failure; the target is then untouched and no temporary file stays.
void WriteWholeFile(const std::string& fileName, const std::string& text);

// Every line followed by carriage return and line feed.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

} // namespace fw
