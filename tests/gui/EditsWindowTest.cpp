// The editing commands at the window on the offscreen platform, driven by their buttons: marking
// cut sequences on the Edits page, saving the edited files, the DeMux button and the "Sanity"
// dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "core/Messages.h"
#include "gui/options/EditOptionsPage.h"
#include "gui/main/EditsBinding.h"
#include "gui/pages/EditsPage.h"
#include "gui/common/GuiText.h"
#include "gui/pages/LogPage.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/common/ProgressPanel.h"
#include "gui/pages/ProjectPage.h"
#include "gui/dialogs/SanityForm.h"
#include "gui/main/StatusPanels.h"
#include "preview/Mpeg2decoder.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// The window activated, with the helpers of the editing tests.
struct TEditingWindow : TTestWindow {
    TEditingWindow() { EXPECT_TRUE(Activate()); }
    TEditorSession& Session() { return *Window->Session; }
    TEditsPage& Page() { return *Control<TEditsPage>(*Window, "EditsTab"); }
    QTabWidget& Pages() { return *Control<QTabWidget>(*Window, "PageControl"); }
    // Ticks or clears an edit option on its Options page, then shows the page that was in sight.
    void SetEditOption(const char* name, bool checked)
    {
        QWidget* const shown = Pages().currentWidget();
        ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(), Control<TOptionsPage>(*Window, "PreferencesTab")));
        ASSERT_NO_FATAL_FAILURE(
            ShowPage(*Control<QTabWidget>(*Window, "OptionsPageControl"), Control<QWidget>(*Window, "EditOptionsTab")));
        ASSERT_NO_FATAL_FAILURE(SetChecked(*Control<QCheckBox>(*Window, name), checked));
        ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(), shown));
    }
    bool Open(const std::string& video)
    {
        QSignalSpy opened(Window.get(), &TMainWindow::OpeningFinished);
        Session().OpenFiles(video);
        return opened.wait(60000) && opened.takeFirst().at(0).toBool();
    }
    bool WaitForRun()
    {
        QSignalSpy ended(Part<TEditsBinding>(*Window), &TEditsBinding::OperationEnded);
        return ended.wait(60000);
    }
    // A click as a person makes it: only on a button that is enabled.
    static void Click(QToolButton* b)
    {
        ASSERT_TRUE(b->isEnabled()) << S(b->objectName());
        fwtest::Click(b);
    }
    static void RightClick(QToolButton* b)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press);
    }
    QString Cell(int row, int column) const
    {
        return Control<QTableWidget>(*Window, "EditsGrid")->item(row, column)->text();
    }
};

// 50 PAL frames, GOPs of 12 (I-frames 0, 12, 24, 36, 48), two seconds of MPEG audio.
std::pair<std::string, std::string> Clip(const TTempDir& dir)
{
    const std::string video = MakeFixture(
        "edits-clip12.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 -g 12 -bf 0 "
                          "-flags +ilme+ildct+cgop -top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 "
                          "-sc_threshold 1000000000 -an -f mpeg2video");
    const std::string audio =
        MakeFixture("edits-clip.mpa", "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 192k -f mp2");
    fs::copy_file(video, dir.Path("clip.m2v"));
    fs::copy_file(audio, dir.Path("clip.mpa"));
    return {dir.Path("clip.m2v"), dir.Path("clip.mpa")};
}

// Two seconds of DVD material: MPEG-2 video and AC-3 audio in one program stream.
std::string Vob(const TTempDir& dir, const std::string& name, int frequency)
{
    const std::string made = MakeFixture(
        "edits-" + std::to_string(frequency) + ".vob",
        "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=" + std::to_string(frequency) +
            ":sample_rate=48000 -t 2 -target pal-dvd -g 12 -f dvd");
    fs::copy_file(made, dir.Path(name));
    return dir.Path(name);
}

} // namespace

