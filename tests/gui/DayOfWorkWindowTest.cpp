// A DVD author's day in the real window, by keys and clicks only, in English and in German: a
// program stream opened and stepped through, cuts marked and saved, a cut changed and saved
// again, the edited video opened, chapters saved with their pictures, subtitles typed in two
// languages and saved one language after the other, the project saved, the window closed and
// the project opened again, and an MPEG-1 video in square pixels converted to MPEG-2, its aspect
// settled in the encoder's own window. The file dialogs are answered as the author would.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FindControl.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"
#include "gui/main/EditsBinding.h"
#include "gui/main/MainWindow.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// The author's answers to the save dialogs, one name per dialog in the order they come.
class TDayPrompt : public TScriptedPrompt {
public:
    std::string SaveFile(const TFileChoice& choice) override
    {
        Titles.push_back(choice.Title);
        Proposed.push_back(choice.FileName);
        if (SaveNames.empty())
            return {};
        std::string name = SaveNames.front();
        SaveNames.pop_front();
        return name;
    }
    std::deque<std::string> SaveNames;
};

struct TDayWindow : TTestWindowWith<TDayPrompt> {
    using TTestWindowWith::TTestWindowWith;
    ~TDayWindow() { Prompt.Answer = true; }
    TMainWindow& W() { return *Window; }
    const TEditorSession& Session() { return *Window->Session; }
    QTabWidget& Pages() { return *Control<QTabWidget>(*Window, "PageControl"); }
};

// Four seconds of DVD material: 100 frames of PAL MPEG-2 video in closed GOPs of 13 (I-frames 0,
// 13, 26, ..., 91) and AC-3 audio, in one program stream.
std::string ProgramStream(const TTempDir& dir)
{
    const std::string made = MakeFixture(
        "day-of-work-gop13.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                           "-t 4 -target pal-dvd -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000 -f dvd");
    fs::copy_file(made, dir.Path("holiday.vob"));
    return dir.Path("holiday.vob");
}

// The frames of the first video stream of a file, as ffprobe counts them.
int FramesOf(const std::string& file)
{
    const std::string out = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 " + Quote(file));
    return std::atoi(out.c_str());
}

std::string TextOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lets the window work until done() holds; false when it does not within a minute.
template <class F> bool WaitUntil(F done)
{
    for (int i = 0; i < 1200 && !done(); ++i)
        QTest::qWait(50);
    return done();
}

// A key as the author presses it: to the focused control of the window, else to the window.
void Press(TMainWindow& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &w ? focus : &w, key, mods);
}

void PressTimes(TMainWindow& w, Qt::Key key, int times)
{
    for (int i = 0; i < times; ++i)
        Press(w, key);
}

// A click on a button that is on, as a person makes it.
void ClickOn(QAbstractButton* b)
{
    ASSERT_TRUE(b->isEnabled()) << S(b->objectName());
    Click(b);
}

// Clicks a button whose menu opens, then the menu's item named item.
void ClickMenuItem(QAbstractButton* b, const char* item)
{
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        chosen = true;
    });
    ClickOn(b);
    ASSERT_TRUE(chosen) << item;
}

void ChooseLanguage(TDayWindow& f, const std::string& language)
{
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(f.W(), "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(
        ShowPage(*Control<QTabWidget>(f.W(), "OptionsPageControl"), Control(f.W(), "GeneralOptionsTab")));
    ASSERT_NO_FATAL_FAILURE(ChooseItem(*Control<QComboBox>(f.W(), "InterfaceLanguageSelector"), Q(language)));
}

void TickOption(TDayWindow& f, const char* optionsPage, const char* box, bool checked)
{
    QWidget* const shown = f.Pages().currentWidget();
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(f.W(), "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(f.W(), "OptionsPageControl"), Control(f.W(), optionsPage)));
    ASSERT_NO_FATAL_FAILURE(SetChecked(*Control<QCheckBox>(f.W(), box), checked));
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), shown));
}

