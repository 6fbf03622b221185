// The bytes of users' text files as framewright-cli reads them: SRT files through `subtitles`
// (imported and written again) and language files through `info --language`. A file is read by
// what it holds as a whole; a stray byte in a UTF-8 file is read as its Windows-1252 letter and
// said on standard error, and the UTF-8 around it is kept.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace fwtest;

namespace {

std::string Cli(const std::string& args, int* status, std::string* err)
{
    TTempDir errDir;
    const std::string errFile = errDir.Path("err.txt");
    const std::string out = Run(Quote(CliPath()) + " " + args + " 2>" + Quote(errFile), status);
    const Bytes bytes = ReadFile(errFile);
    err->assign(bytes.begin(), bytes.end());
    return out;
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteFile(path, Bytes(text.begin(), text.end()));
}

std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Eight seconds of DVD video as an elementary stream.
std::string Video(const TTempDir& dir)
{
    const std::string m2v = MakeFixture("text-encoding.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 8 "
                                                             "-c:v mpeg2video -g 12 -bf 2 -an -f mpeg2video");
    const std::string video = dir.Path("film.m2v");
    std::filesystem::copy_file(m2v, video);
    return video;
}

const char* const Bom = "\xEF\xBB\xBF";

std::string Stray(const std::string& file, int line)
{
    return "framewright-cli: " + file + ": 1 byte(s) that are not UTF-8 were read as Windows-1252 characters (the first on line " +
           std::to_string(line) + ").\n";
}

} // namespace

TEST(CliTextEncoding, SubtitleFilesKeepTheirLettersThroughImportAndExport)
{
    TTempDir dir;
    const std::string video = Video(dir);
    const std::string srt = dir.Path("film_SubLang_1.srt");
    const std::string head = "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
    const std::string tail = "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nfin\r\n\r\n";
    struct TCase {
        const char* What;
        std::string Bytes;      // the entry's text lines as the file holds them
        std::string Text;       // as read, UTF-8
        std::string Note;       // on standard error
    };
    const TCase cases[] = {
        {"French UTF-8 with one Windows-1252 apostrophe", "D\xC3\xA9j\xC3\xA0 l\x92\xC3\xA9t\xC3\xA9 \xC3\xA0 l'h\xC3\xB4tel",
         "Déjà l’été à l'hôtel", Stray(srt, 3)},
        {"German UTF-8 with one Windows-1252 sharp s on the second line",
         "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\nStra\xDF" "e der \xC3\x84pfel", "Grüße aus Köln\r\nStraße der Äpfel",
         Stray(srt, 4)},
        {"UTF-8 with a byte-order mark and one stray byte", std::string(Bom) + "Na\xC3\xAFve \x80 caf\xC3\xA9",
         "Naïve € café", Stray(srt, 3)},
        {"French Windows-1252", "Ils sont arriv\xE9s \xE0 l'h\xF4tel \x96 \xE9t\xE9", "Ils sont arrivés à l'hôtel – été", ""},
        // DF 93 ("ß“") happens to be a valid UTF-8 pair; the rest of the file says Windows-1252.
        {"German Windows-1252 with a pair that looks like UTF-8", "\x84" "Fu\xDF\x93 und \xC4rger \xFC" "ber \xD6l",
         "„Fuß“ und Ärger über Öl",
         "framewright-cli: " + srt + " is read as Windows-1252 text: 1 letter(s) that look like UTF-8 were read as two "
                                     "or more characters each (the first on line 3).\n"},
        {"UTF-8 with a byte-order mark", std::string(Bom) + "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Größe €", ""},
        {"UTF-8", "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D", "“Café”", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A byte-order mark goes first in the file.
        const bool marked = c.Bytes.rfind(Bom, 0) == 0;
        WriteText(srt, (marked ? std::string(Bom) : "") + head + c.Bytes.substr(marked ? 3 : 0) + tail);
        const std::string base = dir.Path("out");
        int status = -1;
        std::string err;
        const std::string out =
            Cli("subtitles " + Quote(video) + " --import " + Quote(srt) + " -o " + Quote(base) + " -y", &status, &err);
        ASSERT_EQ(status, 0) << out << err;
        EXPECT_EQ(err, c.Note);
        // Written back as UTF-8 with the letters the user wrote.
        EXPECT_EQ(ReadText(base + "_SubLang_1.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + c.Text +
                                                         "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nfin\r\n\r\n");
    }
}

TEST(CliTextEncoding, LanguageFilesKeepTheirLetters)
{
    TTempDir dir;
    const std::string video = Video(dir);
    const std::string lng = dir.Path("Test.lng");
    const std::string section = "[Language.ProjectParametersGrid.Strings]\r\n";
    struct TCase {
        const char* What;
        std::string Bytes;
        std::string Label;   // the first label of the parameters, as shown
        std::string Note;
    };
    const TCase cases[] = {
        {"French UTF-8 with one Windows-1252 dash", section + "Item0=Vid\xC3\xA9o \x96 fichier\r\nItem1=Taille d\xC3\xA9" "finie\r\n",
         "Vidéo – fichier", Stray(lng, 2)},
        {"German Windows-1252", section + "Item0=Bild f\xFCr \xC4nderungen\r\n", "Bild für Änderungen", ""},
        {"UTF-8 with a byte-order mark", std::string(Bom) + section + "Item0=Gr\xC3\xB6\xC3\x9F" "e\r\n", "Größe", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteText(lng, c.Bytes);
        int status = -1;
        std::string err;
        const std::string out = Cli("info --language " + Quote(lng) + " " + Quote(video), &status, &err);
        ASSERT_EQ(status, 0) << out << err;
        EXPECT_NE(out.find(c.Label + " = film.m2v\n"), std::string::npos) << out;
        EXPECT_EQ(err, c.Note);
    }
}