TEST(EditsWindow, CutsMarkedByTheButtonsSaveTheSameFilesAsTheCommandLine)
{
    TEditingWindow f;
    const auto [video, audio] = Clip(f.Dir);
    ASSERT_TRUE(f.Open(video));
    TEditorSession& s = f.Session();
    TEditsPage& page = f.Page();
    QTableWidget& grid = *Control<QTableWidget>(page, "EditsGrid");
    ASSERT_TRUE(f.Pages().isTabEnabled(f.Pages().indexOf(&page)));
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), &page));

    // TRIM mode from the options page; the indicator follows.
    ASSERT_NO_FATAL_FAILURE(f.SetEditOption("EditInTrimMode", true));
    EXPECT_TRUE(s.EditOptions().EditInTrimMode);
    EXPECT_EQ(Control<QLabel>(page, "CutTypeIndicator")->text(), QMsg("TrimMode"));

    // First sequence 12-24 by start, end and "Save Changes".
    s.SetTimelinePosition(12);
    f.Click(Button(page, "btEditStart"));
    EXPECT_TRUE(Control<QLabel>(page, "StartFrameFlag")->isVisibleTo(&page));
    EXPECT_EQ(Control<QLabel>(page, "StartFrameNumberLabel")->text(), "12");
    EXPECT_FALSE(Button(page, "btSaveEdit")->isEnabled());
    s.SetTimelinePosition(24);
    f.Click(Button(page, "btEditEnd"));
    EXPECT_EQ(Control<QLabel>(page, "EndFrameNumberLabel")->text(), "24");
    f.Click(Button(page, "btSaveEdit"));
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(f.Cell(0, 0), "12");
    EXPECT_EQ(f.Cell(0, 2), "24");
    EXPECT_EQ(f.Cell(0, 4), "11");   // TRIM mode takes out 13..23: frames 12 and 24 stay
    EXPECT_EQ(f.Cell(0, 1).toStdString(), s.CutTable().Rows()[0].TimeCodeIn);
    EXPECT_TRUE(Control<QLabel>(page, "StartFrameNumberLabel")->text().isEmpty());
    EXPECT_FALSE(Control<QCheckBox>(*f.Window, "EditInTrimMode")->isEnabled());
    EXPECT_EQ(s.ModifiedMarks().Cuts, 1);

    // A start mark inside the sequence is refused by a box; the pending start stays unset.
    f.Prompt.Shown.clear();
    f.Click(Button(page, "btEditStart"));
    ASSERT_EQ(f.Prompt.Shown.size(), 1u);
    EXPECT_EQ(f.Prompt.Shown[0], "info: " + Msg("EdErr1"));
    EXPECT_EQ(s.FrameControl().PendingStart, -1);

    // Marks on either side of it make a sequence that encloses it: "Save Changes" is refused by a
    // box, and the marks stay for the user to move.
    f.Prompt.Shown.clear();
    s.SetTimelinePosition(0);
    f.Click(Button(page, "btEditStart"));
    s.SetTimelinePosition(36);
    f.Click(Button(page, "btEditEnd"));
    ASSERT_TRUE(Button(page, "btSaveEdit")->isEnabled());
    f.Click(Button(page, "btSaveEdit"));
    ASSERT_EQ(f.Prompt.Shown.size(), 1u);
    EXPECT_EQ(f.Prompt.Shown[0], "info: " + Msg("EdErr3"));
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(s.FrameControl().PendingStart, 0);
    f.Click(Button(page, "btCancelEdit"));
    EXPECT_EQ(s.FrameControl().PendingStart, -1);

    // Second sequence from 36 to the last frame by the right button on "Mark End".
    s.SetTimelinePosition(36);
    f.Click(Button(page, "btEditStart"));
    f.RightClick(Button(page, "btEditEnd"));
    ASSERT_EQ(grid.rowCount(), 2);
    const int64_t last = s.LastFrame();
    EXPECT_EQ(f.Cell(1, 2).toLongLong(), last);
    // TRIM mode counts the frames the save writes, in red: 0..12 and 24..36; nothing is kept
    // after a sequence that reaches the last frame.
    const int64_t remain = 13 + 13;
    EXPECT_EQ(Control<QLabel>(page, "CutFrames")->text().toLongLong(), remain);
    EXPECT_TRUE(Control<QLabel>(page, "CutFrames")->styleSheet().contains("#ff3030"));

    // Delete the second, put it back; a double click goes to the first sequence's start.
    ASSERT_NO_FATAL_FAILURE(ClickCell(grid, 1, 0));
    f.Click(Button(page, "btDeleteEdit"));
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(Control<QLabel>(page, "CutFrames")->text().toLongLong(), s.FrameCount() - 11);
    s.SetTimelinePosition(36);
    f.Click(Button(page, "btEditStart"));
    f.RightClick(Button(page, "btEditEnd"));
    ASSERT_EQ(grid.rowCount(), 2);
    ASSERT_NO_FATAL_FAILURE(DoubleClickCell(grid, 0, 0));
    EXPECT_EQ(s.CurrentFrame(), 12);

    // Save Output Files: the proposed name, the progress on the Project page, then the sources
    // come back with their cut list, saved; the file holds the frames the page counted.
    const long long counted = Control<QLabel>(page, "CutFrames")->text().toLongLong();
    const std::string out = f.Dir.Path("window.m2v");
    f.Prompt.SaveName = out;
    f.Click(Button(page, "btSaveEdits"));
    EXPECT_EQ(f.Pages().currentWidget(), Control<TProjectPage>(*f.Window, "ProjectTab"));
    ASSERT_TRUE(f.WaitForRun());
    EXPECT_EQ(f.Prompt.Proposed.back(), f.Dir.Path("clip_Trimmed.m2v"));
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_EQ(s.VideoName(), video);
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(s.ModifiedMarks().Cuts, 0);
    EXPECT_EQ(Control<QLabel>(page, "CutFrames")->text().toLongLong(), counted);
    const std::string frames = fwtest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 " + Quote(out) + " 2>/dev/null");
    EXPECT_EQ(std::stoll(frames), counted);

    // The command line writes the same bytes for the same ranges and mode.
    int status = -1;
    fwtest::Run(Quote(CliPath()) + " cut --trim -o " + Quote(f.Dir.Path("cli.m2v")) + " " + Quote(video) + " " + Quote(audio) +
            " 12-24 36-" + std::to_string(last) + " >/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(out));
    EXPECT_TRUE(ReadFile(out) == ReadFile(f.Dir.Path("cli.m2v")));
    EXPECT_TRUE(ReadFile(f.Dir.Path("window.mpa")) == ReadFile(f.Dir.Path("cli.mpa")));
}

