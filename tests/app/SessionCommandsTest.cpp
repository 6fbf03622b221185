// The session's command table: every command in its row, a command run only while its state is
// on, the enabled rules the window used to keep for itself, the jacket save as a long operation
// with progress and cancel, and the audio back end chosen only while nothing runs.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "app/CommandTable.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// A player of two back ends that counts its openings.
class TTwoBackEndPlayer : public TSilentAudioPlayer {
public:
    bool Open(const std::string& fileName) override
    {
        ++Opens;
        return TSilentAudioPlayer::Open(fileName);
    }
    void SelectBackEnd(TAudioBackEnd backEnd) override
    {
        Close();
        Current = backEnd;
    }
    TAudioBackEnd BackEnd() const override { return Current; }
    TAudioBackEnd Current = TAudioBackEnd::GStreamer;
    int Opens = 0;
};

// The window's loop, except that the worker's n-th post holds the worker until the test lets it
// go (0: never): a cancel asked for meanwhile lands between two steps of the operation.
class THoldingLoop : public TTaskQueue {
public:
    void Post(std::function<void()> task) override
    {
        TTaskQueue::Post(std::move(task));
        if (std::this_thread::get_id() == Owner)
            return;
        std::unique_lock<std::mutex> lock(Mutex);
        if (++Posts != HoldAt)
            return;
        Held = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return !Held; });
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(60), [this] { return Held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Held = false;
        Changed.notify_all();
    }
    int HoldAt = 0;

private:
    const std::thread::id Owner = std::this_thread::get_id();
    int Posts = 0;
    bool Held = false;
    std::mutex Mutex;
    std::condition_variable Changed;
};

// The operations' events, as the window sees them.
class TOperationsView : public TSessionObserver {
public:
    void OperationProgressed(const TOperationProgress& p) override { Progress.push_back(p); }
    void OperationFinished(const TOperationOutcome& o) override { Outcomes.push_back(o); }
    std::vector<TOperationProgress> Progress;
    std::vector<TOperationOutcome> Outcomes;
};

struct TSession {
    THoldingLoop Loop;
    TMemoryPictureSink Screen;
    TTwoBackEndPlayer Player;
    TOperationsView View;
    std::unique_ptr<TEditorSession> Session;

    TSession()
    {
        TSessionServices s;
        s.Screen = &Screen;
        s.Owner = &Loop;
        s.AudioPlayer = &Player;
        Session = std::make_unique<TEditorSession>(s);
        Session->Subscribe(&View);
    }
    ~TSession() { Session->Unsubscribe(&View); }
    void Settle()
    {
        for (int i = 0; i < 600 && Session->Busy(); ++i)
            Loop.WaitAndPump(100);
        Loop.Pump();
        ASSERT_FALSE(Session->Busy());
    }
    void Open(const std::string& video)
    {
        ASSERT_TRUE(Session->OpenFiles(video).Ok);
        ASSERT_NO_FATAL_FAILURE(Settle());
        ASSERT_TRUE(Session->VideoOpen());
    }
};

