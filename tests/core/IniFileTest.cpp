/*
 * Writes small INI and language files into a temporary folder, loads them through TIniFile or the
 * message lookups, and compares values, key lists and saved bytes. The TIniFile tests that change
 * something do so in memory, save with UpdateFile, then check the file's raw bytes or a freshly
 * loaded TIniFile. The Messages tests share one current language file, which
 * SetCurrentLanguageFile loads and later lookups answer from. They therefore end by choosing "" so
 * that the next test starts from the callers' defaults.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Messages.h"

using namespace fw;

TEST(IniFile, ProfileSemantics)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("English.lng");
    const std::string text = "; comment\r\n[Messages]\r\n  ERR9 =  Kan decoder niet starten  \r\nerr9=second\r\n"
                             "Empty=\r\nQuoted=\"  padded  \"\r\n\r\n[other]\r\nKey=1\r\n";
    fwtest::WriteFile(name, fwtest::Bytes(text.begin(), text.end()));
    TIniFile ini(name);
    EXPECT_TRUE(ini.Loaded());
    // Section and key match in any case, and the first of two equal keys wins, so err9=second is
    // not returned. The spaces around the key and the value are trimmed.
    EXPECT_EQ(ini.ReadString("messages", "Err9", "x"), "Kan decoder niet starten");
    // A key that is present but empty gives "", not the default; the default is for a missing key,
    // section or file.
    EXPECT_EQ(ini.ReadString("Messages", "Empty", "x"), "");
    EXPECT_EQ(ini.ReadString("Messages", "Quoted", "x"), "  padded  ");
    EXPECT_EQ(ini.ReadString("Messages", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("Nowhere", "ERR9", "x"), "x");
    EXPECT_EQ(ini.ReadInteger("OTHER", "key", 5), 1);
    // Unlike a lookup, the listing keeps both spellings of the repeated key, as written and in
    // file order.
    EXPECT_EQ(ini.ReadSection("Messages"), (std::vector<std::string>{"ERR9", "err9", "Empty", "Quoted"}));

    TIniFile missing(dir.Path("none.ini"));
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.ReadString("a", "b", "default"), "default");
}

TEST(IniFile, WritingKeepsOtherLinesAndUsesCrLf)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("settings.ini");
    const std::string text = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
    fwtest::WriteFile(name, fwtest::Bytes(text.begin(), text.end()));
    TIniFile ini(name);
    // Matches the line x=1 despite the case and replaces it in place, with the spelling of this
    // call: X=3.
    ini.WriteString("a", "X", "3");
    // A new key goes after the last key of its section, before the blank line; a new section goes
    // to the end of the file.
    ini.WriteString("A", "z", "4");
    ini.WriteString("C", "w", "5");
    ASSERT_TRUE(ini.UpdateFile());
    const auto bytes = fwtest::ReadFile(name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[A]\r\nX=3\r\nz=4\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=5\r\n");
}

// What is not a settings or language file is read as an empty one, quickly, and says why.
TEST(IniFile, RefusesWhatCannotBeAnIniFile)
{
    fwtest::TTempDir dir;
    const std::string fifo = dir.Path("pipe.lng");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang here instead
    // of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string longLine = "[Messages]\r\nERR9=" + std::string(70 * 1024, 'x') + "\r\n";
    fwtest::WriteFile(dir.Path("long.lng"), fwtest::Bytes(longLine.begin(), longLine.end()));
    {
        std::FILE* f = std::fopen(dir.Path("huge.lng").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Lengthens the empty file to 5,242,880 zero bytes without writing them. Nothing is
        // buffered in f, so going past it to the descriptor is harmless.
        ASSERT_EQ(::ftruncate(::fileno(f), 5 * 1024 * 1024), 0);
        std::fclose(f);
    }
    const struct {
        std::string Name;
        int Error;
    } cases[] = {
        {dir.Path("none.lng"), ENOENT}, {dir.Root().string(), EISDIR}, {fifo, EINVAL},
        {"/dev/zero", EINVAL},          {dir.Path("long.lng"), EFBIG}, {dir.Path("huge.lng"), EFBIG},
    };
    // LoadError holds an errno value for each refusal. /dev/zero has no end, so a reader that went
    // on to end of file would never return.
    for (const auto& c : cases) {
        TIniFile ini(c.Name);
        EXPECT_FALSE(ini.Loaded()) << c.Name;
        EXPECT_EQ(ini.LoadError(), c.Error) << c.Name;
        EXPECT_EQ(ini.ReadString("Messages", "ERR9", "default"), "default") << c.Name;
    }
}

// Saving goes through a new file moved into place: a link under the settings name is replaced.
TEST(IniFile, UpdateDoesNotWriteThroughALink)
{
    fwtest::TTempDir dir;
    const fwtest::Bytes precious{'k', 'e', 'e', 'p'};
    fwtest::WriteFile(dir.Path("precious"), precious);
    ASSERT_EQ(::symlink(dir.Path("precious").c_str(), dir.Path("fw.ini").c_str()), 0);
    TIniFile ini(dir.Path("fw.ini"));
    ini.WriteString("Options", "Key", "1");
    ASSERT_TRUE(ini.UpdateFile());
    // Opening fw.ini for writing would have followed the link and overwritten these four bytes.
    EXPECT_EQ(fwtest::ReadFile(dir.Path("precious")), precious);
    EXPECT_EQ(TIniFile(dir.Path("fw.ini")).ReadString("Options", "Key", ""), "1");
}

TEST(Messages, LookupByKeyWithTheCallersDefault)
{
    fwtest::TTempDir dir;
    SetCurrentLanguageFile("");
    EXPECT_EQ(MessageText("ERR9", "Can not initialise decoder"), "Can not initialise decoder");
    SetCurrentLanguageFile(dir.Path("Missing.lng"));
    EXPECT_EQ(MessageText("ERR9", "Can not initialise decoder"), "Can not initialise decoder");

    const std::string name = dir.Path("Test.lng");
    const std::string text = "[Messages]\r\nerr9=\r\nmpw7=Kan %s niet openen\r\n";
    fwtest::WriteFile(name, fwtest::Bytes(text.begin(), text.end()));
    SetCurrentLanguageFile(name);
    // The file's empty err9 counts as a translation and beats the default. DM17 below is not in
    // the file, so there the caller's default serves as the format.
    EXPECT_EQ(MessageText("ERR9", "Can not initialise decoder"), "");
    EXPECT_EQ(MessageFormat("MPW7", "a.m2v", "Unable to open file %s."), "Kan a.m2v niet openen");
    EXPECT_EQ(MessageFormat("DM17", "x.vob", "%s is not a Program Stream File"), "x.vob is not a Program Stream File");
    EXPECT_EQ(FormatNumbers("%d of %d files demultiplexed.", {2, 3}), "2 of 3 files demultiplexed.");
    // The choice outlives this test and its temporary folder, so it is undone here.
    SetCurrentLanguageFile("");
}

TEST(Messages, TheLanguageFileIsReadWhenChosenNotOnEveryLookup)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("Test.lng");
    auto write = [&](const std::string& text) {
        const std::string all = "[Messages]\r\nERR9=" + text + "\r\n";
        fwtest::WriteFile(name, fwtest::Bytes(all.begin(), all.end()));
    };
    write("Eins");
    SetCurrentLanguageFile(name);
    EXPECT_EQ(MessageText("ERR9", "x"), "Eins");
    // Edited or even removed behind the program's back: the texts read when it was chosen stay.
    write("Zwei");
    EXPECT_EQ(MessageText("ERR9", "x"), "Eins");
    std::filesystem::remove(name);
    EXPECT_EQ(MessageText("ERR9", "x"), "Eins");
    // Choosing it again reads it again.
    write("Drei");
    SetCurrentLanguageFile(name);
    EXPECT_EQ(MessageText("ERR9", "x"), "Drei");
    SetCurrentLanguageFile("");
    EXPECT_EQ(MessageText("ERR9", "x"), "x");
}

TEST(IniFile, ByteOrderMarksInFrontAreNotPartOfTheFirstSection)
{
    // Editors write the mark once; one that saved a marked file as marked text writes it twice.
    const std::string mark = "\xEF\xBB\xBF";
    for (int marks = 0; marks <= 3; ++marks) {
        SCOPED_TRACE(std::to_string(marks) + " mark(s)");
        fwtest::TTempDir dir;
        const std::string name = dir.Path("German.lng");
        std::string text;
        for (int k = 0; k < marks; ++k)
            text += mark;
        // The literal is split before the last "e" because a hex escape takes every hex digit
        // after it: \x9Fe would be one value too large for a char.
        text += "[Messages]\r\nDM1=Demultiplexen\r\nGEN3=Gr\xC3\xB6\xC3\x9F" "e\r\n";
        fwtest::WriteFile(name, fwtest::Bytes(text.begin(), text.end()));
        TIniFile ini(name);
        EXPECT_TRUE(ini.SectionExists("Messages"));
        EXPECT_EQ(ini.ReadString("Messages", "GEN3", ""), "Größe");
        ini.WriteInteger("Messages", "DM1", 12);
        ASSERT_TRUE(ini.UpdateFile());
        const TIniFile again(name);
        EXPECT_EQ(again.ReadInteger("Messages", "DM1", 0), 12);
        // Were a mark taken as part of the section name, [Messages] would not be found and the
        // write would add a second one. The count of 2 is DM1 and GEN3.
        EXPECT_EQ(again.ReadSection("Messages").size(), 2u) << "one section, each key once";
    }
}

TEST(IniFile, IntegerForms)
{
    // The forms an integer value is read in: C's, with the whole value the number; anything else
    // gives the default. Quotes keep the spaces the reader would otherwise trim.
    fwtest::TTempDir dir;
    const std::string name = dir.Path("forms.ini");
    // -999 is the default passed below, so it marks a refused value. A leading 0 means octal: 010
    // gives 8, and 08 is refused because 8 is no octal digit. Quoted spaces are accepted before
    // the number but not after it. The lowest int is written as a subtraction because 2147483648
    // does not fit an int.
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},          {"-42", -42},        {"+42", 42},         {"\"  42\"", 42},
        {"\"42  \"", -999},  {"42abc", -999},     {"4 2", -999},       {"0x1F", 31},
        {"-0x10", -16},      {"010", 8},          {"08", -999},        {"0x", -999},
        {"1.5", -999},       {"+", -999},         {"2147483647", 2147483647},
        {"2147483648", -999}, {"-2147483648", -2147483647 - 1},       {"-2147483649", -999},
        {"", -999},
    };
    std::string text = "[Values]\r\n";
    // Each value is stored under its index, k0, k1 and so on, so the loop that reads them back
    // must use the same order.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
    fwtest::WriteFile(name, fwtest::Bytes(text.begin(), text.end()));
    const TIniFile ini(name);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("Values", "k" + std::to_string(i), -999), cases[i].expected) << cases[i].value;
    EXPECT_EQ(ini.ReadInteger("Values", "missing", -999), -999);
}