// Opens files by the Open button of the Project page and waits until the opening has finished.
void OpenByButton(TDayWindow& f, const char* button)
{
    ASSERT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(f.W(), "ProjectTab")));
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    ASSERT_NO_FATAL_FAILURE(ClickOn(Button(f.W(), button)));
    ASSERT_TRUE(opened.wait(120000)) << button;
    ASSERT_TRUE(opened.takeFirst().at(0).toBool()) << button;
}

// Saves the cuts by the Edits page's button and waits until the files are written.
void SaveOutputFiles(TDayWindow& f)
{
    QSignalSpy ended(Part<TEditsBinding>(f.W()), &TEditsBinding::OperationEnded);
    ASSERT_NO_FATAL_FAILURE(ClickOn(Button(f.W(), "btSaveEdits")));
    ASSERT_TRUE(ended.wait(120000));
    // The source is opened again once the files are written.
    for (int i = 0; i < 200 && (f.Session().Busy() || !f.Session().VideoOpen()); ++i)
        QTest::qWait(50);
}

// Marks a cut from the frame shown on to `end` by F2, the arrow keys and F3, and accepts it by
// Insert; Ctrl+F3 marks the end at the last frame and accepts the cut at once.
void MarkCut(TDayWindow& f, int64_t end)
{
    TMainWindow& w = f.W();
    const size_t before = f.Session().CutTable().Rows().size();
    Press(w, Qt::Key_F2);
    if (end == f.Session().LastFrame()) {
        Press(w, Qt::Key_F3, Qt::ControlModifier);
    } else {
        while (f.Session().CurrentFrame() < end)
            Press(w, Qt::Key_Right);
        Press(w, Qt::Key_F3);
        Press(w, Qt::Key_Insert);
    }
    ASSERT_EQ(f.Session().CutTable().Rows().size(), before + 1);
}

} // namespace

class DayOfWork : public ::testing::TestWithParam<const char*> {};

