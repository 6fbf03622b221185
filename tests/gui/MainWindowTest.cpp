// The main window on the offscreen platform: dropping files, opening by the button, page enabling,
// roll up and down, switching languages, the closing question, the settings check at start-up
// and the single-instance hand-over.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QTabBar>
#include <QToolButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSlider>
#include <QTest>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

#include "FindControl.h"
#include "OffscreenApp.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "gui/pages/TranslatorPage.h"
#include "UserInput.h"
#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "gui/main/CaptionBar.h"
#include "gui/pages/ChapterPage.h"
#include "gui/main/DisplayArea.h"
#include "gui/pages/EditsPage.h"
#include "gui/common/GuiText.h"
#include "gui/options/GeneralOptionsPage.h"
#include "gui/pages/LogPage.h"
#include "gui/main/MainWindow.h"
#include "gui/pages/OptionsPage.h"
#include "gui/pages/ProjectPage.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/main/TransportRow.h"
#include "gui/main/SingleInstance.h"
#include "preview/Mpeg2decoder.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Tests that build their windows or objects without a TTestWindow call this first, because Qt
// needs an application object before widgets exist and before a signal can be waited for.
QApplication& App()
{
    return OffscreenApp();
}

std::string Clip()
{
    // 50 frames at 25 frames a second make 2 seconds, the length of the tone in ClipAudio. The
    // tests lean on these figures: frames run from 0 to 49, and with a group length of 12 frame 24
    // (2 x 12) is an I-frame where a chapter may stand.
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

std::string ClipAudio()
{
    return MakeFixture("gui-clip.mpa", "-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -ac 2 "
                                       "-c:a mp2 -b:a 192k -f mp2");
}

// Copies the fixtures into dir (index files are written beside them).
std::pair<std::string, std::string> CopyClip(const TTempDir& dir)
{
    // Both names share the stem "my clip", which lets a test choose the video alone and still
    // expect the audio to open with it. The blank in the names also takes a path with a space
    // through dropping, opening and the caption.
    const std::string video = dir.Path("my clip.m2v"), audio = dir.Path("my clip.mpa");
    // copy_file throws when the target exists, so call this once for each directory.
    fs::copy_file(Clip(), video);
    fs::copy_file(ClipAudio(), audio);
    return {video, audio};
}

QTabWidget& Pages(TMainWindow& w)
{
    return *Control<QTabWidget>(w, "PageControl");
}

bool TabEnabled(TMainWindow& w, QWidget* page)
{
    // indexOf gives -1 for a widget that is not a page of this control, and isTabEnabled(-1) is
    // false. A page from the nested options control would therefore read as disabled, so pass a
    // page of the outer one.
    return Pages(w).isTabEnabled(Pages(w).indexOf(page));
}

// Chooses the interface language on the Options page as a person does.
void ChooseLanguage(TMainWindow& w, const char* language)
{
    // The outer page has to come up first, since the options pages are nested inside it, and the
    // selector can be used as a person would once both are shown. A failed ASSERT in a helper
    // leaves just that helper; the wrapper makes this function stop too, and callers wrap it again
    // for the same reason.
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<TOptionsPage>(w, "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(
        ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control<TGeneralOptionsPage>(w, "GeneralOptionsTab")));
    ASSERT_NO_FATAL_FAILURE(ChooseItem(*Control<QComboBox>(w, "InterfaceLanguageSelector"), language));
}

