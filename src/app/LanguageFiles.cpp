/*
 * Looks up interface texts in INI-style language files and keeps an editable line-by-line copy of
 * one such file. TLanguageTexts reads through its TIniFile and reports what it is asked for to one
 * process-wide recorder, which a mutex guards. TTranslation turns a file into rows and writes them
 * back in the same order. TTranslatorEditor wraps it and keeps the two flags behind the save and
 * registration offers, changing them only after the wrapped call has returned.
 */
#include "app/LanguageFiles.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "core/TextEncoding.h"

namespace fw {

std::string LanguageFileName(const std::string& folder, const std::string& name)
{
    return folder + "/" + name + ".lng";
}

bool SameLanguageName(const std::string& a, const std::string& b)
{
    return SameText(TrimText(a), TrimText(b));
}

int FindLanguage(const std::vector<std::string>& list, const std::string& name)
{
    for (size_t i = 0; i < list.size(); ++i) {
        // The first match wins, so with duplicate names the lowest index comes back.
        if (SameLanguageName(list[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

std::mutex RecorderLock;
TLanguageKeys* Recorder = nullptr;

void Record(const std::string& section, const std::string& key)
{
    // The lock covers both the null test and the insertion, so the set cannot be exchanged between
    // them.
    const std::lock_guard lock(RecorderLock);
    if (Recorder)
        Recorder->emplace(section, key);
}

} // namespace

void RecordLanguageKeys(TLanguageKeys* into)
{
    const std::lock_guard lock(RecorderLock);
    // Once this returns, no Record call is still using the previous set, so its owner may destroy
    // it then.
    Recorder = into;
}

TLanguageTexts::TLanguageTexts(const std::string& fileName) : File(fileName) {}

TLanguageTexts::TLanguageTexts(const std::string& fileName, std::string section, std::string fallbackSection)
    : File(fileName), SectionName(std::move(section)), FallbackSection(std::move(fallbackSection))
{
}

std::string TLanguageTexts::Text(const std::string& key, const std::string& builtin) const
{
    // Recorded under SectionName even when the fallback section supplies the text.
    Record(SectionName, key);
    if (!FallbackSection.empty() && !File.ValueExists(SectionName, key))
        return File.ReadString(FallbackSection, key, builtin);
    return File.ReadString(SectionName, key, builtin);
}

std::vector<std::string> TLanguageTexts::Items(const std::string& key, const std::vector<std::string>& builtin) const
{
    const std::string section = SectionName + "." + key;
    Record(section, "Count");
    if (!File.SectionExists(section))
        return builtin;
    // A missing Count reads as -1 and so ends in builtin, while Count=0 passes the check and gives
    // an empty list.
    const int count = File.ReadInteger(section, "Count", -1);
    if (count < 0 || count > 10000)
        return builtin;
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        // An item the file lacks takes the builtin text of the same index: with Count=3, two
        // builtin texts and no Item2, the third item is empty.
        const std::string fallback = static_cast<size_t>(i) < builtin.size() ? builtin[static_cast<size_t>(i)] : "";
        items.push_back(File.ReadString(section, "Item" + std::to_string(i), fallback));
    }
    return items;
}

std::string TLanguageTexts::ColumnTitle(const std::string& key, const std::string& builtin) const
{
    Record(SectionName, key);
    // "*" is also the default here, so a missing key and a written "*" take the same way to
    // builtin.
    const std::string v = File.ReadString(SectionName, key, "*");
    return v == "*" ? builtin : v;
}

bool TTranslation::Load(const std::string& fileName)
{
    // Cleared before the file is opened, so a failed load leaves no rows of the previous file.
    Lines.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::stringstream whole;
    whole << in.rdbuf();
    if (in.bad())
        return false;
    std::istringstream text(TextAsUtf8(whole.str()));
    std::string line;
    while (std::getline(text, line)) {
        // getline splits at LF and leaves the CR on the line; kept, it would be doubled by the CR
        // LF that Save adds.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TRow row;
        // The trimmed copy only classifies the line, so an indented comment is still recognised
        // while Key and Value keep their blanks.
        const std::string t = TrimText(line);
        const auto eq = line.find('=');
        if (!t.empty() && t[0] != '[' && t[0] != ';' && eq != std::string::npos) {
            row.IsEntry = true;
            row.Key = line.substr(0, eq);
            // Later equals signs stay in the value: "A=b=c" gives Key "A" and Value "b=c".
            row.Value = line.substr(eq + 1);
        } else {
            row.Key = line;
        }
        Lines.push_back(std::move(row));
    }
    return true;
}

bool TTranslation::Save(const std::string& fileName) const
{
    std::string text;
    for (const TRow& r : Lines)
        text += (r.IsEntry ? r.Key + "=" + r.Value : r.Key) + "\r\n";
    return WriteFileAtomically(fileName, text);
}

bool TTranslation::SetValue(size_t row, const std::string& value)
{
    // The range test comes first because the other two read Lines[row].
    if (row >= Lines.size() || !Lines[row].IsEntry || Lines[row].Value == value)
        return false;
    Lines[row].Value = value;
    return true;
}

bool TTranslatorEditor::Load(const std::string& fileName, bool listed)
{
    const bool read = Translation.Load(fileName);
    Unsaved = false;
    RegisterOffered = !listed;
    return read;
}

bool TTranslatorEditor::SetValue(size_t row, const std::string& value)
{
    // Setting the value a row already has does not raise Unsaved; typing an earlier value back in
    // does, as only the current value is compared.
    if (!Translation.SetValue(row, value))
        return false;
    Unsaved = true;
    return true;
}

bool TTranslatorEditor::Save(const std::string& fileName, bool listed)
{
    if (!Translation.Save(fileName))
        return false;
    Unsaved = false;
    // A listed language leaves the offer as it was: the file opened may still be unlisted.
    if (!listed)
        RegisterOffered = true;
    return true;
}

} // namespace fw
