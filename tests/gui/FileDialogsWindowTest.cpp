// The window's file dialogs: each kind starts in the folder last used for it (kept across a
// restart), the Open and DeMux buttons' filter lists every kind of file the program opens and all
// files, in the interface language, and the recent projects and videos open from the buttons'
// drop-downs, by mouse and by key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FindControl.h"
#include "OffscreenApp.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "app/Settings.h"
#include "core/MessageCatalogue.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/ChapterPage.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

std::string SettingsText(const TTestWindow& f)
{
    std::ifstream in(f.Dir.Path("framewright.ini"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens video by the Open button (the dialog answered with it) and waits for the opening.
void OpenByButton(TTestWindow& f, const std::string& video)
{
    f.Prompt.Files = {{video}};
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
}

// A chapter at frame 24 (the project becomes unsaved), then Save Project into folder.
void SaveProjectInto(TTestWindow& f, const std::string& name)
{
    TMainWindow& w = *f.Window;
    ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
    Click(Button(*Control<TChapterPage>(w, "ChapterTab"), "btChapterAdd"));
    f.Prompt.SaveName = name;
    ASSERT_TRUE(Button(w, "btSaveProject")->isEnabled());
    Click(Button(w, "btSaveProject"));
    ASSERT_TRUE(fs::exists(name));
}

// The dialog the last click asked for.
const TUserPrompt::TFileChoice& LastChoice(const TTestWindow& f)
{
    return f.Prompt.FileChoices.back();
}

std::vector<std::string> FilterEntries(const std::string& filter)
{
    std::vector<std::string> entries;
    size_t from = 0, bar;
    bool text = true;
    while (true) {
        bar = filter.find('|', from);
        const std::string part = filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (text)
            entries.push_back(part);
        else
            entries.back() += "|" + part;
        text = !text;
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    return entries;
}

// Shows the button's drop-down from the keyboard (the menu key on the focused button) and takes
// entry number n (from 1) with the arrow keys and Enter; notes the entries' texts.
QStringList TakeFromDropDown(QToolButton& button, int n)
{
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            shown << a->text();
        for (int i = 0; i < n; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, n > 0 ? Qt::Key_Return : Qt::Key_Escape);
    });
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Menu);
    return shown;
}

} // namespace

TEST(FileDialogsWindow, EachKindStartsInItsLastFolderAlsoAfterARestart)
{
    std::string written;
    TTempDir media;
    const std::string videos = media.Path("videos"), projects = media.Path("projects");
    fs::create_directories(videos);
    fs::create_directories(projects);
    const std::string video = videos + "/holiday.m2v";
    fs::copy_file(Clip(), video);
    {
        TTestWindow f;
        ASSERT_TRUE(f.Activate());
        ASSERT_NO_FATAL_FAILURE(OpenByButton(f, video));
        EXPECT_EQ(LastChoice(f).Kind, "OpenAudioVideoFilesDialog");
        ASSERT_NO_FATAL_FAILURE(SaveProjectInto(f, projects + "/holiday.pjz"));
        // The save proposed the video's name beside it: nothing was remembered for projects yet.
        EXPECT_EQ(LastChoice(f).FileName, videos + "/holiday.pjz");

        const struct {
            const char* button;
            std::string folder;
            int filterIndex;
        } cases[] = {
            {"btOpenAudioVideo", videos, 1},
            {"btDeMux", videos, 3},   // the same dialog, with its program streams' entry shown
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button);
            f.Prompt.Files.clear();   // cancelled
            Click(Button(*f.Window, c.button));
            EXPECT_EQ(LastChoice(f).InitialDir, c.folder);
            EXPECT_EQ(LastChoice(f).FilterIndex, c.filterIndex);
        }
        ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(*f.Window, "PageControl"),
                                         Control<QWidget>(*f.Window, "ChapterTab")));
        ASSERT_TRUE(f.Window->Session->SetTimelinePosition(36).Ok);
        Click(Button(*f.Window, "btChapterAdd"));
        f.Prompt.SaveName.clear();   // cancelled
        Click(Button(*f.Window, "btSaveProject"));
        EXPECT_EQ(LastChoice(f).InitialDir, projects);
        EXPECT_EQ(LastChoice(f).FileName, projects + "/holiday.pjz");
        // The jacket picture's dialog: the folder of the picture loaded.
        const std::string pictures = media.Path("pictures");
        fs::create_directories(pictures);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(Q(pictures + "/cover.png")));
        ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(*f.Window, "PageControl"),
                                         Control<QWidget>(*f.Window, "JacketTab")));
        f.Prompt.Files = {{pictures + "/cover.png"}};
        Click(Button(*f.Window, "btLoadJacketPicture"));
        EXPECT_EQ(LastChoice(f).Kind, "LoadJacketPictureDialog");
        f.Prompt.Files.clear();
        Click(Button(*f.Window, "btLoadJacketPicture"));
        EXPECT_EQ(LastChoice(f).InitialDir, pictures);
        f.Prompt.Answer = true;
        ASSERT_TRUE(f.Window->close());
        written = SettingsText(f);
    }
    TTestWindow again(written);
    ASSERT_TRUE(again.Activate());
    again.Prompt.Files.clear();
    Click(Button(*again.Window, "btOpenAudioVideo"));
    EXPECT_EQ(LastChoice(again).InitialDir, videos);
    Click(Button(*again.Window, "btOpenProject"));
    EXPECT_EQ(LastChoice(again).Kind, "OpenProjectDialog");
    EXPECT_EQ(LastChoice(again).InitialDir, "");   // no project was opened by the dialog yet
}

