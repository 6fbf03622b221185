/*
 * Checks how subtitles are written as SRT text and read back, from the exact bytes of an entry to
 * whole files in two languages. Most tests mark subtitles in a rig or write a file by hand, import
 * it through the subtitle table, and then look at the rows, the shared marker table, the message
 * boxes and the log. Opening the rig first puts the chapter at frame 0 into the marker table,
 * where it can block an entry. Importing one file of a language pair also reads its companion, so
 * files of a pair have to be in place before the import. The last two tests hand saved files to
 * ffprobe and spumux to see that other programs read them as intended.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MarkerRig.h"
#include "TestSupport.h"
#include "core/MessageCatalogue.h"
#include "markers/SrtFile.h"
#include "markers/TextFile.h"

using namespace fw;
using namespace fwtest;

namespace {

// Writes the bytes untouched, so the tests can mix line endings, byte-order marks and bytes that
// are not UTF-8. The file is closed when the statement ends and can be imported right away.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a row directly, without the marker table or the checks made when a subtitle is marked in
// a rig, so any frames and blank texts can be given to the writer.
TSubTitleRow Row(int32_t s, int32_t e, const std::string& t1, const std::string& t2 = "")
{
    TSubTitleRow r;
    r.FrameStart = s;
    r.FrameEnd = e;
    r.TextLanguage1 = t1;
    r.TextLanguage2 = t2;
    return r;
}

} // namespace

TEST(SrtFile, WrittenLayout)
{
    const std::vector<TSubTitleRow> rows = {Row(100, 149, "one", "un"), Row(200, 260, "two\r\nlines", " \t "),
                                            Row(300, 310, "", "trois")};
    // Frame 149 is 5 seconds and 24 frames, and 24 x 40 ms gives 960. The third row has no text in
    // language 1 and is left out.
    EXPECT_EQ(SrtText(rows, 1, 25.0),
              "1\r\n00:00:04,000 --> 00:00:05,960\r\none\r\n\r\n"
              "2\r\n00:00:08,000 --> 00:00:10,400\r\ntwo\r\nlines\r\n\r\n");
    // Rows without a text in language 2 take no number.
    EXPECT_EQ(SrtText(rows, 2, 25.0),
              "1\r\n00:00:04,000 --> 00:00:05,960\r\nun\r\n\r\n"
              "2\r\n00:00:12,000 --> 00:00:12,400\r\ntrois\r\n\r\n");
    // At 29.97 the frames part counts 33 ms a frame: 59 frames are 1 second of 30 frames and 29 x
    // 33 = 957 ms. The substring skips the number line, which is three characters with its CR LF.
    EXPECT_EQ(SrtText({Row(59, 70, "x")}, 1, 29.97).substr(3, 12), "00:00:01,957");
    // A text of blanks counts as no text, and with no entry left the result is empty, without even
    // a line break.
    EXPECT_EQ(SrtText({Row(1, 2, " ")}, 1, 25.0), "");

    EXPECT_EQ(DefaultSrtName("/v/film.m2v", 1), "/v/film_SubLang_1.srt");
    EXPECT_EQ(DefaultSrtName("/v/film.m2v", 2), "/v/film_SubLang_2.srt");
    // A companion exists for names that end in exactly _1.srt or _2.srt, in lower case, and the
    // digit is swapped. Any other name yields an empty string, meaning that the file stands alone.
    const std::pair<const char*, const char*> companions[] = {
        {"/v/film_SubLang_1.srt", "/v/film_SubLang_2.srt"},
        {"/v/film_SubLang_2.srt", "/v/film_SubLang_1.srt"},
        {"/v/a_1.srt", "/v/a_2.srt"},
        {"/v/film_3.srt", ""},
        {"/v/film_1.SRT", ""},
        {"/v/film_1.srt.bak", ""},
    };
    for (const auto& [name, companion] : companions)
        EXPECT_EQ(CompanionSrtName(name), companion) << name;
}

TEST(SrtFile, WrittenAndReadBackIsTheSameTable)
{
    for (double fps : {25.0, 29.97, 30.0, 23.976, 24.0}) {
        TTempDir dir;
        TMarkerRig rig(3000, 12, fps);
        rig.Open();
        // The four subtitles cover a line break, a missing second text, characters beyond ASCII, a
        // text of the full 80 characters and an entry that exists in language 2 alone. None may
        // overlap another, or marking it would be refused.
        ASSERT_TRUE(rig.Subtitle(59, 100, "first\r\nsecond line", "premier"));
        ASSERT_TRUE(rig.Subtitle(110, 113, "caf\xC3\xA9 \xE2\x82\xAC", ""));
        ASSERT_TRUE(rig.Subtitle(1000, 1799, std::string(80, 'x'), "dernier"));
        ASSERT_TRUE(rig.Subtitle(2000, 2001, "", "only in language 2"));
        const std::string video = dir.Path("film.m2v");
        EXPECT_TRUE(rig.Subs.SaveSubtitleFile(1, DefaultSrtName(video, 1)));
        // The corrected extension matters for the import below: with .txt the file would not be
        // found as the companion of the first one.
        EXPECT_TRUE(rig.Subs.SaveSubtitleFile(2, dir.Path("film_SubLang_2.txt")));   // the extension becomes .srt
        EXPECT_EQ(rig.Subs.SaveState, SubtitlesBothSaved);

        TMarkerRig back(3000, 12, fps);
        back.Open();
        // Naming the first file is enough to read both. The subtitle at 1000 is entry 3 in
        // language 1 but entry 2 in language 2, because rows without a text take no number, so the
        // texts must be paired by their time lines and not by their numbers.
        const TSubtitleImport r = back.Subs.ImportSubtitleFile(DefaultSrtName(video, 1));
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Companion, DefaultSrtName(video, 2));
        // The fourth row comes from the companion alone, as the file of language 1 has just three
        // entries.
        ASSERT_EQ(back.Subs.RowCount(), 4) << fps;
        for (int k = 0; k < 4; ++k) {
            const TSubTitleRow& a = rig.Subs.Rows()[static_cast<size_t>(k)];
            const TSubTitleRow& b = back.Subs.Rows()[static_cast<size_t>(k)];
            EXPECT_EQ(b.FrameStart, a.FrameStart) << fps;
            EXPECT_EQ(b.FrameEnd, a.FrameEnd) << fps;
            EXPECT_EQ(b.TextLanguage1, a.TextLanguage1) << fps;
            EXPECT_EQ(b.TextLanguage2, a.TextLanguage2) << fps;
            // An imported subtitle must claim its frames in the marker table just like one marked
            // by hand, or a chapter could be placed on top of it.
            EXPECT_TRUE(back.Markers.RowAt(a.FrameStart) && back.Markers.RowAt(a.FrameEnd));
        }
        EXPECT_EQ(back.Subs.SaveState, SubtitlesSaved);
        EXPECT_GT(back.ProjectChanges, 0);
    }
    // The display texts of read subtitles: 00:00:01,520 at 25 frames per second.
    EXPECT_EQ(SrtDisplayTime("00:00:01,520", 25.0), "0:00:01,13");
}

TEST(SrtFile, EveryFrameIsWrittenAsATimeThatReadsBackAsThatFrame)
{
    // At fractional rates the time code's form of some frames is no SRT time (a frames part of 24
    // at 23.976 is 1008 ms) or reads back as the frame before (at 29.97, frame 1499 is 50 s and
    // half a frame, and the half goes to the even neighbour): those are written in milliseconds.
    for (double fps : {23.976, 24.0, 25.0, 29.97, 30.0}) {
        std::vector<TSubTitleRow> rows;
        // Rows start at every second frame and end one frame later, so below 100000 each frame is
        // tested once, as a start or as an end. Above that, steps of 997 sample the range up to
        // three hours at 30 frames per second.
        for (int32_t frame = 0; frame < 3 * 3600 * 30; frame += frame < 100000 ? 2 : 997)
            rows.push_back(Row(frame, frame + 1, "x"));
        const std::vector<std::string> lines = SplitLines(SrtText(rows, 1, fps));
        // Each entry takes four lines: number, times, text and a blank one. The line break at the
        // very end must not count as a further line, or the indexing below would not match.
        ASSERT_EQ(lines.size(), 4 * rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            const std::string& line = lines[4 * k + 1];
            // Two times of 12 characters and the 5 characters of the arrow with its spaces make
            // 29, so the end time starts at position 17. A milliseconds part of four digits would
            // show up here.
            ASSERT_EQ(line.size(), 29u) << fps << " fps: " << line;
            ASSERT_EQ(TimeCodeToFrames(ParseTimeCode(line.substr(0, 12)), fps), rows[k].FrameStart) << fps << " fps: " << line;
            ASSERT_EQ(TimeCodeToFrames(ParseTimeCode(line.substr(17)), fps), rows[k].FrameEnd) << fps << " fps: " << line;
        }
    }
    TMarkerRig rig(3000, 12, 23.976);
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(96, 1918, "jusqu'\xC3\xA0 la fin"));
    const std::string text = SrtText(rig.Subs.Rows(), 1, 23.976);
    // 4 s x 23.976 is 95.904, which rounds to frame 96, so the plain form serves for the start.
    // The end is given in milliseconds: 1918 / 23.976 = 79.9967 s, hence 1:19,997.
    EXPECT_EQ(text, "1\r\n00:00:04,000 --> 00:01:19,997\r\njusqu'\xC3\xA0 la fin\r\n\r\n");
    TTempDir dir;
    WriteText(dir.Path("film.srt"), text);
    TMarkerRig back(3000, 12, 23.976);
    back.Open();
    const TSubtitleImport r = back.Subs.ImportSubtitleFile(dir.Path("film.srt"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(back.Subs.RowCount(), 1);
    EXPECT_EQ(back.Subs.Rows()[0].FrameStart, 96);
    EXPECT_EQ(back.Subs.Rows()[0].FrameEnd, 1918);
}

TEST(SrtFile, StrayBytesAreSaidInTheLogForBothFilesOfAPair)
{
    TTempDir dir;
    // Language 1 in UTF-8 with a Windows-1252 dash; language 2 clean; then the other way round.
    const std::string one = dir.Path("film_SubLang_1.srt");
    const std::string two = dir.Path("film_SubLang_2.srt");
    // Both files share the same time line, since texts are joined into one row when their times
    // agree.
    const std::string times = "1\r\n00:00:04,000 --> 00:00:05,960\r\n";
    for (const bool strayInFirst : {true, false}) {
        SCOPED_TRACE(strayInFirst ? "stray byte in language 1" : "stray byte in language 2");
        // The line mixes valid UTF-8 letters with the single byte 0x96. That byte alone may be
        // converted, to an en dash, while the letters around it must survive, so the file cannot
        // be decoded as Windows-1252 as a whole.
        const std::string stray = "Voil\xC3\xA0 \x96 c'est l'\xC3\xA9t\xC3\xA9\r\n\r\n";
        const std::string clean = "So ist's \xE2\x80\x93 Sommer\r\n\r\n";
        WriteText(one, times + (strayInFirst ? stray : clean));
        WriteText(two, times + (strayInFirst ? clean : stray));
        TMarkerRig rig;
        rig.Open();
        // Drops whatever was logged before, so that the first line left comes from the import.
        rig.Log.Lines.clear();
        const TSubtitleImport r = rig.Subs.ImportSubtitleFile(one);
        ASSERT_TRUE(r.Ok) << r.Error;
        const std::string note = (strayInFirst ? one : two) +
                                 ": 1 byte(s) that are not UTF-8 were read as Windows-1252 characters (the first on line 3).";
        // Exactly one note is expected, so the file without stray bytes must add none of its own.
        EXPECT_EQ(r.Notes, std::vector<std::string>{note});
        ASSERT_FALSE(rig.Log.Lines.empty());
        EXPECT_EQ(rig.Log.Lines.front(), note);
        ASSERT_EQ(rig.Subs.RowCount(), 1);
        EXPECT_EQ(strayInFirst ? rig.Subs.Rows()[0].TextLanguage1 : rig.Subs.Rows()[0].TextLanguage2,
                  "Voilà – c'est l'été");
    }
}

TEST(SrtFile, LanguagePairsAndEncodings)
{
    TTempDir dir;
    // The chosen file fills language 1 whichever number it carries.
    WriteText(dir.Path("film_SubLang_1.srt"), "1\r\n00:00:04,000 --> 00:00:05,960\r\nhello\r\n\r\n"
                                              "2\r\n00:00:08,000 --> 00:00:09,000\r\nagain\r\n\r\n"
                                              "3\r\n00:00:12,000 --> 00:00:13,000\r\nlast\r\n\r\n");
    // The second language: UTF-8 with a byte-order mark, LF only, one time line differs.
    WriteText(dir.Path("film_SubLang_2.srt"), "\xEF\xBB\xBF" "1\n00:00:04,000 --> 00:00:05,960\nhall\xC3\xB6\n\n"
                                              "2\n00:00:08,000 --> 00:00:09,040\nnoch mal\n");
    TMarkerRig rig;
    rig.Open();
    // The file with number 2 is chosen, so its texts go to language 1 and those of
    // film_SubLang_1.srt to language 2.
    const TSubtitleImport r = rig.Subs.ImportSubtitleFile(dir.Path("film_SubLang_2.srt"));
    ASSERT_TRUE(r.Ok) << r.Error;
    // The differently timed entry gives no second text; the entry only the companion holds keeps
    // its text in language 2.
    ASSERT_EQ(rig.Subs.RowCount(), 3);
    EXPECT_EQ(rig.Subs.Rows()[0].TextLanguage1, "hall\xC3\xB6");
    EXPECT_EQ(rig.Subs.Rows()[0].TextLanguage2, "hello");
    EXPECT_EQ(rig.Subs.Rows()[1].TextLanguage1, "noch mal");
    EXPECT_EQ(rig.Subs.Rows()[1].TextLanguage2, "") << "time lines differ";
    EXPECT_EQ(rig.Subs.Rows()[2].TextLanguage1, "");
    EXPECT_EQ(rig.Subs.Rows()[2].TextLanguage2, "last");
    // The companion's "again" found no entry with its times and was dropped, but that does not
    // count as a skipped entry. Its start lies on the row of the chosen file.
    EXPECT_EQ(r.Skipped, 0);

    TMarkerRig other;
    other.Open();
    // The same pair opened from the other side: the chosen file now holds all three entries, and
    // the second and third get no text in language 2.
    ASSERT_TRUE(other.Subs.ImportSubtitleFile(dir.Path("film_SubLang_1.srt")).Ok);
    ASSERT_EQ(other.Subs.RowCount(), 3);
    EXPECT_EQ(other.Subs.Rows()[0].TextLanguage2, "hall\xC3\xB6");
    EXPECT_EQ(other.Subs.Rows()[2].TextLanguage2, "") << "beyond the companion's entries";

    // Bytes that are not UTF-8 are read as Windows-1252; three text lines are read as they stand.
    WriteText(dir.Path("old.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\ncaf\xE9 \x80\r\n\x93quoted\x94\r\nthird\r\n\r\n");
    TMarkerRig latin;
    latin.Open();
    ASSERT_TRUE(latin.Subs.ImportSubtitleFile(dir.Path("old.srt")).Ok);
    ASSERT_EQ(latin.Subs.RowCount(), 1);
    // 0xE9 becomes é, 0x80 the euro sign, and 0x93 and 0x94 the curly quotes. The three lines are
    // joined by CR LF, whatever their number.
    EXPECT_EQ(latin.Subs.Rows()[0].TextLanguage1,
              "caf\xC3\xA9 \xE2\x82\xAC\r\n\xE2\x80\x9Cquoted\xE2\x80\x9D\r\nthird");
    EXPECT_EQ(latin.Subs.Rows()[0].FrameStart, 25);
    EXPECT_EQ(latin.Subs.Rows()[0].FrameEnd, 50);

    // An entry without the blank line before the next number is still read right.
    WriteText(dir.Path("tight.srt"), "1\n00:00:01,000 --> 00:00:02,000\nfirst\nsecond\n2\n00:00:03,000 --> 00:00:04,000\n"
                                     "12 apples\n3\n00:00:05,000 --> 00:00:06,000\nlast");
    TMarkerRig tight;
    tight.Open();
    ASSERT_TRUE(tight.Subs.ImportSubtitleFile(dir.Path("tight.srt")).Ok);
    ASSERT_EQ(tight.Subs.RowCount(), 3);
    // The bare "2" is followed by a time line and so opens the next entry, where it could have
    // been taken for a third line of text. "12 apples" starts with digits too, but remains text.
    EXPECT_EQ(tight.Subs.Rows()[0].TextLanguage1, "first\r\nsecond");
    EXPECT_EQ(tight.Subs.Rows()[1].TextLanguage1, "12 apples");
    // The last entry ends with the file, without any line break, and is still kept.
    EXPECT_EQ(tight.Subs.Rows()[2].TextLanguage1, "last");
    EXPECT_EQ(tight.Subs.Rows()[2].FrameStart, 125);
}

TEST(SrtFile, FilesThatDoNotFitAreRefusedWithTheirLine)
{
    const std::string good = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfine\r\n\r\n";
    struct TCase {
        std::string text;
        const char* key;
        int line;
    };
    // SrtErr1 stands for the number line, SrtErr2 for the time line, SrtErr3 for a text over 80
    // characters and SrtErr4 for an end before its start. Two lines of 40 are refused because the
    // line break between them counts as well. A file that stops after the number is blamed on the
    // line where the times should be. A time line in the middle of a text counts as an entry
    // without its number, as in the last case.
    const TCase cases[] = {
        {good + "2\r\n00:00:03,000 -> 00:00:04,000\r\nx\r\n", "SrtErr2", 6},
        {good + "2\r\n00:00:03,000 --> 0:00:04,000\r\nx\r\n", "SrtErr2", 6},
        {good + "2\r\n00:00:03,000 --> 00:61:04,000\r\nx\r\n", "SrtErr2", 6},
        {good + "two\r\n00:00:03,000 --> 00:00:04,000\r\nx\r\n", "SrtErr1", 5},
        {good + "2\r\n00:00:03,000 --> 00:00:04,000\r\n" + std::string(81, 'y') + "\r\n", "SrtErr3", 7},
        {good + "2\r\n00:00:03,000 --> 00:00:04,000\r\n" + std::string(40, 'y') + "\r\n" + std::string(40, 'z') + "\r\n",
         "SrtErr3", 7},
        {good + "2\r\n00:00:05,000 --> 00:00:04,000\r\nx\r\n", "SrtErr4", 6},
        {good + "2\r\n", "SrtErr2", 6},
        {good + "00:00:03,000 --> 00:00:04,000\r\nx\r\n", "SrtErr1", 5},
        {"1\r\n00:00:01,000 --> 00:00:02,000\r\nfine\r\n00:00:03,000 --> 00:00:04,000\r\nx\r\n", "SrtErr1", 4},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        WriteText(dir.Path("bad.srt"), c.text);
        TMarkerRig rig;
        rig.Open();
        // Opening the rig may have reported changes already, so the count starts anew and the zero
        // below speaks for the import alone.
        rig.ProjectChanges = 0;
        const TSubtitleImport r = rig.Subs.ImportSubtitleFile(dir.Path("bad.srt"));
        EXPECT_FALSE(r.Ok) << c.text;
        // The error joins a general sentence with one that gives the reason and the line.
        EXPECT_NE(r.Error.find(DefaultMessage("SubErr11")), std::string::npos);
        EXPECT_NE(r.Error.find(MsgFormat(c.key, std::to_string(c.line))), std::string::npos) << r.Error;
        EXPECT_EQ(rig.Subs.RowCount(), 0) << "nothing of a refused file remains";
        EXPECT_EQ(rig.Markers.RowCount(), 1) << "only the chapter";
        EXPECT_EQ(rig.ProjectChanges, 0);
        // The whole refusal is told in one box, not one for each part of the message.
        ASSERT_EQ(rig.Prompt.Boxes.size(), 1u);
    }
}

TEST(SrtFile, EntriesCollidingWithMarkersAreSkippedAndCounted)
{
    TTempDir dir;
    WriteText(dir.Path("c.srt"), "1\r\n00:00:00,000 --> 00:00:01,000\r\nover the chapter\r\n\r\n"
                                 "2\r\n00:00:04,000 --> 00:00:06,000\r\nkept\r\n\r\n"
                                 "3\r\n00:00:05,000 --> 00:00:07,000\r\nreaches into 2\r\n\r\n"
                                 "4\r\n00:00:03,000 --> 00:00:08,000\r\nholds the start of 2\r\n\r\n"
                                 "5\r\n00:00:20,000 --> 00:00:21,000\r\nkept too\r\n\r\n"
                                 "6\r\n00:01:59,000 --> 00:02:01,000\r\npast the end\r\n\r\n"
                                 "7\r\n99:00:00,000 --> 99:59:59,999\r\nfar past the end\r\n\r\n");
    TMarkerRig rig;
    rig.Open();
    const TSubtitleImport r = rig.Subs.ImportSubtitleFile(dir.Path("c.srt"));
    ASSERT_TRUE(r.Ok);
    // At 25 frames per second the entries are 0-25, 100-150, 125-175, 75-200 and 500-525. The
    // first hits the chapter at 0, the third starts inside the second, and the fourth encloses its
    // start. Earlier entries win, so 2 and 5 remain.
    EXPECT_EQ(r.Added, 2);
    EXPECT_EQ(r.Skipped, 3);
    EXPECT_EQ(r.SkippedEntries, (std::vector<int>{1, 3, 4}));
    // Entry 6 runs from 2975 to 3025 and passes the last frame, 2999. Entries leaving the video
    // are listed apart from collisions and are not part of the skipped count, so each kind gets
    // its own box.
    EXPECT_EQ(r.OutsideEntries, (std::vector<int>{6, 7}));
    EXPECT_EQ(rig.Prompt.Boxes, (std::vector<std::string>{"info: " + MsgFormat("SubErr12", "3"),
                                                           "info: " + MsgFormat("SrtErr5", "2")}));
    EXPECT_EQ(rig.Markers.RowAt(0)->Flag, MarkerChapter);
    // The marker found at the end frame 150 leads back to the subtitle's start at 100.
    EXPECT_EQ(rig.Markers.RowAt(150)->FrameStart, 100);
    // Entry 3 would have ended at 175. A refused entry must not leave a marker behind at its free
    // end.
    EXPECT_FALSE(rig.Markers.RowAt(175)) << "the reaching entry took no frame";

    // Opening a file over existing subtitles asks first and removes them on Yes.
    rig.Prompt.Answer = false;
    EXPECT_FALSE(rig.Subs.ConfirmReplaceBySubtitleFile());
    EXPECT_EQ(rig.Subs.RowCount(), 2);
    rig.Prompt.Answer = true;
    EXPECT_TRUE(rig.Subs.ConfirmReplaceBySubtitleFile());
    EXPECT_EQ(rig.Subs.RowCount(), 0);
    // The subtitles' markers go with them, and the chapter at 0 remains.
    EXPECT_EQ(rig.Markers.RowCount(), 1);
}

TEST(SrtFile, FfmpegReadsTheCueTimesWeMeant)
{
    TTempDir dir;
    TMarkerRig rig(3000, 12, 29.97);
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(59, 100, "one"));
    ASSERT_TRUE(rig.Subtitle(300, 449, "two\r\nlines"));
    const std::string srt = dir.Path("cues.srt");
    ASSERT_TRUE(rig.Subs.SaveSubtitleFile(1, srt));
    int status = 0;
    // Prints one line for each cue with its start and duration in seconds, so the output can be
    // compared as a whole.
    const std::string out = fwtest::Run("ffprobe -v error -show_packets -of csv=p=0 -show_entries packet=pts_time,duration_time " +
                                    Quote(srt),
                                &status);
    ASSERT_EQ(status, 0);
    // Start: the first frame's time; end: the start time of the last frame (frames x 33 ms).
    EXPECT_EQ(out, "1.957000,1.373000\n"
                   "10.000000,4.957000\n");
}

TEST(SrtFile, SpumuxMakesASubPictureStream)
{
    TTempDir dir;
    // Three seconds at 25 frames per second are 75 frames, enough for both subtitles, which end at
    // 30 and 60. The rate equals the rig's default, so the times in the SRT file fit this video.
    const std::string video = MakeFixture("spu_pal.mpg", "-f lavfi -i testsrc=size=720x576:rate=25 -t 3 -target pal-dvd -an");
    TMarkerRig rig;
    rig.Open();
    ASSERT_TRUE(rig.Subtitle(10, 30, "Gr\xC3\xBC\xC3\x9F" "e"));
    ASSERT_TRUE(rig.Subtitle(40, 60, "two\r\nlines"));
    const std::string srt = dir.Path("film_SubLang_1.srt");
    ASSERT_TRUE(rig.Subs.SaveSubtitleFile(1, srt));
    // The character set has to be named as UTF-8, the encoding the file is written in, for the
    // umlaut and the sharp s to be read properly. The movie size matches the video made above.
    WriteText(dir.Path("spu.xml"), "<subpictures><stream><textsub filename=\"" + srt +
                                       "\" characterset=\"UTF-8\" font=\"DejaVuSans.ttf\" fontsize=\"28.0\" "
                                       "horizontal-alignment=\"center\" vertical-alignment=\"bottom\" "
                                       "movie-width=\"720\" movie-height=\"576\"/></stream></subpictures>");
    int status = 0;
    fwtest::Run("VIDEO_FORMAT=PAL spumux -P " + Quote(dir.Path("spu.xml")) + " < " + Quote(video) + " > " +
            Quote(dir.Path("out.mpg")) + " 2>/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    const std::string packets = fwtest::Run("ffprobe -v error -select_streams s -show_entries packet=pts_time -of csv=p=0 " +
                                     Quote(dir.Path("out.mpg")));
    // One packet, and so one output line, for each subtitle. The line break inside the second text
    // must not split it into two.
    EXPECT_EQ(std::count(packets.begin(), packets.end(), '\n'), 2) << packets;
}
