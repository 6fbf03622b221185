// Settings kept between runs: written and read back, the start-up check, damaged and unreadable
// files, and where the file lives.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "app/Settings.h"
#include "core/IniFile.h"

using namespace fw;
using namespace fwtest;

namespace {

// Binary mode keeps the \r\n endings exactly as given on every platform. The stream is a
// temporary, so the file is flushed and closed before the function returns and can be loaded at
// once. An existing file is replaced, but a missing folder is not created.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(Settings, EveryValueIsWrittenAndReadBack)
{
    TTempDir dir;
    const std::string file = dir.Path("framewright.ini");
    // The file exists before Save runs, with a section that is not among the values set below, so
    // saving has to merge into it rather than start afresh.
    WriteText(file, "[Developers]\r\nTranslator=1\r\n");
    TSettings s;
    s.SetBool("PromptOnError.Checked", true);
    s.SetInteger("ImageFilter.ItemIndex", 3);
    s.SetInteger("BFOTThreshold.Value", 42);
    s.Set("SaveLogFileDialog.FileName", "  /home/u/log file.rtf  ");
    s.Set("OpenAudioVideoFilesDialog.InitialDir", "/media/Vidéos");
    s.Set("InterfaceLanguageSelector.Text", "French");
    s.Languages = {"English", "German", "French", "Welsh"};
    ASSERT_TRUE(s.Save(file));

    TSettings r;
    ASSERT_EQ(r.Load(file), TSettingsFileState::Read);
    // Going through the definitions also covers the settings this test never sets, and a newly
    // defined key is checked without a change here.
    for (const TSettingDef& d : TSettings::Definitions())
        EXPECT_EQ(r.Value(d.Key), s.Value(d.Key)) << d.Key;
    EXPECT_TRUE(r.Bool("PromptOnError.Checked"));
    EXPECT_EQ(r.Integer("BFOTThreshold.Value"), 42);
    EXPECT_EQ(r.Value("SaveLogFileDialog.FileName"), "/home/u/log file.rtf");   // trimmed on writing
    EXPECT_EQ(r.Languages, s.Languages);
    // The file keeps the section the program never writes, and the kinds' text forms.
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Developers", "Translator", ""), "1");
    EXPECT_TRUE(r.TranslatorShown);
    // Nothing above sets this value, so its presence shows that Save writes defaults too.
    EXPECT_EQ(ini.ReadString("Settings", "UseDirectShowAudio.Checked", ""), "True");
    EXPECT_EQ(ini.ReadString("Settings.InterfaceLanguageSelector.Items", "Count", ""), "4");
    // Items are numbered from 0: with a Count of 4, Item3 is the last language.
    EXPECT_EQ(ini.ReadString("Settings.InterfaceLanguageSelector.Items", "Item3", ""), "Welsh");
    for (const auto& e : std::filesystem::directory_iterator(dir.Root()))
        EXPECT_EQ(e.path().filename(), "framewright.ini");   // no temporary file left behind
}

TEST(Settings, StartUpCheck)
{
    TTempDir dir;
    WriteText(dir.Path("English.lng"), "[Messages]\r\n");
    WriteText(dir.Path("German.lng"), "[Messages]\r\n");
    struct TCase {
        const char* name;
        const char* settings;
        bool passes;
    } cases[] = {
        {"defaults", "", true},
        {"language with its file", "InterfaceLanguageSelector.Text=German", true},
        {"language without its file", "InterfaceLanguageSelector.Text=Dutch", false},
        {"name of three letters", "InterfaceLanguageSelector.Text=Ger", false},
        {"frame rate item out of range", "FixedFrameRateIndicator.ItemIndex=7", false},
        {"no resize filter", "ImageFilter.ItemIndex=-1", false},
    };
    for (const TCase& c : cases) {
        const std::string file = dir.Path("s.ini");
        WriteText(file, std::string("[Settings]\r\n") + c.settings + "\r\n");
        TSettings s;
        ASSERT_EQ(s.Load(file), TSettingsFileState::Read) << c.name;
        EXPECT_EQ(s.PassesCheck(dir.Root().string()), c.passes) << c.name;
        if (!c.passes) {
            s.ApplyFactorySettings();
            EXPECT_TRUE(s.PassesCheck(dir.Root().string())) << c.name;
            EXPECT_EQ(s.Value("InterfaceLanguageSelector.Text"), "English");
            // The languages shipped, in the order the list offers them.
            EXPECT_EQ(s.Languages, (std::vector<std::string>{"English", "Dutch", "German", "French"})) << c.name;
        }
    }
}

TEST(Settings, DamagedOrUnreadableFilesGiveDefaults)
{
    TTempDir dir;
    const TSettings defaults;
    {
        TSettings s;
        EXPECT_EQ(s.Load(dir.Path("missing.ini")), TSettingsFileState::Missing);
    }
    {
        // Binary rubbish, as a crash of some other program might leave.
        std::string junk(4096, '\0');
        // A fixed pattern keeps the test repeatable. As 251 is prime and does not divide 7919,
        // each run of 251 bytes holds every value from 0 to 250 once, zeros and line ends
        // included: it starts 0, 138, 25.
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<char>((i * 7919) % 251);
        WriteText(dir.Path("junk.ini"), junk);
        TSettings s;
        EXPECT_EQ(s.Load(dir.Path("junk.ini")), TSettingsFileState::Damaged);
        for (const TSettingDef& d : TSettings::Definitions())
            EXPECT_EQ(s.Value(d.Key), defaults.Value(d.Key)) << d.Key;
    }
    {
        // A folder under the file's name exists but cannot be read as a file, which sets
        // Unreadable apart from Missing.
        std::filesystem::create_directory(dir.Path("folder.ini"));
        TSettings s;
        EXPECT_EQ(s.Load(dir.Path("folder.ini")), TSettingsFileState::Unreadable);
    }
    {
        // Values of the wrong kind keep the defaults; the rest is read.
        WriteText(dir.Path("mixed.ini"),
                  "[Settings]\r\nBFOTTest.Value=lots\r\nPromptOnError.Checked=perhaps\r\nBFOTAverage.Value=20\r\n");
        TSettings s;
        EXPECT_EQ(s.Load(dir.Path("mixed.ini")), TSettingsFileState::Read);
        EXPECT_EQ(s.Integer("BFOTTest.Value"), 30);
        EXPECT_FALSE(s.Bool("PromptOnError.Checked"));
        // This line follows the two bad ones, so it shows that a bad value does not end the
        // reading.
        EXPECT_EQ(s.Integer("BFOTAverage.Value"), 20);
    }
}

TEST(Settings, SaveIntoAnUnwritableFolderFailsWithoutDamage)
{
    TSettings s;
    // Linux lets nobody create folders under /proc, not even root, so the save fails whichever
    // user runs the test.
    EXPECT_FALSE(s.Save("/proc/framewright-test/framewright.ini"));
}

TEST(Settings, DataFolderIsTheProgramFolderWhenWritableElseTheConfigFolder)
{
    TTempDir dir;
    WriteText(dir.Path("English.lng"), "[Messages]\r\n");
    EXPECT_EQ(ProgramDataFolder(dir.Root().string()), dir.Root().string());
    const std::string config = dir.Path("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // An installed program (no language files beside it), and a folder that cannot be written to.
    const std::string folder = ProgramDataFolder(dir.Path("share"));
    EXPECT_EQ(ProgramDataFolder(dir.Path("read-only/bin")), folder);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(folder, config + "/framewright");
    // Nothing in the test creates this folder, so ProgramDataFolder must have done so; the
    // German.lng written into it below depends on that.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The shipped language files are copied there once; a user's edited file is kept.
    std::filesystem::create_directories(dir.Path("share"));
    WriteText(dir.Path("share/English.lng"), "[Messages]\r\nAEX=Error\r\n");
    WriteText(dir.Path("share/German.lng"), "[Messages]\r\nAEX=Fehler\r\n");
    WriteText(folder + "/German.lng", "[Messages]\r\nAEX=Mein Fehler\r\n");
    // Only German.lng is in the target by now, so English.lng has to be copied while the German
    // text must stay "Mein Fehler" and not become the shipped "Fehler".
    SeedLanguageFiles(dir.Path("share"), folder);
    EXPECT_TRUE(std::filesystem::exists(folder + "/English.lng"));
    EXPECT_EQ(TIniFile(folder + "/German.lng").ReadString("Messages", "AEX", ""), "Mein Fehler");
}

TEST(Settings, DataFolderWithoutHomeIsTheUsersOwnNeverASharedOne)
{
    // Started with an emptied environment (env -i, some service managers): the home folder comes
    // from the user database, not a fixed folder in /tmp that another user could have made first.
    TTempDir dir;
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    const std::string folder = ProgramDataFolder(dir.Path("installed/bin"));
    if (!savedHome.empty())
        setenv("HOME", savedHome.c_str(), 1);
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(folder, std::string(user->pw_dir) + "/.config/framewright");
}

TEST(Settings, IntegerForms)
{
    // Decimal only, with an optional sign; anything else falls back to the default (30).
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"42", 42},   {"-42", -42},  {"+42", 42},     {"  42", 42},         {"42x", 30},
        {"0x10", 30}, {"010", 10},   {"4 2", 30},     {"2147483647", 2147483647},
        {"2147483648", 30},          {"-2147483648", -2147483647 - 1},      {"", 30},
        {"+", 30},    {"1e2", 30},
    };
    for (const auto& c : cases) {
        TSettings s;
        s.Set("BFOTTest.Value", c.value);
        EXPECT_EQ(s.Integer("BFOTTest.Value"), c.expected) << c.value;
    }
}

