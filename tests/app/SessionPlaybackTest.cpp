// Playback through the editor session with a scripted audio clock: normal playback led by the
// audio, a stalled audio player, the end of the material, fast play through I-frames, reverse
// play, and the command states while playing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "app/EditorSession.h"

using namespace fw;
using namespace fwtest;

namespace {

// An audio player whose position is a clock the test moves.
class TClockAudioPlayer : public TAudioPlayer {
public:
    bool Open(const std::string& fileName) override { return Opened = std::filesystem::exists(fileName); }
    void Close() override { Opened = false; }
    bool IsOpen() const override { return Opened; }
    void Play() override { PlayingState = TPlayState::Playing; ++Plays; }
    void Pause() override { PlayingState = TPlayState::Paused; }
    void Stop() override
    {
        PlayingState = TPlayState::Stopped;
        Now = 0;
        ++Stops;
    }
    bool Seek(int64_t ms) override
    {
        Seeks.push_back(ms);
        Now = ms;
        return true;
    }
    int64_t Position() const override { return Opened ? Now : 0; }
    TPlayState State() const override { return Opened ? PlayingState : TPlayState::NotOpen; }
    // The clock moves only while playing; at End the file is over and the player stops.
    void Advance(int64_t ms)
    {
        if (PlayingState != TPlayState::Playing)
            return;
        Now += ms;
        if (End >= 0 && Now >= End) {
            Now = End;
            PlayingState = TPlayState::Stopped;
        }
    }
    int64_t End = -1;   // -1: no end
    bool Opened = false;
    TPlayState PlayingState = TPlayState::Stopped;
    int64_t Now = 0;
    int Plays = 0;
    int Stops = 0;
    std::vector<int64_t> Seeks;
};

class TModeView : public TSessionObserver {
public:
    void PlaybackChanged(TPlayMode mode) override { Modes.push_back(mode); }
    void FrameShown(int64_t frame, int64_t) override { Shown.push_back(frame); }
    std::vector<TPlayMode> Modes;
    std::vector<int64_t> Shown;
};

// 48 PAL frames, I-frames 0, 12, 24, 36, with two seconds of MPEG audio beside it.
struct TPlaybackStory {
    TTempDir Dir;
    TMemoryPictureSink Screen;
    TClockAudioPlayer Audio;
    TModeView View;
    std::unique_ptr<TEditorSession> Session;

