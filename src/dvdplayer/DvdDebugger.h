#pragma once
// The menu debugger of the navigator: a trace of every navigation command the navigator runs
// (decoded in dvdauthor's words, with where it came from and the register writes it made),
// breakpoints, stepping, and per register the number of writes and the command that wrote it last.
//
// TDvdDebugger keeps the data and decides where to stop; TDvdNavigator (which owns one) asks it
// before and after every command, at every PGC it enters and every cell it starts, and holds still
// at a break until Continue. Nothing here runs commands itself.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dvdplayer/DvdCommandText.h"
#include "dvdplayer/DvdEvents.h"
#include "dvdplayer/DvdRegisters.h"

namespace fw::dvd {

// The command blocks of a PGC a command comes from.
enum class TCommandBlock : int { Pre, Post, Cell, Button };
// "pre", "post", "cell", "button".
const char* CommandBlockName(TCommandBlock block);

// One register a command changed; Register numbered as RegisterName numbers them.
struct TRegisterWrite {
    int Register = 0;
    uint16_t Old = 0, New = 0;
};

// One command run, or one register set by hand at a break.
struct TTraceEntry {
    int64_t ClockMs = 0;            // the navigator's clock
    TDvdDomain Domain = DomainStop;
    int TitleSet = 0;               // 0 in first play and the VMG
    int Pgc = 0;
    TCommandBlock Block = TCommandBlock::Pre;
    int Line = 0;                   // pre and post: the command's number (1-based); cell: the cell
                                    // number; button: the button number. Set by hand: the command
                                    // the break stands at, 0 when none has been reached
    TDvdCommand Command;
    bool ByHand = false;            // a register set at a break (Command unused)
    std::vector<TRegisterWrite> Writes;
};

// Where the entry came from: "fpc pre 1", "vmgm menu 1 post 3", "titleset 1 menu 2 button 1",
// "titleset 1 title pgc 2 cell 3".
std::string TracePlace(const TTraceEntry& entry);
// The place of a PGC: "fpc", "vmgm menu 1", "titleset 1 menu 2", "titleset 1 title pgc 2".
std::string PgcPlace(TDvdDomain domain, int titleSet, int pgc);
// The command's text (or "g3 = 7;  (set by hand)") and its writes: "g3 = g3 + 1;  -- g3 0 -> 1".
std::string TraceText(const TTraceEntry& entry);
// One line of the trace: place, ": ", text. The lines a saved trace holds and compares.
std::string TraceLine(const TTraceEntry& entry);

// Where to stop. A breakpoint is written as the command line and the player window take it:
//   write            a command writes any register      write:g3, write:s8, write:button  that one
//   pgc              the navigator enters any PGC       pgc:N  PGC N of any domain
//                                                       pgc:DOMAIN[:N]  of that domain only
//   domain:DOMAIN    the navigator enters the domain (fpc, vmgm, menu, title; or first-play,
//                    vmg-menu, vts-menu)
//   block[:KIND]     a command block starts (KIND pre, post, cell or button)
//   button[:N]       a button's command is about to run (of button N)
//   cell[:N]         a cell starts playing (cell N of its PGC)
enum class TBreakKind : int { Write, Pgc, Domain, Block, Button, Cell };

struct TBreakpoint {
    TBreakKind Kind = TBreakKind::Write;
    int Register = -1;               // Write: the register, -1 any
    TDvdDomain Domain = DomainStop;  // Pgc: DomainStop for any; Domain: the domain
    int Number = 0;                  // Pgc, Button, Cell: the number, 0 any
    bool AnyBlock = true;            // Block: any kind, else Block
    TCommandBlock Block = TCommandBlock::Pre;
    std::string Text;                // as written
};

// False with error saying what is wrong (and what is allowed) when written is not a breakpoint.
bool ParseBreakpoint(const std::string& written, TBreakpoint& out, std::string& error);
// How a breakpoint is written, in a few lines, for help texts.
const char* BreakpointSyntax();

// How far Continue goes before it stops again (breakpoints stop it earlier).
enum class TStepMode : int {
    Run,        // on, to the next breakpoint
    Command,    // one command
    Block,      // to the start of the next command block
    Cell,       // to the next cell that starts playing
    Pgc,        // to the next PGC entered
};

class TDvdDebugger {
public:
    // Keeping the trace: off, entries are counted into the register statistics but not kept.
    void SetTracing(bool on) { Tracing = on; }
    bool IsTracing() const { return Tracing; }
    const std::vector<TTraceEntry>& Trace() const { return Entries; }
    void ClearTrace() { Entries.clear(); }
    // Called with every entry as it is made (tracing or not).
    void SetTraceSink(std::function<void(const TTraceEntry&)> sink) { OnEntry = std::move(sink); }

