#pragma once
// INI files with the profile semantics the settings and language files were written for:
// case-insensitive sections and keys, values trimmed, the first of duplicate keys wins, a missing
// file or entry gives the default. Writing keeps every other line as it was and ends lines with
// carriage return and line feed.

#include <string>
#include <vector>

#include "core/TextEncoding.h"

namespace fw {

class TIniFile {
public:
    // Reads the file at once; a missing or unreadable file behaves as an empty one, and so does
    // anything that is not a regular file, a file over 4 MiB or one with a line over 64 KiB.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return Name; }
    bool Loaded() const { return WasRead; }
    // Why the file was not read: an errno value (ENOENT, EISDIR, EINVAL for what is not a regular
    // file, EFBIG for a file or line too long), 0 when it was read.
    int LoadError() const { return LoadErrorCode; }
    // How the file's bytes were read (UTF-8 or Windows-1252, and what was doubtful; no text).
    const TTextReading& Reading() const { return HowRead; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Keys of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Changes in memory; UpdateFile writes them (to a temporary file renamed over the old one,
    // so a failed write never leaves a damaged file). Returns false when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    bool UpdateFile() const;

private:
    struct TLine {
        std::string Text;     // the line as read, without its line end
        std::string Section;  // for section lines: the name; else empty
        std::string Key;      // for key lines: the key, trimmed; else empty
        std::string Value;    // for key lines: the value, trimmed
        bool IsSection = false;
        bool IsKey = false;
    };
    int FindSection(const std::string& section) const;   // line index or -1
    int FindKey(int sectionLine, const std::string& key) const;
    int SectionEnd(int sectionLine) const;

    std::string Name;
    std::vector<TLine> Lines;
    bool WasRead = false;
    int LoadErrorCode = 0;
    TTextReading HowRead;
};

// Writes text to fileName through a temporary file in the same folder renamed over it, so a
// failed write never leaves a damaged file. False when the file cannot be written.
bool WriteFileAtomically(const std::string& fileName, const std::string& text);

bool SameText(const std::string& a, const std::string& b);
std::string TrimText(const std::string& s);
// s with its ASCII letters in upper case.
std::string UpperText(std::string s);

} // namespace fw
