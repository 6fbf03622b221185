#include <gtest/gtest.h>

#include <algorithm>

#include "DvdVolumes.h"
#include "TestSupport.h"
#include "dvdplayer/DvdCommandText.h"
#include "dvdplayer/DvdDebugger.h"
#include "dvdplayer/DvdInterpreter.h"
#include "dvdplayer/DvdPlaybackEngine.h"
#include "dvdplayer/DvdScript.h"
#include "dvdplayer/DvdTraceCompare.h"
#include "dvdplayer/RegisterView.h"

using namespace fw::dvd;
using namespace fwtest;

namespace {

TDvdCommand Cmd(std::initializer_list<uint8_t> bytes)
{
    TDvdCommand c;
    std::copy(bytes.begin(), bytes.end(), c.Bytes.begin());
    return c;
}

TEST(DvdCommandText, EveryKindOfCommandInDvdauthorsWords)
{
    const struct {
        TDvdCommand Command;
        const char* Text;
    } cases[] = {
        // Set, with immediates and registers, every operation; a condition on it.
        {Cmd({0x71, 0x00, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00}), "g3 = 7;"},
        {Cmd({0x71, 0xA0, 0x01, 0x02, 0x00, 0x07, 0x00, 0x01}), "if (g1 == 1) g2 = 7;"},
        {Cmd({0x63, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}), "g4 = g4 + g0;"},
        {Cmd({0x74, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}), "g2 = g2 - 4;"},
        {Cmd({0x75, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00}), "g1 = g1 * 3;"},
        {Cmd({0x76, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}), "g1 = g1 / 2;"},
        {Cmd({0x77, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00}), "g1 = g1 % 4;"},
        {Cmd({0x78, 0x00, 0x00, 0x03, 0x00, 0x06, 0x00, 0x00}), "g3 = random(6);"},
        {Cmd({0x79, 0x00, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00}), "g5 = g5 & 4;"},
        {Cmd({0x7A, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00}), "g5 = g5 | 2;"},
        {Cmd({0x7B, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00}), "g5 = g5 ^ 1;"},
        {Cmd({0x62, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}), "swap(g1, g2);"},
        {Cmd({0x61, 0x00, 0x00, 0x01, 0x00, 0x87, 0x00, 0x00}), "g1 = s7;"},
        {Cmd({0x61, 0x00, 0x00, 0x02, 0x00, 0x88, 0x00, 0x00}), "g2 = button;"},
        {Cmd({0x71, 0x01, 0x00, 0x03, 0x00, 0x07, 0x00, 0x0D}), "g3 = 7; jump pgc tail;"},
        {Cmd({0x71, 0xA1, 0x01, 0x03, 0x00, 0x07, 0x00, 0x0D}), "if (g1 == 13) { g3 = 7; jump pgc tail; }"},
        // Compare operations, the bit test among them; goto, break, nop.
        {Cmd({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}), "goto l5;"},
        {Cmd({0x00, 0xB1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04}), "if (g1 != 1) goto l4;"},
        {Cmd({0x00, 0xC2, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}), "if (g2 >= 4) break;"},
        {Cmd({0x00, 0xD2, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}), "if (g2 > 4) break;"},
        {Cmd({0x00, 0xE2, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}), "if (g2 <= 4) break;"},
        {Cmd({0x00, 0xF2, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}), "if (g2 < 4) break;"},
        {Cmd({0x00, 0x91, 0x00, 0x01, 0x00, 0x04, 0x00, 0x02}), "if ((g1 & 4) != 0) goto l2;"},
        {Cmd({0x00, 0x31, 0x00, 0x01, 0x00, 0x02, 0x00, 0x06}), "if (g1 != g2) goto l6;"},
        {Cmd({0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03, 0x05}), "SetTmpPML(3); goto l5;"},
        {Cmd({0, 0, 0, 0, 0, 0, 0, 0}), "nop;"},
        // Links within the domain, with the button they highlight.
        {Cmd({0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), "jump next cell;"},
        {Cmd({0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01}), "button = 2048; jump cell top;"},
        {Cmd({0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}), "resume;"},
        {Cmd({0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}), "jump pgc 3;"},
        {Cmd({0x20, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), "jump chapter 2;"},
        {Cmd({0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), "jump program 2;"},
        {Cmd({0x20, 0xA7, 0x00, 0x01, 0x00, 0x03, 0x00, 0x02}), "if (g1 == 3) jump cell 2;"},
        // Jumps and calls to other domains.
        {Cmd({0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "exit;"},
        {Cmd({0x30, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}), "jump title 2;"},
        {Cmd({0x30, 0x22, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02}), "if (g1 == g2) jump title 2;"},
        {Cmd({0x30, 0x05, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}), "jump title 1 chapter 2;"},
        {Cmd({0x30, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "jump fpc;"},
        {Cmd({0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00}), "jump vmgm menu entry title;"},
        {Cmd({0x30, 0x06, 0x00, 0x01, 0x01, 0x83, 0x00, 0x00}), "jump titleset 1 menu entry root;"},
        {Cmd({0x30, 0x06, 0x00, 0x01, 0x00, 0xC0, 0x00, 0x00}), "jump vmgm menu 1;"},
        {Cmd({0x30, 0x08, 0x00, 0x01, 0x03, 0xC0, 0x00, 0x00}), "call vmgm menu 1 resume 3;"},
        {Cmd({0x30, 0x08, 0x00, 0x00, 0x00, 0x87, 0x00, 0x00}), "call menu entry ptt;"},
        {Cmd({0x30, 0x08, 0x00, 0x00, 0x02, 0x44, 0x00, 0x00}), "call vmgm menu entry subtitle resume 2;"},
        // System registers.
        {Cmd({0x56, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}), "button = 1024;"},
        {Cmd({0x46, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00}), "button = g3;"},
        {Cmd({0x56, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01}), "button = 2048; jump cell top;"},
        {Cmd({0x51, 0x00, 0x00, 0x81, 0xC1, 0x00, 0x00, 0x00}), "audio = 1; subtitle = 65;"},
        {Cmd({0x41, 0x00, 0x00, 0x00, 0x00, 0x82, 0x00, 0x00}), "angle = g2;"},
        {Cmd({0x52, 0x00, 0x00, 0x0A, 0x00, 0x03, 0x00, 0x00}), "s9 = 10; s10 = 3;"},
        {Cmd({0x53, 0x00, 0x00, 0x05, 0x00, 0x83, 0x00, 0x00}), "counter g3 = 5;"},
        {Cmd({0x53, 0x00, 0x00, 0x05, 0x00, 0x03, 0x00, 0x00}), "g3 = 5;"},
        // Set and compare with a link in one command.
        {Cmd({0x91, 0xA1, 0x00, 0x05, 0x00, 0x05, 0x00, 0x02}), "g1 = 5; if (g1 == 5) jump next cell;"},
        {Cmd({0xB1, 0xA2, 0x00, 0x04, 0x00, 0x03, 0x00, 0x0A}), "if (g2 == 3) { g2 = 4; jump next pgc; }"},
        {Cmd({0xD1, 0xA2, 0x00, 0x04, 0x00, 0x03, 0x00, 0x0A}), "if (g2 == 3) g2 = 4; jump next pgc;"},
        // What no player knows.
        {Cmd({0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "unknown command e0 00 00 00 00 00 00 00;"},
        {Cmd({0x20, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "unknown command 20 09 00 00 00 00 00 00;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandText(c.Command), c.Text) << CommandHex(c.Command);
}

TEST(DvdDebugger, TracesEachCommandWithItsWritesAndALinksButton)
{
    // The interpreter with a debugger, on hand-made commands: a swap writes two registers, a
    // link that highlights a button writes the button register as the navigator takes it.
    TDvdDebugger debugger;
    debugger.SetTracing(true);
    TDvdInterpreter vm;
    vm.SetDebugger(&debugger);
    TDvdRegisters regs;
    regs.Sprm[SprmButton] = 1 << ButtonShift;
    regs.Gprm[1] = 5;
    regs.Gprm[2] = 9;
    debugger.Enter(DomainVmgMenu, 0, 1, TCommandBlock::Pre, 1);
    TDvdLink link;
    const std::vector<TDvdCommand> commands = {Cmd({0x62, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}),
                                               Cmd({0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01})};
    EXPECT_EQ(vm.Run(commands, regs, 0, link), CommandsLinked);
    std::vector<std::string> lines;
    for (const TTraceEntry& e : debugger.Trace())
        lines.push_back(TraceLine(e));
    EXPECT_EQ(lines, (std::vector<std::string>{"vmgm menu 1 pre 1: swap(g1, g2);  -- g1 5 -> 9, g2 9 -> 5",
                                               "vmgm menu 1 pre 2: button = 2048; jump cell top;  -- button 1024 -> 2048"}));
    EXPECT_EQ(debugger.WriteCount(16 + SprmButton), 1);
}

TEST(DvdCommandText, RegisterNames)
{
    const struct {
        const char* Name;
        int Index;
    } cases[] = {{"g0", 0}, {"g15", 15}, {"s0", 16}, {"audio", 17}, {"s1", 17}, {"subtitle", 18}, {"angle", 19},
                 {"s7", 23}, {"button", 24}, {"s8", 24}, {"region", 36}, {"s23", 39},
                 {"g16", -1}, {"s24", -1}, {"s01", -1}, {"x", -1}, {"", -1}, {"s", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterIndex(c.Name), c.Index) << c.Name;
        if (c.Index >= 0 && c.Name[0] == 'g') {
            EXPECT_EQ(RegisterName(c.Index), c.Name);
        }
    }
    EXPECT_EQ(RegisterName(24), "button");
}

// A volume whose commands cover dvdauthor's statements: arithmetic and stream sets in first play;
// a condition with a block, a button set and a count in the VMG menu's pre; a button that jumps
// to the title set menu when g1 holds 15; a button jumping to a chapter; a post that exits.
std::string DebugVolume()
{
    return BuildVolume("debugger", R"(
 <vmgm>
  <fpc>g0 = 5; g1 = g0 * 3; g2 = g1 - 4; g3 = g1 / 2; g4 = g1 % 4; g5 = g0 &amp; 4; g6 = g0 | 2; g7 = g0 ^ 1; subtitle = 65; audio = 0; jump menu 1;</fpc>
  <menus>
   <video format="pal"/>
   <pgc entry="title">
    <pre>if (g8 == 0) { g8 = 1; button = 2048; } g9 = g9 + 1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">if (g1 == 15) jump titleset 1 menu entry root; jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <menus>
   <video format="pal"/>
   <pgc entry="root">
    <pre>g10 = 7;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 1 chapter 2;</button>
    <button name="b2">jump vmgm menu 1;</button>
   </pgc>
  </menus>
  <titles>
   <video format="pal"/>
   <audio lang="en"/>
   <pgc>
    <pre>g11 = 1;</pre>
    <vob file="@TITLE@" chapters="0,1,2"/>
    <post>if (g11 ge 1) exit; call vmgm menu 1;</post>
   </pgc>
  </titles>
 </titleset>)");
}

struct TRun {
    std::vector<std::string> Trace;    // TraceLine of every entry
    std::vector<std::string> Events;   // EventLine of every event but the time, and the presses
    TScriptEnd End = ScriptStopped;
    TDvdRegisters Regs;
    std::string Text() const
    {
        std::string s;
        for (const auto& l : Events)
            s += l + "\n";
        return s;
    }
};

// Runs presses on nav (opened here) into r, with its debugger's trace and the events kept; r
// goes on getting both after the run (the navigator keeps reporting into it).
void PlayDebugged(TDvdNavigator& nav, const std::string& volume, const std::string& keys, TRun& r)
{
    nav.Debugger().SetTraceSink([&r](const TTraceEntry& e) {
        r.Trace.push_back(TraceLine(e));
        r.Events.push_back(TraceLine(e));
    });
    const auto event = [&r](const TDvdEvent& e) {
        if (e.Kind != EventTime)
            r.Events.push_back(EventLine(e));
    };
    nav.SetEventSink(event);
    ASSERT_TRUE(nav.Open(volume)) << nav.Error();
    std::vector<TPress> presses;
    std::string error;
    ASSERT_TRUE(ParsePresses(keys, presses, error)) << error;
    {
        TDvdScript script(nav);
        script.SetEventObserver(event);
        script.SetPressObserver(
            [&r](const TPress& p, bool applied) { r.Events.push_back("press " + p.Text + (applied ? "" : " refused")); });
        r.End = script.Run(presses);
    }
    nav.SetEventSink(event);   // the script's sink ends with it
    r.Regs = nav.Registers();
}

// Whether want appears in lines in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want)
{
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines)
                all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "\"" << w << "\" not found in order in\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST(DvdDebugger, TraceListsTheXmlsCommandsInOrderWithTheirRegisterWrites)
{
    TDvdNavigator nav;
    TRun r;
    // Button 2 is highlighted by the menu's pre; g1 holds 15, so it goes to the title set menu,
    // whose button 1 jumps to chapter 2 of title 1; its post exits.
    PlayDebugged(nav, DebugVolume(), "activate,up,activate", r);
    EXPECT_EQ(r.End, ScriptStopped) << r.Text();
    // First play and the pre commands run as written (dvdauthor splits "g1 = g0 * 3" in two).
    const std::vector<std::string> firstPlay = {
        "fpc pre 1: g0 = 5;  -- g0 0 -> 5",
        "fpc pre 2: g1 = g0;  -- g1 0 -> 5",
        "fpc pre 3: g1 = g1 * 3;  -- g1 5 -> 15",
        "fpc pre 4: g2 = g1;  -- g2 0 -> 15",
        "fpc pre 5: g2 = g2 - 4;  -- g2 15 -> 11",
        "fpc pre 6: g3 = g1;  -- g3 0 -> 15",
        "fpc pre 7: g3 = g3 / 2;  -- g3 15 -> 7",
        "fpc pre 8: g4 = g1;  -- g4 0 -> 15",
        "fpc pre 9: g4 = g4 % 4;  -- g4 15 -> 3",
        "fpc pre 10: g5 = g0;  -- g5 0 -> 5",
        "fpc pre 11: g5 = g5 & 4;  -- g5 5 -> 4",
        "fpc pre 12: g6 = g0;  -- g6 0 -> 5",
        "fpc pre 13: g6 = g6 | 2;  -- g6 5 -> 7",
        "fpc pre 14: g7 = g0;  -- g7 0 -> 5",
        "fpc pre 15: g7 = g7 ^ 1;  -- g7 5 -> 4",
        "fpc pre 16: audio = 0; subtitle = 65;  -- audio 15 -> 0, subtitle 62 -> 65",
        "fpc pre 17: jump vmgm menu 1;",
        "vmgm menu 1 pre 1: if (g8 != 0) goto l4;",
        "vmgm menu 1 pre 2: g8 = 1;  -- g8 0 -> 1",
        "vmgm menu 1 pre 3: button = 2048;  -- button 1024 -> 2048",
        "vmgm menu 1 pre 4: g9 = g9 + 1;  -- g9 0 -> 1",
    };
    ASSERT_GE(r.Trace.size(), firstPlay.size()) << r.Text();
    EXPECT_EQ(std::vector<std::string>(r.Trace.begin(), r.Trace.begin() + std::ptrdiff_t(firstPlay.size())), firstPlay)
        << r.Text();
    // The buttons: dvdauthor runs a button's statements in the PGC's post, chosen by g15 (its own
    // register); between them the trace shows that dispatch.
    EXPECT_TRUE(InOrder(r.Trace, {
                                     "vmgm menu 1 button 2: g15 = 2; jump pgc tail;  -- g15 0 -> 2",
                                     "vmgm menu 1 post 1: g14 = g15;  -- g14 0 -> 2",
                                     "vmgm menu 1 post 5: if (g1 != 15) goto l7;",
                                     "vmgm menu 1 post 6: jump titleset 1 menu entry root;",
                                     "titleset 1 menu 1 pre 1: g10 = 7;  -- g10 0 -> 7",
                                     "titleset 1 menu 1 button 1: jump title 1 chapter 2;",
                                     "titleset 1 title pgc 1 pre 1: g11 = 1;  -- g11 0 -> 1",
                                     "titleset 1 title pgc 1 post 1: if (g11 < 1) goto l3;",
                                     "titleset 1 title pgc 1 post 2: exit;",
                                 }));
    // The title menu's "jump title 1" of button 2 never ran; nor did the call after the exit.
    EXPECT_EQ(std::count(r.Trace.begin(), r.Trace.end(), "vmgm menu 1 post 7: jump title 1;"), 0);
    EXPECT_EQ(r.Trace.back(), "titleset 1 title pgc 1 post 2: exit;");
    // A trace line comes when its command runs: between the events it causes.
    EXPECT_TRUE(InOrder(r.Events, {"press activate", "vmgm menu 1 button 2: g15 = 2; jump pgc tail;  -- g15 0 -> 2",
                                   "domain vts-menu", "press up", "press activate", "domain title", "chapter 2",
                                   "titleset 1 title pgc 1 post 2: exit;", "domain stop"}))
        << r.Text();
}

TEST(DvdDebugger, CountsEachRegistersWritesAndKeepsTheLastWriter)
{
    TDvdNavigator nav;
    nav.Debugger().SetTracing(true);
    TRun r;
    PlayDebugged(nav, MenuVolume(), "activate", r);
    const TDvdDebugger& d = nav.Debugger();
    EXPECT_EQ(d.Trace().size(), r.Trace.size());
    // g3 counts the menu's entries; g4 is written twice by the title's post; g5 never.
    EXPECT_EQ(d.WriteCount(3), 2);
    EXPECT_EQ(d.WriteCount(4), 2);
    EXPECT_EQ(d.WriteCount(5), 0);
    EXPECT_EQ(d.LastWriter(5), nullptr);
    ASSERT_NE(d.LastWriter(3), nullptr);
    EXPECT_EQ(TraceLine(*d.LastWriter(3)), "vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 1 -> 2");
    ASSERT_NE(d.LastWriter(4), nullptr);
    EXPECT_EQ(TraceLine(*d.LastWriter(4)), "titleset 1 title pgc 1 post 2: g4 = g4 + g0;  -- g4 7 -> 10");
    // The menu's count on the way back is the latest write of all.
    EXPECT_TRUE(d.WrittenLast(3));
    EXPECT_FALSE(d.WrittenLast(4));
    EXPECT_FALSE(d.WrittenLast(5));
    // A new volume starts the statistics again.
    nav.Open(MenuVolume());
    EXPECT_EQ(d.WriteCount(4), 0);
    EXPECT_EQ(d.WriteCount(3), 1);
}

TEST(DvdDebugger, TheRegisterViewMarksTheLastCommandsWriteAndUntouchedRows)
{
    // The view reads the registers after every step, as the window's timer does; between two
    // reads the title's post writes g4 twice and the menu's pre g3 once: g3 is the last written.
    TDvdNavigator nav;
    TRegisterView view;
    ASSERT_TRUE(nav.Open(MenuVolume()));
    view.Read(nav.Registers());
    std::vector<TPress> presses;
    std::string error;
    ASSERT_TRUE(ParsePresses("activate", presses, error));
    TDvdScript script(nav);
    script.SetStepObserver([&] {
        view.Read(nav.Registers());
        view.NoteWrites(nav.Debugger());
    });
    script.Run(presses);
    EXPECT_EQ(view.GprmMark(3), RegisterLastWritten);
    EXPECT_EQ(view.GprmMark(4), RegisterTouched);
    EXPECT_EQ(view.GprmMark(2), RegisterTouched);
    EXPECT_EQ(view.GprmMark(5), RegisterUntouched);
    // The navigator's own writes: the chapter number changed, the parental level never did.
    EXPECT_EQ(view.SprmMark(SprmChapter), RegisterTouched);
    EXPECT_EQ(view.SprmMark(SprmParentalLevel), RegisterUntouched);
}

TEST(DvdDebugger, EachKindOfBreakpointStopsWhereItShould)
{
    const struct {
        const char* Text;
        const char* Presses;
        const char* Place;       // where it stops
        const char* LastTrace;   // the last command run before it ("" none)
    } cases[] = {
        {"write", "", "fpc pre 1", "fpc pre 1: g0 = 3;  -- g0 0 -> 3"},
        {"write:g2", "activate", "titleset 1 title pgc 1 pre 2", "titleset 1 title pgc 1 pre 2: g2 = 7;  -- g2 0 -> 7"},
        {"write:g4", "activate", "titleset 1 title pgc 1 post 1", "titleset 1 title pgc 1 post 1: g4 = g2;  -- g4 0 -> 7"},
        {"write:button", "activate", "", ""},
        {"pgc", "", "fpc", ""},
        {"pgc:title:1", "activate", "titleset 1 title pgc 1", "vmgm menu 1 post 7: jump title 1;"},
        {"pgc:2", "down,activate", "titleset 1 title pgc 2", "vmgm menu 1 post 9: jump title 2;"},
        {"domain:vmgm", "", "vmgm menu 1", "fpc pre 2: jump vmgm menu 1;"},
        {"domain:title", "down,activate", "titleset 1 title pgc 2", "vmgm menu 1 post 9: jump title 2;"},
        {"block:post", "activate", "vmgm menu 1 post 1", "vmgm menu 1 button 1: g15 = 1; jump pgc tail;  -- g15 0 -> 1"},
        {"block:button", "down,activate", "vmgm menu 1 button 2", "vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 0 -> 1"},
        {"block", "", "fpc pre 1", ""},
        {"button", "activate", "vmgm menu 1 button 1", "vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 0 -> 1"},
        {"button:2", "down,activate", "vmgm menu 1 button 2", "vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 0 -> 1"},
        {"cell", "", "vmgm menu 1 cell 1", "vmgm menu 1 pre 1: g3 = g3 + 1;  -- g3 0 -> 1"},
        {"cell:2", "activate", "titleset 1 title pgc 1 cell 2", "titleset 1 title pgc 1 pre 5: nop;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TDvdNavigator nav;
        TBreakpoint b;
        std::string error;
        ASSERT_TRUE(ParseBreakpoint(c.Text, b, error)) << error;
        nav.Debugger().AddBreakpoint(b);
        TRun r;
        PlayDebugged(nav, MenuVolume(), c.Presses, r);
        if (std::string(c.Place).empty()) {
            // No command of this disc writes the button register: the run never stops.
            EXPECT_FALSE(nav.AtBreak()) << r.Text();
            continue;
        }
        EXPECT_EQ(r.End, ScriptBreak) << r.Text();
        ASSERT_TRUE(nav.AtBreak()) << r.Text();
        EXPECT_EQ(nav.Debugger().BreakReason(), std::string("breakpoint ") + c.Text);
        EXPECT_EQ(nav.Debugger().BreakPlace(), c.Place) << r.Text();
        EXPECT_EQ(r.Trace.empty() ? "" : r.Trace.back(), c.LastTrace) << r.Text();
        EXPECT_TRUE(InOrder(r.Events, {"break breakpoint " + std::string(c.Text) + " at " + c.Place})) << r.Text();
    }
}

TEST(DvdDebugger, StepsByCommandBlockCellAndPgcAndRunsOnToTheSameEnd)
{
    TRun plain;
    {
        TDvdNavigator nav;
        PlayDebugged(nav, MenuVolume(), "activate", plain);
    }
    ASSERT_EQ(plain.End, ScriptWaiting) << plain.Text();

    TDvdNavigator nav;
    TBreakpoint b;
    std::string error;
    ASSERT_TRUE(ParseBreakpoint("button:1", b, error));
    nav.Debugger().AddBreakpoint(b);
    TRun r;
    PlayDebugged(nav, MenuVolume(), "activate", r);
    ASSERT_TRUE(nav.AtBreak()) << r.Text();
    EXPECT_EQ(nav.Debugger().BreakPlace(), "vmgm menu 1 button 1");
    // At a break the navigator holds: no block plays, no remote press is taken.
    const int64_t clock = nav.ClockMs();
    EXPECT_EQ(nav.Step(), StepPaused);
    EXPECT_FALSE(nav.ActivateButton());
    EXPECT_FALSE(nav.PlayNextChapter());
    EXPECT_EQ(nav.ClockMs(), clock);

    const struct {
        TStepMode Mode;
        const char* Place;        // where it stops next
        size_t NewCommands;       // commands run on the way
    } steps[] = {
        {TStepMode::Command, "vmgm menu 1 post 1", 1},          // the button's command
        {TStepMode::Command, "vmgm menu 1 post 2", 1},
        {TStepMode::Block, "titleset 1 title pgc 1 pre 1", 4},  // the rest of the post, up to the title's pre
        {TStepMode::Cell, "titleset 1 title pgc 1 cell 1", 4},  // the pre, to its first cell
        {TStepMode::Cell, "titleset 1 title pgc 1 cell 2", 0},
        {TStepMode::Pgc, "vmgm menu 1", 3},                     // the post's three commands and the call
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Place);
        const size_t before = r.Trace.size();
        ASSERT_TRUE(nav.Continue(s.Mode));
        // Cells play only when the navigator steps on.
        while (!nav.AtBreak() && nav.Step() == StepPlayed) {
        }
        ASSERT_TRUE(nav.AtBreak());
        EXPECT_EQ(nav.Debugger().BreakReason(), "step");
        EXPECT_EQ(nav.Debugger().BreakPlace(), s.Place);
        EXPECT_EQ(r.Trace.size() - before, s.NewCommands);
    }
    // Running on ends where the run without a break ends, with the same commands run.
    ASSERT_TRUE(nav.Continue(TStepMode::Run));
    EXPECT_FALSE(nav.AtBreak());
    EXPECT_FALSE(nav.Continue(TStepMode::Run));   // not at a break
    while (nav.Step() == StepPlayed && nav.ButtonCount() == 0) {
    }
    EXPECT_EQ(r.Trace, plain.Trace);
    EXPECT_EQ(nav.Registers().Gprm, plain.Regs.Gprm);
    EXPECT_EQ(nav.Domain(), DomainVmgMenu);
}

TEST(DvdDebugger, RegistersSetByHandAtABreakChangeWhatFollows)
{
    TDvdNavigator nav;
    TBreakpoint b;
    std::string error;
    ASSERT_TRUE(ParseBreakpoint("write:g2", b, error));
    nav.Debugger().AddBreakpoint(b);
    // Not at a break yet: refused.
    EXPECT_FALSE(nav.SetRegister(2, 20));
    // The title's pre set g2 = 7; set it to 20 instead: its post adds g0 (3) into g4. The script
    // sets it with the set: press and runs on with continue.
    TRun r;
    PlayDebugged(nav, MenuVolume(), "activate,set:g2=20,set:button=2048,continue", r);
    EXPECT_EQ(r.End, ScriptWaiting) << r.Text();
    EXPECT_EQ(r.Regs.Gprm[4], 23);
    EXPECT_TRUE(InOrder(r.Trace, {"titleset 1 title pgc 1 pre 2: g2 = 7;  -- g2 0 -> 7",
                                  "titleset 1 title pgc 1 pre 2: g2 = 20;  (set by hand)  -- g2 7 -> 20",
                                  "titleset 1 title pgc 1 pre 2: button = 2048;  (set by hand)  -- button 1024 -> 2048",
                                  "titleset 1 title pgc 1 post 2: g4 = g4 + g0;  -- g4 20 -> 23"}))
        << r.Text();
    EXPECT_EQ(nav.Debugger().WriteCount(2), 2);
    EXPECT_EQ(nav.Debugger().WriteCount(16 + SprmButton), 1);
}

TEST(DvdDebugger, ThePlaybackEngineHoldsAtABreakWithOnlyStopOnTheRemote)
{
    TDvdPlaybackEngine engine;
    std::vector<std::string> breaks;
    engine.SetEventSink([&](const TPlayerEvent& e) {
        if (e.Kind == TPlayerEventKind::Break)
            breaks.push_back(e.Text);
    });
    TBreakpoint b;
    std::string error;
    ASSERT_TRUE(ParseBreakpoint("button:1", b, error));
    engine.Debugger().AddBreakpoint(b);
    ASSERT_TRUE(engine.Open(MenuVolume()));
    for (int i = 0; i < 50 && !engine.Remote().Buttons; ++i)
        engine.PlayFor(40);
    ASSERT_TRUE(engine.Remote().Buttons);
    ASSERT_TRUE(engine.Press(TRemoteKey::Activate));
    engine.PlayFor(40);
    ASSERT_TRUE(engine.Debugger().AtBreak());
    EXPECT_EQ(breaks, (std::vector<std::string>{"breakpoint button:1 at vmgm menu 1 button 1"}));
    // Held: the clock stands, and the remote offers Stop alone.
    const int64_t clock = engine.Navigator().ClockMs();
    engine.PlayFor(1000);
    EXPECT_EQ(engine.Navigator().ClockMs(), clock);
    TRemoteStates onlyStop;
    onlyStop.Stop = true;
    onlyStop.OpenVolume = engine.Remote().OpenVolume;
    onlyStop.OpenCompilation = engine.Remote().OpenCompilation;
    EXPECT_EQ(engine.Remote(), onlyStop);
    EXPECT_FALSE(engine.Press(TRemoteKey::Activate));
    EXPECT_FALSE(engine.SetRegister(GprmCount + 99, 1));
    EXPECT_TRUE(engine.SetRegister(5, 42));
    EXPECT_EQ(engine.RegisterValue(5), 42);
    // Running on: the title plays, with the remote back.
    EXPECT_TRUE(engine.DebugStep(TStepMode::Run));
    EXPECT_FALSE(engine.Debugger().AtBreak());
    engine.PlayFor(200);
    EXPECT_EQ(engine.Navigator().Domain(), DomainTitle);
    EXPECT_TRUE(engine.Remote().NextChapter);
    EXPECT_EQ(engine.Navigator().Registers().Gprm[5], 42);
    // Stop at a break ends it.
    EXPECT_TRUE(engine.DebugStep(TStepMode::Command));
    engine.PlayFor(4000);
    ASSERT_TRUE(engine.Debugger().AtBreak());
    EXPECT_TRUE(engine.Press(TRemoteKey::Stop));
    EXPECT_FALSE(engine.Debugger().AtBreak());
    EXPECT_FALSE(engine.DebugActive());
    // The next volume keeps the breakpoints; its trace starts afresh.
    engine.Debugger().SetTracing(true);
    ASSERT_TRUE(engine.Open(MenuVolume()));
    ASSERT_EQ(engine.Debugger().Breakpoints().size(), 1u);
    EXPECT_EQ(engine.Debugger().Breakpoints()[0].Text, "button:1");
    ASSERT_FALSE(engine.Debugger().Trace().empty());
    EXPECT_EQ(TraceLine(engine.Debugger().Trace()[0]), "fpc pre 1: g0 = 3;  -- g0 0 -> 3");
}

TEST(DvdDebugger, BreakpointsAsWritten)
{
    const struct {
        const char* Text;
        bool Good;
        TBreakKind Kind;
        int Register, Number;
        TDvdDomain Domain;
    } cases[] = {
        {"write", true, TBreakKind::Write, -1, 0, DomainStop},
        {"write:g3", true, TBreakKind::Write, 3, 0, DomainStop},
        {"write:button", true, TBreakKind::Write, 24, 0, DomainStop},
        {"write:s8", true, TBreakKind::Write, 24, 0, DomainStop},
        {"pgc", true, TBreakKind::Pgc, -1, 0, DomainStop},
        {"pgc:4", true, TBreakKind::Pgc, -1, 4, DomainStop},
        {"pgc:title", true, TBreakKind::Pgc, -1, 0, DomainTitle},
        {"pgc:vmgm:2", true, TBreakKind::Pgc, -1, 2, DomainVmgMenu},
        {"pgc:vts-menu:1", true, TBreakKind::Pgc, -1, 1, DomainVtsMenu},
        {"domain:fpc", true, TBreakKind::Domain, -1, 0, DomainFirstPlay},
        {"domain:menu", true, TBreakKind::Domain, -1, 0, DomainVtsMenu},
        {"block", true, TBreakKind::Block, -1, 0, DomainStop},
        {"block:cell", true, TBreakKind::Block, -1, 0, DomainStop},
        {"button", true, TBreakKind::Button, -1, 0, DomainStop},
        {"button:3", true, TBreakKind::Button, -1, 3, DomainStop},
        {"cell:2", true, TBreakKind::Cell, -1, 2, DomainStop},
        {"write:g16", false, TBreakKind::Write, -1, 0, DomainStop},
        {"write:g1:g2", false, TBreakKind::Write, -1, 0, DomainStop},
        {"pgc:0", false, TBreakKind::Pgc, -1, 0, DomainStop},
        {"pgc:title:x", false, TBreakKind::Pgc, -1, 0, DomainStop},
        {"domain", false, TBreakKind::Domain, -1, 0, DomainStop},
        {"domain:stop", false, TBreakKind::Domain, -1, 0, DomainStop},
        {"block:loop", false, TBreakKind::Block, -1, 0, DomainStop},
        {"button:-1", false, TBreakKind::Button, -1, 0, DomainStop},
        {"cell:", false, TBreakKind::Cell, -1, 0, DomainStop},
        {"jump", false, TBreakKind::Write, -1, 0, DomainStop},
        {"", false, TBreakKind::Write, -1, 0, DomainStop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TBreakpoint b;
        std::string error;
        EXPECT_EQ(ParseBreakpoint(c.Text, b, error), c.Good);
        if (!c.Good) {
            EXPECT_NE(error.find(std::string("unknown breakpoint \"") + c.Text + "\""), std::string::npos) << error;
            EXPECT_NE(error.find("write[:REG]"), std::string::npos);
            continue;
        }
        EXPECT_EQ(b.Kind, c.Kind);
        EXPECT_EQ(b.Register, c.Register);
        EXPECT_EQ(b.Number, c.Number);
        EXPECT_EQ(b.Domain, c.Domain);
        EXPECT_EQ(b.Text, c.Text);
    }
}

TEST(DvdTraceCompare, ShortestDifferenceInHunks)
{
    const std::vector<std::string> a = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const struct {
        std::vector<std::string> Newer;
        std::string Text;
    } cases[] = {
        {a, ""},
        // One line changed in the middle: three lines of context either side.
        {{"a", "b", "c", "d", "e", "X", "g", "h", "i", "j", "k"},
         "@@ line 3 of old, line 3 of new @@\n  c\n  d\n  e\n- f\n+ X\n  g\n  h\n  i\n"},
        // A line taken out at the start, one put in at the end: two hunks.
        {{"b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
         "@@ line 1 of old, line 1 of new @@\n- a\n  b\n  c\n  d\n"
         "@@ line 9 of old, line 8 of new @@\n  i\n  j\n  k\n+ l\n"},
        // Everything different.
        {{"x", "y"},
         "@@ line 1 of old, line 1 of new @@\n- a\n- b\n- c\n- d\n- e\n- f\n- g\n- h\n- i\n- j\n- k\n+ x\n+ y\n"},
        {{}, "@@ line 1 of old, the end of new @@\n- a\n- b\n- c\n- d\n- e\n- f\n- g\n- h\n- i\n- j\n- k\n"},
    };
    for (const auto& c : cases) {
        const std::vector<TDiffLine> diff = CompareLines(a, c.Newer);
        EXPECT_EQ(DiffText(diff, "old", "new"), c.Text);
        // Every line of both is in the difference once, in order.
        std::vector<std::string> older, newer;
        for (const TDiffLine& l : diff) {
            if (l.Kind != TDiffKind::Added)
                older.push_back(l.Text);
            if (l.Kind != TDiffKind::Removed)
                newer.push_back(l.Text);
        }
        EXPECT_EQ(older, a);
        EXPECT_EQ(newer, c.Newer);
    }
    // Two changes near each other share a hunk; the comment lines of a saved file do not count.
    const std::vector<std::string> b = {"a", "b", "c", "D", "e", "F", "g", "h", "i", "j", "k"};
    EXPECT_EQ(DiffText(CompareLines(a, b), "old", "new"),
              "@@ line 1 of old, line 1 of new @@\n  a\n  b\n  c\n- d\n+ D\n  e\n- f\n+ F\n  g\n  h\n  i\n");
    EXPECT_EQ(TraceFileLines("# header\r\na\r\nb\n# note\nc"), (std::vector<std::string>{"a", "b", "c"}));
}

} // namespace