// Activates the window and opens a copy of the clip, named name, through the Open button.
void OpenClipByButton(TTestWindow& f, const std::string& name)
{
    // Activation happens here, so a test that opens its clip this way does not activate the window
    // itself. Just the video is copied, so the session starts without companion audio.
    ASSERT_TRUE(f.Activate());
    const std::string video = f.Dir.Path(name);
    fs::copy_file(Clip(), video);
    // The outer list holds one entry for each file dialog, the inner list the files chosen in it.
    // Once the entries are used up, the next dialog counts as cancelled.
    f.Prompt.Files = {{video}};
    // The spy must exist before the click, or an early signal would be lost. Its wait() returns
    // true for a signal that arrives while it is waiting, so this relies on the opening ending
    // from the event loop, after Click has returned.
    QSignalSpy opened(f.Window.get(), &TMainWindow::OpeningFinished);
    Click(Button(*f.Window, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
}

// The log page's lines that contain text.
int LogLinesWith(TMainWindow& w, const std::string& text)
{
    // Counts lines, not occurrences: the comparison adds 1 or 0, so a line holding the text twice
    // still counts once.
    int n = 0;
    for (const std::string& line : Control<TLogPage>(w, "LogTab")->Lines())
        n += line.find(text) != std::string::npos;
    return n;
}

} // namespace

TEST(MainWindow, DroppedFilesOpenWithTheirParametersAndFrameZero)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    // Taken before anything is open, so that the same check after the drop shows that the opening
    // enabled the page.
    EXPECT_FALSE(TabEnabled(w, Control<TChapterPage>(w, "ChapterTab")));
    const auto [video, audio] = CopyClip(f.Dir);

    // The three events below keep a pointer to this object and do not own it, so it has to outlive
    // them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Q(video)), QUrl::fromLocalFile(Q(audio))});
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    // As a file manager's drag arrives: enter, move, drop.
    QDragEnterEvent enter(QPoint(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent handles the event before it returns and does not take ownership, which is why
    // events on the stack are fine. A real drag source would stop after a refused enter; here the
    // events are sent by hand, so the acceptance has to be asserted.
    QApplication::sendEvent(&w, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QDropEvent drop(QPointF(200, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    ASSERT_TRUE(opened.wait(60000)) << (f.Prompt.Shown.empty() ? "" : f.Prompt.Shown.back());
    // The signal's first argument tells whether the opening succeeded. The signal alone is no
    // proof, as it also comes after a failed opening, with false.
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());

    EXPECT_TRUE(w.Session->VideoOpen());
    EXPECT_TRUE(w.Session->AudioOpen());
    EXPECT_EQ(w.Session->AudioName(), audio);
    EXPECT_EQ(Control<TCaptionBar>(w, "CaptionBar")->Caption(), "Framewright - my clip.m2v + my clip.mpa");
    const QTableWidget& parameters = *Control<QTableWidget>(w, "ProjectParametersGrid");
    EXPECT_EQ(parameters.item(0, 1)->text(), "my clip.m2v");
    // The clip's 50 frames are numbered from 0, so the last is 49, which is also the slider's
    // maximum below.
    EXPECT_EQ(parameters.item(6, 1)->text(), "50 (0 ... 49)");
    EXPECT_EQ(parameters.item(18, 1)->text(), "my clip.mpa");
    EXPECT_EQ(Control<QLabel>(w, "LCDGOPLength")->text(), "12");
    EXPECT_EQ(Control<QSlider>(w, "TrackBar")->maximum(), 49);
    EXPECT_FALSE(Control<QLabel>(w, "Logo")->isVisibleTo(&w));
    EXPECT_TRUE(Control<QWidget>(w, "VideoPanel")->isVisibleTo(&w));
    EXPECT_FALSE(Button(w, "btDVDPlayer")->isVisibleTo(&w));
    // Frame 0 was decoded and presented: the display's picture is the clip's size and not black.
    const TPicture shown = Control<TDisplayArea>(w, "DisplayArea")->ShownPicture();
    ASSERT_FALSE(shown.Empty());
    EXPECT_EQ(shown.Width, 720);
    EXPECT_EQ(shown.Height, 576);
    // Counts the colour bytes brighter than 32. A row has 4 bytes for each pixel, and the fourth
    // (x % 4 == 3) is left out, so that a constant value there cannot make a black picture look
    // lit.
    size_t lit = 0;
    for (int32_t y = 0; y < shown.Height; ++y)
        for (int32_t x = 0; x < shown.Width * 4; ++x)
            lit += x % 4 != 3 && shown.Row(y)[x] > 32;
    // The limit is 720 x 576 = 414720 out of 3 x 414720 = 1244160 counted bytes, so more than a
    // third must be lit. A black picture gives 0.
    EXPECT_GT(lit, size_t(720) * 576);
    // Pages follow the tables: one chapter point, no cuts.
    EXPECT_TRUE(TabEnabled(w, Control<TChapterPage>(w, "ChapterTab")));
    EXPECT_TRUE(TabEnabled(w, Control<TEditsPage>(w, "EditsTab")));
    // The buttons locked while indexing are free again.
    EXPECT_TRUE(Button(w, "btOpenAudioVideo")->isEnabled());
    EXPECT_TRUE(Pages(w).tabBar()->isEnabled());
    // The log is searched line by line for the full path of the copy, so an entry about another
    // file would not satisfy the check.
    bool logged = false;
    for (const std::string& line : Control<TLogPage>(w, "LogTab")->Lines())
        logged = logged || line.find("The number of index entries for " + video + " is:") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(MainWindow, OpenButtonTakesTheCompanionAudioAndRefusesTheSameVideoAgain)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const auto [video, audio] = CopyClip(f.Dir);
    // Just the video is chosen in the dialog; that the audio is open afterwards shows it was found
    // by its name beside the video.
    f.Prompt.Files = {{video}};
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    Click(Button(w, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_TRUE(w.Session->VideoOpen());
    EXPECT_EQ(w.Session->AudioName(), audio);
    ASSERT_FALSE(f.Prompt.Titles.empty());
    EXPECT_EQ(f.Prompt.Titles.back(), "Open Video (and associated Audio) File");
    // The folder of the chosen file is kept as a setting, for the dialog to start in.
    EXPECT_EQ(w.Settings.Value("OpenAudioVideoFilesDialog.InitialDir"), f.Dir.Root().string());
    // The same file again changes nothing.
    f.Prompt.Files = {{video}};
    // There is no wait here: the same file is recognised and the message shown before Click
    // returns, and no new opening begins.
    Click(Button(w, "btOpenAudioVideo"));
    ASSERT_FALSE(f.Prompt.Shown.empty());
    EXPECT_EQ(f.Prompt.Shown.back(), "info: You have chosen to open the current Video/Audio again. Nothing will be changed!");
    EXPECT_TRUE(w.Session->VideoOpen());
    // Cancelling the dialog leaves everything open.
    Click(Button(w, "btOpenAudioVideo"));
    // Files was used up by the second click, so this third dialog was answered by cancelling. The
    // session and the button must be as they were before it.
    EXPECT_TRUE(w.Session->VideoOpen());
    EXPECT_TRUE(Button(w, "btOpenAudioVideo")->isEnabled());
}

// The Log page's save follows the log: offered with lines not yet saved, off once they are
// written, offered again by the next line.
TEST(MainWindow, SaveLogFileIsOfferedForLinesNotYetSaved)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<TLogPage>(w, "LogTab")));
    TLogPage& log = *Control<TLogPage>(w, "LogTab");
    // Looked up within the log page and kept, since the test follows the state of this one button
    // through the save and the next line.
    QToolButton* save = Button(log, "btSaveLogFile");
    ASSERT_FALSE(log.Lines().empty());   // the header
    EXPECT_TRUE(save->isEnabled());
    // The scripted prompt gives this path as the answer to the save dialog, so it must be set
    // before the click.
    f.Prompt.SaveName = f.Dir.Path("log.rtf");
    Click(save);
    EXPECT_TRUE(fs::exists(f.Prompt.SaveName));
    EXPECT_FALSE(save->isEnabled());
    log.WriteLog("one more");
    EXPECT_TRUE(save->isEnabled());
}

// The Translator page's buttons show its editor's states: a file of a language the list does not
// have offers to be added to it, once.
TEST(MainWindow, TranslatorOffersToListAnUnlistedLanguageOnce)
{
    // The setting brings in the translator page, which the test needs to be able to show.
    TTestWindow f("[Developers]\r\nTranslator=1\r\n");
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<TOptionsPage>(w, "PreferencesTab")));
    auto& options = *Control<QTabWidget>(w, "OptionsPageControl");
    TTranslatorPage& page = *Control<TTranslatorPage>(w, "TranslatorTab");
    ASSERT_NO_FATAL_FAILURE(ShowPage(options, &page));
    QToolButton* save = Button(page, "btSaveTranslation");
    QToolButton* add = Button(page, "btRegisterTranslation");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(add->isEnabled());
    const std::string welsh = f.Dir.Path("Welsh.lng");
    // The language's name comes from the file's name: a copy of the English file called Welsh.lng
    // counts as Welsh, a language the list lacks, although its contents are a valid English file.
    fs::copy_file(f.Dir.Path("English.lng"), welsh);
    f.Prompt.Files = {{welsh}};
    Click(Button(page, "btOpenLanguageFile"));
    // Opening a file is no edit, so there is nothing to save, while adding to the list is on
    // offer. The two buttons follow separate states.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(add->isEnabled());
    Click(add);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(Control<QComboBox>(page, "cbTranslatorLanguages")->currentText(), "Welsh");
    // A listed language opened: nothing to add.
    f.Prompt.Files = {{welsh}};
    Click(Button(page, "btOpenLanguageFile"));
    EXPECT_FALSE(add->isEnabled());
}

TEST(MainWindow, RollUpAndDown)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const QSize full = w.size();
    // The full window is the caption bar plus 550 pixels below it; rolled up, just the bar's
    // height remains and the width shrinks from 496 to 252.
    EXPECT_EQ(full, QSize(496, TCaptionBar::Height + 550));
    const TCaptionBar& bar = *Control<TCaptionBar>(w, "CaptionBar");
    QToolButton* rollUpRollDown = Button(bar, "btRollUpRollDown");
    // Kept because rolling up shortens the caption to the program's name, and rolling down must
    // bring back exactly this text.
    const QString caption = bar.Caption();
    Click(rollUpRollDown);
    EXPECT_TRUE(w.RolledUp);
    EXPECT_EQ(w.size(), QSize(252, TCaptionBar::Height));
    // isVisibleTo asks whether the widget would show if the window did, so it reflects the hiding
    // between the two and not the state of the window itself.
    EXPECT_FALSE(Control<QWidget>(w, "ClientArea")->isVisibleTo(&w));
    EXPECT_EQ(bar.Caption(), "Framewright");
    EXPECT_FALSE(Button(w, "btDVDPlayer")->isVisibleTo(&w));
    EXPECT_EQ(rollUpRollDown->toolTip(), "Restore");
    Click(rollUpRollDown);
    EXPECT_FALSE(w.RolledUp);
    EXPECT_EQ(w.size(), full);
    EXPECT_TRUE(Control<QWidget>(w, "ClientArea")->isVisibleTo(&w));
    EXPECT_EQ(bar.Caption(), caption);
    EXPECT_TRUE(Button(w, "btDVDPlayer")->isVisibleTo(&w));
    EXPECT_EQ(rollUpRollDown->toolTip(), "Minimize");
}

