/*
 * Turns a project into lines of text and back, and moves it between those lines and the session's
 * tables. Saving goes from CurrentLines through FormatProjectLines to the project file, with the
 * subtitles in a side file of their own. Opening has two halves: ReadProjectFile parses and checks
 * without touching the tables, then ApplyProject takes its results and fills them. The parsers
 * report the first line that does not fit and refuse the whole text. ProjectSaved and the tables'
 * Modified marks decide whether NewProject asks before it discards anything.
 */
#include "app/ProjectFile.h"

#include <algorithm>
#include <filesystem>

#include "core/MessageCatalogue.h"
#include "core/ParseInteger.h"
#include "markers/TextFile.h"
#include "stream/FileError.h"

namespace fw {

namespace {

constexpr const char* NoAudio = "[NoAudio]";
constexpr const char* NoSubtitles = "[NoSubtitles]";
constexpr const char* TrimLine = "[Trim]";
constexpr const char* ScenesLine = "[Scenes]";
constexpr const char* SideFileHeader = "Framewright subtitles 1";

// A whole decimal number within [lo, hi].
bool ReadNumber(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    // The largest bound passed in this file, 2147483647, has ten digits; longer runs of characters
    // are refused before parsing.
    if (text.size() > 12)
        return false;
    const std::optional<int64_t> v = ParseInteger(text, lo, hi);
    if (v)
        value = *v;
    return v.has_value();
}

std::string LineText(size_t line)
{
    return "line " + std::to_string(line + 1);
}

// The start of a line as a message may quote it: text that is not readable (control bytes, broken
// UTF-8, as when some other file was chosen) is named instead of being shown.
std::string QuotedExcerpt(const std::string& line)
{
    // The limit counts bytes, not characters. When a two-byte character has its first byte at
    // index 39, the loop below drops that byte and leaves 39.
    std::string excerpt = line.substr(0, 40);
    // Do not end inside a multi-byte character.
    while (!excerpt.empty() && excerpt.size() < line.size() &&
           (static_cast<unsigned char>(line[excerpt.size()]) & 0xC0) == 0x80)
        excerpt.pop_back();
    size_t i = 0;
    while (i < excerpt.size()) {
        const auto c = static_cast<unsigned char>(excerpt[i]);
        size_t follow = 0;
        if (c < 0x20 || c == 0x7F)
            return "binary data";
        // Bytes 0x80 to 0xC1 and those above 0xF4 cannot begin a UTF-8 character; the others tell
        // by their range how many continuation bytes follow.
        if (c >= 0x80) {
            if (c >= 0xC2 && c <= 0xDF)
                follow = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                follow = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                follow = 3;
            else
                return "binary data";
            // Checked before the loop below reads excerpt[i + k], which would otherwise run past
            // the end.
            if (i + follow >= excerpt.size())
                return "binary data";
            for (size_t k = 1; k <= follow; ++k)
                if ((static_cast<unsigned char>(excerpt[i + k]) & 0xC0) != 0x80)
                    return "binary data";
        }
        i += follow + 1;
    }
    return "\"" + excerpt + "\"";
}

// Keeps a text within one field of one line, since tabs and line ends separate fields and rows in
// the side file. Doubling the backslash keeps a typed backslash and t apart from a real tab.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// Reverses Escape. A backslash at the very end or before an unknown letter fails, and out then
// holds only the part decoded so far.
bool Unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return false;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        default: return false;
        }
    }
    return true;
}

