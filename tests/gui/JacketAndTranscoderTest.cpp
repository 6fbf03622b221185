// The Jacket page making jacket pictures from the frame shown, and the Video Transcoder dialog
// driving the conversion of an opened MPEG-1 video, on Qt's offscreen platform with the session
// running its operations inside the commands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "FindControl.h"
#include "OffscreenApp.h"
#include "UserInput.h"
#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"
#include "gui/pages/JacketPage.h"
#include "gui/dialogs/VideoTranscoderDialog.h"
#include "pictures/BitmapFile.h"
#include "stream/ProjectParameters.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Path of the encoder program in FW_BIN_DIR, the folder fixed when the tests are built. Nothing
// here checks that the program exists, so if it is absent the tests that really encode will fail.
std::string Encoder()
{
    return std::string(FW_BIN_DIR) + "/framewright-encode";
}

// Ten PAL frames, 4:3.
std::string PalClip()
{
    // With a group size of 5 and no B frames, the ten frames hold two groups. Position 4, which
    // the first test goes to, therefore lies inside the clip.
    return MakeFixture("jacket-pal.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 10 -aspect 4:3 "
                                         "-c:v mpeg2video -b:v 4M -g 5 -bf 0 -f mpeg2video");
}

// Lists what a folder holds so that it can be compared with an expected list in one step, which
// catches extra files as well as absent ones. Subfolders appear by name but are not entered.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    // With an error code the iterator does not throw when the folder cannot be opened. The result
    // is then an empty list, and the caller's comparison reports it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted. Expected lists must be written in
    // the same order.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the page through a whole save: open a video, capture the frame, click Save, pump the queue
