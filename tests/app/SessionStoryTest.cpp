// Whole user stories driven through the editor session alone: scripted answers for the questions,
// a screen in memory that records what is drawn, a queue standing in for the window's event loop,
// and a recording of every event in the order it came.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <sys/stat.h>

#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "demux/DeMux.h"

using namespace fw;
using namespace fwtest;

namespace {

// Answers questions and save dialogs from a script, and keeps what it was asked.
class TScriptedPrompt : public TUserPrompt {
public:
    void Information(const std::string& text) override { Asked.push_back("info: " + text); }
    void Error(const std::string& text) override { Asked.push_back("error: " + text); }
    bool Confirm(const std::string& text) override
    {
        Asked.push_back("confirm: " + text);
        const bool yes = !Answers.empty() && Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        return yes;
    }
    std::string SaveFile(const TFileChoice& choice) override
    {
        Asked.push_back("save: " + choice.FileName);
        std::string name;
        if (!SaveNames.empty()) {
            name = SaveNames.front();
            SaveNames.pop_front();
        }
        return name;
    }
    std::deque<bool> Answers;
    std::deque<std::string> SaveNames;
    std::vector<std::string> Asked;
};

// Every event as a short line, in order.
class TRecordingView : public TSessionObserver {
public:
    void FilesOpened() override { Events.push_back("opened"); }
    void FilesClosed() override { Events.push_back("closed"); }
    void FrameShown(int64_t frame, int64_t position) override
    {
        Events.push_back("frame " + std::to_string(frame) + " at " + std::to_string(position));
    }
    void TableChanged(const TTableChange& c) override
    {
        static const char* names[] = {"index", "markers", "chapters", "subtitles", "cuts"};
        Events.push_back(std::string("table ") + names[static_cast<int>(c.Table)]);
    }
    void ModifiedMarksChanged(const TModifiedMarks& m) override
    {
        Events.push_back("marks cuts=" + std::to_string(m.Cuts) + " markers=" + std::to_string(m.FrameControl));
    }
    void OperationStarted(const TOperationProgress&) override { Events.push_back("started"); }
    void OperationProgressed(const TOperationProgress&) override { ++Progress; }
    void OperationFinished(const TOperationOutcome& o) override
    {
        Events.push_back(std::string("finished ") + (o.Cancelled ? "cancelled" : o.Result.Ok ? "ok" : "failed"));
        Outcomes.push_back(o);
    }
    void LogLineWritten(const std::string& text) override { Log.push_back(text); }
    void MessageShown(const TSessionMessage& m) override { Messages.push_back(m.Text); }
    void CommandStatesChanged(const TCommandStates& s) override
    {
        ++StateChanges;
        Last = s;
    }
    bool Saw(const std::string& e) const { return std::find(Events.begin(), Events.end(), e) != Events.end(); }
    // Events since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out(Events.begin() + static_cast<long>(Taken), Events.end());
        Taken = Events.size();
        return out;
    }

    std::vector<std::string> Events;
    std::vector<std::string> Log;
    std::vector<std::string> Messages;
    std::vector<TOperationOutcome> Outcomes;
    TCommandStates Last;
    int Progress = 0;
    int StateChanges = 0;
    size_t Taken = 0;
};

// A session as the window holds it: its own screen, a prompt, an event loop to pump.
struct TStory {
    TScriptedPrompt Prompt;
    TMemoryPictureSink Screen;
    TTaskQueue Loop;
    TRecordingView View;
    std::unique_ptr<TEditorSession> Session;

    TStory()
    {
        TSessionServices s;
        s.Prompt = &Prompt;
        s.Screen = &Screen;
        s.Owner = &Loop;
        Session = std::make_unique<TEditorSession>(s);
        Session->Subscribe(&View);
    }
    ~TStory() { Session->Unsubscribe(&View); }
    // Pumps the loop until the running operation has been applied.
    void Settle()
    {
        for (int i = 0; i < 600 && Session->Busy(); ++i)
            Loop.WaitAndPump(100);
        Loop.Pump();
        ASSERT_FALSE(Session->Busy());
    }
};

bool Has(const std::vector<std::string>& events, const std::string& e)
{
    return std::find(events.begin(), events.end(), e) != events.end();
}

