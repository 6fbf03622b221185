// The trace view on the offscreen platform, driving a navigator that plays a dvdauthor-made
// volume: breakpoints typed and added, steps, a register set by hand and running on, all by
// clicks and keys; its texts in the languages; and in the player window, beside the register
// view, on the player's engine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

#include "../FindControl.h"
#include "../UserInput.h"
#include "DvdVolumes.h"
#include "TestSupport.h"
#include "app/LanguageFiles.h"
#include "dvdplayer/DvdScript.h"
#include "gui/dvd/DvdPlayerWindow.h"
#include "gui/dvd/DvdRegisterForm.h"
#include "gui/dvd/DvdTraceForm.h"
#include "PlayerTestApp.h"

namespace {

using namespace fw;
using namespace fwtest;

QPushButton* Push(const QWidget& w, const char* name)
{
    return fwtest::Control<QPushButton>(w, name);
}

QString Label(const QWidget& w)
{
    return fwtest::Control<QLabel>(w, "BreakLabel")->text();
}

QString LastLine(const QWidget& w)
{
    auto* list = fwtest::Control<QListWidget>(w, "TraceList");
    return list->count() ? list->item(list->count() - 1)->text() : QString();
}

// Plays the navigator on with presses, as the player's clock would.
void Play(dvd::TDvdNavigator& nav, const char* keys)
{
    std::vector<dvd::TPress> presses;
    std::string error;
    ASSERT_TRUE(dvd::ParsePresses(keys, presses, error)) << error;
    dvd::TDvdScript script(nav);
    script.Run(presses);
    nav.SetEventSink({});
}

TEST(DvdTraceForm, BreakpointStepRegisterAndRunByClicks)
{
    App();
    dvd::TDvdNavigator nav;
    TDvdTraceForm form;
    form.SetControl(&nav);
    form.show();
    // Nothing plays: nothing to step.
    EXPECT_FALSE(Push(form, "btStepCommand")->isEnabled());
    EXPECT_EQ(Label(form), "");
    ASSERT_TRUE(nav.Open(MenuVolume()));
    form.Refresh();
    EXPECT_TRUE(Push(form, "btStepCommand")->isEnabled());
    EXPECT_FALSE(Push(form, "btSetRegister")->isEnabled());
    EXPECT_EQ(Label(form), "Running");
    // First play and the menu's pre are in the list already.
    EXPECT_EQ(fwtest::Control<QListWidget>(form, "TraceList")->item(0)->text(), "fpc pre 1: g0 = 3;  -- g0 0 -> 3");

    auto* edit = fwtest::Control<QLineEdit>(form, "BreakpointEdit");
    auto* breakpoints = fwtest::Control<QListWidget>(form, "BreakpointList");
    TypeOver(*edit, "write:g99");
    Click(Push(form, "btAddBreakpoint"));
    EXPECT_EQ(Label(form), "Unknown breakpoint \"write:g99\"");
    EXPECT_EQ(edit->text(), "write:g99");   // kept to correct
    EXPECT_EQ(breakpoints->count(), 0);
    TypeOver(*edit, "write:g2");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(breakpoints->count(), 1);
    EXPECT_EQ(breakpoints->item(0)->text(), "write:g2");
    EXPECT_TRUE(edit->text().isEmpty());

    // Title 1's pre writes g2: the view shows where it stopped and what ran last.
    Play(nav, "activate");
    form.Refresh();
    EXPECT_EQ(Label(form), "Breakpoint write:g2 at titleset 1 title pgc 1 pre 2");
    EXPECT_EQ(LastLine(form), "titleset 1 title pgc 1 pre 2: g2 = 7;  -- g2 0 -> 7");
    EXPECT_TRUE(Push(form, "btSetRegister")->isEnabled());

    Click(Push(form, "btStepCommand"));
    EXPECT_EQ(Label(form), "Stopped after a step at titleset 1 title pgc 1 pre 3");
    // The register's value now is where the set starts from.
    auto* value = fwtest::Control<QSpinBox>(form, "RegisterValue");
    ChooseItem(*fwtest::Control<QComboBox>(form, "RegisterCombo"), "g2");
    EXPECT_EQ(value->value(), 7);
    TypeOver(*value, "20");
    Click(Push(form, "btSetRegister"));
    EXPECT_EQ(LastLine(form), "titleset 1 title pgc 1 pre 3: g2 = 20;  (set by hand)  -- g2 7 -> 20");
    EXPECT_TRUE(fwtest::Control<QListWidget>(form, "TraceList")->item(fwtest::Control<QListWidget>(form, "TraceList")->count() - 1)->font().italic());

    Click(Push(form, "btRun"));
    EXPECT_EQ(Label(form), "Running");
    EXPECT_FALSE(Push(form, "btSetRegister")->isEnabled());
    Play(nav, "");
    EXPECT_EQ(nav.Registers().Gprm[4], 23);   // the post added g0 to the 20 set by hand

    // A step asked for while the disc runs stops at the next command: the menu's button.
    Click(Push(form, "btStepCommand"));
    Play(nav, "activate");
    form.Refresh();
    EXPECT_EQ(Label(form), "Stopped after a step at vmgm menu 1 button 1");

    breakpoints->setCurrentRow(0);
    Click(Push(form, "btRemoveBreakpoint"));
    EXPECT_EQ(breakpoints->count(), 0);
    EXPECT_TRUE(nav.Debugger().Breakpoints().empty());
    Click(Push(form, "btClearTrace"));
    EXPECT_EQ(fwtest::Control<QListWidget>(form, "TraceList")->count(), 0);
}

TEST(DvdRegisterForm, MarksUntouchedRowsAndTheLastWrittenWithItsWriter)
{
    App();
    dvd::TDvdNavigator nav;
    TDvdRegisterForm form;
    form.SetSource([&]() -> std::optional<dvd::TDvdRegisters> { return nav.Registers(); });
    form.SetDebugger([&]() -> const dvd::TDvdDebugger* { return &nav.Debugger(); });
    ASSERT_TRUE(nav.Open(MenuVolume()));
    form.show();
    // The view reads as the window's timer does: after every VOBU played.
    std::vector<dvd::TPress> presses;
    std::string error;
    ASSERT_TRUE(dvd::ParsePresses("activate", presses, error));
    {
        dvd::TDvdScript script(nav);
        script.SetStepObserver([&] { form.ReadAllRegisters(); });
        script.Run(presses);
    }
    auto* gprm = fwtest::Control<QTableWidget>(form, "GPRMList");
    auto* sprm = fwtest::Control<QTableWidget>(form, "SPRMList");
    const QColor text = form.palette().color(QPalette::Text);
    const QColor grey = form.palette().color(QPalette::Disabled, QPalette::Text);
    // g3, counted by the menu's pre on the way back, is the last written: bold in its colour.
    QTableWidgetItem* g3 = gprm->item(3, 2);
    EXPECT_TRUE(g3->font().bold());
    EXPECT_NE(g3->foreground().color(), text);
    EXPECT_NE(g3->foreground().color(), grey);
    EXPECT_EQ(gprm->item(4, 2)->foreground().color(), text);
    EXPECT_FALSE(gprm->item(4, 2)->font().bold());
    EXPECT_EQ(gprm->item(5, 1)->foreground().color(), grey);
    EXPECT_EQ(sprm->item(dvd::SprmParentalLevel, 2)->foreground().color(), grey);
    EXPECT_EQ(sprm->item(dvd::SprmChapter, 2)->foreground().color(), text);
    EXPECT_EQ(gprm->item(4, 2)->toolTip(),
              "Written 2 times by commands, last by: titleset 1 title pgc 1 post 2: g4 = g4 + g0;  -- g4 7 -> 10");
    EXPECT_TRUE(gprm->item(5, 2)->toolTip().isEmpty());
    // A new volume: every row untouched again.
    form.ResetRegisterView();
    ASSERT_TRUE(nav.Open(MenuVolume()));
    form.ReadAllRegisters();
    EXPECT_EQ(gprm->item(4, 2)->foreground().color(), grey);
}

TEST(DvdTraceForm, InThePlayerBreaksAMenuButtonStepsIntoTheTitleAndRunsOn)
{
    App();
    TDvdPlayerWindow w;
    w.show();
    ASSERT_TRUE(w.OpenDVDVolume(QString::fromStdString(MenuVolume() + "/VIDEO_TS/VIDEO_TS.IFO")));
    w.PlayFor(1500);
    QTest::keyClick(&w, Qt::Key_F2);
    QTest::keyClick(&w, Qt::Key_F4);
    auto* trace = fwtest::Control<TDvdTraceForm>(w, "TraceForm");
    ASSERT_TRUE(trace->isVisible());
    EXPECT_FALSE(Button(w, "btShowTrace")->isEnabled());
    // Below the player, as far as the screen lets it.
    EXPECT_EQ(trace->frameGeometry().left(), w.frameGeometry().left());
    EXPECT_GT(trace->frameGeometry().top(), w.frameGeometry().top());
    EXPECT_LE(trace->geometry().bottom(), w.screen()->availableGeometry().bottom());
    EXPECT_EQ(fwtest::Control<QListWidget>(*trace, "TraceList")->item(0)->text(), "fpc pre 1: g0 = 3;  -- g0 0 -> 3");

    auto* edit = fwtest::Control<QLineEdit>(*trace, "BreakpointEdit");
    TypeOver(*edit, "button");
    QTest::keyClick(edit, Qt::Key_Return);
    // The menu's first button, activated from the remote: the player stops before its command,
    // the picture holds, and of the remote only Stop is left.
    Click(Button(w, "btDVDCursorActivate"));
    w.PlayFor(200);
    EXPECT_EQ(Label(*trace), "Breakpoint button at vmgm menu 1 button 1");
    EXPECT_EQ(w.Navigator().Domain(), dvd::DomainVmgMenu);
    EXPECT_FALSE(Button(w, "btDVDCursorActivate")->isEnabled());
    EXPECT_FALSE(Button(w, "btDVDNextChapter")->isEnabled());
    EXPECT_TRUE(Button(w, "btDVDStop")->isEnabled());

    // To the next PGC: the button's command and the post run; the title is entered before its pre.
    Click(Push(*trace, "btStepPgc"));
    w.PlayFor(200);
    EXPECT_EQ(Label(*trace), "Stopped after a step at titleset 1 title pgc 1");
    EXPECT_EQ(LastLine(*trace), "vmgm menu 1 post 7: jump title 1;");
    // The register view marks what the last command wrote: g1 = 1 of the post.
    auto* gprm = fwtest::Control<QTableWidget>(w, "GPRMList");
    EXPECT_TRUE(gprm->item(1, 2)->font().bold());
    EXPECT_EQ(gprm->item(1, 2)->text(), "0x0001   (1)");

    Click(Push(*trace, "btRun"));
    w.PlayFor(1000);
    EXPECT_EQ(Label(*trace), "Running");
    EXPECT_EQ(w.Navigator().Domain(), dvd::DomainTitle);
    EXPECT_TRUE(Button(w, "btDVDNextChapter")->isEnabled());
    EXPECT_TRUE(w.Navigator().Registers().Gprm[2] == 7);
    EXPECT_TRUE(gprm->item(2, 2)->font().bold());   // the title's pre wrote g2 last

    // Rolled up, the view goes with the others and comes back.
    Click(Button(w, "btRollUpRollDown"));
    EXPECT_FALSE(trace->isVisible());
    Click(Button(w, "btRollUpRollDown"));
    EXPECT_TRUE(trace->isVisible());
}

TEST(DvdTraceForm, TextsOfTheThreeLanguages)
{
    App();
    const struct {
        const char* File;
        const char* Caption;
        const char* Step;
        const char* Add;
        const char* Running;
    } cases[] = {
        {"English.lng", "Navigation Trace", "Step", "Add Breakpoint", "Running"},
        {"German.lng", "Navigationsprotokoll", "Schritt", "Haltepunkt hinzufügen", "Läuft"},
        {"French.lng", "Trace de navigation", "Pas à pas", "Ajouter un point d'arrêt", "En cours"},
        {"Dutch.lng", "Navigatiespoor", "Stap", "Breekpunt toevoegen", "Bezig"},
        {"Missing.lng", "Navigation Trace", "Step", "Add Breakpoint", "Running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        dvd::TDvdNavigator nav;
        ASSERT_TRUE(nav.Open(MenuVolume()));
        TDvdTraceForm form;
        form.SetControl(&nav);
        form.ApplyTexts(TLanguageTexts(std::string(FW_BIN_DIR) + "/" + c.File, "DVDTrace"));
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(Push(form, "btStepCommand")->text(), QString::fromUtf8(c.Step));
        EXPECT_EQ(Push(form, "btAddBreakpoint")->text(), QString::fromUtf8(c.Add));
        EXPECT_EQ(Label(form), QString::fromUtf8(c.Running));
        // Every button has a caption and a hint in the file's language.
        for (QPushButton* b : form.findChildren<QPushButton*>()) {
            EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
        }
    }
}

} // namespace
