// framewright: the editor window.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/Settings.h"
#include "gui/main/CaptionBar.h"
#include "gui/common/GuiText.h"
#include "gui/dvd/DvdScreenshot.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ScreenSaverInhibitor.h"
#include "gui/main/ScreenshotTour.h"
#include "gui/main/SingleInstance.h"
#include "gui/main/StartFiles.h"
#include "preview/Mpeg2decoder.h"

namespace {

// Errors that escape an event handler reach the window's error handler instead of ending the
// program.
class TApplication final : public QApplication {
public:
    using QApplication::QApplication;
    // Null until the main window is built and again once the event loop has ended; errors go to
    // stderr in the meantime. Not owned.
    fw::TMainWindow* Window = nullptr;

    // Qt does not support exceptions passing through its event loop, so they are caught here,
    // around the delivery of each event. The failed event counts as not handled, and the loop goes
    // on with the next one.
    bool notify(QObject* receiver, QEvent* e) override
    {
        try {
            return QApplication::notify(receiver, e);
        } catch (const std::exception& ex) {
            Report(ex.what());
        } catch (...) {
            Report("?");
        }
        return false;
    }

private:
    void Report(const char* message)
    {
        if (Window)
            Window->HandleUnexpectedError(message);
        else
            std::fprintf(stderr, "framewright: %s\n", message);
    }
};

// A variable that is set but empty counts as missing. A platform named in QT_QPA_PLATFORM is
// enough by itself, so that a run with "offscreen" needs no X or Wayland display.
bool HasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void PrintUsage()
{
    std::printf("Usage: framewright [FILE]...\n"
                "Cut MPEG-2 video, place chapters and subtitles for DVD authoring.\n"
                "\n"
                "Each FILE is opened as if dropped on the window: an MPEG elementary video\n"
                "(.m2v, .mpv, any file that begins with a sequence header) with its audio\n"
                "(.mpa, .ac3, .wav, .m2a, .mp2); a program stream (.mpg, .vob, any file that\n"
                "begins with a pack header) or a DVB recording (.ts, .m2ts), which is\n"
                "demultiplexed first; a project (.pjz); or a DVD (its VIDEO_TS.IFO or VIDEO_TS\n"
                "folder), whose titles are listed. When Framewright already runs on this\n"
                "desktop, it comes to the front and opens the files, and this start ends.\n"
                "\n"
                "Options:\n"
                "  -h, --help     show this help and exit\n"
                "  -V, --version  show the version and exit\n"
                "\n"
                "Settings and language files live in $XDG_CONFIG_HOME/framewright (by default\n"
                "~/.config/framewright) unless the program's own folder holds writable language\n"
                "files.\n");
}

} // namespace

// Returns 0 after help, version or a hand-over, 2 without a display, and otherwise what the event
// loop returns. The order of the steps matters: the options are answered before the display is
// needed, and the hand-over comes before the data folder, the decoder and the window are set up.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Words after "--" are not read as options here, so "framewright -- -h" does not print the
        // help.
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            PrintUsage();
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::printf("framewright %s\n", FW_VERSION);
            return 0;
        }
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "framewright: no display found (DISPLAY is not set); to run without a screen use "
                             "xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
    TApplication app(argc, argv);
    QApplication::setApplicationName("Framewright");
    QApplication::setApplicationDisplayName("Framewright");
#ifndef FW_APP_ID
// The build may define its own identifier; this one is the fallback. Desktops use the name to
// match the window with its desktop entry and icon.
#define FW_APP_ID "org.framewright.Framewright"
#endif
    QGuiApplication::setDesktopFileName(FW_APP_ID);
    QApplication::setWindowIcon(fw::ProgramIcon());
    QFont font = QApplication::font();
    font.setPixelSize(12);
    // Set before any widget is made, so that the windows start out with it. A size in pixels does
    // not follow the screen's DPI setting as one in points would.
    QApplication::setFont(font);

    // File arguments are opened as a drop; a running program on this desktop takes them over.
    const QStringList files = fw::StartFiles(QApplication::arguments(), QDir::currentPath());
    fw::TSingleInstance instance;
    if (instance.HandOverToRunning(files))
        return 0;

    const std::string exeFolder = fw::S(QCoreApplication::applicationDirPath());
    const std::string dataFolder = fw::ProgramDataFolder(exeFolder);
    fw::SeedLanguageFiles(fw::ShippedLanguageFolder(exeFolder), dataFolder);
    // In this mode the event loop runs without the main window, so errors from event handlers go
    // to stderr.
    if (fw::StartDvdScreenshot())
        return app.exec();

    // Installed, the decoder module lives in the private library folder beside bin; in the build
    // tree beside the program.
    fw::TMpeg2Decoder decoder;
#ifndef FW_MODULE_DIR
#define FW_MODULE_DIR "../lib/framewright"
#endif
    // The folder is taken relative to the program: from /usr/bin the default gives
    // /usr/bin/../lib/framewright, which cleanPath shortens to /usr/lib/framewright. An absolute
    // FW_MODULE_DIR is used as it stands.
    const QString installedModules = QDir(fw::Q(exeFolder)).absoluteFilePath(FW_MODULE_DIR);
    // Loaded when the first video is opened: start-up does without libavcodec and its libraries.
    decoder.LoadOnDemand(QFileInfo::exists(installedModules) ? fw::S(QDir::cleanPath(installedModules)) : exeFolder);

    fw::TScreenSaverInhibitor screenSaver;
    fw::TProgramSetup setup;
    setup.DataFolder = dataFolder;
    setup.SettingsFile = fw::SettingsFileName(dataFolder);
    setup.Decoder = &decoder;
    // The setup carries a plain pointer to the decoder. Since the decoder is declared earlier, it
    // is destroyed after the window and remains valid for the window's whole life.
    fw::TMainWindow window(setup);
    app.Window = &window;
    fw::ConnectHandOver(instance, window);
    window.show();
    // The first activation's work runs once the window is up, also where no window manager
    // activates it (a bare X server).
    if (!fw::StartScreenshotTour(window)) {
        // The timer fires only once the loop runs, which exit(1) relies on: called before exec it
        // would have no effect. The file list is captured by value, and with the window as context
        // the call is dropped if the window is gone.
        QTimer::singleShot(0, &window, [&window, files] {
            if (!window.FirstActivation())
                QApplication::exit(1);
            else
                fw::OpenStartFiles(window, files);
        });
    }
    const int result = app.exec();
    // The window is destroyed before the application object when main returns; an event delivered
    // in between must not report to it.
    app.Window = nullptr;
    return result;
}
