// Demultiplexing runs: work list order, output bases, the checks before the library, report
// texts and the names handed to the open paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EditTestSupport.h"
#include "PsBuilder.h"
#include "TestSupport.h"
#include "core/Messages.h"
#include "demux/DeMux.h"
#include "edit/DemuxRun.h"
#include "stream/FileError.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// The smallest MPEG-2 program stream with video and one private stream 1 packet. The sub-stream
// number decides how the audio is reported: 0x80 gives an AC-3 file, while 0x81 and 0x20 are only
// mentioned as found.
Bytes Mpeg2WithAc3(uint8_t subStream = 0x80)
{
    return TPsBuilder().Pack2().Pes2(0xE0, Payload(500)).Private1(subStream, Payload(200)).End().Data;
}

// The MPEG-1 counterpart: 0xE0 is a video stream id and 0xC0 an MPEG audio one, so a run gives
// .m1v and .mpa files.
Bytes Mpeg1WithMpegAudio()
{
    return TPsBuilder().Pack1().Pes1(0xE0, Payload(400)).Pes1(0xC0, Payload(100)).End().Data;
}

// A program end code early in a full block, with more than the rest of the block behind it.
Bytes Incomplete()
{
    // The valid stream is padded with 0xFF to one block of 1048576 bytes plus 10, so data still
    // follows after the block that holds the end code.
    Bytes b = Mpeg2WithAc3();
    b.resize(1048576 + 10, 0xFF);
    return b;
}

// Turns each callback into one string in a shared list, so a single comparison checks the values
// and also the order between different kinds of callback.
class TRecordingObserver : public fw::TDemuxObserver {
public:
    void RunStarted(int fileCount, int64_t totalCount) override
    {
        Events.push_back("run " + std::to_string(fileCount) + " " + std::to_string(totalCount));
    }
    void FileStarted(int index, const std::string& caption, int64_t megabytes) override
    {
        Events.push_back("file " + std::to_string(index) + " " + caption + " " + std::to_string(megabytes));
    }
    void BlockProgress(int32_t kind, int32_t blocks) override
    {
        Events.push_back("progress " + std::to_string(kind) + " " + std::to_string(blocks));
    }
    void FileFinished(int index, const fw::TDemuxFile& file) override
    {
        Events.push_back("done " + std::to_string(index) + " " + std::to_string(file.Result));
    }
    std::vector<std::string> Events;
};