TEST(MainWindow, LanguageSwitchChangesEveryText)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    auto* selector = Control<QComboBox>(w, "InterfaceLanguageSelector");
    for (const char* language : {"German", "French"}) {
        // findText gives -1 for a missing entry. Checked first, so that a language absent from the
        // list is reported as such.
        ASSERT_GE(selector->findText(language), 0) << language;
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
        // Every text the window shows, after the switch.
        QStringList shown;
        // findChildren goes down through all levels and includes hidden widgets, so the texts of
        // every page are collected without showing each page in turn.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            shown << c->toolTip();
            // The tests on the type below are separate ifs rather than a chain, and qobject_cast
            // gives null for a widget of another class, so each widget adds the texts of each kind
            // it matches.
            for (const QAction* a : c->actions())
                shown << a->text();
            if (auto* l = qobject_cast<QLabel*>(c))
                shown << l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                shown << b->text();
            if (auto* g = qobject_cast<QGroupBox*>(c))
                shown << g->title();
            if (auto* t = qobject_cast<QTabWidget*>(c)) {
                for (int i = 0; i < t->count(); ++i)
                    shown << t->tabText(i);
            }
            if (auto* combo = qobject_cast<QComboBox*>(c)) {
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            }
            if (auto* grid = qobject_cast<QTableWidget*>(c)) {
                for (int i = 0; i < grid->columnCount(); ++i)
                    shown << grid->horizontalHeaderItem(i)->text();
                // A cell in the first column may have no item; an empty string stands in for it
                // instead of a null pointer being followed.
                for (int r = 0; r < grid->rowCount(); ++r)
                    shown << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
            }
        }
        // The language file is read a second time here, independently of the window, so the
        // window's texts are compared with the file and not with its own state.
        const TLanguageTexts lang(LanguageFileName(f.Dir.Root().string(), language));
        int translated = 0;
        for (const auto& e : w.Texts().Entries()) {
            // An entry is either one text or a list of items, such as those of a combo box. Both
            // are brought to a vector, a single text as a vector of one, so that the loop below
            // treats them alike.
            const std::vector<std::string> builtin =
                e.IsList ? [&] {
                    std::vector<std::string> v;
                    for (const QString& i : e.BuiltinItems)
                        v.push_back(S(i));
                    return v;
                }()
                         : std::vector<std::string>{S(e.Builtin)};
            // The built-in texts are passed along as the fallback for keys the language file
            // lacks; such an entry is then expected to show its built-in text.
            const std::vector<std::string> expected =
                e.IsList ? lang.Items(e.Key.substr(0, e.Key.size()), builtin) : std::vector<std::string>{lang.Text(e.Key, S(e.Builtin))};
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_TRUE(shown.contains(Q(expected[i]))) << language << " " << e.Key << ": " << expected[i];
                // Entries whose translation equals the built-in text, or whose built-in text is
                // empty, say nothing about the switch and are not counted as translated.
                if (i < builtin.size() && expected[i] != builtin[i] && !builtin[i].empty()) {
                    ++translated;
                    // The built-in text on its own is no fault, because another entry may rightly
                    // show the same word. It counts as left over just when the translation is
                    // missing as well.
                    EXPECT_FALSE(shown.contains(Q(builtin[i])) && !shown.contains(Q(expected[i])))
                        << language << " " << e.Key;
                }
            }
        }
        // Without this floor the loop would also pass if every expected text fell back to its
        // built-in one, as then nothing would differ and nothing would be proved.
        EXPECT_GT(translated, 150) << language;
        // The name is a char pointer, so it is compared through std::string; a bare == would
        // compare addresses. Trimming keeps blanks around the row title out of the comparison.
        EXPECT_EQ(Control<QTableWidget>(w, "ProjectParametersGrid")->item(1, 0)->text().trimmed(),
                  language == std::string("German") ? "Größe" : "Taille");
        // Messages belong to no widget until they are shown, so the search through the window
        // cannot reach them and the switch of the message table is checked separately.
        EXPECT_EQ(Msg("ERR9"), language == std::string("German") ? "Decoder kann nicht initialisiert werden"
                                                                 : "Impossible d'initialiser le décodeur");
    }
    // Back to English: the built-in texts again.
    ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, "English"));
    EXPECT_EQ(Pages(w).tabText(0), "Project");
}

