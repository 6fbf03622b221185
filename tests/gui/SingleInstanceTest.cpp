// One program per desktop: which starts hand over to which, and what the hand-over carries to the
// running window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <optional>
#include <thread>

#include "FindControl.h"
#include "UserInput.h"
#include "OffscreenApp.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "app/EditorSession.h"
#include "core/Messages.h"
#include "gui/main/CaptionBar.h"
#include "gui/pages/ChapterPage.h"
#include "gui/pages/ProjectPage.h"
#include "gui/main/TransportRow.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SingleInstance.h"
#include "gui/main/StartFiles.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

using TEnvironment = std::map<std::string, std::string>;

// Builds a key from the given map alone, so the tests below never depend on the variables of the
// session they run in. A name missing from the map is passed on as a null string, which stands for
// an unset variable.
QString KeyOf(const TEnvironment& env)
{
    return TSingleInstance::DefaultKey([&env](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? QString() : Q(it->second);
    });
}

// A later start in a thread of its own (the running one answers on this thread's event loop).
bool StartLater(const QString& key, const QStringList& files, QSignalSpy* activated)
{
    // Written by the second thread and read here only after join(), so the plain bool needs no
    // lock.
    bool handedOver = false;
    // The instance is created inside the thread, so its Qt objects belong to that thread and it
    // can block there while this thread's event loop answers.
    std::thread later([&] {
        TSingleInstance instance(key);
        handedOver = instance.HandOverToRunning(files, 5000);
    });
    // The running instance answers while this thread waits; a refused start needs no answer.
    if (activated)
        activated->wait(10000);
    // Without a spy nobody runs the event loop here and join() simply waits for the refused start
    // to give up.
    later.join();
    return handedOver;
}

// Fifty frames at 25 per second: two seconds of video, long enough for the timeline positions 12
// and 24 used further down.
std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

} // namespace

