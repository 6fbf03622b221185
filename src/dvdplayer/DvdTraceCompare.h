#pragma once
// Two navigation traces compared line by line, so an author sees what a change to a disc changed:
// the shortest list of lines taken out of the first and put into the second (Myers' difference),
// shown as hunks with a few lines of context around each change.

#include <string>
#include <vector>

namespace fw::dvd {

enum class TDiffKind : int { Same, Removed, Added };

struct TDiffLine {
    TDiffKind Kind = TDiffKind::Same;
    int OldLine = 0, NewLine = 0;   // 1-based in each trace; 0 where the line is not in it
    std::string Text;
};

// Every line of both, in order: the lines they share and, between them, those only one has
// (the first's before the second's).
std::vector<TDiffLine> CompareLines(const std::vector<std::string>& older, const std::vector<std::string>& newer);

// The differences as text: a heading per hunk ("@@ line 12 of OLD, line 12 of NEW @@"), then its
// lines with "  " (in both), "- " (only in the first) or "+ " (only in the second). Empty when
// the two are the same. context: lines in both shown around each change.
std::string DiffText(const std::vector<TDiffLine>& diff, const std::string& olderName, const std::string& newerName,
                     int context = 3);

// A saved trace file's lines: without its comment lines ("# ...") and without line ends.
std::vector<std::string> TraceFileLines(const std::string& text);

} // namespace fw::dvd