// 36 PAL frames in GOPs of 12 with a second and a half of MPEG audio beside them.
std::string Clip(const TTempDir& dir)
{
    const std::string video =
        MakeFixture("commands.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 36 -aspect 4:3 -g 12 -bf 0 "
                                    "-flags +cgop -c:v mpeg2video -b:v 4M -sc_threshold 1000000000 -an -f mpeg2video");
    const std::string audio =
        MakeFixture("commands.mpa", "-f lavfi -i sine=sample_rate=48000:duration=1.5 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    fs::copy_file(video, dir.Path("clip.m2v"));
    fs::copy_file(audio, dir.Path("clip.mpa"));
    return dir.Path("clip.m2v");
}

TBitmap24 Still()
{
    TBitmap24 b(64, 48);
    for (size_t i = 0; i < b.Pixels.size(); ++i)
        b.Pixels[i] = static_cast<uint8_t>(i * 7);
    return b;
}

TJacketRequest Bitmaps(const std::string& folder)
{
    TJacketRequest r;
    r.Folder = folder;
    r.Settings.SaveOption = JacketAsBitmaps;
    return r;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(CommandTable, EveryCommandHasItsRowAndANameOfItsOwn)
{
    std::set<std::string> names;
    size_t index = 0;
    for (const TCommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(static_cast<size_t>(row.Id), index++);
        EXPECT_EQ(&CommandRow(row.Id), &row);
        EXPECT_TRUE(names.insert(row.Name).second);
        EXPECT_NE(row.Enabled, nullptr);
    }
    EXPECT_EQ(index, CommandCount);   // every id has its row and its state
}

TEST(CommandTable, ACommandRunsOnlyWhileItsStateIsOn)
{
    TTempDir dir;
    TSession t;
    TEditorSession& s = *t.Session;
    // Nothing open: stepping is off and does nothing.
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::StepForward));
    EXPECT_FALSE(s.Run(TCommandId::StepForward).Ok);
    EXPECT_EQ(s.TimelinePosition(), 0);

    ASSERT_NO_FATAL_FAILURE(t.Open(Clip(dir)));
    ASSERT_TRUE(s.Run(TCommandId::StepForward).Ok);
    EXPECT_EQ(s.CurrentFrame(), 1);
    ASSERT_TRUE(s.Run(TCommandId::IFrameStepForward).Ok);
    EXPECT_EQ(s.CurrentFrame(), 12);

    // Undo and redo by their rows: off until a change was made, then each step once.
    const int64_t chapters = s.ChapterCount();
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::Undo));
    EXPECT_FALSE(s.Run(TCommandId::Undo).Ok);
    ASSERT_TRUE(s.CommandStates().Enabled(TCommandId::AddChapter));
    ASSERT_TRUE(s.Run(TCommandId::AddChapter).Ok);
    EXPECT_EQ(s.ChapterCount(), chapters + 1);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Undo));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::Redo));
    ASSERT_TRUE(s.Run(TCommandId::Undo).Ok);
    EXPECT_EQ(s.ChapterCount(), chapters);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::Undo));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Redo));
    ASSERT_TRUE(s.Run(TCommandId::Redo).Ok);
    EXPECT_EQ(s.ChapterCount(), chapters + 1);
    EXPECT_FALSE(s.Run(TCommandId::Redo).Ok);

    // A row that needs the view's part (a file dialog) runs nothing of its own.
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::OpenFiles));
    EXPECT_FALSE(s.Run(TCommandId::OpenFiles).Ok);
}

// The states the window used to decide for itself (New Project, the scrub bar and its menu, the
// cut order, the brightness measure, the jacket buttons, the audio back end), in each situation.
TEST(CommandTable, TheRulesTheWindowUsedToKeepAreTheSessions)
{
    using C = TCommandId;
    const std::vector<C> ids = {C::NewProject,        C::OpenProject,          C::Exit,
                                C::ScrubBar,          C::GoToFrame,            C::MoveCutUp,
                                C::MoveCutDown,       C::ChooseExtraAudioFile, C::MeasureBrightness,
                                C::ChooseAudioBackEnd, C::LoadJacketPicture,   C::CaptureJacketPicture,
                                C::SaveJacketPictures};
    struct TCase {
        const char* Name;
        std::function<void(TSession&, const std::string& video)> Make;
        std::vector<bool> Expected;   // in the order of ids
    };
    const auto open = [](TSession& t, const std::string& video) { ASSERT_NO_FATAL_FAILURE(t.Open(video)); };
    const TCase cases[] = {
        {"nothing open", [](TSession&, const std::string&) {},
         {true, true, true, false, false, false, false, false, false, true, true, false, false}},
        {"a jacket picture taken",
         [](TSession& t, const std::string&) { ASSERT_TRUE(t.Session->SetJacketPicture(Still()).Ok); },
         {true, true, true, false, false, false, false, false, false, true, true, false, true}},
        {"a video open", open, {true, true, true, true, true, false, false, true, true, true, true, true, false}},
        {"a cut sequence saved",
         [&](TSession& t, const std::string& video) {
             ASSERT_NO_FATAL_FAILURE(open(t, video));
             TEditorSession& s = *t.Session;
             ASSERT_TRUE(s.MarkCutStart().Ok);
             ASSERT_TRUE(s.SetTimelinePosition(12).Ok);
             ASSERT_TRUE(s.MarkCutEnd().Ok);
             ASSERT_TRUE(s.SaveCut().Ok);
         },
         {true, true, true, true, true, true, true, true, true, true, true, true, false}},
        {"playing",
         [&](TSession& t, const std::string& video) {
             ASSERT_NO_FATAL_FAILURE(open(t, video));
             ASSERT_TRUE(t.Session->Play().Ok);
             ASSERT_EQ(t.Session->PlayMode(), TPlayMode::Normal);
         },
         {true, true, true, true, false, false, false, true, true, true, true, false, false}},
        {"an opening running",
         [](TSession& t, const std::string& video) {
             ASSERT_TRUE(t.Session->OpenFiles(video).Ok);
             ASSERT_TRUE(t.Session->Busy());
         },
         {false, false, false, false, false, false, false, false, false, false, false, false, false}},
        // The black frame search shows no progress panel: the window may still be closed.
        {"a black frame search running",
         [&](TSession& t, const std::string& video) {
             ASSERT_NO_FATAL_FAILURE(open(t, video));
             ASSERT_TRUE(t.Session->FindBlackFrame().Ok);
             ASSERT_EQ(t.Session->RunningOperation(), TLongOperationKind::BlackFrameSearch);
         },
         {false, false, true, false, false, false, false, false, false, false, false, false, false}},
    };
    TTempDir dir;
    const std::string video = Clip(dir);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSession t;
        ASSERT_NO_FATAL_FAILURE(c.Make(t, video));
        const TCommandStates& states = t.Session->CommandStates();
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(states.Enabled(ids[i]), c.Expected[i]) << CommandRow(ids[i]).Name;
        ASSERT_NO_FATAL_FAILURE(t.Settle());
    }
}