TEST(MainWindow, EveryTabAndColumnTitleIsWhollyInSightInEachLanguage)
{
    TTestWindow f("[Developers]\r\nTranslator=1\r\n");   // the most tabs a developer sees
    // A clip open, so that every page can be shown.
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "tabs.m2v"));
    TMainWindow& w = *f.Window;
    for (const char* language : {"English", "Dutch", "German", "French"}) {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
        // The options sit inside a page of the page control, which spans the window.
        EXPECT_LE(Pages(w).tabBar()->sizeHint().width(), Pages(w).width());
        EXPECT_LE(Control<QTabWidget>(w, "OptionsPageControl")->tabBar()->sizeHint().width(), Pages(w).width() - 4);
        // TimeColumns lists the columns that must have room for a time code as well as for their
        // title.
        struct TGrid {
            QWidget* Page;
            QTableWidget* Grid;
            std::vector<int> TimeColumns;
        };
        const TGrid grids[] = {{Control<TProjectPage>(w, "ProjectTab"), Control<QTableWidget>(w, "ProjectParametersGrid"),
                                {}},
                               {Control<TChapterPage>(w, "ChapterTab"), Control<QTableWidget>(w, "ChapterGrid"), {2}},
                               {Control<TSubtitlePage>(w, "SubtitleTab"), Control<QTableWidget>(w, "SubtitleGrid"), {1, 2}},
                               {Control<TEditsPage>(w, "EditsTab"), Control<QTableWidget>(w, "EditsGrid"), {1, 3, 5}}};
        for (const TGrid& g : grids) {
            // Each grid is measured with its page shown, and the pending events are processed
            // first, so that the layout has given the columns their final widths.
            ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), g.Page));
            QCoreApplication::processEvents();
            QHeaderView* header = g.Grid->horizontalHeader();
            // The titles are measured in bold, so the columns have room even for a header section
            // drawn in bold.
            QFont bold = header->font();
            bold.setBold(true);
            const QFontMetrics titles(bold);
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            int used = 0;
            for (int c = 0; c < g.Grid->columnCount(); ++c) {
                if (g.Grid->isColumnHidden(c))
                    continue;   // the subtitle text of the language not shown
                const QString title = g.Grid->horizontalHeaderItem(c)->text();
                const int width = header->sectionSize(c);
                used += width;
                // Wrapped within its column, the title fits the header's height and no word is cut.
                const int inside = width - 2 * margin;
                // The rectangle is 1000 high so that wrapping is limited by the width alone.
                // Wrapping breaks between words, so a single word wider than the column makes the
                // box wider than inside, which the width check catches; too many lines fail the
                // height check.
                const QRect box = titles.boundingRect(QRect(0, 0, inside, 1000), Qt::AlignCenter | Qt::TextWordWrap, title);
                EXPECT_LE(box.width(), inside) << S(title);
                EXPECT_LE(box.height(), header->height()) << S(title);
            }
            for (int c : g.TimeColumns)
                EXPECT_GE(header->sectionSize(c), QFontMetrics(g.Grid->font()).horizontalAdvance("0:00:00:00") + 8);
            // The shown columns together must fill the viewport exactly: less would leave a gap,
            // more would push a column out of sight.
            EXPECT_EQ(used, g.Grid->viewport()->width()) << S(g.Grid->objectName());
        }
    }
}

TEST(MainWindow, ClosingAsksOnlyWhenWorkIsUnsaved)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    // CloseQuery is called directly, so the question can be tried without closing the window the
    // rest of the test needs.
    EXPECT_TRUE(w.CloseQuery());   // nothing unsaved: no question
    EXPECT_TRUE(f.Prompt.Shown.empty());
    f.Prompt.Files = {{CopyClip(f.Dir).first}};
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    Click(Button(w, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    // A start on the first frame and an end on the last make one cut sequence, which is the
    // unsaved work the question is about.
    ASSERT_TRUE(w.Session->MarkCutStartAtFirstFrame().Ok);
    ASSERT_TRUE(w.Session->MarkCutEndAtLastFrame().Ok);
    ASSERT_EQ(w.Session->ModifiedMarks().Cuts, 1);
    // Emptied so that the sizes checked below count just the questions asked by closing: one after
    // the first attempt, two after the second.
    f.Prompt.Shown.clear();
    f.Prompt.Answer = false;
    // With the answer No the close is refused: close() returns false and the window stays visible.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(f.Prompt.Shown.size(), 1u);
    EXPECT_NE(f.Prompt.Shown[0].find("Cut points have been set but no cut files have been saved!"), std::string::npos);
    // In another language the heading keeps its line of its own.
    ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, "German"));
    EXPECT_FALSE(w.close());
    ASSERT_EQ(f.Prompt.Shown.size(), 2u);
    // rfind with position 0 tests whether the text starts with this one, as it can match nowhere
    // else. "ask: " is the mark the scripted prompt puts before a question.
    EXPECT_EQ(f.Prompt.Shown[1].rfind("ask: Achtung:\r\nEs wurden Schnittpunkte gesetzt", 0), 0u) << f.Prompt.Shown[1];
    f.Prompt.Answer = true;
    EXPECT_TRUE(w.close());
    // Closing wrote the settings.
    EXPECT_TRUE(TIniFile(f.Dir.Path("framewright.ini")).SectionExists("Settings"));
}

TEST(MainWindow, SettingsOfAMissingLanguageRevertToFactorySettings)
{
    // The stored language has no file here. The other two values differ from the factory ones
    // (True against False, 44 against 30), so finding the factory values later proves that these
    // settings were reset along with the language.
    TTestWindow f("[Settings]\r\nInterfaceLanguageSelector.Text=Welsh\r\nPromptOnError.Checked=True\r\n"
                     "BFOTTest.Value=44\r\n[Developers]\r\nTranslator=1\r\n");
    ASSERT_TRUE(f.Activate());
    ASSERT_FALSE(f.Prompt.Shown.empty());
    EXPECT_EQ(f.Prompt.Shown[0], "info: Program Settings File is corrupt. Reverting to Factory Settings.");
    const TIniFile rewritten(f.Dir.Path("framewright.ini"));
    // The empty default makes a key missing from the rewritten file fail the comparison instead of
    // passing unnoticed.
    EXPECT_EQ(rewritten.ReadString("Settings", "InterfaceLanguageSelector.Text", ""), "English");
    EXPECT_EQ(rewritten.ReadString("Settings", "PromptOnError.Checked", ""), "False");
    EXPECT_EQ(rewritten.ReadString("Settings", "BFOTTest.Value", ""), "30");
    EXPECT_EQ(Pages(*f.Window).tabText(0), "Project");
    // The reset covers the program settings but not the [Developers] section: its Translator=1
    // still brings up the last tab.
    EXPECT_TRUE(Control<QTabWidget>(*f.Window, "OptionsPageControl")->isTabVisible(
        Control<QTabWidget>(*f.Window, "OptionsPageControl")->count() - 1));   // the translator page
}