    explicit TPlaybackStory(bool withAudio = true)
    {
        const std::string video = MakeFixture(
            "story.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 48 -aspect 4:3 -g 12 -bf 0 "
                         "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                         "-sc_threshold 1000000000 -an -f mpeg2video");
        std::filesystem::copy_file(video, Dir.Path("movie.m2v"));
        if (withAudio) {
            const std::string audio = MakeFixture(
                "story.mpa", "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
            std::filesystem::copy_file(audio, Dir.Path("movie.mpa"));
        }
        TSessionServices s;
        s.Screen = &Screen;
        s.AudioPlayer = &Audio;
        Session = std::make_unique<TEditorSession>(s);
        Session->Subscribe(&View);
        EXPECT_TRUE(Session->OpenFiles(Dir.Path("movie.m2v")).Ok);
        EXPECT_TRUE(Session->VideoOpen());
        EXPECT_EQ(Session->AudioOpen(), withAudio);
    }
    ~TPlaybackStory() { Session->Unsubscribe(&View); }
    // One video timer tick after ms of audio.
    void Tick(int64_t ms)
    {
        Audio.Advance(ms);
        Session->PlaybackTick();
    }
};

} // namespace

TEST(SessionPlayback, VideoFollowsTheAudioClockAndStopLeavesTheTimelineOnTheShownFrame)
{
    TPlaybackStory story;
    TEditorSession& s = *story.Session;
    ASSERT_TRUE(s.SetTimelinePosition(5).Ok);
    EXPECT_EQ(story.Audio.Now, 200);   // a seek while stopped puts the audio at the frame's time
    EXPECT_EQ(s.PlaybackInterval(), 40);

    ASSERT_TRUE(s.Play().Ok);
    EXPECT_EQ(s.PlayMode(), TPlayMode::Normal);
    EXPECT_EQ(story.View.Modes.back(), TPlayMode::Normal);
    EXPECT_EQ(story.Audio.PlayingState, TPlayState::Playing);
    const TCommandStates playing = s.CommandStates();
    EXPECT_TRUE(playing.Enabled(TCommandId::Stop));
    EXPECT_FALSE(playing.Enabled(TCommandId::Play) || playing.Enabled(TCommandId::StepForward) || playing.Enabled(TCommandId::StepBack) || playing.Enabled(TCommandId::IFrameStepForward)
                 || playing.Enabled(TCommandId::Rewind) || playing.Enabled(TCommandId::FindBlackFrame) || playing.Enabled(TCommandId::MarkCutStart) || playing.Enabled(TCommandId::OpenFiles));
    EXPECT_FALSE(s.Play().Ok);

    // Regular ticks: one picture per frame of audio; the shown frame's time never passes the audio.
    for (int i = 0; i < 10; ++i) {
        story.Tick(40);
        EXPECT_EQ(s.CurrentFrame() * 40, story.Audio.Now);
    }
    EXPECT_EQ(s.CurrentFrame(), 15);
    // A late tick catches up picture by picture; an early one shows nothing.
    story.View.Shown.clear();
    story.Tick(130);
    EXPECT_EQ(s.CurrentFrame(), 18);
    story.Tick(10);
    EXPECT_EQ(s.CurrentFrame(), 18);
    EXPECT_EQ(story.View.Shown, (std::vector<int64_t>{18}));   // one event per tick, not per picture
    EXPECT_EQ(s.TimelinePosition(), 18);

    ASSERT_TRUE(s.Stop().Ok);
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_EQ(story.Audio.PlayingState, TPlayState::Paused);
    EXPECT_EQ(s.TimelinePosition(), 18);
    EXPECT_EQ(s.CurrentFrame(), 18);
    EXPECT_EQ(story.Audio.Now, 720);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::Stop));
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::StepForward));
    EXPECT_FALSE(s.Stop().Ok);
    s.PlaybackTick();   // a tick already queued when playback ended changes nothing
    EXPECT_EQ(s.CurrentFrame(), 18);
}

TEST(SessionPlayback, EndsAtTheEndOfTheMaterialOrWhenTheAudioStalls)
{
    {
        TPlaybackStory story;
        TEditorSession& s = *story.Session;
        ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
        ASSERT_TRUE(s.Play().Ok);
        for (int i = 0; i < 20 && s.PlayMode() == TPlayMode::Normal; ++i)
            story.Tick(40);
        EXPECT_EQ(s.PlayMode(), TPlayMode::None);
        EXPECT_EQ(s.CurrentFrame(), 47);   // the last picture of the video
        EXPECT_EQ(s.TimelinePosition(), 47);
        EXPECT_EQ(story.View.Modes.back(), TPlayMode::None);
    }
    {
        // The player stops moving while it says it plays: playback gives up after a short while.
        TPlaybackStory story;
        TEditorSession& s = *story.Session;
        ASSERT_TRUE(s.Play().Ok);
        story.Tick(80);
        int ticks = 0;
        while (s.PlayMode() == TPlayMode::Normal && ticks < 100) {
            story.Tick(0);
            ++ticks;
        }
        EXPECT_EQ(s.PlayMode(), TPlayMode::None);
        EXPECT_LT(ticks, 20);
        EXPECT_EQ(s.CurrentFrame(), 2);
    }
    {
        // The player stopped by itself (end of its file): the next tick ends playback.
        TPlaybackStory story;
        TEditorSession& s = *story.Session;
        ASSERT_TRUE(s.Play().Ok);
        story.Tick(40);
        story.Audio.PlayingState = TPlayState::Stopped;
        story.Tick(0);
        EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    }
    {
        // Without audio every tick shows the next picture.
        TPlaybackStory story(false);
        TEditorSession& s = *story.Session;
        ASSERT_TRUE(s.Play().Ok);
        for (int i = 0; i < 5; ++i)
            s.PlaybackTick();
        EXPECT_EQ(s.CurrentFrame(), 5);
        ASSERT_TRUE(s.Stop().Ok);
        EXPECT_EQ(s.TimelinePosition(), 5);
    }
}

