#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

using namespace fw;
using namespace fwtest;

namespace {

// Points the lookups at a language file for the test's lifetime.
class TLanguage {
public:
    explicit TLanguage(const std::string& file) { SetCurrentLanguageFile(file); }
    // Resetting in the destructor also covers a test that returns early from a failed ASSERT, so
    // the next test does not inherit the file.
    ~TLanguage() { SetCurrentLanguageFile(""); }
};

void WriteText(const std::string& path, const std::string& text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

} // namespace

TEST(MessageCatalogue, LookupFallsBackToTheDefaultOfTheCall)
{
    TTempDir dir;
    {
        TLanguage none("");
        EXPECT_EQ(Msg("ERR9"), "Can not initialise decoder");
    }
    {
        TLanguage missing(dir.Path("Missing.lng"));
        EXPECT_EQ(Msg("ERR9"), "Can not initialise decoder");
        EXPECT_EQ(MsgFormat("ERR7", "/x/a.m2v"), "File /x/a.m2v does not exist");
        // MPW7 has a default for each place: Display leaves the name bare, Engines puts it in
        // quotes.
        EXPECT_EQ(Msg("MPW7", MsgPlace::Display), "Unable to open file %s.");
        EXPECT_EQ(MsgFormat("MPW7", "a.m2v", MsgPlace::Engines), "Unable to open file \"a.m2v\".");
        EXPECT_EQ(Msg("AR1"), "");
    }
    {
        // A folder under the language file's name counts as having no texts, so the defaults
        // apply.
        std::filesystem::create_directory(dir.Path("Folder.lng"));
        TLanguage folder(dir.Path("Folder.lng"));
        EXPECT_EQ(Msg("YN1"), "Yes");
    }
}

TEST(MessageCatalogue, LanguageFileValues)
{
    TTempDir dir;
    const std::string file = dir.Path("Test.lng");
    WriteText(file, "[Language]\r\nERR10=not this one\r\n[messages]\r\nerr9=\r\n  MPW7 =  Kann %s nicht öffnen  \r\n"
                    "GEN9=Schicht\r\n");
    TLanguage lang(file);
    EXPECT_EQ(Msg("ERR9"), "");   // present but empty
    EXPECT_EQ(Msg("ERR10"), "Failed to open audio file");   // only in another section
    EXPECT_EQ(MsgFormat("MPW7", "a", MsgPlace::Display), "Kann a nicht öffnen");
    // A text from the language file serves every place asked here, so the difference between the
    // defaults of Display and Engines disappears.
    EXPECT_EQ(MsgFormat("MPW7", "a", MsgPlace::Engines), "Kann a nicht öffnen");
    EXPECT_EQ(Msg("GEN9"), "Schicht");
    // The file is read when it is chosen: an edit counts once it is chosen again.
    WriteText(file, "[Messages]\r\nGEN9=Couche\r\n");
    EXPECT_EQ(Msg("GEN9"), "Schicht");
    SetCurrentLanguageFile(file);
    EXPECT_EQ(Msg("GEN9"), "Couche");
    // The new file has no err9, so the default returns: choosing a file drops the texts of the one
    // before.
    EXPECT_EQ(Msg("ERR9"), "Can not initialise decoder");
    // Every "%s" of a format takes the argument; "%d" is left to the caller.
    WriteText(file, "[Messages]\r\nDM17=%s / %s / %d\r\n");
    SetCurrentLanguageFile(file);
    EXPECT_EQ(MsgFormat("DM17", "x"), "x / x / %d");
    EXPECT_EQ(FormatNumbers(Msg("DM16"), {2, 3}), "2 of 3 files demultiplexed.");
}

TEST(MessageCatalogue, TableIsConsistent)
{
    std::map<std::string, int> rows;
    std::set<std::string> seen;
    for (const TMessageDefault& m : MessageCatalogue()) {
        // The pair of key and place identifies a row; a key may repeat with another place.
        const std::string id = std::string(m.Key) + "/" + m.Place;
        EXPECT_TRUE(seen.insert(id).second) << "twice: " << id;
        ++rows[m.Key];
        // "DEL" is read as a format although its English text takes no argument.
        if (m.IsFormat && std::string(m.Key) != "DEL") {
            EXPECT_NE(std::string(m.Text).find("%s"), std::string::npos) << m.Key;
        }
    }
    // A key with several rows must name a place in each of them, and a key with one row must leave
    // it empty. This needs the complete counts, hence the second pass.
    for (const TMessageDefault& m : MessageCatalogue())
        EXPECT_EQ(rows[m.Key] > 1, std::string(m.Place) != "") << m.Key;
    // Keys are only ever added; a lost one shows up here.
    EXPECT_GE(rows.size(), 225u);
    EXPECT_EQ(DefaultMessage("warnuser21B"), "DVD: the first GOP of a title must be closed");
    EXPECT_EQ(DefaultMessage("GEN2", MsgPlace::ScrubBar), "Remaining:");
    EXPECT_EQ(DefaultMessage("PRG8", MsgPlace::Save), "No Files?");
    EXPECT_EQ(DefaultMessage("MP26", MsgPlace::AudioCut), "Error while writing file. Harddisk full?");
    EXPECT_EQ(DefaultMessage("WarnUser1"), "Attention:\r\n");
    EXPECT_EQ(DefaultMessage("NoSuchKey"), "");
    // The null pointer tells an unknown key from one whose default is empty, which DefaultMessage
    // cannot do.
    EXPECT_EQ(FindMessageDefault("NoSuchKey"), nullptr);
}

TEST(MessageCatalogue, ShippedEnglishFileMatchesTheDefaults)
{
    const std::string file = std::string(FW_BIN_DIR) + "/English.lng";
    ASSERT_TRUE(std::filesystem::exists(file));
    const Bytes bytes = ReadFile(file);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line end without CR at byte " << i;
        }
    }
    const TIniFile ini(file);
    std::map<std::string, int> rows;
    for (const TMessageDefault& m : MessageCatalogue())
        ++rows[m.Key];
    for (const TMessageDefault& m : MessageCatalogue()) {
        // The file should hold just the keys with one row and a non-empty text that fits on one
        // line. WarnUser1, "Attention:\r\n", is left out because an INI value cannot contain a
        // line end.
        const bool single = rows[m.Key] == 1 && std::string(m.Text) != "" && std::string(m.Text).find('\r') == std::string::npos;
        // Keys whose default depends on the place stay out, so each place keeps its own text.
        EXPECT_EQ(ini.ValueExists("Messages", m.Key), single) << m.Key;
        if (single) {
            EXPECT_EQ(ini.ReadString("Messages", m.Key, "?"), m.Text) << m.Key;
        }
    }
    // The opposite direction: a key in the file that the table does not know would be a leftover
    // or a misspelling.
    for (const std::string& key : ini.ReadSection("Messages"))
        EXPECT_NE(FindMessageDefault(key), nullptr) << key;
    EXPECT_EQ(ini.ReadInteger("Language.ProjectParametersGrid.Strings", "Count", 0), 25);
    // The leading blanks must survive reading, so the value has to be quoted in the file.
    EXPECT_EQ(ini.ReadString("Language.ProjectParametersGrid.Strings", "Item1", ""), "     Size");
}

// Every message the program asks for by a key of its own has a default in the catalogue, and so
// a line in each shipped language file; a key only in the code would show its English text to
// every user.
TEST(MessageCatalogue, EveryKeyTheCodeAsksForIsCatalogued)
{
    const std::regex call(R"re((?:MessageText|MessageFormat|MsgFormat|Msg)\(\s*"([A-Za-z][A-Za-z0-9_]*)"\s*[,)])re");
    std::set<std::string> missing;
    size_t found = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(FW_SOURCE_DIR) + "/src")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h")
            continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) {
            ++found;
            if (!FindMessageDefault((*m)[1].str()))
                missing.insert((*m)[1].str() + " in " + e.path().filename().string());
        }
    }
    EXPECT_GT(found, 0u);
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string list;
        for (const auto& k : missing)
            list += k + "\n";
        return list;
    }();
}