// The Open button's filter: its first entry (shown first) takes every kind the program opens, the
// Part's own entries follow, all files last; in each language. The real dialog shows the entry
// the choice names first.
TEST(FileDialogsWindow, OpenFilterListsEveryKindAndAllFilesInEachLanguage)
{
    const struct {
        const char* language;
        const char* first;
        const char* mpeg;
        const char* all;
    } cases[] = {
        {"English", "All Supported Files", "MPEG Files (*.MPG; *.MPEG)|*.mpg;*.mpeg;*.vob", "All Files|*"},
        {"German", "Alle unterstützten Dateien", "MPEG-Dateien (*.MPG; *.MPEG)|*.mpg;*.mpeg;*.vob", "Alle Dateien|*"},
        {"French", "Tous les fichiers pris en charge", "Fichiers MPEG (*.MPG; *.MPEG)|*.mpg;*.mpeg;*.vob",
         "Tous les fichiers|*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TTestWindow f(std::string("[Settings]\r\nInterfaceLanguageSelector.Text=") + c.language +
                      "\r\nInterfaceLanguageSelector.ItemIndex=" +
                      std::to_string(FindLanguage(TSettings::DefaultLanguages(), c.language)) + "\r\n");
        ASSERT_TRUE(f.Activate());
        Click(Button(*f.Window, "btOpenAudioVideo"));
        const std::vector<std::string> entries = FilterEntries(LastChoice(f).Filter);
        ASSERT_GE(entries.size(), 4u);
        EXPECT_EQ(entries[0].rfind(std::string(c.first) + "|", 0), 0u) << entries[0];
        for (const char* kind : {"*.m2v", "*.m1v", "*.mpv", "*.mpg", "*.mpeg", "*.vob", "*.ts", "VIDEO_TS.IFO"})
            EXPECT_NE(entries[0].find(kind), std::string::npos) << kind;
        EXPECT_EQ(entries[2], c.mpeg);
        EXPECT_EQ(entries.back(), c.all);
        EXPECT_EQ(LastChoice(f).FilterIndex, 1);
        Click(Button(*f.Window, "btDeMux"));
        EXPECT_EQ(FilterEntries(LastChoice(f).Filter)[static_cast<size_t>(LastChoice(f).FilterIndex - 1)], c.mpeg);
    }

    // The real dialog, offscreen: the entry named is the one shown, every entry offered.
    OffscreenApp();
    TQtPrompt prompt(nullptr);
    QStringList filters;
    QString selected;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            dialog->reject();
        }
    });
    answer.start(10);
    TUserPrompt::TFileChoice choice;
    choice.Filter = "Video Files|*.m2v|MPEG Files|*.mpg;*.vob|All Files|*";
    choice.FilterIndex = 2;
    choice.MultiSelect = true;
    prompt.OpenFiles(choice);
    EXPECT_EQ(filters, (QStringList{"Video Files (*.m2v)", "MPEG Files (*.mpg *.vob)", "All Files (*)"}));
    EXPECT_EQ(selected, "MPEG Files (*.mpg *.vob)");
}

// The recent videos and projects: most recent first, opened from the drop-down by key; a file gone
// since is not offered.
TEST(FileDialogsWindow, RecentProjectsAndVideosOpenFromTheDropDownsByKey)
{
    TTempDir media;
    const std::string first = media.Path("first.m2v"), second = media.Path("second.m2v"),
                      project = media.Path("first.pjz");
    fs::copy_file(Clip(), first);
    fs::copy_file(Clip(), second);
    std::string written;
    {
        TTestWindow f;
        ASSERT_TRUE(f.Activate());
        ASSERT_NO_FATAL_FAILURE(OpenByButton(f, first));
        ASSERT_NO_FATAL_FAILURE(SaveProjectInto(f, project));
        ASSERT_NO_FATAL_FAILURE(OpenByButton(f, second));
        ASSERT_TRUE(f.Window->close());
        written = SettingsText(f);
    }
    TTestWindow f(written);
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    auto& openVideo = *Button(w, "btOpenAudioVideo");
    auto& openProject = *Button(w, "btOpenProject");
    EXPECT_EQ(TakeFromDropDown(openVideo, 0), (QStringList{"&1  second.m2v", "&2  first.m2v"}));

    // The project comes back with its chapter.
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    EXPECT_EQ(TakeFromDropDown(openProject, 1), QStringList{"&1  first.pjz"});
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_EQ(w.Session->VideoName(), first);
    EXPECT_EQ(Control<QTableWidget>(w, "ChapterGrid")->rowCount(), 2);

    // A video gone since is not offered; the other goes through the Open command as the dialog's
    // choice does: the video open already is told so.
    fs::remove(second);
    f.Prompt.Shown.clear();
    EXPECT_EQ(TakeFromDropDown(openVideo, 1), QStringList{"&1  first.m2v"});
    EXPECT_EQ(w.Session->VideoName(), first);
    EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"info: " + Msg("ProjErr6")});
}