TEST_P(DayOfWork, FromAProgramStreamToAReopenedProject)
{
    const std::string language = GetParam();
    // The author's folder, which outlives the first start of the window.
    const TTempDir work;
    const std::string project = [&] {
        TDayWindow f;
        EXPECT_TRUE(f.Activate());
        TMainWindow& w = f.W();
        const TEditorSession& s = f.Session();
        EXPECT_NO_FATAL_FAILURE(ChooseLanguage(f, language));
        // The window speaks the language chosen.
        EXPECT_EQ(S(f.Pages().tabText(1)),
                  TLanguageTexts(LanguageFileName(f.Dir.Root().string(), language)).Text("ChapterTab.Caption", ""));
        const std::string source = ProgramStream(work);
        const std::string video = work.Path("holiday.m2v");

        // The program stream by the Open button; its elementary files go where the dialog says.
        f.Prompt.Files = {{source}};
        f.Prompt.SaveNames = {video};
        EXPECT_NO_FATAL_FAILURE(OpenByButton(f, "btOpenAudioVideo"));
        EXPECT_TRUE(s.VideoOpen());
        EXPECT_TRUE(s.AudioOpen());
        EXPECT_EQ(s.VideoName(), video);
        EXPECT_EQ(s.CurrentFrame(), 0);
        const int sourceFrames = FramesOf(video);
        EXPECT_EQ(s.LastFrame() + 1, sourceFrames);

        // Stepping by keys: frames, I-frames, the ends.
        PressTimes(w, Qt::Key_Right, 3);
        EXPECT_EQ(s.CurrentFrame(), 3);
        EXPECT_EQ(Control<QLabel>(w, "FrameCountPanel")->text().trimmed(), "3");
        Press(w, Qt::Key_Up);
        EXPECT_EQ(s.CurrentFrame(), 13);
        Press(w, Qt::Key_Left);
        EXPECT_EQ(s.CurrentFrame(), 12);
        Press(w, Qt::Key_Down);
        EXPECT_EQ(s.CurrentFrame(), 0);
        Press(w, Qt::Key_End);
        EXPECT_EQ(s.CurrentFrame(), s.LastFrame());
        Press(w, Qt::Key_Home);
        EXPECT_EQ(s.CurrentFrame(), 0);

        // Two scenes kept (SCENES mode), marked on I-frames by keys.
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "EditsTab")));
        Press(w, Qt::Key_Up);
        EXPECT_EQ(s.CurrentFrame(), 13);
        EXPECT_NO_FATAL_FAILURE(MarkCut(f, 39));
        Press(w, Qt::Key_Up);
        EXPECT_EQ(s.CurrentFrame(), 52);
        EXPECT_NO_FATAL_FAILURE(MarkCut(f, 78));
        EXPECT_EQ(s.CutTable().Rows().size(), 2u);
        EXPECT_EQ(Control<QTableWidget>(w, "EditsGrid")->rowCount(), 2);
        const QString shownCount = Control<QLabel>(w, "CutFrames")->text().trimmed();
        const std::string scenes = work.Path("holiday_Scenes.m2v");
        f.Prompt.SaveNames = {scenes};
        EXPECT_NO_FATAL_FAILURE(SaveOutputFiles(f));
        const int written = FramesOf(scenes);
        EXPECT_GT(written, 0);
        EXPECT_LT(written, sourceFrames);
        // The cut grid's total is what the save writes.
        EXPECT_EQ(shownCount.toInt(), written);

        // The cut list is kept: one scene changed and the files saved again, to the same names.
        EXPECT_EQ(s.CutTable().Rows().size(), 2u);
        if (s.CutTable().Rows().size() == 2) {
            EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "EditsTab")));
            ClickCell(*Control<QTableWidget>(w, "EditsGrid"), 1, 0);
            Press(w, Qt::Key_Delete);
            EXPECT_EQ(s.CutTable().Rows().size(), 1u);
            Press(w, Qt::Key_End);
            PressTimes(w, Qt::Key_Down, 2);
            const int64_t start = s.CurrentFrame();
            EXPECT_EQ(start, 78);
            EXPECT_NO_FATAL_FAILURE(MarkCut(f, s.LastFrame()));
            EXPECT_EQ(s.CutTable().Rows().size(), 2u);
            EXPECT_EQ(s.CutTable().Rows().back().FrameStart, start);
            f.Prompt.SaveNames = {scenes};
            EXPECT_NO_FATAL_FAILURE(SaveOutputFiles(f));
            EXPECT_NE(FramesOf(scenes), written);
            EXPECT_EQ(Control<QLabel>(w, "CutFrames")->text().trimmed().toInt(), FramesOf(scenes));
        }

        // The edited video, opened by the Open button, gets its chapters and subtitles.
        f.Prompt.Files = {{scenes}};
        EXPECT_NO_FATAL_FAILURE(OpenByButton(f, "btOpenAudioVideo"));
        EXPECT_EQ(s.VideoName(), scenes);
        EXPECT_NO_FATAL_FAILURE(TickOption(f, "ChapterOptionsTab", "SaveChapterImages", true));
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "ChapterTab")));
        Press(w, Qt::Key_Up);
        const int64_t chapter2 = s.CurrentFrame();
        Press(w, Qt::Key_Space);
        PressTimes(w, Qt::Key_Up, 2);
        const int64_t chapter3 = s.CurrentFrame();
        EXPECT_NO_FATAL_FAILURE(ClickOn(Button(w, "btChapterAdd")));
        EXPECT_EQ(s.ChapterCount(), 3);
        EXPECT_EQ(Control<QTableWidget>(w, "ChapterGrid")->rowCount(), 3);
        const std::string chapters = work.Path("holiday chapters.txt");
        f.Prompt.SaveNames = {chapters};
        EXPECT_NO_FATAL_FAILURE(ClickOn(Button(w, "btSaveChapterList")));
        EXPECT_EQ(TextOf(chapters), std::to_string(chapter2) + "\r\n" + std::to_string(chapter3) + "\r\n");
        for (const char* picture : {"holiday_Scenes_01.jpg", "holiday_Scenes_02.jpg", "holiday_Scenes_03.jpg"})
            EXPECT_TRUE(fs::exists(work.Path(picture))) << picture;

        // A subtitle of ten frames in the second chapter, in both languages, typed as the author
        // types.
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "SubtitleTab")));
        Press(w, Qt::Key_Home);
        Press(w, Qt::Key_Up);
        PressTimes(w, Qt::Key_Right, 2);
        const int64_t subtitleStart = s.CurrentFrame();
        EXPECT_EQ(subtitleStart, chapter2 + 2);
        Press(w, Qt::Key_F2);
        PressTimes(w, Qt::Key_Right, 10);
        Press(w, Qt::Key_F3);
        QTest::keyClicks(Control(w, "Sub1Edit"), "Good evening");
        QTest::keyClicks(Control(w, "Sub2Edit"), "Guten Abend");
        QTest::keyClick(Control(w, "Sub2Edit"), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(s.SubtitleCount(), 1);
        if (s.SubtitleCount() == 1) {
            EXPECT_EQ(s.SubTitleTable().Rows()[0].FrameStart, subtitleStart);
            EXPECT_EQ(s.SubTitleTable().Rows()[0].FrameEnd, subtitleStart + 10);
        }
        const std::string subtitles1 = work.Path("holiday_SubLang_1.srt");
        const std::string subtitles2 = work.Path("holiday_SubLang_2.srt");
        f.Prompt.SaveNames = {subtitles1};
        EXPECT_NO_FATAL_FAILURE(ClickMenuItem(Button(w, "btSaveSubtitles"), "mnuSaveSubtitlesLanguage1"));
        EXPECT_NE(TextOf(subtitles1).find("Good evening"), std::string::npos);
        f.Prompt.SaveNames = {subtitles2};
        EXPECT_NO_FATAL_FAILURE(ClickMenuItem(Button(w, "btSaveSubtitles"), "mnuSaveSubtitlesLanguage2"));
        EXPECT_NE(TextOf(subtitles2).find("Guten Abend"), std::string::npos);

        // The project by F4; closing then asks nothing but what is unsaved.
        const std::string project = work.Path("holiday.pjz");
        f.Prompt.SaveNames = {project};
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "ProjectTab")));
        Press(w, Qt::Key_F4);
        EXPECT_TRUE(fs::exists(project));
        // Nothing went wrong on the way.
        for (const std::string& shown : f.Prompt.Shown)
            EXPECT_NE(shown.rfind("error: ", 0), 0u) << shown;
        f.Prompt.Shown.clear();
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(f.Prompt.Shown.empty()) << f.Prompt.Shown.front();
        return project;
    }();

    // The next start opens the project by its button: the edited video with its chapters and
    // its subtitles in both languages.
    {
        TDayWindow f;
        EXPECT_TRUE(f.Activate());
        TMainWindow& w = f.W();
        const TEditorSession& s = f.Session();
        EXPECT_NO_FATAL_FAILURE(ChooseLanguage(f, language));
        f.Prompt.Files = {{project}};
        EXPECT_NO_FATAL_FAILURE(OpenByButton(f, "btOpenProject"));
        EXPECT_EQ(s.VideoName(), work.Path("holiday_Scenes.m2v"));
        EXPECT_EQ(s.ChapterCount(), 3);
        EXPECT_EQ(Control<QTableWidget>(w, "ChapterGrid")->rowCount(), 3);
        ASSERT_EQ(s.SubtitleCount(), 1);
        EXPECT_EQ(s.SubTitleTable().Rows()[0].TextLanguage1, "Good evening");
        EXPECT_EQ(s.SubTitleTable().Rows()[0].TextLanguage2, "Guten Abend");

        // An MPEG-1 video from an old camera, in square pixels, opened by the Open button: the
        // Video Transcoder dialog marks the aspect red, and the encoder opens its own window for
        // the author to settle it. Meanwhile the window, always on top, rolls up out of its way;
        // once the author has answered, the conversion is opened and the window is back.
        const std::string mpeg1 = work.Path("camera.m1v");
        fs::copy_file(MakeFixture("day-of-work-square.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 25 "
                                                            "-c:v mpeg1video -b:v 1150k -g 12 -bf 2 -aspect 352:288 "
                                                            "-f mpeg1video"),
                      mpeg1);
        const std::string converted = MakeFixture(
            "day-of-work-converted.m2v",
            "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 25 -aspect 4:3 -c:v mpeg2video -b:v 4M -g 12 -bf 2 "
            "-f mpeg2video");
        // The encoder's stand-in: asked without "/encode", it opens its window (a mark file here)
        // and waits for the author's answer (a file the test makes) before it writes its output.
        const std::string encoder = work.Path("encoder.sh");
        std::ofstream(encoder) << "#!/bin/sh\n"
                                  "if [ \"$3\" != \"/encode\" ]; then\n"
                                  "  : > \"$FW_DAY_DIR/window-shown\"\n"
                                  "  i=0\n"
                                  "  while [ ! -e \"$FW_DAY_DIR/answered\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                  "fi\n"
                                  "cp \"$FW_DAY_MPEG2\" \"$FW_DAY_OUTPUT\"\n";
        fs::permissions(encoder, fs::perms::owner_all);
        const TScopedEnvironment env({{"FW_DAY_DIR", work.Root().string()},
                                      {"FW_DAY_MPEG2", converted},
                                      {"FW_DAY_OUTPUT", work.Path("camera.m2v")}});
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "PreferencesTab")));
        EXPECT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control(w, "JacketOptionsTab")));
        auto& mode = *Control<QComboBox>(w, "JacketSaveOption");
        EXPECT_NO_FATAL_FAILURE(ChooseItem(mode, mode.itemText(1)));
        EXPECT_NO_FATAL_FAILURE(TypeOver(*Control<QLineEdit>(w, "TMPEGEncPath"), Q(encoder)));
        f.Prompt.Files = {{mpeg1}};
        bool asked = false;
        QString aspectStyle;
        // The dialog is answered once it is up.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || !dialog->findChild<QAbstractButton*>("btnTranscode"))
                return;
            answer.stop();
            asked = true;
            // In the interface language.
            EXPECT_EQ(S(Control<QAbstractButton>(*dialog, "btnTranscode")->text()),
                      TLanguageTexts(LanguageFileName(f.Dir.Root().string(), language), "VideoTranscoder")
                          .Text("btnTranscode.Caption", ""));
            EXPECT_EQ(S(Control<QLabel>(*dialog, "Mpeg1FrameWidth")->text()), "352 x 288");
            aspectStyle = Control<QLabel>(*dialog, "Mpeg1AspectRatio")->styleSheet();
            QComboBox& size = *Control<QComboBox>(*dialog, "Mpeg2FrameSize");
            ChooseItem(size, size.itemText(0));
            Click(Control<QAbstractButton>(*dialog, "btnTranscode"));
        });
        answer.start(20);
        const QSize full = w.size();
        EXPECT_NO_FATAL_FAILURE(ShowPage(f.Pages(), Control(w, "ProjectTab")));
        QSignalSpy converting(f.Window.get(), &TMainWindow::OpeningFinished);
        EXPECT_NO_FATAL_FAILURE(ClickOn(Button(w, "btOpenAudioVideo")));
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(work.Path("window-shown")); }));
        answer.stop();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(aspectStyle.contains("red"));
        EXPECT_TRUE(WaitUntil([&] { return w.RolledUp; }));
        std::ofstream(work.Path("answered")) << "";
        EXPECT_TRUE(converting.wait(60000));
        EXPECT_FALSE(w.RolledUp);
        EXPECT_EQ(w.size(), full);
        EXPECT_EQ(s.VideoName(), work.Path("camera.m2v"));
        EXPECT_TRUE(s.VideoOpen());
        EXPECT_EQ(s.LastFrame() + 1, 25);
        EXPECT_TRUE(w.close());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DayOfWork, ::testing::Values("English", "German"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