// The files are requested as c, b, A and must run as A, b, c. Results, log lines and observer
// indexes all follow the sorted order, not the order of the request.
TEST(DemuxRun, SeveralFilesRunInNameOrderIntoTheChosenFolder)
{
    TTempDir dir;
    fs::create_directory(dir.Path("in"));
    fs::create_directory(dir.Path("out"));
    TPsBuilder big; // 1.5 MiB with padding: counts as 2 MB
    big.Pack2().Pes2(0xE0, Payload(500)).Private1(0x80, Payload(200));
    // A filler packet takes its length plus 6 header bytes, 60006 here. The limit leaves room for
    // one more packet, so the loop cannot pass 1572864; the last filler then brings the file to
    // exactly that size.
    while (big.Data.size() < 1572864 - 60006)
        big.Filler(0xBE, 60000);
    big.Filler(0xBE, static_cast<int>(1572864 - big.Data.size() - 6));
    WriteFile(dir.Path("in/b.vob"), big.Data);
    WriteFile(dir.Path("in/A.mpg"), Mpeg1WithMpegAudio());
    Bytes elementary = Mpeg2WithAc3();
    // Turns the first start code from 00 00 01 BA into 00 00 01 B3, a sequence header. The rest is
    // still a good stream, so only the first four bytes can cause the refusal.
    elementary[3] = 0xB3;
    WriteFile(dir.Path("in/c.mpg"), elementary);

    TRecordingLog log;
    TRecordingObserver observer;
    fw::TDemuxRequest request;
    request.Files = {dir.Path("in/c.mpg"), dir.Path("in/b.vob"), dir.Path("in/A.mpg")};
    request.OutputFolder = dir.Path("out/");
    // The total announced to the observer is the 3 files plus their rounded sizes 0 + 2 + 0, that
    // is 5. A.mpg and b.vob report block 0 and then each block, two of them for 1.5 MiB. c.mpg is
    // refused beforehand and reports no progress.
    const auto run = fw::RunDemux(request, &log, &observer);

    ASSERT_EQ(run.Files.size(), 3u);
    EXPECT_EQ(run.Files[0].InputName, dir.Path("in/A.mpg"));
    EXPECT_EQ(run.Files[1].InputName, dir.Path("in/b.vob"));
    EXPECT_EQ(run.Files[2].InputName, dir.Path("in/c.mpg"));
    EXPECT_EQ(run.Files[0].OutputBase, dir.Path("out/A"));
    EXPECT_EQ(run.Files[0].ReportText, "MPEG1 Video and MPEG Audio files created. [A]");
    EXPECT_EQ(run.Files[1].ReportText, "MPEG2 Video and AC3 Audio files created. [b]");
    EXPECT_EQ(run.Files[2].ReportText, dir.Path("in/c.mpg") + " is not a Program Stream File");
    EXPECT_EQ(run.Files[2].Result, fw::DemuxNotProgramStream);
    EXPECT_EQ(run.FinalText, "2 of 3 files demultiplexed.");
    EXPECT_EQ(run.Succeeded, 2);
    // b.vob did give MPEG-2 video with AC-3 audio, but c.mpg ran after it and failed.
    EXPECT_FALSE(run.LastGaveMpeg2WithAudio);

    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir.Path("out")))
        made.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Upper case sorts before lower case here, and
    // nothing starting with c may appear.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"A.m1v", "A.mpa", "b.ac3", "b.m2v"}));

    // Each file logs its caption and then its report. With several files the reports carry no
    // elapsed time, unlike a run with one file.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "De-Multiplexing \"A.mpg\"...", run.Files[0].ReportText,
                             "De-Multiplexing \"b.vob\"...", run.Files[1].ReportText,
                             "De-Multiplexing \"c.mpg\"...", run.Files[2].ReportText}));
    // The run's bar counts every file once and every megabyte block once: 3 + 0 + 2 + 0.
    EXPECT_EQ(observer.Events, (std::vector<std::string>{
                                   "run 3 5",
                                   "file 0 De-Multiplexing \"A.mpg\"... 0", "progress 0 0", "progress 1 1", "done 0 5",
                                   "file 1 De-Multiplexing \"b.vob\"... 2", "progress 0 0", "progress 1 1",
                                   "progress 1 2", "done 1 10",
                                   "file 2 De-Multiplexing \"c.mpg\"... 0", "done 2 -8"}));
}

// Writes down all three counters at every change as "file bar, run bar, estimator", with "-" in
// place of the run bar while it is hidden.
class TRecordingBars : public fw::TDemuxProgressBars {
protected:
    void BarsChanged() override
    {
        States.push_back(std::to_string(FilePosition) + "/" + std::to_string(FileMaximum) + " " +
                         (RunBarShown ? std::to_string(RunPosition) + "/" + std::to_string(RunMaximum) : "-") + " " +
                         std::to_string(EstimatorCurrent) + "/" + std::to_string(EstimatorTotal));
    }

public:
    std::vector<std::string> States;
};