// until the save ends, then check the files. The Save button is followed all the way: off without
// a picture, on after the capture, off during the save and off after success.
TEST(JacketPage, SavesTheCapturedFrameInEachModeAndShowsSaved)
{
    OffscreenApp();
    struct TCase {
        const char* Name;
        TJacketSaveOption Option;
        bool Both;
        // Must be sorted, because it is compared with the result of Names: the "5" files come
        // before the "6" files, and L, M, S follow within each.
        std::vector<std::string> Files;
    };
    const TCase cases[] = {
        {"PAL video as bitmaps", JacketAsBitmaps, false, {"J00___6L.BMP", "J00___6M.BMP", "J00___6S.BMP"}},
        {"both sets encoded",
         JacketAsMpegPs,
         true,
         {"J00___5L.MP2", "J00___5M.MP2", "J00___5S.MP2", "J00___6L.MP2", "J00___6M.MP2", "J00___6S.MP2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has its own folder, so the files of one case cannot show up in the listing of
        // the next.
        TTempDir dir;
        const std::string video = dir.Path("film.m2v");
        // The video is copied into the temporary folder because the folder chooser is expected to
        // start where the video lies, which is checked below.
        fs::copy_file(PalClip(), video);
        // The session's operations run on its worker, their results applied as the loop is pumped.
        TTaskQueue loop;
        TSessionServices services;
        // The session keeps working through this queue, so the queue is declared before the
        // session and outlives it.
        services.Owner = &loop;
        TEditorSession session(services);
        // The expected picture size comes from this area: three quarters of 720 is 540, while the
        // height of 576 is kept.
        session.SetVideoArea({0, 0, 720, 576});
        ASSERT_TRUE(session.OpenFiles(video));
        // OpenFiles returns before the opening is complete. The results arrive only while the
        // queue is pumped, so VideoOpen is worth asking only after Busy has turned false.
        while (session.Busy())
            loop.WaitAndPump(1000);
        ASSERT_TRUE(session.VideoOpen());
        session.SetTimelinePosition(4);

        TJacketPage page;
        page.Bind(session);
        std::vector<std::string> errors, log;
        QString startFolder;
        page.ShowError = [&](const std::string& t) { errors.push_back(t); };
        page.WriteLog = [&](const std::string& t) { log.push_back(t); };
        // Answers in place of the folder dialog and notes the folder the page proposed. The "disc"
        // folder is not created by the test.
        page.ChooseFolder = [&](const QString& start) {
            startFolder = start;
            return Q(dir.Path("disc"));
        };
        page.PalAndNtsc = [&] { return c.Both; };
        page.CurrentSettings = [&] {
            TJacketSettings s;
            s.SaveOption = c.Option;
            s.EncoderPath = Encoder();
            return s;
        };
        EXPECT_FALSE(Button(page, "btSaveJacketPictures")->isEnabled());
        ASSERT_TRUE(page.CapturePicture());
        // The middle three quarters of the video area.
        EXPECT_EQ(page.Picture().Width, 540);
        EXPECT_EQ(page.Picture().Height, 576);
        EXPECT_TRUE(Button(page, "btSaveJacketPictures")->isEnabled());

        // The spy is connected before the click, so the signal is counted however early it comes.
        QSignalSpy finished(&page, &TJacketPage::SaveFinished);
        Click(Button(page, "btSaveJacketPictures"));
        // The save must still be running when the click returns, otherwise the checks of the busy
        // state below would look at a finished page.
        ASSERT_TRUE(page.Saving());
        EXPECT_FALSE(Button(page, "btSaveJacketPictures")->isEnabled());
        // The page itself is never shown, so isVisible would be false for all its controls.
        // isVisibleTo tells whether the control would appear if the page did.
        EXPECT_TRUE(Control<QProgressBar>(page, "JacketImageProgress")->isVisibleTo(&page));
        while (page.Saving())
            loop.WaitAndPump(1000);
        ASSERT_EQ(finished.count(), 1);
        // The second argument of the signal is the error message, empty when the save went well.
        // The first is a list, read in the cancel test.
        EXPECT_EQ(finished.at(0).at(1).toString(), QString());
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(S(startFolder), dir.Root().string());

        const fs::path folder = fs::path(dir.Path("disc")) / "JACKET_P";
        // An exact match also fails if the encoding leaves a working file behind in the folder.
        EXPECT_EQ(Names(folder), c.Files);
        for (const std::string& f : c.Files) {
            const std::string path = (folder / f).string();
            if (c.Option == JacketAsBitmaps) {
                const TBitmap24 b = LoadBitmap(path);
                // The eighth character of the name is the size letter. For "J00___6M.BMP", f[7] is
                // 'M', so the bitmap must be 176 x 144.
                EXPECT_EQ(b.Width, f[7] == 'L' ? 720 : f[7] == 'M' ? 176 : 96) << f;
                EXPECT_EQ(b.Height, f[7] == 'L' ? 576 : f[7] == 'M' ? 144 : 80) << f;
            } else {
                // A program stream: it starts with a pack header.
                const Bytes head = ReadFile(path);
                // Must hold before the next line, which reads four bytes from the start.
                ASSERT_GE(head.size(), 4u) << f;
                EXPECT_EQ(Bytes(head.begin(), head.begin() + 4), (Bytes{0, 0, 1, 0xBA})) << f;
            }
        }
        EXPECT_FALSE(Control<QProgressBar>(page, "JacketImageProgress")->isVisibleTo(&page));
        EXPECT_TRUE(Control<QLabel>(page, "JacketSavedMessage")->isVisibleTo(&page));
        EXPECT_EQ(S(Control<QLabel>(page, "JacketSavedMessage")->text()), Msg("GEN31"));
        EXPECT_FALSE(Button(page, "btSaveJacketPictures")->isEnabled());
        // One log line is expected for each file: three in the first case, six in the second.
        EXPECT_EQ(log.size(), c.Files.size());
    }
}

// Cancels a save while its encoder is certain to be running. The page must stop the encoder,
// report neither files nor an error, and return to the state in which the loaded picture can be
// saved.
TEST(JacketPage, CancelWhileTheEncoderRunsLeavesNoFiles)
{
    OffscreenApp();
    TTempDir dir;
    // An encoder that never finishes on its own.
    const std::string encoder = dir.Path("slow-encoder");
    // With exec the shell becomes the sleep process, so ending the process that was started ends
    // the sleep too. Without it, the sleep could live on after its shell was stopped.
    const std::string script = "#!/bin/sh\nexec sleep 600\n";
    WriteFile(encoder, Bytes(script.begin(), script.end()));
    // The script needs execute permission before it can be started as a program.
    fs::permissions(encoder, fs::perms::owner_all);
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(Q(dir.Path("red.png"))));

    TTaskQueue loop;
    TSessionServices services;
    services.Owner = &loop;
    TEditorSession session(services);
    TJacketPage page;
    page.Bind(session);
    std::vector<std::string> errors;
    page.ShowError = [&](const std::string& t) { errors.push_back(t); };
    page.ChooseFolder = [&](const QString&) { return Q(dir.Path("disc")); };
    page.CurrentSettings = [&] {
        TJacketSettings s;
        s.SaveOption = JacketAsMpegPs;
        s.EncoderPath = encoder;
        return s;
    };
    // The picture comes from a file, so this test needs no open video.
    ASSERT_TRUE(page.LoadPicture(Q(dir.Path("red.png"))));
    EXPECT_FALSE(Button(page, "btCancelJacketPictures")->isVisibleTo(&page));

    QSignalSpy finished(&page, &TJacketPage::SaveFinished);
    Button(page, "btSaveJacketPictures")->click();
    ASSERT_TRUE(page.Saving());
    ASSERT_TRUE(Button(page, "btCancelJacketPictures")->isVisibleTo(&page));
    // click() does nothing on a disabled button. Without this check the loop below would wait for
    // the ten-minute sleep instead of failing here.
    ASSERT_TRUE(Button(page, "btCancelJacketPictures")->isEnabled());
    Button(page, "btCancelJacketPictures")->click();
    while (page.Saving())
        loop.WaitAndPump(1000);

    ASSERT_EQ(finished.count(), 1);
    // A cancelled save still emits SaveFinished once, with an empty list and an empty message: it
    // counts as neither a success nor an error.
    EXPECT_TRUE(finished.at(0).at(0).toStringList().isEmpty());
    EXPECT_EQ(finished.at(0).at(1).toString(), QString());
    EXPECT_EQ(errors, std::vector<std::string>{});
    // Not even an empty JACKET_P folder may remain.
    EXPECT_FALSE(fs::exists(fs::path(dir.Path("disc")) / "JACKET_P"));
    EXPECT_FALSE(Control<QLabel>(page, "JacketSavedMessage")->isVisibleTo(&page));
    EXPECT_FALSE(Button(page, "btCancelJacketPictures")->isVisibleTo(&page));
    // Nothing was saved: the picture may be saved again.
    EXPECT_TRUE(Button(page, "btSaveJacketPictures")->isEnabled());
}

TEST(JacketPage, UnreadablePictureIsRefusedWithAMessage)
{
    OffscreenApp();
    TTempDir dir;
    // The PNG signature followed by three zero bytes: it looks like a PNG at its start but holds
    // no complete chunk, so decoding fails.
    WriteFile(dir.Path("broken.png"), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0});
    TEditorSession session;
    TJacketPage page;
    page.Bind(session);
    std::vector<std::string> errors;
    page.ShowError = [&](const std::string& t) { errors.push_back(t); };
    EXPECT_FALSE(page.LoadPicture(Q(dir.Path("broken.png"))));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.png"), std::string::npos);
    EXPECT_FALSE(Button(page, "btSaveJacketPictures")->isEnabled());
    // The button is disabled, so the method is called directly to show that it also refuses when
    // there is no picture.
    EXPECT_FALSE(page.SavePictures());

    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(Q(dir.Path("blue.png"))));
    // A refused file must not stop the page from taking a good one afterwards.
    ASSERT_TRUE(page.LoadPicture(Q(dir.Path("blue.png"))));
    EXPECT_EQ(page.Picture().Width, 64);
    // Blue, green, red in memory.
    EXPECT_EQ(page.Picture().Pixels[0], 255);
    // Qt::blue has red 0 and blue 255. Had the image's RGB order been kept, these two values would
    // be swapped.
    EXPECT_EQ(page.Picture().Pixels[2], 0);
    EXPECT_TRUE(Button(page, "btSaveJacketPictures")->isEnabled());
}