// Empty fields are kept, so n tabs give n + 1 fields and an empty line gives one empty field. The
// caller relies on this to count the fields of a row whose texts are blank.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string WithExtension(const std::string& path, const char* extension)
{
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

bool IsFile(const std::string& name)
{
    // With the error code the query does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

} // namespace

std::vector<std::string> FormatProjectLines(const TProjectLines& p)
{
    std::vector<std::string> lines;
    lines.push_back(p.VideoName);
    lines.push_back(p.AudioName.empty() ? NoAudio : p.AudioName);
    lines.push_back(p.SubtitleFile.empty() ? NoSubtitles : p.SubtitleFile);
    lines.push_back(std::to_string(p.CurrentFrame));
    lines.push_back(std::to_string(p.Chapters.size()));
    for (int64_t f : p.Chapters)
        lines.push_back(std::to_string(f));
    if (p.Cuts.empty()) {
        lines.push_back("0");
    } else {
        // The number written is the index of the last cut, not the count: three cuts write 2. One
        // cut writes 0 as an empty list does, and only the mode line after it tells the two apart.
        lines.push_back(std::to_string(p.Cuts.size() - 1));
        lines.push_back(p.TrimMode ? TrimLine : ScenesLine);
        for (const auto& [s, e] : p.Cuts) {
            lines.push_back(std::to_string(s));
            lines.push_back(std::to_string(e));
        }
    }
    return lines;
}

// Reads the layout FormatProjectLines writes. On failure error names the line, counted from 1, and
// p may be partly filled, so it must not be used.
bool ParseProjectLines(const std::vector<std::string>& lines, TProjectLines& p, std::string& error)
{
    p = TProjectLines{};
    std::vector<std::string> l = lines;
    // Blank lines at the end (an editor's last line end) mean nothing.
    while (!l.empty() && l.back().empty())
        l.pop_back();
    auto missing = [&](size_t line) {
        error = LineText(line) + " is missing";
        return false;
    };
    auto bad = [&](size_t line) {
        error = LineText(line) + " (" + QuotedExcerpt(l[line]) + ") is not what a project holds there";
        return false;
    };
    if (l.size() < 5)
        return missing(l.size());
    if (l[0].empty())
        return bad(0);
    p.VideoName = l[0];
    if (l[1].empty())
        return bad(1);
    p.AudioName = l[1] == NoAudio ? "" : l[1];
    if (l[2].empty())
        return bad(2);
    p.SubtitleFile = l[2] == NoSubtitles ? "" : l[2];
    constexpr int64_t maxFrame = 0x7FFFFFFF;
    if (!ReadNumber(l[3], 0, maxFrame, p.CurrentFrame))
        return bad(3);
    int64_t chapters = 0;
    // One less than the table holds, because the first chapter is not written to the file.
    if (!ReadNumber(l[4], 0, TChapterTable::MaxChapters - 1, chapters))
        return bad(4);
    size_t i = 5;
    for (int64_t k = 0; k < chapters; ++k, ++i) {
        if (i >= l.size())
            return missing(i);
        int64_t f = 0;
        if (!ReadNumber(l[i], 0, maxFrame, f))
            return bad(i);
        p.Chapters.push_back(f);
    }
    if (i >= l.size())
        return missing(i);
    int64_t cutCount = 0;
    if (!ReadNumber(l[i], 0, 100000, cutCount))
        return bad(i);
    ++i;
    // A cut number of 0 with nothing after it means no cuts; anything that follows must begin with
    // the mode line.
    if (i < l.size()) {
        if (l[i] != TrimLine && l[i] != ScenesLine)
            return bad(i);
        p.TrimMode = l[i] == TrimLine;
        ++i;
        // The bound is inclusive because the file gives the last index: 2 reads the pairs 0, 1 and
        // 2.
        for (int64_t k = 0; k <= cutCount; ++k) {
            int64_t s = 0, e = 0;
            // Names the line that is absent: the start when the pair is missing altogether, the
            // end when only the start is there.
            if (i + 1 >= l.size())
                return missing(i + (i < l.size() ? 1 : 0));
            if (!ReadNumber(l[i], 0, maxFrame, s))
                return bad(i);
            if (!ReadNumber(l[i + 1], 0, maxFrame, e))
                return bad(i + 1);
            p.Cuts.emplace_back(static_cast<int32_t>(s), static_cast<int32_t>(e));
            i += 2;
        }
    } else if (cutCount != 0) {
        return missing(i);
    }
    // Lines left over mean the counts do not match the contents, so the project is refused.
    if (i < l.size())
        return bad(i);
    return true;
}

std::string FormatSubtitleSideFile(const std::vector<TSubTitleRow>& rows)
{
    std::vector<std::string> lines;
    lines.push_back(SideFileHeader);
    lines.push_back(std::to_string(rows.size()));
    for (const auto& r : rows)
        lines.push_back(std::to_string(r.FrameStart) + "\t" + std::to_string(r.FrameEnd) + "\t" +
                        Escape(r.TimeCodeStart) + "\t" + Escape(r.TimeCodeEnd) + "\t" + Escape(r.TextLanguage1) + "\t" +
                        Escape(r.TextLanguage2));
    return JoinLinesCrLf(lines);
}

bool ParseSubtitleSideFile(const std::string& text, std::vector<TSubTitleRow>& rows, std::string& error)
{
    rows.clear();
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty() || lines[0] != SideFileHeader) {
        error = LineText(0) + " is not the heading of a subtitle side file";
        return false;
    }
    int64_t count = 0;
    if (lines.size() < 2 || !ReadNumber(lines[1], 0, 1000000, count)) {
        error = LineText(1) + " does not hold the number of subtitles";
        return false;
    }
    // The count must match exactly, the heading and the count line being the other two; a
    // shortened file is refused rather than read in part.
    if (lines.size() != static_cast<size_t>(count) + 2) {
        error = "it holds " + std::to_string(lines.size() - 2) + " subtitles instead of " + std::to_string(count);
        return false;
    }
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitTabs(lines[i]);
        TSubTitleRow r;
        int64_t s = 0, e = 0;
        // The field count is tested first because the later tests index up to f[5]. A row must end
        // after the frame it starts at, so equal frames are refused too.
        if (f.size() != 6 || !ReadNumber(f[0], 0, 0x7FFFFFFF, s) || !ReadNumber(f[1], 0, 0x7FFFFFFF, e) || e <= s ||
            !Unescape(f[2], r.TimeCodeStart) || !Unescape(f[3], r.TimeCodeEnd) || !Unescape(f[4], r.TextLanguage1) ||
            !Unescape(f[5], r.TextLanguage2)) {
            error = LineText(i) + " is not a subtitle";
            return false;
        }
        r.FrameStart = static_cast<int32_t>(s);
        r.FrameEnd = static_cast<int32_t>(e);
        rows.push_back(std::move(r));
    }
    // Rows may stand in the file in any order; those with the same start keep the order they had
    // there.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.FrameStart < b.FrameStart; });
    return true;
}