TEST(SessionJacket, TheSaveRunsAsAnOperationAndIsOfferedAgainOnlyForANewPicture)
{
    TTempDir dir;
    TSession t;
    TEditorSession& s = *t.Session;
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));
    EXPECT_FALSE(s.SaveJacketPictures(Bitmaps(dir.Path("disc"))).Ok);   // no picture yet
    ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));

    ASSERT_TRUE(s.SaveJacketPictures(Bitmaps(dir.Path("disc"))).Ok);
    EXPECT_EQ(s.RunningOperation(), TLongOperationKind::JacketSaving);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::LoadJacketPicture));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::CancelOperation));
    ASSERT_NO_FATAL_FAILURE(t.Settle());

    // Without a video the NTSC set is made; each file is announced with its size.
    const fs::path folder = fs::path(dir.Path("disc")) / "JACKET_P";
    const std::set<std::string> made = {"J00___5L.BMP", "J00___5M.BMP", "J00___5S.BMP"};
    EXPECT_EQ(Names(folder), made);
    ASSERT_EQ(s.LastJacketSave().Files.size(), 3u);
    EXPECT_FALSE(s.LastJacketSave().Cancelled);
    EXPECT_EQ(s.LastJacketSave().Error, "");
    ASSERT_EQ(t.View.Outcomes.size(), 1u);
    EXPECT_TRUE(t.View.Outcomes[0].Result.Ok);
    EXPECT_FALSE(t.View.Outcomes[0].Cancelled);
    ASSERT_FALSE(t.View.Progress.empty());
    EXPECT_EQ(t.View.Progress.front().Caption, "J00___5L");
    EXPECT_EQ(t.View.Progress.front().Detail, "720 x 480");
    EXPECT_EQ(t.View.Progress.back().Position, 3);
    EXPECT_EQ(t.View.Progress.back().Total, 3);
    // Saved: not offered again until another picture is taken.
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));
    ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));

    // A folder that cannot be made: the failure is the result, the picture still unsaved.
    WriteFile(dir.Path("blocked"), {1});
    ASSERT_TRUE(s.SaveJacketPictures(Bitmaps(dir.Path("blocked"))).Ok);
    ASSERT_NO_FATAL_FAILURE(t.Settle());
    EXPECT_NE(s.LastJacketSave().Error, "");
    EXPECT_TRUE(s.LastJacketSave().Files.empty());
    ASSERT_EQ(t.View.Outcomes.size(), 2u);
    EXPECT_FALSE(t.View.Outcomes[1].Result.Ok);
    EXPECT_EQ(t.View.Outcomes[1].Result.Message, MsgFormat("TRC5", s.LastJacketSave().Error));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));
}