// Fills the dialog from a hand-made sequence header without showing it. Values that cannot be
// converted are recognised by the red in their label's style sheet.
TEST(VideoTranscoderDialog, MarksWhatCannotBeConvertedAsItStands)
{
    OffscreenApp();
    TVideoTranscoderDialog dialog;
    TSequenceHeader seq;
    seq.HorizontalSize = 352;
    seq.VerticalSize = 240;
    seq.FrameRateCode = 1;   // 23.98 fps: not accepted
    seq.AspectRatio = 3;     // 16:9: accepted
    seq.BitRate = 1150000;
    dialog.Fill(FillTranscoderForm("/videos/film.m1v", seq));
    EXPECT_EQ(S(Control<QLabel>(dialog, "Mpeg1FrameRate")->text()), "23.98 fps");
    EXPECT_TRUE(Control<QLabel>(dialog, "Mpeg1FrameRate")->styleSheet().contains("red"));
    EXPECT_FALSE(Control<QLabel>(dialog, "Mpeg1AspectRatio")->styleSheet().contains("red"));
    EXPECT_EQ(S(Control<QLabel>(dialog, "Mpeg1FrameWidth")->text()), "352 x 240");
    EXPECT_EQ(S(Control<QLabel>(dialog, "Mpeg1Bitrate")->text()), "1150 Kb/Sec");
    ASSERT_EQ(Control<QComboBox>(dialog, "Mpeg2FrameSize")->count(), 3);
    EXPECT_EQ(S(Control<QComboBox>(dialog, "Mpeg2FrameSize")->itemText(0)), "720 x 480");
    EXPECT_EQ(S(Control<QLabel>(dialog, "Mpeg2AspectRatioLabel")->text()), "16:9");
    // The proposed name is the source path with its extension changed to .m2v.
    EXPECT_EQ(S(Control<QLineEdit>(dialog, "Mpeg2SaveName")->text()), "/videos/film.m2v");
    // 20000 is above the limit, and the choice comes out as 9800 even though the value was set
    // from code and not typed.
    Control<QSpinBox>(dialog, "Mpeg2Bitrate")->setValue(20000);
    EXPECT_EQ(dialog.Choice().BitRateKbit, 9800);
}

