/*
 * Holds the program's settings as text under upper-cased keys and moves them between memory and an
 * ini file, together with the recent lists and the interface languages. A table of definitions
 * gives known keys their kind, default and section: the constructor fills the values from it, Load
 * lays the file's values over them, the typed readers fall back on it, and Save uses it to pick
 * the section. Set is the one way into the value map, so key spelling and trimming are settled
 * there. The free functions at the end choose the data folder, find the shipped language files and
 * copy those still lacking into it.
 */
#include "app/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "core/IniFile.h"
#include "core/ParseInteger.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// On other text the value is left untouched and the answer is false, so a caller can tell a bad
// value from a stored False.
bool ParseBool(const std::string& text, bool& value)
{
    if (SameText(text, "True") || text == "1") {
        value = true;
        return true;
    }
    if (SameText(text, "False") || text == "0") {
        value = false;
        return true;
    }
    return false;
}

// Decimal, with an optional sign and white space before it.
bool ParseInteger(const std::string& text, int& value)
{
    const std::optional<int32_t> n = ParseInt32(text, CDecimalForms);
    if (n)
        value = *n;
    return n.has_value();
}

// Null means a key the table does not know; such keys are still kept as plain text. The pointer
// stays valid, since the table is static and does not change.
const TSettingDef* FindDef(const std::string& key)
{
    for (const TSettingDef& d : TSettings::Definitions()) {
        if (SameText(d.Key, key))
            return &d;
    }
    return nullptr;
}

} // namespace

const std::vector<TSettingDef>& TSettings::Definitions()
{
    using K = TSettingKind;
    // Built once, at the first call. A default has to parse as its own kind: Bool and Integer fall
    // back on it when the stored text does not parse, and end at false or 0 if the default fails
    // too.
    static const std::vector<TSettingDef> defs = {
        {"BrowseForFolderDialog.Directory", K::Text, ""},
        {"ChapterImageSize.ItemIndex", K::Integer, "0"},
        {"EditInTrimMode.Checked", K::Bool, "False"},
        {"FixedFrameRateIndicator.ItemIndex", K::Integer, "2"},
        {"ImageFilter.ItemIndex", K::Integer, "5"},
        {"InterfaceLanguageSelector.ItemIndex", K::Integer, "0"},
        {"InterfaceLanguageSelector.Text", K::Text, "English"},
        {"OpenAudioVideoFilesDialog.FilterIndex", K::Integer, "1"},
        {"OpenAudioVideoFilesDialog.InitialDir", K::Text, ""},
        {"OpenPostEdit.Checked", K::Bool, "False"},
        {"PageControl.TabPosition", K::Text, "tpTop"},
        {"PalAndNTSC.Checked", K::Bool, "False"},
        {"PromptOnError.Checked", K::Bool, "False"},
        {"SaveChapterImages.Checked", K::Bool, "False"},
        {"SaveElementaryFilesDialog.FileName", K::Text, ""},
        {"SaveLogFileDialog.FileName", K::Text, ""},
        {"UseDirectShowAudio.Checked", K::Bool, "True"},
        {"UseFixedFrameRate.Checked", K::Bool, "False"},
        {"BFOTAverage.Value", K::Integer, "15"},
        {"BFOTBorderHorizontal.Value", K::Integer, "10"},
        {"BFOTBorderVertical.Value", K::Integer, "10"},
        {"BFOTMaximum.Value", K::Integer, "100"},
        {"BFOTTest.Value", K::Integer, "30"},
        {"BFOTThreshold.Value", K::Integer, "35"},
        {"BFOTTestIPOnly.Checked", K::Bool, "False"},
        {"CutOnIFramesOnly.Checked", K::Bool, "True"},
        {"CutExactFrames.Checked", K::Bool, "False"},
        {"btAddExtraAudioFiles.Visible", K::Bool, "False"},
        {"DispSubt.Checked", K::Bool, "True"},
        {"Subtitle.FontCharset", K::Integer, "1"},
        {"Subtitle.FontColor", K::Integer, "16777215"},
        {"Subtitle.FontHeight", K::Integer, "-19"},
        {"Subtitle.FontName", K::Text, "Arial"},
        {"Subtitle.FontPitch", K::Text, "fpDefault"},
        {"Subtitle.FontSize", K::Integer, "14"},
        {"Subtitle.FontStyle", K::Text, "[]"},
        {"JacketSaveOption.ItemIndex", K::Integer, "0"},
        {"TMPEGEncPath.FileName", K::Text, ""},
        {"TMPEGEncPath.Text", K::Text, "Location of TMPGEnc Plus 2.5x MPEG Encoder"},
        {"TMPEGEncPath.Enabled", K::Bool, "False"},
        // The Video Transcoder dialog, in a section of its own.
        {"Mpeg2Bitrate.Value", K::Integer, "6000", TranscoderSection},
        {"Mpeg2AdvancedSettings.Checked", K::Bool, "False", TranscoderSection},
        {"ChapterPointOnLastIFrame.Checked", K::Bool, "False"},
        {"DVDAcceptMouse.Checked", K::Bool, "False"},
        {"DVDAutoPlay.Checked", K::Bool, "False"},
        // The DVD export: language codes of the streams and the folder of the authoring tools.
        {"DVDAudioLanguage.Text", K::Text, "en"},
        {"DVDSubtitleLanguage1.Text", K::Text, "en"},
        {"DVDSubtitleLanguage2.Text", K::Text, "de"},
        {"DVDAuthorTools.Text", K::Text, ""},
        // The last folders of the other dialogs.
        {"OpenAudioDialog.InitialDir", K::Text, ""},
        {"OpenProjectDialog.InitialDir", K::Text, ""},
        {"SaveProjectDialog.InitialDir", K::Text, ""},
        {"ImportChapterListDialog.InitialDir", K::Text, ""},
        {"SaveChapterListDialog.InitialDir", K::Text, ""},
        {"OpenSubtitlesDialog.InitialDir", K::Text, ""},
        {"SaveSubtitlesDialog.InitialDir", K::Text, ""},
        {"SavePictureDialog.InitialDir", K::Text, ""},
        {"SaveAudioVideoFilesDialog.InitialDir", K::Text, ""},
        {"LoadJacketPictureDialog.InitialDir", K::Text, ""},
    };
    return defs;
}

