/*
 * Turns written breakpoints into TBreakpoint values, words trace entries as text, and decides at
 * each command, PGC and cell whether playback stops. Enter sets the current place, BeforeCommand
 * and AfterCommand then bracket each command, and PgcEntered and CellStarted do the same for
 * movement between PGCs and cells. Stops go through Break, which stores the reason and place and
 * calls the break sink. Register changes go through Record, which updates the per-register
 * statistics before it hands the entry to the trace sink and the kept trace.
 */
#include "dvdplayer/DvdDebugger.h"

#include "core/ParseInteger.h"

namespace fw::dvd {

namespace {

// Domain words of written breakpoints: dvdauthor's, then the event names of the command line.
struct TDomainWord {
    const char* Name;
    TDvdDomain Domain;
};
const TDomainWord DomainWords[] = {
    {"fpc", DomainFirstPlay}, {"vmgm", DomainVmgMenu},    {"menu", DomainVtsMenu},    {"title", DomainTitle},
    {"first-play", DomainFirstPlay}, {"vmg-menu", DomainVmgMenu}, {"vts-menu", DomainVtsMenu},
};

// Leaves out untouched when the word is unknown, so a caller can try the same word as something
// else.
bool ParseDomain(const std::string& word, TDvdDomain& out)
{
    for (const auto& d : DomainWords) {
        if (word == d.Name) {
            out = d.Domain;
            return true;
        }
    }
    return false;
}

// Accepts 1 to 65535, which keeps 0 free to mean "any number" in a breakpoint.
bool ParseNumber(const std::string& text, int& out)
{
    const std::optional<int64_t> n = ParseInteger(text, 1, 65535, CDecimalForms);
    if (!n)
        return false;
    out = int(*n);
    return true;
}

// Empty parts are kept: "pgc:menu:2" gives three parts, "write:" gives "write" and an empty one.
// Even an empty string gives one part, so parts[0] exists for the caller.
std::vector<std::string> SplitColons(const std::string& s)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t at = s.find(':', from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Joins the writes with commas, as in "g3 0 -> 1, button 1024 -> 2048".
std::string WritesText(const std::vector<TRegisterWrite>& writes)
{
    std::string s;
    for (const TRegisterWrite& w : writes)
        s += (s.empty() ? "" : ", ") + RegisterName(w.Register) + " " + std::to_string(w.Old) + " -> " + std::to_string(w.New);
    return s;
}

} // namespace

const char* CommandBlockName(TCommandBlock block)
{
    switch (block) {
    case TCommandBlock::Pre: return "pre";
    case TCommandBlock::Post: return "post";
    case TCommandBlock::Cell: return "cell";
    case TCommandBlock::Button: return "button";
    }
    return "";
}

// titleSet matters just for the two title set domains; first play has a single place and ignores
// pgc as well.
std::string PgcPlace(TDvdDomain domain, int titleSet, int pgc)
{
    const std::string n = std::to_string(pgc);
    switch (domain) {
    case DomainFirstPlay: return "fpc";
    case DomainVmgMenu: return "vmgm menu " + n;
    case DomainVtsMenu: return "titleset " + std::to_string(titleSet) + " menu " + n;
    case DomainTitle: return "titleset " + std::to_string(titleSet) + " title pgc " + n;
    default: return "stop";
    }
}

std::string TracePlace(const TTraceEntry& e)
{
    if (e.Line == 0)
        return PgcPlace(e.Domain, e.TitleSet, e.Pgc);   // set by hand at a break before any command
    return PgcPlace(e.Domain, e.TitleSet, e.Pgc) + " " + CommandBlockName(e.Block) + " " + std::to_string(e.Line);
}

std::string TraceText(const TTraceEntry& e)
{
    std::string s;
    if (e.ByHand) {
        // A hand-set entry carries its register in Writes[0], as HandWrite fills it, and gives "g3
        // = 7;  (set by hand)  -- g3 0 -> 7" once the writes are appended below.
        s = e.Writes.empty() ? std::string("set by hand")
                             : RegisterName(e.Writes[0].Register) + " = " + std::to_string(e.Writes[0].New) + ";  (set by hand)";
    } else {
        s = CommandText(e.Command);
    }
    if (!e.Writes.empty())
        s += "  -- " + WritesText(e.Writes);
    return s;
}

std::string TraceLine(const TTraceEntry& e)
{
    return TracePlace(e) + ": " + TraceText(e);
}

const char* BreakpointSyntax()
{
    return "      write[:REG]        a command writes a register (REG g0..g15, s0..s23, audio, subtitle,\n"
           "                         angle, button, region; any register when left out)\n"
           "      pgc[:DOMAIN][:N]   the navigator enters a PGC (PGC N; of DOMAIN fpc, vmgm, menu, title)\n"
           "      domain:DOMAIN      the navigator enters the domain\n"
           "      block[:KIND]       a command block starts (KIND pre, post, cell or button)\n"
           "      button[:N]         a button's command is about to run (of button N)\n"
           "      cell[:N]           a cell starts playing (cell N of its PGC)";
}

// Parses into a local breakpoint and copies it to out at the end, so a rejected text leaves out as
// it was. The defaults of TBreakpoint stand for "any", which is why a part left out needs no code.
bool ParseBreakpoint(const std::string& written, TBreakpoint& out, std::string& error)
{
    const std::vector<std::string> parts = SplitColons(written);
    TBreakpoint b;
    b.Text = written;
    const std::string& head = parts[0];
    bool ok = true;
    if (head == "write") {
        b.Kind = TBreakKind::Write;
        if (parts.size() > 2)
            ok = false;
        else if (parts.size() == 2)
            ok = (b.Register = RegisterIndex(parts[1])) >= 0;
    } else if (head == "pgc") {
        b.Kind = TBreakKind::Pgc;
        size_t i = 1;
        // The domain is optional. For "pgc:2" ParseDomain fails, i stays 1 and the same part is
        // read as the number; for "pgc:menu:2" i moves to 2 first.
        if (i < parts.size() && ParseDomain(parts[i], b.Domain))
            ++i;
        if (i < parts.size())
            ok = ParseNumber(parts[i++], b.Number);
        // Parts left over make it invalid: "pgc:menu:2:3" ends with i at 3 but has 4 parts.
        ok = ok && i == parts.size();
    } else if (head == "domain") {
        b.Kind = TBreakKind::Domain;
        ok = parts.size() == 2 && ParseDomain(parts[1], b.Domain);
    } else if (head == "block") {
        b.Kind = TBreakKind::Block;
        if (parts.size() == 2) {
            b.AnyBlock = false;
            // Stays false unless the loop finds the kind, so an unknown word after "block:" is an
            // error.
            ok = false;
            for (TCommandBlock k : {TCommandBlock::Pre, TCommandBlock::Post, TCommandBlock::Cell, TCommandBlock::Button}) {
                if (parts[1] == CommandBlockName(k)) {
                    b.Block = k;
                    ok = true;
                }
            }
        } else {
            ok = parts.size() == 1;
        }
    } else if (head == "button" || head == "cell") {
        b.Kind = head == "button" ? TBreakKind::Button : TBreakKind::Cell;
        if (parts.size() == 2)
            ok = ParseNumber(parts[1], b.Number);
        else
            ok = parts.size() == 1;
    } else {
        ok = false;
    }
    if (!ok) {
        error = "unknown breakpoint \"" + written + "\"; a breakpoint is one of\n" + std::string(BreakpointSyntax());
        return false;
    }
    out = b;
    return true;
}

// Breakpoints after i move down by one, so indexes held by a caller shift too.
bool TDvdDebugger::RemoveBreakpoint(size_t i)
{
    if (i >= Points.size())
        return false;
    Points.erase(Points.begin() + std::ptrdiff_t(i));
    return true;
}

// The pointer leads into Writers, so what it points at changes with the next write to that
// register or a Reset.
const TTraceEntry* TDvdDebugger::LastWriter(int reg) const
{
    return reg >= 0 && reg < RegisterIndexCount && Counts[size_t(reg)] > 0 ? &Writers[size_t(reg)] : nullptr;
}

// True for several registers at once when one command wrote them, since Record gives them the same
// serial. The Serial > 0 test keeps untouched registers, whose serial is 0, from matching before
// the first write.
bool TDvdDebugger::WrittenLast(int reg) const
{
    return reg >= 0 && reg < RegisterIndexCount && Serial > 0 && WriteSerial[size_t(reg)] == Serial;
}

void TDvdDebugger::Reset()
{
    Entries.clear();
    Mode = TStepMode::Run;
    Broken = false;
    Reason.clear();
    Place.clear();
    HitText.clear();
    // With LastDomain at DomainStop, the first PGC entered in another domain counts as a domain
    // change, so domain breakpoints can hit on it.
    CurDomain = LastDomain = DomainStop;
    CurTitleSet = CurPgc = 0;
    Counts.fill(0);
    Writers.fill(TTraceEntry{});
    WriteSerial.fill(0);
    Serial = 0;
}

void TDvdDebugger::Enter(TDvdDomain domain, int titleSet, int pgc, TCommandBlock block, int firstLine)
{
    CurDomain = domain;
    CurTitleSet = titleSet;
    CurPgc = pgc;
    CurBlock = block;
    FirstLine = firstLine;
    // Tells the next BeforeCommand that it stands at the start of a block, where block steps and
    // block breakpoints stop.
    BlockStarting = true;
    CurLine = 0;
}

std::string TDvdDebugger::Here(int line) const
{
    return PgcPlace(CurDomain, CurTitleSet, CurPgc) + " " + CommandBlockName(CurBlock) + " " + std::to_string(line);
}

// Returns true so that callers can return its result as their own answer.
bool TDvdDebugger::Break(const std::string& reason, const std::string& place)
{
    Broken = true;
    Reason = reason;
    Place = place;
    // "breakpoint " has 11 characters, so "breakpoint write:g3" leaves "write:g3" and "step"
    // leaves nothing.
    HitText = reason.rfind("breakpoint ", 0) == 0 ? reason.substr(11) : std::string();
    // Called after the fields are set, so the sink can read the reason and place of this break.
    if (OnBreak)
        OnBreak();
    return true;
}

bool TDvdDebugger::BeforeCommand(int line, bool skipBreak)
{
    CurLine = line;
    const bool starting = BlockStarting;
    // Cleared even when the break is skipped; otherwise the second command of the block would pass
    // for its start after a Continue.
    BlockStarting = false;
    // The command continued at was already stopped on, and testing it again would hold playback at
    // the same place.
    if (skipBreak)
        return false;
    if (Mode == TStepMode::Command || (starting && Mode == TStepMode::Block))
        return Break("step", Here(line));
    // Block and button breakpoints apply to the first command of a block, so the others need no
    // look at the list.
    if (!starting)
        return false;
    for (const TBreakpoint& b : Points) {
        // For a button block line is the button number, so "button:2" compares with it directly.
        const bool hit = (b.Kind == TBreakKind::Block && (b.AnyBlock || b.Block == CurBlock)) ||
                         (b.Kind == TBreakKind::Button && CurBlock == TCommandBlock::Button &&
                          (b.Number == 0 || b.Number == line));
        if (hit)
            return Break("breakpoint " + b.Text, Here(line));
    }
    return false;
}

void TDvdDebugger::Record(TTraceEntry entry)
{
    if (!entry.Writes.empty()) {
        // One step per entry that writes, not per register; entries without writes leave it alone,
        // so WrittenLast keeps pointing at the latest writer.
        ++Serial;
        for (const TRegisterWrite& w : entry.Writes) {
            // Indexes the arrays unchecked, so Register must lie from 0 to RegisterIndexCount - 1.
            const size_t r = size_t(w.Register);
            ++Counts[r];
            Writers[r] = entry;
            WriteSerial[r] = Serial;
        }
    }
    if (OnEntry)
        OnEntry(entry);
    // Comes last because the move empties the entry that the statistics and the sink still read.
    if (Tracing)
        Entries.push_back(std::move(entry));
}

TTraceEntry TDvdDebugger::EntryHere(int64_t clockMs, int line) const
{
    TTraceEntry e;
    e.ClockMs = clockMs;
    e.Domain = CurDomain;
    e.TitleSet = CurTitleSet;
    e.Pgc = CurPgc;
    e.Block = CurBlock;
    e.Line = line;
    return e;
}

bool TDvdDebugger::AfterCommand(int line, const TDvdCommand& command, const TDvdRegisters& before,
                                const TDvdRegisters& after, int64_t clockMs)
{
    TTraceEntry e = EntryHere(clockMs, line);
    e.Command = command;
    // Writes are found by comparing values, so a command that sets a register to the value it
    // already holds records no write and hits no write breakpoint.
    for (int i = 0; i < GprmCount; ++i) {
        if (before.Gprm[size_t(i)] != after.Gprm[size_t(i)])
            e.Writes.push_back({i, before.Gprm[size_t(i)], after.Gprm[size_t(i)]});
    }
    for (int i = 0; i < SprmCount; ++i) {
        // SPRMs follow the 16 GPRMs in the numbering: SPRM 8 becomes register 24.
        if (before.Sprm[size_t(i)] != after.Sprm[size_t(i)])
            e.Writes.push_back({16 + i, before.Sprm[size_t(i)], after.Sprm[size_t(i)]});
    }
    std::string hit;
    for (const TBreakpoint& b : Points) {
        // The first matching breakpoint in list order gives the reason.
        if (b.Kind != TBreakKind::Write || !hit.empty())
            continue;
        for (const TRegisterWrite& w : e.Writes) {
            if (b.Register < 0 || b.Register == w.Register)
                hit = b.Text;
        }
    }
    // Taken before the move below. Recording comes before the break, so the break sink already
    // finds this command in the statistics.
    const std::string place = TracePlace(e);
    Record(std::move(e));
    return !hit.empty() && Break("breakpoint " + hit, place);
}

// Uses CurLine, the command the break stands at; it is 0 after a PGC or cell was entered, and
// TracePlace then leaves out block and line.
void TDvdDebugger::HandWrite(int reg, uint16_t old, uint16_t value, int64_t clockMs)
{
    TTraceEntry e = EntryHere(clockMs, CurLine);
    e.ByHand = true;
    e.Writes.push_back({reg, old, value});
    Record(std::move(e));
}

bool TDvdDebugger::PgcEntered(TDvdDomain domain, int titleSet, int pgc)
{
    // Compared before LastDomain is overwritten; moving between two PGCs of one domain does not
    // hit a domain breakpoint.
    const bool newDomain = domain != LastDomain;
    LastDomain = domain;
    CurDomain = domain;
    CurTitleSet = titleSet;
    CurPgc = pgc;
    CurLine = 0;
    const std::string place = PgcPlace(domain, titleSet, pgc);
    // A step wins over breakpoints, so the reason reads "step" even where a breakpoint matches
    // too.
    if (Mode == TStepMode::Pgc)
        return Break("step", place);
    for (const TBreakpoint& b : Points) {
        // DomainStop in a PGC breakpoint means any domain, and Number 0 any PGC: "pgc:menu" stops
        // at each PGC of that domain.
        const bool hit = (b.Kind == TBreakKind::Pgc && (b.Domain == DomainStop || b.Domain == domain) &&
                          (b.Number == 0 || b.Number == pgc)) ||
                         (b.Kind == TBreakKind::Domain && newDomain && b.Domain == domain);
        if (hit)
            return Break("breakpoint " + b.Text, place);
    }
    return false;
}

bool TDvdDebugger::CellStarted(int cell)
{
    // No command of this cell has been asked about yet, so a register set at this break is not put
    // down to an earlier command.
    CurLine = 0;
    const std::string place = PgcPlace(CurDomain, CurTitleSet, CurPgc) + " cell " + std::to_string(cell);
    if (Mode == TStepMode::Cell)
        return Break("step", place);
    for (const TBreakpoint& b : Points) {
        if (b.Kind == TBreakKind::Cell && (b.Number == 0 || b.Number == cell))
            return Break("breakpoint " + b.Text, place);
    }
    return false;
}

} // namespace fw::dvd