// The MPEG-1 marker of a variable bit rate (bit_rate_value 0x3FFFF) is shown as variable, in the
// interface language, by the dialog and the parameters grid alike; a real rate as the grid has it.
TEST(VideoTranscoderDialog, ShowsTheVariableRateMarkerAsVariableInEachLanguage)
{
    OffscreenApp();
    struct TCase {
        const char* language;
        // Bits per second, in steps of 400. The marker gives 262143 * 400 = 104857200; one step
        // lower gives 104856800, shown as 104856.8 Kb/Sec.
        uint32_t bitRate;
        const char* shown;
    } cases[] = {
        {"English", 0x3FFFF * 400, "variable"},
        {"German", 0x3FFFF * 400, "variabel"},
        {"French", 0x3FFFF * 400, "variable"},
        {"German", 1150000, "1150 Kb/Sec"},
        // One step below the marker is a rate like any other.
        {"English", 0x3FFFE * 400, "104856.8 Kb/Sec"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.bitRate));
        // Set before the dialog is built and filled, so that its words are looked up in the
        // language of this case.
        SetCurrentLanguageFile(std::string(FW_BIN_DIR) + "/" + c.language + ".lng");
        TSequenceHeader seq;
        seq.HorizontalSize = 352;
        seq.VerticalSize = 288;
        seq.FrameRateCode = 3;
        seq.AspectRatio = 8;
        seq.BitRate = c.bitRate;
        TVideoTranscoderDialog dialog;
        dialog.Fill(FillTranscoderForm("/videos/film.m1v", seq));
        EXPECT_EQ(S(Control<QLabel>(dialog, "Mpeg1Bitrate")->text()), c.shown);
        TFrameRateState rates;
        TWarningFlags flags{};
        TProjectParameterSource source;
        source.VideoName = "/videos/film.m1v";
        source.SequenceHeader = seq;
        source.FrameCount = 1;
        // Row 4 of the parameters holds the bit rate, and must read the same as the dialog's
        // label.
        EXPECT_EQ(ShowProjectParameters(source, rates, flags).Values[4], c.shown);
    }
    // The current language outlives this test, so the last case's file is not left chosen for the
    // tests that follow.
    SetCurrentLanguageFile("");
}

// The dialog asked by the session: Cancel leaves nothing open and no file; Transcode with the
// half-width size opens a 352 x 576 MPEG-2 conversion.
TEST(VideoTranscoderDialog, AnswersTheSessionWhenAnMpeg1VideoIsOpened)
{
    OffscreenApp();
    const std::string clip = MakeFixture("dialog-clip.m1v",
                                         "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 15 -c:v mpeg1video "
                                         "-b:v 1150k -g 12 -bf 2 -aspect 4:3 -f mpeg1video");
    for (const bool transcode : {false, true}) {
        SCOPED_TRACE(transcode ? "Transcode" : "Cancel");
        TTempDir dir;
        const std::string source = dir.Path("clip.m1v");
        fs::copy_file(clip, source);
        TVideoTranscoderDialog dialog;
        TSessionServices services;
        // No queue is given as Owner here, and the result of OpenFiles is checked as soon as it
        // returns, with no pumping.
        services.Transcoder = &dialog;
        TEditorSession session(services);
        session.SetEncoderPath(Encoder());
        bool shown = false;
        // OpenFiles does not return until the dialog is answered, so the answer is scheduled
        // beforehand. The timer fires once the dialog's own event loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            QComboBox& size = *Control<QComboBox>(dialog, "Mpeg2FrameSize");
            // The third size is the half-width one, 352 x 576 for this clip. It is chosen before
            // Cancel too, which shows that a choice made and then cancelled has no effect.
            ChooseItem(size, size.itemText(2));
            Click(transcode ? Control<QPushButton>(dialog, "btnTranscode") : Control<QPushButton>(dialog, "btnCancel"));
        });
        const TCommandResult r = session.OpenFiles(source);
        EXPECT_TRUE(shown);
        EXPECT_EQ(r.Ok, transcode) << r.Message;
        if (transcode) {
            EXPECT_EQ(session.VideoName(), dir.Path("clip.m2v"));
            EXPECT_EQ(session.SequenceHeader().HorizontalSize, 352);
            EXPECT_EQ(session.SequenceHeader().VerticalSize, 576);
            // All 15 source frames must survive the conversion.
            EXPECT_EQ(session.FrameCount(), 15);
        } else {
            EXPECT_FALSE(session.VideoOpen());
            // Only the source may be in the folder, so a partly written .m2v would fail here.
            EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"clip.m1v"});
        }
    }
}

} // namespace
