// The log's lines, header and RTF file, and the progress display's arithmetic.

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "app/LogBook.h"
#include "app/ProgressModel.h"
#include "core/Messages.h"

using namespace fw;
using namespace fwtest;
using namespace std::chrono_literals;

// Checks the log's text and its RTF export, the rule for offering the log's save, and the progress
// display's throttling, estimates and captions. Times are passed in as filled tm structures or as
// offsets from one starting clock reading, so no test has to wait. The log book and progress model
// cases run as ordered sequences on one object, where each expectation depends on the calls before
// it.
TEST(LogBook, LineAndHeader)
{
    std::tm t{};
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(LogLine(t, "x"), "14:03:09: x");
    // tm counts years from 1900, months from 0 and weekdays from Sunday as 0, so 104, 11 and 1
    // stand for 2004, December and Monday.
    std::tm day{};
    day.tm_year = 104;
    day.tm_mon = 11;
    day.tm_mday = 6;
    day.tm_wday = 1;
    const auto header = LogHeaderLines(day);
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header[0], "Framewright");
    EXPECT_EQ(header[1].rfind("Version 2.0 (Release) - ", 0), 0u);
    EXPECT_EQ(header[2], "Monday 6 December, 2004");
    EXPECT_EQ(header[3], "Framewright Mode");
}

TEST(LogBook, RtfHoldsTheLinesInOrder)
{
    TTempDir dir;
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
    // and the e would become part of it.
    const std::vector<std::string> lines = {"10:00:00: Analysing File \"C:\\{x}.m2v\"", "10:00:01: Dur\xC3\xA9""e \xE2\x82\xAC",
                                            "Video = a.m2v\r\t\tSize = 720x576", "10:00:02: \xF0\x9F\x8E\xAC"};
    const std::string file = dir.Path("log.rtf");
    ASSERT_TRUE(SaveLogAsRtf(file, lines));
    const Bytes b = ReadFile(file);
    const std::string rtf(b.begin(), b.end());
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_EQ(rtf.back(), '\n');
    // Unescaped, the expected text is C:\\\{x\}.m2v: the path's backslash is doubled and each
    // brace gets its own backslash.
    const auto a = rtf.find("Analysing File \"C:\\\\\\{x\\}.m2v\"\\par");
    const auto e = rtf.find("Dur\\u233?e \\u8364?\\par");
    const auto s = rtf.find("Video = a.m2v\\line \\tab \\tab Size = 720x576\\par");
    // U+1F3AC is the surrogate pair D83C DFAC, or 55356 and 57260. RTF writes these as signed
    // 16-bit numbers, so 65536 is taken off each: -10180 and -8276.
    const auto f = rtf.find("\\u-10180?\\u-8276?\\par");   // a character beyond 16 bits as two halves
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(e, std::string::npos);
    EXPECT_NE(s, std::string::npos);
    EXPECT_NE(f, std::string::npos);
    EXPECT_TRUE(a < e && e < s && s < f);
    // Braces balance, so readers find the document's end.
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        // The character after a backslash is skipped, so the escaped braces of the file name don't
        // count as groups.
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(SaveLogAsRtf(dir.Path("no/such/log.rtf"), lines));
}

// The Log page's save: offered once a line arrives (a new project's header too), off once the
// lines are written, and offered again by the next line; a failed save leaves it offered.
TEST(LogBook, TheSaveIsOfferedForLinesNotYetSaved)
{
    TTempDir dir;
    TLogBook book;
    EXPECT_FALSE(book.SaveEnabled());   // nothing written yet
    struct TStep {
        const char* What;
        std::function<void(TLogBook&)> Do;
        bool Offered;
    };
    const std::string file = dir.Path("log.rtf");
    // The steps share one book and build on each other, so their order matters.
    const TStep steps[] = {
        {"a line", [](TLogBook& b) { b.Add("10:00:00: one"); }, true},
        {"saved", [&](TLogBook& b) { EXPECT_TRUE(b.Save(file)); }, false},
        {"saved again", [&](TLogBook& b) { EXPECT_TRUE(b.Save(file)); }, false},
        {"the next line", [](TLogBook& b) { b.Add("10:00:01: two"); }, true},
        {"a failed save", [&](TLogBook& b) { EXPECT_FALSE(b.Save(dir.Path("no/such/folder/log.rtf"))); }, true},
        {"saved", [&](TLogBook& b) { EXPECT_TRUE(b.Save(file)); }, false},
        {"a new project empties it", [](TLogBook& b) { b.Clear(); }, false},
        {"and writes its header", [](TLogBook& b) { b.Add("Framewright"); }, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do(book);
        EXPECT_EQ(book.SaveEnabled(), step.Offered);
    }
    EXPECT_EQ(book.Lines(), std::vector<std::string>{"Framewright"});
}

TEST(ProgressModel, BarMovesAtMostEveryHalfSecondAndOnlyForward)
{
    TProgressModel m;
    const auto t0 = TProgressClock::now();
    EXPECT_TRUE(m.Reset(t0));
    EXPECT_FALSE(m.Reset(t0));   // a reset is pending already
    m.SetTotal(1000);
    EXPECT_TRUE(m.Step(100, t0 + 1ms));
    EXPECT_FALSE(m.ResetDone);
    EXPECT_FALSE(m.Step(200, t0 + 300ms));   // within 500 ms
    // Only 300 ms after the refused step, but 599 ms after the last accepted one: a refusal does
    // not restart the interval.
    EXPECT_TRUE(m.Step(200, t0 + 600ms));
    EXPECT_FALSE(m.Step(150, t0 + 2s));      // not beyond the last position
    EXPECT_TRUE(m.EstimatorRunning);
    EXPECT_TRUE(m.Step(1000, t0 + 3s));      // the total stops the estimator
    EXPECT_FALSE(m.EstimatorRunning);
}

TEST(ProgressModel, EstimateAndLabels)
{
    TProgressModel m;
    const auto t0 = TProgressClock::now();
    m.Reset(t0);
    m.SetTotal(400);
    // Set by hand so that exactly 10 s have elapsed at the estimate.
    m.EstimatorStart = t0;
    EXPECT_EQ(m.Estimate(t0 + 10s).EstimateMs, 0);   // nothing counted yet
    m.Step(100, t0 + 10s);
    const auto e = m.Estimate(t0 + 10s);
    EXPECT_EQ(e.ElapsedMs, 10000);
    // 100 of 400 took 10 s, so the whole takes 10000 * 400 / 100 = 40000 ms, of which 30000
    // remain.
    EXPECT_EQ(e.EstimateMs, 40000);
    EXPECT_EQ(e.RemainingMs, 30000);
    EXPECT_EQ(FormatEstimatorTime("Elapsed:", 187000), "Elapsed: 3:07");
    EXPECT_EQ(FormatEstimatorTime("To go:", 65 * 60000), "To go: 5:00");   // hours are not shown
}

TEST(ProgressModel, Captions)
{
    SetCurrentLanguageFile("");
    EXPECT_EQ(ProgressCaption(1, "a.m2v"), "Analysing File \"a.m2v\"");
    EXPECT_EQ(ProgressCaption(5, "ignored"), "Searching for cutting points using digital silence");
    // Numbers 9 and 0 pass the given text through, while 1 puts it into a message and 5 drops it.
    EXPECT_EQ(ProgressCaption(9, "as it stands"), "as it stands");
    EXPECT_EQ(ProgressCaption(0, "De-Multiplexing"), "De-Multiplexing");
}