TEST(MainWindow, StoredOptionsComeBackAtTheNextStart)
{
    {
        TTestWindow first;
        ASSERT_TRUE(first.Activate());
        // A language and a check box are changed together, so the test covers a setting kept by
        // its text and one kept by its state.
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(*first.Window, "French"));
        ASSERT_NO_FATAL_FAILURE(SetChecked(*Control<QCheckBox>(*first.Window, "GeneralOptionsTab/PromptOnError"), true));
        // Closing writes the settings file the next start reads.
        ASSERT_TRUE(first.Window->close());
        std::ifstream written(first.Dir.Path("framewright.ini"), std::ios::binary);
        // The second window gets the first one's settings as text for its own start. The file is
        // read in binary mode and through istreambuf_iterator, which skips no white space, so line
        // ends and blanks arrive unchanged.
        TTestWindow second(std::string(std::istreambuf_iterator<char>(written), {}));
        ASSERT_TRUE(second.Activate());
        EXPECT_TRUE(Control<QCheckBox>(*second.Window, "GeneralOptionsTab/PromptOnError")->isChecked());
        EXPECT_EQ(Pages(*second.Window).tabText(0), "Projet");
        // An empty list also shows that the stored settings were accepted: a rejected file would
        // have brought the message about factory settings.
        EXPECT_TRUE(second.Prompt.Shown.empty());
    }
}

TEST(MainWindow, MissingDecoderEndsTheStart)
{
    App();
    TTempDir dir;
    // The decoder, the prompt and the setup are declared before the window, so they are destroyed
    // after it. The window is given pointers to the first two, and this order must stay.
    TMpeg2Decoder none;   // never loaded
    TScriptedPrompt prompt;
    TProgramSetup setup;
    setup.DataFolder = dir.Root().string();
    setup.SettingsFile = dir.Path("framewright.ini");
    setup.Decoder = &none;
    TMainWindow w(setup);
    // The prompt has to be in place before FirstActivation, which shows the messages this test
    // reads.
    w.SetPrompt(&prompt);
    prompt.SaveName = dir.Path("log.rtf");   // the log's save dialog, asked after the message
    EXPECT_FALSE(w.FirstActivation());
    ASSERT_FALSE(prompt.Shown.empty());
    EXPECT_EQ(prompt.Shown[0].substr(0, 7), "info: L");   // no language files in this folder
    EXPECT_EQ(prompt.Shown.back(), "error: Can not initialise decoder");
}

TEST(MainWindow, SecondStartHandsOverToTheFirst)
{
    App();
    // The process number in the key keeps test runs going on at the same time from finding each
    // other's instance.
    const QString key = QStringLiteral("fwtest-%1").arg(QCoreApplication::applicationPid());
    TSingleInstance first(key);
    // False means that no instance with this key was running, so this one is the first and
    // receives what later ones hand over.
    ASSERT_FALSE(first.HandOverToRunning());
    QSignalSpy activated(&first, &TSingleInstance::Activate);
    bool handedOver = false;
    // The second start needs a thread of its own: HandOverToRunning waits for up to 5 seconds,
    // while the first instance needs the event loop of this thread, run by activated.wait, to take
    // the request.
    std::thread second([&] {
        TSingleInstance later(key);
        handedOver = later.HandOverToRunning(5000);
    });
    // This is an EXPECT on purpose of flow: leaving the test here with an ASSERT would destroy a
    // thread not yet joined, which ends the whole process.
    EXPECT_TRUE(activated.wait(5000));
    // The join has to come before handedOver is read, since the other thread writes it without a
    // lock.
    second.join();
    EXPECT_TRUE(handedOver);
}

TEST(MainWindow, DamagedVideoGivesOneClearMessageAndOpensNothing)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const std::string bad = f.Dir.Path("broken.m2v");
    {
        // A sequence header start code and then rubbish, as a truncated download leaves it.
        std::ofstream out(bad, std::ios::binary);
        // The length is given because the literal holds zero bytes, at which the plain constructor
        // would stop. The surrounding block closes the stream, so the whole file is on disk before
        // it is dropped.
        out << std::string("\x00\x00\x01\xB3", 4);
        // The bytes go 0, 131, 11 and so on, in steps of 131 modulo 251. Neighbours always differ,
        // so two zero bytes never stand together and no second start code can arise in the
        // rubbish.
        for (int i = 0; i < 20000; ++i)
            out.put(static_cast<char>((i * 131) % 251));
    }
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {bad}));
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_FALSE(opened.takeFirst().at(0).toBool());
    EXPECT_FALSE(w.Session->VideoOpen());
    // Exactly one message: the failure must not be reported again by a later step of the opening.
    ASSERT_EQ(f.Prompt.Shown.size(), 1u);
    EXPECT_EQ(f.Prompt.Shown[0].rfind("error: ", 0), 0u) << f.Prompt.Shown[0];
    EXPECT_TRUE(Control<QLabel>(w, "Logo")->isVisibleTo(&w));
    EXPECT_TRUE(Button(w, "btOpenAudioVideo")->isEnabled());
}