// The maximum comes from the rounded size and the position from blocks read, so the two can
// differ: 2306867 bytes count as 2 MB but take three blocks, and the file bar ends at 3/2.
TEST(DemuxRun, ProgressBarsFollowTheLibrary)
{
    TTempDir dir;
    TPsBuilder big; // 2.2 MiB: three blocks, counted as 2 MB
    big.Pack2().Pes2(0xE0, Payload(500));
    while (big.Data.size() < 2306867 - 60006)
        big.Filler(0xBE, 60000);
    big.Filler(0xBE, static_cast<int>(2306867 - big.Data.size() - 6));
    WriteFile(dir.Path("a.vob"), big.Data);
    WriteFile(dir.Path("b.vob"), Mpeg2WithAc3());

    TRecordingBars one;
    // The request is filled in the order files, output base, output folder. One file uses the base
    // and shows no run bar, and the estimator follows the file bar.
    fw::RunDemux({{dir.Path("a.vob")}, dir.Path("a"), ""}, nullptr, &one);
    EXPECT_EQ(one.States, (std::vector<std::string>{"0/0 - 0/0", "0/2 - 0/2", "0/2 - 0/2", "1/2 - 1/2", "2/2 - 2/2",
                                                    "3/2 - 3/2"}));

    TRecordingBars several;
    // The run bar's maximum is 2 files + 2 MB + 0 MB = 4. It moves once when a file begins and
    // once per block, so it reaches (1 + 3) + (1 + 1) = 6. The estimator now follows the run bar,
    // while the file bar starts again for b.vob.
    fw::RunDemux({{dir.Path("b.vob"), dir.Path("a.vob")}, "", dir.Path("")}, nullptr, &several);
    EXPECT_EQ(several.States, (std::vector<std::string>{"0/0 0/4 0/4", "0/2 0/4 0/4", "0/2 1/4 1/4", "1/2 2/4 2/4",
                                                        "2/2 3/4 3/4", "3/2 4/4 4/4", "0/0 4/4 4/4", "0/0 5/4 5/4",
                                                        "1/0 6/4 6/4"}));
}

