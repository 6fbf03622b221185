#pragma once
// The log's texts: time-stamped lines, the header written at start and for each new project, and
// the rich-text file the log is saved as.

#include <ctime>
#include <string>
#include <vector>

namespace fw {

// The program's version as the log header and the About page show it.
inline constexpr const char* ProductName = "Framewright";
inline constexpr const char* ProductVersion = "Version 2.0 (Release)";
std::string FileVersion();   // the build's own version number, for example 0.1.0

// "hh:nn:ss: text" for the local time t.
std::string LogLine(const std::tm& t, const std::string& text);

// The four header lines: the product name, "<product version> - <file version>", the date as
// "Monday 6 December, 2004", and "Framewright Mode".
std::vector<std::string> LogHeaderLines(const std::tm& today);

// The lines (UTF-8) as an RTF document in Courier New, one paragraph each, in order. Characters
// beyond ASCII are written as RTF Unicode escapes.
std::string LogAsRtf(const std::vector<std::string>& lines);

// Writes LogAsRtf(lines) to fileName; the old file is replaced only once the new one is complete.
bool SaveLogAsRtf(const std::string& fileName, const std::vector<std::string>& lines);

// The log's lines as the Log page shows them, and whether they may be saved.
class TLogBook {
public:
    // A line (time stamp included) added at the end.
    void Add(std::string line);
    // Starts again empty (a new project's log, before its header).
    void Clear();
    // SaveLogAsRtf of the lines; once written, the save is off until a line is added.
    bool Save(const std::string& fileName);

    const std::vector<std::string>& Lines() const { return Written; }
    // "Save Log File": a line was added since the log was last saved.
    bool SaveEnabled() const { return Unsaved; }

private:
    std::vector<std::string> Written;
    bool Unsaved = false;
};

} // namespace fw
