// Language files: per-key fallback, column titles, old 8-bit files, the translator's line view
// saved and read again, and the shipped translations being complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "TestSupport.h"
#include "app/LanguageFiles.h"
#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

using namespace fw;
using namespace fwtest;

namespace {

// Binary mode keeps the line ends exactly as given; text mode on Windows would write an extra
// carriage return before each line feed. The stream is a temporary, so the file is closed and
// complete when the function returns.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Bytes are taken over unchanged, so comparisons also cover line ends and encoding.
std::string ReadText(const std::string& path)
{
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

} // namespace

// The file is deliberately incomplete, so that each lookup shows whether one missing entry affects
// its neighbours.
TEST(LanguageFiles, MissingKeysFallBackOneByOne)
{
    TTempDir dir;
    const std::string file = dir.Path("German.lng");
    WriteText(file, "[Language]\r\nProjectTab.Caption=Projekt\r\nChapterGrid.Columns[1].Title.Caption=*\r\n"
                    "ChapterGrid.Columns[2].Title.Caption=Zeit\r\n[Language.ChapterImageSize.Items]\r\nCount=2\r\n"
                    "Item0=Voll\r\n[Messages]\r\nERR9=Kein Decoder\r\n");
    const TLanguageTexts lang(file);
    EXPECT_EQ(lang.Text("ProjectTab.Caption", "Project"), "Projekt");
    EXPECT_EQ(lang.Text("LogTab.Caption", "Log"), "Log");
    // A title of "*" counts as not translated and gives the fallback, just as the absent third
    // column does below.
    EXPECT_EQ(lang.ColumnTitle("ChapterGrid.Columns[1].Title.Caption", "Frame"), "Frame");
    EXPECT_EQ(lang.ColumnTitle("ChapterGrid.Columns[2].Title.Caption", "Time Code"), "Zeit");
    EXPECT_EQ(lang.ColumnTitle("ChapterGrid.Columns[3].Title.Caption", "Picture"), "Picture");
    // The list announces two items but holds only the first, so the second comes from the
    // defaults: "Voll" next to "Half".
    EXPECT_EQ(lang.Items("ChapterImageSize.Items", {"Full", "Half"}), (std::vector<std::string>{"Voll", "Half"}));
    EXPECT_EQ(lang.Items("JacketSaveOption.Items", {"A", "B"}), (std::vector<std::string>{"A", "B"}));
    // Messages switch with the current file and fall back per key as well.
    SetCurrentLanguageFile(file);
    // Msg reads from the file set as current, while TLanguageTexts reads the file it was
    // constructed with.
    EXPECT_EQ(Msg("ERR9"), "Kein Decoder");
    EXPECT_EQ(Msg("ERR10"), "Failed to open audio file");
    SetCurrentLanguageFile("");
    EXPECT_EQ(Msg("ERR9"), "Can not initialise decoder");
}

TEST(LanguageFiles, OldEightBitFilesAreReadAsWindows1252)
{
    TTempDir dir;
    // In the text written below, the literal is split after \xE9 because a hex escape takes in all
    // hex digits that follow, and the next letter, e, is one.
    const std::string file = dir.Path("French.lng");
    // "Durée", "Hülle", "€" and a right single quote in Windows-1252.
    WriteText(file, "[Messages]\r\nGEN3=Dur\xE9""e :\r\n[Language]\r\nJacketTab.Caption=H\xFClle \x80\x92\r\n");
    SetCurrentLanguageFile(file);
    EXPECT_EQ(Msg("GEN3"), "Durée :");
    SetCurrentLanguageFile("");
    EXPECT_EQ(TLanguageTexts(file).Text("JacketTab.Caption", ""), "Hülle €’");
    TTranslation t;
    ASSERT_TRUE(t.Load(file));
    // Saving over the same file changes its encoding, so the reader has to recognise both forms:
    // the caption must read the same before and after.
    ASSERT_TRUE(t.Save(file));
    // Written back as UTF-8, and still read the same.
    EXPECT_NE(ReadText(file).find("Hülle €’"), std::string::npos);
    EXPECT_EQ(TLanguageTexts(file).Text("JacketTab.Caption", ""), "Hülle €’");
}

TEST(LanguageFiles, OneStrayByteKeepsTheUtf8LettersOfTheFile)
{
    // A translation in UTF-8 touched up in an 8-bit editor: the stray byte is read as its
    // Windows-1252 letter, the rest stays UTF-8, and the translator saves every letter right.
    const struct {
        const char* What;
        std::string Bytes;
        std::string Value;
        size_t Doubtful;
        size_t Line;
    } cases[] = {
        {"French with a Windows-1252 apostrophe", "[Messages]\r\nGEN3=Dur\xC3\xA9" "e d\x92\xC3\xA9tape :\r\n",
         "Durée d’étape :", 1, 2},
        {"German with a Windows-1252 sharp s", "; \xC3\x9C" "bersetzung\r\n[Messages]\r\nGEN3=Gr\xC3\xB6\xDF" "e \xC3\xBC" "ber alles\r\n",
         "Größe über alles", 1, 3},
        {"Windows-1252 throughout", "[Messages]\r\nGEN3=Dur\xE9" "e d'\xE9tape :\r\n", "Durée d'étape :", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const std::string file = dir.Path("Test.lng");
        WriteText(file, c.Bytes);
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("Messages", "GEN3", ""), c.Value);
        EXPECT_EQ(ini.Reading().Doubtful, c.Doubtful);
        EXPECT_EQ(ini.Reading().FirstDoubtfulLine, c.Line);
        EXPECT_EQ(TextReadingNote(ini.Reading(), file).empty(), c.Doubtful == 0);
        TTranslation t;
        ASSERT_TRUE(t.Load(file));
        ASSERT_TRUE(t.Save(file));
        EXPECT_TRUE(IsValidUtf8(ReadText(file)));
        EXPECT_EQ(TIniFile(file).ReadString("Messages", "GEN3", ""), c.Value);
        EXPECT_EQ(TIniFile(file).Reading().Doubtful, 0u);
    }
}

// The translator's view has to preserve everything that is not edited, so whole files are compared
// byte for byte.
TEST(LanguageFiles, TranslatorEditSavedAndLoadedAgain)
{
    TTempDir dir;
    const std::string english = dir.Path("English.lng");
    const std::string text = "; made by hand\r\n[Messages]\r\nAEX=Error\r\nGEN9=Layer=Schicht\r\n\r\n[Language]\r\n"
                             "ProjectTab.Caption=Project\r\n";
    WriteText(english, text);
    TTranslation t;
    ASSERT_TRUE(t.Load(english));
    // Comments, section headers and blank lines are rows too: one comment, two sections, three
    // entries and one blank line. The final line end does not add an eighth.
    ASSERT_EQ(t.Rows().size(), 7u);
    EXPECT_FALSE(t.Rows()[0].IsEntry);
    EXPECT_EQ(t.Rows()[3].Key, "GEN9");
    EXPECT_EQ(t.Rows()[3].Value, "Layer=Schicht");   // split at the first "="
    EXPECT_FALSE(t.SetValue(1, "x"));                 // a section line has no value
    EXPECT_FALSE(t.SetValue(2, "Error"));             // unchanged
    // True reports that the value really changed. The rows edited are 2, AEX, and 6, the project
    // tab caption.
    EXPECT_TRUE(t.SetValue(2, "Gwall"));
    EXPECT_TRUE(t.SetValue(6, "Prosiect"));
    // A new language started from English.
    const std::string welsh = dir.Path("Welsh.lng");
    ASSERT_TRUE(t.Save(welsh));
    EXPECT_EQ(ReadText(english), text);   // the source stays as it was
    EXPECT_EQ(ReadText(welsh), "; made by hand\r\n[Messages]\r\nAEX=Gwall\r\nGEN9=Layer=Schicht\r\n\r\n[Language]\r\n"
                               "ProjectTab.Caption=Prosiect\r\n");
    TTranslation again;
    // A second object is used so that the values come from the saved file and not from the memory
    // of the first.
    ASSERT_TRUE(again.Load(welsh));
    EXPECT_EQ(again.Rows()[2].Value, "Gwall");
    EXPECT_EQ(TLanguageTexts(welsh).Text("ProjectTab.Caption", ""), "Prosiect");
    // Saving does not create missing folders; it reports failure through its result.
    EXPECT_FALSE(again.Save(dir.Path("no/such/folder/Welsh.lng")));
    EXPECT_FALSE(TTranslation().Load(dir.Path("missing.lng")));
}

// Damage is not reported by the lookups. Each one simply returns the fallback it was given, and
// messages return their built-in text.
TEST(LanguageFiles, DamagedLanguageFileGivesBuiltInTexts)
{
    TTempDir dir;
    const std::string file = dir.Path("Broken.lng");
    std::string junk = "\xFF\xFE[Lang\0uage]\r\nProjectTab.Caption";
    junk += std::string(300, '\x01');
    WriteText(file, junk);
    const TLanguageTexts lang(file);
    EXPECT_EQ(lang.Text("ProjectTab.Caption", "Project"), "Project");
    EXPECT_EQ(lang.Items("ChapterImageSize.Items", {"Full"}), std::vector<std::string>{"Full"});
    SetCurrentLanguageFile(file);
    EXPECT_EQ(Msg("AEX"), "Error");
    SetCurrentLanguageFile("");
}

// The Translator page's buttons: the save follows a changed value, the register a file of a
// language the list does not have (opened, or saved under a new name).
TEST(LanguageFiles, TranslatorButtonsFollowTheEditor)
{
    TTempDir dir;
    const std::string english = dir.Path("English.lng");
    WriteText(english, "[Language]\r\nProjectTab.Caption=Project\r\n");
    struct TStep {
        const char* What;
        std::function<void(TTranslatorEditor&)> Do;
        bool Save;
        bool Register;
    };
    const TStep steps[] = {
        {"a listed language loaded", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Load(english, true)); }, false, false},
        {"a value left as it is", [](TTranslatorEditor& e) { EXPECT_FALSE(e.SetValue(1, "Project")); }, false, false},
        {"a value changed", [](TTranslatorEditor& e) { EXPECT_TRUE(e.SetValue(1, "Prosiect")); }, true, false},
        {"saved as a listed language", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Save(english, true)); }, false, false},
        {"changed again", [](TTranslatorEditor& e) { EXPECT_TRUE(e.SetValue(1, "Projekt")); }, true, false},
        {"a failed save", [&](TTranslatorEditor& e) { EXPECT_FALSE(e.Save(dir.Path("no/such/W.lng"), false)); },
         true, false},
        {"saved under a new name", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Save(dir.Path("Welsh.lng"), false)); },
         false, true},
        {"added to the list", [](TTranslatorEditor& e) { e.Registered(); }, false, false},
        {"an unlisted file opened", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Load(dir.Path("Welsh.lng"), false)); },
         false, true},
        {"changed", [](TTranslatorEditor& e) { EXPECT_TRUE(e.SetValue(1, "Prosiect")); }, true, true},
        {"saved as a listed name: the offer stays", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Save(english, true)); },
         false, true},
        {"a listed language chosen", [&](TTranslatorEditor& e) { EXPECT_TRUE(e.Load(english, true)); }, false, false},
    };
    TTranslatorEditor editor;
    EXPECT_FALSE(editor.SaveEnabled());
    EXPECT_FALSE(editor.RegisterEnabled());
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do(editor);
        EXPECT_EQ(editor.SaveEnabled(), step.Save);
        EXPECT_EQ(editor.RegisterEnabled(), step.Register);
    }
    EXPECT_EQ(editor.Document().Rows()[1].Value, "Prosiect");
}

