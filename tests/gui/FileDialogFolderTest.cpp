// The folder the file dialogs start in follows the desktop: the stored folder, else the user's
// videos folder, else home. Drives the real dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "OffscreenApp.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Runs open while answering the file dialog it shows: notes the folder it shows and cancels it.
QString FolderShownBy(const std::function<void()>& open)
{
    QString shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = QDir::cleanPath(dialog->directory().absolutePath());
            dialog->reject();
        }
    });
    answer.start(10);
    open();
    return shown;
}

} // namespace

TEST(FileDialogs, StartInTheStoredFolderElseTheVideosFolderElseHome)
{
    OffscreenApp();
    TTempDir home;
    const std::string videos = home.Path("Filme"), stored = home.Path("projects"), gone = home.Path("gone");
    fs::create_directories(home.Path(".config"));
    fs::create_directories(stored);
    // As xdg-user-dirs-update writes it, with the folder in the user's language.
    std::ofstream(home.Path(".config/user-dirs.dirs")) << "# written by xdg-user-dirs-update\n"
                                                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                          "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    TScopedEnvironment env({{"HOME", home.Root().string()}, {"XDG_CONFIG_HOME", std::nullopt}});
    TQtPrompt prompt(nullptr);

    struct TCase {
        const char* what;
        std::string initialDir;
        bool videosExists;
        std::string expected;
    } cases[] = {
        {"stored folder", stored, true, stored},
        {"nothing stored", "", true, videos},
        {"stored folder deleted since", gone, true, videos},
        {"no videos folder", "", false, home.Root().string()},
    };
    for (const TCase& c : cases) {
        if (c.videosExists)
            fs::create_directories(videos);
        else
            fs::remove_all(videos);
        TUserPrompt::TFileChoice choice;
        choice.InitialDir = c.initialDir;
        choice.Filter = "MPEG-2 video|*.m2v";
        EXPECT_EQ(S(FolderShownBy([&] { prompt.OpenFiles(choice); })), c.expected) << "open: " << c.what;
        choice.FileName = "cut.m2v";
        EXPECT_EQ(S(FolderShownBy([&] { prompt.SaveFile(choice); })), c.expected) << "save: " << c.what;
        EXPECT_EQ(S(FolderShownBy([&] { prompt.ChooseFolder("Folder", c.initialDir); })), c.expected)
            << "folder: " << c.what;
    }
}
