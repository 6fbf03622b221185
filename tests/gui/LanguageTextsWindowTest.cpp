// The window's words in every shipped language: each key the window asks a language file for is
// in every file shipped beside the program, and the English words of the main controls.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <set>

#include "FindControl.h"
#include "TestSupport.h"
#include "TestWindow.h"
#include "UserInput.h"
#include "app/LanguageFiles.h"
#include "core/IniFile.h"
#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"
#include "gui/main/MainWindow.h"

using namespace fw;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// Two seconds of PAL video, 50 frames at 25 per second. The tests that look at the pages open it
// first, so that pages whose tabs are disabled without a video can be visited as well.
std::string Clip()
{
    return MakeFixture("gui-clip.m2v", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -aspect 4:3 "
                                       "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f mpeg2video");
}

// The returned reference belongs to the window and is valid only as long as the window is.
QTabWidget& Pages(TMainWindow& w)
{
    return *Control<QTabWidget>(w, "PageControl");
}

// The language files shipped beside the program, by name ("German").
std::vector<std::string> ShippedLanguages()
{
    std::vector<std::string> names;
    // Without an error code this iterator throws if the folder cannot be opened, so a wrong folder
    // shows up as a failure and not as an empty list.
    for (const auto& e : fs::directory_iterator(FW_BIN_DIR)) {
        if (e.path().extension() == ".lng")
            names.push_back(e.path().stem().string());
    }
    // Sorted because directory order is unspecified; the languages are then visited in the same
    // order on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Chooses the language the way a user does. The selector sits on a page inside a page, so
// Preferences must be shown first, then the general options, before the item can be picked.
void ChooseLanguage(TMainWindow& w, const std::string& language)
{
    // A fatal assertion leaves only the function it is in. The wrapper checks for that after the
    // call and leaves this function too, and callers wrap ChooseLanguage in the same way so that a
    // failure ends the test.
    ASSERT_NO_FATAL_FAILURE(ShowPage(Pages(w), Control(w, "PreferencesTab")));
    ASSERT_NO_FATAL_FAILURE(ShowPage(*Control<QTabWidget>(w, "OptionsPageControl"), Control(w, "GeneralOptionsTab")));
    ASSERT_NO_FATAL_FAILURE(ChooseItem(*Control<QComboBox>(w, "InterfaceLanguageSelector"), Q(language)));
}

// Shows every page and every options page, as a person looking through the window does.
void VisitEveryPage(TMainWindow& w)
{
    QTabWidget& pages = Pages(w);
    for (int i = 0; i < pages.count(); ++i) {
        // A disabled tab cannot be opened by a user, so it is passed over.
        if (pages.isTabEnabled(i)) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(pages, pages.widget(i)));
        }
    }
    // The options pages lie inside Preferences, and the loop above ends on whichever page is last.
    // Preferences must be current again before its inner pages can be shown.
    ASSERT_NO_FATAL_FAILURE(ShowPage(pages, Control(w, "PreferencesTab")));
    auto& options = *Control<QTabWidget>(w, "OptionsPageControl");
    for (int i = 0; i < options.count(); ++i) {
        // Inner pages are left out by hiding their tabs, unlike the main pages, which are tested
        // for being enabled.
        if (options.isTabVisible(i)) {
            ASSERT_NO_FATAL_FAILURE(ShowPage(options, options.widget(i)));
        }
    }
}

} // namespace

