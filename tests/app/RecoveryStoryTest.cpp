// The recovery copy of unsaved work: kept beside the settings a few seconds after a change, gone
// once nothing is unsaved, and offered at the next start after a run that ended without a save.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "MarkerStory.h"
#include "TestSupport.h"
#include "app/EditorSession.h"
#include "app/RecoveryCopy.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// The delays as a list of waiting tasks: the test lets the few seconds pass by running them.
class TManualDelays : public TDelayedTasks {
public:
    void After(int milliseconds, std::function<void()> task) override
    {
        Delays.push_back(milliseconds);
        Tasks.push_back(std::move(task));
    }
    // The waiting tasks run, as when their time has come.
    void Pass()
    {
        std::vector<std::function<void()>> due;
        due.swap(Tasks);
        for (auto& t : due)
            t();
    }
    std::vector<int> Delays;
    std::vector<std::function<void()>> Tasks;
};

// A run of the program: a session with its prompt and delays, the copy in the data folder.
struct TRun {
    TAnsweringPrompt Prompt;
    TManualDelays Delays;
    std::unique_ptr<TEditorSession> Session;
    explicit TRun(const std::string& recovery)
    {
        TSessionServices s;
        s.Prompt = &Prompt;
        s.Delays = &Delays;
        Session = std::make_unique<TEditorSession>(s);
        Session->SetRecoveryFile(recovery);
    }
    TEditorSession* operator->() { return Session.get(); }
};

struct TFilm {
    TTempDir Dir;
    std::string Video = Dir.Path("film.m2v");
    std::string Recovery = RecoveryFileName(Dir.Path("config"));
    TFilm()
    {
        fs::create_directories(Dir.Path("config"));
        fs::copy_file(MakeFixture("project.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 100 -aspect 4:3 "
                                                 "-g 10 -bf 2 -flags +cgop -c:v mpeg2video -b:v 2M "
                                                 "-sc_threshold 1000000000 -an -f mpeg2video"),
                      Video);
    }
};

void Cut(TEditorSession& s, int64_t first, int64_t last)
{
    ASSERT_TRUE(s.SetTimelinePosition(first).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    ASSERT_TRUE(s.SetTimelinePosition(last).Ok);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    ASSERT_TRUE(s.SaveCut().Ok);
}

std::vector<int64_t> ChapterFrames(TEditorSession& s)
{
    return s.ChapterTable().Frames();
}

std::vector<std::pair<int32_t, int32_t>> Cuts(TEditorSession& s)
{
    std::vector<std::pair<int32_t, int32_t>> cuts;
    for (const auto& c : s.CutTable().Rows())
        cuts.emplace_back(c.FrameStart, c.FrameEnd);
    return cuts;
}

} // namespace

