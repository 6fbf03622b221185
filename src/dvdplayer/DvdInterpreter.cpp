/*
 * Decodes eight-byte navigation commands and runs them on a register set. Run walks a command list
 * and RunOne a single command; both go through Debugged, which puts the debugger's questions
 * around Execute. Execute picks a group by the top three bits, tests the condition, applies a set
 * and fills in a link for the caller to carry out. Its result is an integer: a line to go to, 0
 * for the next line, or a negative code that Run and RunOne turn into a TCommandStatus. The random
 * generator, step count, last error and break position live on between runs.
 */
#include "dvdplayer/DvdInterpreter.h"

#include <algorithm>
#include <cstdio>

#include "dvdplayer/DvdDebugger.h"

namespace fw::dvd {

namespace {

// Groups of the command set, by the top three bits of a command.
enum TCommandGroup : int {
    GroupSpecial = 0, GroupLinkJump = 1, GroupSystemSet = 2, GroupSet = 3,
    GroupSetCompareLink = 4, GroupCompareSetLink = 5, GroupCompareSetAlwaysLink = 6,
};

// Numbered as in the three bits 54..52 of a command. CmpNone makes the condition hold, and CmpAnd
// asks whether the operands share a set bit.
enum TCompareOp : int { CmpNone = 0, CmpAnd = 1, CmpEq = 2, CmpNe = 3, CmpGe = 4, CmpGt = 5, CmpLe = 6, CmpLt = 7 };

// The four bits 59..56 of a set command. SetOp clamps results to 0..65535 instead of wrapping
// them.
enum TSetOp : int {
    SetNone = 0, SetMov = 1, SetSwap = 2, SetAdd = 3, SetSub = 4, SetMul = 5, SetDiv = 6,
    SetMod = 7, SetRnd = 8, SetAnd = 9, SetOr = 10, SetXor = 11,
};

enum TSpecialOp : int { SpecialNop = 0, SpecialGoto = 1, SpecialBreak = 2, SpecialSetTmpPml = 3 };

// Also taken from bits 59..56, but for group 2; 0 there sets nothing and leaves just the optional
// link.
enum TSystemSetOp : int { SysSetStreams = 1, SysSetNavTimer = 2, SysSetGprmMode = 3, SysSetButton = 6 };

// Bits 51..48 of a linking command. LinkOpSub finds its target in the low five bits, the others
// carry a number.
enum TLinkOp : int { LinkOpSub = 1, LinkOpPgcn = 4, LinkOpPttn = 5, LinkOpPgn = 6, LinkOpCn = 7 };

// The same bits 51..48, read this way when bit 60 of a group 1 command is set.
enum TJumpOp : int { JumpOpExit = 1, JumpOpTitle = 2, JumpOpVtsTitle = 3, JumpOpVtsPart = 5, JumpOpJumpSS = 6, JumpOpCallSS = 8 };

// The two bits 23..22 of JumpSS and CallSS; the switches on them leave the value 3 to their
// default branch.
enum TSystemSpace : int { SpaceFirstPlay = 0, SpaceVmgMenu = 1, SpaceVtsMenu = 2, SpaceVmgPgc = 3 };

// The 64 bits of a command; bit 63 is the top bit of the first byte.
struct TBits {
    uint64_t V = 0;
    explicit TBits(const TDvdCommand& c)
    {
        // The first byte ends up highest, so byte n (from 0) fills bits 63-8n to 56-8n: byte 3 is
        // bits 39..32.
        for (uint8_t b : c.Bytes)
            V = (V << 8) | b;
    }
    // count bits whose highest is bit top.
    uint32_t Get(int top, int count) const
    {
        // Get(54, 3) shifts right by 52 and masks with 7. The field must not reach below bit 0,
        // and count must be 32 or less to fit the result.
        return uint32_t((V >> (top + 1 - count)) & ((uint64_t(1) << count) - 1));
    }
};

// Both operands are unsigned, so 0xFFFF is the largest value and not -1.
bool Compare(int op, uint16_t a, uint16_t b)
{
    switch (op) {
    case CmpAnd: return (a & b) != 0;
    case CmpEq: return a == b;
    case CmpNe: return a != b;
    case CmpGe: return a >= b;
    case CmpGt: return a > b;
    case CmpLe: return a <= b;
    case CmpLt: return a < b;
    default: return true;
    }
}

// One command with the registers and clock it runs on. Regs is a reference: SetOp writes straight
// to the caller's registers, and a condition tested after a set sees the new value.
struct TContext {
    TBits Bits;
    TDvdRegisters& Regs;
    int64_t Now;

