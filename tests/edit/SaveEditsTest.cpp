/*
 * Exercises saving an edit from marks to finished files, first through TSaveEdits in this process
 * and then through the command line program's cut command. A Session analyses real streams made by
 * ffmpeg, connects the results to a cut list and a TEditSource, and takes marks; SaveEdits then
 * cuts video and audio and reports what it wrote and what to reopen. The CutCommand tests run the
 * program as a child process and judge its output with ffmpeg, ffprobe, mplex and dvdauthor. Much
 * of the code is about failure: a save that cannot finish must leave no partial output and must
 * not touch older files.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EditTestSupport.h"
#include "TestSupport.h"
#include "core/Messages.h"
#include "edit/SaveEdits.h"
#include "edit/VideoCut.h"
#include "stream/AudioAnalysis.h"
#include "stream/VideoAnalysis.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// A PAL DVD stream: 720x576, 25 fps, GOPs of 12 with open GOPs, and its AC-3 audio.
std::string DvdVideo()
{
    // 8 s at 25 frames a second give 200 pictures, numbered 0 to 199. The marks and expected
    // segments in the tests below are chosen for that count.
    return Private(MakeFixture("cut_dvd.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 8 -c:v mpeg2video -g 12 -bf 2 "
                                      "-b:v 5M -maxrate 9M -bufsize 1835k -aspect 4:3 -f mpeg2video"));
}

std::string DvdAudio()
{
    // AC-3 at 48 kHz has 1536 samples to a frame, so the audio can only be cut in steps of 32 ms,
    // and at 192 kbit/s each frame takes 768 bytes.
    return Private(MakeFixture("cut_dvd.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -ac 2 -c:a ac3 -b:a 192k -f ac3"));
}

// Finds the number only where its key directly follows a closed array ("],"), so the same key
// elsewhere in the output is passed over. Only digits are matched, which leaves -1 free to mean
// that nothing was found.
int64_t JsonNumber(const std::string& json, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\\]\\,\"" + key + "\":(\\d+)")))
        return -1;
    return std::stoll(m[1]);
}

// An opened recording with its cut list, as the save code expects to find it. Cuts takes
// references to the four members declared above it, so they must stay declared first. Source
// points into Video and Audio, and the callbacks capture this, so a Session must stay where it was
// built: a copy or move would still refer to the old object.
struct Session {
    TRecordingPrompt Prompt;
    TRecordingLog Log;
    TFrameControl Markers;
    TFrameRateState Rates;
    TCutList Cuts{Prompt, Log, Markers, Rates};
    TVideoAnalysis Video;
    TAudioAnalysis Audio;
    TEditSource Source;
    // The current position of the editor. Cuts reads and moves it through the two callbacks set in
    // the constructor.
    int64_t Frame = 0;

    // The steps build on each other: the analysis supplies the sequence header and frame list, the
    // header's rate code sets Rates, and Source then copies the resulting rates and the frame
    // count. The checks are EXPECT because a gtest ASSERT returns from the function, which a
    // constructor does not allow; after a failed analysis the setup therefore runs on.
    Session(const std::string& video, const std::string& audio, bool trim)
    {
        TVideoStreamFlags flags;
        EXPECT_EQ(AnalyseVideo(video, false, flags, Video), VideoAnalysed);
        Rates.ChooseRateOnOpen(Video.SequenceHeader.FrameRateCode);
        Rates.VideoOpen = true;
        Cuts.FrameCount = static_cast<int64_t>(Video.FrameList.size());
        Cuts.CurrentFrame = [this] { return Frame; };
        Cuts.GoToFrame = [this](int64_t f) { Frame = f; };
        Cuts.Options.EditInTrimMode = trim;
        Source.VideoName = video;
        Source.VideoOpen = true;
        // Source receives the addresses of the lists, not copies, so Video has to outlive each
        // save made with it.
        Source.HeaderList = &Video.HeaderList;
        Source.FrameList = &Video.FrameList;
        Source.FrameCount = Cuts.FrameCount;
        Source.FrameRate = Rates.FrameRate;
        Source.StreamFrameRate = Rates.StreamFrameRate;
        Source.FrameDuration = Rates.FrameDuration;
        // Without an audio name Source keeps its default audio fields, which is how the tests ask
        // for a save of video alone.
        if (!audio.empty()) {
            EXPECT_EQ(AnalyseAudio(audio, false, Audio), AudioAnalysed);
            Source.AudioName = audio;
            Source.AudioOpen = true;
            Source.AudioFrameList = &Audio.AudioFrameList;
            Source.AudioHeader = Audio.Header;
        }
    }
    // MarkStart and MarkEnd take no argument and work on the current position, so Frame has to be
    // set before each of them. SaveSequence then enters the pair into the cut list; without it the
    // marks would not become a cut.
    void Mark(int64_t s, int64_t e)
    {
        Frame = s;
        Cuts.MarkStart();
        Frame = e;
        Cuts.MarkEnd();
        Cuts.SaveSequence();
    }
};

} // namespace

TEST(SaveEdits, OutputNames)
{
    EXPECT_EQ(TSaveEdits::ProposedVideoName("/v/movie.m1v", true), "/v/movie_Trimmed.m2v");
    EXPECT_EQ(TSaveEdits::ProposedVideoName("/v/movie.m1v", false), "/v/movie_Scenes.m2v");
    EXPECT_EQ(TSaveEdits::AudioOutputName("/o/movie_Trimmed.m2v", "/a/track.ac3"), "/o/movie_Trimmed.ac3");
    EXPECT_EQ(TSaveEdits::AudioOutputName("/o/out.m2v", "/a/track.wav"), "/o/out.wav");
    EXPECT_EQ(TSaveEdits::ExtraAudioOutputName("/o/out.m2v", "/x/second.mpa", true), "/o/second_Trimmed.mpa");
}

// In trim mode the marked ranges are dropped and the segments are the gaps between them; in scenes
// mode the marked ranges are the segments. With 20-39 and 100-119 trimmed out of 0-199, the gaps
// are 0-20, 39-100 and 119-199, sharing their border numbers with the marks. A mark that starts at
// 0 leaves no segment before it.
TEST(SaveEdits, SegmentsByModeWithLogLines)
{
    const std::string video = DvdVideo();
    struct Case {
        bool trim;
        std::vector<std::pair<int, int>> marks;
        std::vector<std::pair<int32_t, int32_t>> segments;
    };
    // 200 frames.
    for (const Case& c : std::vector<Case>{
             {true, {{20, 39}, {100, 119}}, {{0, 20}, {39, 100}, {119, 199}}},
             {true, {{0, 49}, {120, 139}}, {{49, 120}, {139, 199}}},
             {false, {{0, 49}, {120, 139}}, {{0, 49}, {120, 139}}},
             // Cut to the last frame: no tail is kept after it.
             {true, {{20, 39}, {150, 199}}, {{0, 20}, {39, 150}}},
             {false, {{150, 199}}, {{150, 199}}},
         }) {
        Session s(video, "", c.trim);
        ASSERT_EQ(s.Cuts.FrameCount, 200);
        for (const auto& [a, b] : c.marks)
            s.Mark(a, b);
        TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
        // Drops what was logged while marking, so that line i of the log belongs to segment i.
        s.Log.Lines.clear();
        save.BuildSegments(s.Source);
        // An ASSERT, because the loop below indexes Segments by the expected count and would read
        // past the end of a shorter list.
        ASSERT_EQ(save.Segments.size(), c.segments.size());
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(save.Segments[i].CutStart, c.segments[i].first);
            EXPECT_EQ(save.Segments[i].CutEnd, c.segments[i].second);
            EXPECT_GT(save.Segments[i].VideoBytes, 0);
            // regex_match has to cover the whole line, not a part of it. The audio share is 0 Kb
            // since this Session has no audio.
            EXPECT_TRUE(std::regex_match(s.Log.Lines[i], std::regex("Cut Point \\d: \\d+ -> \\d+ = \\d+ Kb\\(V\\) \\+ 0 Kb\\(A\\)")))
                << s.Log.Lines[i];
        }
    }
}

TEST(SaveEdits, SaveWithoutAudioWritesOnlyTheVideoAndReopensTheSource)
{
    const std::string video = DvdVideo();
    TTempDir dir;
    Session s(video, "", false);
    s.Mark(30, 70);
    // NextSave is the answer the recording prompt gives to the save dialog, while LastChoice keeps
    // what the dialog proposed. The two differ here, and the file has to go to the answer.
    s.Prompt.NextSave = dir.Path("out.m2v");
    TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
    s.Log.Lines.clear();
    const TSaveOutcome o = save.SaveEdits(s.Source);
    EXPECT_EQ(s.Prompt.LastChoice.FileName, fs::path(video).parent_path().string() + "/cut_dvd_Scenes.m2v");
    EXPECT_EQ(s.Prompt.LastChoice.Filter, "Video Files|*.mpv;*.m2v");
    ASSERT_TRUE(o.Ran);
    EXPECT_TRUE(o.VideoWritten);
    EXPECT_EQ(s.Log.Lines[0], "Processing " + dir.Path("out.m2v") + " + ");
    // With OpenPostEdit not set, the outcome names the source for reopening and starts no new
    // project. The cut list counts as saved, so Modified falls to 0 and the save control is
    // switched off.
    EXPECT_EQ(o.ReopenVideo, video);
    EXPECT_FALSE(o.NewProject);
    EXPECT_EQ(s.Cuts.Modified, 0);
    EXPECT_FALSE(s.Cuts.Controls.SaveEditsEnabled);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()), 1);   // the video alone

    // Cancelling the dialog changes nothing.
    Session t(video, "", false);
    t.Mark(30, 70);
    // No NextSave is set for this session, so the dialog ends without a name. The edit must then
    // still count as unsaved: Modified stays 1, where the confirmed save above brought it to 0.
    TSaveEdits none(t.Prompt, t.Log, nullptr, t.Cuts);
    EXPECT_FALSE(none.SaveEdits(t.Source).Confirmed);
    EXPECT_EQ(t.Cuts.Modified, 1);
}

// With OpenPostEdit set, the outcome names the edited pair instead of the source and asks for a
// new project. Trimming 50-99 leaves the gaps 0-50 and 99-199 to be written.
TEST(SaveEdits, OpenPostEditReopensTheEditedFilesWithTheirIndex)
{
    TTempDir dir;
    Session s(DvdVideo(), DvdAudio(), true);
    s.Cuts.Options.OpenPostEdit = true;
    s.Mark(50, 99);
    s.Prompt.NextSave = dir.Path("edited.m2v");
    TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
    const TSaveOutcome o = save.SaveEdits(s.Source);
    ASSERT_TRUE(o.VideoWritten);
    ASSERT_TRUE(o.AudioWritten);
    EXPECT_TRUE(o.NewProject);
    EXPECT_EQ(o.ReopenVideo, dir.Path("edited.m2v"));
    EXPECT_EQ(o.ReopenAudio, dir.Path("edited.ac3"));
    EXPECT_TRUE(fs::exists(dir.Path("edited.ac3.frx")));
    EXPECT_TRUE(s.Cuts.IsEmpty());   // the current row was deleted, with its log line
    EXPECT_TRUE(std::regex_match(s.Log.Lines.back(), std::regex("Cut Point 1 Deleted: 50 -> 99")));
    // A second analysis shows that the index saved beside the audio really fits it: IndexReused is
    // true only if the analysis accepted that file instead of building its own.
    TAudioAnalysis reopened;
    ASSERT_EQ(AnalyseAudio(dir.Path("edited.ac3"), false, reopened), AudioAnalysed);
    EXPECT_TRUE(reopened.IndexReused);
}

// The audio is cut only after the video has succeeded, so a video failure must end the save with
// neither file present and with a log line for both.
TEST(SaveEdits, FailedVideoCutLeavesNoAudioOutput)
{
    TTempDir dir;
    // Neither the AC-3 cutter nor the WAV cutter runs after the video failed.
    const std::string wav = MakeFixture("cut_dvd_plain.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 "
                                                             "-ac 2 -bitexact -c:a pcm_s16le -f wav");
    const struct {
        std::string audio;
        const char* ext;
    } cases[] = {{DvdAudio(), ".ac3"}, {Private(wav), ".wav"}};
    for (const auto& c : cases) {
        Session s(DvdVideo(), c.audio, false);
        s.Cuts.Options.CutOnIFramesOnly = false;
        s.Mark(193, 197);   // no I picture at or after 193: nothing to cut
        // Adding 1 to the extension skips its dot: ".ac3" gives the base "out-ac3", hence
        // "out-ac3.m2v" and "out-ac3.ac3". Both cases share one folder, so each needs names of its
        // own.
        const std::string base = dir.Path(std::string("out-") + (c.ext + 1));
        const std::string out = base + ".m2v";
        s.Prompt.NextSave = out;
        TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
        const TSaveOutcome o = save.SaveEdits(s.Source);
        EXPECT_TRUE(o.Ran) << c.ext;
        EXPECT_FALSE(o.VideoWritten) << c.ext;
        EXPECT_FALSE(o.AudioWritten) << c.ext;
        EXPECT_FALSE(fs::exists(out)) << c.ext;
        EXPECT_FALSE(fs::exists(base + c.ext)) << c.ext;
        // The next check reads the line before the last one. With fewer than two lines the
        // unsigned subtraction would wrap around and index far outside the vector.
        ASSERT_GE(s.Log.Lines.size(), 2u);
        EXPECT_EQ(s.Log.Lines[s.Log.Lines.size() - 2], "File \"" + out + "\" was not written.") << c.ext;
        EXPECT_EQ(s.Log.Lines.back(), "File \"" + base + c.ext + "\" was not written.") << c.ext;
        // A failed save still names the source for reopening, so the editor returns to the
        // recording it had open.
        EXPECT_EQ(o.ReopenVideo, s.Source.VideoName) << c.ext;
    }
}

// Runs three kinds of failure with both audio formats. Files from an earlier save already bear the
// output names, and they have to keep their old content, so new data may replace them only once
// both cuts are complete.
TEST(SaveEdits, OutputsAppearOnlyWhenVideoAndAudioAreComplete)
{
    const std::string wav = MakeFixture("cut_dvd_plain.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 "
                                                             "-ac 2 -bitexact -c:a pcm_s16le -f wav");
    enum TFailure { VideoFails, AudioSourceGone, DiskFull };
    struct Case {
        const char* name;
        std::string audio;
        TFailure failure;
    };
    const Case cases[] = {
        {"AC-3, the video finds nothing to cut", DvdAudio(), VideoFails},
        {"WAV, the video finds nothing to cut", Private(wav), VideoFails},
        {"AC-3 gone before the cut", DvdAudio(), AudioSourceGone},
        {"WAV gone before the cut", Private(wav), AudioSourceGone},
        {"AC-3, disk full", DvdAudio(), DiskFull},
        {"WAV, disk full", Private(wav), DiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, with its own copies of the sources: one kind of failure
        // deletes the audio source, and the count of files at the end must not see what another
        // case left.
        TTempDir dir;
        const std::string ext = fs::path(c.audio).extension().string();
        const std::string video = dir.Path("src.m2v");
        const std::string audio = dir.Path("src" + ext);
        fs::copy_file(DvdVideo(), video);
        fs::copy_file(c.audio, audio);
        // Files of the output names from an earlier save.
        const std::string out = dir.Path("out.m2v");
        const std::string audioOut = dir.Path("out" + ext);
        const Bytes old{'o', 'l', 'd'};
        WriteFile(out, old);
        WriteFile(audioOut, old);

        // Makes a complete save and returns true if it ran but reported neither file as written.
        // It is a lambda because the disk full cases call it in a child process and the others
        // call it here.
        auto save = [&] {
            Session s(video, audio, false);
            s.Cuts.Options.CutOnIFramesOnly = false;
            if (c.failure == VideoFails)
                s.Mark(193, 197);   // no I picture at or after 193
            else
                s.Mark(12, 150);
            // Removed only after the Session has analysed it. The frame list is still in memory
            // and the cut gets under way, so the failure comes when the audio is read, not when it
            // is opened for analysis.
            if (c.failure == AudioSourceGone)
                fs::remove(audio);
            s.Prompt.NextSave = out;
            TSaveEdits edits(s.Prompt, s.Log, nullptr, s.Cuts);
            const TSaveOutcome o = edits.SaveEdits(s.Source);
            return o.Ran && !o.VideoWritten && !o.AudioWritten;
        };
        if (c.failure == DiskFull) {
            // The file size limit of a child process stands in for a full disk.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Writing beyond the limit raises SIGXFSZ, which by default kills the process.
                // With the signal ignored the write fails with an error instead, and that is the
                // path a full disk would take.
                std::signal(SIGXFSZ, SIG_IGN);
                // The limit is in bytes and applies to each file. Frames 12 to 150 last about 5.5
                // s, for which the AC-3 audio alone needs some 133,000 bytes at 24,000 a second,
                // and WAV several times as much, so the save cannot fit.
                const rlimit lim{100000, 100000};
                setrlimit(RLIMIT_FSIZE, &lim);
                // _exit ends the child without running exit handlers or flushing buffers copied
                // from the parent, so it does not go on as a second test program. Its exit status
                // carries the result back: 0 if the save failed as expected.
                _exit(save() ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // Tells a normal exit from death by a signal; only after a normal exit does
            // WEXITSTATUS mean anything.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            EXPECT_TRUE(save());
        }
        EXPECT_EQ(ReadFile(out), old);
        EXPECT_EQ(ReadFile(audioOut), old);
        // No temporary file is left behind either.
        int files = 0;
        // Each name that begins with "out" adds 1, so the two old outputs make 2 and a leftover
        // whose name starts like the output's would raise the count. The sources and their index
        // files begin with "src" and are not counted.
        for (const auto& e : fs::directory_iterator(dir.Root()))
            files += e.path().filename().string().rfind("out", 0) == 0;
        EXPECT_EQ(files, 2);
    }
}

// Covers two clashes that have to be found before anything is written: an output that is the open
// source itself, and video and audio outputs with the same name. Both end with Ran false and
// exactly one message.
TEST(SaveEdits, OutputOverASourceIsRefused)
{
    TTempDir dir;
    fs::copy_file(DvdVideo(), dir.Path("v.m2v"));
    const Bytes before = ReadFile(dir.Path("v.m2v"));
    Session s(dir.Path("v.m2v"), "", false);
    s.Mark(30, 70);
    s.Prompt.NextSave = dir.Path("v.m2v");
    TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
    const TSaveOutcome o = save.SaveEdits(s.Source);
    EXPECT_FALSE(o.Ran);
    ASSERT_EQ(s.Prompt.Messages.size(), 1u);
    // Comparing the bytes shows that the source was not even opened for writing, which would have
    // truncated it.
    EXPECT_EQ(ReadFile(dir.Path("v.m2v")), before);

    // A video output with the audio's extension would be overwritten by the audio.
    Session t(dir.Path("v.m2v"), DvdAudio(), false);
    t.Mark(30, 70);
    // The audio name is the video name with the extension of the audio source, so "out.ac3" for
    // the video gives "out.ac3" for the audio as well.
    t.Prompt.NextSave = dir.Path("out.ac3");
    TSaveEdits twice(t.Prompt, t.Log, nullptr, t.Cuts);
    EXPECT_FALSE(twice.SaveEdits(t.Source).Ran);
    ASSERT_EQ(t.Prompt.Messages.size(), 1u);
    EXPECT_EQ(t.Prompt.Messages[0], "File \"" + dir.Path("out.ac3") + "\" would be written twice: choose another name.");
    EXPECT_FALSE(fs::exists(dir.Path("out.ac3")));
}

TEST(SaveEdits, SaveDialogAndRefusalSpeakTheInterfaceLanguage)
{
    TTempDir dir;
    fs::copy_file(DvdVideo(), dir.Path("v.m2v"));
    // The program's own German texts are used, so this also checks that the shipped language file
    // has entries for the dialog and the refusal.
    SetCurrentLanguageFile(std::string(FW_BIN_DIR) + "/German.lng");
    Session s(dir.Path("v.m2v"), "", false);
    s.Mark(30, 70);
    s.Prompt.NextSave = dir.Path("v.m2v");
    TSaveEdits save(s.Prompt, s.Log, nullptr, s.Cuts);
    EXPECT_FALSE(save.SaveEdits(s.Source).Ran);
    // Changed back before the ASSERT below, which would otherwise leave the test with German texts
    // still in force for the tests that follow.
    SetCurrentLanguageFile("");
    EXPECT_EQ(s.Prompt.LastChoice.Title, "Videodatei speichern unter");
    // Only the label before the bar is translated. The patterns after it select files and have to
    // stay as they are.
    EXPECT_EQ(s.Prompt.LastChoice.Filter, "Videodateien|*.mpv;*.m2v");
    ASSERT_EQ(s.Prompt.Messages.size(), 1u);
    EXPECT_EQ(s.Prompt.Messages[0],
              "Datei \"" + dir.Path("v.m2v") + "\" wird gerade geschnitten und kann nicht überschrieben werden.");
}

// Cuts the same two ranges in both modes and hands the result to the tools that would use it. Each
// step needs the one before: the cut pair is decoded, multiplexed into one program stream, and
// that stream authored into a DVD volume.
TEST(CutCommand, CutPairDecodesAndAuthorsADvd)
{
    const std::string video = DvdVideo();
    const std::string audio = DvdAudio();
    for (const char* mode : {"--trim", "--scenes"}) {
        TTempDir dir;
        const std::string out = dir.Path("cut.m2v");
        int status = -1;
        const std::string json = fwtest::Run(Quote(CliPath()) + " cut " + mode + " --json -o " + Quote(out) + " " + Quote(video) +
                                         " " + Quote(audio) + " 30-59 110-140 2>&1",
                                     &status);
        ASSERT_EQ(status, 0) << json;
        // The engine may move the ends of a segment to pictures it can cut on, so the expected
        // length is taken from its own report and not computed from the ranges. An absent number
        // gives -1 and stops the test here.
        const int64_t frames = JsonNumber(json, "frames");
        ASSERT_GT(frames, 0) << json;

        // Real consumers: ffmpeg decodes both without a word, with the frames the engine settled on.
        EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
        // At this verbosity ffmpeg prints errors only, so empty output means that the file decoded
        // without one.
        EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(dir.Path("cut.ac3")) + " -f null - 2>&1"), "");
        // With -count_frames ffprobe decodes the stream and counts the pictures, where a header or
        // duration would give only an estimate. The csv option leaves the bare number for stoll.
        const std::string count = fwtest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 " + Quote(out) + " 2>/dev/null");
        EXPECT_EQ(std::stoll(count), frames) << mode;

        // mplex makes a DVD program stream of the pair; dvdauthor takes it into a DVD volume.
        const std::string mpg = dir.Path("cut.mpg");
        const std::string mplexOut = fwtest::Run("mplex -v 0 -f 8 -o " + Quote(mpg) + " " + Quote(out) + " " +
                                             Quote(dir.Path("cut.ac3")) + " 2>&1",
                                         &status);
        ASSERT_EQ(status, 0) << mplexOut;
        ASSERT_GT(fs::file_size(mpg), 100000u);
        const std::string dvd = dir.Path("dvd");
        // dvdauthor has to run twice: the first call adds the title set from the program stream,
        // the second, with -T, writes the table of contents for the volume. Both need the video
        // format, which is passed through the environment.
        const std::string authored =
            fwtest::Run("cd " + Quote(dir.Root().string()) + " && VIDEO_FORMAT=PAL dvdauthor -o " + Quote(dvd) + " -t " + Quote(mpg) +
                    " 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " + Quote(dvd) + " -T 2>&1",
                &status);
        ASSERT_EQ(status, 0) << authored;
        // VIDEO_TS.IFO comes from the second call and VTS_01_1.VOB from the first, so the two
        // checks cover both.
        EXPECT_TRUE(fs::exists(dvd + "/VIDEO_TS/VIDEO_TS.IFO"));
        EXPECT_TRUE(fs::exists(dvd + "/VIDEO_TS/VTS_01_1.VOB"));
        // Errors that dvdauthor prints without failing would escape the status check, so the text
        // is searched too.
        EXPECT_EQ(authored.find("ERR:"), std::string::npos) << authored;
    }
}

TEST(CutCommand, RefusalsAndBadInputFail)
{
    const std::string video = DvdVideo();
    TTempDir dir;
    int status = 0;
    const std::string cli = Quote(CliPath()) + " cut ";
    // Ranges that meet an earlier one are refused as the editor would; the status says so.
    struct Refusal {
        const char* args;
        const char* message;
    };
    // In each row the second range meets 20-60 in a different way. In trim mode 40-80 starts
    // inside it and gets the message about the start frame; 10-80 starts before it, passes that
    // check and is refused for enclosing it. Scenes mode has one message for enclosing, lying
    // inside (30-40) and running over the end (50-90).
    const Refusal refusals[] = {
        {"--trim 20-60 40-80", "In trim mode you cannot set a StartFrame into an existing cut sequence!"},
        {"--trim 20-60 10-80", "A cut sequence cannot enclose or overlap an existing cut sequence!"},
        {"--scenes 20-60 10-80", "A cut sequence cannot enclose or overlap an existing cut sequence!"},
        {"--scenes 20-60 30-40", "A cut sequence cannot enclose or overlap an existing cut sequence!"},
        {"--scenes 20-60 50-90", "A cut sequence cannot enclose or overlap an existing cut sequence!"},
    };
    std::string err;
    for (const Refusal& r : refusals) {
        const std::string args = r.args;
        // Splits the mode from the ranges, since the options and the input file go between them.
        // The second part keeps its leading space: "--trim" and " 20-60 40-80".
        const auto space = args.find(' ');
        err = fwtest::Run(cli + args.substr(0, space) + " -o " + Quote(dir.Path("a.m2v")) + " -y " + Quote(video) +
                              args.substr(space) + " 2>&1",
                          &status);
        EXPECT_EQ(status, 1) << args;
        EXPECT_NE(err.find(r.message), std::string::npos) << args << ": " << err;
    }
    // Bad input of four kinds: both modes at once, a range beyond frame 199, a range that runs
    // backwards, and a source that does not exist.
    for (const std::string& args : {std::string("--trim --scenes -o x.m2v v 1-2"), std::string("--trim -o ") +
                                        Quote(dir.Path("b.m2v")) + " " + Quote(video) + " 20-500",
                                    std::string("--trim -o ") + Quote(dir.Path("b.m2v")) + " " + Quote(video) + " 50-20",
                                    std::string("--trim -o ") + Quote(dir.Path("b.m2v")) + " " + Quote(dir.Path("none.m2v")) + " 1-2"}) {
        err = fwtest::Run(cli + args + " 2>&1", &status);
        EXPECT_EQ(status, 1) << args;
        // One newline means one line of output: a single message, with no usage text or follow-up
        // errors after it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(fs::exists(dir.Path("b.m2v")));
    }
}

// Cuts up to three scenes from PAL and pulldown video with WAV and MPEG audio and compares how
// long picture and sound play. Audio frames do not line up with pictures, so a rounding error at
// each join could add up unless the cutter carries it over.
TEST(CutCommand, AudioStaysOnThePictureAcrossEveryJoin)
{
    // ffmpeg's usual WAV (a LIST chunk before the data) and MPEG audio of 24 ms frames, 8 s each.
    const std::string wav = Private(MakeFixture("cut_tone_list.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 "
                                                                     "-ac 2 -c:a pcm_s16le"));
    const std::string mp2 = Private(MakeFixture("cut_tone_8s.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 "
                                                                    "-c:a mp2 -b:a 224k -f mp2"));
    const std::string film = PulldownVideo();
    struct Case {
        const char* name;
        std::string video, audio;
        double toleranceMs;   // half an audio frame; WAV is cut to the sample
        std::vector<std::string> ranges;
    };
    // Marks off the I and P pictures, so the video engine moves every segment's ends.
    const Case cases[] = {
        {"PAL video, WAV", DvdVideo(), wav, 1.0, {"31-58", "100-140", "170-190"}},
        {"pulldown film, MPEG audio", film, mp2, 12.5, {"5-40", "50-90", "130-170"}},
        {"pulldown film, WAV", film, wav, 1.0, {"5-40", "50-90", "130-170"}},
    };
    for (const Case& c : cases) {
        // The output after the first segment, the first two and all three: in step at every join.
        for (size_t n = 1; n <= c.ranges.size(); ++n) {
            SCOPED_TRACE(std::string(c.name) + ", segments: " + std::to_string(n));
            TTempDir dir;
            const std::string out = dir.Path("cut.m2v");
            std::string args;
            // Takes only the first n ranges. Checking each count separately shows an error at one
            // join that the next join would cancel out.
            for (size_t i = 0; i < n; ++i)
                args += " " + c.ranges[i];
            int status = -1;
            const std::string log = fwtest::Run(Quote(CliPath()) + " cut --scenes -o " + Quote(out) + " " + Quote(c.video) + " " +
                                                    Quote(c.audio) + args + " 2>&1",
                                                &status);
            ASSERT_EQ(status, 0) << log;
            const std::string audioOut = dir.Path("cut" + fs::path(c.audio).extension().string());
            EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(audioOut) + " -f null - 2>&1"), "");
            EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
            // The length of the video output is the measure, not the requested ranges, because the
            // engine may have moved the ends of the segments and the audio has to follow it.
            const double video = PlaySeconds(out) * 1000;
            EXPECT_NEAR(PlaySeconds(audioOut) * 1000, video, c.toleranceMs) << log;
        }
    }

    // The film's duration as info gives it agrees with the time its fields play.
    const std::string info = fwtest::Run(Quote(CliPath()) + " info --json " + Quote(film) + " 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("\"videoDurationMs\":(\\d+)"))) << info;
    // The tolerance is the length of one field at 59.94 fields a second, about 16.7 ms.
    EXPECT_NEAR(std::stod(m[1]), PlaySeconds(film) * 1000, 1000 / 59.94);
    // Pictures count from 0, so the last one is 191 = 7 x 24 + 23, which is second 7, picture 23.
    EXPECT_NE(info.find("0!00!07!23"), std::string::npos) << info;   // the last of 192 pictures at 23.976
}

TEST(CutCommand, DamagedIndexNeverCrashesNorLeavesAPartialOutput)
{
    // An index whose first records and end record still fit the stream, damaged in the middle:
    // offsets moved off their start codes, or two records out of order. Either the index is
    // refused and built again (and the cut is sound) or the cut stops with a message; never a
    // crash, never a partial output.
    struct Case {
        const char* name;
        std::function<void(Bytes&, const std::vector<size_t>&)> damage;
    };
    // Reads the 64-bit stream offset of the index record at position at. Byte 0 of the record is
    // its kind and bytes 1 to 8 hold the offset, lowest byte first, so the loop starts with the
    // highest.
    auto offsetAt = [](Bytes& d, size_t at) -> uint64_t {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | d[at + 1 + static_cast<size_t>(i)];
        return v;
    };
    // The counterpart of offsetAt, with the same byte order. The kind and any bytes after the
    // offset stay as they were, so the record keeps its length and the index can still be walked.
    auto setOffset = [](Bytes& d, size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i)
            d[at + 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    const Case cases[] = {
        {"offsets moved off their start codes",
         [&](Bytes& d, const std::vector<size_t>& recs) {
             // Moves five records in the middle of the index by 7 bytes each, leaving the first
             // and last ones correct.
             for (size_t k = recs.size() / 2; k < recs.size() / 2 + 5; ++k)
                 setOffset(d, recs[k], offsetAt(d, recs[k]) + 7);
         }},
        {"two pictures out of order",
         [&](Bytes& d, const std::vector<size_t>& recs) {
             size_t a = recs.size() / 2;
             // Only records of kind 0 are exchanged, so the search goes on from the middle to the
             // first of them and then to the next. Their offsets are swapped while the records
             // stay in place.
             while (d[recs[a]] != 0)
                 ++a;
             size_t b = a + 1;
             while (d[recs[b]] != 0)
                 ++b;
             const uint64_t oa = offsetAt(d, recs[a]);
             setOffset(d, recs[a], offsetAt(d, recs[b]));
             setOffset(d, recs[b], oa);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string video = dir.Path("v.m2v");
        fs::copy_file(DvdVideo(), video);
        int status = -1;
        // The info command is run only for its side effect: it analyses the video and leaves the
        // index v.frx beside it, which is then damaged.
        fwtest::Run(Quote(CliPath()) + " info " + Quote(video) + " >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0);
        Bytes index = ReadFile(dir.Path("v.frx"));
        std::vector<size_t> records;
        // Records begin after the first 4 bytes and have two lengths, 12 bytes for kind 0 and 9
        // for the others. Each position therefore depends on the record before it, and the walk
        // cannot jump straight to the middle.
        for (size_t at = 4; at < index.size(); at += index[at] == 0 ? 12 : 9)
            records.push_back(at);
        c.damage(index, records);
        WriteFile(dir.Path("v.frx"), index);

        const std::string out = dir.Path("cut.m2v");
        const std::string log =
            fwtest::Run(Quote(CliPath()) + " cut --scenes -o " + Quote(out) + " " + Quote(video) + " 10-180 2>&1", &status);
        // 0 and 1 are the program's own results. A crash ends in another status and fails here.
        ASSERT_TRUE(status == 0 || status == 1) << log;
        if (status == 0)
            EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
        else
            EXPECT_FALSE(fs::exists(out)) << log;
    }
}

// A frame number divided by 25 gives its time, which decides each case. Scene 100-150 begins at 4
// s, after the 2 s files have ended, and runs to 6.04 s, more than a second beyond the 5 s file.
// Scene 25-62 ends at 2.52 s, only 0.52 s beyond the 2 s files, and is written.
TEST(CutCommand, AudioEndingWellBeforeTheKeptVideoFailsAndLeavesNoOutput)
{
    // Audio files that end after 2 s (AC-3, WAV) or 5 s (MPEG audio) beside the 8 s video: a
    // segment past their end would get no audio, or too little, while the log promises its share.
    // Up to a second short at the end is written, and the log says so.
    const std::string video = DvdVideo();
    const std::string ac3 = Private(MakeFixture("cut_tone_2s.ac3", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
                                                                   "-ac 2 -c:a ac3 -b:a 192k -f ac3"));
    const std::string wav = Private(MakeFixture("cut_tone_2s.wav", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
                                                                   "-ac 2 -c:a pcm_s16le -fflags +bitexact -map_metadata -1"));
    const std::string mp2 = Private(MakeFixture("cut_tone_5s.mp2", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 5 "
                                                                   "-c:a mp2 -b:a 224k -f mp2"));
    struct Case {
        const char* name;
        std::string audio;
        std::string args;
        bool ok;
    };
    const Case cases[] = {
        {"AC-3, a scene after its end", ac3, "--scenes 100-150", false},
        {"WAV, a scene after its end", wav, "--scenes 100-150", false},
        {"MPEG audio, the second scene past its end", mp2, "--scenes 20-60 100-150", false},
        {"AC-3, trim keeping the rest of the video", ac3, "--trim 10-30", false},
        {"AC-3, a scene half a second past its end", ac3, "--scenes 25-62", true},
        {"WAV, a scene half a second past its end", wav, "--scenes 25-62", true},
        {"AC-3, a scene inside it", ac3, "--scenes 10-40", true},
        {"WAV, a scene inside it", wav, "--scenes 10-40", true},
        {"MPEG audio, scenes inside it", mp2, "--scenes 20-60 70-110", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string out = dir.Path("cut.m2v");
        const std::string audioOut = dir.Path("cut" + fs::path(c.audio).extension().string());
        const auto space = c.args.find(' ');
        int status = -1;
        const std::string json = fwtest::Run(Quote(CliPath()) + " cut " + c.args.substr(0, space) + " --json -o " + Quote(out) +
                                                 " " + Quote(video) + " " + Quote(c.audio) + c.args.substr(space) + " 2>&1",
                                             &status);
        if (!c.ok) {
            EXPECT_EQ(status, 1) << json;
            EXPECT_NE(json.find("\"ok\":false"), std::string::npos) << json;
            EXPECT_NE(json.find("is obviously too short"), std::string::npos) << json;
            EXPECT_FALSE(fs::exists(out)) << json;
            EXPECT_FALSE(fs::exists(audioOut)) << json;
            // The remaining checks need the output files, and a refused cut has none.
            continue;
        }
        ASSERT_EQ(status, 0) << json;
        // A short end without sound is written and told; anything else keeps step to the end.
        const bool pastTheEnd = std::string(c.name).find("past its end") != std::string::npos;
        EXPECT_EQ(json.find("before the video: the end of the edited video has no sound") != std::string::npos, pastTheEnd) << json;
        // In the short cases the sound is 63/25 - 2 = 0.52 s shorter than the video, which is
        // added before comparing. The 50 ms of tolerance is more than one AC-3 frame of 32 ms.
        EXPECT_NEAR(PlaySeconds(audioOut) + (pastTheEnd ? 0.52 : 0), PlaySeconds(out), 0.05) << json;
    }
}

TEST(CutCommand, DamagedStreamIsCutAsTheLogSaysOrNotAtAll)
{
    // Damage inside the scene 50-100 of the PAL stream (the index is built from the damaged stream,
    // so it matches it). Either the output holds the frames the log and --json name, and every
    // picture decodes, or the cut fails with a message and leaves no output.
    auto starts = [](const Bytes& d, uint8_t code) {
        // Collects the position of each start code of the given kind, the bytes 0, 0, 1 and the
        // code, in stream order. The index operators below rely on the undamaged stream having
        // enough of them.
        std::vector<size_t> at;
        for (size_t i = 0; i + 4 <= d.size(); ++i) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == code)
                at.push_back(i);
        }
        return at;
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;   // null: the cut succeeds
    };
    const Case cases[] = {
        // Picture size and aspect ratio of the sequence header before the scene's GOP overwritten:
        // the output starts with a sound one.
        {"a damaged repeated sequence header",
         [&](Bytes& d) {
             // Entry 4 is the fifth sequence header. With one before each GOP of 12 pictures it
             // precedes the GOP that starts at picture 48, where the scene from 50 on begins. The
             // first changed byte holds the upper 8 bits of the width, so 720 (0x2D0) becomes 2032
             // (0x7F0).
             const size_t at = starts(d, 0xB3)[4];
             d[at + 4] = 0x7F;
             d[at + 7] = 0x00;
         },
         nullptr},
        // A B picture numbered far outside its GOP: the pictures between the scene's ends are not
        // its frames.
        {"a picture with a damaged temporal reference",
         [&](Bytes& d) {
             // The temporal reference is a 10-bit number: 8 bits in the first byte after the start
             // code and 2 at the top of the next. 1000 is stored as 250 and 0, since 250 x 4 + 0 =
             // 1000. The mask 0x3F keeps the lower six bits, which include the picture type, so
             // the picture still counts as a B picture.
             const size_t at = starts(d, 0x00)[53] + 4;
             d[at] = 1000 >> 2;
             d[at + 1] = static_cast<uint8_t>((d[at + 1] & 0x3F) | ((1000 & 3) << 6));
         },
         "are damaged: they cannot be cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        // Read again for each case, so that the damage of one does not carry over into the next.
        Bytes stream = ReadFile(DvdVideo());
        c.damage(stream);
        const std::string video = dir.Path("damaged.m2v");
        WriteFile(video, stream);
        const std::string out = dir.Path("cut.m2v");
        int status = -1;
        const std::string json =
            fwtest::Run(Quote(CliPath()) + " cut --scenes --json -o " + Quote(out) + " " + Quote(video) + " 50-100 2>&1", &status);
        if (c.message) {
            EXPECT_EQ(status, 1) << json;
            EXPECT_NE(json.find(c.message), std::string::npos) << json;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(status, 0) << json;
        EXPECT_EQ(fwtest::Run("ffmpeg -nostdin -v error -i " + Quote(out) + " -f null - 2>&1"), "");
        const std::string count = fwtest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 " + Quote(out) + " 2>/dev/null");
        // Compares the pictures that really decode with the number the program reported. If the
        // report lacks the number, JsonNumber gives -1, which no count can equal.
        EXPECT_EQ(std::stoll(count), JsonNumber(json, "frames")) << json;
    }
}