// Load skips such a key and Save leaves it out, so a value set during the run lasts no longer than
// the run.
bool TSettings::Retired(const std::string& key)
{
    // Editing a stream with open GOPs is allowed for the run it is ticked in, never from the start.
    return SameText(key, "OpenGOPForceEdit.Checked");
}

std::vector<std::string> TSettings::DefaultLanguages()
{
    return {"English", "Dutch", "German", "French"};
}

// The newest name stands first and appears once: adding C to A, B, C gives C, A, B. Names are
// compared exactly, and the oldest drop off beyond RecentLimit.
void TSettings::AddRecent(std::vector<std::string>& list, const std::string& fileName)
{
    if (fileName.empty())
        return;
    list.erase(std::remove(list.begin(), list.end(), fileName), list.end());
    list.insert(list.begin(), fileName);
    if (list.size() > RecentLimit)
        list.resize(RecentLimit);
}

// A folder, or a path that cannot be examined, counts as missing too; the error code keeps such a
// path from throwing.
void TSettings::DropMissingRecent(std::vector<std::string>& list)
{
    std::error_code ec;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& name) { return !fs::is_regular_file(name, ec); }),
               list.end());
}

namespace {

// Empty and repeated items are skipped and do not use up the limit: a Count of 4 with a, an empty
// item, a and b gives a, b. A missing or negative Count gives an empty list.
std::vector<std::string> ReadList(const TIniFile& ini, const std::string& section, size_t limit)
{
    std::vector<std::string> items;
    const int count = ini.ReadInteger(section, "Count", 0);
    for (int i = 0; i < count && items.size() < limit; ++i) {
        const std::string item = TrimText(ini.ReadString(section, "Item" + std::to_string(i), ""));
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    return items;
}

void WriteList(TIniFile& ini, const std::string& section, const std::vector<std::string>& items)
{
    // Emptied first, or a list that shrank from five names to three would leave Item3 and Item4
    // behind in the file.
    ini.EraseSection(section);
    ini.WriteInteger(section, "Count", static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        ini.WriteString(section, "Item" + std::to_string(i), items[i]);
}

} // namespace

// Going through Set also records the table's spelling of each key, which Save later writes
// whatever spelling the file used.
TSettings::TSettings() : Languages(DefaultLanguages())
{
    for (const TSettingDef& d : Definitions())
        Set(d.Key, d.Default);
}

// An unknown key and an empty value both give an empty string.
std::string TSettings::Value(const std::string& key) const
{
    const auto it = Values.find(UpperText(key));
    return it == Values.end() ? std::string() : it->second;
}

bool TSettings::Bool(const std::string& key) const
{
    bool v = false;
    if (ParseBool(Value(key), v))
        return v;
    const TSettingDef* d = FindDef(key);
    return d && ParseBool(d->Default, v) && v;
}

// Set does not check kinds, so the text may not be a number. With "abc" stored under
// ImageFilter.ItemIndex the table's default is used and the answer is 5; a key outside the table
// gives 0.
int TSettings::Integer(const std::string& key) const
{
    int v = 0;
    if (ParseInteger(Value(key), v))
        return v;
    const TSettingDef* d = FindDef(key);
    return d && ParseInteger(d->Default, v) ? v : 0;
}

// The key is upper-cased for the lookup, while Names keeps the first spelling seen. Save reads
// Names with at(), which throws for a lacking key, so an entry must not be put into Values by
// another way.
void TSettings::Set(const std::string& key, const std::string& value)
{
    const std::string k = UpperText(key);
    Values[k] = TrimText(value);
    if (!Names.count(k))
        Names[k] = key;
}

void TSettings::SetBool(const std::string& key, bool value)
{
    Set(key, value ? "True" : "False");
}

void TSettings::SetInteger(const std::string& key, int value)
{
    Set(key, std::to_string(value));
}

// Keys absent from the file keep their current values; nothing is reset to defaults first. Missing
// and Unreadable leave the object unchanged, while Damaged comes after TranslatorShown has been
// read.
TSettingsFileState TSettings::Load(const std::string& fileName)
{
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        return TSettingsFileState::Missing;
    {
        std::ifstream probe(fileName, std::ios::binary);
        // The folder test stands apart because opening a folder as a stream can succeed.
        if (!probe || fs::is_directory(fileName, ec))
            return TSettingsFileState::Unreadable;
    }
    const TIniFile ini(fileName);
    if (!ini.Loaded())
        return TSettingsFileState::Unreadable;
    TranslatorShown = ini.ReadString("Developers", "Translator", "") == "1";
    if (!ini.SectionExists(Section))
        return TSettingsFileState::Damaged;
    // A value of the wrong kind keeps the current one.
    const auto take = [this](const TSettingDef& d, const std::string& value) {
        bool b;
        int n;
        // The parsed results are thrown away: the check is all that matters, and the text is
        // stored as it was written, so "1" stays "1". Text settings pass unchecked.
        if ((d.Kind == TSettingKind::Bool && !ParseBool(value, b)) ||
            (d.Kind == TSettingKind::Integer && !ParseInteger(value, n)))
            return;
        Set(d.Key, value);
    };
    for (const std::string& key : ini.ReadSection(Section)) {
        if (Retired(key))
            continue;
        const std::string value = ini.ReadString(Section, key, "");
        const TSettingDef* d = FindDef(key);
        // A key outside the table is kept as text, so the next Save, which empties this section,
        // writes it back instead of losing it.
        if (!d)
            Set(key, value);
        else if (SameText(d->Section, Section))
            take(*d, value);
        else if (!ini.ValueExists(d->Section, d->Key))
            take(*d, value);   // where older versions kept it
    }
    // Second pass, for settings with a section of their own. If Mpeg2Bitrate.Value stands in both
    // sections, the first pass has skipped it and this one decides; when its text is no number,
    // the current value stays and the main section's is not tried.
    for (const TSettingDef& d : Definitions()) {
        if (!SameText(d.Section, Section) && ini.ValueExists(d.Section, d.Key))
            take(d, ini.ReadString(d.Section, d.Key, ""));
    }
    RecentProjects = ReadList(ini, RecentProjectsSection, RecentLimit);
    RecentVideos = ReadList(ini, RecentVideosSection, RecentLimit);
    // Without this section, or with nothing but empty items in it, the current languages stay, so
    // the list is not emptied by a bad file. The limit of 1000 bounds the loop when Count is
    // damaged. Unlike ReadList, repeated items are kept.
    if (ini.SectionExists(LanguageItemsSection)) {
        const int count = ini.ReadInteger(LanguageItemsSection, "Count", 0);
        std::vector<std::string> items;
        for (int i = 0; i < count && i < 1000; ++i) {
            const std::string item = TrimText(ini.ReadString(LanguageItemsSection, "Item" + std::to_string(i), ""));
            if (!item.empty())
                items.push_back(item);
        }
        if (!items.empty())
            Languages = items;
    }
    return TSettingsFileState::Read;
}

// Tells whether the loaded values can be worked with: a language name of more than three
// characters with its .lng file in the folder, a filter from 0 to 6 and a rate from 0 to 4.
bool TSettings::PassesCheck(const std::string& languageFolder) const
{
    const std::string language = TrimText(Value("InterfaceLanguageSelector.Text"));
    std::error_code ec;
    if (language.size() <= 3 || !fs::is_regular_file(fs::path(languageFolder) / (language + ".lng"), ec))
        return false;
    int filter = 0, rate = 0;
    // Parsed directly, since Integer would put the default in place of a bad text and hide it. A
    // filter of "7" or "x" fails here.
    if (!ParseInteger(Value("ImageFilter.ItemIndex"), filter) || filter < 0 || filter > 6)
        return false;
    return ParseInteger(Value("FixedFrameRateIndicator.ItemIndex"), rate) && rate >= 0 && rate <= 4;
}

// Resets the settings listed here and the languages; dialog folders, subtitle fonts, DVD settings
// and recent lists keep their values. The numbers repeat the defaults in Definitions, so a changed
// default has to be changed in both places.
void TSettings::ApplyFactorySettings()
{
    Languages = DefaultLanguages();
    Set("InterfaceLanguageSelector.Text", "English");
    SetInteger("InterfaceLanguageSelector.ItemIndex", 0);
    SetInteger("ImageFilter.ItemIndex", 5);
    SetBool("PromptOnError.Checked", false);
    SetBool("UseDirectShowAudio.Checked", true);
    SetBool("PalAndNTSC.Checked", false);
    SetBool("UseFixedFrameRate.Checked", false);
    SetInteger("FixedFrameRateIndicator.ItemIndex", 2);
    SetBool("BFOTTestIPOnly.Checked", false);
    SetInteger("BFOTBorderHorizontal.Value", 10);
    SetInteger("BFOTBorderVertical.Value", 10);
    SetInteger("BFOTMaximum.Value", 100);
    SetInteger("BFOTTest.Value", 30);
    SetInteger("BFOTAverage.Value", 15);
    SetInteger("BFOTThreshold.Value", 35);
    SetBool("SaveChapterImages.Checked", false);
    SetInteger("ChapterImageSize.ItemIndex", 0);
    SetBool("EditInTrimMode.Checked", false);
    SetBool("OpenPostEdit.Checked", false);
    SetBool("CutOnIFramesOnly.Checked", true);
    SetBool("CutExactFrames.Checked", false);
}

bool TSettings::Save(const std::string& fileName) const
{
    TIniFile ini(fileName);
    // These sections are rewritten in full, so they are emptied first; a retired key from an
    // earlier file goes with them. Sections not named in this method, such as Developers, are not
    // touched.
    ini.EraseSection(Section);
    ini.EraseSection(LanguageItemsSection);
    ini.EraseSection(TranscoderSection);
    for (const auto& [k, value] : Values) {
        // The keys of Values are upper-cased, so this lookup needs SameText to ignore case.
        // Without a definition the value goes to the main section.
        const TSettingDef* d = FindDef(k);
        if (!Retired(k))
            ini.WriteString(d ? d->Section : Section, Names.at(k), value);
    }
    WriteList(ini, RecentProjectsSection, RecentProjects);
    WriteList(ini, RecentVideosSection, RecentVideos);
    ini.WriteInteger(LanguageItemsSection, "Count", static_cast<int>(Languages.size()));
    for (size_t i = 0; i < Languages.size(); ++i)
        ini.WriteString(LanguageItemsSection, "Item" + std::to_string(i), Languages[i]);
    return ini.UpdateFile();
}

// Picks the folder for settings and language files. A program folder that holds English.lng and
// can be written to wins; otherwise XDG_CONFIG_HOME, HOME and the user database are tried in that
// order, and a value that is not an absolute path is passed over. With HOME set to /home/me and no
// XDG_CONFIG_HOME the answer is /home/me/.config/framewright.
std::string ProgramDataFolder(const std::string& executableFolder)
{
    std::error_code ec;
    if (!executableFolder.empty() && fs::exists(fs::path(executableFolder) / "English.lng", ec) &&
        access(executableFolder.c_str(), W_OK) == 0)
        return executableFolder;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.config";
    else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir == '/')
        base = std::string(user->pw_dir) + "/.config";
    else {
        // No home at all: a folder of this run's own, never one that other users share.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/framewright-XXXXXX";
        // mkdtemp creates the folder with access for its owner alone and writes the chosen name
        // over the X characters, so pattern then holds the real path. The name differs from run to
        // run, so settings kept there are not found again by the next one.
        if (::mkdtemp(pattern.data()))
            return pattern;
        // Empty means that no folder could be had.
        return {};
    }
    const std::string folder = base + "/framewright";
    fs::create_directories(folder, ec);
    return folder;
}

std::string ShippedLanguageFolder(const std::string& executableFolder)
{
    std::error_code ec;
    if (fs::exists(fs::path(executableFolder) / "English.lng", ec))
        return executableFolder;
    // For /opt/app/bin this gives /opt/app/share/framewright. The path must come without a
    // trailing slash, as parent_path would then take off just the slash and stay in bin.
    return (fs::path(executableFolder).parent_path() / "share" / "framewright").string();
}

// Copies just the language files the target lacks, so a file the user has changed survives; a
// newer shipped file does not replace an older copy either. A shipped folder that cannot be read
// gives an empty loop.
void SeedLanguageFiles(const std::string& shippedFolder, const std::string& folder)
{
    std::error_code ec;
    if (fs::equivalent(shippedFolder, folder, ec))
        return;
    for (const auto& entry : fs::directory_iterator(shippedFolder, ec)) {
        if (entry.path().extension() != ".lng")
            continue;
        const fs::path target = fs::path(folder) / entry.path().filename();
        // An error code for each file: one failed copy does not throw and the remaining files are
        // still tried.
        std::error_code copyError;
        if (!fs::exists(target, copyError))
            fs::copy_file(entry.path(), target, copyError);
    }
}

// Builds the name alone; neither the folder nor the file is created or checked.
std::string SettingsFileName(const std::string& folder)
{
    return (fs::path(folder) / "framewright.ini").string();
}

} // namespace fw