// Keys are compared in pairs rather than against fixed texts: equal keys mean that two starts
// meet, different keys mean that each runs on its own. The second loop then checks where the key's
// path lies.
TEST(SingleInstance, KeyFollowsTheDesktopAndTheRuntimeFolder)
{
    TTempDir runtime;
    const std::string rt = runtime.Root().string();
    struct TCase {
        const char* what;
        TEnvironment a, b;
        // Whether the keys of a and b must be equal. For example ":0" and ":0.0" are one display
        // and give one key, while ":10.0" and "localhost:10.0" must stay apart.
        bool same;
    } cases[] = {
        {"same X display", {{"DISPLAY", ":0"}}, {{"DISPLAY", ":0"}}, true},
        {"screen 0 named or not", {{"DISPLAY", ":0"}}, {{"DISPLAY", ":0.0"}}, true},
        {"two X displays", {{"DISPLAY", ":0"}}, {{"DISPLAY", ":1"}}, false},
        {"X display on another host", {{"DISPLAY", "localhost:10.0"}}, {{"DISPLAY", ":10.0"}}, false},
        {"two Wayland sockets, one Xwayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}},
         false},
        {"same Wayland socket", {{"WAYLAND_DISPLAY", "wayland-0"}}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"Wayland sockets by full path",
         {{"WAYLAND_DISPLAY", "/run/a/wayland-0"}},
         {{"WAYLAND_DISPLAY", "/run/b/wayland-0"}},
         false},
        {"same display, runtime folder or not",
         {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", rt}},
         {{"DISPLAY", ":0"}, {"TMPDIR", rt}},
         false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KeyOf(c.a) == KeyOf(c.b), c.same) << c.what << ": " << S(KeyOf(c.a)) << " / " << S(KeyOf(c.b));

    // The socket lies in the runtime folder when there is one, else in TMPDIR; the name is a
    // plain file name whatever the display is called.
    for (const TEnvironment& env : {TEnvironment{{"DISPLAY", "unix/host:3.1"}, {"XDG_RUNTIME_DIR", rt}},
                                    TEnvironment{{"WAYLAND_DISPLAY", "/run/x/wayland-9"}, {"XDG_RUNTIME_DIR", rt}},
                                    TEnvironment{{"DISPLAY", ":0"}, {"TMPDIR", rt}},
                                    TEnvironment{{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "relative/dir"}, {"TMPDIR", rt}}}) {
        // A slash left in from a display name would show up here: "unix/host:3.1" used as it
        // stands would add a folder level, and absolutePath() would no longer equal rt. The last
        // entry shows that a relative XDG_RUNTIME_DIR is passed over in favour of TMPDIR.
        const QFileInfo key(KeyOf(env));
        EXPECT_EQ(S(key.absolutePath()), rt) << S(key.filePath());
        EXPECT_TRUE(key.fileName().startsWith("framewright-")) << S(key.filePath());
    }
}

TEST(SingleInstance, StartsOnOtherDesktopsRunOnTheirOwnAndTheSameDesktopHandsOver)
{
    OffscreenApp();
    TTempDir runtime, temp;
    const QString dir = Q(runtime.Root().string());
    // Must be set before the first instance is built, because a default-constructed instance takes
    // its key from these variables. WAYLAND_DISPLAY is removed so that a Wayland session of
    // whoever runs the test cannot decide the key.
    TScopedEnvironment env({{"XDG_RUNTIME_DIR", runtime.Root().string()},
                            {"TMPDIR", temp.Root().string()},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"DISPLAY", ":71"}});
    TSingleInstance first;
    // False means that no running instance took over. From this call on, the instance is the one
    // that later starts with the same key reach, so it has to come before any StartLater.
    ASSERT_FALSE(first.HandOverToRunning());
    // The socket is in the runtime folder, not in the shared temporary folder.
    EXPECT_TRUE(QFileInfo(first.Key()).absolutePath() == dir) << S(first.Key());
    EXPECT_TRUE(QDir(Q(temp.Root().string())).isEmpty());
    QSignalSpy firstActivated(&first, &TSingleInstance::Activate);

    // A start on display :72 cannot show its window on :71: it runs on its own, and a later
    // start on :72 comes to it, not to the first.
    qputenv("DISPLAY", ":72");
    TSingleInstance other;
    EXPECT_FALSE(other.HandOverToRunning());
    EXPECT_NE(other.Key(), first.Key());
    QSignalSpy otherActivated(&other, &TSingleInstance::Activate);
    // The temporary instance only supplies the key for the current DISPLAY and never calls
    // HandOverToRunning itself. The empty file list still counts as a start: the running instance
    // is activated once.
    EXPECT_TRUE(StartLater(TSingleInstance().Key(), {}, &otherActivated));
    EXPECT_EQ(otherActivated.count(), 1);
    EXPECT_EQ(firstActivated.count(), 0);

    // Back on :71 (named with its screen): the first one takes the files over, in order.
    qputenv("DISPLAY", ":71.0");
    // ":71.0" has to lead to the key of ":71". The names hold a space, a letter outside ASCII and
    // a line break, so a transfer that split the list at line ends would deliver three entries
    // instead of two.
    const QStringList files = {"/videos/my clip.m2v", QString::fromUtf8("/videos/Über\nzwei Zeilen.mpa")};
    EXPECT_TRUE(StartLater(TSingleInstance().Key(), files, &firstActivated));
    // Fatal on failure, because the next line reads the first recorded signal.
    ASSERT_EQ(firstActivated.count(), 1);
    EXPECT_EQ(firstActivated.at(0).at(0).toStringList(), files);
    // Still the one activation from display :72; the hand-over on :71 must not reach this instance
    // as well.
    EXPECT_EQ(otherActivated.count(), 1);
}

// HandOverToRunning returns false here too, so the caller goes on as an independent program.
// Comparing the four bytes afterwards shows that the file was neither deleted nor overwritten.
TEST(SingleInstance, NameHeldByAnotherFileIsNeitherUsedNorReplaced)
{
    // In a shared temporary folder the socket's name may be taken by a file that is not ours to
    // remove: this start runs on its own and the file stays.
    OffscreenApp();
    TTempDir dir;
    const std::string taken = dir.Path("framewright-taken");
    WriteFile(taken, Bytes{'k', 'e', 'e', 'p'});
    TSingleInstance instance(Q(taken));
    EXPECT_FALSE(instance.HandOverToRunning());
    EXPECT_EQ(ReadFile(taken), (Bytes{'k', 'e', 'e', 'p'}));
}

// The first argument is the program's name and is skipped, and relative names are resolved against
// the folder given as second parameter, so "sub/../audio.mpa" becomes "/home/u/audio.mpa". Options
// are dropped until "--", after which "-dash.m2v" is a file. A file URL is decoded to its path; an
// http one is left out.
TEST(SingleInstance, StartFilesAreFullPathsOfTheFileArguments)
{
    struct TCase {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"framewright"}, {}},
        {{"framewright", "clip.m2v", "sub/../audio.mpa"}, {"/home/u/clip.m2v", "/home/u/audio.mpa"}},
        {{"framewright", "/data/a.m2v", "--verbose", "-x"}, {"/data/a.m2v"}},
        {{"framewright", "--", "-dash.m2v"}, {"/home/u/-dash.m2v"}},
        {{"framewright", "file:///data/my%20clip.m2v", "http://host/x.m2v"}, {"/data/my clip.m2v"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(S(StartFiles(c.arguments, "/home/u").join("|")), S(c.files.join("|"))) << S(c.arguments.join(" "));
}

TEST(SingleInstance, HandedOverFileOpensInTheRunningWindowAsADrop)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const std::string video = f.Dir.Path("handed over.m2v");
    fs::copy_file(Clip(), video);

    // A key in the test's own folder, so the test cannot meet a program already running on this
    // desktop.
    const QString key = QDir(Q(f.Dir.Root().string())).filePath("instance");
    TSingleInstance running(key);
    ASSERT_FALSE(running.HandOverToRunning());
    // Connected before the later start, since an activation that arrives earlier would open
    // nothing.
    ConnectHandOver(running, w);
    QSignalSpy activated(&running, &TSingleInstance::Activate);
    // Created before the hand-over for the same reason: StartLater runs the event loop, and a
    // signal sent during it would otherwise go unrecorded.
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    ASSERT_TRUE(StartLater(key, {Q(video)}, &activated));
    // The opening may have finished while the hand-over was answered.
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(60000)) << (f.Prompt.Shown.empty() ? "" : f.Prompt.Shown.back());
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_TRUE(w.Session->VideoOpen());
    EXPECT_EQ(w.Session->VideoName(), video);
    EXPECT_EQ(Control<TCaptionBar>(w, "CaptionBar")->Caption(), "Framewright - handed over.m2v");
}