TEST(DemuxRun, OneFileReportsWithElapsedTimeAndNamesItsOutputs)
{
    // Video and Audio hold the expected suffixes, and an empty one means that no such name is
    // reported. An empty Video also marks a case that has to fail as a whole.
    struct TCase {
        const char* Name;
        Bytes Input;
        std::string Report;
        const char* Video;
        const char* Audio;
        bool Mpeg2WithAudio;
    };
    TPsBuilder::TPes2 scrambled;
    // A scrambling value other than 0 marks a packet as encrypted. It is given to one packet at a
    // time below, so the video and audio messages are tested apart.
    scrambled.Scrambling = 2;
    // Success texts end with the base name and the elapsed time; failures have neither. The
    // expected ( 0:00) holds only while a run takes less than a second. Without audio that part of
    // the text is empty, which leaves two spaces before the bracket.
    const std::vector<TCase> cases = {
        {"AC-3 0x80", Mpeg2WithAc3(), "MPEG2 Video and AC3 Audio files created. [movie] ( 0:00)", ".m2v", ".ac3", true},
        {"only AC-3 0x81", Mpeg2WithAc3(0x81), "MPEG2 Video and AC3 stream found [movie] ( 0:00)", ".m2v", "", false},
        {"sub-pictures only", Mpeg2WithAc3(0x20), "MPEG2 Video and Private stream 1 found [movie] ( 0:00)", ".m2v", "",
         false},
        {"MPEG-1", Mpeg1WithMpegAudio(), "MPEG1 Video and MPEG Audio files created. [movie] ( 0:00)", ".m1v", ".mpa",
         false},
        {"no audio", TPsBuilder().Pack2().Pes2(0xE0, Payload(40)).End().Data, "MPEG2 Video and  [movie] ( 0:00)",
         ".m2v", "", false},
        {"incomplete", Incomplete(), "DeMuxing failed", "", "", false},
        {"scrambled video", TPsBuilder().Pack2().Pes2(0xE0, Payload(40), scrambled).Data, "Video Stream is encrypted",
         "", "", false},
        {"scrambled audio",
         TPsBuilder().Pack2().Pes2(0xE0, Payload(40)).Private1(0x80, Payload(40), scrambled).Data,
         "Audio Stream is encrypted", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so files from an earlier case cannot satisfy the checks on
        // what exists.
        TTempDir dir;
        EXPECT_EQ(fs::exists(dir.Path("movie.m2v")), false);
        WriteFile(dir.Path("in.vob"), c.Input);
        fw::TDemuxRequest request;
        request.Files = {dir.Path("in.vob")};
        request.OutputBase = dir.Path("movie");
        TRecordingLog log;
        const auto run = fw::RunDemux(request, &log, nullptr);
        ASSERT_EQ(run.Files.size(), 1u);
        EXPECT_EQ(run.FinalText, c.Report);
        EXPECT_EQ(run.Files[0].ReportText, c.Report);
        EXPECT_EQ(log.Lines, (std::vector<std::string>{"De-Multiplexing \"in.vob\"...", c.Report}));
        EXPECT_EQ(run.VideoName, *c.Video ? dir.Path("movie") + c.Video : "");
        EXPECT_EQ(run.AudioName, *c.Audio ? dir.Path("movie") + c.Audio : "");
        EXPECT_EQ(run.LastGaveMpeg2WithAudio, c.Mpeg2WithAudio);
        EXPECT_EQ(run.Succeeded, *c.Video ? 1 : 0);
        EXPECT_FALSE(run.Mp2Path);
        // A failed case must leave no video file under either suffix, even when the failure shows
        // up after reading has begun.
        EXPECT_EQ(fs::exists(dir.Path("movie.m2v")) || fs::exists(dir.Path("movie.m1v")), *c.Video != 0);
    }
    // A transport stream never reaches the library: it does not begin with a pack start code.
    TTempDir dir;
    WriteFile(dir.Path("in.ts"), Bytes(1000, 0x47));
    const auto run = fw::RunDemux({{dir.Path("in.ts")}, dir.Path("movie"), ""}, nullptr, nullptr);
    EXPECT_EQ(run.FinalText, dir.Path("in.ts") + " is not a Program Stream File");
    EXPECT_EQ(run.Files.at(0).Result, fw::DemuxNotProgramStream);
}

TEST(DemuxRun, ElapsedTimeAndOutputBases)
{
    EXPECT_EQ(fw::DemuxElapsedSuffix(0), " ( 0:00)");
    EXPECT_EQ(fw::DemuxElapsedSuffix(65), " ( 1:05)");
    // Whole hours are dropped: 3900 seconds are 65 minutes and show as 5:00. The space after the
    // bracket stays with two-digit minutes too, as in 754 = 12 * 60 + 34.
    EXPECT_EQ(fw::DemuxElapsedSuffix(65 * 60), " ( 5:00)");
    EXPECT_EQ(fw::DemuxElapsedSuffix(754), " ( 12:34)");

    // The base is the folder plus the file name without its last extension, so movie.part1.mpg
    // keeps .part1. A slash is added only where the folder does not already end in one.
    EXPECT_EQ(fw::DemuxOutputBase("/", "/media/dvd/VTS_01_1.VOB"), "/VTS_01_1");
    EXPECT_EQ(fw::DemuxOutputBase("/home/me/out", "/media/dvd/movie.part1.mpg"), "/home/me/out/movie.part1");
    EXPECT_EQ(fw::DemuxOutputBase("/home/me/out/", "movie.mpg"), "/home/me/out/movie");

    // Upper and lower case count the same, and .mp2 may stand before another extension. A folder
    // called mp2 does not make a match.
    EXPECT_TRUE(fw::IsMp2Name("/rec/Show.MP2"));
    EXPECT_TRUE(fw::IsMp2Name("/rec/a.mp2.mpg"));
    EXPECT_FALSE(fw::IsMp2Name("/rec/mp2/show.mpg"));
}

// Four bytes are enough to decide. A file too short to hold them is simply not a program stream,
// but one that cannot be opened throws.
TEST(DemuxRun, ProgramStreamTestAndUnreadableFiles)
{
    TTempDir dir;
    WriteFile(dir.Path("ps"), {0x00, 0x00, 0x01, 0xBA});
    WriteFile(dir.Path("es"), {0x00, 0x00, 0x01, 0xB3, 0x00});
    WriteFile(dir.Path("short"), {0x00, 0x00, 0x01});
    EXPECT_TRUE(fw::IsProgramStreamFile(dir.Path("ps")));
    EXPECT_FALSE(fw::IsProgramStreamFile(dir.Path("es")));
    EXPECT_FALSE(fw::IsProgramStreamFile(dir.Path("short")));
    EXPECT_THROW(fw::IsProgramStreamFile(dir.Path("missing")), fw::TFileError);

    // A file that cannot be read fails on its own; the others still run.
    WriteFile(dir.Path("good.vob"), Mpeg2WithAc3());
    fw::TDemuxRequest request;
    request.Files = {dir.Path("missing.vob"), dir.Path("good.vob")};
    request.OutputFolder = dir.Path("");
    const auto run = fw::RunDemux(request, nullptr, nullptr);
    ASSERT_EQ(run.Files.size(), 2u);
    // RunDemux turns the open error into a result for this file alone. The names are sorted, so
    // missing.vob is second although it was requested first.
    EXPECT_EQ(run.Files[1].Result, fw::DemuxUnreadable);
    EXPECT_EQ(run.Files[1].ReportText, "Unable to open file " + dir.Path("missing.vob"));
    EXPECT_EQ(run.Files[0].Result, 10);
    EXPECT_EQ(run.FinalText, "1 of 2 files demultiplexed.");
    EXPECT_TRUE(run.LastGaveMpeg2WithAudio == false);
}

// A single .mp2 name takes a path of its own that writes the video, ignores the audio and reports
// nothing: the log and FinalText stay empty, and Mp2Path tells the caller which way was taken.
TEST(DemuxRun, Mp2NamesTakeTheVideoOnlyPath)
{
    TTempDir dir;
    const Bytes video = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13};
    WriteFile(dir.Path("rec.MP2"), TPsBuilder().Pack2().Pes2(0xE0, video).Pes2(0xC0, Payload(50)).End().Data);
    WriteFile(dir.Path("bad.mp2"), TPsBuilder().Pack2().Pes2(0xC0, Payload(50)).End().Data);
    TRecordingLog log;
    fw::TDemuxRequest request;
    request.Files = {dir.Path("rec.MP2")};
    request.OutputBase = dir.Path("rec");
    auto run = fw::RunDemux(request, &log, nullptr);
    EXPECT_TRUE(run.Mp2Path);
    EXPECT_TRUE(run.LastGaveMpeg2WithAudio); // the open paths go on with the video alone
    EXPECT_EQ(run.VideoName, dir.Path("rec.m2v"));
    // The output is the packet's payload byte for byte, with the pack and packet headers removed.
    EXPECT_EQ(ReadFile(dir.Path("rec.m2v")), video);
    EXPECT_FALSE(fs::exists(dir.Path("rec.mpa")));
    EXPECT_TRUE(log.Lines.empty());
    EXPECT_TRUE(run.FinalText.empty());

    request.Files = {dir.Path("bad.mp2")};
    request.OutputBase = dir.Path("bad");
    run = fw::RunDemux(request, &log, nullptr);
    EXPECT_TRUE(run.Mp2Path);
    EXPECT_FALSE(run.LastGaveMpeg2WithAudio);
    EXPECT_EQ(run.VideoName, "");
    // bad.mp2 has only an audio packet, so neither a file nor a video name may result.
    EXPECT_FALSE(fs::exists(dir.Path("bad.m2v")));
    EXPECT_TRUE(log.Lines.empty());

    // Among several files an ".mp2" name is demultiplexed like any other.
    request.Files = {dir.Path("rec.MP2"), dir.Path("bad.mp2")};
    // OutputBase still holds the value from the run before; with several files the folder is what
    // counts.
    request.OutputFolder = dir.Path("");
    run = fw::RunDemux(request, nullptr, nullptr);
    EXPECT_FALSE(run.Mp2Path);
    EXPECT_EQ(run.FinalText, "1 of 2 files demultiplexed."); // bad.mp2 holds no video
}