// 48 PAL frames in GOPs of 12 (I-frames 0, 12, 24, 36) and two seconds of MPEG audio.
std::string StoryVideo(const TTempDir& dir)
{
    const std::string video = MakeFixture(
        "story.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 48 -aspect 4:3 -g 12 -bf 0 "
                     "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                     "-sc_threshold 1000000000 -an -f mpeg2video");
    const std::string audio =
        MakeFixture("story.mpa", "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    std::filesystem::copy_file(video, dir.Path("movie.m2v"));
    std::filesystem::copy_file(audio, dir.Path("movie.mpa"));
    return dir.Path("movie.m2v");
}

} // namespace

TEST(SessionStory, OpenStepMarkUndoSaveAndReopen)
{
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    TStory story;
    TEditorSession& s = *story.Session;
    EXPECT_FALSE(story.View.Last.Enabled(TCommandId::SaveEdits));

    // Open: indexing runs on the worker; the files are open once the loop has run the result.
    ASSERT_TRUE(s.OpenFiles(video).Ok);
    EXPECT_TRUE(s.Busy());
    EXPECT_TRUE(s.CommandStates().Busy);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::OpenFiles));
    EXPECT_FALSE(s.StepForward().Ok);   // refused while busy
    story.Settle();
    auto events = story.View.Take();
    EXPECT_EQ(events.front(), "closed");
    EXPECT_TRUE(Has(events, "started"));
    EXPECT_TRUE(Has(events, "opened"));
    EXPECT_TRUE(Has(events, "table index"));
    EXPECT_TRUE(Has(events, "frame 0 at 0"));
    EXPECT_EQ(events.back(), "finished ok");
    EXPECT_GT(story.View.Progress, 0);
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_TRUE(s.AudioOpen());
    EXPECT_EQ(s.AudioName(), dir.Path("movie.mpa"));
    EXPECT_EQ(s.FrameCount(), 48);
    EXPECT_EQ(s.LastFrame(), 49);   // the two-second audio outlasts the video
    EXPECT_EQ(s.Caption(), "Framewright - movie.m2v + movie.mpa");
    EXPECT_EQ(s.ChapterCount(), 1);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::EditsPage));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::MarkCutStart));   // frame 0 is an I-frame
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::Rewind));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::CaptureFrame));
    const int presentsAfterOpen = story.Screen.Shows;
    EXPECT_GT(presentsAfterOpen, 0);

    // Step: each move decodes and draws one frame and tells where it is.
    ASSERT_TRUE(s.StepForward().Ok);
    EXPECT_EQ(story.View.Take(), std::vector<std::string>{"frame 1 at 1"});
    EXPECT_EQ(s.CurrentFrame(), 1);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::MarkCutStart));   // not an I-frame
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Rewind));
    ASSERT_TRUE(s.IFrameStepForward().Ok);
    EXPECT_EQ(s.CurrentFrame(), 12);
    ASSERT_TRUE(s.IFrameStepBack().Ok);
    EXPECT_EQ(s.CurrentFrame(), 0);
    EXPECT_GT(story.Screen.Shows, presentsAfterOpen);
    ASSERT_TRUE(s.SetTimelinePosition(1000).Ok);   // past the video: cut back to its last frame
    EXPECT_EQ(s.CurrentFrame(), 47);
    EXPECT_EQ(s.LastFrame(), 47);
    story.View.Take();

    // Mark a cut in TRIM mode: 12 to 24.
    TEditOptions options = s.EditOptions();
    options.EditInTrimMode = true;
    ASSERT_TRUE(s.SetEditOptions(options).Ok);
    s.SetTimelinePosition(12);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    s.SetTimelinePosition(24);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveCut));
    story.View.Take();
    ASSERT_TRUE(s.SaveCut().Ok);
    events = story.View.Take();
    EXPECT_TRUE(Has(events, "table cuts"));
    EXPECT_TRUE(Has(events, "table markers"));
    EXPECT_TRUE(Has(events, "marks cuts=1 markers=1"));
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameStart, 12);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameEnd, 24);
    EXPECT_EQ(s.FrameControl().RowAt(18)->Flag, MarkerCut);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 1);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::ChaptersPage));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::ChangeEditMode));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveEdits));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Undo));
    // The mode is fixed while sequences exist.
    options.EditInTrimMode = false;
    EXPECT_FALSE(s.SetEditOptions(options).Ok);
    EXPECT_TRUE(s.EditOptions().EditInTrimMode);

    // Undo takes the row, its marker rows and the mark back; the pending marks return with them.
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_TRUE(s.CutTable().IsEmpty());
    EXPECT_EQ(s.FrameControl().RowAt(18), std::nullopt);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 0);
    EXPECT_EQ(s.FrameControl().PendingStart, 12);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveCut));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Redo));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::ChaptersPage));
    ASSERT_TRUE(s.Redo().Ok);
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.FrameControl().RowAt(18)->Flag, MarkerCut);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 1);
    EXPECT_FALSE(s.Redo().Ok);

    // Closing now asks about the unsaved cut list; No keeps the editor open.
    story.Prompt.Answers = {false};
    EXPECT_FALSE(s.ConfirmClose());
    ASSERT_FALSE(story.Prompt.Asked.empty());
    EXPECT_NE(story.Prompt.Asked.back().find("Cut points have been set but no cut files have been saved!"),
              std::string::npos);

    // Save the edited files: the name comes from the save dialog, the engines run on the worker,
    // and the sources are opened again with their cut list, now saved.
    const std::string out = dir.Path("out.m2v");
    story.Prompt.SaveNames = {out};
    story.View.Take();
    ASSERT_TRUE(s.SaveEdits().Ok);
    EXPECT_EQ(s.RunningOperation(), TLongOperationKind::Cutting);
    story.Settle();
    events = story.View.Take();
    EXPECT_EQ(events.back(), "finished ok") << story.View.Messages.size();
    EXPECT_TRUE(Has(events, "closed"));
    EXPECT_TRUE(Has(events, "opened"));
    EXPECT_EQ(story.Prompt.Asked.back(), "save: " + dir.Path("movie_Trimmed.m2v"));
    EXPECT_TRUE(s.LastSave().VideoWritten);
    EXPECT_TRUE(s.LastSave().AudioWritten);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("out.mpa")));
    EXPECT_EQ(s.VideoName(), video);
    EXPECT_TRUE(s.VideoOpen());
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameStart, 12);
    EXPECT_EQ(s.FrameControl().RowAt(18)->Flag, MarkerCut);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 0);
    EXPECT_TRUE(s.ConfirmClose());
    // The log says where the files went.
    EXPECT_TRUE(std::find(story.View.Log.begin(), story.View.Log.end(), "Written: " + out) != story.View.Log.end());
    EXPECT_TRUE(std::find(story.View.Log.begin(), story.View.Log.end(), "Written: " + dir.Path("out.mpa")) !=
                story.View.Log.end());
    // The steps before the save can still be undone: the row goes, and comes back.
    ASSERT_TRUE(s.CommandStates().Enabled(TCommandId::Undo));
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_TRUE(s.CutTable().IsEmpty());
    EXPECT_EQ(s.FrameControl().RowAt(18), std::nullopt);
    ASSERT_TRUE(s.Redo().Ok);
    EXPECT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 0);
    ASSERT_TRUE(s.DeleteCut().Ok);

    // Reopen the edited video: frames 0-12 and 24-47 remain.
    ASSERT_TRUE(s.OpenFiles(out).Ok);
    story.Settle();
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_EQ(s.AudioName(), dir.Path("out.mpa"));
    EXPECT_EQ(s.FrameCount(), 37);
    ASSERT_TRUE(s.SetTimelinePosition(36).Ok);
    EXPECT_EQ(s.CurrentFrame(), 36);
}

