// Opening an MPEG-1 video through the editor session: the transcoder dialog is asked, our encoder
// program converts the video on the worker thread, and the MPEG-2 result is what the editor opens;
// a later opening of the same MPEG-1 file reuses the conversion. Refusals, failures and a
// cancelled conversion leave nothing open and no MPEG-2 or partial file behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

class TAnsweringDialog : public TTranscoderDialog {
public:
    bool Execute(const TTranscoderForm& form, TTranscodeChoice& choice) override
    {
        Forms.push_back(form);
        choice = Choice;
        return Accept;
    }
    bool Accept = true;
    TTranscodeChoice Choice;
    std::vector<TTranscoderForm> Forms;
};

// Records what the window would show; can cancel the conversion once it has made progress.
class TTranscodeView : public TSessionObserver {
public:
    explicit TTranscodeView(TEditorSession*& session) : Session(session) {}
    void OperationStarted(const TOperationProgress& p) override { Kinds.push_back(p.Kind); }
    void OperationProgressed(const TOperationProgress& p) override
    {
        if (p.Kind != TLongOperationKind::Transcoding)
            return;
        Caption = p.Caption;
        if (p.Position > 0) {
            SawFrames = true;
            if (CancelOnProgress)
                Session->CancelOperation();
        }
    }
    void OperationFinished(const TOperationOutcome& o) override { Outcomes.push_back(o); }
    void LogLineWritten(const std::string& text) override { Log.push_back(text); }
    TEditorSession*& Session;
    bool CancelOnProgress = false;
    bool SawFrames = false;
    std::string Caption;
    std::vector<TLongOperationKind> Kinds;
    std::vector<TOperationOutcome> Outcomes;
    std::vector<std::string> Log;
};

struct TTranscodeStory {
    TTempDir Dir;
    TMemoryPictureSink Screen;
    TTaskQueue Loop;
    TAnsweringDialog Dialog;
    TEditorSession* Raw = nullptr;
    TTranscodeView View{Raw};
    std::unique_ptr<TEditorSession> Session;
    std::string Mpeg1, Audio;

    TTranscodeStory()
    {
        // 30 PAL frames of VCD-sized MPEG-1 with two B-frames per P, and its MPEG audio.
        const std::string clip = MakeFixture("transcode_story.m1v",
                                             "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 30 -c:v mpeg1video "
                                             "-b:v 1150k -g 12 -bf 2 -aspect 4:3 -f mpeg1video");
        const std::string sound =
            MakeFixture("transcode_story.mpa", "-f lavfi -i sine=sample_rate=48000:duration=1.2 -c:a mp2 -f mp2");
        Mpeg1 = Dir.Path("holiday.m1v");
        Audio = Dir.Path("holiday.mpa");
        fs::copy_file(clip, Mpeg1);
        fs::copy_file(sound, Audio);
        TSessionServices s;
        s.Screen = &Screen;
        s.Owner = &Loop;
        s.Transcoder = &Dialog;
        Session = std::make_unique<TEditorSession>(s);
        Raw = Session.get();
        Session->Subscribe(&View);
        Session->SetEncoderPath(std::string(FW_BIN_DIR) + "/framewright-encode");
    }
    ~TTranscodeStory() { Session->Unsubscribe(&View); }
    void Settle()
    {
        for (int i = 0; i < 900 && Session->Busy(); ++i)
            Loop.WaitAndPump(100);
        Loop.Pump();
        ASSERT_FALSE(Session->Busy());
    }
    // Files in the folder besides the two sources.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Root())) {
            const std::string n = e.path().filename().string();
            if (n != "holiday.m1v" && n != "holiday.mpa" && n != "holiday.mpa.frx")
                names.push_back(n);
        }
        return names;
    }
};

TEST(TranscodeStory, Mpeg1OpensAsItsMpeg2ConversionAndIsReusedLater)
{
    TTranscodeStory story;
    story.Dialog.Choice.BitRateKbit = 5000;
    ASSERT_TRUE(story.Session->OpenFiles(story.Mpeg1));
    story.Settle();

    ASSERT_EQ(story.Dialog.Forms.size(), 1u);
    const TTranscoderForm& form = story.Dialog.Forms[0];
    EXPECT_EQ(form.Mpeg1FrameWidth, 352);
    EXPECT_EQ(form.FrameRateText, "25.00 fps");
    EXPECT_TRUE(form.Pal);
    EXPECT_TRUE(form.Automatic());

    const std::string mpeg2 = story.Dir.Path("holiday.m2v");
    ASSERT_FALSE(story.View.Outcomes.empty());
    EXPECT_TRUE(story.View.Outcomes.back().Result.Ok) << story.View.Outcomes.back().Result.Message;
    EXPECT_EQ(story.Session->VideoName(), mpeg2);
    EXPECT_TRUE(story.Session->VideoOpen());
    EXPECT_TRUE(story.Session->VideoFlags().IsMpeg2);
    EXPECT_EQ(story.Session->FrameCount(), 30);
    EXPECT_EQ(story.Session->SequenceHeader().HorizontalSize, 720);
    EXPECT_EQ(story.Session->SequenceHeader().VerticalSize, 576);
    // The audio found beside the MPEG-1 file stays with its conversion.
    EXPECT_EQ(story.Session->AudioName(), story.Audio);
    EXPECT_TRUE(story.Session->AudioOpen());
    EXPECT_TRUE(story.View.SawFrames);
    EXPECT_EQ(story.View.Caption, MsgFormat("TRC2", "holiday.m1v"));
    EXPECT_EQ(story.View.Kinds, (std::vector<TLongOperationKind>{TLongOperationKind::Indexing,
                                                                  TLongOperationKind::Transcoding,
                                                                  TLongOperationKind::Indexing}));

    // Opening the MPEG-1 file again finds its conversion and the index they share.
    ASSERT_TRUE(story.Session->CloseFiles());
    ASSERT_TRUE(story.Session->OpenFiles(story.Mpeg1));
    story.Settle();
    EXPECT_EQ(story.Dialog.Forms.size(), 1u);
    EXPECT_EQ(story.Session->VideoName(), mpeg2);
    EXPECT_TRUE(story.Session->VideoOpen());
    EXPECT_TRUE(story.Session->VideoIndexReused());
    EXPECT_EQ(story.Session->FrameCount(), 30);
}