TEST(EditsWindow, ScenesSavedWithOpenPostEditReopenTheEditedFiles)
{
    TEditingWindow f;
    const auto [video, audio] = Clip(f.Dir);
    ASSERT_TRUE(f.Open(video));
    TEditorSession& s = f.Session();
    TEditsPage& page = f.Page();
    ASSERT_NO_FATAL_FAILURE(f.SetEditOption("OpenPostEdit", true));
    EXPECT_EQ(Control<QLabel>(page, "CutTypeIndicator")->text(), QMsg("ScenesMode"));
    // Right button on "Mark Start": the start on frame 0 wherever the display stands.
    s.SetTimelinePosition(24);
    f.RightClick(Button(page, "btEditStart"));
    EXPECT_EQ(Control<QLabel>(page, "StartFrameNumberLabel")->text(), "0");
    f.Click(Button(page, "btEditEnd"));
    f.Click(Button(page, "btSaveEdit"));
    EXPECT_EQ(Control<QLabel>(page, "CutFrames")->text(), "25");   // SCENES mode counts the frames kept (0..24), in green
    EXPECT_TRUE(Control<QLabel>(page, "CutFrames")->styleSheet().contains("#39ff14"));

    f.Prompt.SaveName = f.Dir.Path("scenes.m2v");
    f.Click(Button(page, "btSaveEdits"));
    ASSERT_TRUE(f.WaitForRun());
    EXPECT_EQ(s.VideoName(), f.Dir.Path("scenes.m2v"));
    EXPECT_EQ(s.AudioName(), f.Dir.Path("scenes.mpa"));
    EXPECT_TRUE(s.VideoOpen());
    EXPECT_EQ(s.FrameCount(), 25);   // frames 0 to 24
    // The parameters grid shows the file opened after the save.
    const QTableWidgetItem* shown = Control<QTableWidget>(*f.Window, "ProjectParametersGrid")->item(0, 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "scenes.m2v");
}

