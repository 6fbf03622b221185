#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DvdVolumes.h"
#include "DvdnavPeer.h"
#include "TestSupport.h"
#include "dvdplayer/DvdInterpreter.h"
#include "dvdplayer/DvdScript.h"

using namespace fw::dvd;
using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// The command interpreter on hand-made commands.

TDvdCommand Cmd(std::initializer_list<uint8_t> bytes)
{
    TDvdCommand c;
    std::copy(bytes.begin(), bytes.end(), c.Bytes.begin());
    return c;
}

TEST(DvdInterpreter, SetCompareAndGotoInstructions)
{
    TDvdRegisters r;
    TDvdInterpreter vm;
    TDvdLink link;
    const std::vector<TDvdCommand> program = {
        Cmd({0x71, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00}),  // 1: g0 = 5
        Cmd({0x71, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00}),  // 2: g1 = 3
        Cmd({0x63, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}),  // 3: g0 += g1
        Cmd({0x71, 0xA0, 0x00, 0x02, 0x00, 0x01, 0x00, 0x08}),  // 4: if (g0 == 8) g2 = 1
        Cmd({0x71, 0xA0, 0x00, 0x03, 0x00, 0x01, 0x00, 0x05}),  // 5: if (g0 == 5) g3 = 1
        Cmd({0x62, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}),  // 6: swap g0, g1
        Cmd({0x71, 0x00, 0x00, 0x07, 0x00, 0x02, 0x00, 0x00}),  // 7: g7 = 2
        Cmd({0x74, 0x00, 0x00, 0x07, 0x00, 0x05, 0x00, 0x00}),  // 8: g7 -= 5 (stops at 0)
        Cmd({0x71, 0x00, 0x00, 0x08, 0x01, 0x2C, 0x00, 0x00}),  // 9: g8 = 300
        Cmd({0x75, 0x00, 0x00, 0x08, 0x01, 0x2C, 0x00, 0x00}),  // 10: g8 *= 300 (stops at 65535)
        Cmd({0x71, 0x00, 0x00, 0x09, 0x00, 0x07, 0x00, 0x00}),  // 11: g9 = 7
        Cmd({0x76, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}),  // 12: g9 /= 0 -> 65535
        Cmd({0x78, 0x00, 0x00, 0x06, 0x00, 0x06, 0x00, 0x00}),  // 13: g6 = random 1..6
        Cmd({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}),  // 14: goto 16
        Cmd({0x71, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00}),  // 15: g10 = 1 (skipped)
        Cmd({0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),  // 16: break
        Cmd({0x71, 0x00, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x00}),  // 17: g11 = 1 (after the break)
    };
    ASSERT_EQ(vm.Run(program, r, 0, link), CommandsDone);
    EXPECT_EQ(r.Gprm[0], 3);
    EXPECT_EQ(r.Gprm[1], 8);
    EXPECT_EQ(r.Gprm[2], 1);
    EXPECT_EQ(r.Gprm[3], 0);
    EXPECT_EQ(r.Gprm[7], 0);
    EXPECT_EQ(r.Gprm[8], 0xFFFF);
    EXPECT_EQ(r.Gprm[9], 0xFFFF);
    EXPECT_GE(r.Gprm[6], 1);
    EXPECT_LE(r.Gprm[6], 6);
    EXPECT_EQ(r.Gprm[10], 0);
    EXPECT_EQ(r.Gprm[11], 0);
}

TEST(DvdInterpreter, ArithmeticStopsAtTheRegistersBounds)
{
    // A register holds 0 to 65535; a result outside stops at the bound it passed, also where
    // the product of two registers does not fit in 32 bits.
    struct TCase {
        const char* Name;
        uint16_t Start;
        uint8_t Op;       // the set operation with an immediate operand
        uint16_t Operand;
        uint16_t Expected;
    } cases[] = {
        {"mul beyond 16 bits", 300, 0x75, 300, 0xFFFF},
        {"mul beyond 32 bits", 0xFFFF, 0x75, 58082, 0xFFFF},
        {"mul of the largest", 0xFFFF, 0x75, 0xFFFF, 0xFFFF},
        {"mul by 0", 0xFFFF, 0x75, 0, 0},
        {"add beyond 16 bits", 0xFFFF, 0x73, 0xFFFF, 0xFFFF},
        {"sub below 0", 2, 0x74, 0xFFFF, 0},
        {"div by 0", 7, 0x76, 0, 0xFFFF},
        {"mod by 0", 7, 0x77, 0, 0xFFFF},
        {"div", 0xFFFF, 0x76, 2, 0x7FFF},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDvdRegisters r;
        TDvdInterpreter vm;
        TDvdLink link;
        const std::vector<TDvdCommand> program = {
            Cmd({0x71, 0x00, 0x00, 0x03, uint8_t(c.Start >> 8), uint8_t(c.Start), 0x00, 0x00}),
            Cmd({c.Op, 0x00, 0x00, 0x03, uint8_t(c.Operand >> 8), uint8_t(c.Operand), 0x00, 0x00}),
        };
        ASSERT_EQ(vm.Run(program, r, 0, link), CommandsDone);
        EXPECT_EQ(r.Gprm[3], c.Expected);
    }
}

TEST(DvdInterpreter, SystemSetsCounterModeAndLinks)
{
    TDvdRegisters r;
    TDvdInterpreter vm;
    TDvdLink link;
    // g5 = 10 in counter mode at 1 s on the clock; 3 s later it reads 13.
    ASSERT_EQ(vm.RunOne(Cmd({0x53, 0x00, 0x00, 0x0A, 0x00, 0x85, 0x00, 0x00}), r, 1000, link), CommandsDone);
    EXPECT_EQ(r.ReadGprm(5, 4000), 13);
    EXPECT_TRUE(r.Counter[5]);
    // Highlighted button 2, navigation timer 30 s to PGC 4, audio stream 1.
    vm.RunOne(Cmd({0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}), r, 0, link);
    vm.RunOne(Cmd({0x52, 0x00, 0x00, 0x1E, 0x00, 0x04, 0x00, 0x00}), r, 0, link);
    vm.RunOne(Cmd({0x51, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00}), r, 0, link);
    EXPECT_EQ(r.Sprm[SprmButton], 0x0800);
    EXPECT_EQ(r.Sprm[SprmNavTimer], 30);
    EXPECT_EQ(r.Sprm[SprmTimerPgc], 4);
    EXPECT_EQ(r.Sprm[SprmAudio], 1);

    struct { TDvdCommand Command; TLinkKind Kind; int Data1; } links[] = {
        {Cmd({0x30, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}), JumpTitle, 2},
        {Cmd({0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}), LinkPgcNumber, 3},
        {Cmd({0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}), LinkResume, 0},
        {Cmd({0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00}), JumpVmgMenu, 2},
        {Cmd({0x30, 0x08, 0x00, 0x00, 0x01, 0x87, 0x00, 0x00}), CallVtsMenu, 7},
        {Cmd({0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), JumpExit, 0},
    };
    for (const auto& l : links) {
        EXPECT_EQ(vm.RunOne(l.Command, r, 0, link), CommandsLinked) << CommandHex(l.Command);
        EXPECT_EQ(link.Kind, l.Kind) << CommandHex(l.Command);
        EXPECT_EQ(link.Data1, l.Data1) << CommandHex(l.Command);
    }
    EXPECT_EQ(link.Kind, JumpExit);
    // A link whose condition fails is no link: if (g0 == 9) jump title 2, with g0 = 0.
    EXPECT_EQ(vm.RunOne(Cmd({0x30, 0x22, 0x00, 0x00, 0x00, 0x02, 0x00, 0x81}), r, 0, link), CommandsDone);
}

TEST(DvdInterpreter, LoopsAndUnknownCommandsFailWithAMessage)
{
    TDvdRegisters r;
    TDvdInterpreter vm;
    TDvdLink link;
    EXPECT_EQ(vm.Run({Cmd({0x00, 0x01, 0, 0, 0, 0, 0, 0x01})}, r, 0, link), CommandsFailed);
    EXPECT_NE(vm.Error().find("loop"), std::string::npos);
    EXPECT_EQ(vm.Run({Cmd({0xE0, 0, 0, 0, 0, 0, 0, 0})}, r, 0, link), CommandsFailed);
    EXPECT_NE(vm.Error().find("unknown command e0 00"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The navigator on volumes made by dvdauthor.

struct TRunResult {
    std::vector<std::string> Lines;     // event lines and "press ..." lines
    TScriptEnd End = ScriptStopped;
    TDvdRegisters Regs;
    std::string Error;
    TDvdDomain Domain = DomainStop;
    int Title = 0, Chapter = 0, Button = 0, Buttons = 0, Audio = -1, Subpicture = -1;
    TUopMask Uops = 0;
    int64_t Clock = 0;
    THmsf TitleLength;
    int Pgc = 0;                        // the PGC playing, in its domain

    bool Has(const std::string& line) const { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); }
    // Index of the first line equal to line at or after from; -1 when none.
    int Find(const std::string& line, int from = 0) const
    {
        for (int i = from; i < int(Lines.size()); ++i)
            if (Lines[i] == line)
                return i;
        return -1;
    }
};

TRunResult Play(const std::string& volume, const std::string& keys, const std::string& until = "", int64_t limitMs = 0)
{
    TRunResult out;
    TDvdNavigator nav;
    std::vector<TPress> presses;
    std::string error;
    EXPECT_TRUE(ParsePresses(keys, presses, error)) << error;
    nav.SetEventSink([&](const TDvdEvent& e) { out.Lines.push_back(EventLine(e)); });
    if (!nav.Open(volume)) {
        out.Error = nav.Error();
        return out;
    }
    TDvdScript script(nav);
    script.SetUntil(until);
    if (limitMs > 0)
        script.SetLimit(limitMs);
    script.SetEventObserver([&](const TDvdEvent& e) {
        if (e.Kind != EventTime)
            out.Lines.push_back(EventLine(e));
    });
    script.SetPressObserver([&](const TPress& p, bool applied) {
        out.Lines.push_back("press " + p.Text + (applied ? "" : " refused"));   // a refused press has both lines
    });
    out.End = script.Run(presses);
    out.Regs = nav.Registers();
    out.Pgc = nav.CurrentPgcNumber();
    out.Error = nav.Error();
    out.Domain = nav.Domain();
    out.Title = nav.Title();
    out.Chapter = nav.Chapter();
    out.Button = nav.ButtonCount() ? nav.Button() : 0;
    out.Buttons = nav.ButtonCount();
    out.Audio = nav.AudioStream();
    out.Subpicture = nav.SubpictureStream();
    out.Uops = nav.ProhibitedOps();
    out.Clock = nav.ClockMs();
    out.TitleLength = nav.TitleLength();
    return out;
}

std::string Dump(const TRunResult& r)
{
    std::string s;
    for (const auto& l : r.Lines)
        s += l + "\n";
    return s + "error: " + r.Error;
}

// A copy of a built volume in dir that the test may change.
std::string CopyOf(const std::string& built, const TTempDir& dir)
{
    const std::string volume = dir.Path("vol");
    CopyVolume(built, volume);
    return volume;
}

// Calls patch with the bytes of the file and the offset of each NAV pack's PCI data (a block
// with private stream 2, substream 0 at 0x26), then writes the bytes back. Returns the packs.
int PatchNavPackets(const std::string& vob, const std::function<void(std::string&, size_t pci)>& patch)
{
    std::string bytes;
    {
        std::ifstream in(vob, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int packs = 0;
    for (size_t block = 0; block + 2048 <= bytes.size(); block += 2048) {
        if (bytes.compare(block + 0x26, 4, std::string("\0\0\1\xBF", 4)) != 0 || bytes[block + 0x2C] != 0)
            continue;
        patch(bytes, block + 0x2D);
        ++packs;
    }
    std::ofstream(vob, std::ios::binary | std::ios::trunc) << bytes;
    return packs;
}

// Big-endian values in the bytes of an IFO file, and where its PGCs start.
class TIfoFile {
public:
    explicit TIfoFile(const std::string& path) : F(path, std::ios::in | std::ios::out | std::ios::binary) {}
    bool Good() const { return F.good(); }
    uint32_t Read(std::streamoff at, int bytes)
    {
        uint8_t b[4] = {};
        F.seekg(at);
        F.read(reinterpret_cast<char*>(b), bytes);
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | b[i];
        return v;
    }
    void Write(std::streamoff at, uint32_t value, int bytes)
    {
        F.seekp(at);
        for (int i = bytes - 1; i >= 0; --i)
            F.put(char(value >> (8 * i)));
    }
    void Write(std::streamoff at, const TDvdCommand& c)
    {
        F.seekp(at);
        F.write(reinterpret_cast<const char*>(c.Bytes.data()), 8);
    }
    // Title PGC n of a title set IFO (the VTS_PGCIT sector is at 0xCC).
    std::streamoff TitlePgc(int n)
    {
        const std::streamoff table = std::streamoff(Read(0xCC, 4)) * 2048;
        return table + Read(table + 8 * n + 4, 4);
    }
    // PGC n of the first menu language unit of VIDEO_TS.IFO (the VMGM_PGCI_UT sector is at 0xC8).
    std::streamoff VmgMenuPgc(int n)
    {
        const std::streamoff units = std::streamoff(Read(0xC8, 4)) * 2048;
        const std::streamoff unit = units + Read(units + 8 + 4, 4);
        return unit + Read(unit + 8 * n + 4, 4);
    }

private:
    std::fstream F;
};

// Applies patch to the IFO file name of the volume and to its backup.
void PatchIfo(const std::string& volume, const std::string& name, const std::function<void(TIfoFile&)>& patch)
{
    for (const char* ext : {".IFO", ".BUP"}) {
        TIfoFile f(volume + "/VIDEO_TS/" + name + ext);
        ASSERT_TRUE(f.Good()) << name << ext;
        patch(f);
    }
}

// Offsets within a PGC.
enum TPgcField : int { PgcUops = 0x08, PgcGoUp = 0xA0, PgcCommandTable = 0xE4 };

TEST(DvdNavigator, FirstPlayMenuButtonsAndTitleCommandsSetTheRegisters)
{
    const std::string volume = MenuVolume();
    // Nothing pressed: first play sets g0 and stops at the VMG menu, whose pre counts in g3.
    TRunResult idle = Play(volume, "");
    EXPECT_EQ(idle.End, ScriptWaiting) << Dump(idle);
    EXPECT_EQ(idle.Domain, DomainVmgMenu);
    ASSERT_GE(idle.Lines.size(), 2u);
    EXPECT_EQ(idle.Lines[0], "domain first-play");
    EXPECT_EQ(idle.Lines[1], "audio -1");
    EXPECT_TRUE(idle.Has("domain vmg-menu"));
    EXPECT_TRUE(idle.Has("button 1 of 2"));
    EXPECT_EQ(idle.Regs.Gprm[0], 3);
    EXPECT_EQ(idle.Regs.Gprm[3], 1);

    // Button 1: title 1 through its three chapters; its pre sees g1 = 1; its post adds and calls
    // the VMG menu, whose pre counts again.
    TRunResult one = Play(volume, "activate");
    EXPECT_EQ(one.End, ScriptWaiting) << Dump(one);
    const int title = one.Find("title 1 chapters 3 length 0:00:03;00");
    ASSERT_GE(title, 0) << Dump(one);
    const int c1 = one.Find("chapter 1", title), c2 = one.Find("chapter 2", title), c3 = one.Find("chapter 3", title);
    EXPECT_TRUE(c1 > title && c2 > c1 && c3 > c2) << Dump(one);
    EXPECT_GT(one.Find("domain vmg-menu", c3), c3) << Dump(one);
    EXPECT_TRUE(one.Has("audio 0 English"));
    EXPECT_EQ(one.Regs.Gprm[1], 1);
    EXPECT_EQ(one.Regs.Gprm[2], 7);
    EXPECT_EQ(one.Regs.Gprm[3], 2);
    EXPECT_EQ(one.Regs.Gprm[4], 10);
    EXPECT_EQ(one.Regs.Sprm[SprmTitle], 1);
    EXPECT_GE(one.Clock, 3000);

    // Button 2 by cursor: title 2, where the pre of title 1 never ran (g2 stays 0).
    TRunResult two = Play(volume, "down,activate");
    EXPECT_TRUE(two.Has("button 2 of 2")) << Dump(two);
    EXPECT_TRUE(two.Has("title 2 chapters 1 length 0:00:03;00")) << Dump(two);
    EXPECT_EQ(two.Regs.Gprm[1], 2);
    EXPECT_EQ(two.Regs.Gprm[2], 0);
    EXPECT_EQ(two.Regs.Sprm[SprmTitle], 2);
}

TEST(DvdNavigator, HandsEveryBlockOfEachCellWithItsTiming)
{
    TDvdNavigator nav;
    std::vector<TDvdCellInfo> cells;
    std::vector<int64_t> blocks;   // per cell
    std::vector<std::string> bytes;
    int navPacks = 0;
    nav.SetBlockSinks([&](const TDvdCellInfo& c) { cells.push_back(c), blocks.push_back(0), bytes.emplace_back(); },
                      [&](const uint8_t* data, int count) {
                          ASSERT_FALSE(blocks.empty());
                          blocks.back() += count;
                          bytes.back().append(reinterpret_cast<const char*>(data), size_t(count) * DvdBlockSize);
                          for (int i = 0; i < count; ++i) {
                              TDvdNavPacket p;
                              navPacks += TDvdVolume::ParseNavPacket(data + size_t(i) * DvdBlockSize, p) ? 1 : 0;
                          }
                      });
    ASSERT_TRUE(nav.Open(MenuVolume()));
    TDvdScript script(nav);
    std::vector<TPress> presses;
    std::string error;
    ASSERT_TRUE(ParsePresses("activate", presses, error));
    script.SetUntil("domain:vmg-menu");
    script.Run(presses);
    // The menu's cell (left at its first VOBU), title 1's cells from the start of the PGC on,
    // then the menu's cell again.
    ASSERT_GE(cells.size(), 3u);
    EXPECT_FALSE(cells.front().Space.Titles);
    EXPECT_EQ(cells.front().StillSeconds, -1);
    EXPECT_FALSE(cells.back().Space.Titles);
    int64_t titleMs = 0;
    // The blocks are the file's, in its order, across the reads that fetched them (the menu's VOB
    // between the title's).
    std::string titleVob;
    {
        std::ifstream in(MenuVolume() + "/VIDEO_TS/VTS_01_1.VOB", std::ios::binary);
        titleVob.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (size_t i = 1; i + 1 < cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(cells[i].Cell));
        EXPECT_TRUE(cells[i].Space.Titles);
        EXPECT_EQ(cells[i].Space.TitleSet, 1);
        EXPECT_EQ(cells[i].StartMs, titleMs);
        EXPECT_EQ(blocks[i], int64_t(cells[i].LastSector) - cells[i].FirstSector + 1);
        EXPECT_TRUE(bytes[i] == titleVob.substr(size_t(cells[i].FirstSector) * DvdBlockSize, bytes[i].size()));
        titleMs += cells[i].DurationMs;
    }
    EXPECT_GT(titleVob.size(), size_t(TDvdVolume::ReadAheadBlocks) * DvdBlockSize);   // more than one window
    EXPECT_EQ(titleMs, 3000);
    EXPECT_GE(navPacks, 6);   // a VOBU each half second
}

TEST(DvdNavigator, TimedStillsOfCellAndPgcPassOnTheClock)
{
    TRunResult r = Play(MenuVolume(), "down,activate");
    const int title = r.Find("domain title");
    const int cellStill = r.Find("still-on 3", title);
    const int off1 = r.Find("still-off", cellStill);
    const int pgcStill = r.Find("still-on 2", off1);
    const int off2 = r.Find("still-off", pgcStill);
    ASSERT_TRUE(title >= 0 && cellStill > title && off1 > cellStill && pgcStill > off1 && off2 > pgcStill) << Dump(r);
    EXPECT_GT(r.Find("domain vmg-menu", off2), off2);
    // Three seconds of video and five of stills (the menu before adds a little).
    EXPECT_GE(r.Clock, 8000);
    EXPECT_LT(r.Clock, 11000);
}

TEST(DvdNavigator, ChaptersSkipAndMenuCallResumes)
{
    const std::string volume = MenuVolume();
    TRunResult skip = Play(volume, "activate,next,next,prev", "chapter:2");
    EXPECT_EQ(skip.End, ScriptUntil) << Dump(skip);
    TRunResult skip2 = Play(volume, "activate,next,next", "chapter:3");
    EXPECT_EQ(skip2.End, ScriptUntil) << Dump(skip2);
    EXPECT_LT(skip2.Clock, 2000) << Dump(skip2);
    EXPECT_EQ(skip2.TitleLength.Seconds, 3);

    // In chapter 2 the root menu of the title set; its first button resumes title 1 where it
    // was, without its pre commands again.
    TRunResult r = Play(volume, "activate,wait:1.2,menu,activate");
    const int menu = r.Find("domain vts-menu");
    ASSERT_GE(menu, 0) << Dump(r);
    const int back = r.Find("domain title", menu);
    ASSERT_GT(back, menu) << Dump(r);
    EXPECT_EQ(r.Find("chapter 1", back), -1) << Dump(r);
    EXPECT_GT(r.Find("chapter 2", back), back) << Dump(r);
    EXPECT_GT(r.Find("chapter 3", back), back) << Dump(r);
    EXPECT_EQ(r.Regs.Gprm[4], 10);
    // The title played once in full: about three seconds of it, not a restart.
    EXPECT_LT(r.Clock, 3000 + 600 + 1000 + 1500) << Dump(r);

    // Resume with nothing to resume is refused.
    TRunResult none = Play(volume, "resume");
    EXPECT_TRUE(none.Has("press resume refused")) << Dump(none);
}

TEST(DvdNavigator, CellCommandsRunAfterTheirCellsStill)
{
    // No first play and no menus: the player starts title 1, two cells each a chapter, the first
    // setting g5, the second (after a still of 2 s) setting g6 from the register g5 holds then.
    const std::string volume = BuildVolume("cells", R"(
 <vmgm/>
 <titleset>
  <titles>
   <video format="pal"/>
   <pgc>
    <vob file="@TITLE@"><cell start="0" end="1" chapter="1">g5=5;</cell><cell start="1" chapter="1" pause="2">g6=g5;</cell></vob>
   </pgc>
  </titles>
 </titleset>)");
    TRunResult r = Play(volume, "");
    EXPECT_EQ(r.End, ScriptStopped) << Dump(r);
    EXPECT_TRUE(r.Error.empty()) << Dump(r);
    const int c2 = r.Find("chapter 2");
    const int still = r.Find("still-on 2", c2);
    EXPECT_TRUE(c2 > r.Find("chapter 1") && still > c2 && r.Find("still-off", still) > still) << Dump(r);
    EXPECT_EQ(r.Regs.Gprm[5], 5);
    EXPECT_EQ(r.Regs.Gprm[6], 5);
    EXPECT_EQ(r.Lines.back(), "stop");
    TDvdnavPeer peer;
    ASSERT_TRUE(peer.Run(volume, ""));
    EXPECT_EQ(peer.State().Domain, "stop");
}

TEST(DvdNavigator, OpensTheFolderItsVideoTsFolderTheIfoOrAnImage)
{
    const std::string volume = MenuVolume();
    TTempDir dir;
    const std::string iso = dir.Path("disc.iso");
    int status = 0;
    const std::string out = fwtest::Run("genisoimage -quiet -dvd-video -V DISC -o " + Quote(iso) + " " + Quote(volume) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    for (const std::string& path : {volume, volume + "/VIDEO_TS", volume + "/VIDEO_TS/VIDEO_TS.IFO", iso}) {
        TDvdNavigator nav;
        EXPECT_TRUE(nav.Open(path)) << path << ": " << nav.Error();
        EXPECT_EQ(nav.Domain(), DomainVmgMenu) << path;
    }
    TRunResult fromImage = Play(iso, "activate");
    EXPECT_TRUE(fromImage.Has("chapter 3")) << Dump(fromImage);
    EXPECT_EQ(fromImage.Regs.Gprm[4], 10);
}

TEST(DvdNavigator, ReturnFromSubmenuButtonsAtAPositionAndAutoAction)
{
    // Two VMG menus: the first counts its entries in g7 and goes to the second by its first
    // button; the second names the first as its go-up PGC (set in the IFO bytes below).
    const std::string built = BuildVolume("submenu", R"(
 <vmgm>
  <fpc>jump menu 1;</fpc>
  <menus>
   <pgc entry="title">
    <pre>g7=g7+1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump menu 2;</button>
    <button name="b2">g8=2; jump title 1;</button>
   </pgc>
   <pgc>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump menu 1;</button>
    <button name="b2">g8=4; jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <pgc><vob file="@TITLE@"/></pgc>
  </titles>
 </titleset>)");
    TTempDir dir;
    const std::string volume = CopyOf(built, dir);
    PatchIfo(volume, "VIDEO_TS", [](TIfoFile& f) { f.Write(f.VmgMenuPgc(2) + PgcGoUp, 1, 2); });
    TRunResult r = Play(volume, "activate,return");
    EXPECT_TRUE(r.Has("press return")) << Dump(r);
    EXPECT_EQ(r.Pgc, 1) << Dump(r);
    EXPECT_EQ(r.Regs.Gprm[7], 2) << Dump(r);
    TDvdnavPeer peer;
    ASSERT_TRUE(peer.Run(volume, "activate,return"));
    EXPECT_EQ(peer.State().Domain, "vmg-menu");
    EXPECT_EQ(r.Button, peer.State().Button);
    // The first menu has no go-up PGC.
    EXPECT_TRUE(Play(volume, "return").Has("press return refused"));

    // Buttons found by a point in the picture.
    TDvdNavigator nav;
    ASSERT_TRUE(nav.Open(volume));
    while (nav.ButtonCount() == 0 && nav.Step() == StepPlayed) {
    }
    ASSERT_EQ(nav.ButtonCount(), 2);
    EXPECT_FALSE(nav.SelectAtPosition(50, 50));
    EXPECT_TRUE(nav.SelectAtPosition(200, 225));
    EXPECT_EQ(nav.Button(), 2);
    EXPECT_TRUE(nav.ActivateAtPosition(150, 120));
    EXPECT_EQ(nav.CurrentPgcNumber(), 2);

    // Button 2 made an auto-action button in every NAV packet of the menus: moving to it runs it.
    // The button table at 0x8E of the PCI data, 18 bytes a button; the auto-action mode is in the
    // top two bits of a button's fourth byte.
    ASSERT_GT(PatchNavPackets(volume + "/VIDEO_TS/VIDEO_TS.VOB", [](std::string& bytes, size_t pci) {
                  char& b = bytes[pci + 0x8E + 18 + 3];
                  b = char((uint8_t(b) & 0x3F) | 0x40);
              }),
              0);
    TRunResult autoRun = Play(volume, "down", "domain:title");
    EXPECT_TRUE(autoRun.Has("button-auto 2")) << Dump(autoRun);
    EXPECT_EQ(autoRun.End, ScriptUntil) << Dump(autoRun);
    EXPECT_EQ(autoRun.Regs.Gprm[8], 2);
}

// Where our navigator and libdvdnav part, decided by the DVD-Video rules. The registers are
// read through the disc's own commands (which title a command jumps to), so that both navigators
// show them the same way.
TEST(DvdNavigator, WhereLibdvdnavDiffersTheDvdRulesDecide)
{
    // An auto-action button is activated as soon as it is selected, by whatever selected it: the
    // number keys and the mouse as much as the arrows. libdvdnav runs it only when an arrow key
    // moved onto it; a number key leaves it selected and waiting, which no DVD-Video player does.
    // Ours is kept.
    {
        const std::string built = BuildVolume("auto-number", R"(
 <vmgm>
  <fpc>jump menu 1;</fpc>
  <menus>
   <pgc entry="title">
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">g8=1; jump title 1;</button>
    <button name="b2">g8=2; jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <pgc><vob file="@TITLE@"/></pgc>
  </titles>
 </titleset>)");
        TTempDir dir;
        const std::string volume = CopyOf(built, dir);
        ASSERT_GT(PatchNavPackets(volume + "/VIDEO_TS/VIDEO_TS.VOB", [](std::string& bytes, size_t pci) {
                      char& b = bytes[pci + 0x8E + 18 + 3];
                      b = char((uint8_t(b) & 0x3F) | 0x40);
                  }),
                  0);
        TRunResult ours = Play(volume, "button:2", "domain:title");
        EXPECT_TRUE(ours.Has("button-auto 2")) << Dump(ours);
        EXPECT_EQ(ours.Regs.Gprm[8], 2);
        TDvdnavPeer peer;
        ASSERT_TRUE(peer.Run(volume, "button:2")) << peer.Error();
        EXPECT_EQ(peer.State().Domain, "vmg-menu");
        EXPECT_EQ(peer.State().Button, 2);
    }
    // SPRM 6 is the title's PGC number (TT_PGCN): entering a menu PGC leaves it as the title set
    // it. Title 2 is PGC 2 of its title set; the VMG menu it calls is PGC 1 and jumps to title 1
    // only when SPRM 6 still says 2. Both navigators agree.
    {
        const std::string volume = BuildVolume("sprm6", R"(
 <vmgm>
  <fpc>jump title 2;</fpc>
  <menus>
   <pgc entry="title">
    <pre>if (s6 == 2) jump title 1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 2;</button>
    <button name="b2">jump title 2;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <pgc><vob file="@TITLE@"/></pgc>
   <pgc><vob file="@TITLE@"/><post>call vmgm menu 1;</post></pgc>
  </titles>
 </titleset>)");
        TRunResult ours = Play(volume, "", "", 4000);
        TDvdnavPeer peer;
        ASSERT_TRUE(peer.Run(volume, "", 4000)) << peer.Error();
        EXPECT_EQ(ours.Domain, DomainTitle) << Dump(ours);
        EXPECT_EQ(ours.Title, 1) << Dump(ours);
        EXPECT_EQ(peer.State().Domain, "title");
        EXPECT_EQ(peer.State().Title, 1);
        EXPECT_EQ(ours.Regs.Sprm[SprmPgc], 1);
    }
    // SPRM 1 after resume: a menu may set a stream number the title does not have. The audio
    // stream register holds the stream decoded, so resuming into the title chooses one of its
    // streams and SPRM 1 says which (stream 0, the only one). libdvdnav restores the title but
    // leaves SPRM 1 at the menu's 3 and plays on with a stream that does not exist; ours is kept.
    // The title's post command reads SPRM 1: 0 goes on to title 2, anything else to title 3.
    {
        const std::string volume = BuildVolume("sprm1-resume", R"(
 <vmgm>
  <fpc>jump title 1;</fpc>
 </vmgm>
 <titleset>
  <menus>
   <pgc entry="root">
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">audio=3; resume;</button>
    <button name="b2">resume;</button>
   </pgc>
  </menus>
  <titles>
   <audio lang="en"/>
   <pgc>
    <vob file="@TITLE@"/>
    <post>if (s1 == 0) jump title 2; jump title 3;</post>
   </pgc>
   <pgc><vob file="@TITLE@"/></pgc>
   <pgc><vob file="@TITLE@"/></pgc>
  </titles>
 </titleset>)");
        TRunResult ours = Play(volume, "wait:1,menu,activate", "", 5500);
        EXPECT_TRUE(ours.Has("press activate")) << Dump(ours);
        EXPECT_EQ(ours.Title, 2) << Dump(ours);
        TDvdnavPeer peer;
        ASSERT_TRUE(peer.Run(volume, "wait:1,menu,activate", 5500)) << peer.Error();
        EXPECT_EQ(peer.State().Domain, "title");
        EXPECT_EQ(peer.State().Title, 3);
    }
    // SPRM 7 after Stop: the stop state keeps the registers of what played (the register view
    // shows the chapter it stopped in); playing again is a new start from first play, with the
    // part number at 1 as at the disc's start (libdvdnav's reset gives the same 1).
    {
        TDvdNavigator nav;
        ASSERT_TRUE(nav.Open(MenuVolume()));
        while (nav.ButtonCount() == 0 && nav.Step() == StepPlayed) {
        }
        ASSERT_TRUE(nav.ActivateButton());
        ASSERT_TRUE(nav.PlayNextChapter());
        ASSERT_EQ(nav.Chapter(), 2);
        ASSERT_TRUE(nav.Stop());
        EXPECT_EQ(nav.Registers().Sprm[SprmChapter], 2);
        EXPECT_EQ(nav.Chapter(), 0);
        ASSERT_TRUE(nav.Play());
        EXPECT_EQ(nav.Registers().Sprm[SprmChapter], 1);
        EXPECT_EQ(nav.Domain(), DomainVmgMenu);
    }
}

TEST(DvdNavigator, MenuCallsByMenuIdentifier)
{
    // Title set menus for root, audio and chapters, each marking g10 when entered; no angle or
    // sub-picture menu.
    const std::string volume = BuildVolume("entries", R"(
 <vmgm><fpc>jump title 1;</fpc></vmgm>
 <titleset>
  <menus>
   <video format="pal"/>
   <pgc entry="root"><pre>g10=3;</pre><vob file="@MENU@" pause="inf"/>
    <button name="b1">resume;</button><button name="b2">resume;</button></pgc>
   <pgc entry="audio"><pre>g10=5;</pre><vob file="@MENU@" pause="inf"/>
    <button name="b1">resume;</button><button name="b2">resume;</button></pgc>
   <pgc entry="ptt"><pre>g10=7;</pre><vob file="@MENU@" pause="inf"/>
    <button name="b1">resume;</button><button name="b2">resume;</button></pgc>
  </menus>
  <titles>
   <video format="pal"/>
   <pgc><vob file="@TITLE@" chapters="0,1,2"/></pgc>
  </titles>
 </titleset>)");
    const struct { int Menu; bool Found; } cases[] = {
        {MenuRoot, true}, {MenuAudio, true}, {MenuChapter, true}, {MenuAngle, false}, {MenuSubpicture, false},
        {MenuTitle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("menu " + std::to_string(c.Menu));
        TDvdNavigator nav;
        ASSERT_TRUE(nav.Open(volume)) << nav.Error();
        ASSERT_EQ(nav.Domain(), DomainTitle);
        nav.Step();
        EXPECT_EQ(nav.ShowMenu(c.Menu), c.Found);
        EXPECT_EQ(nav.Domain(), c.Found ? DomainVtsMenu : DomainTitle);
        EXPECT_EQ(nav.Registers().Gprm[10], c.Found ? c.Menu : 0);
        if (c.Found) {
            // The menu's button resumes the title where the call left it.
            while (nav.ButtonCount() == 0 && nav.Step() == StepPlayed) {
            }
            EXPECT_TRUE(nav.ActivateButton());
            EXPECT_EQ(nav.Domain(), DomainTitle);
            EXPECT_EQ(nav.Chapter(), 1);
        }
    }
}

TEST(DvdNavigator, MenusInThePlayersMenuLanguage)
{
    // German menus first, English second: an English player plays the English ones.
    const std::string volume = BuildVolume("languages", R"(
 <vmgm>
  <fpc>jump menu 1;</fpc>
  <menus lang="de">
   <video format="pal"/>
   <pgc entry="title">
    <pre>g9=1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump title 1;</button>
   </pgc>
  </menus>
  <menus lang="en">
   <video format="pal"/>
   <pgc entry="title">
    <pre>g9=2;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset><titles><pgc><vob file="@TITLE@"/></pgc></titles></titleset>)");
    TRunResult r = Play(volume, "");
    EXPECT_EQ(r.Domain, DomainVmgMenu) << Dump(r);
    EXPECT_EQ(r.Regs.Gprm[9], 2);
}

TEST(DvdNavigator, SameStatesAsLibdvdnavAfterTheSamePresses)
{
    const std::string menus = MenuVolume();
    // NTSC 16:9, no menus: first play starts the title, whose three chapters each are a cell.
    const std::string ntsc = BuildVolume("ntsc", R"(
 <vmgm>
  <fpc>g0=1; jump title 1;</fpc>
 </vmgm>
 <titleset>
  <titles>
   <video format="ntsc" aspect="16:9"/>
   <audio lang="de"/>
   <pgc>
    <vob file="@NTSC@" chapters="0,1,2"/>
   </pgc>
  </titles>
 </titleset>)");
    // LimitMs: both runs end once that much has played, wherever they are; then in Chapter of
    // title 1.
    const struct { const std::string& Volume; const char* Keys; int64_t LimitMs = 0; int Chapter = 0; } scripts[] = {
        {menus, ""}, {menus, "activate"}, {menus, "down"}, {menus, "down,activate"}, {menus, "activate,next"},
        {menus, "activate,next,prev"}, {menus, "activate,menu"}, {menus, "activate,menu,activate"},
        {menus, "activate,menu,down,activate"}, {menus, "activate,next,menu,activate"},
        {menus, "down,up,activate,title-menu"}, {menus, "activate,wait:1.2,menu,activate", 2700, 2},
        {menus, "activate", 1900, 2}, {menus, "activate,next", 1300, 2}, {menus, "activate,next,next,prev", 1500, 2},
        {menus, "activate,next,next", 2000, 3},
        {menus, "activate,wait:1.2,menu,down,activate,activate,wait:2,menu"},
        {ntsc, ""}, {ntsc, "next"}, {ntsc, "next,next"}, {ntsc, "next,prev"}, {ntsc, "menu"},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.Volume + " presses: \"" + s.Keys + "\" for " + std::to_string(s.LimitMs) + " ms");
        TRunResult ours = Play(s.Volume, s.Keys, "", s.LimitMs);
        TDvdnavPeer peer;
        ASSERT_TRUE(peer.Run(s.Volume, s.Keys, s.LimitMs)) << peer.Error();
        const TPeerState& p = peer.State();
        EXPECT_EQ(DomainName(ours.Domain), p.Domain) << Dump(ours);
        EXPECT_EQ(ours.Title, p.Title);
        EXPECT_EQ(ours.Chapter, p.Chapter);
        EXPECT_EQ(ours.Buttons, p.Buttons);
        EXPECT_EQ(ours.Button, p.Button);
        EXPECT_EQ(ours.Audio, p.Audio);
        EXPECT_EQ(ours.Subpicture, p.Subpicture);
        EXPECT_EQ(ours.Uops, p.Uops);
        if (s.LimitMs > 0) {
            EXPECT_EQ(ours.Domain, DomainTitle) << Dump(ours);
            EXPECT_EQ(ours.Chapter, s.Chapter) << Dump(ours);
        }
    }
    TRunResult german = Play(ntsc, "next", "chapter:2");
    EXPECT_TRUE(german.Has("audio 0 German")) << Dump(german);
    EXPECT_TRUE(german.Has("title 1 chapters 3 length 0:00:03;00") || german.Has("title 1 chapters 3 length 0:00:02;29"))
        << Dump(german);
}

TEST(DvdNavigator, ProhibitedUserOperationsOfThePgcAreHonouredAndReported)
{
    TTempDir dir;
    const std::string volume = CopyOf(MenuVolume(), dir);
    // Stop, next chapter and the root menu call prohibited in title 1.
    const uint32_t mask = UopStop | UopNextPg | UopRootMenu;
    PatchIfo(volume, "VTS_01_0", [&](TIfoFile& f) { f.Write(f.TitlePgc(1) + PgcUops, mask, 4); });

    TRunResult r = Play(volume, "activate,next,menu,stop");
    EXPECT_TRUE(r.Has("uops 0x00000888")) << Dump(r);
    EXPECT_TRUE(r.Has("press next refused")) << Dump(r);
    EXPECT_TRUE(r.Has("press menu refused")) << Dump(r);
    EXPECT_TRUE(r.Has("press stop refused")) << Dump(r);
    // Back in the menu, everything is allowed again.
    EXPECT_GT(r.Find("uops 0x00000000", r.Find("uops 0x00000888")), 0);

    TDvdnavPeer peer;
    ASSERT_TRUE(peer.Run(volume, "activate"));
    TRunResult atMenu = Play(volume, "activate");
    EXPECT_EQ(atMenu.Uops, peer.State().Uops);
    TRunResult inTitle = Play(volume, "activate,wait:1", "chapter:2");
    EXPECT_EQ(inTitle.Uops, mask);

    // The NAV packets of the titles add pause: the mask is the PGC's and the packet's together.
    // (The PCI's user operations follow its block address, category and a reserved word.)
    ASSERT_GT(PatchNavPackets(volume + "/VIDEO_TS/VTS_01_1.VOB",
                              [](std::string& bytes, size_t pci) { bytes[pci + 8 + 1] |= 0x08; }),
              0);
    TRunResult both = Play(volume, "activate,pause", "chapter:2");
    EXPECT_TRUE(both.Has("uops 0x00080888")) << Dump(both);
    EXPECT_TRUE(both.Has("press pause refused")) << Dump(both);
    EXPECT_EQ(both.Uops, mask | UopPauseOn);
}

TEST(DvdNavigator, PlayFromAStopHonoursTheTitlePlayProhibitions)
{
    // Title 1 prohibits the user operations given; it is started, paused, played on and stopped,
    // then play is pressed. A pause always ends; starting over from a stop is refused only while
    // time play, chapter play and title play are all prohibited.
    const struct {
        uint32_t Mask;
        bool PlaysAfterStop;
    } cases[] = {
        {0, true},
        {UopTimePlay | UopChapterPlay, true},
        {UopChapterPlay | UopTitlePlay, true},
        {UopTimePlay | UopChapterPlay | UopTitlePlay, false},
        {UopTimePlay | UopChapterPlay | UopTitlePlay | UopResume, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mask);
        TTempDir dir;
        const std::string volume = CopyOf(MenuVolume(), dir);
        PatchIfo(volume, "VTS_01_0", [&](TIfoFile& f) { f.Write(f.TitlePgc(1) + PgcUops, c.Mask, 4); });
        TDvdNavigator nav;
        ASSERT_TRUE(nav.Open(volume));
        while (nav.ButtonCount() == 0 && nav.Step() == StepPlayed) {
        }
        ASSERT_TRUE(nav.ActivateButton());
        ASSERT_EQ(nav.Domain(), DomainTitle);
        ASSERT_TRUE(nav.Pause());
        EXPECT_TRUE(nav.Allows(TRemoteOp::Play));
        EXPECT_TRUE(nav.Play());
        ASSERT_TRUE(nav.Stop());
        EXPECT_EQ(nav.Allows(TRemoteOp::Play), c.PlaysAfterStop);
        EXPECT_EQ(nav.Play(), c.PlaysAfterStop);
        EXPECT_EQ(nav.Domain(), c.PlaysAfterStop ? DomainVmgMenu : DomainStop);
    }
}

TEST(DvdNavigator, NavigationTimerLinksToItsPgc)
{
    // Title 1's pre commands replaced by: navigation timer 1 s to PGC 2 (title 2), then nothing.
    TTempDir dir;
    const std::string volume = CopyOf(MenuVolume(), dir);
    PatchIfo(volume, "VTS_01_0", [](TIfoFile& f) {
        const std::streamoff pgc = f.TitlePgc(1);
        const std::streamoff table = pgc + f.Read(pgc + PgcCommandTable, 2);
        const int pre = int(f.Read(table, 2));
        ASSERT_GE(pre, 1);
        f.Write(table + 8, Cmd({0x52, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00}));
        for (int i = 1; i < pre; ++i)
            f.Write(table + 8 + 8 * i, TDvdCommand{});
    });
    TRunResult r = Play(volume, "activate", "title:2");
    EXPECT_EQ(r.End, ScriptUntil) << Dump(r);
    const int one = r.Find("title 1 chapters 3 length 0:00:03;00");
    EXPECT_GE(one, 0) << Dump(r);
    EXPECT_EQ(r.Find("chapter 3", one), -1) << Dump(r);
    EXPECT_EQ(r.Regs.Sprm[SprmNavTimer], 0);
    EXPECT_EQ(r.Regs.Sprm[SprmTitle], 2);
    EXPECT_LT(r.Clock, 2500) << Dump(r);
}

TEST(DvdNavigator, DamagedVolumesStopWithAMessage)
{
    const std::string good = MenuVolume();
    TTempDir dir;
    struct TCase {
        const char* Name;
        std::function<void(const std::string& videoTs)> Damage;
        const char* Presses;
        const char* Message;    // part of the message
        bool OpenFails;
    };
    auto truncate = [](const std::string& file, uintmax_t size) { fs::resize_file(file, size); };
    const TCase cases[] = {
        {"truncated-vmg",
         [&](const std::string& v) { truncate(v + "/VIDEO_TS.IFO", 100); truncate(v + "/VIDEO_TS.BUP", 100); },
         "", "VIDEO_TS.IFO", true},
        {"truncated-vts",
         [&](const std::string& v) { truncate(v + "/VTS_01_0.IFO", 300); truncate(v + "/VTS_01_0.BUP", 300); },
         "activate", "VTS_01_0.IFO", false},
        {"missing-vob", [&](const std::string& v) { fs::remove(v + "/VTS_01_1.VOB"); }, "activate", "VTS_01_1.VOB", false},
        {"cut-vob", [&](const std::string& v) { truncate(v + "/VTS_01_1.VOB", 40 * 2048); }, "activate", "VTS_01_1.VOB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string volume = dir.Path(c.Name);
        CopyVolume(good, volume);
        c.Damage(volume + "/VIDEO_TS");
        TRunResult r = Play(volume, c.Presses);
        EXPECT_NE(r.Error.find(c.Message), std::string::npos) << Dump(r);
        if (!c.OpenFails) {
            EXPECT_EQ(r.End, ScriptStopped) << Dump(r);
            EXPECT_TRUE(r.Has("stop " + r.Error)) << Dump(r);
        }
    }
    TRunResult nothing = Play(dir.Path("no-such-volume"), "");
    EXPECT_NE(nothing.Error.find("No DVD volume"), std::string::npos);
}

TEST(DvdNavigator, EveryDamagedIfoIsPlayedOrRefusedWithAMessage)
{
    // The reader library faults or frees twice on some of these (a file cut inside its tables,
    // huge counts); the player's process must go on with a message whatever the tables hold.
    const std::string good = MenuVolume();
    TTempDir dir;
    const std::string volume = CopyOf(good, dir);
    int refused = 0;
    for (const TDamagedIfo& d : DamagedIfos(good)) {
        SCOPED_TRACE(d.Name);
        WriteDamage(volume, d);
        TRunResult r = Play(volume, "activate,next,menu,activate,up,activate,next", "", 20000);
        if (!r.Error.empty()) {
            ++refused;
            const bool named = r.Error.find(d.File) != std::string::npos || r.Error.find(".VOB") != std::string::npos ||
                               r.Error.find("title") != std::string::npos || r.Error.find("PGC") != std::string::npos ||
                               r.Error.find("loop") != std::string::npos || r.Error.find("command") != std::string::npos;
            EXPECT_TRUE(named) << Dump(r);
        }
        RestoreIfos(volume, good);
    }
    EXPECT_GT(refused, 0);
    // The good volume still plays in the same process afterwards.
    TRunResult r = Play(volume, "activate");
    EXPECT_TRUE(r.Error.empty()) << Dump(r);
    EXPECT_TRUE(r.Has("title 1 chapters 3 length 0:00:03;00")) << Dump(r);
}

TEST(DvdNavigator, AnIfoRefusedOrFaultedOnPlaysFromItsBackup)
{
    // Where a damaged IFO and backup are refused, the IFO alone damaged plays as the good volume
    // does: the backup is read also when the reader faulted on the IFO instead of refusing it.
    const std::string good = MenuVolume();
    TTempDir dir;
    const std::string volume = CopyOf(good, dir);
    const TRunResult expected = Play(good, "activate");
    ASSERT_TRUE(expected.Error.empty()) << Dump(expected);
    int damagedFiles = 0;
    for (const TDamagedIfo& d : DamagedIfos(good)) {
        SCOPED_TRACE(d.Name);
        WriteDamage(volume, d);
        const TRunResult both = Play(volume, "activate");
        RestoreIfos(volume, good);
        if (both.Error.find(d.File + ".IFO") == std::string::npos || both.Error.find("is damaged") == std::string::npos)
            continue;
        ++damagedFiles;
        WriteDamage(volume, d, true);
        const TRunResult r = Play(volume, "activate");
        EXPECT_TRUE(r.Error.empty()) << Dump(r);
        EXPECT_EQ(r.Lines, expected.Lines) << Dump(r);
        RestoreIfos(volume, good);
    }
    EXPECT_GT(damagedFiles, 0);
}

TEST(DvdNavigator, CommandLoopsAndLinksOutsideTheTablesStopWithAMessage)
{
    // The VMG menu's pre commands jump to the menu itself: no cell is ever reached.
    const std::string loop = BuildVolume("loop", R"(
 <vmgm>
  <menus>
   <pgc entry="title">
    <pre>jump vmgm menu 1;</pre>
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">jump title 1;</button>
    <button name="b2">jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <pgc><vob file="@TITLE@"/></pgc>
  </titles>
 </titleset>)");
    TRunResult r = Play(loop, "menu");
    EXPECT_EQ(r.End, ScriptStopped) << Dump(r);
    EXPECT_NE(r.Error.find("loop"), std::string::npos) << Dump(r);

    // A button that jumps to a title the volume does not have.
    const std::string outside = BuildVolume("outside", R"(
 <vmgm>
  <fpc>jump menu 1;</fpc>
  <menus>
   <pgc entry="title">
    <vob file="@MENU@" pause="inf"/>
    <button name="b1">g1=9; jump title 1;</button>
    <button name="b2">jump title 1;</button>
   </pgc>
  </menus>
 </vmgm>
 <titleset>
  <titles>
   <pgc><vob file="@TITLE@"/></pgc>
  </titles>
 </titleset>)");
    TTempDir dir;
    const std::string volume = CopyOf(outside, dir);
    // Button 2's jump (30 02 00 00 00 01 00 00; button 1 has two commands, run from the PGC) made
    // a jump to title 7 in every NAV packet of the menu VOB.
    const std::string jump("\x30\x02\x00\x00\x00\x01\x00\x00", 8);
    int patched = 0;
    PatchNavPackets(volume + "/VIDEO_TS/VIDEO_TS.VOB", [&](std::string& bytes, size_t pci) {
        const size_t at = bytes.find(jump, pci);
        if (at != std::string::npos && at < pci + 980) {
            bytes[at + 5] = 7;
            ++patched;
        }
    });
    ASSERT_GT(patched, 0);
    TRunResult bad = Play(volume, "down,activate");
    EXPECT_EQ(bad.End, ScriptStopped) << Dump(bad);
    EXPECT_NE(bad.Error.find("title 7"), std::string::npos) << Dump(bad);
}

} // namespace