TEST(SessionStory, CancelledSaveLeavesNoOutputAndTheSessionUsable)
{
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    TStory story;
    TEditorSession& s = *story.Session;
    s.OpenFiles(video);
    story.Settle();
    ASSERT_TRUE(s.VideoOpen());
    ASSERT_TRUE(s.MarkCutStart().Ok);
    s.SetTimelinePosition(36);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    ASSERT_TRUE(s.SaveCut().Ok);

    const std::string out = dir.Path("scenes.m2v");
    story.Prompt.SaveNames = {out};
    story.View.Take();
    ASSERT_TRUE(s.SaveEdits().Ok);
    // The worker is asked to stop before the loop runs: it stops at its next step.
    s.CancelOperation();
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::CancelOperation));   // asked once, until the save ends
    story.Settle();
    ASSERT_FALSE(story.View.Outcomes.empty());
    EXPECT_TRUE(story.View.Outcomes.back().Cancelled);
    EXPECT_FALSE(s.LastSave().VideoWritten);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("scenes.mpa")));

    // The session goes on: the sources are open with the cut list, still unsaved, and every
    // command works again.
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_FALSE(s.Busy());
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 1);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::OpenFiles));
    ASSERT_TRUE(s.StepForward().Ok);
    EXPECT_EQ(s.CurrentFrame(), 1);
    ASSERT_TRUE(s.DeleteCut().Ok);
    story.Prompt.SaveNames = {out};
    ASSERT_TRUE(s.SetTimelinePosition(12).Ok);
    ASSERT_TRUE(s.MarkCutStart().Ok);
    s.SetTimelinePosition(24);
    ASSERT_TRUE(s.MarkCutEnd().Ok);
    ASSERT_TRUE(s.SaveCut().Ok);
    ASSERT_TRUE(s.SaveEdits().Ok);
    story.Settle();
    EXPECT_TRUE(s.LastSave().VideoWritten);
    EXPECT_TRUE(std::filesystem::exists(out));
}

// The window's loop, except that the worker's n-th post holds the worker inside its pass until
// the test lets it go: a cancel asked for meanwhile lands in the middle of a file.
class THeldLoop : public TTaskQueue {
public:
    explicit THeldLoop(int holdAt) : HoldAt(holdAt) {}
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
    // Waits until the worker is held (false after timeoutMs), or lets it go.
    bool WaitHeld(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(Mutex);
        return Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return Held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Held = false;
        Changed.notify_all();
    }

private:
    const std::thread::id Owner = std::this_thread::get_id();
    const int HoldAt;
    int Posts = 0;
    bool Held = false;
    std::mutex Mutex;
    std::condition_variable Changed;
};