TEST(TranscodeStory, AnUnrelatedNamesakeIsNeitherOpenedNorReplaced)
{
    TTranscodeStory story;
    // The user's own holiday.m2v, opened earlier, so that its index holiday.frx is there too.
    const std::string theirs = story.Dir.Path("holiday.m2v");
    fs::copy_file(MakeFixture("transcode_namesake.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 12 "
                                                        "-c:v mpeg2video -b:v 4M -g 12 -f mpeg2video"),
                  theirs);
    ASSERT_TRUE(story.Session->OpenFiles(theirs));
    story.Settle();
    ASSERT_EQ(story.Session->FrameCount(), 12);
    ASSERT_TRUE(story.Session->CloseFiles());
    const Bytes before = ReadFile(theirs);

    ASSERT_TRUE(story.Session->OpenFiles(story.Mpeg1));
    story.Settle();
    // Converted under a name of its own, and the log says why.
    ASSERT_EQ(story.Dialog.Forms.size(), 1u);
    const std::string ours = story.Dir.Path("holiday_2.m2v");
    EXPECT_EQ(story.Dialog.Forms[0].SaveName, ours);
    EXPECT_NE(std::find(story.View.Log.begin(), story.View.Log.end(), MsgFormat("TRC8", theirs)), story.View.Log.end());
    EXPECT_EQ(story.Session->VideoName(), ours);
    EXPECT_EQ(story.Session->FrameCount(), 30);
    EXPECT_EQ(ReadFile(theirs), before);

    // The next opening of the MPEG-1 video finds the conversion that came from it.
    ASSERT_TRUE(story.Session->CloseFiles());
    ASSERT_TRUE(story.Session->OpenFiles(story.Mpeg1));
    story.Settle();
    EXPECT_EQ(story.Dialog.Forms.size(), 1u);
    EXPECT_EQ(story.Session->VideoName(), ours);
    EXPECT_EQ(story.Session->FrameCount(), 30);
    // The MPEG-1 video changed since: it is converted again, and neither file is replaced.
    const Bytes converted = ReadFile(ours);
    ASSERT_TRUE(story.Session->CloseFiles());
    fs::last_write_time(story.Mpeg1, fs::last_write_time(story.Mpeg1) + std::chrono::seconds(10));
    ASSERT_TRUE(story.Session->OpenFiles(story.Mpeg1));
    story.Settle();
    ASSERT_EQ(story.Dialog.Forms.size(), 2u);
    EXPECT_EQ(story.Dialog.Forms[1].SaveName, story.Dir.Path("holiday_3.m2v"));
    EXPECT_EQ(story.Session->VideoName(), story.Dir.Path("holiday_3.m2v"));
    EXPECT_EQ(ReadFile(ours), converted);
    EXPECT_EQ(ReadFile(theirs), before);
}

TEST(TranscodeStory, UnconvertedMpeg1LeavesNothingOpenAndNoFileBehind)
{
    struct TCase {
        const char* Name;
        bool Accept;
        bool MissingEncoder;
        bool Cancel;
        const char* Message;   // the key of the failure shown, "" for none
    };
    const TCase cases[] = {
        {"dialog cancelled", false, false, false, "PRG8"},
        {"encoder missing", true, true, false, "TRC1"},
        {"cancelled while encoding", true, false, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTranscodeStory story;
        story.Dialog.Accept = c.Accept;
        story.View.CancelOnProgress = c.Cancel;
        const std::string missing = story.Dir.Path("no-encoder");
        if (c.MissingEncoder)
            story.Session->SetEncoderPath(missing);
        const Bytes before = ReadFile(story.Mpeg1);
        story.Session->OpenFiles(story.Mpeg1);
        story.Settle();

        ASSERT_FALSE(story.View.Outcomes.empty());
        const TOperationOutcome& last = story.View.Outcomes.back();
        EXPECT_FALSE(last.Result.Ok);
        EXPECT_EQ(last.Cancelled, c.Cancel);
        if (std::string(c.Message) == "PRG8")
            EXPECT_EQ(last.Result.Message, Msg("PRG8", MsgPlace::Open));
        else if (std::string(c.Message) == "TRC1")
            EXPECT_EQ(last.Result.Message, MsgFormat("TRC1", missing));
        else
            EXPECT_EQ(last.Result.Message, "");
        EXPECT_FALSE(story.Session->VideoOpen());
        EXPECT_FALSE(story.Session->AudioOpen());
        EXPECT_EQ(story.Session->VideoName(), "");
        EXPECT_EQ(story.Session->AudioName(), "");
        EXPECT_FALSE(story.Session->Busy());
        // No MPEG-2 file, no hidden partial file, no index of the MPEG-1 video.
        EXPECT_EQ(story.Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(story.Mpeg1), before);
    }
}

} // namespace