std::string ProjectFileName(const std::string& videoName)
{
    return WithExtension(videoName, ".pjz");
}

std::string SubtitleSideFileName(const std::string& videoName)
{
    return WithExtension(videoName, ".bst");
}

TProject::TProject(TUserPrompt& prompt, TProjectHost& host, TFrameControl& markers, TChapterTable& chapters,
                   TSubTitleTable& subtitles, TCutList& cuts)
    : Prompt(prompt), Host(host), Markers(markers), Chapters(chapters), Subtitles(subtitles), Cuts(cuts)
{
}

// Always returns false, so that a caller can record the message, show it and leave in one
// statement.
bool TProject::Fail(const std::string& message)
{
    LastError = message;
    Prompt.Error(message);
    return false;
}

// Both questions come before anything is changed, so a refusal of either leaves the files and
// tables as they were.
bool TProject::NewProject()
{
    if (Host.VideoOpen() && !ProjectSaved && !Prompt.Confirm(Msg("ProjErr5")))
        return false;
    // Cut points written by a save are kept in the list, but they are no longer unsaved.
    if (!Cuts.IsEmpty() && Cuts.Modified == 1 && !Prompt.Confirm(Msg("WarnUser7")))
        return false;
    Host.CloseFiles();
    Markers.Clear();
    Markers.Modified = 0;
    Markers.ClearPendingMarks();
    Cuts.ClearTable();
    Subtitles.Clear();
    Chapters.Clear();
    ProjectSaved = true;
    return true;
}

// Names a side file only when there are saved subtitle rows; otherwise SubtitleFile stays empty
// and the project holds the line for no subtitles.
TProjectLines TProject::CurrentLines() const
{
    TProjectLines p;
    p.VideoName = Host.VideoName();
    p.AudioName = Host.AudioName();
    if (!Subtitles.SavedRows().empty())
        p.SubtitleFile = SubtitleSideFileName(p.VideoName);
    p.CurrentFrame = Host.CurrentFrame();
    const std::vector<int64_t> frames = Chapters.Frames();
    // The first chapter is left out: with chapters at 0, 500 and 900 the project lists two, 500
    // and 900.
    if (frames.size() > 1)
        p.Chapters.assign(frames.begin() + 1, frames.end());
    for (const auto& c : Cuts.Rows())
        p.Cuts.emplace_back(c.FrameStart, c.FrameEnd);
    p.TrimMode = Cuts.Options.EditInTrimMode;
    return p;
}