TEST(SessionPlayback, FastPlayVisitsTheIFramesSilentlyAndReverseStepsBackToTheStart)
{
    TPlaybackStory story;
    TEditorSession& s = *story.Session;
    ASSERT_TRUE(s.SetTimelinePosition(3).Ok);
    const size_t seeks = story.Audio.Seeks.size();
    EXPECT_FALSE(s.FastPlay(3).Ok);   // not a speed on offer
    ASSERT_TRUE(s.FastPlay(8).Ok);
    EXPECT_EQ(s.StepPlayInterval(), 63);
    EXPECT_EQ(story.View.Modes.back(), TPlayMode::Fast);
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Stop));
    std::vector<int64_t> visited;
    for (int i = 0; i < 10 && s.PlayMode() == TPlayMode::Fast; ++i) {
        s.StepPlayTick();
        visited.push_back(s.CurrentFrame());
    }
    EXPECT_EQ(visited, (std::vector<int64_t>{12, 24, 36}));
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);   // stops on the last I-frame
    EXPECT_EQ(story.Audio.Plays, 0);
    // Silent while it ran; the timeline's final move seeks the audio once.
    EXPECT_EQ(story.Audio.Seeks.size(), seeks + 1);
    EXPECT_EQ(story.Audio.Seeks.back(), 36 * 40);
    EXPECT_FALSE(s.FastPlay(2).Ok);   // already on the last I-frame
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::FastPlay));

    ASSERT_TRUE(s.SetTimelinePosition(3).Ok);
    ASSERT_TRUE(s.ReversePlay().Ok);
    EXPECT_EQ(s.StepPlayInterval(), 40);
    std::vector<int64_t> back;
    for (int i = 0; i < 10 && s.PlayMode() == TPlayMode::Reverse; ++i) {
        s.StepPlayTick();
        back.push_back(s.CurrentFrame());
    }
    EXPECT_EQ(back, (std::vector<int64_t>{2, 1, 0}));
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    EXPECT_FALSE(s.ReversePlay().Ok);
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::ReversePlay));

    // Stop during fast play leaves the timeline where the picture is.
    ASSERT_TRUE(s.FastPlay(2).Ok);
    s.StepPlayTick();
    ASSERT_TRUE(s.Stop().Ok);
    EXPECT_EQ(s.TimelinePosition(), 12);
}

TEST(SessionPlayback, GoToTimeNamesAFrameInsideTheMaterial)
{
    TPlaybackStory story;
    const TEditorSession& s = *story.Session;
    EXPECT_EQ(s.FrameOfTime(0, 0, 0), 0);
    EXPECT_EQ(s.FrameOfTime(0, 0, 1), 25);
    EXPECT_EQ(s.FrameOfTime(0, 0, 2), -1);   // at the last frame or beyond: ignored
    EXPECT_EQ(s.FrameOfTime(1, 0, 0), -1);
}

TEST(SessionPlayback, GoToTimeLandsOnTheFrameWhoseTimeCodeIsTheTimeAtEveryRate)
{
    // The seconds count at the frame rate, rounded: at 29.97 one second is frame 30, whose time
    // code reads 0:00:01.
    struct TCase {
        const char* rate;
        const char* size;
        int seconds;
        int64_t frame;
    } cases[] = {
        {"30000/1001", "720x480", 1, 30}, {"30000/1001", "720x480", 2, 60}, {"24000/1001", "720x480", 1, 24},
        {"24000/1001", "720x480", 3, 72}, {"25", "720x576", 2, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " at " + std::to_string(c.seconds) + " s");
        TTempDir dir;
        const std::string name = std::string("goto-") + (c.rate[0] == '3' ? "2997" : c.rate[0] == '2' && c.rate[1] == '4' ? "23976" : "25") + ".m2v";
        std::filesystem::copy_file(
            MakeFixture(name, std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=" + c.rate +
                                  " -frames:v 100 -g 12 -bf 0 -c:v mpeg2video -b:v 2M -an -f mpeg2video"),
            dir.Path("v.m2v"));
        TEditorSession s;
        ASSERT_TRUE(s.OpenFiles(dir.Path("v.m2v")).Ok);
        ASSERT_TRUE(s.VideoOpen());
        const int64_t frame = s.FrameOfTime(0, 0, c.seconds);
        EXPECT_EQ(frame, c.frame);
        const TTimeCode tc = FramesToTimeCode(frame, s.Rates().FrameRate);
        EXPECT_EQ(tc.Seconds, c.seconds);
        EXPECT_EQ(tc.Fraction, 0);
    }
}

