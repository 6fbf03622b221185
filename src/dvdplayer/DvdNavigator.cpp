/*
 * Plays a DVD-Video volume: enters its program chains, runs their commands, reads cells one VOBU
 * at a time and reports events. After Open the caller repeats Step, which plays a VOBU or uses up
 * part of a still. A cell's end leads through CellEnd and NextCell to the next cell or to PgcTail
 * and AfterPost. Links from commands go to ProcessLink, which leads back into the Enter and Start
 * methods. These share the position, the registers and the Shown values, which keep unchanged
 * states from being reported again. While the debugger holds, the remaining work waits in Pending
 * for Continue.
 */
#include "dvdplayer/DvdNavigator.h"

#include <algorithm>
#include <utility>

namespace fw::dvd {

namespace {

// A disc whose commands link this often without playing a block loops for ever.
constexpr int MaxLinksWithoutPlay = 1000;

// Wording for error messages, as opposed to the names DomainName gives the command line.
const char* DomainWord(TDvdDomain d)
{
    switch (d) {
    case DomainFirstPlay: return "first play";
    case DomainVmgMenu: return "VMG menu";
    case DomainVtsMenu: return "title set menu";
    case DomainTitle: return "title";
    default: return "stop";
    }
}

} // namespace

TDvdNavigator::TDvdNavigator()
{
    // The sink captures this, so the navigator must stay at the address where it was built. It is
    // set once here, since Reset does not touch Debug.
    Debug.SetBreakSink([this]() {
        TDvdEvent e = MakeEvent(EventBreak);
        e.Text = Debug.BreakReason() + " at " + Debug.BreakPlace();
        Emit(e);
    });
    Reset();
}

// Returns the registers, position and reported states to those of a player just switched on. The
// volume, the debugger and the callbacks stay as they are.
void TDvdNavigator::Reset()
{
    Regs = TDvdRegisters{};
    // A player set for English, the United States, no parental limit, region 1, 4:3 display.
    Regs.Sprm[SprmMenuLanguage] = 0x656E;          // "en"
    // A value of 8 or more is no stream number, so UpdateStreams picks one by language.
    Regs.Sprm[SprmAudio] = 15;                     // none chosen yet
    // Streams end at 31, so in a title UpdateStreams takes this for no sub-picture.
    Regs.Sprm[SprmSubpicture] = 62;                // none
    Regs.Sprm[SprmAngle] = 1;
    Regs.Sprm[SprmTitle] = 1;
    Regs.Sprm[SprmVtsTitle] = 1;
    Regs.Sprm[SprmPgc] = 0;
    Regs.Sprm[SprmChapter] = 1;
    // The register holds the button number in its upper bits; code that reads it shifts down by
    // ButtonShift.
    Regs.Sprm[SprmButton] = 1 << ButtonShift;
    Regs.Sprm[SprmCountry] = 0x5553;               // "US"
    Regs.Sprm[SprmParentalLevel] = 15;
    Regs.Sprm[SprmVideoConfig] = 0x0000;
    Regs.Sprm[SprmAudioConfig] = 0x5000;           // AC-3 and MPEG audio
    Regs.Sprm[SprmAudioLanguage] = 0x656E;
    Regs.Sprm[SprmSubpLanguage] = 0x656E;
    Regs.Sprm[SprmRegion] = 0x01;
    // The fixed seed makes the commands' random numbers come out the same after each Reset. A new
    // interpreter has no debugger, so it must be given one again.
    Vm = TDvdInterpreter(1);
    Vm.SetDebugger(&Debug);
    Pending = TPending{};
    CurDomain = DomainStop;
    Vts = PgcNumber = Program = Cell = ProgramsPlayed = 0;
    Pgc = nullptr;
    NextBlock = VobuStart = 0;
    Place = PlaceNone;
    StillLeftMs = 0;
    IsPaused = false;
    Clock = CellStartMs = CellPlayedMs = TimerMs = 0;
    // Matches no second, so the first VOBU of a title reports its time.
    LastTimeSecond = -1;
    LinkCount = 0;
    ResumeAt = TResumePoint{};
    Buttons.clear();
    NavUops = 0;
    LastError.clear();
    ShownDomain = DomainStop;
    ShownTitle = ShownChapter = -1;
    // Neither a stream number nor the -1 for none, so the first UpdateStreams reports both kinds
    // even when there is no stream.
    ShownAudio = ShownSubpicture = -2;
    ShownAudioLang.clear();
    ShownSubpLang.clear();
    // Nothing reported yet; UpdateButtons takes this like 0 and stays silent while there are no
    // buttons.
    ShownButtons = ShownButton = -1;
    ShownAngles = 0;
    CurUops = 0;
    UopsShown = false;
}

void TDvdNavigator::Emit(TDvdEvent e)
{
    // Stamped here, so callers fill in the other fields and need not think of the clock.
    e.ClockMs = Clock;
    if (OnEvent)
        OnEvent(e);
}

TDvdRegisters TDvdNavigator::Registers() const
{
    // Works on a copy: the counters are brought up to the clock for the caller without changing
    // the navigator's own registers.
    TDvdRegisters r = Regs;
    r.SyncCounters(Clock);
    return r;
}

int TDvdNavigator::ChapterCount(int title) const
{
    const auto& titles = Vol.Manager().Titles;
    // Titles count from 1; a number outside the table has 0 chapters.
    return title >= 1 && title <= int(titles.size()) ? titles[title - 1].Parts : 0;
}

std::string TDvdNavigator::Where() const
{
    // Builds the place for error messages, such as "title of title set 2, PGC 5". The first-play
    // PGC has no number and is left out.
    std::string s = DomainWord(CurDomain);
    if (CurDomain == DomainVtsMenu || CurDomain == DomainTitle)
        s += " of title set " + std::to_string(Vts);
    if (CurDomain != DomainFirstPlay && PgcNumber > 0)
        s += ", PGC " + std::to_string(PgcNumber);
    return s;
}

// Ends playback and returns false, so that callers can write return Fail(...). Afterwards
// CurDomain is DomainStop, and a caller must not go on with the position.
bool TDvdNavigator::Fail(const std::string& what)
{
    LastError = what;
    EndPlayback(what);
    return false;
}

// The common end for a regular finish, with an empty reason, and for a failure. Pgc keeps its
// value, which is why needPgc in ProcessLink asks for the domain as well.
void TDvdNavigator::EndPlayback(const std::string& reason)
{
    Pending = TPending{};
    // Drops the hold together with the pending work, so a later Continue finds nothing to go on
    // with.
    Debug.Resume();
    IsPaused = false;
    Place = PlaceNone;
    StillLeftMs = 0;
    CurDomain = DomainStop;
    Buttons.clear();
    // The change to the stop domain is reported before the stop itself, and not at all if no other
    // domain had been shown.
    if (ShownDomain != DomainStop) {
        ShownDomain = DomainStop;
        Emit(MakeEvent(EventDomain, DomainStop));
    }
    TDvdEvent e = MakeEvent(EventStop);
    e.Text = reason;
    Emit(e);
}

bool TDvdNavigator::Open(const std::string& path)
{
    Reset();
    Debug.Reset();
    // A volume that does not open leaves its message in LastError and sends no stop event, as
    // nothing was playing.
    if (Vol.Open(path) != DvdOpened) {
        LastError = Vol.Error();
        return false;
    }
    return EnterFirstPlay();
}

// ---------------------------------------------------------------------------------------------
// Tables

const std::vector<TDvdMenuLanguage>* TDvdNavigator::MenuTable(TDvdDomain domain, int vts)
{
    // The VMG has one menu table for the whole volume, so vts does not matter here.
    if (domain == DomainVmgMenu)
        return &Vol.Manager().Menus;
    const TDvdTitleSet* set = Vol.TitleSet(vts);
    return set ? &set->Menus : nullptr;
}

// Titles have one PGC table per title set, menus one per language. The result is null when the
// title set cannot be had or there are no menus.
const std::vector<TDvdPgcEntry>* TDvdNavigator::PgcTable(TDvdDomain domain, int vts)
{
    if (domain == DomainTitle) {
        const TDvdTitleSet* set = Vol.TitleSet(vts);
        return set ? &set->TitlePgcs : nullptr;
    }
    const std::vector<TDvdMenuLanguage>* menus = MenuTable(domain, vts);
    if (menus == nullptr || menus->empty())
        return nullptr;
    // The player's menu language decides; without a match the first language on the disc serves,
    // so the menus stay reachable.
    for (const auto& lu : *menus) {
        if (lu.Language == Regs.Sprm[SprmMenuLanguage])
            return &lu.Pgcs;
    }
    return &menus->front().Pgcs;
}

// ---------------------------------------------------------------------------------------------
// Entering places

bool TDvdNavigator::TitleHasPgc(int title)
{
    // The number comes from a register, so it is checked against the table and against the current
    // title set before use.
    const auto& titles = Vol.Manager().Titles;
    if (title < 1 || title > int(titles.size()) || titles[title - 1].TitleSet != Vts)
        return false;
    const TDvdTitleSet* set = Vol.TitleSet(Vts);
    if (set == nullptr)
        return false;
    // A title has two numbers, one in the volume and one within its title set; TitleParts is
    // indexed by the second.
    const int vtsTitle = titles[title - 1].VtsTitle;
    const auto& parts = set->TitleParts;
    if (vtsTitle < 1 || vtsTitle > int(parts.size()))
        return false;
    return std::any_of(parts[vtsTitle - 1].begin(), parts[vtsTitle - 1].end(),
                       [&](const TDvdPart& p) { return p.Pgc == PgcNumber; });
}

// The current title is kept if one of its chapters lies in the PGC, since several titles may share
// a PGC. Otherwise the first title with a chapter there is taken, and if there is none the
// registers stay as they are.
void TDvdNavigator::FollowTitle()
{
    // A link to another PGC of the title set may enter another title: the title registers follow.
    if (TitleHasPgc(Regs.Sprm[SprmTitle]))
        return;
    const auto& titles = Vol.Manager().Titles;
    for (size_t t = 1; t <= titles.size(); ++t) {
        if (TitleHasPgc(int(t))) {
            Regs.Sprm[SprmTitle] = uint16_t(t);
            Regs.Sprm[SprmVtsTitle] = uint16_t(titles[t - 1].VtsTitle);
            return;
        }
    }
}

bool TDvdNavigator::EnterFirstPlay()
{
    const TDvdManager& m = Vol.Manager();
    // A first-play program with no cells, pre commands or post commands would do nothing, so it
    // counts as missing.
    if (!m.HasFirstPlay || (m.FirstPlay.CellCount == 0 && m.FirstPlay.PreCommands.empty() &&
                            m.FirstPlay.PostCommands.empty())) {
        // Without a first-play program the player starts the first title.
        if (m.Titles.empty())
            return Fail("the volume has neither a first-play program nor a title");
        return EnterTitle(1, 1);
    }
    CurDomain = DomainFirstPlay;
    // First play belongs to no title set and stands in no PGC table, hence the zeros.
    Vts = 0;
    PgcNumber = 0;
    Pgc = &m.FirstPlay;
    Buttons.clear();
    Place = PlaceNone;
    StillLeftMs = 0;
    if (ShownDomain != CurDomain) {
        ShownDomain = CurDomain;
        Emit(MakeEvent(EventDomain, CurDomain));
    }
    UpdateStreams();
    UpdateUops();
    // Stopped on entry: the pre commands and the start of program 1 are left for Continue.
    if (Debug.PgcEntered(CurDomain, 0, 0)) {
        Pending.Kind = TPending::Commands;
        Pending.Block = TCommandBlock::Pre;
        Pending.Program = 1;
        return true;
    }
    // A value means that control has already gone elsewhere or is held; without one the commands
    // ran through and the program starts.
    if (const auto linked = RunCommands(TCommandBlock::Pre, 1))
        return *linked;
    UpdateStreams();
    return StartProgram(1);
}

bool TDvdNavigator::EnterMenu(TDvdDomain domain, int vts, int menuId, bool quiet)
{
    const std::vector<TDvdPgcEntry>* table = PgcTable(domain, vts);
    if (table != nullptr) {
        for (size_t i = 0; i < table->size(); ++i) {
            // Bit 7 marks an entry PGC and the low four bits its menu: 0x83 is the entry to menu
            // 3. The first match wins.
            const uint8_t id = (*table)[i].EntryId;
            if ((id & 0x80) && (id & 0x0F) == menuId)
                return EnterPgc(domain, vts, int(i + 1), 1, true);
        }
    }
    // With quiet a missing menu is just an answer and playback goes on; otherwise it ends
    // playback.
    if (quiet)
        return false;
    std::string where = domain == DomainVmgMenu ? std::string("the VMG") : "title set " + std::to_string(vts);
    // When the title set itself could not be had, the volume's message says more than a missing
    // menu would.
    if (table == nullptr && domain == DomainVtsMenu && Vol.TitleSet(vts) == nullptr)
        return Fail(Vol.Error());
    return Fail("menu " + std::to_string(menuId) + " is not in " + where + " (" + Where() + ")");
}

// Turns a title and chapter of the volume into a title set, PGC and program. The checks come
// before the registers are written, so a wrong number does not change them.
bool TDvdNavigator::EnterTitle(int title, int part)
{
    const auto& titles = Vol.Manager().Titles;
    if (title < 1 || title > int(titles.size()))
        return Fail("jump to title " + std::to_string(title) + ", but the volume has " +
                    std::to_string(titles.size()) + " titles (" + Where() + ")");
    const TDvdTitle& t = titles[title - 1];
    const TDvdTitleSet* set = Vol.TitleSet(t.TitleSet);
    if (set == nullptr)
        return Fail(Vol.Error());
    if (t.VtsTitle < 1 || t.VtsTitle > int(set->TitleParts.size()))
        return Fail("title " + std::to_string(title) + " names title " + std::to_string(t.VtsTitle) +
                    " of title set " + std::to_string(t.TitleSet) + ", which is not there");
    const auto& parts = set->TitleParts[t.VtsTitle - 1];
    if (part < 1 || part > int(parts.size()))
        return Fail("jump to chapter " + std::to_string(part) + " of title " + std::to_string(title) +
                    ", which has " + std::to_string(parts.size()) + " chapters");
    // Set before EnterPgc, which reads them: FollowTitle keeps a title that has this PGC, and the
    // title event reports it.
    Regs.Sprm[SprmTitle] = uint16_t(title);
    Regs.Sprm[SprmVtsTitle] = uint16_t(t.VtsTitle);
    return EnterPgc(DomainTitle, t.TitleSet, parts[part - 1].Pgc, parts[part - 1].Program, true);
}

// Makes a PGC the current one, reports what changed, then runs its pre commands and starts the
// program. program counts from 1; with runPre false the pre commands are left out.
bool TDvdNavigator::EnterPgc(TDvdDomain domain, int vts, int pgcNumber, int program, bool runPre)
{
    // PGCs can follow one another through NextPgc without a link command, so each entry counts
    // towards the loop limit, besides the count ProcessLink makes.
    if (!Links())
        return false;
    const std::vector<TDvdPgcEntry>* table = PgcTable(domain, vts);
    if (table == nullptr) {
        if (domain != DomainVmgMenu && Vol.TitleSet(vts) == nullptr)
            return Fail(Vol.Error());
        return Fail(std::string("no PGC table for the ") + DomainWord(domain) + " (" + Where() + ")");
    }
    if (pgcNumber < 1 || pgcNumber > int(table->size()))
        return Fail("link to PGC " + std::to_string(pgcNumber) + ", but the " + DomainWord(domain) +
                    " has " + std::to_string(table->size()) + " (" + Where() + ")");
    // Step and PlayVobu compare this number before and after calls that may move the position.
    ++Generation;
    LastTimeSecond = -1;
    CurDomain = domain;
    Vts = domain == DomainVmgMenu ? 0 : vts;
    PgcNumber = pgcNumber;
    // Points into the volume's tables and is not owned; it must not be used once another volume is
    // opened.
    Pgc = &(*table)[pgcNumber - 1].Pgc;
    // SPRM 6 is the title's PGC number: menus leave it as the title left it.
    if (domain == DomainTitle)
        Regs.Sprm[SprmPgc] = uint16_t(pgcNumber);
    // Starts the count of programs for random and shuffle play, which NextCell compares with the
    // playback mode.
    ProgramsPlayed = 0;
    NavUops = 0;
    Buttons.clear();
    Place = PlaceNone;
    StillLeftMs = 0;
    if (domain == DomainTitle)
        FollowTitle();
    // Leaving the titles forgets the title and chapter shown, so that coming back reports them
    // again.
    if (ShownDomain != CurDomain) {
        ShownDomain = CurDomain;
        Emit(MakeEvent(EventDomain, CurDomain));
        if (CurDomain != DomainTitle)
            ShownTitle = -1, ShownChapter = -1;
    }
    // The title event follows the domain event and precedes the chapter event, which comes later
    // from StartCell.
    if (CurDomain == DomainTitle && ShownTitle != Regs.Sprm[SprmTitle]) {
        ShownTitle = Regs.Sprm[SprmTitle];
        ShownChapter = -1;
        TDvdEvent e = MakeEvent(EventTitle, ShownTitle, ChapterCount(ShownTitle));
        e.Time = CurTitleLength = DecodeDvdTime(Pgc->PlaybackTime);
        Emit(e);
        const int angles = Vol.Manager().Titles[ShownTitle - 1].Angles;
        // Reports just the change between one angle and several: going from 1 to 3 sends it, from
        // 3 to 4 does not.
        if ((angles > 1) != (ShownAngles > 1)) {
            Emit(MakeEvent(EventAnglesAvailable, angles > 1 ? 1 : 0));
        }
        if (angles > 1)
            Emit(MakeEvent(EventAngle, angles, Regs.Sprm[SprmAngle]));
        ShownAngles = angles;
    } else if (CurDomain != DomainTitle && ShownAngles > 1) {
        ShownAngles = 0;
        Emit(MakeEvent(EventAnglesAvailable, 0));
    }
    UpdateStreams();
    UpdateUops();
    UpdateButtons(false);
    // A break on entering the PGC stops before its pre commands. Entered without them (a resume),
    // the break holds the navigator where its caller leaves it.
    if (Debug.PgcEntered(CurDomain, Vts, PgcNumber) && runPre) {
        // What the break leaves undone: the pre commands, then this program, which AfterBlock
        // starts.
        Pending.Kind = TPending::Commands;
        Pending.Block = TCommandBlock::Pre;
        Pending.Program = program;
        return true;
    }
    if (runPre) {
        if (const auto linked = RunCommands(TCommandBlock::Pre, program))
            return *linked;
        // The pre commands may have chosen the audio or sub-picture stream.
        UpdateStreams();
    }
    // Program 0 leaves the choice of cell to the caller, as ResumeTitle needs.
    return program == 0 || StartProgram(program);
}

// Runs the pre or post commands of the current PGC. No value means that they ran to the end and
// the caller goes on; a value means that a link was followed, playback failed or the debugger
// holds, and the caller must return it at once.
std::optional<bool> TDvdNavigator::RunCommands(TCommandBlock block, int program, int firstLine, bool resuming)
{
    const bool pre = block == TCommandBlock::Pre;
    const std::vector<TDvdCommand>& commands = pre ? Pgc->PreCommands : Pgc->PostCommands;
    // Keeps what Continue needs to run the block from line. beforeLine tells that the debugger
    // already stopped before that line and must not do so again.
    auto hold = [&](int line, bool beforeLine) {
        Pending = TPending{};
        Pending.Kind = TPending::Commands;
        Pending.Block = block;
        Pending.Line = line;
        Pending.Resuming = beforeLine;
        Pending.Program = program;
    };
    if (Debug.AtBreak()) {
        // Reached while the navigator holds at a break (a resume that ended its PGC): the block
        // waits for Continue.
        hold(firstLine, false);
        return true;
    }
    // The interpreter passes the debugger line numbers alone, so the place they belong to has to
    // be set first.
    Debug.Enter(CurDomain, Vts, PgcNumber, block, firstLine);
    TDvdLink link;
    switch (Vm.Run(commands, Regs, Clock, link, firstLine, resuming)) {
    case CommandsFailed: return Fail(std::string(pre ? "pre commands" : "post commands") + " of " + Where() + ": " + Vm.Error());
    case CommandsLinked:
        // The debugger stopped at a command that links. The link is kept, for running the command
        // again would repeat its register writes.
        if (Debug.AtBreak()) {
            Pending = TPending{};
            Pending.Kind = TPending::LinkTaken;
            Pending.Link = link;
            return true;
        }
        return ProcessLink(link);
    case CommandsBreak: hold(Vm.BreakLine(), Vm.BrokeBefore()); return true;
    default: return std::nullopt;
    }
}

// The counterpart of RunCommands for a cell or button command, with the same meaning of the
// result. line is the cell or button number, and wasStill tells whether a link from here also ends
// a still.
std::optional<bool> TDvdNavigator::RunSingle(TCommandBlock block, const TDvdCommand& command, int line, bool wasStill,
                                             bool resuming)
{
    const bool button = block == TCommandBlock::Button;
    // Holds before the command. The command is copied into Pending because the list it came from
    // may change while waiting.
    auto hold = [&]() {
        Pending = TPending{};
        Pending.Kind = TPending::Commands;
        Pending.Block = block;
        Pending.One = command;
        Pending.Line = line;
        Pending.Resuming = true;
        Pending.WasStill = wasStill;
    };
    if (Debug.AtBreak()) {
        hold();
        // The navigator was already holding, so the debugger has not been asked about this command
        // yet; Continue must let it ask.
        Pending.Resuming = false;
        return true;
    }
    Debug.Enter(CurDomain, Vts, PgcNumber, block, line);
    TDvdLink link;
    switch (Vm.RunOne(command, Regs, Clock, link, line, resuming)) {
    case CommandsFailed:
        return Fail((button ? "button " + std::to_string(line) : std::string("cell command")) + " of " + Where() + ": " +
                    Vm.Error());
    case CommandsLinked:
        if (Debug.AtBreak()) {
            Pending = TPending{};
            Pending.Kind = TPending::LinkTaken;
            Pending.Link = link;
            Pending.WasStill = wasStill;
            return true;
        }
        return TakeLink(link, wasStill);
    case CommandsBreak:
        if (Vm.BrokeBefore()) {
            hold();
            return true;
        }
        // Broken after the command: the block is done, what follows it waits.
        Pending = TPending{};
        Pending.Kind = TPending::Commands;
        Pending.Block = block;
        Pending.Line = 0;
        return true;
    default: return std::nullopt;
    }
}

// Reports the end of a still before the events of the new place. Place keeps its still value, so a
// link to the tail out of a PGC still does not enter that still again.
bool TDvdNavigator::TakeLink(const TDvdLink& link, bool fromStill)
{
    if (fromStill) {
        Emit(MakeEvent(EventStillOff));
        StillLeftMs = 0;
    }
    return ProcessLink(link);
}

// Does what the direct callers do when a block ends without a link, for a block finished after a
// break. It has to stay in step with EnterPgc, PgcTail, CellEnd and RunButton.
bool TDvdNavigator::AfterBlock(TCommandBlock block, int program)
{
    switch (block) {
    case TCommandBlock::Pre:
        // As after pre commands run at once: they may have chosen the audio or sub-picture stream.
        UpdateStreams();
        return program == 0 || StartProgram(program);
    case TCommandBlock::Post: return AfterPost();
    case TCommandBlock::Cell: return NextCell();
    case TCommandBlock::Button: UpdateButtons(false); return true;
    }
    return true;
}

// Goes on from a break with the work left in Pending; false when there is no break to leave.
bool TDvdNavigator::Continue(TStepMode mode)
{
    if (!Debug.AtBreak())
        return false;
    Debug.SetStepMode(mode);
    // Must come before the work below: RunCommands and RunSingle would hold again while the
    // debugger is still at its break.
    Debug.Resume();
    // Emptied before going on, because that work may stop at the next break and fill Pending anew.
    const TPending p = std::exchange(Pending, TPending{});
    switch (p.Kind) {
    // Nothing was left to do, as after a break on entering a PGC by resume: the next Step plays
    // on.
    case TPending::None: return true;
    case TPending::LinkTaken: return TakeLink(p.Link, p.WasStill);
    case TPending::Commands: break;
    }
    std::optional<bool> r;
    if (p.Block == TCommandBlock::Pre || p.Block == TCommandBlock::Post)
        r = RunCommands(p.Block, p.Program, p.Line, p.Resuming);
    else if (p.Line != 0)
        r = RunSingle(p.Block, p.One, p.Line, p.WasStill, p.Resuming);
    if (r)
        return *r;
    return AfterBlock(p.Block, p.Program);
}

// At a break this goes on in the given mode; while playing it just sets the mode, which takes
// effect with commands run later.
bool TDvdNavigator::DebugStep(TStepMode mode)
{
    if (CurDomain == DomainStop)
        return false;
    if (Debug.AtBreak())
        return Continue(mode);
    Debug.SetStepMode(mode);
    return true;
}

// One index covers both register files, GPRMs first: GprmCount + 8 is SPRM 8. An index out of
// range reads as 0.
uint16_t TDvdNavigator::RegisterValue(int reg) const
{
    if (reg < 0 || reg >= RegisterIndexCount)
        return 0;
    return reg < GprmCount ? Regs.ReadGprm(reg, Clock) : Regs.Sprm[size_t(reg - GprmCount)];
}

// Writes a register by hand, using the index of RegisterValue. It is refused unless the navigator
// holds at a break.
bool TDvdNavigator::SetRegister(int reg, uint16_t value)
{
    if (!Debug.AtBreak() || reg < 0 || reg >= RegisterIndexCount)
        return false;
    uint16_t old;
    if (reg < GprmCount) {
        old = Regs.ReadGprm(reg, Clock);
        Regs.WriteGprm(reg, value, Clock);
    } else {
        old = Regs.Sprm[size_t(reg - GprmCount)];
        Regs.Sprm[size_t(reg - GprmCount)] = value;
    }
    // Needs the old value as well, which is why it was read before the write.
    Debug.HandWrite(reg, old, value, Clock);
    // The write may have hit a stream or button register. Both updates report a change, and
    // UpdateButtons corrects a button that is not there.
    UpdateStreams();
    UpdateButtons(false);
    return true;
}

bool TDvdNavigator::StartProgram(int program)
{
    // A program outside the PGC leads to its tail; this is how a link to the next program leaves
    // the last one.
    if (program < 1 || program > Pgc->ProgramCount || program > int(Pgc->ProgramMap.size()))
        return PgcTail();
    Program = program;
    Cell = Pgc->ProgramMap[program - 1];
    return StartCell();
}

// Starts the cell in Cell, set by the caller beforehand, and leaves Place at PlaceBlocks for the
// next Step. A cell outside the PGC leads to the tail.
bool TDvdNavigator::StartCell()
{
    if (Cell < 1 || Cell > int(Pgc->Cells.size()))
        return PgcTail();
    // The first cell of an angle block stands for the block: play the angle chosen.
    const TDvdCell* c = &Pgc->Cells[Cell - 1];
    // The cells of an angle block stand one after another. With the block starting at cell 4,
    // angle 3 plays cell 6; an angle beyond the block gets its last cell.
    if (c->BlockType == BlockTypeAngle && c->BlockMode == BlockFirstCell) {
        const int angle = std::max(1, int(Regs.Sprm[SprmAngle]));
        for (int k = 1; k < angle && Cell + 1 <= int(Pgc->Cells.size()); ++k) {
            ++Cell;
            if (Pgc->Cells[Cell - 1].BlockMode == BlockLastCell)
                break;
        }
        c = &Pgc->Cells[Cell - 1];
    }
    // The program of the cell.
    int program = 1;
    // The last program that starts at or before the cell: with programs starting at cells 1, 4 and
    // 7, cell 5 lies in program 2.
    for (int p = 1; p <= int(Pgc->ProgramMap.size()); ++p) {
        if (Pgc->ProgramMap[p - 1] <= Cell)
            program = p;
    }
    // True when another program is entered and also when the same one starts over at its first
    // cell, so that UpdateChapter can report a repeated chapter.
    const bool startsProgram = Program != program || Pgc->ProgramMap[program - 1] == Cell;
    Program = program;
    // The cell's start is the sum of the cells before it: after cells of 10 and 20 seconds, cell 3
    // starts at 30000 ms.
    CellStartMs = 0;
    for (int k = 1; k < Cell; ++k)
        CellStartMs += DvdTimeToMs(Pgc->Cells[k - 1].PlaybackTime);
    CellPlayedMs = 0;
    UpdateChapter(startsProgram);
    if (c->LastSector < c->FirstSector)
        return Fail("cell " + std::to_string(Cell) + " of " + Where() + " ends before it starts");
    NextBlock = c->FirstSector;
    VobuStart = NextBlock;
    Place = PlaceBlocks;
    // Starting the same cell again counts as a move too, so a caller comparing generations notices
    // it.
    ++Generation;
    Debug.CellStarted(Cell);
    if (OnCell) {
        TDvdCellInfo info;
        info.Space = TDvdSpace{Vts, CurDomain == DomainTitle};
        info.Pgc = PgcNumber;
        info.Cell = Cell;
        info.FirstSector = c->FirstSector;
        info.LastSector = c->LastSector;
        info.StartMs = CellStartMs;
        info.DurationMs = DvdTimeToMs(c->PlaybackTime);
        // An infinite still is passed on as -1, as in EventStillOn.
        info.StillSeconds = c->StillTime == StillInfinite ? -1 : c->StillTime;
        OnCell(info);
    }
    return true;
}

bool TDvdNavigator::CellEnd()
{
    const TDvdCell& c = Pgc->Cells[Cell - 1];
    // Cell commands count from 1 and 0 means none.
    if (c.CommandNumber != 0) {
        if (c.CommandNumber > Pgc->CellCommands.size())
            return Fail("cell " + std::to_string(Cell) + " of " + Where() + " names cell command " +
                        std::to_string(c.CommandNumber) + ", but the PGC has " +
                        std::to_string(Pgc->CellCommands.size()));
        // The debugger is given the cell's number as the line, not that of the command. A command
        // that does not link falls through to the next cell.
        if (const auto linked = RunSingle(TCommandBlock::Cell, Pgc->CellCommands[c.CommandNumber - 1], Cell, false))
            return *linked;
    }
    return NextCell();
}

// Moves on from the cell in Cell: past the other angles, then to the next cell, to a program
// picked at random, or to the tail.
bool TDvdNavigator::NextCell()
{
    // Past the rest of an angle block.
    if (Pgc->Cells[Cell - 1].BlockType == BlockTypeAngle) {
        // From angle 1 of a block in cells 4 to 6 this goes on to 6, so that cell 7 comes next. It
        // also stops before a cell that starts another block or is in none, in case the last cell
        // is not marked.
        while (Cell < int(Pgc->Cells.size()) && Pgc->Cells[Cell - 1].BlockMode != BlockLastCell &&
               Pgc->Cells[Cell].BlockMode != BlockFirstCell && Pgc->Cells[Cell].BlockMode != BlockNotInBlock)
            ++Cell;
    }
    const int next = Cell + 1;
    if (Pgc->PlaybackMode != 0 && Pgc->ProgramCount > 0) {
        // Random or shuffle play: at the end of a program the next one is picked by a fixed
        // pseudo-random rule, so that a scripted run plays the same way every time.
        const bool programEnds = next > int(Pgc->Cells.size()) ||
                                 (Program < int(Pgc->ProgramMap.size()) && Pgc->ProgramMap[Program] == next);
        // Within a program the cells follow in order even in these modes.
        if (programEnds) {
            // The low seven bits of the mode are the number of programs to play: with 3, the end
            // of the third leads to the tail.
            if (++ProgramsPlayed >= (Pgc->PlaybackMode & 0x7F))
                return PgcTail();
            // At clock 4000 with one of 5 programs played, (100 + 7) % 5 is 2 and program 3 comes
            // next. The same program may come up again.
            const int program = 1 + int((Clock / 40 + ProgramsPlayed * 7) % Pgc->ProgramCount);
            return StartProgram(program);
        }
    }
    if (next > int(Pgc->Cells.size()))
        return PgcTail();
    Cell = next;
    return StartCell();
}

// The end of a PGC: its still, then the post commands, then AfterPost. With a still it is passed
// twice, first to enter it and again when it is over; Place tells the two apart.
bool TDvdNavigator::PgcTail()
{
    if (Pgc->StillTime != StillNone && Place != PlacePgcStill) {
        EnterStill(PlacePgcStill, Pgc->StillTime);
        return true;
    }
    // Neither blocks nor a still are left to play while the post commands run or wait at a break.
    Place = PlaceNone;
    if (const auto linked = RunCommands(TCommandBlock::Post))
        return *linked;
    return AfterPost();
}

bool TDvdNavigator::AfterPost()
{
    // The first-play PGC stands in no table, so a next PGC cannot be looked up from it.
    if (Pgc->NextPgc != 0 && CurDomain != DomainFirstPlay)
        return EnterPgc(CurDomain, Vts, Pgc->NextPgc, 1, true);
    // Nothing follows: the end of playback.
    EndPlayback("");
    return true;
}

// Counts links and PGC entries since the last VOBU or button, where PlayVobu and RunButton set it
// back to 0. The 1001st in a row ends playback.
bool TDvdNavigator::Links()
{
    if (++LinkCount > MaxLinksWithoutPlay)
        return Fail("the disc's commands loop without playing anything (" + std::to_string(MaxLinksWithoutPlay) +
                    " links, the last in " + Where() + ")");
    return true;
}

// Remembers the title's place before a menu call. Without a cell it is the VOBU last played; with
// one the title resumes at that cell's start, marked by block 0.
void TDvdNavigator::SaveResume(int cell)
{
    ResumeAt.Valid = true;
    ResumeAt.Vts = Vts;
    ResumeAt.Pgc = PgcNumber;
    ResumeAt.Cell = cell != 0 ? cell : Cell;
    ResumeAt.Block = cell != 0 ? 0 : VobuStart;
    // Five registers in a row from SprmTitle: title, title in the set, PGC, chapter and button.
    // ResumeTitle relies on the button being the last.
    for (int i = 0; i < 5; ++i)
        ResumeAt.Sprm[i] = Regs.Sprm[SprmTitle + i];
}

// Returns to the place kept by SaveResume. The place stays valid, so a second resume without a new
// call goes there again.
bool TDvdNavigator::ResumeTitle()
{
    if (!ResumeAt.Valid)
        return Fail("resume, but no title was playing before the menu (" + Where() + ")");
    // The registers go back before the PGC is entered, since a menu may have changed the title and
    // EnterPgc reads it.
    for (int i = 0; i < 5; ++i)
        Regs.Sprm[SprmTitle + i] = ResumeAt.Sprm[i];
    const int cell = ResumeAt.Cell;
    const uint32_t block = ResumeAt.Block;
    // Enter the PGC without its pre commands, then go to the cell and block.
    if (!EnterPgc(DomainTitle, ResumeAt.Vts, ResumeAt.Pgc, 0, false))
        return false;
    if (cell < 1 || cell > int(Pgc->Cells.size()))
        return PgcTail();
    Cell = cell;
    if (!StartCell())
        return false;
    const TDvdCell& c = Pgc->Cells[Cell - 1];
    // StartCell has set the cell's first block; the saved block replaces it only if it lies within
    // this cell. The 0 of a named cell fails the test, so that cell plays from its start.
    if (block > c.FirstSector && block <= c.LastSector) {
        NextBlock = block;
        VobuStart = block;
    }
    Regs.Sprm[SprmButton] = ResumeAt.Sprm[4];
    return true;
}

bool TDvdNavigator::CallMenu(const TDvdLink& link)
{
    if (CurDomain != DomainTitle)
        return Fail(link.Describe() + " is only allowed in a title (" + Where() + ")");
    // Must come before the menu is entered, which overwrites the title set, PGC and cell.
    SaveResume(link.ResumeCell);
    switch (link.Kind) {
    case CallFirstPlay: return EnterFirstPlay();
    case CallVmgMenu: return EnterMenu(DomainVmgMenu, 0, link.Data1, false);
    case CallVtsMenu: return EnterMenu(DomainVtsMenu, Vts, link.Data1, false);
    default: return EnterPgc(DomainVmgMenu, 0, link.Data1, 1, true);
    }
}

// Carries out a link from a command or the navigation timer. It returns false once playback has
// failed; a link that ends playback regularly returns true.
bool TDvdNavigator::ProcessLink(const TDvdLink& link)
{
    if (!Links())
        return false;
    // Written before the move, so that the place entered finds the button already chosen.
    if (link.Button != 0)
        Regs.Sprm[SprmButton] = uint16_t(link.Button << ButtonShift);
    auto needPgc = [&]() { return Pgc != nullptr && CurDomain != DomainStop; };
    switch (link.Kind) {
    case LinkNone:
        return true;
    case LinkTopCell:
        return needPgc() ? StartCell() : Fail(link.Describe() + " outside a PGC");
    case LinkNextCell:
        if (!needPgc())
            return Fail(link.Describe() + " outside a PGC");
        // Past the last cell StartCell goes to the tail, so this link also leaves the PGC.
        ++Cell;
        return StartCell();
    case LinkPrevCell:
        if (!needPgc())
            return Fail(link.Describe() + " outside a PGC");
        // From the first cell this starts the same cell again.
        Cell = std::max(1, Cell - 1);
        return StartCell();
    case LinkTopProgram:
        return needPgc() ? StartProgram(std::max(1, Program)) : Fail(link.Describe() + " outside a PGC");
    case LinkNextProgram:
        return needPgc() ? StartProgram(Program + 1) : Fail(link.Describe() + " outside a PGC");
    case LinkPrevProgram:
        return needPgc() ? StartProgram(std::max(1, Program - 1)) : Fail(link.Describe() + " outside a PGC");
    case LinkTopPgc:
        return needPgc() ? EnterPgc(CurDomain, Vts, PgcNumber, 1, true) : Fail(link.Describe() + " outside a PGC");
    case LinkNextPgc:
    case LinkPrevPgc:
    case LinkGoUpPgc: {
        if (!needPgc() || CurDomain == DomainFirstPlay)
            return Fail(link.Describe() + " in " + Where());
        // The three neighbours are named by the PGC itself; 0 means that it has none, which ends
        // playback with a message.
        const int target = link.Kind == LinkNextPgc ? Pgc->NextPgc : link.Kind == LinkPrevPgc ? Pgc->PrevPgc : Pgc->GoUpPgc;
        if (target == 0)
            return Fail(link.Describe() + ", but " + Where() + " names none");
        return EnterPgc(CurDomain, Vts, target, 1, true);
    }
    case LinkTailPgc:
        return needPgc() ? PgcTail() : Fail(link.Describe() + " outside a PGC");
    case LinkResume:
        return ResumeTitle();
    case LinkPgcNumber:
        if (CurDomain == DomainFirstPlay || CurDomain == DomainStop)
            return Fail(link.Describe() + " in " + Where());
        return EnterPgc(CurDomain, Vts, link.Data1, 1, true);
    case LinkPartNumber: {
        if (CurDomain != DomainTitle)
            return Fail(link.Describe() + " outside a title (" + Where() + ")");
        // The chapter may lie in another PGC of the title, so this takes the full way in, with the
        // pre commands.
        return EnterTitle(Regs.Sprm[SprmTitle], link.Data1);
    }
    case LinkProgramNumber:
        return needPgc() ? StartProgram(link.Data1) : Fail(link.Describe() + " outside a PGC");
    case LinkCellNumber:
        if (!needPgc())
            return Fail(link.Describe() + " outside a PGC");
        // Unlike a step past the last cell, a number that is not there is an error and does not
        // lead to the tail.
        if (link.Data1 < 1 || link.Data1 > int(Pgc->Cells.size()))
            return Fail(link.Describe() + ", but " + Where() + " has " + std::to_string(Pgc->Cells.size()) + " cells");
        Cell = link.Data1;
        return StartCell();
    case JumpExit:
        EndPlayback("");
        return true;
    case JumpTitle:
        return EnterTitle(link.Data1, 1);
    case JumpVtsTitle:
    case JumpVtsPart: {
        const auto& titles = Vol.Manager().Titles;
        // The command counts titles within the current title set; the table gives the number in
        // the volume, which EnterTitle takes.
        for (size_t t = 0; t < titles.size(); ++t) {
            if (titles[t].TitleSet == Vts && titles[t].VtsTitle == link.Data1)
                return EnterTitle(int(t + 1), link.Kind == JumpVtsPart ? link.Data2 : 1);
        }
        return Fail(link.Describe() + ", but title set " + std::to_string(Vts) + " has no such title (" + Where() + ")");
    }
    case JumpFirstPlay:
        return EnterFirstPlay();
    case JumpVmgMenu:
        return EnterMenu(DomainVmgMenu, 0, link.Data1, false);
    case JumpVtsMenu: {
        // Title set 0 stands for the current one.
        int vts = link.Data1 != 0 ? link.Data1 : Vts;
        // A title within the title set sets the title number the menu belongs to.
        const auto& titles = Vol.Manager().Titles;
        for (size_t t = 0; t < titles.size(); ++t) {
            // A title number of 0 counts as 1. Without a match the title registers keep their
            // values and the menu is entered all the same.
            if (titles[t].TitleSet == vts && titles[t].VtsTitle == std::max(1, link.Data2)) {
                Regs.Sprm[SprmTitle] = uint16_t(t + 1);
                Regs.Sprm[SprmVtsTitle] = uint16_t(titles[t].VtsTitle);
                break;
            }
        }
        return EnterMenu(DomainVtsMenu, vts, link.Data3, false);
    }
    case JumpVmgPgc:
        return EnterPgc(DomainVmgMenu, 0, link.Data1, 1, true);
    case CallFirstPlay:
    case CallVmgMenu:
    case CallVtsMenu:
    case CallVmgPgc:
        return CallMenu(link);
    }
    // Reached by link numbers without a name, such as 4, which the interpreter passes on.
    return Fail("unknown link in " + Where());
}

// ---------------------------------------------------------------------------------------------
// Playing

TStepResult TDvdNavigator::Step()
{
    // A step is one VOBU, one end of a cell or up to a second of a still. StepStopped is returned
    // as soon as the domain is DomainStop, whether by a regular end or a failure.
    if (CurDomain == DomainStop)
        return StepStopped;
    if (IsPaused || Debug.AtBreak())
        return StepPaused;
    if (Place == PlaceCellStill || Place == PlacePgcStill) {
        // A negative rest is a still without end. Neither the clock nor the navigation timer runs
        // on in it.
        if (StillLeftMs < 0)
            return StepWaiting;
        // A still of five seconds takes five steps of 1000 ms, so the caller can act in between.
        const int64_t ms = std::min<int64_t>(1000, StillLeftMs);
        // Taken off before the clock ticks, because the timer's link may start another still with
        // a rest of its own.
        StillLeftMs -= ms;
        const int64_t generation = Generation;
        TickClock(ms);
        if (CurDomain == DomainStop)
            return StepStopped;
        if (generation != Generation)
            return StepPlayed;   // the navigation timer took us elsewhere
        if (StillLeftMs > 0)
            return StepPlayed;
        const TPlace place = Place;
        Emit(MakeEvent(EventStillOff));
        if (place == PlaceCellStill) {
            // Cleared here for a cell still, while a PGC still keeps its Place: PgcTail needs it
            // to see that the still is over.
            Place = PlaceNone;
            CellEnd();
        } else {
            PgcTail();
        }
        return CurDomain == DomainStop ? StepStopped : StepPlayed;
    }
    // Neither blocks nor a still: there is nothing to play until something moves the navigator.
    if (Place != PlaceBlocks)
        return CurDomain == DomainStop ? StepStopped : StepWaiting;
    PlayVobu();
    return CurDomain == DomainStop ? StepStopped : StepPlayed;
}

// Plays the VOBU at NextBlock: its blocks go to the sink, then its NAV packet is applied, then
// time moves on. When the cell has no blocks left, it starts the cell's still or ends the cell.
bool TDvdNavigator::PlayVobu()
{
    const TDvdCell& c = Pgc->Cells[Cell - 1];
    const TDvdSpace space{Vts, CurDomain == DomainTitle};
    if (NextBlock > c.LastSector) {
        // The cell is played: its still, then its command.
        if (c.StillTime != StillNone) {
            EnterStill(PlaceCellStill, c.StillTime);
            return true;
        }
        return CellEnd();
    }
    // Through the volume's read-ahead window: going forward through a cell reads the VOB in large
    // sequential pieces, and the blocks reach the sink without a copy.
    const uint8_t* navBlock = Vol.Blocks(space, NextBlock, 1);
    if (navBlock == nullptr)
        return Fail(Vol.Error() + " (" + Where() + ", cell " + std::to_string(Cell) + ")");
    TDvdNavPacket nav;
    // Each VOBU must begin with a NAV packet. Without it the length is unknown, so playback ends
    // instead of guessing.
    if (!TDvdVolume::ParseNavPacket(navBlock, nav))
        return Fail("no NAV packet at block " + std::to_string(NextBlock) + " (" + Where() + ", cell " +
                    std::to_string(Cell) + "): the VOB is damaged");
    // Something plays, so the links and commands counted so far were no endless loop.
    LinkCount = 0;
    Vm.ResetCount();
    VobuStart = NextBlock;
    // VobuEnd counts blocks after the NAV block, hence the + 1. A VOBU that runs past the cell is
    // cut: at block 100 with VobuEnd 49 and a last sector of 120, 21 blocks are played.
    const int count = int(std::min<uint32_t>(nav.VobuEnd, c.LastSector - NextBlock)) + 1;
    if (OnBlocks)
        OnBlocks(navBlock, 1);
    for (int done = 1; done < count;) {
        const int part = std::min(TDvdVolume::ReadAheadBlocks, count - done);
        const uint8_t* blocks = Vol.Blocks(space, NextBlock + uint32_t(done), part);
        if (blocks == nullptr)
            return Fail(Vol.Error() + " (" + Where() + ", cell " + std::to_string(Cell) + ")");
        if (OnBlocks)
            OnBlocks(blocks, part);
        done += part;
    }
    // Must come before ApplyNav, whose button command may start another cell and set NextBlock
    // itself.
    NextBlock += uint32_t(count);
    const int64_t generation = Generation;
    ApplyNav(nav);
    if (generation != Generation || CurDomain == DomainStop || Debug.AtBreak())
        return true;   // a button of the packet took us elsewhere, or stopped at a break
    // The presentation times tick at 90 kHz: 45000 ticks are 500 ms. An end that is not after the
    // start counts as no time.
    const int64_t ms = nav.EndPtm > nav.StartPtm ? int64_t(nav.EndPtm - nav.StartPtm) / 90 : 0;
    CellPlayedMs += ms;
    if (CurDomain == DomainTitle) {
        // The place in the title is the cell's start plus the larger of two measures, the lengths
        // added up here and the elapsed time in the NAV packet.
        const int64_t t = CellStartMs + std::max(CellPlayedMs, DvdTimeToMs(nav.CellElapsed));
        const int second = int(t / 1000);
        if (second != LastTimeSecond) {
            LastTimeSecond = second;
            TDvdEvent e = MakeEvent(EventTime);
            e.Time.Hours = second / 3600;
            e.Time.Minutes = second / 60 % 60;
            e.Time.Seconds = second % 60;
            const THmsf rate = DecodeDvdTime(Pgc->PlaybackTime);
            e.Time.Rate = rate.Rate;
            // With an unknown rate the frames are counted at 25 a second, so 480 ms gives frame
            // 12.
            const int fps = rate.Rate == FrameRateUnknown ? 25 : rate.Rate;
            e.Time.Frames = int(t % 1000 * fps / 1000);
            Emit(e);
        }
    }
    // Comes last, since the navigation timer may link away and replace the position used above.
    TickClock(ms);
    return true;
}

void TDvdNavigator::EnterStill(TPlace place, int seconds)
{
    Place = place;
    // -1 marks a still without end, which Step does not count down.
    StillLeftMs = seconds == StillInfinite ? -1 : int64_t(seconds) * 1000;
    Emit(MakeEvent(EventStillOn, seconds == StillInfinite ? -1 : seconds));
}

void TDvdNavigator::TickClock(int64_t ms)
{
    Clock += ms;
    // The navigation timer counts down in the title domain and links to its PGC at zero.
    if (CurDomain != DomainTitle || Regs.Sprm[SprmNavTimer] == 0) {
        // Drops a started second, so that a timer set later begins with a full one.
        TimerMs = 0;
        return;
    }
    TimerMs += ms;
    // A tick of 2500 ms takes 2 off the register and keeps 500 ms for the next tick.
    while (TimerMs >= 1000 && Regs.Sprm[SprmNavTimer] > 0) {
        TimerMs -= 1000;
        --Regs.Sprm[SprmNavTimer];
    }
    if (Regs.Sprm[SprmNavTimer] == 0 && Regs.Sprm[SprmTimerPgc] != 0) {
        TDvdLink link;
        link.Kind = LinkPgcNumber;
        link.Data1 = Regs.Sprm[SprmTimerPgc];
        // Cleared before the link is followed, so the timer fires once; the commands of the PGC it
        // enters may set a new one.
        Regs.Sprm[SprmTimerPgc] = 0;
        ProcessLink(link);
    }
}

void TDvdNavigator::ApplyNav(const TDvdNavPacket& nav)
{
    if (nav.ProhibitedOps != NavUops) {
        NavUops = nav.ProhibitedOps;
        UpdateUops();
    }
    // Status 0 means that this VOBU has no buttons; those of an earlier one are taken away.
    if (nav.HighlightStatus == 0) {
        if (!Buttons.empty()) {
            Buttons.clear();
            UpdateButtons(false);
        }
        return;
    }
    if (nav.HighlightStatus == 2 && !Buttons.empty())
        return;   // the same buttons as before
    // New buttons bring their forced selection and activation. Other changes to buttons already
    // there take over the list but leave the user's selection alone.
    const bool fresh = nav.HighlightStatus == 1 || Buttons.empty();
    Buttons = nav.Buttons;
    Colours = nav.ButtonColours;
    // A forced number beyond the list is ignored.
    if (fresh && nav.ForcedSelect != 0 && nav.ForcedSelect <= int(Buttons.size()))
        Regs.Sprm[SprmButton] = uint16_t(nav.ForcedSelect << ButtonShift);
    UpdateButtons(false);
    // Comes last because the button's command may leave this place, after which the packet no
    // longer applies.
    if (fresh && nav.ForcedActivate != 0 && nav.ForcedActivate <= int(Buttons.size()))
        RunButton(nav.ForcedActivate, true);
}

// Reports the buttons when their count or the selected one has changed, or when force is set.
void TDvdNavigator::UpdateButtons(bool force)
{
    const int count = int(Buttons.size());
    int current = Regs.Sprm[SprmButton] >> ButtonShift;
    // With 4 buttons and 6 in the register, button 1 is selected. The register is corrected too,
    // so that the commands read what is shown.
    if (count > 0 && (current < 1 || current > count)) {
        current = 1;
        Regs.Sprm[SprmButton] = uint16_t(1 << ButtonShift);
    }
    const int shownCurrent = count > 0 ? current : 0;
    if (force || count != ShownButtons || shownCurrent != ShownButton) {
        // Going from nothing reported to no buttons is no change for the player, so it is noted
        // without an event.
        if (count == 0 && ShownButtons <= 0 && !force) {
            ShownButtons = 0;
            ShownButton = 0;
            return;
        }
        ShownButtons = count;
        ShownButton = shownCurrent;
        Emit(MakeEvent(EventButton, count, shownCurrent));
    }
}

void TDvdNavigator::UpdateUops()
{
    // An operation is prohibited if either the PGC or the current NAV packet says so.
    const TUopMask mask = (Pgc ? Pgc->ProhibitedOps : 0) | NavUops;
    // UopsShown makes the first mask go out even when it is 0, which CurUops alone would hide.
    if (!UopsShown || mask != CurUops) {
        UopsShown = true;
        CurUops = mask;
        Emit(MakeEvent(EventUops, int(mask)));
    }
}

// Works out the audio and sub-picture streams that apply here and reports them if they changed. It
// runs after anything that may have moved the position or written the stream registers.
void TDvdNavigator::UpdateStreams()
{
    const TDvdStreams* streams = nullptr;
    if (CurDomain == DomainVmgMenu || CurDomain == DomainFirstPlay) {
        streams = &Vol.Manager().MenuStreams;
    } else if (const TDvdTitleSet* set = Vol.TitleSet(Vts)) {
        streams = CurDomain == DomainTitle ? &set->TitleStreams : &set->MenuStreams;
    }
    // A stream must both be listed for the title set or menu and have the top bit of its control
    // entry in the PGC set.
    auto available = [&](int n, bool audio) {
        if (Pgc == nullptr || streams == nullptr)
            return false;
        if (audio)
            return n < int(streams->Audio.size()) && n < 8 && (Pgc->AudioControl[n] & 0x8000) != 0;
        return n < int(streams->Subpictures.size()) && n < 32 && (Pgc->SubpControl[n] & 0x80000000u) != 0;
    };
    int audio = -1;
    if (CurDomain == DomainTitle) {
        const int chosen = Regs.Sprm[SprmAudio] & 0x07;
        if (Regs.Sprm[SprmAudio] < 8 && available(chosen, true)) {
            audio = chosen;
        } else {
            // The first stream in the preferred language, else the first stream there is.
            for (int n = 0; n < 8 && audio < 0; ++n) {
                if (available(n, true) && streams->Audio[n].Language == Regs.Sprm[SprmAudioLanguage])
                    audio = n;
            }
            for (int n = 0; n < 8 && audio < 0; ++n) {
                if (available(n, true))
                    audio = n;
            }
            // Written back so that the commands read the stream that plays and the next call keeps
            // it.
            if (audio >= 0)
                Regs.Sprm[SprmAudio] = uint16_t(audio);
        }
    } else if (available(0, true)) {
        audio = 0;
    }
    int subp = -1;
    // The low six bits are the stream number; from 32 on it means no sub-picture.
    const int sp = Regs.Sprm[SprmSubpicture] & 0x3F;
    if (CurDomain == DomainTitle) {
        if (sp < 32 && available(sp, false))
            subp = sp;
    } else if (available(0, false)) {
        subp = 0;
    }
    const std::string audioLang = audio >= 0 ? LanguageName(streams->Audio[audio].Language) : "";
    const std::string subpLang = subp >= 0 ? LanguageName(streams->Subpictures[subp].Language) : "";
    // The language is compared as well, for the same stream number can carry another language in
    // the next title set.
    auto report = [&](TDvdEventKind kind, int stream, const std::string& lang, int& shown, std::string& shownLang) {
        if (stream == shown && lang == shownLang)
            return;
        shown = stream;
        shownLang = lang;
        TDvdEvent e = MakeEvent(kind, stream);
        e.Text = lang;
        Emit(e);
    };
    report(EventAudio, audio, audioLang, ShownAudio, ShownAudioLang);
    report(EventSubpicture, subp, subpLang, ShownSubpicture, ShownSubpLang);
}

// Derives the chapter from the PGC and program and reports it. Nothing happens outside the title
// domain or when the title's tables do not fit.
void TDvdNavigator::UpdateChapter(bool cellStartsProgram)
{
    if (CurDomain != DomainTitle)
        return;
    const auto& titles = Vol.Manager().Titles;
    const int title = Regs.Sprm[SprmTitle];
    if (title < 1 || title > int(titles.size()))
        return;
    const TDvdTitleSet* set = Vol.TitleSet(Vts);
    const int vtsTitle = titles[title - 1].VtsTitle;
    if (set == nullptr || vtsTitle < 1 || vtsTitle > int(set->TitleParts.size()))
        return;
    const auto& parts = set->TitleParts[vtsTitle - 1];
    int part = 0;
    bool partStarts = false;
    // The last match wins: with chapters at programs 1, 3 and 5 of this PGC, program 4 lies in
    // chapter 2.
    for (int p = 1; p <= int(parts.size()); ++p) {
        if (parts[p - 1].Pgc == PgcNumber && parts[p - 1].Program <= Program) {
            part = p;
            partStarts = parts[p - 1].Program == Program;
        }
    }
    if (part == 0)
        return;
    Regs.Sprm[SprmChapter] = uint16_t(part);
    // The same chapter is reported again when playback returns to its first cell, as after a jump
    // back to its start.
    if (part != ShownChapter || (cellStartsProgram && partStarts && Pgc->ProgramMap[Program - 1] == Cell)) {
        ShownChapter = part;
        Emit(MakeEvent(EventChapter, part));
    }
}

// Selects a button and runs its command. False means that there is no such button or that playback
// failed on the way.
bool TDvdNavigator::RunButton(int button, bool automatic)
{
    if (button < 1 || button > int(Buttons.size()))
        return false;
    Regs.Sprm[SprmButton] = uint16_t(button << ButtonShift);
    UpdateButtons(false);
    if (automatic)
        Emit(MakeEvent(EventButtonAuto, button));
    // Copied, because the command may lead to a place where Buttons is cleared or replaced.
    const TDvdCommand command = Buttons[button - 1].Command;
    // Noted before the command runs, so that a link can report the end of the still; a command
    // without a link leaves it standing.
    const bool wasStill = Place == PlaceCellStill || Place == PlacePgcStill;
    // A button starts a new chain of links, so earlier ones do not count against it.
    LinkCount = 0;
    if (const auto linked = RunSingle(TCommandBlock::Button, command, button, wasStill))
        return *linked;
    // The command may have written the button register itself, so the selection is checked and
    // reported again.
    UpdateButtons(false);
    return true;
}

int TDvdNavigator::FindButtonAt(int x, int y) const
{
    // The edges belong to the button, and where buttons overlap the lower number wins. 0 means
    // that no button is at this point.
    for (size_t i = 0; i < Buttons.size(); ++i) {
        const TDvdButton& b = Buttons[i];
        if (x >= b.X0 && x <= b.X1 && y >= b.Y0 && y <= b.Y1)
            return int(i + 1);
    }
    return 0;
}

} // namespace fw::dvd
