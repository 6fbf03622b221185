#pragma once
// The program's options and the last folders of its dialogs, kept between runs in an INI file.
// Every stored value lives under "Component.Property" in section "Settings" (the Video Transcoder
// dialog's in "VideoTranscoder"), in the text form of its kind (booleans "True"/"False", integers
// in decimal, strings trimmed). The language list has a section of its own. Nothing here knows
// about widgets: the window copies values to and from its controls by the same keys.

#include <map>
#include <string>
#include <vector>

namespace fw {

enum class TSettingKind { Bool, Integer, Text };

struct TSettingDef {
    const char* Key;
    TSettingKind Kind;
    const char* Default;
    const char* Section = "Settings";   // the file's section the value is kept in
};

// What Load found.
enum class TSettingsFileState {
    Missing,      // no file: every value keeps its default
    Read,         // read; check it with PassesCheck
    Unreadable,   // the file exists but cannot be read: defaults
    Damaged,      // the file holds no settings at all (binary or foreign content): defaults
};

class TSettings {
public:
    static constexpr const char* Section = "Settings";
    static constexpr const char* LanguageItemsSection = "Settings.InterfaceLanguageSelector.Items";
    static constexpr const char* TranscoderSection = "VideoTranscoder";
    static constexpr const char* RecentProjectsSection = "Settings.RecentProjects";
    static constexpr const char* RecentVideosSection = "Settings.RecentVideos";
    // The lists of recent projects and videos hold at most this many names.
    static constexpr size_t RecentLimit = 8;

    // Every stored property with its default; the keys the file always receives.
    static const std::vector<TSettingDef>& Definitions();
    // Keys that older versions wrote and that are no longer kept: Load passes over them and Save
    // leaves them out, so such a file is read harmlessly and loses them at its next save.
    static bool Retired(const std::string& key);
    // The language list offered when nothing else is known: the languages shipped with the program.
    static std::vector<std::string> DefaultLanguages();

    TSettings();

    std::string Value(const std::string& key) const;   // "" for an unknown key
    bool Bool(const std::string& key) const;
    int Integer(const std::string& key) const;          // the default when the value is no number
    void Set(const std::string& key, const std::string& value);   // unknown keys are kept as well
    void SetBool(const std::string& key, bool value);
    void SetInteger(const std::string& key, int value);

    std::vector<std::string> Languages;    // InterfaceLanguageSelector.Items
    // The projects and videos opened last, most recent first (sections of their own).
    std::vector<std::string> RecentProjects, RecentVideos;
    // Puts fileName at the front of list (taking it out further down), keeping RecentLimit names.
    static void AddRecent(std::vector<std::string>& list, const std::string& fileName);
    // Takes the names whose files are gone out of list; what is left is what is offered.
    static void DropMissingRecent(std::vector<std::string>& list);
    bool TranslatorShown = false;          // section "Developers", key "Translator" is "1"

    // Reads every stored value the file holds; values not in the file keep their current ones.
    // A value that older versions kept in section "Settings" but that now has a section of its
    // own is taken from "Settings" while its own section lacks it (the next save moves it).
    TSettingsFileState Load(const std::string& fileName);

    // The start-up check: the selected language's name is longer than 3 characters and its
    // language file exists in languageFolder, a resize filter is chosen and the fixed frame rate
    // is one of the five.
    bool PassesCheck(const std::string& languageFolder) const;
    // Factory values of the options (the language list, English selected); folders and file
    // names stay as they are.
    void ApplyFactorySettings();

    // Writes every stored value to fileName, keeping the file's other sections (for example
    // "Developers"). The new file replaces the old one only when completely written.
    bool Save(const std::string& fileName) const;

private:
    std::map<std::string, std::string> Values;   // by upper-cased key
    std::map<std::string, std::string> Names;    // upper-cased key -> key as spelt
};

// Where the settings file and the language files live: the executable's folder when it holds the
// language files and can be written to (a build tree or a portable install), else
// $XDG_CONFIG_HOME/framewright (by default ~/.config/framewright, the home folder taken from the
// user database when $HOME is unset), created on demand. An installed program never writes beside
// itself, even when run by root, and never into a folder other users share.
std::string ProgramDataFolder(const std::string& executableFolder);

// The folder of the language files shipped with the program: the executable's folder when it
// holds English.lng, else share/framewright beside the executable's bin folder.
std::string ShippedLanguageFolder(const std::string& executableFolder);

// Copies the shipped language files missing from folder into it (the first run of an installed
// program). Existing files are never replaced.
void SeedLanguageFiles(const std::string& shippedFolder, const std::string& folder);

// The settings file in folder.
std::string SettingsFileName(const std::string& folder);

// The options' own rules: a box whose value counts only while another is ticked is offered only
// then. The chapter pictures' size: while chapter images are saved with the chapter list.
inline bool ChapterImageSizeOffered(bool saveChapterImages) { return saveChapterImages; }
// The fixed frame rate: while the time codes follow a fixed rate.
inline bool FixedFrameRateOffered(bool useFixedFrameRate) { return useFixedFrameRate; }
// The encoder program's location: while jacket pictures are saved as encoded images (item 1 of
// JacketSaveOption), the mode in which the encoder runs.
inline bool EncoderPathOffered(int jacketSaveOption) { return jacketSaveOption == 1; }

} // namespace fw