// Works in two halves. The first collects keys from three sources: lookups recorded while a window
// is built and used in each language, the entries the window keeps for its controls, and the file
// dialogs' defaults. The second opens each shipped file and looks for each collected key, so a new
// text that was added to just some of the files fails here by name.
TEST(LanguageTexts, EveryKeyTheWindowAsksForIsInEveryShippedLanguageFile)
{
    TLanguageKeys asked;
    // Recording starts before the window exists, because texts can be asked for while it is being
    // built.
    RecordLanguageKeys(&asked);
    {
        // The inner block destroys the window while recording is still on, so the recorder is
        // switched off only when no window is left to ask for texts.
        TTestWindow f("[Developers]\r\nTranslator=1\r\n");
        ASSERT_TRUE(f.Activate());
        TMainWindow& w = *f.Window;
        const std::string video = f.Dir.Path("keys.m2v");
        fs::copy_file(Clip(), video);
        // The answer the open dialog will give: one selection holding one file. It has to be in
        // place before the button is clicked.
        f.Prompt.Files = {{video}};
        QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
        Click(Button(w, "btOpenAudioVideo"));
        // wait runs the event loop for up to 60 seconds and succeeds only on a signal that arrives
        // during the wait, so the opening must still be under way when the click returns.
        ASSERT_TRUE(opened.wait(60000));
        // The pages are visited again for each language, so that texts looked up when a page is
        // shown are recorded as well.
        for (const std::string& language : ShippedLanguages()) {
            ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
            ASSERT_NO_FATAL_FAILURE(VisitEveryPage(w));
        }
        // The window collects the texts of its controls; the file dialogs ask when they open.
        for (const auto& e : w.Texts().Entries()) {
            // A list has a section of its own, named after the common section and the list's key,
            // so it is recorded as that section with the key "Count". Other texts are plain keys
            // in the common section.
            if (e.IsList)
                asked.emplace(std::string(TLanguageTexts::Section) + "." + e.Key, "Count");
            else
                asked.emplace(TLanguageTexts::Section, e.Key);
        }
        for (const auto& [key, text] : DialogTextDefaults())
            asked.emplace(TLanguageTexts::Section, key);
    }
    // The recorder holds a pointer to the local collection and must let go of it before the test
    // ends.
    RecordLanguageKeys(nullptr);
    // With nothing collected the loops below would check nothing and the test would pass, so an
    // empty collection is a failure.
    ASSERT_FALSE(asked.empty());

    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        const TIniFile file(std::string(FW_BIN_DIR) + "/" + language + ".lng");
        // Stops at a file that cannot be read, instead of reporting each of its keys as absent.
        ASSERT_TRUE(file.Loaded());
        for (const auto& [section, key] : asked) {
            // The column titles of the grids and the items of lists are asked one by one; a list
            // is present when its section is.
            if (key == "Count")
                EXPECT_TRUE(file.SectionExists(section)) << "[" << section << "]";
            else
                EXPECT_TRUE(file.ValueExists(section, key)) << "[" << section << "] " << key;
        }
    }
}

// Opens a real question box in each language and reads the words on its buttons. The box is modal,
// so the reading and the answer come from a timer callback that runs while Confirm is waiting.
TEST(LanguageTexts, MessageBoxButtonsSpeakTheInterfaceLanguage)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    struct TCase {
        const char* Language;
        // The ampersand marks the keyboard shortcut and is part of the text the button returns, so
        // it is part of the comparison.
        QString Yes, No;
    };
    const TCase cases[] = {
        {"German", "&Ja", "&Nein"},
        {"French", "&Oui", "&Non"},
        {"Dutch", "&Ja", "&Nee"},
        {"English", "&Yes", "&No"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, c.Language));
        // The question the window asks, answered by a click on its No button.
        QString yes, no;
        // Must be scheduled before Confirm is called, since Confirm does not return until the box
        // is answered.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Leaves only the callback, not the test.
            ASSERT_NE(box, nullptr);
            // The words are copied out before the click, because the box is closing afterwards and
            // the comparison takes place after Confirm has returned.
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            Click(box->button(QMessageBox::No));
        });
        TQtPrompt prompt(&w);
        EXPECT_FALSE(prompt.Confirm("?"));
        EXPECT_EQ(S(yes), S(c.Yes));
        EXPECT_EQ(S(no), S(c.No));
    }
}

// The menu is not opened; its actions are found by object name and their texts compared with what
// the chosen language file says.
TEST(LanguageTexts, TheScrubBarMenuFollowsTheLanguage)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
        // The expected words are read from the file through a second, separate reader, so the
        // window's own texts are not compared with themselves.
        const TLanguageTexts lang(LanguageFileName(f.Dir.Root().string(), language));
        auto* menu = Control<QMenu>(w, "TrackbarMenu");
        for (const char* item : {"mnuGotoNearestIFrame", "mnuGotoFrame", "mnuGotoTime"}) {
            auto* action = menu->findChild<QAction*>(item);
            ASSERT_NE(action, nullptr) << item;
            // The empty default makes an absent key show up as an empty text, which the next check
            // rejects. Otherwise an absent caption and an empty menu item would count as equal.
            const std::string expected = lang.Text(std::string(item) + ".Caption", "");
            EXPECT_FALSE(expected.empty()) << item;
            EXPECT_EQ(S(action->text()), expected) << item;
        }
    }
}