TEST(EditsWindow, DeMuxButtonRunsTheWorkListInOrderWithBothBars)
{
    TEditingWindow f;
    const std::string second = Vob(f.Dir, "b.vob", 440);
    const std::string first = Vob(f.Dir, "A.vob", 880);
    WriteFile(f.Dir.Path("c.mpg"), Bytes{0, 0, 1, 0xB3, 1, 2, 3, 4});
    fs::create_directory(f.Dir.Path("out"));
    f.Prompt.Files = {{second, f.Dir.Path("c.mpg"), first}};
    f.Prompt.Folder = f.Dir.Path("out");
    TProgressPanel& panel = *Control<TProgressPanel>(*f.Window, "ProjectProgressPanel");
    bool runBarSeen = false;
    QObject::connect(Control<QProgressBar>(panel, "ProjectProgressBar2"), &QProgressBar::valueChanged, [&](int v) {
        runBarSeen = runBarSeen || (v > 0 && Control<QProgressBar>(panel, "ProjectProgressBar2")->isVisibleTo(&panel));
    });
    Click(Button(*f.Window, "btDeMux"));
    ASSERT_TRUE(f.WaitForRun());
    EXPECT_EQ(f.Prompt.Titles, (std::vector<std::string>{Msg("DM0"), Msg("DM15")}));
    EXPECT_TRUE(runBarSeen);

    const TDemuxRunResult& run = f.Session().LastDemux();
    ASSERT_EQ(run.Files.size(), 3u);
    EXPECT_EQ(run.Files[0].InputName, first);   // case-insensitive alphabetical order
    EXPECT_EQ(run.Files[1].InputName, second);
    EXPECT_EQ(run.Files[2].ReportText, MsgFormat("DM17", f.Dir.Path("c.mpg")));
    EXPECT_EQ(run.Files[0].ReportText.rfind("MPEG2 Video and AC3 Audio files created. [A]", 0), 0u)
        << run.Files[0].ReportText;
    for (const char* made : {"out/A.m2v", "out/A.ac3", "out/b.m2v", "out/b.ac3"})
        EXPECT_TRUE(fs::exists(f.Dir.Path(made))) << made;
    // The run's count stays on the Project page; no box was shown; nothing was opened.
    EXPECT_TRUE(panel.isVisibleTo(f.Window.get()));
    EXPECT_EQ(Control<QLabel>(panel, "ProjectProgressMessage")->text().toStdString(), "2 of 3 files demultiplexed.");
    // It lies over the parameters grid, not over the page's buttons.
    EXPECT_FALSE(panel.geometry().intersects(Control<QWidget>(*f.Window, "ProjectButtonPanel")->geometry()));
    EXPECT_TRUE(f.Prompt.Shown.empty());
    EXPECT_FALSE(f.Session().VideoOpen());

    // The first output opens as any elementary stream, with its audio.
    ASSERT_TRUE(f.Open(f.Dir.Path("out/A.m2v")));
    EXPECT_EQ(f.Session().AudioName(), f.Dir.Path("out/A.ac3"));
}

// Whether the status panels were in sight while program streams were demultiplexed.
class TStatusPanelWatch : public TSessionObserver {
public:
    explicit TStatusPanelWatch(TMainWindow& w) : Window(w) {}
    void OperationProgressed(const TOperationProgress& p) override
    {
        if (p.Kind == TLongOperationKind::Demultiplexing)
            (Control<QWidget>(Window, "MainStatusPanel")->isVisible() ? ShownWhileDemuxing : HiddenWhileDemuxing) = true;
    }
    TMainWindow& Window;
    bool ShownWhileDemuxing = false, HiddenWhileDemuxing = false;
};