    // A register operand: bit 7 set names a SPRM (low five bits), else a GPRM (low four bits).
    uint16_t Reg(uint32_t code) const
    {
        if (code & 0x80) {
            // Code 0x88 reads SPRM 8. A number at or past SprmCount reads as 0 instead of running
            // off the array.
            const uint32_t i = code & 0x1F;
            return i < SprmCount ? Regs.Sprm[i] : 0;
        }
        return Regs.ReadGprm(int(code & 0x0F), Now);
    }
    // Sixteen bits at top: an immediate value, or a register named by its low byte.
    uint16_t RegOrImm(bool immediate, int top) const
    {
        // With top 31 the immediate is bits 31..16, and the register code is the lower of these
        // two bytes, bits 23..16.
        return immediate ? uint16_t(Bits.Get(top, 16)) : Reg(Bits.Get(top - 8, 8));
    }
    // regTop and regBits locate the left operand's register code; a code of four bits cannot have
    // bit 7 set, so it names a GPRM. Bit 55 makes the right operand an immediate.
    bool Condition(int regTop, int regBits, bool immediateFlag, int valueTop) const
    {
        const int op = int(Bits.Get(54, 3));
        if (op == CmpNone)
            return true;
        return Compare(op, Reg(Bits.Get(regTop, regBits)), RegOrImm(immediateFlag && Bits.Get(55, 1), valueTop));
    }
    // Compare two registers named in the last two bytes.
    bool ConditionRegisters() const
    {
        const int op = int(Bits.Get(54, 3));
        if (op == CmpNone)
            return true;
        return Compare(op, Reg(Bits.Get(15, 8)), Reg(Bits.Get(7, 8)));
    }
};

// Applies one set operation to GPRM reg, with data already fetched by the caller. It computes in
// 64 bits and clamps at the end, so 65535 + 1 stays 65535 and 3 - 5 gives 0. reg2 matters to
// SetSwap alone.
void SetOp(TContext& c, std::minstd_rand& random, int op, int reg, int reg2, uint16_t data)
{
    TDvdRegisters& r = c.Regs;
    const int64_t cur = r.ReadGprm(reg, c.Now);
    auto put = [&](int64_t v) { r.WriteGprm(reg, uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)), c.Now); };
    switch (op) {
    case SetMov: put(data); break;
    case SetSwap:
        // data was read before this call, so overwriting reg2 first does not lose the value that
        // goes into reg.
        r.WriteGprm(reg2, uint16_t(cur), c.Now);
        put(data);
        break;
    case SetAdd: put(cur + data); break;
    case SetSub: put(cur - data); break;
    case SetMul: put(cur * data); break;   // up to 65535 * 65535: 64 bits
    // Division and modulo by zero yield 0xFFFF instead of trapping.
    case SetDiv: put(data == 0 ? 0xFFFF : cur / data); break;
    case SetMod: put(data == 0 ? 0xFFFF : cur % data); break;
    // With data 6 the result is 1 to 6. A data of 0 gives 1, which also avoids a modulo by zero.
    case SetRnd:
        // A number from 1 to data.
        put(data == 0 ? 1 : 1 + int64_t(random() % data));
        break;
    case SetAnd: put(cur & data); break;
    case SetOr: put(cur | data); break;
    case SetXor: put(cur ^ data); break;
    default: break;
    }
}