TEST(DemuxRun, EditorNamesAfterARun)
{
    TTempDir dir;
    WriteFile(dir.Path("a.vob"), Mpeg1WithMpegAudio());
    fw::TDemuxRequest request;
    // Neither a base nor a folder is set, so the outputs go beside the input as a.m1v and a.mpa.
    request.Files = {dir.Path("a.vob")};
    const auto run = fw::RunDemux(request, nullptr, nullptr);
    EXPECT_FALSE(run.LastGaveMpeg2WithAudio); // MPEG-1 video: the open paths stop, though both files exist
    const fw::TEditorFileNames open{"/v/open.m2v", "/v/open.ac3"}, none{};
    const fw::TEditorFileNames made{dir.Path("a.m1v"), dir.Path("a.mpa")};
    struct TCase {
        bool Button;
        bool VideoOpen;
        fw::TEditorFileNames AtEntry;
        fw::TEditorFileNames Expected;
    };
    // The names from the run are taken only when Button and VideoOpen are both false. In the other
    // three cases the names held at entry come back unchanged.
    for (const auto& c : {TCase{true, true, open, open}, TCase{true, false, none, none},
                          TCase{false, true, open, open}, TCase{false, false, none, made}}) {
        const auto names = fw::EditorNamesAfterDemux(c.Button, c.VideoOpen, c.AtEntry, run);
        EXPECT_EQ(names.VideoName, c.Expected.VideoName);
        EXPECT_EQ(names.AudioName, c.Expected.AudioName);
    }
    fw::TDemuxRunResult failed;
    // One file entry with default values stands for a run that made nothing, and the names must
    // then stay empty.
    failed.Files.resize(1);
    EXPECT_EQ(fw::EditorNamesAfterDemux(false, false, none, failed).VideoName, "");
}