TEST(SessionStory, DemultiplexingCancelledInsideTheFileLeavesNoOutput)
{
    TTempDir dir;
    // Several megabytes of DVD program stream: the pass reads it in blocks of 1 MiB.
    const std::string vob = dir.Path("movie.vob");
    std::filesystem::copy_file(
        MakeFixture("story-demux.vob",
                    "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 8 -aspect 4:3 "
                    "-c:v mpeg2video -b:v 7M -minrate 7M -maxrate 7M -bufsize 1835008 -g 12 -c:a mp2 -b:a 192k "
                    "-f vob"),
        vob);
    ASSERT_GT(std::filesystem::file_size(vob), 5u * 1048576);
    const auto others = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Root()))
            if (e.path() != vob)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // The log line and the two progress settings of the file, then its first blocks.
    THeldLoop loop(5);
    TRecordingView view;
    TSessionServices services;
    services.Owner = &loop;
    TEditorSession s(services);
    s.Subscribe(&view);
    TDemuxRequest request;
    request.Files = {vob};
    ASSERT_TRUE(s.Demultiplex(request).Ok);
    ASSERT_TRUE(loop.WaitHeld(60000));
    s.CancelOperation();
    loop.Release();
    for (int i = 0; i < 600 && s.Busy(); ++i)
        loop.WaitAndPump(100);
    ASSERT_FALSE(s.Busy());

    ASSERT_FALSE(view.Outcomes.empty());
    EXPECT_TRUE(view.Outcomes.back().Cancelled);
    EXPECT_FALSE(view.Outcomes.back().Result.Ok);
    EXPECT_TRUE(s.LastDemux().Cancelled);
    ASSERT_EQ(s.LastDemux().Files.size(), 1u);
    EXPECT_EQ(s.LastDemux().Files[0].Result, DEMUX_CANCELLED);
    EXPECT_TRUE(Has(view.Log, "De-Multiplexing cancelled"));
    EXPECT_TRUE(others().empty()) << others().front();

    // The session goes on, and the same run without a cancel makes both files.
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Demultiplex));
    ASSERT_TRUE(s.Demultiplex(request).Ok);
    for (int i = 0; i < 600 && s.Busy(); ++i)
        loop.WaitAndPump(100);
    EXPECT_FALSE(view.Outcomes.back().Cancelled);
    EXPECT_TRUE(view.Outcomes.back().Result.Ok) << view.Outcomes.back().Result.Message;
    EXPECT_EQ(others(), (std::vector<std::string>{"movie.m2v", "movie.mpa"}));
    s.Unsubscribe(&view);
}

TEST(SessionStory, SessionGoneBeforeItsResultIsApplied)
{
    // A result posted by the worker after the session went must be dropped, not run.
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    TTaskQueue loop;
    {
        TSessionServices services;
        services.Owner = &loop;
        TEditorSession session(services);
        ASSERT_TRUE(session.OpenFiles(video).Ok);
    }
    loop.Pump();
    SUCCEED();
}

TEST(SessionStory, DroppedFilesAndAddedAudio)
{
    TTempDir dir;
    const std::string video = StoryVideo(dir);   // movie.m2v with movie.mpa beside it
    std::filesystem::copy_file(MakeFixture("story.ac3", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a ac3 "
                                                        "-b:a 192k -f ac3"),
                               dir.Path("other.ac3"));
    std::filesystem::copy_file(dir.Path("movie.mpa"), dir.Path("take.mpa"));
    struct Case {
        const char* name;
        std::vector<std::string> dropped;
        std::string video, audio;   // "" video: nothing is opened
    } cases[] = {
        {"video, audio, audio: the first audio", {video, dir.Path("take.mpa"), dir.Path("other.ac3")}, video,
         dir.Path("take.mpa")},
        {"audio first", {dir.Path("other.ac3"), video}, video, dir.Path("other.ac3")},
        {"video alone: the audio of its name", {video}, video, dir.Path("movie.mpa")},
        {"audio only: nothing", {dir.Path("other.ac3"), dir.Path("take.mpa")}, "", ""},
        {"a name without a folder is passed over", {"movie.m2v"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStory story;
        TEditorSession& s = *story.Session;
        const TCommandResult r = s.OpenDroppedFiles(c.dropped);
        story.Settle();
        if (c.video.empty()) {
            EXPECT_FALSE(r.Ok);
            EXPECT_TRUE(story.View.Events.empty());
            continue;
        }
        EXPECT_TRUE(s.VideoOpen());
        EXPECT_EQ(s.VideoName(), c.video);
        EXPECT_EQ(s.AudioName(), c.audio);
        EXPECT_TRUE(s.AudioOpen());
    }

    // Audio added to an open video empties the cut list and leaves the project unsaved.
    TStory story;
    TEditorSession& s = *story.Session;
    std::filesystem::remove(dir.Path("movie.mpa"));
    s.OpenFiles(video);
    story.Settle();
    ASSERT_TRUE(s.VideoOpen());
    EXPECT_FALSE(s.AudioOpen());
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::OpenAudio));
    EXPECT_EQ(s.LastFrame(), 47);
    s.MarkCutStart();
    s.SetTimelinePosition(12);
    s.MarkCutEnd();
    ASSERT_TRUE(s.SaveCut().Ok);
    ASSERT_TRUE(s.OpenAudio(dir.Path("take.mpa")).Ok);
    story.Settle();
    EXPECT_TRUE(s.AudioOpen());
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_TRUE(s.CutTable().IsEmpty());
    EXPECT_FALSE(s.ProjectSaved());
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::OpenAudio));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::SaveProject));
    EXPECT_EQ(s.LastFrame(), 49);
    // Unsaved: a new opening asks first, and No keeps everything.
    story.Prompt.Answers = {false};
    EXPECT_FALSE(s.OpenFiles(video).Ok);
    EXPECT_FALSE(s.Busy());
    EXPECT_TRUE(s.AudioOpen());
}

