#include "core/TextEncoding.h"

#include <cstdint>
#include <string_view>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw {

namespace {

// Code points of bytes 0x80 to 0x9F; the other bytes keep their value.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough, as the code points passed in stay below 0x10000. For example, 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendWindows1252(std::string& out, unsigned char c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0xA0)
        AppendUtf8(out, HighControls[c - 0x80]);
    else
        AppendUtf8(out, c);
}

// The length of the well-formed UTF-8 sequence of two to four bytes at s[i] (no overlong forms,
// no surrogates, nothing above U+10FFFF); 0 when none begins there.
size_t SequenceAt(const unsigned char* s, size_t n, size_t i)
{
    const unsigned char c = s[i];
    size_t extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + extra >= n)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char t = s[i + k];
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

} // namespace

bool IsValidUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = SequenceAt(s, n, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char ch : text)
        AppendWindows1252(out, static_cast<unsigned char>(ch));
    return out;
}

TTextReading ReadTextBytes(const std::string& bytes)
{
    TTextReading r;
    // The mark goes however often an editor wrote it: a second one left in front would read as
    // part of the first line (a section header no longer seen as one).
    size_t start = 0;
    while (bytes.compare(start, 3, "\xEF\xBB\xBF") == 0)
        start += 3;
    const bool marked = start > 0;
    const std::string_view body = std::string_view(bytes).substr(start);
    const auto* s = reinterpret_cast<const unsigned char*>(body.data());
    const size_t n = body.size();
    // Count both kinds, with the line of the first of each.
    size_t sequences = 0, strays = 0, firstSequenceLine = 0, firstStrayLine = 0, line = 1;
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= n || s[i + 1] != '\n')))
                ++line;
            ++i;
            continue;
        }
        if (const size_t length = SequenceAt(s, n, i)) {
            if (sequences++ == 0)
                firstSequenceLine = line;
            i += length;
        } else {
            if (strays++ == 0)
                firstStrayLine = line;
            ++i;
        }
    }
    if (strays == 0) {
        r.Text.assign(body);
        return r;
    }
    if (!marked && sequences <= strays) {
        r.Windows1252 = true;
        r.Text = Windows1252ToUtf8(std::string(body));
        r.Doubtful = sequences;
        r.FirstDoubtfulLine = firstSequenceLine;
        return r;
    }
    r.Doubtful = strays;
    r.FirstDoubtfulLine = firstStrayLine;
    r.Text.reserve(n + strays);
    for (size_t i = 0; i < n;) {
        const size_t length = s[i] < 0x80 ? 1 : SequenceAt(s, n, i);
        if (length == 0) {
            AppendWindows1252(r.Text, s[i]);
            ++i;
        } else {
            r.Text.append(reinterpret_cast<const char*>(s + i), length);
            i += length;
        }
    }
    return r;
}

std::string TextAsUtf8(const std::string& text)
{
    return ReadTextBytes(text).Text;
}

std::string TextReadingNote(const TTextReading& reading, const std::string& fileName)
{
    if (reading.Doubtful == 0)
        return "";
    // The numbers first, so that a file name holding "%d" stays as it is.
    const std::string text = FormatNumbers(Msg(reading.Windows1252 ? "TXT2" : "TXT1"),
                                           {static_cast<long long>(reading.Doubtful),
                                            static_cast<long long>(reading.FirstDoubtfulLine)});
    const size_t at = text.find("%s");
    return at == std::string::npos ? fileName + ": " + text : text.substr(0, at) + fileName + text.substr(at + 2);
}

} // namespace fw
