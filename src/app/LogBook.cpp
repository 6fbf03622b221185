/*
 * Builds the log's text lines and turns them into an RTF document for saving. TLogBook collects
 * finished lines through Add; Save passes them by way of SaveLogAsRtf and LogAsRtf to an atomic
 * file write. Its Unsaved flag is raised by Add and lowered only by a successful Save. LogAsRtf
 * walks each line by character: ASCII is copied or escaped, anything else is decoded from UTF-8
 * and written as UTF-16 units.
 */
#include "app/LogBook.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/IniFile.h"

#ifndef FW_FILE_VERSION
#define FW_FILE_VERSION "0.0.0"
#endif

namespace fw {

namespace {

// Indexed by tm_wday, which counts from Sunday as 0; the month table below is indexed by tm_mon,
// with January as 0.
const char* const DayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Decodes one UTF-8 sequence at i (the text is valid UTF-8); advances i.
uint32_t NextCodePoint(const std::string& s, size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: for E2 82 AC extra is 2, the lead byte gives 2,
    // and the two steps below make 0x82 and then 0x20AC.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    ++i;
    // The test of i ends the loop at the end of the string even if the sequence is cut short.
    while (extra-- > 0 && i < s.size()) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        ++i;
    }
    return cp;
}

void AppendUnicodeEscape(std::string& out, uint32_t unit)
{
    // RTF takes the UTF-16 unit as a signed 16-bit number, then one fallback character.
    out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(unit))) + "?";
}

} // namespace

std::string FileVersion()
{
    return FW_FILE_VERSION;
}

std::string LogLine(const std::tm& t, const std::string& text)
{
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(stamp) + ": " + text;
}

std::vector<std::string> LogHeaderLines(const std::tm& today)
{
    // The double modulo keeps the index in range for negative values too: a tm_wday of -1 gives 6,
    // Saturday. tm_year counts from 1900, so 104 gives 2004.
    const std::string date = std::string(DayNames[(today.tm_wday % 7 + 7) % 7]) + " " + std::to_string(today.tm_mday) +
                             " " + MonthNames[(today.tm_mon % 12 + 12) % 12] + ", " +
                             std::to_string(today.tm_year + 1900);
    return {ProductName, std::string(ProductVersion) + " - " + FileVersion(), date, "Framewright Mode"};
}

std::string LogAsRtf(const std::vector<std::string>& lines)
{
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}\r\n"
                      "\\f0\\fs20\r\n";
    for (const std::string& line : lines) {
        for (size_t i = 0; i < line.size();) {
            const char c = line[i];
            // These three characters are RTF syntax and need a backslash to appear as text.
            if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += c;
                ++i;
            } else if (c == '\t') {
                // The blank ends the control word and is not shown; without it a following letter
                // would become part of the word.
                out += "\\tab ";
                ++i;
            } else if (c == '\r' || c == '\n') {
                // A multi-line entry (the parameters block) keeps its breaks inside the paragraph.
                if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
                    ++i;
                out += "\\line ";
                ++i;
            } else if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
                ++i;
            } else {
                const uint32_t cp = NextCodePoint(line, i);
                if (cp >= 0x10000) {
                    // Beyond 16 bits a surrogate pair is needed: 0x1F600 leaves v = 0xF600, which
                    // gives 0xD83D and 0xDE00.
                    const uint32_t v = cp - 0x10000;
                    AppendUnicodeEscape(out, 0xD800 + (v >> 10));
                    AppendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
                } else {
                    AppendUnicodeEscape(out, cp);
                }
            }
        }
        out += "\\par\r\n";
    }
    // Closes the group that the header's first brace opened.
    out += "}\r\n";
    return out;
}

bool SaveLogAsRtf(const std::string& fileName, const std::vector<std::string>& lines)
{
    return WriteFileAtomically(fileName, LogAsRtf(lines));
}

void TLogBook::Add(std::string line)
{
    Written.push_back(std::move(line));
    Unsaved = true;
}

void TLogBook::Clear()
{
    // An emptied log has nothing new, but its header follows at once and offers the save again.
    Written.clear();
}

bool TLogBook::Save(const std::string& fileName)
{
    if (!SaveLogAsRtf(fileName, Written))
        return false;
    Unsaved = false;
    return true;
}

} // namespace fw
