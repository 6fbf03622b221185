#pragma once
// Interface languages: the texts of a language file for the window's captions, hints and lists,
// and the translator's line-by-line view of a language file. A language file is an INI file named
// after its language ("German.lng") in the program's data folder; files written here are UTF-8
// with CR LF line ends, files of older versions may be Windows-1252.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/IniFile.h"

namespace fw {

// folder + "/" + name + ".lng".
std::string LanguageFileName(const std::string& folder, const std::string& name);

// Language names compare upper-cased and without surrounding blanks.
bool SameLanguageName(const std::string& a, const std::string& b);
// Index of name in list by that comparison, or -1.
int FindLanguage(const std::vector<std::string>& list, const std::string& name);

// The interface texts of one language file, read once. Every lookup takes the built-in text of
// the caller when the file or the key is missing, so each key falls back on its own.
class TLanguageTexts {
public:
    static constexpr const char* Section = "Language";

    explicit TLanguageTexts(const std::string& fileName);
    // The texts of another section of the file (a window of its own, such as "DVDPlayer"). A key
    // the section lacks is looked for in fallbackSection (where older files kept it) when given.
    TLanguageTexts(const std::string& fileName, std::string section, std::string fallbackSection = {});
    bool Exists() const { return File.Loaded(); }

    // Value of "Component.Property" in section "Language", else builtin.
    std::string Text(const std::string& key, const std::string& builtin) const;
    // A string list in section "Language.<key>" (keys Count and Item0...), else builtin.
    std::vector<std::string> Items(const std::string& key, const std::vector<std::string>& builtin) const;
    // A grid column title: a missing key or "*" keeps builtin.
    std::string ColumnTitle(const std::string& key, const std::string& builtin) const;

private:
    TIniFile File;
    std::string SectionName = Section;
    std::string FallbackSection;
};

// Every (section, key) that a TLanguageTexts is asked for is added to into from now on; a list
// key is recorded as its own section ("Language.AboutBox.Lines", "Count"). Null stops recording.
// For the check that every shipped language file holds every key the window asks for; the set
// must outlive the recording.
using TLanguageKeys = std::set<std::pair<std::string, std::string>>;
void RecordLanguageKeys(TLanguageKeys* into);

// The translator's view of a language file: every line one row; key=value lines split at the
// first "=", other lines (section headers, blank lines, comments) kept as they are.
class TTranslation {
public:
    struct TRow {
        std::string Key;     // for entries: the text before the first "="; else the whole line
        std::string Value;   // the text after the first "="
        bool IsEntry = false;
    };

    // False when the file cannot be read (the rows are then empty).
    bool Load(const std::string& fileName);
    // Writes the rows back in order, each ending in CR LF, UTF-8; the old file is replaced only
    // once the new one is complete. False when it cannot be written.
    bool Save(const std::string& fileName) const;

    const std::vector<TRow>& Rows() const { return Lines; }
    // Changes the value of an entry row; true when the value differs from the one it had.
    bool SetValue(size_t row, const std::string& value);

private:
    std::vector<TRow> Lines;
};

// The Translator page's document and the enabled states of its buttons. listed says whether the
// language of the file loaded or saved is in the page's list of languages.
class TTranslatorEditor {
public:
    // Loads fileName; nothing is left to save, and a language not listed may be added to the list.
    bool Load(const std::string& fileName, bool listed);
    // As TTranslation::SetValue; a changed value may be saved.
    bool SetValue(size_t row, const std::string& value);
    // Writes the document; once written nothing is left to save, and a language not listed may be
    // added to the list. False (the states unchanged) when it cannot be written.
    bool Save(const std::string& fileName, bool listed);
    // The language was added to the list.
    void Registered() { RegisterOffered = false; }

    const TTranslation& Document() const { return Translation; }
    // "Save Translation": a value changed since the last load or save.
    bool SaveEnabled() const { return Unsaved; }
    // "Add the Translation to the Language List": the file opened or saved is of a language the
    // list does not have yet.
    bool RegisterEnabled() const { return RegisterOffered; }

private:
    TTranslation Translation;
    bool Unsaved = false;
    bool RegisterOffered = false;
};

} // namespace fw