namespace {

// A DVD of two titles, each a two-second PAL program stream with one AC-3 track.
std::string TwoTitleDisc()
{
    // The function writes the authoring file into the folder it is given and returns the command
    // to run. Both pgc entries name the same stream, which yields two titles from one encoding.
    return MakeDvdFixture("gui-drop-two-title-disc", [](const TTempDir& dir) {
        const std::string vob = MakeFixture("gui-drop-title.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                                                  "sine=sample_rate=48000 -t 2 -target pal-dvd -g 12 -f dvd");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the command reads it.
        std::ofstream(dir.Path("disc.xml"))
            << "<dvdauthor dest=\"dvd\"><vmgm/><titleset><titles><pgc><vob file=\"" << vob
            << "\"/></pgc><pgc><vob file=\"" << vob << "\"/></pgc></titles></titleset></dvdauthor>\n";
        // disc.xml is named without a folder, so the command depends on being run in dir.
        return std::string("VIDEO_FORMAT=PAL dvdauthor -x disc.xml");
    });
}

} // namespace

// Four kinds of source, each dropped and handed over, make eight runs with a fresh window each.
// Every run first puts unsaved, playing work into the window, then checks the questions asked, the
// answers used and the state left behind.
TEST(SingleInstance, EveryKindOfFileOpensDroppedOrHandedOverAfterTheDropsQuestions)
{
    TTestWindow setup;
    ASSERT_TRUE(setup.Activate());
    const std::string stream = MakeFixture("gui-drop-title.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi "
                                                                 "-i sine=sample_rate=48000 -t 2 -target pal-dvd -g 12 "
                                                                 "-f dvd");
    TTempDir files;
    fs::copy_file(stream, files.Path("title.vob"));
    fs::copy_file(stream, files.Path("recording"));   // a recorder's file without extension
    fs::copy(TwoTitleDisc(), files.Path("disc"), fs::copy_options::recursive);
    // A project of a clip with a chapter at frame 24, saved through the window's session.
    const std::string film = files.Path("film.m2v");
    fs::copy_file(Clip(), film);
    {
        QSignalSpy opened(setup.Window.get(), &TMainWindow::OpeningFinished);
        // A fatal check inside a helper only leaves the helper; this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(DropOnWindow(*setup.Window, {film}));
        ASSERT_TRUE(opened.wait(60000));
        ASSERT_TRUE(setup.Window->Session->SetTimelinePosition(24).Ok);
        Click(Button(*setup.Window, "btChapterAdd"));
        // The answer to the save prompt has to be in place before the button is clicked.
        setup.Prompt.SaveName = files.Path("film.pjz");
        Click(Button(*setup.Window, "btSaveProject"));
        ASSERT_TRUE(fs::exists(files.Path("film.pjz")));
    }

    struct TCase {
        const char* Name;
        std::string File;
        std::string Question;       // about the unsaved work it replaces
        bool ChoosesTitle;          // "Which title shall be opened?"
        bool NamesElementaryFiles;  // "Save Elementary Files to"
        // The video open afterwards. Streams and discs are split into elementary files, so it is
        // the chosen out.m2v; a project leads back to its own film.m2v.
        std::string Video;
        // Frame 0 is a chapter in every case, so the project with one added at 24 gives {0, 24}
        // and the others {0}.
        std::vector<int64_t> Chapters;
    };
    const TCase cases[] = {
        {"a DVD's .vob", files.Path("title.vob"), Msg("ProjErr5"), false, true, files.Path("out.m2v"), {0}},
        {"a program stream without extension", files.Path("recording"), Msg("ProjErr5"), false, true,
         files.Path("out.m2v"), {0}},
        {"a project", files.Path("film.pjz"), Msg("ProjErr1"), false, false, film, {0, 24}},
        {"a DVD's VIDEO_TS folder", files.Path("disc/VIDEO_TS"), Msg("ProjErr5"), true, true, files.Path("out.m2v"),
         {0}},
    };
    for (const TCase& c : cases) {
        for (const bool handedOver : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (handedOver ? ", handed over" : ", dropped"));
            // Each run starts without the output of the one before. Removing a file that does not
            // exist is no error, which covers the first run and the project's runs.
            fs::remove(files.Path("out.m2v"));
            fs::remove(files.Path("out.ac3"));
            TTestWindow f;
            ASSERT_TRUE(f.Activate());
            TMainWindow& w = *f.Window;
            // Unsaved work, playing: a clip with a chapter added.
            const std::string before = f.Dir.Path("before.m2v");
            fs::copy_file(Clip(), before);
            QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
            ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {before}));
            ASSERT_TRUE(opened.wait(60000));
            // Drops the signal of the first opening. Left in, it would satisfy the isEmpty() test
            // below and be taken for the result of the second one.
            opened.clear();
            ASSERT_TRUE(w.Session->SetTimelinePosition(12).Ok);
            Click(Button(w, "btChapterAdd"));
            ASSERT_FALSE(w.Session->ProjectSaved());
            Click(Button(w, "btPlay"));
            ASSERT_EQ(w.Session->PlayMode(), TPlayMode::Normal);
            // Cleared so that front() below is the first question of the opening under test, not
            // one from the preparation.
            f.Prompt.Shown.clear();
            f.Prompt.Titles.clear();
            f.Prompt.SaveName = files.Path("out.m2v");
            // Counted from zero, so 1 picks the entry beginning "Title 2: ".
            f.Prompt.Choice = 1;   // the second title

