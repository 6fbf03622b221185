/*
 * Holds an INI file as a list of lines, each with its original text beside the section, key or
 * value parsed from it. The constructor fills the list; lookups find a section line first and then
 * scan up to the next one. Changes edit the list only, and UpdateFile joins the texts and replaces
 * the file. Comments and unrecognised lines therefore survive a load and save. Line indices are
 * valid only until the next insertion or removal.
 */
#include "core/IniFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/ParseInteger.h"
#include "core/TemporaryFile.h"
#include "core/TextEncoding.h"

namespace fw {

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which bytes above 127 are
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string UpperText(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string TrimText(const std::string& s)
{
    size_t b = 0, e = s.size();
    // Control characters count as blanks too. Compared as unsigned, the bytes of UTF-8 letters lie
    // above the space and are kept.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

namespace {

// Settings and language files are a few kilobytes; anything far beyond is not one of them.
constexpr long long MaxIniFileSize = 4 * 1024 * 1024;
constexpr size_t MaxIniLineLength = 64 * 1024;

// The whole file, or false with errno set (EFBIG when it is too large to be an INI file).
bool ReadWholeIniFile(const std::string& name, std::string& text)
{
    long long size = 0;
    const int fd = OpenRegularForReading(name, &size);
    if (fd < 0)
        return false;
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (size > MaxIniFileSize) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EFBIG;
        return false;
    }
    // Read one byte more than the size: a file that grew meanwhile is refused as well.
    text.resize(static_cast<size_t>(size) + 1);
    const long long got = ReadFully(fd, text.data(), text.size());
    // The error is saved before close for the same reason. A file of exactly 4194304 bytes passes;
    // if it has grown, the extra byte makes got 4194305 and gives EFBIG.
    const int error = got < 0 ? errno : got > MaxIniFileSize ? EFBIG : 0;
    ::close(fd);
    if (error) {
        errno = error;
        return false;
    }
    text.resize(static_cast<size_t>(got));
    return true;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : Name(std::move(fileName))
{
    std::string text;
    if (!ReadWholeIniFile(Name, text)) {
        LoadErrorCode = errno;
        return;
    }
    WasRead = true;
    // Files of older versions are in an 8-bit code page; they are read as UTF-8 from here on.
    HowRead = ReadTextBytes(text);
    text = std::move(HowRead.Text);
    // A moved-from string has unspecified content, so it is emptied; HowRead keeps only the
    // findings about the encoding.
    HowRead.Text.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // One overlong line rejects the whole file: the lines already parsed are dropped, so
        // lookups never see half a file.
        if (line.size() > MaxIniLineLength) {
            Lines.clear();
            WasRead = false;
            LoadErrorCode = EFBIG;
            return;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TLine l;
        l.Text = line;
        const std::string t = TrimText(line);
        if (!t.empty() && t[0] == '[') {
            const auto close = t.find(']');
            l.IsSection = true;
            // For "[ Main ]" close is 7, so six characters are taken and trimmed to "Main". Text
            // after the bracket is ignored, and without a closing bracket the rest of the line is
            // the name.
            l.Section = TrimText(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (!t.empty() && t[0] != ';') {
            // The first '=' divides the line: "A=b=c" gives key "A" and value "b=c". A line
            // without one is kept as plain text and no lookup finds it.
            const auto eq = t.find('=');
            if (eq != std::string::npos) {
                l.IsKey = true;
                l.Key = TrimText(t.substr(0, eq));
                // Trimming comes before the quotes are removed, so blanks inside the quotes stay
                // part of the value.
                l.Value = TrimText(t.substr(eq + 1));
                // A value wrapped in matching quotes is read without them.
                if (l.Value.size() >= 2 && (l.Value.front() == '"' || l.Value.front() == '\'') &&
                    l.Value.back() == l.Value.front())
                    l.Value = l.Value.substr(1, l.Value.size() - 2);
            }
        }
        Lines.push_back(std::move(l));
    }
    WasRead = true;
}

// Gives the first matching header, so when a section name is repeated, lookups see only the first
// block.
int TIniFile::FindSection(const std::string& section) const
{
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].IsSection && SameText(Lines[i].Section, section))
            return static_cast<int>(i);
    }
    return -1;
}

// The result is one past the section's last line: the next header's index, or Lines.size() for the
// last section.
int TIniFile::SectionEnd(int sectionLine) const
{
    size_t i = static_cast<size_t>(sectionLine) + 1;
    while (i < Lines.size() && !Lines[i].IsSection)
        ++i;
    return static_cast<int>(i);
}

int TIniFile::FindKey(int sectionLine, const std::string& key) const
{
    // Accepting -1 lets callers pass FindSection's result straight in; a missing section then
    // reads as a missing key.
    if (sectionLine < 0)
        return -1;
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        if (Lines[static_cast<size_t>(i)].IsKey && SameText(Lines[static_cast<size_t>(i)].Key, key))
            return i;
    }
    return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const int k = FindKey(FindSection(section), key);
    return k < 0 ? def : Lines[static_cast<size_t>(k)].Value;
}

// A missing key, a value that is not wholly a number ("12abc") and one outside int32_t all give
// def.
int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    // C's forms, as the files were written for: "0x1F" and "010" (octal) read as numbers.
    return ParseInt32(ReadString(section, key, ""), CAnyBaseForms).value_or(def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // Any number but 0 is true. Words such as "yes" are not numbers, so they give def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(FindSection(section), key) >= 0;
}

// Keys come back as spelled in the file, and a repeated key is listed each time it occurs.
std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    const int s = FindSection(section);
    if (s < 0)
        return keys;
    const int end = SectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        if (Lines[static_cast<size_t>(i)].IsKey)
            keys.push_back(Lines[static_cast<size_t>(i)].Key);
    }
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    TLine l;
    l.IsKey = true;
    l.Key = key;
    l.Value = value;
    // Text and Value must be set together: lookups read Value, while UpdateFile writes only Text.
    l.Text = key + "=" + value;
    int s = FindSection(section);
    if (s < 0) {
        TLine sl;
        sl.IsSection = true;
        sl.Section = section;
        sl.Text = "[" + section + "]";
        Lines.push_back(sl);
        Lines.push_back(l);
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        // The whole line is replaced, so the old spelling of the key and the old spacing or quotes
        // go with it.
        Lines[static_cast<size_t>(k)] = l;
        return;
    }
    // After the section's last entry, before any blank lines that separate it from the next.
    int at = SectionEnd(s);
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at falls from 3 to
    // 2 and the new key goes before the blank. Stopping at s + 1 keeps it below its own header.
    while (at > s + 1 && TrimText(Lines[static_cast<size_t>(at - 1)].Text).empty())
        --at;
    Lines.insert(Lines.begin() + at, l);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section)
{
    int s;
    // The loop also removes repeated sections of the same name. Comments and blank lines up to the
    // next header go too.
    while ((s = FindSection(section)) >= 0)
        Lines.erase(Lines.begin() + s, Lines.begin() + SectionEnd(s));
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const int k = FindKey(FindSection(section), key);
    if (k >= 0)
        Lines.erase(Lines.begin() + k);
}

bool TIniFile::UpdateFile() const
{
    std::string text;
    // Every line gets a line end, the last one included, whatever the file had before.
    for (const auto& l : Lines)
        text += l.Text + "\r\n";
    return WriteFileAtomically(Name, text);
}

bool WriteFileAtomically(const std::string& fileName, const std::string& text)
{
    return WriteFileReplacing(fileName, text.data(), text.size());
}

} // namespace fw
