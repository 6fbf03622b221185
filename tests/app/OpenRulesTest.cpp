// Which files an opening takes: the companion audio and dropped files.

#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "app/OpenRules.h"

using namespace fw;
using namespace fwtest;

namespace {

// The length is given because the bytes begin with zeros; without it the string would end at the
// first one and be empty.
const std::string SequenceHeader("\x00\x00\x01\xB3\x2D\x02\x40\x33", 8);
const std::string PackHeader("\x00\x00\x01\xBA\x44\x00\x04\x00", 8);

void WriteText(const std::string& path, const std::string& text)
{
    // The unnamed stream is closed at the end of the statement, so the bytes are on disk before a
    // rule reads them. Writing to an existing name replaces its contents.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// The folder grows step by step, and each lookup depends on the files left by the earlier ones. A
// companion shares the video's base name, but its content has to fit as well: movie.mp2 is found
// first and refused once it holds a pack header.
TEST(OpenRules, CompanionAudio)
{
    TTempDir dir;
    WriteText(dir.Path("movie.m2v"), SequenceHeader);
    EXPECT_EQ(FindCompanionAudio(dir.Path("movie.m2v")), "");
    WriteText(dir.Path("movie.mp2"), "\xFF\xFD audio");
    EXPECT_EQ(FindCompanionAudio(dir.Path("movie.m2v")), dir.Path("movie.mp2"));
    WriteText(dir.Path("movie.mp2"), PackHeader);   // a program stream is no audio
    EXPECT_EQ(FindCompanionAudio(dir.Path("movie.m2v")), "");
    WriteText(dir.Path("movie.ac3"), "\x0B\x77");
    EXPECT_EQ(FindCompanionAudio(dir.Path("movie.m2v")), dir.Path("movie.ac3"));
    // With both files present .mpa is taken before .ac3.
    WriteText(dir.Path("movie.mpa"), "\xFF\xFD");
    EXPECT_EQ(FindCompanionAudio(dir.Path("movie.m2v")), dir.Path("movie.mpa"));
}

TEST(OpenRules, DroppedFiles)
{
    TTempDir dir;
    WriteText(dir.Path("X.M2V"), SequenceHeader);
    WriteText(dir.Path("es.mpg"), SequenceHeader);
    WriteText(dir.Path("ps.mpg"), PackHeader);
    WriteText(dir.Path("Y.MPA"), "\xFF\xFD");
    WriteText(dir.Path("Z.AC3"), "\x0B\x77");
    // Expected names are bare and joined to the folder in the loop; an empty one means that
    // nothing of that kind is taken. The two .mpg files differ only in content, which decides
    // between video and program stream.
    struct TCase {
        const char* name;
        std::vector<std::string> dropped;
        std::string video, audio, programStream;
    } cases[] = {
        {"audio alone does nothing", {dir.Path("Y.MPA"), dir.Path("Z.AC3")}, "", "Y.MPA", ""},
        {"video with the first audio", {dir.Path("X.M2V"), dir.Path("Y.MPA"), dir.Path("Z.AC3")}, "X.M2V", "Y.MPA", ""},
        {"audio first, then video", {dir.Path("Z.AC3"), dir.Path("X.M2V")}, "X.M2V", "Z.AC3", ""},
        {"program stream first wins", {dir.Path("ps.mpg"), dir.Path("X.M2V"), dir.Path("Y.MPA")}, "", "", "ps.mpg"},
        {"program stream after a video is passed over", {dir.Path("X.M2V"), dir.Path("ps.mpg")}, "X.M2V", "", ""},
        {"elementary .mpg is a video", {dir.Path("es.mpg")}, "es.mpg", "", ""},
        {"names without a folder are passed over", {"X.M2V", dir.Path("Y.MPA")}, "", "Y.MPA", ""},
        {"missing files are passed over", {dir.Path("gone.mpg"), dir.Path("X.M2V")}, "X.M2V", "", ""},
    };
    for (const TCase& c : cases) {
        const TDroppedFiles d = ClassifyDroppedFiles(c.dropped);
        EXPECT_EQ(d.Video, c.video.empty() ? "" : dir.Path(c.video)) << c.name;
        EXPECT_EQ(d.Audio, c.audio.empty() ? "" : dir.Path(c.audio)) << c.name;
        EXPECT_EQ(d.ProgramStream, c.programStream.empty() ? "" : dir.Path(c.programStream)) << c.name;
        // Audio is reported even when it comes alone, but only a video or a program stream makes
        // the drop open something.
        EXPECT_EQ(d.Opens(), !c.video.empty() || !c.programStream.empty()) << c.name;
    }
}
