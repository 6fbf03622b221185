// framewright-cli dvd --picture-at: the player's engine without a window, its picture written as
// a PNG file that holds exactly the picture the engine shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "DvdVolumes.h"
#include "TestSupport.h"
#include "dvdplayer/DvdPlaybackEngine.h"

using namespace fwtest;

namespace {

// The program runs once, then an engine inside the test plays the same volume for the same time.
// The JSON is searched for fragments, so the order of its keys and its other fields don't matter
// here.
TEST(DvdPictureCli, WritesThePictureShownWithItsSubpictureAndState)
{
    TTempDir dir;
    const std::string png = dir.Path("shot.png");
    int status = -1;
    const std::string json = fwtest::Run(CliPath() + " dvd " + Quote(SubtitleVolume()) + " --picture-at 1.2 " + Quote(png) +
                                     " --json 2>&1",
                                 &status);
    ASSERT_EQ(status, 0) << json;
    for (const char* expected : {"\"domain\":\"title\"", "\"subpicture_shown\":true", "\"time_code\":\"0:00:01;",
                                 "\"width\":720", "\"log\":[\"Initialisation complete\""})
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;

    // The file, read back by ffmpeg, is the engine's picture after the same playing, pixel for pixel.
    const std::string raw = dir.Path("shot.raw");
    // bgra gives four bytes a pixel in the order the engine's Rgb buffer holds them, so the two
    // can be compared byte by byte without converting either.
    const std::string err =
        fwtest::Run("ffmpeg -nostdin -v error -y -i " + Quote(png) + " -f rawvideo -pix_fmt bgra " + Quote(raw) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << err;
    const Bytes read = ReadFile(raw);
    fw::dvd::TDvdPlaybackEngine engine;
    ASSERT_TRUE(engine.Open(SubtitleVolume()));
    // 1200 ms is the 1.2 given to --picture-at. Change one and the other must follow, or the two
    // pictures come from different moments.
    engine.PlayFor(1200);
    const fw::TDvdPicture& pic = engine.Picture();
    // This has to stop the test on a mismatch, because the loop below indexes pic.Rgb by the size
    // of read.
    ASSERT_EQ(read.size(), pic.Rgb.size());
    size_t differ = 0;
    // Byte 3 of each pixel is alpha and is left out, so just the colours are compared.
    for (size_t i = 0; i < read.size(); ++i)
        differ += (i % 4 != 3 && uint8_t(read[i]) != pic.Rgb[i]) ? 1 : 0;
    EXPECT_EQ(differ, 0u);
}

TEST(DvdPictureCli, PressesComeFirstAndBadInputEndsWithAMessage)
{
    TTempDir dir;
    int status = -1;
    // The menu starts on button 1. Down moves to button 2, whose command is "g1=2; jump title 2",
    // so title 2 is showing half a second later. Had the presses come after the playing, the menu
    // would still be there.
    std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press down,activate --picture-at 0.5 " +
                              Quote(dir.Path("t2.png")) + " 2>&1",
                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("domain: title title 2 chapter 1"), std::string::npos) << out;
    EXPECT_NE(out.find("status: T: 2  C: 1 /  1"), std::string::npos) << out;

    const struct {
        const char* Args;
        const char* Message;
    } bad[] = {
        {" --picture-at soon out.png", "--picture-at takes the seconds"},
        {" --picture-at -1 out.png", "--picture-at takes the seconds"},
        {" --picture-at 1", "takes a volume and the picture's file"},
        {" --picture-at 1 out.png --press jump", "unknown press \"jump\""},
    };
    for (const auto& b : bad) {
        // The bad cases name a relative out.png, so the shell first changes to the temporary
        // directory to keep a stray file out of the working directory.
        out = fwtest::Run("cd " + Quote(dir.Path("")) + " && " + CliPath() + " dvd " + Quote(MenuVolume()) + b.Args + " 2>&1", &status);
        EXPECT_EQ(status, 1) << b.Args;
        EXPECT_NE(out.find(b.Message), std::string::npos) << b.Args << "\n" << out;
    }
    // Nothing is left half-written, and a volume that does not open writes nothing.
    out = fwtest::Run(CliPath() + " dvd " + Quote(dir.Path("none")) + " --picture-at 1 " + Quote(dir.Path("x.png")) + " 2>&1",
              &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.png.partial")));
}

} // namespace