// The link of a link instruction (op in bits 51..48, operands in the last two bytes).
bool LinkInstruction(const TBits& b, TDvdLink& link)
{
    switch (b.Get(51, 4)) {
    case LinkOpSub: {
        const uint32_t sub = b.Get(4, 5);
        // The five bits are the link kind itself, since TLinkKind keeps the command numbers.
        // Unnamed numbers below 16, such as 4, pass here and end as an unknown link in
        // TDvdNavigator::ProcessLink.
        if (sub == 0 || sub > LinkResume)
            return false;
        link.Kind = TLinkKind(sub);
        // Bits 15..10 name the button to highlight; 0 leaves the highlight alone.
        link.Button = int(b.Get(15, 6));
        return true;
    }
    case LinkOpPgcn:
        link.Kind = LinkPgcNumber;
        // The number takes fifteen bits, which leaves no room for a button; link.Button stays 0.
        link.Data1 = int(b.Get(14, 15));
        return true;
    case LinkOpPttn:
        link.Kind = LinkPartNumber;
        link.Data1 = int(b.Get(9, 10));
        link.Button = int(b.Get(15, 6));
        return true;
    case LinkOpPgn:
        link.Kind = LinkProgramNumber;
        link.Data1 = int(b.Get(6, 7));
        link.Button = int(b.Get(15, 6));
        return true;
    case LinkOpCn:
        link.Kind = LinkCellNumber;
        link.Data1 = int(b.Get(7, 8));
        link.Button = int(b.Get(15, 6));
        return true;
    default:
        return false;
    }
}

// Decodes a jump or call; false means an operation outside TJumpOp, which Execute turns into an
// unknown instruction.
bool JumpInstruction(const TBits& b, TDvdLink& link)
{
    switch (b.Get(51, 4)) {
    case JumpOpExit: link.Kind = JumpExit; return true;
    case JumpOpTitle: link.Kind = JumpTitle; link.Data1 = int(b.Get(22, 7)); return true;
    case JumpOpVtsTitle: link.Kind = JumpVtsTitle; link.Data1 = int(b.Get(22, 7)); return true;
    case JumpOpVtsPart:
        link.Kind = JumpVtsPart;
        link.Data1 = int(b.Get(22, 7));
        // Ten bits across two bytes: the low two bits of byte 2 and the whole of byte 3.
        link.Data2 = int(b.Get(41, 10));
        return true;
    case JumpOpJumpSS:
        switch (b.Get(23, 2)) {
        case SpaceFirstPlay: link.Kind = JumpFirstPlay; return true;
        case SpaceVmgMenu: link.Kind = JumpVmgMenu; link.Data1 = int(b.Get(19, 4)); return true;
        case SpaceVtsMenu:
            link.Kind = JumpVtsMenu;
            link.Data1 = int(b.Get(31, 8));   // title set (0: the current one)
            link.Data2 = int(b.Get(39, 8));   // title within it
            link.Data3 = int(b.Get(19, 4));   // menu
            return true;
        default: link.Kind = JumpVmgPgc; link.Data1 = int(b.Get(46, 15)); return true;
        }
    case JumpOpCallSS:
        // Byte 4 is the cell where the title goes on after the menu; 0 keeps the place playing at
        // the call (see TDvdNavigator::SaveResume).
        link.ResumeCell = int(b.Get(31, 8));
        switch (b.Get(23, 2)) {
        case SpaceFirstPlay: link.Kind = CallFirstPlay; return true;
        case SpaceVmgMenu: link.Kind = CallVmgMenu; link.Data1 = int(b.Get(19, 4)); return true;
        case SpaceVtsMenu: link.Kind = CallVtsMenu; link.Data1 = int(b.Get(19, 4)); return true;
        default: link.Kind = CallVmgPgc; link.Data1 = int(b.Get(46, 15)); return true;
        }
    default:
        return false;
    }
}

} // namespace

std::string CommandHex(const TDvdCommand& command)
{
    std::string s;
    // Room for the space, two digits and the terminating zero, and no more.
    char buf[4];
    for (size_t i = 0; i < command.Bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : "", command.Bytes[i]);
        s += buf;
    }
    return s;
}

