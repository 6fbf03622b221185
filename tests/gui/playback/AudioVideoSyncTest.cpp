// Normal playback on the window's timers with GStreamer audio on a sink that keeps the clock and
// plays nothing: after twenty seconds the shown frame is where the audio is, and a seek while
// stopped puts the audio at the frame's time.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "PlaybackTestSupport.h"
#include "TestSupport.h"
#include "app/EditorSession.h"
#include "gui/audio/GstAudioPlayer.h"
#include "gui/main/PlaybackDriver.h"

using namespace fw;
using namespace fwtest;

namespace {

// Measures drift at each shown frame instead of once at the end. The player is read inside the
// callback, so both numbers belong to the same moment.
class TSyncProbe : public TSessionObserver {
public:
    explicit TSyncProbe(const TAudioPlayer& audio) : Audio(audio) {}
    void FrameShown(int64_t frame, int64_t) override
    {
        // The clip runs at 25 frames a second, so a frame lasts 40 ms: frame 50 is due at 2000 ms,
        // and audio at 2030 gives 30. Positive means the audio is ahead, negative that the picture
        // is.
        LastDiff = Audio.Position() - frame * 40;
        MaxDiff = std::max(MaxDiff, std::abs(LastDiff));
        ++Shown;
    }
    const TAudioPlayer& Audio;
    int64_t LastDiff = 0;
    // Only printed, for judging a failed run; the test's limit applies to LastDiff.
    int64_t MaxDiff = 0;
    int Shown = 0;
};

} // namespace

TEST(AudioVideoSync, TwentySecondsOfPlaybackEndWithinOneFrameOfTheAudio)
{
    PlaybackApp();
    TTempDir dir;
    const std::string video = MakeFixture(
        "sync24s.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 24 -g 12 -bf 2 -c:v mpeg2video -b:v 1500k "
                       "-an -f mpeg2video");
    const std::string audio =
        MakeFixture("sync24s.mpa", "-f lavfi -i sine=sample_rate=48000:duration=24 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    // Both copies get the same base name in one directory, as only the video's path is handed to
    // OpenFiles and the audio has to be open afterwards.
    std::filesystem::copy_file(video, dir.Path("sync.m2v"));
    std::filesystem::copy_file(audio, dir.Path("sync.mpa"));

    // The services hold plain pointers to player and screen, so both are declared before the
    // session and outlive it.
    TGstAudioPlayer player({}, "fakesink sync=true");
    TMemoryPictureSink screen;
    TSessionServices services;
    services.Screen = &screen;
    services.AudioPlayer = &player;
    TEditorSession session(services);
    ASSERT_TRUE(session.OpenFiles(dir.Path("sync.m2v")).Ok);
    ASSERT_TRUE(session.AudioOpen());

    // A seek while stopped puts the audio at the frame's time.
    ASSERT_TRUE(session.SetTimelinePosition(50).Ok);
    EXPECT_NEAR(static_cast<double>(player.Position()), 2000.0, 2.0);
    // Back to the start, so that twenty seconds should reach about frame 500 of the clip's 600 and
    // playback cannot run into the end.
    ASSERT_TRUE(session.SetTimelinePosition(0).Ok);

    TPlaybackDriver driver(session);
    TSyncProbe probe(player);
    session.Subscribe(&probe);
    ASSERT_TRUE(session.Play().Ok);
    EXPECT_TRUE(driver.VideoTimer.isActive());
    // The driver's timers fire only while an event loop runs, so the test waits in one rather than
    // sleeping.
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(session.PlayMode(), TPlayMode::Normal);
    // Freezes LastDiff at the last frame of playback, before Stop. The probe is also destroyed
    // before the session, which must not keep its pointer.
    session.Unsubscribe(&probe);
    std::printf("frames shown %d, last audio-video difference %lld ms, largest %lld ms\n", probe.Shown,
                static_cast<long long>(probe.LastDiff), static_cast<long long>(probe.MaxDiff));
    // 20 s at 25 frames a second is 500; the 20 frames of slack allow 800 ms for starting up.
    EXPECT_GT(session.CurrentFrame(), 480);
    EXPECT_LE(std::abs(probe.LastDiff), 40);
    ASSERT_TRUE(session.Stop().Ok);
    EXPECT_FALSE(driver.VideoTimer.isActive());
    EXPECT_EQ(player.State(), TPlayState::Paused);
}

TEST(AudioVideoSync, PlaybackPausesInTheBackgroundAndResumesInFront)
{
    PlaybackApp();
    TTempDir dir;
    const std::string video = MakeFixture(
        "sync24s.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 24 -g 12 -bf 2 -c:v mpeg2video -b:v 1500k "
                       "-an -f mpeg2video");
    std::filesystem::copy_file(video, dir.Path("solo.m2v"));
    TMemoryPictureSink screen;
    TSessionServices services;
    services.Screen = &screen;
    TEditorSession session(services);
    ASSERT_TRUE(session.OpenFiles(dir.Path("solo.m2v")).Ok);
    TPlaybackDriver driver(session);

    driver.WindowDeactivated();   // not playing: nothing to resume
    driver.WindowActivated();
    EXPECT_EQ(session.PlayMode(), TPlayMode::None);

    ASSERT_TRUE(session.Play().Ok);
    // No event loop runs here, so the video timer cannot add ticks of its own: two calls lead to
    // exactly position 2.
    session.PlaybackTick();
    session.PlaybackTick();
    driver.WindowDeactivated();
    EXPECT_EQ(session.PlayMode(), TPlayMode::None);
    EXPECT_FALSE(driver.VideoTimer.isActive());
    EXPECT_EQ(session.TimelinePosition(), 2);
    driver.WindowActivated();
    EXPECT_EQ(session.PlayMode(), TPlayMode::Normal);
    EXPECT_TRUE(driver.VideoTimer.isActive());

    // Fast play runs on the pacing timer; its ticks come to this thread.
    ASSERT_TRUE(session.Stop().Ok);
    ASSERT_TRUE(session.FastPlay(32).Ok);
    EXPECT_TRUE(driver.IFrameTimer.IsActive());
    QElapsedTimer t;
    t.start();
    // The time limit turns a timer that never ticks into a failed check below instead of a hang.
    while (session.CurrentFrame() < 24 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(session.CurrentFrame(), 24);
    ASSERT_TRUE(session.Stop().Ok);
    EXPECT_FALSE(driver.IFrameTimer.IsActive());
}
