// The two audio back ends: opening MPEG audio, AC-3 and WAV, files they cannot play, seeking
// while stopped and the position during playback, all with a sink that keeps the clock and
// plays nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "PlaybackTestSupport.h"
#include "TestSupport.h"
#include "gui/audio/GstAudioPlayer.h"
#include "gui/audio/QtAudioPlayer.h"
#include "preview/Mpeg2Window.h"

using namespace fw;
using namespace fwtest;

namespace {

enum class TBackEnd { GStreamer, Qt };

struct TPlayerUnderTest {
    std::unique_ptr<TAudioPlayer> Player;
    std::vector<std::string> Reports;
};

std::unique_ptr<TPlayerUnderTest> MakePlayer(TBackEnd backEnd)
{
    PlaybackApp();
    auto p = std::make_unique<TPlayerUnderTest>();
    auto report = [raw = p.get()](const std::string& text) { raw->Reports.push_back(text); };
    if (backEnd == TBackEnd::GStreamer)
        p->Player = std::make_unique<TGstAudioPlayer>(report, "fakesink sync=true");
    else
        p->Player = std::make_unique<TQtAudioPlayer>(report);
    return p;
}

std::string AudioFixture(const std::string& ext)
{
    if (ext == "mp2")
        return MakeFixture("tone6s.mp2", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -ar 48000 -c:a mp2 -b:a 192k");
    if (ext == "ac3")
        return MakeFixture("tone6s.ac3", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -ar 48000 -c:a ac3 -b:a 192k");
    return MakeFixture("tone6s.wav", "-f lavfi -i sine=frequency=440:duration=6 -ac 2 -ar 48000 -c:a pcm_s16le");
}

// Keeps Qt's event loop turning (the Qt back end reports through it) for ms milliseconds.
void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class AudioBackEnd : public ::testing::TestWithParam<std::tuple<TBackEnd, std::string>> {};

} // namespace

TEST_P(AudioBackEnd, OpensSeeksWhileStoppedAndKeepsTime)
{
    const auto [backEnd, ext] = GetParam();
    auto p = MakePlayer(backEnd);
    TAudioPlayer& a = *p->Player;
    ASSERT_TRUE(a.Open(AudioFixture(ext))) << (p->Reports.empty() ? "" : p->Reports.back());
    EXPECT_TRUE(a.IsOpen());
    EXPECT_EQ(a.State(), TPlayState::Stopped);

    // A seek while stopped puts the audio at the frame's time.
    ASSERT_TRUE(a.Seek(2520));
    Wait(backEnd == TBackEnd::Qt ? 200 : 0);
    EXPECT_NEAR(static_cast<double>(a.Position()), 2520.0, 40.0);

    // Playing moves the position with the clock.
    a.Play();
    QElapsedTimer clock;
    clock.start();
    Wait(1500);
    const double elapsed = static_cast<double>(clock.elapsed());
    EXPECT_EQ(a.State(), TPlayState::Playing);
    // Starting a sink takes a moment; the position never runs ahead of the wall clock.
    EXPECT_GT(static_cast<double>(a.Position()), 2520.0 + elapsed - 400.0);
    EXPECT_LT(static_cast<double>(a.Position()), 2520.0 + elapsed + 60.0);
    a.Pause();
    Wait(100);
    EXPECT_EQ(a.State(), TPlayState::Paused);
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.State(), TPlayState::NotOpen);
    EXPECT_EQ(a.Position(), 0);
    EXPECT_FALSE(a.Seek(100));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioBackEnd,
                         ::testing::Combine(::testing::Values(TBackEnd::GStreamer, TBackEnd::Qt),
                                            ::testing::Values("mp2", "ac3", "wav")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == TBackEnd::GStreamer ? "GStreamer" : "Qt")
                                    + "_" + std::get<1>(info.param);
                         });