std::string TDvdLink::Describe() const
{
    auto n = [](int v) { return std::to_string(v); };
    switch (Kind) {
    case LinkNone: return "no link";
    case LinkTopCell: return "link to the top of the cell";
    case LinkNextCell: return "link to the next cell";
    case LinkPrevCell: return "link to the previous cell";
    case LinkTopProgram: return "link to the top of the program";
    case LinkNextProgram: return "link to the next program";
    case LinkPrevProgram: return "link to the previous program";
    case LinkTopPgc: return "link to the top of the PGC";
    case LinkNextPgc: return "link to the next PGC";
    case LinkPrevPgc: return "link to the previous PGC";
    case LinkGoUpPgc: return "link to the go-up PGC";
    case LinkTailPgc: return "link to the tail of the PGC";
    case LinkResume: return "resume";
    case LinkPgcNumber: return "link to PGC " + n(Data1);
    case LinkPartNumber: return "link to part " + n(Data1);
    case LinkProgramNumber: return "link to program " + n(Data1);
    case LinkCellNumber: return "link to cell " + n(Data1);
    case JumpExit: return "exit";
    case JumpTitle: return "jump to title " + n(Data1);
    case JumpVtsTitle: return "jump to title " + n(Data1) + " of the title set";
    case JumpVtsPart: return "jump to part " + n(Data2) + " of title " + n(Data1) + " of the title set";
    case JumpFirstPlay: return "jump to first play";
    case JumpVmgMenu: return "jump to VMG menu " + n(Data1);
    case JumpVtsMenu: return "jump to menu " + n(Data3) + " of title set " + n(Data1);
    case JumpVmgPgc: return "jump to VMG PGC " + n(Data1);
    case CallFirstPlay: return "call first play";
    case CallVmgMenu: return "call VMG menu " + n(Data1);
    case CallVtsMenu: return "call title set menu " + n(Data1);
    case CallVmgPgc: return "call VMG PGC " + n(Data1);
    }
    // Reached by a Kind without an enumerator, such as the 4 that LinkInstruction lets through.
    return "link";
}

