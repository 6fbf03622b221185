#pragma once
// TDvdInterpreter runs the navigation commands of a DVD-Video disc on a register set: compare
// and set with registers and immediates, goto and break, the system register sets, and the
// links, jumps and calls, which it hands back as a TDvdLink for the navigator to carry out.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dvdplayer/DvdRegisters.h"
#include "dvdplayer/DvdTypes.h"

namespace fw::dvd {

enum TLinkKind : int {
    LinkNone = 0,
    // Link sub-instructions keep the numbers the commands give them.
    LinkTopCell = 1, LinkNextCell = 2, LinkPrevCell = 3,
    LinkTopProgram = 5, LinkNextProgram = 6, LinkPrevProgram = 7,
    LinkTopPgc = 9, LinkNextPgc = 10, LinkPrevPgc = 11, LinkGoUpPgc = 12, LinkTailPgc = 13,
    LinkResume = 16,
    // The rest are ours.
    LinkPgcNumber = 0x100, LinkPartNumber, LinkProgramNumber, LinkCellNumber,
    JumpExit, JumpTitle, JumpVtsTitle, JumpVtsPart,
    JumpFirstPlay, JumpVmgMenu, JumpVtsMenu, JumpVmgPgc,
    CallFirstPlay, CallVmgMenu, CallVtsMenu, CallVmgPgc,
};

// What a command asks the navigator to do. Data1..Data3 as the kind says (see Describe);
// Button, when not 0, is the button to highlight as the link is taken.
struct TDvdLink {
    TLinkKind Kind = LinkNone;
    int Data1 = 0, Data2 = 0, Data3 = 0;
    int Button = 0;
    int ResumeCell = 0;   // calls: the cell to resume at (0: the current one)
    std::string Describe() const;
};

enum TCommandStatus : int {
    CommandsDone = 0,      // ran to the end (or a break) without a link
    CommandsLinked = 1,    // stopped at a link, jump or call: see the link
    CommandsFailed = -1,   // an unknown instruction or a command loop: see Error
    CommandsBreak = 2,     // the debugger stopped the run at a break: see BreakLine
};

class TDvdDebugger;

class TDvdInterpreter {
public:
    // Every command set ends after this many steps: a goto loop that never ends is a fault of the
    // disc, reported as such.
    static constexpr int MaxSteps = 100000;

    explicit TDvdInterpreter(uint32_t seed = 1) : Random(seed) {}

    // Runs commands from line firstLine (goto lines are 1-based) on regs at clock nowMs. resuming:
    // the run goes on after a break before line firstLine, so the debugger is not asked again
    // whether to break before it.
    TCommandStatus Run(const std::vector<TDvdCommand>& commands, TDvdRegisters& regs, int64_t nowMs,
                       TDvdLink& link, int firstLine = 1, bool resuming = false);
    // Runs the one command (a cell or button command; line is the cell or button number the
    // debugger sees): a goto in it ends it.
    TCommandStatus RunOne(const TDvdCommand& command, TDvdRegisters& regs, int64_t nowMs, TDvdLink& link,
                          int line = 1, bool resuming = false);

    // The debugger asked before and after every command; null for none. Not owned.
    void SetDebugger(TDvdDebugger* debugger) { Debug = debugger; }
    // After CommandsBreak: the line to go on at (one past the last when the block is done), and
    // whether the break came before that line's command (so going on must not break there again).
    int BreakLine() const { return BreakAt; }
    bool BrokeBefore() const { return BreakBefore; }

    const std::string& Error() const { return LastError; }
    // The commands run since the last ResetCount (the navigator's guard against link loops).
    int64_t Count() const { return Executed; }
    void ResetCount() { Executed = 0; }

private:
    // One command: returns the line to go to (1-based), 0 for the next, -1 on a link, -2 for a
    // break, -3 for an unknown instruction.
    int Execute(const TDvdCommand& command, TDvdRegisters& regs, int64_t nowMs, TDvdLink& link);
    // Execute with the debugger's questions around it; sets BreakAt/BreakBefore on a break (then
    // returns -4).
    int Debugged(const TDvdCommand& command, int line, bool resuming, TDvdRegisters& regs, int64_t nowMs,
                 TDvdLink& link, int nextLine);
    std::minstd_rand Random;
    TDvdDebugger* Debug = nullptr;
    int BreakAt = 0;
    bool BreakBefore = false;
    std::string LastError;
    int64_t Executed = 0;
};

// The command as eight hexadecimal bytes, for messages.
std::string CommandHex(const TDvdCommand& command);

} // namespace fw::dvd