TEST(DemuxRun, ReportsUseTheCurrentLanguage)
{
    TTempDir dir;
    {
        // The inner block closes the stream, so the texts are on disk before the language file is
        // selected.
        std::ofstream lng(dir.Path("Test.lng"));
        lng << "[Messages]\r\nDM1=Entflechten\r\nDM11=Video und\r\nDM5=Audiodateien erstellt.\r\n"
               "DM16=%d von %d Dateien\r\nDM17=%s ist kein Programmstrom\r\nGEN1=Vergangen:\r\n";
    }
    // The language is set outside the request and applies to the runs that follow, so it has to be
    // reset at the end.
    fw::SetCurrentLanguageFile(dir.Path("Test.lng"));
    WriteFile(dir.Path("a.vob"), Mpeg2WithAc3());
    WriteFile(dir.Path("b.vob"), {0x00, 0x00, 0x01, 0xB3});
    fw::TDemuxRequest request;
    request.Files = {dir.Path("a.vob")};
    request.OutputBase = dir.Path("a");
    TRecordingLog log;
    auto run = fw::RunDemux(request, &log, nullptr);
    EXPECT_EQ(log.Lines.at(0), "Entflechten \"a.vob\"...");
    // The sentence is put together from separate entries: DM11 gives "Video und" and DM5 the
    // ending, while MPEG2 and AC3 are not translated.
    EXPECT_EQ(run.FinalText, "MPEG2 Video und AC3 Audiodateien erstellt. [a] ( 0:00)");
    request.Files = {dir.Path("a.vob"), dir.Path("b.vob")};
    request.OutputFolder = dir.Path("");
    run = fw::RunDemux(request, nullptr, nullptr);
    EXPECT_EQ(run.Files[1].ReportText, dir.Path("b.vob") + " ist kein Programmstrom");
    EXPECT_EQ(run.FinalText, "1 von 2 Dateien");
    // Without this, later tests in the same process would get the German texts and fail on their
    // English ones.
    fw::SetCurrentLanguageFile("");
}

} // namespace