TEST(SessionStory, BlackFrameSearchOnTheWorker)
{
    // Frames 24 to 35 are black; I-frames every 12 frames.
    TTempDir dir;
    const std::string video = dir.Path("black.m2v");
    std::filesystem::copy_file(
        MakeFixture("story-black.m2v",
                    "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 60 -vf "
                    "\"drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='between(n,24,35)'\" -g 12 -bf 0 "
                    "-c:v mpeg2video -b:v 2M -sc_threshold 1000000000 -an -f mpeg2video"),
        video);
    TStory story;
    TEditorSession& s = *story.Session;
    s.OpenFiles(video);
    story.Settle();
    ASSERT_TRUE(s.VideoOpen());
    ASSERT_TRUE(s.CommandStates().Enabled(TCommandId::FindBlackFrame));
    story.View.Take();
    ASSERT_TRUE(s.FindBlackFrame().Ok);
    EXPECT_EQ(s.RunningOperation(), TLongOperationKind::BlackFrameSearch);
    EXPECT_EQ(s.CurrentFrame(), 0);   // the owner's view until the result is applied
    story.Settle();
    const auto events = story.View.Take();
    EXPECT_EQ(events.back(), "finished ok");
    EXPECT_TRUE(Has(events, "frame 24 at 24"));
    EXPECT_TRUE(s.LastBlackSearch().Found);
    EXPECT_EQ(s.CurrentFrame(), 24);
    EXPECT_EQ(s.TimelinePosition(), 24);

    // The next press looks for the end of the stretch.
    ASSERT_TRUE(s.FindBlackFrame().Ok);
    story.Settle();
    EXPECT_TRUE(s.LastBlackSearch().EndMode);
    EXPECT_TRUE(s.LastBlackSearch().Found);
    EXPECT_EQ(s.CurrentFrame(), 36);
}

TEST(SessionStory, TwoSequencesInEachModeSavedAndReopenedAsTheKeptFrames)
{
    // 48 frames, I-frames 0, 12, 24, 36. Sequences 0-12 and 24-36 in both modes.
    struct TCase {
        const char* name;
        bool trim;
        int64_t keptFrames;   // TRIM keeps 12-24 and 36-47, SCENES 0-12 and 24-36; ends included
    } cases[] = {{"trim", true, 13 + 12}, {"scenes", false, 13 + 13}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string video = StoryVideo(dir);
        TStory story;
        TEditorSession& s = *story.Session;
        s.OpenFiles(video);
        story.Settle();
        ASSERT_TRUE(s.VideoOpen());
        TEditOptions options = s.EditOptions();
        options.EditInTrimMode = c.trim;
        options.OpenPostEdit = true;
        ASSERT_TRUE(s.SetEditOptions(options).Ok);

        ASSERT_TRUE(s.MarkCutStart().Ok);
        s.SetTimelinePosition(12);
        ASSERT_TRUE(s.MarkCutEnd().Ok);
        ASSERT_TRUE(s.SaveCut().Ok);
        story.View.Messages.clear();
        if (c.trim) {
            // A start inside the sequence: refused with a box, no mark set.
            ASSERT_TRUE(s.MarkCutStart().Ok);
            EXPECT_EQ(story.View.Messages, std::vector<std::string>{Msg("EdErr1")});
            EXPECT_EQ(s.FrameControl().PendingStart, -1);
        } else {
            // An end before the start: the sequence is not taken.
            s.SetTimelinePosition(36);
            ASSERT_TRUE(s.MarkCutStart().Ok);
            s.SetTimelinePosition(24);
            ASSERT_TRUE(s.MarkCutEnd().Ok);
            EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::SaveCut));
            EXPECT_FALSE(s.SaveCut().Ok);
            EXPECT_EQ(s.CutTable().Rows().size(), 1u);
            ASSERT_TRUE(s.CancelCut().Ok);
        }
        s.SetTimelinePosition(24);
        ASSERT_TRUE(s.MarkCutStart().Ok);
        s.SetTimelinePosition(36);
        ASSERT_TRUE(s.MarkCutEnd().Ok);
        ASSERT_TRUE(s.SaveCut().Ok);
        ASSERT_EQ(s.CutTable().Rows().size(), 2u);

        story.Prompt.SaveNames = {dir.Path("edited.m2v")};
        ASSERT_TRUE(s.SaveEdits().Ok);
        story.Settle();
        ASSERT_TRUE(s.LastSave().VideoWritten);
        int64_t settled = 0;
        for (const TCuttingPoint& p : s.LastSavedSegments())
            settled += p.CutEnd - p.CutStart + 1;
        EXPECT_EQ(settled, c.keptFrames);
        // The edited files are open now, each with its index.
        EXPECT_EQ(s.VideoName(), dir.Path("edited.m2v"));
        EXPECT_EQ(s.AudioName(), dir.Path("edited.mpa"));
        EXPECT_TRUE(s.AudioOpen());
        EXPECT_EQ(s.FrameCount(), c.keptFrames);
        EXPECT_TRUE(s.CutTable().IsEmpty());
    }
}

