// Walking the markers by their first frames (the chapter keys) and the marker indicator's kind and
// record number.

#include <gtest/gtest.h>

#include "app/MarkerWalk.h"

using namespace fw;

namespace {

class TSilentPrompt : public TUserPrompt {
public:
    void Information(const std::string&) override {}
    void Error(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
};
class TSilentLog : public TLog {
public:
    void WriteLog(const std::string&) override {}
    void ReportError(const std::string&) override {}
};

// Chapters at 0, 100 and 400; a subtitle 50..60 and one right after it 61..70; cuts 200..300 and
// 310..320.
TFrameControl Markers()
{
    TFrameControl m;
    m.AddMarker(MarkerChapter, 0, 0);
    m.AddMarker(MarkerSubtitle, 50, 60);
    m.AddMarker(MarkerSubtitle, 61, 70);
    m.AddMarker(MarkerChapter, 100, 100);
    m.AddMarker(MarkerCut, 200, 300);
    m.AddMarker(MarkerCut, 310, 320);
    m.AddMarker(MarkerChapter, 400, 400);
    return m;
}

} // namespace

TEST(MarkerWalk, NextAndPreviousStartsByKind)
{
    const TFrameControl m = Markers();
    struct TCase {
        int64_t From;
        int32_t Flag;
        std::optional<int64_t> Next, Previous;
    };
    const TCase cases[] = {
        {0, MarkerChapter, 100, std::nullopt},
        {55, MarkerChapter, 100, 0},      // from inside a subtitle, over it
        {100, MarkerChapter, 400, 0},     // a chapter's own frame is neither before nor after it
        {401, MarkerChapter, std::nullopt, 400},
        {60, MarkerSubtitle, 61, 50},     // adjacent markers are told apart
        {61, MarkerSubtitle, std::nullopt, 50},
        {250, MarkerCut, 310, 200},
        {-5, 0, 0, std::nullopt},         // any kind
        {0, 0, 50, std::nullopt},
        {2147483647, 0, std::nullopt, 400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.From << " flag " << c.Flag);
        EXPECT_EQ(NextMarkerStart(m, c.From, c.Flag), c.Next);
        EXPECT_EQ(PreviousMarkerStart(m, c.From, c.Flag), c.Previous);
    }
    EXPECT_EQ(NextMarkerStart(TFrameControl{}, 0), std::nullopt);
}

TEST(MarkerWalk, IndicatorShowsTheKindAndRecordNumberOfTheMarkerOnTheFrame)
{
    TFrameControl m = Markers();
    TSilentPrompt prompt;
    TSilentLog log;
    TFrameRateState rates;
    TCutList cuts(prompt, log, m, rates);
    struct TCase {
        int64_t Frame;
        TMarkerIndication Expected;
    };
    const TCase cases[] = {
        {0, {MarkerChapter, 1}},  {100, {MarkerChapter, 2}}, {400, {MarkerChapter, 3}},
        {50, {MarkerSubtitle, 1}}, {70, {MarkerSubtitle, 2}}, {99, {0, 0}},
        {250, {MarkerCut, 0}},    // a cut row not in the cut table has no record number
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frame);
        EXPECT_EQ(IndicateMarker(m, cuts, c.Frame), c.Expected);
    }

    // While a subtitle's end is awaited the number keeps its hint, but for the chapter at frame 0.
    const TCase awaiting[] = {
        {0, {MarkerChapter, 1, false}},  {100, {MarkerChapter, 2, true}}, {70, {MarkerSubtitle, 2, true}},
        {250, {MarkerCut, 0, true}},     {99, {0, 0, false}},
    };
    for (const TCase& c : awaiting) {
        SCOPED_TRACE(c.Frame);
        EXPECT_EQ(IndicateMarker(m, cuts, c.Frame, true), c.Expected);
    }
}