// A box whose value counts only while another is ticked is offered only then.
TEST(Settings, DependentOptionsAreOfferedOnlyWhileTheirBoxIsTicked)
{
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        EXPECT_EQ(ChapterImageSizeOffered(ticked), ticked);
        EXPECT_EQ(FixedFrameRateOffered(ticked), ticked);
    }
    // The encoder's location counts only while jacket pictures are encoded.
    EXPECT_FALSE(EncoderPathOffered(0));
    EXPECT_TRUE(EncoderPathOffered(1));
}

// The Video Transcoder's values live in a section of their own; a file of an older version that
// kept them under "Settings" keeps the user's values, which move at the next save. A key no longer
// kept is read harmlessly and dropped.
TEST(Settings, TranscoderValuesMoveToTheirSectionAndRetiredKeysAreDropped)
{
    TTempDir dir;
    struct TCase {
        const char* what;
        const char* file;
        int bitRate;
        bool advanced;
    } cases[] = {
        {"own section", "[Settings]\r\nPromptOnError.Checked=True\r\n"
                        "[VideoTranscoder]\r\nMpeg2Bitrate.Value=7200\r\nMpeg2AdvancedSettings.Checked=True\r\n",
         7200, true},
        {"older version's place", "[Settings]\r\nPromptOnError.Checked=True\r\nMpeg2Bitrate.Value=4100\r\n"
                                  "Mpeg2AdvancedSettings.Checked=True\r\nOpenGOPForceEdit.Checked=True\r\n",
         4100, true},
        {"both places: the own section wins", "[Settings]\r\nPromptOnError.Checked=True\r\nMpeg2Bitrate.Value=4100\r\n"
                                              "[VideoTranscoder]\r\nMpeg2Bitrate.Value=8800\r\n",
         8800, false},
        {"neither: defaults", "[Settings]\r\nPromptOnError.Checked=True\r\n", 6000, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.Path("framewright.ini");
        WriteText(file, c.file);
        TSettings s;
        ASSERT_EQ(s.Load(file), TSettingsFileState::Read);
        EXPECT_EQ(s.Integer("Mpeg2Bitrate.Value"), c.bitRate);
        EXPECT_EQ(s.Bool("Mpeg2AdvancedSettings.Checked"), c.advanced);
        EXPECT_TRUE(s.Bool("PromptOnError.Checked"));
        EXPECT_EQ(s.Value("OpenGOPForceEdit.Checked"), "");
        ASSERT_TRUE(s.Save(file));

        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("VideoTranscoder", "Mpeg2Bitrate.Value", ""), std::to_string(c.bitRate));
        EXPECT_EQ(ini.ReadString("VideoTranscoder", "Mpeg2AdvancedSettings.Checked", ""), c.advanced ? "True" : "False");
        for (const char* gone : {"Mpeg2Bitrate.Value", "Mpeg2AdvancedSettings.Checked", "OpenGOPForceEdit.Checked"})
            EXPECT_FALSE(ini.ValueExists("Settings", gone)) << gone;
        EXPECT_EQ(ini.ReadString("Settings", "PromptOnError.Checked", ""), "True");
        TSettings again;
        ASSERT_EQ(again.Load(file), TSettingsFileState::Read);
        EXPECT_EQ(again.Integer("Mpeg2Bitrate.Value"), c.bitRate);
        EXPECT_EQ(again.Bool("Mpeg2AdvancedSettings.Checked"), c.advanced);
    }
}