            if (handedOver) {
                const QString key = QDir(Q(f.Dir.Root().string())).filePath("instance");
                TSingleInstance running(key);
                ASSERT_FALSE(running.HandOverToRunning());
                ConnectHandOver(running, w);
                QSignalSpy activated(&running, &TSingleInstance::Activate);
                ASSERT_TRUE(StartLater(key, {Q(c.File)}, &activated));
                // wait() reports only signals that arrive while it runs, so an opening already
                // finished during StartLater has to be looked for in the list first.
                ASSERT_TRUE(!opened.isEmpty() || opened.wait(60000));
            } else {
                ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {c.File}));
                // Here wait() alone is enough as long as the drop returns before the opening has
                // finished.
                ASSERT_TRUE(opened.wait(60000));
            }
            EXPECT_TRUE(opened.takeFirst().at(0).toBool()) << (f.Prompt.Shown.empty() ? "" : f.Prompt.Shown.back());
            // Fatal, because front() of an empty list is undefined.
            ASSERT_FALSE(f.Prompt.Shown.empty());
            EXPECT_EQ(f.Prompt.Shown.front(), "ask: " + c.Question);
            EXPECT_EQ(std::count(f.Prompt.Shown.begin(), f.Prompt.Shown.end(), "choose: Which title shall be opened?"),
                      c.ChoosesTitle ? 1 : 0);
            EXPECT_EQ(std::count(f.Prompt.Titles.begin(), f.Prompt.Titles.end(), "Save Elementary Files to"),
                      c.NamesElementaryFiles ? 1 : 0);
            if (c.ChoosesTitle) {
                EXPECT_EQ(f.Prompt.Items.size(), 2u);
                // rfind with position 0 can match only at the start, so a result of 0 means
                // "begins with".
                EXPECT_EQ(f.Prompt.Items.at(1).rfind("Title 2: ", 0), 0u) << f.Prompt.Items.at(1);
            }
            // Playback was running before, so this shows that opening the new file stopped it.
            EXPECT_EQ(w.Session->PlayMode(), TPlayMode::None);
            EXPECT_TRUE(w.Session->VideoOpen());
            EXPECT_EQ(w.Session->VideoName(), c.Video);
            // The chapter added at frame 12 belonged to the replaced work and must be gone.
            EXPECT_EQ(w.Session->ChapterTable().Frames(), c.Chapters);
            // Only the beginning is compared, so text after the file name does not matter. For the
            // project the caption names the video, film.m2v, not film.pjz.
            const std::string caption = S(Control<TCaptionBar>(w, "CaptionBar")->Caption());
            EXPECT_EQ(caption.rfind("Framewright - " + fs::path(c.Video).filename().string(), 0), 0u) << caption;
        }
    }
}