bool TProject::SaveProjectFile(const std::string& fileName)
{
    LastError.clear();
    // Without a video this returns false and shows no message; LastError stays empty.
    if (!Host.VideoOpen())
        return false;
    const TProjectLines p = CurrentLines();
    try {
        // The side file goes first, so if it cannot be written the project file that would name it
        // is not touched.
        if (!p.SubtitleFile.empty())
            WriteWholeFile(p.SubtitleFile, FormatSubtitleSideFile(Subtitles.SavedRows()));
        WriteWholeFile(fileName, JoinLinesCrLf(FormatProjectLines(p)));
    } catch (const TFileError& e) {
        return Fail(e.what());
    }
    PlaceCursorAtOrBefore(p.CurrentFrame);
    ProjectSaved = true;
    return true;
}

// Selects the last chapter whose frame is not after the given one, counting from 1. With chapters
// at 0, 500 and 900, frame 700 selects number 2; when none qualifies, number 1 is taken.
void TProject::PlaceCursorAtOrBefore(int64_t frame)
{
    const std::vector<int64_t> frames = Chapters.Frames();
    int number = 1;
    for (size_t k = 0; k < frames.size(); ++k)
        if (frames[k] <= frame)
            number = static_cast<int>(k + 1);
    Chapters.Select(number);
}

// A project that cannot be parsed, or whose video or named audio file is missing, fails. Trouble
// with the subtitles is only reported: the result is still true, with an empty list.
bool TProject::ReadProjectFile(const std::string& fileName, TProjectLines& p, std::vector<TSubTitleRow>& subtitles)
{
    LastError.clear();
    subtitles.clear();
    std::string error;
    try {
        if (!ParseProjectLines(ReadTextLines(fileName), p, error))
            return Fail(MsgFormat("ProjErr7", fileName + ": " + error));
    } catch (const TFileError& e) {
        return Fail(MsgFormat("ProjErr7", e.what()));
    }
    if (!IsFile(p.VideoName))
        return Fail(Msg("ProjErr2"));
    if (!p.AudioName.empty() && !IsFile(p.AudioName))
        return Fail(Msg("ProjErr3"));
    if (!p.SubtitleFile.empty()) {
        if (!IsFile(p.SubtitleFile)) {
            Prompt.Error(Msg("ProjErr4"));
        } else {
            try {
                if (!ParseSubtitleSideFile(ReadWholeFile(p.SubtitleFile), subtitles, error)) {
                    // The parser may have added rows before the one it refused; they are dropped
                    // so that no partial list is restored.
                    subtitles.clear();
                    Prompt.Error(MsgFormat("ProjErr8", p.SubtitleFile + ": " + error));
                }
            } catch (const TFileError& e) {
                Prompt.Error(MsgFormat("ProjErr8", e.what()));
            }
        }
    }
    return true;
}

void TProject::ApplyProject(const TProjectLines& p, const std::vector<TSubTitleRow>& subtitles)
{
    Host.GoToFrame(0);
    // Subtitles that no longer fit (over a chapter point of this opening) are left out, as a
    // subtitle file's colliding entries are.
    if (const int left = Subtitles.RestoreRows(subtitles); left > 0)
        Prompt.Information(MsgFormat("SubErr12", std::to_string(left)));
    Chapters.PlaceChapters(p.Chapters);
    // The saved frame may lie beyond the material now open: 5000 with a last frame of 4200 becomes
    // 4200. The inner limit keeps the position from going below 0 when LastFrame is negative.
    const int64_t position = std::min(p.CurrentFrame, std::max<int64_t>(Host.LastFrame(), 0));
    Host.GoToFrame(position);
    PlaceCursorAtOrBefore(position);
    // Cuts are restored only when the project lists no chapters.
    if (p.Chapters.empty() && !p.Cuts.empty()) {
        Markers.Clear();
        Cuts.Options.EditInTrimMode = p.TrimMode;
        Cuts.ResetEditControls();
        for (const auto& [s, e] : p.Cuts) {
            // MarkStart and MarkEnd are given no frame, so the host is moved to each point before
            // its mark is set, and SaveSequence follows once both are set.
            Host.GoToFrame(s);
            Cuts.MarkStart();
            Host.GoToFrame(e);
            Cuts.MarkEnd();
            Cuts.SaveSequence();
        }
        Cuts.Select(1);
        // Setting the marks moved the host, so the saved position is put back.
        Host.GoToFrame(position);
    }
    // Cleared last, so that nothing the steps above did to these marks makes a freshly opened
    // project count as unsaved.
    Cuts.Modified = 0;
    Subtitles.SaveState = SubtitlesSaved;
    Chapters.Modified = 0;
    Markers.Modified = 0;
    ProjectSaved = true;
}

} // namespace fw