// The link may be filled in even though the condition failed; it counts only when the result is
// -1. Run and RunOne clear it before they return anything but CommandsLinked.
int TDvdInterpreter::Execute(const TDvdCommand& command, TDvdRegisters& regs, int64_t nowMs, TDvdLink& link)
{
    ++Executed;
    link = TDvdLink{};
    TContext c{TBits(command), regs, nowMs};
    const TBits& b = c.Bits;
    switch (b.Get(63, 3)) {
    case GroupSpecial: {
        // Compare a register (byte 3) with an immediate or register (bytes 4-5).
        const bool cond = c.Condition(39, 8, true, 31);
        // A failed condition skips goto and break too, and the operation bits are then not checked
        // for a known value.
        if (!cond)
            return 0;
        switch (b.Get(51, 4)) {
        case SpecialNop: return 0;
        // Lines count from 1, so a 0 here acts as the next line. A target past the last command
        // ends the block.
        case SpecialGoto: return int(b.Get(7, 8));
        case SpecialBreak: return -2;
        case SpecialSetTmpPml:
            // The level is stored without asking the user, and the command then goes to the line
            // in its last byte.
            regs.Sprm[SprmParentalLevel] = uint16_t(b.Get(11, 4));
            return int(b.Get(7, 8));
        default: return -3;
        }
    }
    case GroupLinkJump: {
        // Bit 60 separates jumps and calls from links. Jump operands fill the middle bytes, so a
        // jump compares two registers named in bytes 6 and 7, while a link compares byte 3 with
        // bytes 4-5.
        if (b.Get(60, 1)) {
            const bool cond = c.ConditionRegisters();
            if (!JumpInstruction(b, link))
                return -3;
            return cond ? -1 : 0;
        }
        const bool cond = c.Condition(39, 8, true, 31);
        // Operation 0 means no link at all: the run goes on. An unknown operation fails the run
        // even when the condition is false.
        if (!LinkInstruction(b, link))
            return b.Get(51, 4) == 0 ? 0 : -3;
        return cond ? -1 : 0;
    }
    case GroupSystemSet: {
        // Tested before anything is written, so a command that changes a register it compares
        // still goes by the old value. The same result decides the set and the link.
        const bool cond = c.ConditionRegisters();
        const bool immediate = b.Get(60, 1) != 0;
        switch (b.Get(59, 4)) {
        case 0: break;
        case SysSetStreams:
            // Audio, sub-picture and angle: each with its own enable bit (top bit of bytes 3, 4
            // and 5), an immediate of seven bits or a GPRM in the low nibble.
            for (int i = 1; i <= 3; ++i) {
                // i is the SPRM number as well: 1 gives top 39 (byte 3), 2 gives 31 (byte 4), 3
                // gives 23 (byte 5). A stream without its enable bit keeps its register.
                const int top = 47 - 8 * i;
                if (!b.Get(top, 1))
                    continue;
                const uint16_t v = immediate ? uint16_t(b.Get(top - 1, 7)) : regs.ReadGprm(int(b.Get(top - 4, 4)), nowMs);
                if (cond)
                    regs.Sprm[i] = v;
            }
            break;
        case SysSetNavTimer: {
            // Bytes 2-3 give the seconds and bytes 4-5 the PGC; TDvdNavigator::TickClock counts
            // down and follows the link at zero.
            const uint16_t seconds = c.RegOrImm(immediate, 47);
            const uint16_t pgc = uint16_t(b.Get(31, 16));
            if (cond) {
                regs.Sprm[SprmNavTimer] = seconds;
                regs.Sprm[SprmTimerPgc] = pgc;
            }
            break;
        }
        case SysSetGprmMode: {
            const uint16_t v = c.RegOrImm(immediate, 47);
            const int reg = int(b.Get(19, 4));
            if (cond) {
                // The mode goes in before the value, so that WriteGprm already finds the register
                // in its new mode.
                regs.Counter[reg] = b.Get(23, 1) != 0;
                regs.WriteGprm(reg, v, nowMs);
            }
            break;
        }
        case SysSetButton: {
            // This is the whole register content, with the button number shifted up by
            // ButtonShift, unlike the bare number in a link's Button.
            const uint16_t v = c.RegOrImm(immediate, 31);
            if (cond)
                regs.Sprm[SprmButton] = v;
            break;
        }
        default:
            return -3;
        }
        if (b.Get(51, 4)) {
            if (!LinkInstruction(b, link))
                return -3;
            return cond ? -1 : 0;
        }
        return 0;
    }
    case GroupSet: {
        // Compare a register (byte 2) with an immediate or register (bytes 6-7); set the GPRM of
        // byte 3 from bytes 4-5; then maybe link.
        const bool cond = c.Condition(47, 8, true, 15);
        if (cond)
            SetOp(c, Random, int(b.Get(59, 4)), int(b.Get(35, 4)), int(b.Get(19, 4)), c.RegOrImm(b.Get(60, 1), 31));
        if (b.Get(51, 4)) {
            if (!LinkInstruction(b, link))
                return -3;
            return cond ? -1 : 0;
        }
        return 0;
    }
    case GroupSetCompareLink: {
        // Set the GPRM of byte 1 from bytes 2-3, compare it with bytes 4-5, link on success.
        SetOp(c, Random, int(b.Get(59, 4)), int(b.Get(51, 4)), int(b.Get(35, 4)), c.RegOrImm(b.Get(60, 1), 47));
        // The set has already run, whatever the condition, so this compares the new value of the
        // same GPRM. Taking 1 off a register and linking while it is above 0 fits in one command
        // this way.
        const bool cond = c.Condition(51, 4, true, 31);
        const uint32_t sub = b.Get(4, 5);
        // Without a link number the set was the whole command, so this is the next line and not an
        // error as in LinkInstruction.
        if (sub == 0 || sub > LinkResume)
            return 0;
        link.Kind = TLinkKind(sub);
        link.Button = int(b.Get(15, 6));
        return cond ? -1 : 0;
    }
    case GroupCompareSetLink:
    case GroupCompareSetAlwaysLink: {
        const bool cond = c.Condition(51, 4, true, 31);
        // Here the comparison comes first and sees the old value; when it fails, the register
        // stays as it was.
        if (cond)
            SetOp(c, Random, int(b.Get(59, 4)), int(b.Get(51, 4)), int(b.Get(35, 4)), c.RegOrImm(b.Get(60, 1), 47));
        const uint32_t sub = b.Get(4, 5);
        if (sub == 0 || sub > LinkResume)
            return 0;
        link.Kind = TLinkKind(sub);
        link.Button = int(b.Get(15, 6));
        // Group 5 links when the condition holds, group 6 in either case: there the condition
        // guards the set alone.
        return (cond || b.Get(63, 3) == GroupCompareSetAlwaysLink) ? -1 : 0;
    }
    default:
        return -3;
    }
}