TEST(LanguageFiles, ShippedTranslationsAreComplete)
{
    const std::string bin = FW_BIN_DIR;
    const TIniFile english(bin + "/English.lng");
    const std::vector<std::string> languageKeys = english.ReadSection("Language");
    ASSERT_GT(languageKeys.size(), 150u);
    // Every section of the English file: the window's, its lists', and those of the windows of
    // their own (the DVD player, its trace, the transcoder).
    std::vector<std::string> sections;
    {
        std::ifstream in(bin + "/English.lng", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > 2 && line.front() == '[' && line.back() == ']' && line != "[Messages]")
                sections.push_back(line.substr(1, line.size() - 2));
        }
    }
    ASSERT_GT(sections.size(), 3u);
    std::set<std::string> messageKeys;
    for (const TMessageDefault& m : MessageCatalogue())
        messageKeys.insert(m.Key);
    for (const char* name : {"Dutch", "German", "French"}) {
        const TIniFile lang(bin + "/" + name + ".lng");
        ASSERT_TRUE(lang.Loaded()) << name;
        for (const std::string& section : sections) {
            for (const std::string& key : english.ReadSection(section)) {
                EXPECT_TRUE(lang.ValueExists(section, key)) << name << " [" << section << "] " << key;
                if (!TrimText(english.ReadString(section, key, "")).empty())
                    EXPECT_FALSE(TrimText(lang.ReadString(section, key, "")).empty()) << name << " " << key;
            }
        }
        // Every message but the ones without text of their own (AR1-4) and the one whose two
        // places say different things (DVD11).
        for (const std::string& key : messageKeys) {
            const bool optional = key.rfind("AR", 0) == 0 || key == "DVD11";
            if (!optional) {
                EXPECT_TRUE(lang.ValueExists("Messages", key)) << name << " " << key;
            }
        }
        EXPECT_EQ(lang.ReadInteger("Language.ProjectParametersGrid.Strings", "Count", 0), 25) << name;
        EXPECT_NE(lang.ReadString("Language", "ChapterTab.Caption", ""),
                  english.ReadString("Language", "ChapterTab.Caption", "")) << name;
    }
}