// QtFilter turns pairs of name and patterns, separated by bars, into Qt's form. For "Chapter Lists
// (*.txt)|*.txt" the list in the name is dropped and the patterns are put in brackets, so
// "(*.txt)" appears once. Semicolons between patterns become spaces, and pairs are joined by ";;".
TEST(LanguageTexts, FileDialogFiltersShowEachPatternListOnce)
{
    const std::pair<const char*, const char*> cases[] = {
        {"JPEG Image File|*.jpg", "JPEG Image File (*.jpg)"},
        {"Chapter Lists (*.txt)|*.txt", "Chapter Lists (*.txt)"},
        {"Subtitle Files (*.srt)|*.srt", "Subtitle Files (*.srt)"},
        // The name's own list is replaced by the patterns that are matched.
        {"Video Files|*.mpv;*.m2v|MPEG Files (*.MPG; *.MPEG)|*.mpg;*.mpeg",
         "Video Files (*.mpv *.m2v);;MPEG Files (*.mpg *.mpeg)"},
    };
    for (const auto& [filter, shown] : cases)
        EXPECT_EQ(S(TQtPrompt::QtFilter(filter)), shown) << filter;
}

// The English words of the main controls, as a person reads them in the window: a caption
// (label, button, check box, group box or page tab), a hint, or a grid's column title.
TEST(LanguageTexts, TheMainControlsSayTheirOwnWordsInEnglish)
{
    TTestWindow f("[Developers]\r\nTranslator=1\r\n");
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    // A hint is read from the tool tip, whatever the control's type. Where a caption is read from
    // depends on the type, which the loop below finds out.
    enum class TWhat { Caption, Hint };
    struct TCase {
        const char* Control;
        TWhat What;
        const char* Words;
    };
    // No language is chosen in this test: English is what the window starts with. A control can
    // have two rows, one for its caption and one for its hint.
    const TCase cases[] = {
        {"btCaptionClose", TWhat::Hint, "Close"},
        {"btRollUpRollDown", TWhat::Hint, "Minimize"},
        {"btExit", TWhat::Hint, "Exit Application"},
        {"btOpenAudioVideo", TWhat::Hint, "Open Video and Associated Audio Files"},
        {"btOpenAudio", TWhat::Hint, "Force Re-Indexing"},
        {"btOpenProject", TWhat::Hint, "Open Existing Project"},
        {"btDeMux", TWhat::Hint, "DeMultiplex Program Stream to Audio and Video Elementary Files"},
        {"UseFixedFrameRate", TWhat::Caption, "Use Fixed Frame Rate:"},
        {"PromptOnError", TWhat::Caption, "Prompt On Error"},
        {"PromptOnError", TWhat::Hint, "Display an error message dialog if an error occurs"},
        {"InterfaceLanguageLabel", TWhat::Caption, "Language for Interface"},
        {"EditInTrimMode", TWhat::Caption, "Edit operates in \"Trim\" mode"},
        {"EditInTrimMode", TWhat::Hint, "If checked, remove marked portions. If unchecked, save marked portions."},
        {"CutInTimeOrder", TWhat::Caption, "Cut Scenes in strict chronological order"},
        {"CutInTimeOrder", TWhat::Hint,
         "If unchecked, you are allowed to change the order in which cut scenes will be saved"},
        {"OpenGOPForceEdit", TWhat::Caption, "Enable edit of Video Streams encoded with Open GOPs"},
        {"OpenPostEdit", TWhat::Caption, "Open edited file after it is created"},
        {"btEditStart", TWhat::Hint, "Mark Start (first frame)"},
        {"btEditEnd", TWhat::Hint, "Mark End (last frame)"},
        {"btSaveEdit", TWhat::Hint, "Save Changes"},
        {"btCancelEdit", TWhat::Hint, "Cancel Current Edit"},
        {"btDeleteEdit", TWhat::Hint, "Delete Current Cut"},
        {"btCutOrderUp", TWhat::Hint, "Move Up"},
        {"btCutOrderDown", TWhat::Hint, "Move Down"},
        {"btChapterAdd", TWhat::Hint, "Add Chapter Point"},
        {"btGoToPreviousChapter", TWhat::Hint, "Go to previous Chapter Position"},
        {"btGoToChapterPosition", TWhat::Hint, "Go to Chapter Position"},
        {"btGoToNextChapter", TWhat::Hint, "Go to next Chapter Position"},
        {"btChapterDelete", TWhat::Hint, "Delete Selected Chapter"},
        {"btImportChapterList", TWhat::Hint, "Import Chapter List"},
        {"btSaveChapterList", TWhat::Hint, "Save Chapter List File"},
        {"ChapterPointOnLastIFrame", TWhat::Caption, "Auto-Add Chapter Point on last I Frame"},
        {"SaveChapterImages", TWhat::Caption, "Save Chapter Images with Chapter List"},
        {"ChapterImageSizeLabel", TWhat::Caption, "Chapter Image Size:"},
        {"btSubtitleStart", TWhat::Hint, "Mark Start (first frame)"},
        {"btSubtitleEnd", TWhat::Hint, "Mark End (last frame)"},
        {"btEditSubtitle", TWhat::Hint, "Edit"},
        {"btAddEditSubtitleText", TWhat::Hint, "Add / Edit Text"},
        {"btSaveSubtitle", TWhat::Hint, "Save Changes"},
        {"btCancelCurrentSubtitle", TWhat::Hint, "Cancel Changes"},
        {"btDeleteCurrentSubtitle", TWhat::Hint, "Delete Current Subtitle"},
        {"btSubtitleLanguage1", TWhat::Hint, "Switch to First Language"},
        {"btSubtitleLanguage2", TWhat::Hint, "Switch to Second Language"},
        {"btSaveSubtitles", TWhat::Hint, "Save Subtitles"},
        {"btOpenSubtitles", TWhat::Hint, "Open Subtitle File"},
        {"Language1Label", TWhat::Caption, "Language 1:"},
        {"Language2Label", TWhat::Caption, "Language 2:"},
        {"DispSubt", TWhat::Caption, "Show subtitles during playback"},
        {"DispSubt", TWhat::Hint, "If checked, available subtitles (Language 1) will be displayed during playback"},
        {"JacketSaveOptionLabel", TWhat::Caption, "Either:"},
        {"PalAndNTSC", TWhat::Caption, "Create both PAL and NTSC Jacket Images"},
        {"btSaveLogFile", TWhat::Hint, "Save Log File"},
    };
    for (const TCase& c : cases) {
        QWidget* control = Control(w, c.Control);
        ASSERT_NE(control, nullptr) << c.Control;
        // Stays empty when a caption is asked of a control that is none of the types below. No row
        // expects empty words, so that ends in a failure and not in a silent pass.
        QString shown;
        if (c.What == TWhat::Hint)
            shown = control->toolTip();
        else if (auto* label = qobject_cast<QLabel*>(control))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            shown = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            shown = group->title();
        EXPECT_EQ(S(shown), c.Words) << c.Control;
    }

    struct TColumns {
        const char* Grid;
        std::vector<const char*> Titles;   // "" for a column the words do not name
    };
    const TColumns grids[] = {
        {"ChapterGrid", {"", "Frame Position", "Time-Code"}},
        {"SubtitleGrid",
         {"", "Start Frame", "End Frame", "Subtitle Text for Language 1 (Max 60 characters)",
          "Subtitle Text for Language 2 (Max 60 characters)"}},
        {"EditsGrid", {"Start Frame", "Start Time", "End Frame", "End Time", "Cut Frames", "Cut Time"}},
    };
    for (const TColumns& g : grids) {
        auto* grid = Control<QTableWidget>(w, g.Grid);
        for (size_t i = 0; i < g.Titles.size(); ++i) {
            // An empty title marks a column whose header is not checked, such as the first column
            // of the chapter and subtitle grids.
            if (*g.Titles[i])
                EXPECT_EQ(S(grid->horizontalHeaderItem(static_cast<int>(i))->text()), g.Titles[i]) << g.Grid << " " << i;
        }
    }
    auto* jacket = Control<QComboBox>(w, "JacketSaveOption");
    // The combo box must have exactly these two items, so an added save option has to be entered
    // here as well.
    ASSERT_EQ(jacket->count(), 2);
    EXPECT_EQ(S(jacket->itemText(0)), "Save as sized bitmaps");
    EXPECT_EQ(S(jacket->itemText(1)), "Save as encoded images - MPEG-PS");
    // The file dialogs' words.
    const std::pair<const char*, const char*> dialogs[] = {
        {"SavePictureDialog.Filter", "JPEG Image File|*.jpg"},
        {"ImportChapterListDialog.Filter", "Chapter Lists (*.txt)|*.txt"},
        {"SaveChapterListDialog.Title", "Save Chapter List to"},
        {"SaveChapterListDialog.Filter", "Chapter Lists|*.txt"},
        {"SaveSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt"},
        {"OpenSubtitlesDialog.Filter", "Subtitle Files (*.srt)|*.srt"},
        {"SaveLogFileDialog.Title", "Save Log File to:"},
        {"SaveLogFileDialog.Filter", "Log Files (RTF)|*.rtf"},
        {"SaveElementaryFilesDialog.Title", "Save Elementary Files to"},
        {"SaveElementaryFilesDialog.Filter", "Elementary Files|*.m?v"},
        {"OpenProjectDialog.Title", "Open Existing Project"},
        {"SaveProjectDialog.Title", "Save Project As"},
    };
    // The words are asked for directly by key, so no file dialog has to be opened.
    for (const auto& [key, words] : dialogs)
        EXPECT_EQ(DialogText(key), words) << key;
}