TEST(MainWindow, ChaptersAndSubtitlesPagesDrivenByTheirButtons)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "pages.m2v"));
    TMainWindow& w = *f.Window;
    TChapterPage& chapters = *Control<TChapterPage>(w, "ChapterTab");
    TSubtitlePage& subtitles = *Control<TSubtitlePage>(w, "SubtitleTab");
    QTableWidget& chapterGrid = *Control<QTableWidget>(chapters, "ChapterGrid");
    QTableWidget& subtitleGrid = *Control<QTableWidget>(subtitles, "SubtitleGrid");
    // A freshly opened clip already has one chapter, at frame 0, so the chapter added below
    // becomes row 1.
    ASSERT_EQ(chapterGrid.rowCount(), 1);
    EXPECT_EQ(chapterGrid.item(0, 1)->text(), "0");

    // A chapter at an I-frame; none on the frame after it.
    ASSERT_TRUE(w.Session->SetTimelinePosition(25).Ok);
    // Frame 25 follows the I-frame at 24 (2 x 12), so no chapter is offered there.
    EXPECT_FALSE(Button(chapters, "btChapterAdd")->isEnabled());
    ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
    ASSERT_TRUE(Button(chapters, "btChapterAdd")->isEnabled());
    Click(Button(chapters, "btChapterAdd"));
    ASSERT_EQ(chapterGrid.rowCount(), 2);
    EXPECT_EQ(chapterGrid.item(1, 1)->text(), "24");
    // The last field of the time code counts frames: at 25 frames a second frame 24 is still
    // within the first second.
    EXPECT_EQ(chapterGrid.item(1, 2)->text(), "0:00:00:24");
    // The position has not moved, and a frame that already has a chapter cannot get another.
    EXPECT_FALSE(Button(chapters, "btChapterAdd")->isEnabled());
    EXPECT_TRUE(Button(w, "btSaveProject")->isEnabled());
    // Saved, the chapter table is still marked: the button comes back when the Project page is shown.
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &chapters));
    ASSERT_TRUE(w.Session->SaveProject(f.Dir.Path("pages.pjz")).Ok);
    EXPECT_FALSE(Button(w, "btSaveProject")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control<TProjectPage>(w, "ProjectTab")));
    EXPECT_TRUE(Button(w, "btSaveProject")->isEnabled());
    // The first chapter cannot go; the second can.
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), &chapters));
    ASSERT_NO_FATAL_FAILURE(ClickCell(chapterGrid, 0, 0));
    EXPECT_FALSE(Button(chapters, "btChapterDelete")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(ClickCell(chapterGrid, 1, 0));
    ASSERT_TRUE(Button(chapters, "btChapterDelete")->isEnabled());
    Click(Button(chapters, "btChapterDelete"));
    EXPECT_EQ(chapterGrid.rowCount(), 1);

    // A subtitle from 30 to 40, typed and saved; its text lies over the picture.
    ASSERT_TRUE(w.Session->SetTimelinePosition(30).Ok);
    ASSERT_TRUE(Button(subtitles, "btSubtitleStart")->isEnabled());
    Click(Button(subtitles, "btSubtitleStart"));
    ASSERT_TRUE(w.Session->SetTimelinePosition(40).Ok);
    ASSERT_TRUE(Button(subtitles, "btSubtitleEnd")->isEnabled());
    Click(Button(subtitles, "btSubtitleEnd"));
    ASSERT_TRUE(Control<QPlainTextEdit>(subtitles, "Sub1Edit")->isEnabled());
    // The keys go to the editor as typing does, so saving becomes possible through the editor's
    // own change signals and not by setting its text.
    QTest::keyClicks(Control<QPlainTextEdit>(subtitles, "Sub1Edit"), "Hello there");
    ASSERT_TRUE(Button(subtitles, "btSaveSubtitle")->isEnabled());
    Click(Button(subtitles, "btSaveSubtitle"));
    ASSERT_EQ(subtitleGrid.rowCount(), 1);
    EXPECT_EQ(subtitleGrid.item(0, 1)->text(), "30");
    EXPECT_EQ(subtitleGrid.item(0, 2)->text(), "40");
    EXPECT_EQ(subtitleGrid.item(0, 3)->text(), "Hello there");
    ASSERT_TRUE(w.Session->SetTimelinePosition(35).Ok);
    // Frame 35 lies within 30 to 40 and shows the text; frame 45 lies past the end and must clear
    // it again.
    EXPECT_EQ(Control<TDisplayArea>(w, "DisplayArea")->SubtitleText(), "Hello there");
    ASSERT_TRUE(w.Session->SetTimelinePosition(45).Ok);
    EXPECT_EQ(Control<TDisplayArea>(w, "DisplayArea")->SubtitleText(), "");

    // A start right after it is refused with its message; the table stays.
    ASSERT_TRUE(w.Session->SetTimelinePosition(41).Ok);
    // The subtitle ends at 40, so a start at 41 leaves no frame between the two and is refused. A
    // later test starts one at 43 after the same end, which is accepted.
    Click(Button(subtitles, "btSubtitleStart"));
    ASSERT_FALSE(f.Prompt.Shown.empty());
    EXPECT_EQ(f.Prompt.Shown.back(), "error: " + Msg("SubErr2"));
    EXPECT_EQ(subtitleGrid.rowCount(), 1);
    // The frames/times toggle shows the time codes.
    Click(Button(subtitles, "btSubtitleToggleFrameAndTime"));
    // The expected text is read from the session's table, so the check is that the grid shows the
    // stored time code after the toggle.
    EXPECT_EQ(subtitleGrid.item(0, 1)->text(), Q(w.Session->SubTitleTable().Rows()[0].TimeCodeStart));
}