// The recent projects and videos: most recent first, each name once, a few kept; written to the
// file and read back; names whose files are gone are not offered.
TEST(Settings, RecentFilesAreKeptMostRecentFirstAndMissingOnesDropped)
{
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::string added;
        std::vector<std::string> after;
    } cases[] = {
        {"into an empty list", {}, "/v/a.m2v", {"/v/a.m2v"}},
        {"a new one goes first", {"/v/a.m2v", "/v/b.m2v"}, "/v/c.m2v", {"/v/c.m2v", "/v/a.m2v", "/v/b.m2v"}},
        {"an old one moves to the front", {"/v/a.m2v", "/v/b.m2v", "/v/c.m2v"}, "/v/c.m2v",
         {"/v/c.m2v", "/v/a.m2v", "/v/b.m2v"}},
        {"nothing for no name", {"/v/a.m2v"}, "", {"/v/a.m2v"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list = c.before;
        TSettings::AddRecent(list, c.added);
        EXPECT_EQ(list, c.after) << c.what;
    }
    std::vector<std::string> full;
    for (size_t i = 0; i < TSettings::RecentLimit + 3; ++i)
        TSettings::AddRecent(full, "/v/" + std::to_string(i) + ".m2v");
    ASSERT_EQ(full.size(), TSettings::RecentLimit);
    EXPECT_EQ(full.front(), "/v/" + std::to_string(TSettings::RecentLimit + 2) + ".m2v");

    TTempDir dir;
    const std::string kept = dir.Path("kept.pjz"), gone = dir.Path("gone.pjz"), video = dir.Path("film.m2v");
    WriteText(kept, "x");
    WriteText(video, "x");
    TSettings s;
    s.RecentProjects = {kept, gone};
    s.RecentVideos = {video};
    const std::string file = dir.Path("framewright.ini");
    ASSERT_TRUE(s.Save(file));
    TSettings r;
    ASSERT_EQ(r.Load(file), TSettingsFileState::Read);
    EXPECT_EQ(r.RecentProjects, (std::vector<std::string>{kept, gone}));
    EXPECT_EQ(r.RecentVideos, std::vector<std::string>{video});
    TSettings::DropMissingRecent(r.RecentProjects);
    EXPECT_EQ(r.RecentProjects, std::vector<std::string>{kept});
}