    void AddBreakpoint(const TBreakpoint& b) { Points.push_back(b); }
    bool RemoveBreakpoint(size_t i);
    void ClearBreakpoints() { Points.clear(); }
    const std::vector<TBreakpoint>& Breakpoints() const { return Points; }

    // Where the next Continue (or, when not at a break, the run from now) stops.
    void SetStepMode(TStepMode mode) { Mode = mode; }
    TStepMode StepMode() const { return Mode; }

    // At a break: why ("breakpoint write:g3", "step") and where ("vmgm menu 1 pre 2").
    bool AtBreak() const { return Broken; }
    const std::string& BreakReason() const { return Reason; }
    const std::string& BreakPlace() const { return Place; }
    // The breakpoint that stopped it, as written; empty after a step.
    const std::string& BreakText() const { return HitText; }

    // Writes by commands (and by hand) since the last Reset, per register (RegisterName numbering).
    int WriteCount(int reg) const { return reg >= 0 && reg < RegisterIndexCount ? Counts[size_t(reg)] : 0; }
    // The entry that wrote the register last; null when none has.
    const TTraceEntry* LastWriter(int reg) const;
    // Whether the register was written by the latest entry that wrote any register.
    bool WrittenLast(int reg) const;

    // Called at every break (the navigator reports it as an event).
    void SetBreakSink(std::function<void()> sink) { OnBreak = std::move(sink); }

    // A new volume: statistics, trace and break state cleared, the step mode back to Run; the
    // breakpoints kept.
    void Reset();
    // Takes the breakpoints, tracing and trace sink of another debugger (a new navigator for the
    // next volume).
    void KeepSettingsOf(const TDvdDebugger& other)
    {
        Points = other.Points;
        Tracing = other.Tracing;
        OnEntry = other.OnEntry;
    }

    // ---- For the navigator.
    // The place of the commands about to run.
    void Enter(TDvdDomain domain, int titleSet, int pgc, TCommandBlock block, int firstLine);
    // Before a command (line as TTraceEntry::Line counts); true: break before it. skipBreak: the
    // command the navigator continues at after a break.
    bool BeforeCommand(int line, bool skipBreak);
    // After the command at line ran: the registers before and after it. True: break after it.
    bool AfterCommand(int line, const TDvdCommand& command, const TDvdRegisters& before, const TDvdRegisters& after,
                      int64_t clockMs);
    // A register set by hand: traced and counted.
    void HandWrite(int reg, uint16_t old, uint16_t value, int64_t clockMs);
    // The navigator entered a PGC / started a cell: true to break there.
    bool PgcEntered(TDvdDomain domain, int titleSet, int pgc);
    bool CellStarted(int cell);
    // The break ends (Continue).
    void Resume() { Broken = false; }

private:
    bool Break(const std::string& reason, const std::string& place);
    std::string Here(int line) const;
    void Record(TTraceEntry entry);
    // An entry of the place the navigator is at now.
    TTraceEntry EntryHere(int64_t clockMs, int line) const;

    bool Tracing = false;
    std::vector<TTraceEntry> Entries;
    std::function<void(const TTraceEntry&)> OnEntry;
    std::function<void()> OnBreak;
    std::vector<TBreakpoint> Points;
    TStepMode Mode = TStepMode::Run;
    bool Broken = false;
    std::string Reason, Place, HitText;

    // The place of the commands running.
    TDvdDomain CurDomain = DomainStop, LastDomain = DomainStop;
    int CurTitleSet = 0, CurPgc = 0;
    TCommandBlock CurBlock = TCommandBlock::Pre;
    int FirstLine = 1;
    bool BlockStarting = false;
    int CurLine = 0;                // the command asked about last; 0 before the first

    std::array<int, RegisterIndexCount> Counts{};
    std::array<TTraceEntry, RegisterIndexCount> Writers{};
    std::array<int64_t, RegisterIndexCount> WriteSerial{};
    int64_t Serial = 0;
};

// What a debugger view drives: the navigator's debugger and the commands that act on a break.
// The navigator is one; the playback engine forwards to its navigator and follows on.
class TDvdDebugControl {
public:
    virtual ~TDvdDebugControl() = default;
    virtual TDvdDebugger& Debugger() = 0;
    virtual const TDvdDebugger& Debugger() const = 0;
    // At a break: goes on, as far as mode says. Not at one: the run stops there from now on
    // (TStepMode::Run takes such a stop back). False when no volume plays.
    virtual bool DebugStep(TStepMode mode) = 0;
    // At a break: sets register reg (RegisterName numbering) by hand. False elsewhere.
    virtual bool SetRegister(int reg, uint16_t value) = 0;
    // Whether a volume plays, so that stepping means something.
    virtual bool DebugActive() const = 0;
    // The value register reg holds now (RegisterName numbering).
    virtual uint16_t RegisterValue(int reg) const = 0;
};

} // namespace fw::dvd