TEST(MainWindow, GridsButtonsAndMarkerIndicatorFollowTheShownFrame)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "follow.m2v"));
    TMainWindow& w = *f.Window;
    TChapterPage& chapters = *Control<TChapterPage>(w, "ChapterTab");
    TSubtitlePage& subtitles = *Control<TSubtitlePage>(w, "SubtitleTab");
    QTableWidget& chapterGrid = *Control<QTableWidget>(chapters, "ChapterGrid");
    QTableWidget& subtitleGrid = *Control<QTableWidget>(subtitles, "SubtitleGrid");
    // After this and the loop below the clip has chapters at 0 and 24 and subtitles at 30 to 40
    // and 43 to 46; the expected values in the steps all follow from these.
    ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
    Click(Button(chapters, "btChapterAdd"));
    for (const auto& [first, last, text] : {std::tuple{30, 40, "One"}, std::tuple{43, 46, "Two"}}) {
        ASSERT_TRUE(w.Session->SetTimelinePosition(first).Ok);
        Click(Button(subtitles, "btSubtitleStart"));
        ASSERT_TRUE(w.Session->SetTimelinePosition(last).Ok);
        Click(Button(subtitles, "btSubtitleEnd"));
        QTest::keyClicks(Control<QPlainTextEdit>(subtitles, "Sub1Edit"), text);
        Click(Button(subtitles, "btSaveSubtitle"));
    }
    ASSERT_EQ(chapterGrid.rowCount(), 2);
    ASSERT_EQ(subtitleGrid.rowCount(), 2);

    TTransportRow& t = *Control<TTransportRow>(w, "MainButtonPanel");
    // One step is a frame to go to and the state expected there. Frame 45 is past the chapter at
    // 24 (row 1) and inside the second subtitle (row 1, indicator "2"). Frame 10 has no marker:
    // both grids stand on row 0, the indicator is hidden, and a subtitle may start.
    struct TStep {
        int64_t Frame;
        int ChapterRow, SubtitleRow;
        const char* RecNo;   // "" when no marker lies on the frame
        bool Start, GoToChapter, DeleteChapter;
    };
    // The steps jump back and forth, so the current rows must move up as well as down. At 0 and 24
    // the indicator shows the chapter's number; going to the chapter is off there because the
    // position already is on it, and deleting is off for the first chapter.
    for (const TStep s : {TStep{45, 1, 1, "2", false, true, true}, TStep{35, 1, 0, "1", false, true, true},
                          TStep{0, 0, 0, "1", false, false, false}, TStep{10, 0, 0, "", true, true, false},
                          TStep{24, 1, 0, "2", false, false, true}}) {
        ASSERT_TRUE(w.Session->SetTimelinePosition(s.Frame).Ok);
        EXPECT_EQ(chapterGrid.currentRow(), s.ChapterRow) << s.Frame;
        EXPECT_EQ(subtitleGrid.currentRow(), s.SubtitleRow) << s.Frame;
        // isHidden looks at the label's own flag, whatever page is showing. The right side is true
        // for an empty RecNo.
        EXPECT_EQ(Control<QLabel>(t, "MainRecNo")->isHidden(), !*s.RecNo) << s.Frame;
        if (*s.RecNo) {
            EXPECT_EQ(Control<QLabel>(t, "MainRecNo")->text(), s.RecNo) << s.Frame;
        }
        EXPECT_EQ(Button(subtitles, "btSubtitleStart")->isEnabled(), s.Start) << s.Frame;
        EXPECT_EQ(Button(chapters, "btGoToChapterPosition")->isEnabled(), s.GoToChapter) << s.Frame;
        EXPECT_EQ(Button(chapters, "btChapterDelete")->isEnabled(), s.DeleteChapter) << s.Frame;
        EXPECT_FALSE(Control<QLabel>(chapters, "ChapterImage")->pixmap().isNull())
            << "the current chapter's picture: " << s.Frame;
    }

    // While playing, the pages' buttons are off; Stop gives them back.
    Click(Button(w, "btPlay"));
    // Checked before the buttons, so that their being off is due to playback and not to a click
    // that did nothing.
    ASSERT_NE(w.Session->PlayMode(), TPlayMode::None);
    EXPECT_FALSE(Button(chapters, "btChapterDelete")->isEnabled());
    EXPECT_FALSE(Button(subtitles, "btDeleteCurrentSubtitle")->isEnabled());
    Click(Button(w, "btStop"));
    EXPECT_TRUE(Button(chapters, "btSaveChapterList")->isEnabled());
    EXPECT_TRUE(Button(subtitles, "btDeleteCurrentSubtitle")->isEnabled());
}

TEST(MainWindow, ADropAsksBeforeUnsavedWorkIsLostAndNoKeepsIt)
{
    // Unsaved work made by the pages' own buttons.
    struct TCase {
        const char* Name;
        // Make returns void because the ASSERT macros in the lambdas return without a value; the
        // loop wraps the call to notice their failure.
        std::function<void(TMainWindow&)> Make;
        std::function<int(TMainWindow&)> Rows;
    };
    // Each Rows counts just the work Make adds: the chapter grid has a row for frame 0 from the
    // start, so 1 is taken off, while the other two grids start empty. All three then give 1 after
    // Make and 0 after a new opening.
    const TCase cases[] = {
        {"a chapter",
         [](TMainWindow& w) {
             ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
             ASSERT_TRUE(Button(w, "btChapterAdd")->isEnabled());
             Click(Button(w, "btChapterAdd"));
         },
         [](TMainWindow& w) { return Control<QTableWidget>(w, "ChapterGrid")->rowCount() - 1; }},
        {"a subtitle",
         [](TMainWindow& w) {
             TSubtitlePage& page = *Control<TSubtitlePage>(w, "SubtitleTab");
             ASSERT_TRUE(w.Session->SetTimelinePosition(30).Ok);
             Click(Button(page, "btSubtitleStart"));
             ASSERT_TRUE(w.Session->SetTimelinePosition(40).Ok);
             Click(Button(page, "btSubtitleEnd"));
             QTest::keyClicks(Control<QPlainTextEdit>(page, "Sub1Edit"), "Keep me");
             ASSERT_TRUE(Button(page, "btSaveSubtitle")->isEnabled());
             Click(Button(page, "btSaveSubtitle"));
         },
         [](TMainWindow& w) { return Control<QTableWidget>(w, "SubtitleGrid")->rowCount(); }},
        {"a cut sequence",
         [](TMainWindow& w) {
             // The buttons are looked up within the Edits page; the cut runs from frame 12 to 24.
             TEditsPage& page = *Control<TEditsPage>(w, "EditsTab");
             ASSERT_TRUE(w.Session->SetTimelinePosition(12).Ok);
             ASSERT_TRUE(Button(page, "btEditStart")->isEnabled());
             Click(Button(page, "btEditStart"));
             ASSERT_TRUE(w.Session->SetTimelinePosition(24).Ok);
             Click(Button(page, "btEditEnd"));
             ASSERT_TRUE(Button(page, "btSaveEdit")->isEnabled());
             Click(Button(page, "btSaveEdit"));
         },
         [](TMainWindow& w) { return Control<QTableWidget>(w, "EditsGrid")->rowCount(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case, so that unsaved work from one cannot raise a question in the
        // next.
        TTestWindow f;
        ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "first.m2v"));
        TMainWindow& w = *f.Window;
        ASSERT_NO_FATAL_FAILURE(c.Make(w));
        ASSERT_EQ(c.Rows(w), 1);
        const std::string other = f.Dir.Path("other.m2v");
        fs::copy_file(Clip(), other);

        // Answered No: nothing changes.
        f.Prompt.Shown.clear();
        f.Prompt.Answer = false;
        QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
        ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {other}));
        // Answered No, the opening ends without its signal, so waiting for that alone would run
        // into the time limit. The wait ends at the question, or at an opening that should not
        // have happened, which the checks below then report.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Prompt.Shown.empty() || opened.count() > 0; }, 60000));
        EXPECT_EQ(f.Prompt.Shown, std::vector<std::string>{"ask: " + Msg("ProjErr5")});
        EXPECT_EQ(opened.count(), 0);
        EXPECT_EQ(w.Session->VideoName(), f.Dir.Path("first.m2v"));
        EXPECT_TRUE(w.Session->VideoOpen());
        EXPECT_EQ(c.Rows(w), 1);

        // Answered Yes: the dropped file replaces it. Cut points that went into no file are
        // asked about once more.
        f.Prompt.Shown.clear();
        f.Prompt.Answer = true;
        ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {other}));
        ASSERT_TRUE(opened.wait(60000));
        // The order matters as well: the question about the work being lost comes first, and for a
        // cut sequence the one about cut points follows.
        std::vector<std::string> asked{"ask: " + Msg("ProjErr5")};
        if (std::string(c.Name) == "a cut sequence")
            asked.push_back("ask: " + Msg("WarnUser7"));
        EXPECT_EQ(f.Prompt.Shown, asked);
        EXPECT_EQ(w.Session->VideoName(), other);
        EXPECT_EQ(c.Rows(w), 0);
    }
}