// No caption, option or list item is cut off, in any language: every label, check box and
// button shown is as wide as its text needs, and every item of a drop-down list fits its field.
TEST(LanguageTexts, NoTextIsCutOffInAnyLanguage)
{
    TTestWindow f("[Developers]\r\nTranslator=1\r\n");
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    const std::string video = f.Dir.Path("fit.m2v");
    fs::copy_file(Clip(), video);
    f.Prompt.Files = {{video}};
    QSignalSpy opened(&w, &TMainWindow::OpeningFinished);
    Click(Button(w, "btOpenAudioVideo"));
    ASSERT_TRUE(opened.wait(60000));
    // Checks what is visible at the moment of the call, so the caller must show a page and let it
    // be laid out first. Language, page and control name go into each message, because one run
    // covers all pages in all languages.
    const auto checkShown = [&](const std::string& language, const QString& page) {
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // Controls on pages that are not current count as invisible and are left for the turn
            // of their own page. Names beginning with "qt_" belong to parts that Qt makes inside
            // its own widgets.
            if (!c->isVisible() || c->objectName().startsWith("qt_"))
                continue;
            const std::string where = language + " " + S(page) + " " + S(c->objectName());
            if (auto* label = qobject_cast<QLabel*>(c)) {
                // Wrapped text may continue on the next line, so its width proves nothing, and a
                // label with a picture has no text to measure.
                if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
                    continue;
                EXPECT_GE(label->width(), label->sizeHint().width()) << where << ": " << S(label->text());
            } else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) {
                // Check boxes and radio buttons are also QAbstractButtons, so this branch must
                // come before the general one. Their size hint counts the indicator beside the
                // text, which measuring the text alone would miss.
                auto* box = static_cast<QAbstractButton*>(c);
                EXPECT_GE(box->width(), box->sizeHint().width()) << where << ": " << S(box->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(c); button && !button->text().isEmpty()) {
                // A glyph or a word on a button: the text itself within the button's face.
                QString text = button->text();
                // The shortcut mark is not drawn as a character: "&Ja" takes up the width of "Ja".
                text.remove('&');
                // Two pixels of the button's width are kept free of text.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(text), button->width() - 2) << where << ": " << S(text);
            } else if (auto* grid = qobject_cast<QTableWidget*>(c)) {
                // Each column title, wrapped within its column, fits the header.
                QHeaderView* header = grid->horizontalHeader();
                if (!header->isVisible())
                    continue;
                // A header can draw the titles of selected columns in bold, which is usually
                // wider, so the titles are measured in bold.
                QFont bold = header->font();
                bold.setBold(true);
                const QFontMetrics titles(bold);
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                for (int col = 0; col < grid->columnCount(); ++col) {
                    // A column without a header item has no title to read, and the next line would
                    // use a null pointer.
                    if (grid->isColumnHidden(col) || !grid->horizontalHeaderItem(col))
                        continue;
                    const QString title = grid->horizontalHeaderItem(col)->text();
                    // The margin is taken off on both sides: a section of 100 pixels with a margin
                    // of 4 leaves 92 for the title.
                    const int inside = header->sectionSize(col) - 2 * margin;
                    // The height of 1000 is just ample room, so the result tells how tall the
                    // wrapped title really becomes. Wrapping happens between words, so a single
                    // word wider than the column still makes the box wider than the space inside.
                    const QRect box =
                        titles.boundingRect(QRect(0, 0, inside, 1000), Qt::AlignCenter | Qt::TextWordWrap, title);
                    EXPECT_LE(box.width(), inside) << where << ": " << S(title);
                    // Catches a title that wraps into more lines than the header has room for.
                    EXPECT_LE(box.height(), header->height()) << where << ": " << S(title);
                }
            } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                // Asks the style for the part of the box that shows the text, without the arrow
                // button and the frame.
                const int field =
                    combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
                // All items are measured, not just the current one, since any of them can be the
                // one shown in the field.
                for (int i = 0; i < combo->count(); ++i) {
                    EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field)
                        << where << ": " << S(combo->itemText(i));
                }
            }
        }
    };
    for (const std::string& language : ShippedLanguages()) {
        ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, language));
        QTabWidget& pages = Pages(w);
        for (int i = 0; i < pages.count(); ++i) {
            // Unlike VisitEveryPage, this loop has to stop at each page to measure it, so it walks
            // the tabs itself.
            if (!pages.isTabEnabled(i))
                continue;
            ASSERT_NO_FATAL_FAILURE(ShowPage(pages, pages.widget(i)));
            // Lets pending layout and resize events run after the page change. Without it the
            // widths measured could be those from before the new texts were laid out.
            QCoreApplication::processEvents();
            checkShown(language, pages.tabText(i));
        }
        // The inner tabs are measured in a second pass, because their controls are visible only
        // while Preferences is the current main page.
        ASSERT_NO_FATAL_FAILURE(ShowPage(pages, Control(w, "PreferencesTab")));
        auto& options = *Control<QTabWidget>(w, "OptionsPageControl");
        for (int i = 0; i < options.count(); ++i) {
            if (!options.isTabVisible(i))
                continue;
            ASSERT_NO_FATAL_FAILURE(ShowPage(options, options.widget(i)));
            QCoreApplication::processEvents();
            checkShown(language, options.tabText(i));
        }
    }
}