// Chapters and subtitles (one story) or cuts (the other, since cuts are made on a video without
// them) changed, the run ends without a save; the next start offers the copy and brings the work
// back as an unsaved project without a file name.
TEST(RecoveryStory, UnsavedWorkComesBackAfterARunEndsWithoutASave)
{
    for (const bool cuts : {false, true}) {
        SCOPED_TRACE(cuts ? "cuts" : "chapters and subtitles");
        TFilm film;
        {
            TRun first(film.Recovery);
            ASSERT_TRUE(first->OfferRecovery().Ok);
            EXPECT_TRUE(first.Prompt.Asked.empty());   // nothing to offer
            ASSERT_TRUE(first->OpenFiles(film.Video).Ok);
            first.Delays.Pass();
            EXPECT_FALSE(fs::exists(film.Recovery)) << "an opened video is no unsaved work";
            if (cuts) {
                ASSERT_NO_FATAL_FAILURE(Cut(*first.Session, 20, 39));
                ASSERT_NO_FATAL_FAILURE(Cut(*first.Session, 60, 79));
            } else {
                for (const int64_t f : {20, 60}) {
                    ASSERT_TRUE(first->SetTimelinePosition(f).Ok);
                    ASSERT_TRUE(first->AddChapter().Ok);
                }
                ASSERT_NO_FATAL_FAILURE(AddSubtitle(*first.Session, 30, 45, "Hello\r\nthere", "Hallo"));
            }
            // Many changes, one write a few seconds after the first.
            ASSERT_EQ(first.Delays.Tasks.size(), 1u);
            EXPECT_EQ(first.Delays.Delays, std::vector<int>{TEditorSession::RecoveryDelayMs});
            EXPECT_FALSE(fs::exists(film.Recovery));
            first.Delays.Pass();
            ASSERT_TRUE(fs::exists(film.Recovery));
            // Moving through the video changes no work: nothing more is written.
            ASSERT_TRUE(first->SetTimelinePosition(55).Ok);
            EXPECT_TRUE(first.Delays.Tasks.empty());
            // The run ends here without a save (a crash, a session that ends).
        }
        // Only the copy beside the settings: no temporary file of its writes.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(film.Dir.Path("config")))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"framewright.recovery"});

        TRun second(film.Recovery);
        ASSERT_TRUE(second->OfferRecovery().Ok);
        ASSERT_EQ(second.Prompt.Asked.size(), 1u);
        EXPECT_EQ(second.Prompt.Asked[0].rfind("Recover the unsaved work of ", 0), 0u) << second.Prompt.Asked[0];
        EXPECT_NE(second.Prompt.Asked[0].find("(film.m2v)?"), std::string::npos) << second.Prompt.Asked[0];
        ASSERT_TRUE(second->VideoOpen());
        EXPECT_EQ(second->VideoName(), film.Video);
        if (cuts) {
            EXPECT_EQ(Cuts(*second.Session), (std::vector<std::pair<int32_t, int32_t>>{{20, 39}, {60, 79}}));
        } else {
            EXPECT_EQ(ChapterFrames(*second.Session), (std::vector<int64_t>{0, 20, 60}));
            ASSERT_EQ(second->SubTitleTable().Rows().size(), 1u);
            EXPECT_EQ(second->SubTitleTable().Rows()[0].FrameStart, 30);
            EXPECT_EQ(second->SubTitleTable().Rows()[0].TextLanguage1, "Hello\r\nthere");
            EXPECT_EQ(second->SubTitleTable().Rows()[0].TextLanguage2, "Hallo");
        }
        // Unsaved, and no file: Save Project asks where, proposing the video's name.
        EXPECT_FALSE(second->ProjectSaved());
        EXPECT_EQ(second->ProjectName(), "");
        second.Prompt.SaveName = film.Dir.Path("kept.pjz");
        ASSERT_TRUE(second->SaveProject().Ok);
        EXPECT_EQ(second.Prompt.Proposed.back(), film.Dir.Path("film.pjz"));
        EXPECT_TRUE(second->ProjectSaved());
        EXPECT_FALSE(fs::exists(film.Recovery)) << "saved work needs no copy";
    }
}

// Declining removes the copy; New Project, and a clean end of the program, remove it as well; a
// damaged copy is logged and removed without a question.
TEST(RecoveryStory, TheCopyGoesWhenDeclinedDroppedEndedOrDamaged)
{
    TFilm film;
    const auto leaveCopy = [&] {
        TRun run(film.Recovery);
        ASSERT_TRUE(run->OfferRecovery().Ok);
        ASSERT_TRUE(run->OpenFiles(film.Video).Ok);
        ASSERT_TRUE(run->SetTimelinePosition(40).Ok);
        ASSERT_TRUE(run->AddChapter().Ok);
        run.Delays.Pass();
        ASSERT_TRUE(fs::exists(film.Recovery));
    };
    const struct {
        const char* what;
        std::function<void(TRun&)> act;
    } cases[] = {
        {"declined at start",
         [](TRun& r) {
             r.Prompt.Yes = false;
             ASSERT_TRUE(r->OfferRecovery().Ok);
             EXPECT_FALSE(r->VideoOpen());
         }},
        {"recovered, then New Project",
         [](TRun& r) {
             ASSERT_TRUE(r->OfferRecovery().Ok);
             ASSERT_TRUE(r->NewProjectCommand().Ok);
         }},
        {"recovered, then the program ends by the user's choice",
         [](TRun& r) {
             ASSERT_TRUE(r->OfferRecovery().Ok);
             r->EndCleanly();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(leaveCopy());
        TRun run(film.Recovery);
        ASSERT_NO_FATAL_FAILURE(c.act(run));
        run.Delays.Pass();
        EXPECT_FALSE(fs::exists(film.Recovery));
    }
    WriteFile(film.Recovery, Bytes{'n', 'o', 'n', 'e'});
    TRun damaged(film.Recovery);
    EXPECT_FALSE(damaged->OfferRecovery().Ok);
    EXPECT_TRUE(damaged.Prompt.Asked.empty());
    EXPECT_FALSE(fs::exists(film.Recovery));
}