TEST(MainWindow, ADropDuringPlaybackStopsItAndTheNewVideoStandsStill)
{
    TTestWindow f;
    ASSERT_NO_FATAL_FAILURE(OpenClipByButton(f, "playing.m2v"));
    TMainWindow& w = *f.Window;
    const std::string next = f.Dir.Path("next.m2v");
    fs::copy_file(Clip(), next);
    ASSERT_TRUE(Button(w, "btPlay")->isEnabled());
    Click(Button(w, "btPlay"));
    ASSERT_EQ(w.Session->PlayMode(), TPlayMode::Normal);
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {next}));
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    EXPECT_EQ(w.Session->VideoName(), next);
    EXPECT_EQ(w.Session->PlayMode(), TPlayMode::None);
    // The new clip stands on frame 0, so neither the old position nor the running playback has
    // been carried over.
    EXPECT_EQ(w.Session->TimelinePosition(), 0);
    EXPECT_FALSE(Button(w, "btStop")->isEnabled());
    EXPECT_TRUE(Button(w, "btPlay")->isEnabled());
    // Playing changes no work, so the drop must go through without a question.
    EXPECT_TRUE(f.Prompt.Shown.empty());
}

TEST(MainWindow, AFailedOpeningKeepsItsReasonInTheLog)
{
    // Both ways of opening must leave the same log, so each runs in a window of its own with the
    // same damaged file.
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "by the Open button");
        TTestWindow f;
        ASSERT_TRUE(f.Activate());
        TMainWindow& w = *f.Window;
        const std::string bad = f.Dir.Path("damaged.m2v");
        {
            // A sequence header start code and then rubbish.
            std::ofstream out(bad, std::ios::binary);
            out << std::string("\x00\x00\x01\xB3", 4);
            for (int i = 0; i < 20000; ++i)
                out.put(static_cast<char>((i * 131) % 251));
        }
        QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
        if (dropped) {
            ASSERT_NO_FATAL_FAILURE(DropOnWindow(w, {bad}));
        } else {
            f.Prompt.Files = {{bad}};
            Click(Button(w, "btOpenAudioVideo"));
        }
        ASSERT_TRUE(opened.wait(60000));
        EXPECT_FALSE(w.Session->VideoOpen());
        // One header, from the new project the opening began, and the failure after it.
        const std::vector<std::string>& lines = Control<TLogPage>(w, "LogTab")->Lines();
        // Asserted before lines[0] is read, as indexing an empty vector is undefined.
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[0], "Framewright");
        // Exactly one such line: none would mean that the header was lost, two that it was written
        // again without the log being cleared.
        EXPECT_EQ(LogLinesWith(w, "Framewright Mode"), 1);
        EXPECT_EQ(LogLinesWith(w, Msg("ERR3")), 1);
    }
}

// Tests, the settings file and the language files find the controls by their object names: each
// control a person uses has one, and no two of the controls whose state is stored share one.
TEST(MainWindow, EveryControlHasANameAndEachStoredOneIsUnique)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    // Qt's own parts of a control (a tab bar's arrows, a spin box's line, a grid's corner) are
    // named by Qt or not at all.
    const auto insideQtControl = [&](const QWidget* c) {
        // The walk starts at the parent, so a control is judged by what contains it and not by
        // itself: a combo box counts, the line edit inside it does not. Controls on a tab page
        // still count, since the list names the tab bar and not the tab widget.
        for (const QWidget* p = c->parentWidget(); p && p != &w; p = p->parentWidget()) {
            if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
                qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p))
                return true;
        }
        return false;
    };
    QStringList unnamed;
    // operator[] starts a new name at 0, so the value ends as the number of stored controls
    // sharing that name.
    std::map<QString, int> stored;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                             qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QLineEdit*>(c) ||
                             qobject_cast<QTableWidget*>(c) || qobject_cast<QSlider*>(c) ||
                             qobject_cast<QTabWidget*>(c);
        // Names beginning with "qt_" are Qt's own, for parts that the walk through the parents
        // does not catch.
        if (!control || insideQtControl(c) || c->objectName().startsWith("qt_"))
            continue;
        // The missing names are gathered and reported together, each with its class and its
        // parent's name, as the control has no name to be found by.
        if (c->objectName().isEmpty())
            unnamed << QString("%1 in %2").arg(c->metaObject()->className(), c->parentWidget()->objectName());
        // Uniqueness is asked of check boxes, combo boxes and spin boxes alone; buttons and other
        // controls may share a name between pages.
        if (qobject_cast<QCheckBox*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QSpinBox*>(c))
            ++stored[c->objectName()];
    }
    EXPECT_TRUE(unnamed.isEmpty()) << S(unnamed.join(", "));
    for (const auto& [name, count] : stored)
        EXPECT_EQ(count, 1) << S(name);
}