TEST(SessionStory, DroppedProgramStreamOpensAsItsElementaryFiles)
{
    TTempDir dir;
    std::filesystem::copy_file(MakeFixture("story-dvd.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                                            "sine=sample_rate=48000 -t 2 -target pal-dvd -g 12 -f dvd"),
                               dir.Path("title.mpg"));
    TStory story;
    TEditorSession& s = *story.Session;
    // The save dialog proposes the stream's name without extension; the outputs take the chosen one.
    story.Prompt.SaveNames = {dir.Path("movie.m2v")};
    ASSERT_TRUE(s.OpenDroppedFiles({dir.Path("title.mpg")}).Ok);
    story.Settle();
    EXPECT_EQ(story.Prompt.Asked.at(0), "save: " + dir.Path("title"));
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_TRUE(s.AudioOpen());
    EXPECT_EQ(s.VideoName(), dir.Path("movie.m2v"));
    EXPECT_EQ(s.AudioName(), dir.Path("movie.ac3"));
    EXPECT_EQ(s.FrameCount(), 50);
    // The report of the file is in the log.
    EXPECT_TRUE(std::any_of(story.View.Log.begin(), story.View.Log.end(), [](const std::string& line) {
        return line.rfind("MPEG2 Video and AC3 Audio files created. [movie]", 0) == 0;
    }));

    // Cancelled in the dialog: nothing is demultiplexed and nothing opens, by the Open command too.
    story.Prompt.Answers = {true, true};
    EXPECT_FALSE(s.OpenDroppedFiles({dir.Path("title.mpg")}).Ok);
    story.Settle();
    EXPECT_FALSE(s.VideoOpen());
    EXPECT_FALSE(s.OpenFiles(dir.Path("title.mpg")).Ok);
    story.Settle();
    EXPECT_EQ(story.Prompt.Asked.back(), "save: " + dir.Path("title"));
    EXPECT_FALSE(s.VideoOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("title.m2v")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("title.ac3")));
}

TEST(SessionStory, AFileThatCannotBeReadIsRefusedAndTheOpenVideoStays)
{
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    // Files offered as video or program stream that hold no start code to test.
    struct TCase {
        const char* Name;
        std::string File;
        std::string Message;
    };
    const std::string fifo = dir.Path("pipe.mpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(dir.Path("empty.mpg"), {});
    WriteFile(dir.Path("cut short.mpg"), {0, 0, 1});
    WriteFile(dir.Path("cut short.m2v"), {0, 0, 1});
    WriteFile(dir.Path("empty.vob"), {});
    WriteFile(dir.Path("cut short.ts"), {0x47});
    const TCase cases[] = {
        {"empty", dir.Path("empty.mpg"), MsgFormat("OPN1", dir.Path("empty.mpg"))},
        {"shorter than a start code", dir.Path("cut short.mpg"), MsgFormat("OPN1", dir.Path("cut short.mpg"))},
        {"an elementary name, shorter than a start code", dir.Path("cut short.m2v"),
         MsgFormat("OPN1", dir.Path("cut short.m2v"))},
        {"a DVD's .vob, empty", dir.Path("empty.vob"), MsgFormat("OPN1", dir.Path("empty.vob"))},
        {"a recording shorter than a start code", dir.Path("cut short.ts"), MsgFormat("OPN1", dir.Path("cut short.ts"))},
        {"not a file that can be read", fifo, MsgFormat("MP23", fifo) + " (" + std::strerror(EINVAL) + ")"},
    };
    for (const TCase& c : cases) {
        for (const bool dropped : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (dropped ? ", dropped" : ", by the Open command"));
            TStory story;
            TEditorSession& s = *story.Session;
            s.OpenFiles(video);
            story.Settle();
            ASSERT_TRUE(s.VideoOpen());
            story.Prompt.Asked.clear();
            story.View.Log.clear();
            const TCommandResult r = dropped ? s.OpenDroppedFiles({c.File}) : s.OpenFiles(c.File);
            story.Settle();
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Message, c.Message);
            // No save dialog for elementary files, nothing demultiplexed, the reason in the log.
            EXPECT_EQ(story.Prompt.Asked, std::vector<std::string>{});
            EXPECT_EQ(story.View.Log, std::vector<std::string>{c.Message});
            EXPECT_TRUE(s.VideoOpen());
            EXPECT_EQ(s.VideoName(), video);
        }
    }
    // Beside a readable video the unreadable one is passed over.
    TStory story;
    ASSERT_TRUE(story.Session->OpenDroppedFiles({dir.Path("empty.mpg"), video}).Ok);
    story.Settle();
    EXPECT_EQ(story.Session->VideoName(), video);
}