TEST(EditsWindow, ProgramStreamOpenedOrDroppedIsDemultiplexedFirstWithTheStatusPanelHidden)
{
    TEditingWindow f;
    const std::string vob = Vob(f.Dir, "title.mpg", 440);
    const auto [video, audio] = Clip(f.Dir);
    ASSERT_TRUE(f.Open(video));
    ASSERT_TRUE(Control<TStatusPanels>(*f.Window, "MainStatusPanel")->isVisible());
    TStatusPanelWatch watch(*f.Window);
    f.Session().Subscribe(&watch);

    // The DeMux button with a video open: the panel is out of sight during the run and back after.
    f.Prompt.Files = {{vob}};
    f.Prompt.SaveName = f.Dir.Path("button.m2v");
    Click(Button(*f.Window, "btDeMux"));
    ASSERT_TRUE(f.WaitForRun());
    EXPECT_TRUE(fs::exists(f.Dir.Path("button.ac3")));
    EXPECT_TRUE(Control<TStatusPanels>(*f.Window, "MainStatusPanel")->isVisible());
    EXPECT_EQ(f.Session().VideoName(), video);

    // Dropped (and opened by the Open button): the elementary files are named first, then opened.
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "Open button");
        const std::string name = dropped ? "dropped" : "opened";
        f.Prompt.Titles.clear();
        f.Prompt.Proposed.clear();
        f.Prompt.SaveName = f.Dir.Path(name + ".m2v");
        QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
        if (dropped) {
            ASSERT_NO_FATAL_FAILURE(DropOnWindow(*f.Window, {vob}));
        } else {
            f.Prompt.Files = {{vob}};
            Click(Button(*f.Window, "btOpenAudioVideo"));
        }
        ASSERT_TRUE(opened.wait(60000));
        if (!dropped) {   // DVD titles are listed beside .mpg files, everything in the first entry
            EXPECT_EQ(f.Prompt.Filters.back(),
                      "All Supported Files|*.mpv;*.m2v;*.m1v;*.mpg;*.mpeg;*.vob;*.ts;*.m2ts;*.mts;*.trp;VIDEO_TS.IFO;"
                      "video_ts.ifo|Video Files|*.mpv;*.m2v;*.m1v|MPEG Files (*.MPG; *.MPEG)|*.mpg;*.mpeg;*.vob"
                      "|Transport Streams (*.TS; *.M2TS; *.TRP)|*.ts;*.m2ts;*.mts;*.trp"
                      "|DVD Titles (VIDEO_TS.IFO)|VIDEO_TS.IFO;video_ts.ifo|All Files|*");
        }
        EXPECT_EQ(f.Prompt.Titles.back(), "Save Elementary Files to");
        EXPECT_EQ(f.Prompt.Proposed.back(), f.Dir.Path("title"));
        EXPECT_EQ(f.Session().VideoName(), f.Dir.Path(name + ".m2v"));
        EXPECT_EQ(f.Session().AudioName(), f.Dir.Path(name + ".ac3"));
        EXPECT_TRUE(f.Session().VideoOpen());
        EXPECT_TRUE(Control<TStatusPanels>(*f.Window, "MainStatusPanel")->isVisible());
    }
    f.Session().Unsubscribe(&watch);
    EXPECT_TRUE(watch.HiddenWhileDemuxing);
    EXPECT_FALSE(watch.ShownWhileDemuxing);
}