TEST(SessionPlayback, RewindStopsTheAudioAndGoesToEitherEndStopped)
{
    TPlaybackStory story;
    TEditorSession& s = *story.Session;
    struct TCase {
        const char* name;
        TCommandId command;
        int64_t from;
        int64_t to;   // -1: the last frame of the video (the longer audio's end is cut back to it)
    } cases[] = {
        {"left button: to frame 0", TCommandId::Rewind, 20, 0},
        {"right button: to the last frame", TCommandId::RewindToEnd, 20, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s.SetTimelinePosition(c.from).Ok);
        ASSERT_TRUE(s.Play().Ok);
        story.Tick(80);
        ASSERT_TRUE(s.Stop().Ok);   // the transport row offers Rewind only standing still
        EXPECT_EQ(story.Audio.PlayingState, TPlayState::Paused);
        const int stops = story.Audio.Stops;
        ASSERT_TRUE(s.CommandStates().Enabled(c.command));
        ASSERT_TRUE(s.Run(c.command).Ok);
        EXPECT_EQ(story.Audio.Stops, stops + 1);
        const int64_t to = c.to < 0 ? 47 : c.to;
        EXPECT_EQ(s.TimelinePosition(), to);
        EXPECT_EQ(s.CurrentFrame(), to);
        EXPECT_EQ(s.LastFrame() == to, c.to < 0);
        EXPECT_EQ(s.Display().PlayState, TPlayState::Stopped);
        // The audio waits at the new place.
        EXPECT_EQ(story.Audio.PlayingState, TPlayState::Stopped);
        EXPECT_EQ(story.Audio.Seeks.back(), to * 40);
    }
    // At either end its own button is off.
    EXPECT_TRUE(s.CommandStates().Enabled(TCommandId::Rewind));
    EXPECT_FALSE(s.CommandStates().Enabled(TCommandId::RewindToEnd));
}

TEST(SessionPlayback, PlaybackHeldOutOfSightStartsAgainAfterwards)
{
    TPlaybackStory story;
    TEditorSession& s = *story.Session;
    // Nothing playing: nothing to start again.
    s.HoldPlayback();
    EXPECT_FALSE(s.PlaybackHeld());
    s.ResumeHeldPlayback();
    EXPECT_EQ(s.PlayMode(), TPlayMode::None);
    for (TPlayMode mode : {TPlayMode::Normal, TPlayMode::Fast}) {
        ASSERT_TRUE(s.SetTimelinePosition(0).Ok);
        ASSERT_TRUE(mode == TPlayMode::Normal ? s.Play().Ok : s.FastPlay(2).Ok);
        EXPECT_EQ(s.PageChangeAllowed(), mode != TPlayMode::Fast);
        s.HoldPlayback();
        EXPECT_EQ(s.PlayMode(), TPlayMode::None);
        EXPECT_TRUE(s.PlaybackHeld());
        EXPECT_TRUE(s.PageChangeAllowed());
        s.ResumeHeldPlayback();
        EXPECT_EQ(s.PlayMode(), TPlayMode::Normal);
        EXPECT_FALSE(s.PlaybackHeld());
        ASSERT_TRUE(s.Stop().Ok);
    }
}