// Returns what Execute returns, or -4 when the debugger stops the run. nextLine is where the run
// goes on if the command does not branch.
int TDvdInterpreter::Debugged(const TDvdCommand& command, int line, bool resuming, TDvdRegisters& regs, int64_t nowMs,
                              TDvdLink& link, int nextLine)
{
    if (Debug == nullptr)
        return Execute(command, regs, nowMs, link);
    if (Debug->BeforeCommand(line, resuming)) {
        // The command has not run and the registers are untouched, so the run must come back to
        // this same line, and BreakBefore keeps it from stopping there again.
        BreakAt = line;
        BreakBefore = true;
        return -4;
    }
    const TDvdRegisters before = regs;
    const int r = Execute(command, regs, nowMs, link);
    // A link that highlights a button writes the button register as the navigator takes it: the
    // trace shows that write with the command's own.
    TDvdRegisters after = regs;
    if (r == -1 && link.Button != 0)
        after.Sprm[SprmButton] = uint16_t(link.Button << ButtonShift);
    // AfterCommand is asked in every case, but a link (-1) or an unknown instruction (-3) is
    // passed on unchanged, so that the navigator can keep the link until it continues.
    if (Debug->AfterCommand(line, command, before, after, nowMs) && r != -1 && r != -3) {
        // The command is done: go on at the line it leads to.
        BreakAt = r == -2 ? nextLine + 100000 : r > 0 ? r : nextLine;
        BreakBefore = false;
        return -4;
    }
    return r;
}

TCommandStatus TDvdInterpreter::Run(const std::vector<TDvdCommand>& commands, TDvdRegisters& regs, int64_t nowMs,
                                    TDvdLink& link, int firstLine, bool resuming)
{
    link = TDvdLink{};
    // Lines count from 1 and a firstLine below 1 counts as 1. An empty list, or a line past the
    // end, is done at once.
    size_t i = size_t(std::max(1, firstLine) - 1);
    for (int steps = 0; i < commands.size(); ++steps) {
        // Steps are counted for this call, so a run that goes on after a break starts again at 0.
        if (steps >= MaxSteps) {
            LastError = "the commands loop without end (" + std::to_string(MaxSteps) + " steps, last at line " +
                        std::to_string(i + 1) + ")";
            return CommandsFailed;
        }
        // resuming covers the first step alone: a goto that returns to the same line may break
        // there again.
        const int r = Debugged(commands[i], int(i + 1), resuming && steps == 0, regs, nowMs, link, int(i + 2));
        if (r == -4) {
            // A goto may point past the end, and a break command yields a line far beyond it. Both
            // become one past the last line, so 5 commands give at most 6.
            BreakAt = std::min(BreakAt, int(commands.size()) + 1);
            link = TDvdLink{};
            return CommandsBreak;
        }
        if (r == -1)
            return CommandsLinked;
        if (r == -2)
            break;
        if (r == -3) {
            LastError = "unknown command " + CommandHex(commands[i]) + " at line " + std::to_string(i + 1);
            link = TDvdLink{};
            return CommandsFailed;
        }
        // From a line to an index: goto 3 gives i = 2.
        i = r > 0 ? size_t(r - 1) : i + 1;
    }
    link = TDvdLink{};
    return CommandsDone;
}

TCommandStatus TDvdInterpreter::RunOne(const TDvdCommand& command, TDvdRegisters& regs, int64_t nowMs, TDvdLink& link,
                                       int line, bool resuming)
{
    const int r = Debugged(command, line, resuming, regs, nowMs, link, line + 1);
    if (r == -1)
        return CommandsLinked;
    // A command whose condition failed may have left its link filled in; it must not reach the
    // caller.
    link = TDvdLink{};
    if (r == -4) {
        // One command: after it, the block is done.
        if (!BreakBefore)
            BreakAt = line + 1;
        return CommandsBreak;
    }
    if (r == -3) {
        LastError = "unknown command " + CommandHex(command);
        return CommandsFailed;
    }
    // A goto or break also ends here, since a single command has no other line to go to.
    return CommandsDone;
}

} // namespace fw::dvd