TEST(SessionJacket, ACancelledSaveLeavesNoneOfItsFiles)
{
    const struct {
        const char* Name;
        bool FolderThere;   // JACKET_P exists before, holding a file of the user's
    } cases[] = {{"a new folder", false}, {"a folder that was there", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const fs::path folder = fs::path(dir.Path("disc")) / "JACKET_P";
        if (c.FolderThere) {
            fs::create_directories(folder);
            WriteFile((folder / "NOTES.TXT").string(), {'n'});
        }
        TSession t;
        TEditorSession& s = *t.Session;
        ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
        // The worker is held as it announces the second file: the first is made by then.
        t.Loop.HoldAt = 2;
        TJacketRequest request = Bitmaps(dir.Path("disc"));
        request.PalAndNtsc = true;
        ASSERT_TRUE(s.SaveJacketPictures(request).Ok);
        ASSERT_TRUE(t.Loop.WaitHeld());
        EXPECT_TRUE(fs::exists(folder / "J00___6L.BMP"));
        s.CancelOperation();
        t.Loop.Release();
        ASSERT_NO_FATAL_FAILURE(t.Settle());

        EXPECT_TRUE(s.LastJacketSave().Cancelled);
        EXPECT_TRUE(s.LastJacketSave().Files.empty());
        EXPECT_EQ(s.LastJacketSave().Error, "");
        ASSERT_EQ(t.View.Outcomes.size(), 1u);
        EXPECT_TRUE(t.View.Outcomes[0].Cancelled);
        if (c.FolderThere)
            EXPECT_EQ(Names(folder), std::set<std::string>{"NOTES.TXT"});
        else
            EXPECT_FALSE(fs::exists(folder));
        // Nothing was saved: the save is offered again.
        EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveJacketPictures));
    }
}

// The cancel is asked once: its command goes off at the request, stays off until the operation
// ends, and is offered again by the next operation.
TEST(SessionJacket, TheCancelIsOffFromItsRequestUntilTheOperationEnds)
{
    TTempDir dir;
    TSession t;
    TEditorSession& s = *t.Session;
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::CancelOperation));   // nothing runs
    ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The operation ends on this thread, when the loop is pumped: it runs until Settle.
        ASSERT_TRUE(s.SaveJacketPictures(Bitmaps(dir.Path("disc" + std::to_string(run)))).Ok);
        EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::CancelOperation));
        EXPECT_FALSE(s.CancelAsked());
        ASSERT_TRUE(s.Run(TCommandId::CancelOperation).Ok);
        EXPECT_TRUE(s.Busy());
        EXPECT_TRUE(s.CancelAsked());
        EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::CancelOperation));
        // Asked again (the Escape key, the window's close): still off, and a click is refused.
        s.CancelOperation();
        EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::CancelOperation));
        EXPECT_FALSE(s.Run(TCommandId::CancelOperation).Ok);
        ASSERT_NO_FATAL_FAILURE(t.Settle());
        EXPECT_FALSE(s.CancelAsked());
        EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::CancelOperation));
        ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
    }
}

TEST(SessionAudioBackEnd, ChangedOnlyWhileNothingRunsAndTheAudioOpensAgainInTheNewOne)
{
    TTempDir dir;
    TSession t;
    TEditorSession& s = *t.Session;
    ASSERT_NO_FATAL_FAILURE(t.Open(Clip(dir)));
    ASSERT_TRUE(s.AudioOpen());
    const int opens = t.Player.Opens;

    // While a long operation runs the choice is off and refused; the player keeps its back end.
    ASSERT_TRUE(s.SetJacketPicture(Still()).Ok);
    ASSERT_TRUE(s.SaveJacketPictures(Bitmaps(dir.Path("disc"))).Ok);
    ASSERT_TRUE(s.Busy());
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::ChooseAudioBackEnd));
    EXPECT_FALSE(s.SelectAudioBackEnd(TAudioBackEnd::QtMultimedia).Ok);
    EXPECT_EQ(t.Player.Current, TAudioBackEnd::GStreamer);
    EXPECT_EQ(t.Player.Opens, opens);
    ASSERT_NO_FATAL_FAILURE(t.Settle());

    // Afterwards it changes, playback stops and the audio is opened again in the new back end.
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::ChooseAudioBackEnd));
    ASSERT_TRUE(s.Play().Ok);
    ASSERT_TRUE(s.SelectAudioBackEnd(TAudioBackEnd::QtMultimedia).Ok);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_EQ(t.Player.Current, TAudioBackEnd::QtMultimedia);
    EXPECT_EQ(s.AudioBackEnd(), TAudioBackEnd::QtMultimedia);
    EXPECT_EQ(t.Player.Opens, opens + 1);
    EXPECT_TRUE(s.AudioOpen());
    // The same back end again changes nothing.
    ASSERT_TRUE(s.SelectAudioBackEnd(TAudioBackEnd::QtMultimedia).Ok);
    EXPECT_EQ(t.Player.Opens, opens + 1);
}