TEST(AudioBackEnds, FileNoBackEndCanPlayReportsTheReasonAndLeavesNothingOpen)
{
    TTempDir dir;
    const std::string garbage = dir.Path("noise.mp2");
    Bytes bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 7919u) >> 3);
    WriteFile(garbage, bytes);
    const std::string missing = dir.Path("gone.ac3");
    for (TBackEnd backEnd : {TBackEnd::GStreamer, TBackEnd::Qt}) {
        for (const std::string& file : {garbage, missing}) {
            SCOPED_TRACE(file);
            auto p = MakePlayer(backEnd);
            EXPECT_FALSE(p->Player->Open(file));
            EXPECT_FALSE(p->Player->IsOpen());
            EXPECT_EQ(p->Player->State(), TPlayState::NotOpen);
            ASSERT_EQ(p->Reports.size(), 1u);
            EXPECT_EQ(p->Reports[0].rfind("The audio file cannot be played-back", 0), 0u) << p->Reports[0];
            // The back end's own reason follows the fixed text.
            EXPECT_GT(p->Reports[0].size(), std::string("The audio file cannot be played-back.").size() + 2);
        }
    }
}

TEST(AudioBackEnds, GStreamerReportsItsFilterListWithoutTheFileItself)
{
    auto p = MakePlayer(TBackEnd::GStreamer);
    auto& g = static_cast<TGstAudioPlayer&>(*p->Player);
    const std::string file = AudioFixture("ac3");
    ASSERT_TRUE(g.Open(file));
    ASSERT_EQ(p->Reports.size(), 1u);
    EXPECT_EQ(p->Reports[0].rfind("Audio Playback filters:\r\t\t", 0), 0u) << p->Reports[0];
    EXPECT_FALSE(g.FilterList().empty());
    for (const std::string& name : g.FilterList())
        EXPECT_EQ(name.find("tone6s.ac3"), std::string::npos) << name;
    // Opening again replaces the old pipeline.
    ASSERT_TRUE(g.Open(AudioFixture("wav")));
    EXPECT_EQ(g.State(), TPlayState::Stopped);
}

TEST(AudioBackEnds, OpeningInTwoHalvesReportsOnTheFinishingThreadAndOpensTheFinishedName)
{
    TTempDir dir;
    const std::string garbage = dir.Path("noise.ac3");
    WriteFile(garbage, Bytes(4096, 0x5a));
    struct TCase {
        std::string Prepared, Finished;
        bool Opens;
    };
    const std::string ac3 = AudioFixture("ac3"), wav = AudioFixture("wav");
    const TCase cases[] = {
        {ac3, ac3, true},          // the usual road: the prepared file is taken over
        {ac3, wav, true},          // a different name at the finish: that file is opened
        {garbage, garbage, false}, // the failure found on the other thread is reported at the finish
    };
    for (TBackEnd backEnd : {TBackEnd::GStreamer, TBackEnd::Qt}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Prepared + " -> " + c.Finished);
            auto p = MakePlayer(backEnd);
            std::thread worker([&] { p->Player->PrepareOpen(c.Prepared); });
            worker.join();
            EXPECT_TRUE(p->Reports.empty());
            EXPECT_FALSE(p->Player->IsOpen());
            EXPECT_EQ(p->Player->FinishOpen(c.Finished), c.Opens);
            EXPECT_EQ(p->Player->IsOpen(), c.Opens);
            if (backEnd == TBackEnd::GStreamer) {
                ASSERT_EQ(p->Reports.size(), 1u);
                EXPECT_EQ(p->Reports[0].rfind(c.Opens ? "Audio Playback filters:" : "The audio file cannot", 0), 0u)
                    << p->Reports[0];
            }
            if (c.Opens) {
                ASSERT_TRUE(p->Player->Seek(1000));
                Wait(backEnd == TBackEnd::Qt ? 200 : 0);
                EXPECT_NEAR(static_cast<double>(p->Player->Position()), 1000.0, 40.0);
            }
        }
    }
}
