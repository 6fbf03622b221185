// framewright-cli demux on transport streams: the program and audio choice, the listing, and the
// refusal of a codec that needs re-encoding.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

TCliRun Cli(const TTempDir& dir, const std::string& args)
{
    return RunCliIn(dir, "demux " + args);
}

// One program with MPEG audio as track 1 (French) and AC-3 as track 2 (Dutch). The tests below
// rely on this order and on the PIDs 0x101 and 0x102 the two tracks get. The tags are the
// three-letter fra and nld, while file names and listing are expected to show fr and nl.
std::string Recording()
{
    return MakeFixture("ts-cli-recording.ts",
                       "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-f lavfi -i sine=frequency=660:sample_rate=48000 -t 1 -map 0:v -map 1:a -map 2:a -c:v mpeg2video "
                       "-c:a:0 mp2 -c:a:1 ac3 -metadata:s:a:0 language=fra -metadata:s:a:1 language=nld -f mpegts");
}

// Sorted because a directory iterator gives no fixed order. Lists compared with the result must be
// in byte order too: "rec.m2v" stands before "rec_a1_fr.mpa" since '.' sorts below '_'.
std::vector<std::string> Names(const TTempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Root()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(TransportStreamCli, AudioChoiceNamesTheOutputs)
{
    struct TCase {
        std::string Args;
        std::vector<std::string> Files;
    };
    // With no choice the first audio track gets the plain name rec.mpa; any --audio choice, even
    // of a single track, puts number and language into the name. 2 is a track number, 0x102 the
    // PID of the same track, and "2,1" gives the same names as "1,2" would.
    const std::vector<TCase> cases = {
        {"", {"rec.m2v", "rec.mpa"}},
        {"--audio 2", {"rec.m2v", "rec_a2_nl.ac3"}},
        {"--audio 1 --audio 0x102", {"rec.m2v", "rec_a1_fr.mpa", "rec_a2_nl.ac3"}},
        {"--audio all", {"rec.m2v", "rec_a1_fr.mpa", "rec_a2_nl.ac3"}},
        {"--program 1 --audio 2,1", {"rec.m2v", "rec_a1_fr.mpa", "rec_a2_nl.ac3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args);
        // A new directory per case, as files of an earlier case would show up in the exact
        // comparison of names.
        TTempDir dir;
        const auto r = Cli(dir, c.Args + " -o " + Quote(dir.Path("rec")) + " " + Quote(Recording()));
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Out.find("Audio files created."), std::string::npos) << r.Out;
        EXPECT_EQ(Names(dir), c.Files);
    }
}

TEST(TransportStreamCli, RefusalsAndListing)
{
    const std::string h264 = MakeFixture(
        "ts-cli-h264.ts", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 1 -c:v libx264 -preset ultrafast -f mpegts");
    struct TCase {
        std::string Args;
        std::string Message;
    };
    // Each case holds its own input, so -o follows the input here. The recording has two audio
    // tracks and program 1, which puts track 3 and program 9 just out of reach; "first" fails as
    // an argument, not as a missing track.
    const std::vector<TCase> cases = {
        {Quote(h264), "H.264: it needs re-encoding"},
        {"--audio 3 " + Quote(Recording()), "no such audio stream"},
        {"--program 9 " + Quote(Recording()), "no such program"},
        {"--audio first " + Quote(Recording()), "--audio takes a track number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args);
        TTempDir dir;
        const auto r = Cli(dir, c.Args + " -o " + Quote(dir.Path("rec")));
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // A refused pass must leave no output behind, not even an empty file.
        EXPECT_TRUE(Names(dir).empty());
    }

    TTempDir dir;
    const auto list = Cli(dir, "--list " + Quote(Recording()));
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_NE(list.Out.find("PID 0x0101  MPEG audio  audio 1  fr"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("PID 0x0102  AC-3  audio 2  nl"), std::string::npos) << list.Out;
}

// What a pass leaves out is told: a track of a kind not taken, and damage met on the way.
TEST(TransportStreamCli, NotesOnStreamsPassedOverAndOnDamage)
{
    // The AAC track comes first, so the default choice has to move on to audio 2. That one still
    // gets the plain name rec.mpa, because no track was asked for.
    const std::string aac = MakeFixture(
        "ts-cli-aac.ts", "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -f lavfi -i "
                         "sine=frequency=660:sample_rate=48000 -t 1 -map 0:v -map 1:a -map 2:a -c:v mpeg2video "
                         "-c:a:0 aac -c:a:1 mp2 -metadata:s:a:0 language=spa -f mpegts");
    TTempDir dir;
    auto r = Cli(dir, "-o " + Quote(dir.Path("rec")) + " " + Quote(aac));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("AAC (audio 1) [es], PID 0x0101 passed over"), std::string::npos) << r.Out;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"rec.m2v", "rec.mpa"}));

    // Every fortieth packet lost on the way.
    Bytes ts = ReadFile(Recording());
    Bytes damaged;
    for (size_t at = 0, n = 0; at + 188 <= ts.size(); at += 188, ++n) {
        // The n < 20 test matters for packet 0, which n % 40 alone would drop; the first packet
        // lost is 40, then 80, and so on.
        if (n < 20 || n % 40 != 0)
            damaged.insert(damaged.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + 188));
    }
    TTempDir other;
    WriteFile(other.Path("in.ts"), damaged);
    r = Cli(other, "-o " + Quote(other.Path("rec")) + " " + Quote(other.Path("in.ts")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("The recording is damaged"), std::string::npos) << r.Out;

    // A recording whose audio ran 0.6 s past its video, and another one after it: the note says
    // how many frames were left out at the join.
    const std::string longAudio = MakeFixture(
        "ts-cli-long-audio.ts", "-f lavfi -i color=c=gray:size=352x288:rate=25:duration=2 -f lavfi -i "
                                "aevalsrc=0:s=48000:d=2.6 -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 -f mpegts");
    Bytes joined = ReadFile(longAudio);
    // Appends the undamaged bytes of ts, not the thinned copy, so the join is the one irregularity
    // in the input.
    joined.insert(joined.end(), ts.begin(), ts.end());
    TTempDir third;
    WriteFile(third.Path("in.ts"), joined);
    r = Cli(third, "-o " + Quote(third.Path("rec")) + " " + Quote(third.Path("in.ts")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("(1 joins); the audio was kept in step"), std::string::npos) << r.Out;
    // A clean join is no damage: the counters begin afresh with the second recording's tables.
    EXPECT_EQ(r.Out.find("The recording is damaged"), std::string::npos) << r.Out;
    const size_t join = r.Out.find("Join 1, audio 1: ");
    ASSERT_NE(join, std::string::npos) << r.Out;
    // 17 is the length of "Join 1, audio 1: ", so atoi starts at the dropped count and stops at
    // the space behind it. Change the two together.
    const int dropped = std::atoi(r.Out.c_str() + join + 17);
    // An MPEG audio frame of 1152 samples lasts 24 ms at 48 kHz, and 0.6 s / 0.024 s = 25 frames.
    // The tolerance of 1 allows for rounding to whole frames.
    EXPECT_NEAR(dropped, 25, 1) << r.Out;
    // Searching from join keeps text before this note from matching. The zeros say that surplus
    // audio is cut, with no silence put in and nothing missing.
    EXPECT_NE(r.Out.find(" / 0 / 0 (audio frames dropped / silent frames inserted / frames missing)", join),
              std::string::npos)
        << r.Out;
}