TEST(EditsWindow, SanityDialogListsEveryFindingOrAGreyedEmptyTree)
{
    struct TCase {
        const char* name;
        const char* args;
        bool findings;
    };
    const TCase cases[] = {
        {"edits-sane.m2v",
         "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 30 -aspect 4:3 -g 15 -bf 0 -flags +ilme+ildct+cgop "
         "-top 1 -c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 -sc_threshold 1000000000 -f mpeg2video",
         false},
        // 16:9 at 352 wide, GOPs of 6 frames.
        {"edits-insane.m2v",
         "-f lavfi -i testsrc2=size=352x576:rate=25 -frames:v 30 -aspect 16:9 -g 6 -bf 2 -c:v mpeg2video "
         "-b:v 2M -f mpeg2video",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEditingWindow f;
        fs::copy_file(MakeFixture(c.name, c.args), f.Dir.Path("v.m2v"));
        ASSERT_TRUE(f.Open(f.Dir.Path("v.m2v")));
        const std::vector<TSanityFinding> expected = f.Session().CheckForCompliance();
        EXPECT_EQ(!expected.empty(), c.findings);
        EXPECT_EQ(Button(*f.Window, "btCheckForCompliance")->isEnabled(), c.findings);
        QStringList roots, children;
        bool enabled = false;
        QObject::connect(Part<TEditsBinding>(*f.Window), &TEditsBinding::SanityFormShown, [&](TSanityForm* form) {
            // Read once the dialog is up, then close it by its button.
            QTimer::singleShot(0, form, [&, form] {
                const QTreeWidget& list = *Control<QTreeWidget>(*form, "WarningList");
                enabled = list.isEnabled();
                for (int i = 0; i < list.topLevelItemCount(); ++i) {
                    QTreeWidgetItem* root = list.topLevelItem(i);
                    roots << root->text(0);
                    for (int j = 0; j < root->childCount(); ++j)
                        children << root->child(j)->text(0);
                }
                Click(Control<QPushButton>(*form, "btOK"));
            });
        });
        // With nothing to report the button is off; the empty dialog is then shown by the command
        // the button runs.
        QToolButton* check = Button(*f.Window, "btCheckForCompliance");
        if (check->isEnabled())
            Click(check);
        else
            Part<TEditsBinding>(*f.Window)->btCheckForComplianceClick();
        QStringList wantRoots, wantChildren;
        for (const TSanityFinding& finding : expected) {
            wantRoots << Q(finding.Root.Text);
            for (const TSanityItem& item : finding.Children)
                wantChildren << Q(item.Text);
        }
        EXPECT_EQ(roots, wantRoots);
        EXPECT_EQ(children, wantChildren);
        EXPECT_EQ(enabled, c.findings);
        if (c.findings) {
            EXPECT_TRUE(roots.contains(Q(Msg("WarnUser11"))));   // 352 wide and not 4:3
        }
    }
}

// A DVB recording opened by the Open button: the window asks which of its audio streams to take
// and opens the video with the one chosen.
TEST(EditsWindow, TransportStreamOpenedWithTheAudioStreamChosen)
{
    TEditingWindow f;
    const std::string ts = MakeFixture(
        "gui-two-tracks.ts", "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                             "-f lavfi -i sine=frequency=660:sample_rate=48000 -t 2 -map 0:v -map 1:a -map 2:a -c:v "
                             "mpeg2video -g 12 -c:a:0 mp2 -c:a:1 ac3 -metadata:s:a:1 language=ger -f mpegts");
    f.Prompt.Files = {{ts}};
    f.Prompt.SaveName = f.Dir.Path("recording.m2v");
    f.Prompt.Choice = 1;
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_EQ(f.Prompt.Items, (std::vector<std::string>{"Audio 1: MPEG audio (PID 0x0101)", "Audio 2: AC-3 [de] (PID 0x0102)"}));
    EXPECT_EQ(f.Session().VideoName(), f.Dir.Path("recording.m2v"));
    EXPECT_EQ(f.Session().AudioName(), f.Dir.Path("recording_a2_de.ac3"));
    EXPECT_TRUE(f.Session().VideoOpen());
}

TEST(EditsWindow, TheSaveStaysInTheLogUnlessTheEditedFilesOpenAsANewProject)
{
    for (const bool openEdited : {false, true}) {
        SCOPED_TRACE(openEdited ? "edited files opened" : "sources opened again");
        TEditingWindow f;
        const auto [video, audio] = Clip(f.Dir);
        ASSERT_TRUE(f.Open(video));
        TEditsPage& page = f.Page();
        ASSERT_NO_FATAL_FAILURE(f.SetEditOption("OpenPostEdit", openEdited));
        f.Session().SetTimelinePosition(12);
        f.Click(Button(page, "btEditStart"));
        f.Session().SetTimelinePosition(24);
        f.Click(Button(page, "btEditEnd"));
        f.Click(Button(page, "btSaveEdit"));
        const std::string out = f.Dir.Path("kept.m2v");
        f.Prompt.SaveName = out;
        f.Click(Button(page, "btSaveEdits"));
        ASSERT_TRUE(f.WaitForRun());
        ASSERT_TRUE(f.Session().VideoOpen());
        ASSERT_EQ(f.Session().VideoName(), openEdited ? out : video);

        const std::vector<std::string>& lines = Control<TLogPage>(*f.Window, "LogTab")->Lines();
        auto count = [&](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        // The log begins with its one header either way.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Framewright");
        EXPECT_EQ(count("Framewright Mode"), 1);
        // The save's own lines, and the opening of the sources before them, stay unless a new
        // project began with the edited files.
        const int kept = openEdited ? 0 : 1;
        EXPECT_EQ(count(Msg("GEN35") + " " + out + " + "), kept);
        EXPECT_EQ(count(Msg("DE3") + " "), 2 * kept);   // the sequence as marked, the segment saved
        EXPECT_EQ(count(" Kb(V) + "), kept);
        EXPECT_GE(count(MsgFormat("GEN5", openEdited ? out : video)), 1);
    }
}

TEST(EditsWindow, FrameExactCutsMarkAnyPictureAndShowWhatEachJoinEncodesAgain)
{
    TEditingWindow f;
    // 50 PAL frames in open GOPs of 12 with two B pictures between references: I pictures at
    // 0, 12, 24, 36, 48 and P pictures every third frame between them.
    const std::string made = MakeFixture("edits-exact.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 50 -g 12 "
                                                            "-bf 2 -sc_threshold 1000000000 -c:v mpeg2video -b:v 2M -an "
                                                            "-f mpeg2video");
    const std::string video = f.Dir.Path("exact.m2v");
    fs::copy_file(made, video);
    ASSERT_TRUE(f.Open(video));
    TEditorSession& s = f.Session();
    TEditsPage& page = f.Page();
    QTableWidget& grid = *Control<QTableWidget>(page, "EditsGrid");
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), &page));

    // A B picture cannot start a GOP-boundary cut; with the option ticked it can, and the grid
    // gains the column of the frames encoded again.
    s.SetTimelinePosition(5);
    EXPECT_FALSE(Button(page, "btEditStart")->isEnabled());
    EXPECT_TRUE(grid.isColumnHidden(6));
    ASSERT_NO_FATAL_FAILURE(f.SetEditOption("CutExactFrames", true));
    EXPECT_TRUE(s.EditOptions().CutExactFrames);
    // The I-frame rule plays no part then.
    EXPECT_FALSE(Control<QCheckBox>(*f.Window, "CutOnIFramesOnly")->isEnabled());
    f.Click(Button(page, "btEditStart"));
    s.SetTimelinePosition(40);
    f.Click(Button(page, "btEditEnd"));
    f.Click(Button(page, "btSaveEdit"));
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_FALSE(grid.isColumnHidden(6));
    // From the start mark to the I picture at 12, and the B picture after the P picture at 39.
    EXPECT_EQ(f.Cell(0, 6), "7 + 1");
    EXPECT_EQ(grid.item(0, 6)->toolTip(), "5-11, 40");
    EXPECT_EQ(grid.horizontalHeaderItem(6)->text(), "Encoded again");

    // The save writes exactly the frames marked, those named encoded again and the rest copied;
    // the command line's --exact writes the same bytes.
    const std::string out = f.Dir.Path("window.m2v");
    f.Prompt.SaveName = out;
    f.Click(Button(page, "btSaveEdits"));
    ASSERT_TRUE(f.WaitForRun());
    ASSERT_TRUE(fs::exists(out));
    ASSERT_EQ(s.LastRecodedJoins().size(), 2u);
    EXPECT_EQ(s.LastRecodedJoins()[0].FirstFrame, 5);
    EXPECT_EQ(s.LastRecodedJoins()[0].Frames, 7);
    EXPECT_EQ(s.LastRecodedJoins()[1].FirstFrame, 40);
    const std::string count = fwtest::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 " + Quote(out));
    EXPECT_EQ(std::stoi(count), 36);
    int status = -1;
    fwtest::Run(Quote(CliPath()) + " cut --scenes --exact -o " + Quote(f.Dir.Path("cli.m2v")) + " " + Quote(video) +
                    " 5-40 >/dev/null",
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadFile(out) == ReadFile(f.Dir.Path("cli.m2v")));

    // Unticked again, the marks snap back to I pictures and the column goes.
    ASSERT_NO_FATAL_FAILURE(f.SetEditOption("CutExactFrames", false));
    EXPECT_TRUE(Control<QCheckBox>(*f.Window, "CutOnIFramesOnly")->isEnabled());
    s.SetTimelinePosition(5);
    EXPECT_FALSE(Button(page, "btEditStart")->isEnabled());
    EXPECT_TRUE(grid.isColumnHidden(6));
}