TEST(LanguageFiles, LanguageNamesCompareUpperCasedAndTrimmed)
{
    EXPECT_TRUE(SameLanguageName(" welsh ", "WELSH"));
    // The whole name has to match; a common beginning is not enough.
    EXPECT_FALSE(SameLanguageName("Welsh", "Welsh2"));
    // The result is a zero-based position, so German is 1, and -1 means the name is not in the
    // list.
    EXPECT_EQ(FindLanguage({"English", "German"}, "german "), 1);
    EXPECT_EQ(FindLanguage({"English", "German"}, "Dutch"), -1);
}

// A translation says what the English says: the same placeholders in the same order (a missing
// or swapped one would print the wrong value or read past the arguments) and the same numbers
// (a limit, a picture size, a buffer size).
TEST(LanguageFiles, TranslationsKeepThePlaceholdersAndNumbersOfTheEnglish)
{
    const std::string bin = FW_BIN_DIR;
    const TIniFile english(bin + "/English.lng");
    const auto pieces = [](const std::string& text, const std::regex& pattern, bool sorted) {
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            found.push_back(it->str());
        if (sorted)
            std::sort(found.begin(), found.end());
        return found;
    };
    const std::regex placeholder("%[0-9.]*[sdpx]"), number("[0-9]+");
    for (const char* name : {"Dutch", "German", "French"}) {
        const TIniFile lang(bin + "/" + name + ".lng");
        ASSERT_TRUE(lang.Loaded()) << name;
        for (const char* section : {"Messages", "Language", "DVDPlayer", "VideoTranscoder", "DVDTrace"}) {
            for (const std::string& key : english.ReadSection(section)) {
                if (!lang.ValueExists(section, key))
                    continue;
                const std::string en = english.ReadString(section, key, ""), tr = lang.ReadString(section, key, "");
                EXPECT_EQ(pieces(tr, placeholder, false), pieces(en, placeholder, false)) << name << " " << key << ": " << tr;
                // The English of these two names the components of the older program; the
                // translations name ours.
                if (key != "MPW1" && key != "MPW4")
                    EXPECT_EQ(pieces(tr, number, true), pieces(en, number, true)) << name << " " << key << ": " << tr;
            }
        }
    }
}