TEST(SessionPlayback, TheEndOfPlaybackLeavesTheLastPictureOnTheScreen)
{
    struct TCase {
        const char* name;
        bool withAudio;
        int64_t audioEnd;   // ms at which the player stops by itself; -1 never
    } cases[] = {
        {"with audio longer than the video", true, -1},
        {"without audio", false, -1},
        {"with audio ending a little before the video", true, 1900},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlaybackStory story(c.withAudio);
        story.Audio.End = c.audioEnd;
        TEditorSession& s = *story.Session;
        ASSERT_TRUE(s.SetTimelinePosition(40).Ok);
        ASSERT_TRUE(s.Play().Ok);
        for (int i = 0; i < 30 && s.PlayMode() == TPlayMode::Normal; ++i)
            story.Tick(40);
        ASSERT_EQ(s.PlayMode(), TPlayMode::None);
        EXPECT_EQ(s.CurrentFrame(), 47);
        EXPECT_FALSE(s.Display().LastPicture.Empty());
        EXPECT_FALSE(story.Screen.Picture.Empty()) << "the screen was cleared";
        // The picture on the screen is frame 47's, as a step to it shows it.
        const TPicture shown = story.Screen.Picture;
        ASSERT_TRUE(s.SetTimelinePosition(46).Ok);
        ASSERT_TRUE(s.SetTimelinePosition(47).Ok);
        const TPicture& stepped = story.Screen.Picture;
        ASSERT_FALSE(stepped.Empty());
        ASSERT_EQ(shown.Width, stepped.Width);
        ASSERT_EQ(shown.Height, stepped.Height);
        bool same = true;
        for (int32_t y = 0; y < shown.Height && same; ++y)
            same = std::equal(shown.Row(y), shown.Row(y) + shown.Width * 4, stepped.Row(y));
        EXPECT_TRUE(same) << "the picture left on the screen is not the last frame's";
    }
}

TEST(SessionPlayback, IFrameStepsAndTheNearestIFrameAtTheEdges)
{
    // 48 frames with I-frames at 0, 12, 24 and 36; two seconds of audio carry the timeline's last
    // frame past the video's.
    TPlaybackStory story;
    TEditorSession& s = *story.Session;
    const int64_t end = s.LastFrame();
    ASSERT_GT(end, 47);
    const int64_t failed = -1;
    struct Case {
        const char* name;
        TCommandResult (TEditorSession::*command)();
        int64_t from;
        int64_t expected;   // the position after, or failed
    };
    const Case cases[] = {
        {"forward from frame 0", &TEditorSession::IFrameStepForward, 0, 12},
        {"forward from before an I-frame", &TEditorSession::IFrameStepForward, 11, 12},
        {"forward from an I-frame", &TEditorSession::IFrameStepForward, 12, 24},
        {"forward from the last I-frame", &TEditorSession::IFrameStepForward, 36, failed},
        {"forward from the last frame", &TEditorSession::IFrameStepForward, 47, failed},
        {"forward from the timeline's end", &TEditorSession::IFrameStepForward, end, failed},
        {"back from frame 0", &TEditorSession::IFrameStepBack, 0, failed},
        {"back from frame 1", &TEditorSession::IFrameStepBack, 1, 0},
        {"back from an I-frame", &TEditorSession::IFrameStepBack, 12, 0},
        {"back from after an I-frame", &TEditorSession::IFrameStepBack, 13, 12},
        {"back from the last frame", &TEditorSession::IFrameStepBack, 47, 36},
        {"back from the timeline's end", &TEditorSession::IFrameStepBack, end, 36},
        {"nearest: the closer one", &TEditorSession::GoToNearestIFrame, 5, 0},
        {"nearest: a tie goes back", &TEditorSession::GoToNearestIFrame, 6, 0},
        {"nearest: the one after", &TEditorSession::GoToNearestIFrame, 7, 12},
        {"nearest of an I-frame", &TEditorSession::GoToNearestIFrame, 24, 24},
        {"nearest of the last frame", &TEditorSession::GoToNearestIFrame, 47, 36},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.SetTimelinePosition(c.from).Ok) << c.name;
        const int64_t before = s.TimelinePosition();   // the position is limited to the frames shown
        const bool ok = (s.*c.command)().Ok;
        EXPECT_EQ(ok, c.expected != failed) << c.name;
        EXPECT_EQ(s.TimelinePosition(), ok ? c.expected : before) << c.name;
    }
}