TEST(SessionStory, DroppedStreamsAndProjectsOpenAsTheirOwnCommandsOpenThem)
{
    // The work each drop replaces: a video playing, a chapter added and not saved.
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    const std::string stream = MakeFixture("story-dvd.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                                            "sine=sample_rate=48000 -t 2 -target pal-dvd -g 12 -f dvd");
    std::filesystem::copy_file(stream, dir.Path("title.vob"));
    std::filesystem::copy_file(stream, dir.Path("recording"));   // a recorder's file without extension
    std::filesystem::copy_file(dir.Path("movie.m2v"), dir.Path("clip.mpeg"));   // an elementary video by its bytes
    std::filesystem::copy_file(dir.Path("movie.mpa"), dir.Path("clip.mpa"));
    {
        // A project of the video with a chapter at frame 24.
        TStory maker;
        TEditorSession& s = *maker.Session;
        s.OpenFiles(video);
        maker.Settle();
        ASSERT_TRUE(s.SetTimelinePosition(24).Ok);
        ASSERT_TRUE(s.AddChapter().Ok);
        maker.Prompt.SaveNames = {dir.Path("film.pjz")};
        ASSERT_TRUE(s.SaveProject().Ok);
        ASSERT_TRUE(std::filesystem::exists(dir.Path("film.pjz")));
    }
    struct TCase {
        const char* Name;
        std::vector<std::string> Dropped;
        std::string Question;          // asked about the unsaved work
        bool SavesElementaryFiles;     // demultiplexed into the files named in the save dialog
        std::string Video, Audio;      // open afterwards
        std::vector<int64_t> Chapters;
    };
    const TCase cases[] = {
        {"a DVD's .vob", {dir.Path("title.vob"), video}, Msg("ProjErr5"), true, dir.Path("out.m2v"),
         dir.Path("out.ac3"), {0}},
        {"a program stream without extension", {dir.Path("recording")}, Msg("ProjErr5"), true, dir.Path("out.m2v"),
         dir.Path("out.ac3"), {0}},
        {"an elementary video of another name", {dir.Path("clip.mpeg")}, Msg("ProjErr5"), false, dir.Path("clip.mpeg"),
         dir.Path("clip.mpa"), {0}},
        {"a project, the files after it passed over", {dir.Path("film.pjz"), dir.Path("title.vob")}, Msg("ProjErr1"),
         false, video, dir.Path("movie.mpa"), {0, 24}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "work given up" : "work kept");
            std::filesystem::remove(dir.Path("out.m2v"));
            std::filesystem::remove(dir.Path("out.ac3"));
            TStory story;
            TEditorSession& s = *story.Session;
            s.OpenFiles(video);
            story.Settle();
            ASSERT_TRUE(s.SetTimelinePosition(12).Ok);
            ASSERT_TRUE(s.AddChapter().Ok);
            ASSERT_FALSE(s.ProjectSaved());
            ASSERT_TRUE(s.Play().Ok);
            story.Prompt.Asked.clear();
            story.Prompt.Answers = {yes};
            story.Prompt.SaveNames = {dir.Path("out.m2v")};
            const TCommandResult r = s.OpenDroppedFiles(c.Dropped);
            EXPECT_EQ(s.PlayMode(), TPlayMode::None) << "playback ends before the question";
            story.Settle();
            ASSERT_FALSE(story.Prompt.Asked.empty());
            EXPECT_EQ(story.Prompt.Asked.front(), "confirm: " + c.Question);
            if (!yes) {
                EXPECT_FALSE(r.Ok);
                EXPECT_EQ(story.Prompt.Asked.size(), 1u);
                EXPECT_EQ(s.VideoName(), video);
                EXPECT_EQ(s.ChapterTable().Frames(), (std::vector<int64_t>{0, 12}));
                continue;
            }
            EXPECT_TRUE(r.Ok) << r.Message;
            EXPECT_EQ(Has(story.Prompt.Asked, "save: " + dir.Path(c.Dropped[0] == dir.Path("title.vob") ? "title"
                                                                                                       : "recording")),
                      c.SavesElementaryFiles);
            EXPECT_EQ(std::filesystem::exists(dir.Path("out.m2v")), c.SavesElementaryFiles);
            EXPECT_TRUE(s.VideoOpen());
            EXPECT_EQ(s.VideoName(), c.Video);
            EXPECT_EQ(s.AudioName(), c.Audio);
            EXPECT_TRUE(s.AudioOpen());
            EXPECT_EQ(s.ChapterTable().Frames(), c.Chapters);
        }
    }
}