// The logo shown before a video is open carries its line in the interface language: the picture
// differs from one language to the next and comes back when the language does.
TEST(LanguageTexts, TheLogoLineFollowsTheLanguage)
{
    TTestWindow f;
    ASSERT_TRUE(f.Activate());
    TMainWindow& w = *f.Window;
    auto* logo = Control<QLabel>(w, "Logo");
    // Kept as an image before the language changes, so that the later pictures can be compared
    // with it pixel by pixel.
    const QImage english = logo->pixmap().toImage();
    // Two null images are equal, so without a real picture the last comparison would prove
    // nothing.
    ASSERT_FALSE(english.isNull());
    ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, "German"));
    EXPECT_NE(logo->pixmap().toImage(), english);
    ASSERT_NO_FATAL_FAILURE(ChooseLanguage(w, "English"));
    // An exact match shows that the picture is made afresh for the language and keeps no trace of
    // the German line.
    EXPECT_EQ(logo->pixmap().toImage(), english);
}

// A settings file keeps the language by its name and by its place in the list offered. When the
// two disagree (written before the list changed), the name wins, and stays after the next save.
TEST(LanguageTexts, TheLanguageNamedInTheSettingsWinsOverAStoredPlace)
{
    TTestWindow f("[Settings]\r\nInterfaceLanguageSelector.Text=German\r\nInterfaceLanguageSelector.ItemIndex=0\r\n");
    ASSERT_TRUE(f.Activate());
    // The stored place is 0 and the stored name is German; the selector must show the name.
    EXPECT_EQ(S(Control<QComboBox>(*f.Window, "InterfaceLanguageSelector")->currentText()), "German");
    // The selector alone could be right while the words were still in another language, so a
    // translated label is checked as well.
    EXPECT_EQ(S(Control<QLabel>(*f.Window, "InterfaceLanguageLabel")->text()), "Sprache der Oberfläche");
    f.Window->close();   // the settings are written as the window closes
    // Read back from the file only after the window has closed, since nothing has been written
    // before that.
    fw::TIniFile saved(f.Dir.Path("framewright.ini"));
    // The empty default cannot be mistaken for the expected name, so an entry that was not written
    // fails too.
    EXPECT_EQ(saved.ReadString("Settings", "InterfaceLanguageSelector.Text", ""), "German");
}