namespace {

// Pictures in a video file as ffprobe decodes them.
int64_t PicturesIn(const std::string& file)
{
    const std::string count = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " + Quote(file) + " 2>/dev/null");
    return count.empty() ? -1 : std::stoll(count);
}

// 48 PAL frames in closed GOPs of 12 with two B pictures between the references.
std::string StoryVideoWithBFrames(const TTempDir& dir)
{
    const std::string video = MakeFixture(
        "story-b.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 48 -aspect 4:3 -g 12 -bf 2 "
                       "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                       "-sc_threshold 1000000000 -an -f mpeg2video");
    std::filesystem::copy_file(video, dir.Path("bframes.m2v"));
    return dir.Path("bframes.m2v");
}

// Marks start..end as a cut sequence (end -1: the end at the last frame) and posts it.
void MarkCut(TEditorSession& s, int64_t start, int64_t end)
{
    s.SetTimelinePosition(start);
    ASSERT_TRUE(s.MarkCutStart().Ok) << start;
    ASSERT_EQ(s.FrameControl().PendingStart, start);
    if (end < 0) {
        ASSERT_TRUE(s.MarkCutEndAtLastFrame().Ok);
        return;
    }
    s.SetTimelinePosition(end);
    ASSERT_TRUE(s.MarkCutEnd().Ok) << end;
    ASSERT_EQ(s.FrameControl().PendingEnd, end);
    ASSERT_TRUE(s.SaveCut().Ok);
}

} // namespace

TEST(SessionStory, TheCountShownIsTheCountWritten)
{
    // StoryVideo: I-frames 0, 12, 24, 36, P-frames between. The B-frame video has two B pictures
    // before each P, so an end past the last reference moves back onto it.
    struct TCase {
        const char* name;
        bool bFrames;
        bool trim;
        bool iFramesOnly;
        std::vector<std::pair<int64_t, int64_t>> cuts;
        int64_t frames;   // written, both ends of each kept part included; -1: as ffprobe counts
    } cases[] = {
        {"scenes, ends on I-frames", false, false, true, {{0, 12}, {24, 36}}, 13 + 13},
        {"scenes, an end on a P-frame", false, false, false, {{12, 30}}, 19},
        {"trim, between I-frames", false, true, true, {{12, 24}}, 13 + 24},
        {"trim, a start on a P-frame", false, true, false, {{6, 12}, {30, 36}}, 7 + 19 + 12},
        {"trim from frame 0", false, true, true, {{0, 24}}, 24},
        {"trim, the tail a B picture", true, true, true, {{12, 24}}, -1},
        {"scenes on B pictures' video", true, false, true, {{0, 12}, {24, 36}}, -1},
        // Nothing after a sequence that reaches the last frame, whose group does not come back:
        // the same parts as the SCENES case above.
        {"trim to the last frame", true, true, true, {{12, 24}, {36, -1}}, -1},
    };
    std::map<std::string, int64_t> written;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string video = c.bFrames ? StoryVideoWithBFrames(dir) : StoryVideo(dir);
        TStory story;
        TEditorSession& s = *story.Session;
        s.OpenFiles(video);
        story.Settle();
        ASSERT_TRUE(s.VideoOpen());
        TEditOptions options = s.EditOptions();
        options.EditInTrimMode = c.trim;
        options.CutOnIFramesOnly = c.iFramesOnly;
        ASSERT_TRUE(s.SetEditOptions(options).Ok);
        for (const auto& [start, end] : c.cuts)
            ASSERT_NO_FATAL_FAILURE(MarkCut(s, start, end));
        const int64_t shown = std::stoll(s.CutTable().Controls.CutFrames);
        if (c.frames >= 0)
            EXPECT_EQ(shown, c.frames);
        // In SCENES mode the rows' counts add up to the total.
        if (!c.trim) {
            int64_t rows = 0;
            for (int k = 1; k <= static_cast<int>(s.CutTable().Rows().size()); ++k)
                rows += s.CutTable().RowCount(k).Frames;
            EXPECT_EQ(rows, shown);
        }
        const std::string out = dir.Path("out.m2v");
        story.Prompt.SaveNames = {out};
        ASSERT_TRUE(s.SaveEdits().Ok);
        story.Settle();
        ASSERT_TRUE(s.LastSave().VideoWritten);
        EXPECT_EQ(PicturesIn(out), shown);
        // The sources are back with the same list: the count stands.
        EXPECT_EQ(s.CutTable().Controls.CutFrames, std::to_string(shown));
        written[c.name] = PicturesIn(out);
    }
    EXPECT_EQ(written["trim to the last frame"], written["scenes on B pictures' video"]);
}

TEST(SessionStory, ACutAdjustedAfterASaveIsSavedAgain)
{
    TTempDir dir;
    const std::string video = StoryVideo(dir);
    TStory story;
    TEditorSession& s = *story.Session;
    s.OpenFiles(video);
    story.Settle();
    ASSERT_TRUE(s.VideoOpen());
    ASSERT_NO_FATAL_FAILURE(MarkCut(s, 12, 24));
    // Cut points that went into no file: an opening asks about them, and No keeps them.
    story.Prompt.Asked.clear();
    story.Prompt.Answers = {true, false};
    EXPECT_FALSE(s.ConfirmOpening());
    EXPECT_EQ(story.Prompt.Asked, (std::vector<std::string>{"confirm: " + Msg("ProjErr5"), "confirm: " + Msg("WarnUser7")}));
    EXPECT_EQ(s.CutTable().Rows().size(), 1u);
    story.Prompt.SaveNames = {dir.Path("first.m2v")};
    ASSERT_TRUE(s.SaveEdits().Ok);
    story.Settle();
    ASSERT_TRUE(s.LastSave().VideoWritten);
    EXPECT_EQ(PicturesIn(dir.Path("first.m2v")), 13);

    // The sequence is still there: it is taken out and marked again, longer, and saved again.
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    ASSERT_TRUE(s.SelectCut(1).Ok);
    ASSERT_TRUE(s.DeleteCut().Ok);
    ASSERT_NO_FATAL_FAILURE(MarkCut(s, 12, 36));
    EXPECT_EQ(s.ModifiedMarks().Cuts, 1);
    story.Prompt.SaveNames = {dir.Path("second.m2v")};
    ASSERT_TRUE(s.SaveEdits().Ok);
    story.Settle();
    ASSERT_TRUE(s.LastSave().VideoWritten);
    EXPECT_EQ(PicturesIn(dir.Path("second.m2v")), 25);
    EXPECT_EQ(PicturesIn(dir.Path("first.m2v")), 13);
    // Written, the cut points are no longer asked about.
    story.Prompt.Asked.clear();
    story.Prompt.Answers = {true};
    EXPECT_TRUE(s.ConfirmOpening());
    EXPECT_TRUE(std::none_of(story.Prompt.Asked.begin(), story.Prompt.Asked.end(),
                             [](const std::string& a) { return a == "confirm: " + Msg("WarnUser7"); }));
    // Undo after the reopening goes back step by step: the longer sequence, then the first one.
    ASSERT_TRUE(s.Undo().Ok);
    EXPECT_TRUE(s.CutTable().IsEmpty());
    ASSERT_TRUE(s.Undo().Ok);
    ASSERT_EQ(s.CutTable().Rows().size(), 1u);
    EXPECT_EQ(s.CutTable().Rows()[0].FrameEnd, 24);
}
