#pragma once
// TDvdNavigator plays a DVD-Video volume's navigation the way a set-top player does: first play,
// the VMG and title set menus, titles and their parts, the PGC pre, cell and post commands, the
// menu buttons of the NAV packets, still times, the user operations a disc prohibits, and resume
// after a menu call. It runs on its own clock: each Step plays one VOBU (its blocks handed to the
// block sink) or one second of a timed still, and moves the clock on by what was played, so the
// caller paces it (real time for a window, as fast as it can for a script). Events go to the
// event sink in the order they happen. Nothing here shows anything or decodes pictures.
//
// A disc that goes wrong (a command loop that never reaches a cell, a link outside the tables, a
// damaged IFO, a missing VOB) stops the navigator with EventStop carrying the reason; it never
// hangs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dvdplayer/DvdDebugger.h"
#include "dvdplayer/DvdEvents.h"
#include "dvdplayer/DvdInterpreter.h"
#include "dvdplayer/DvdRegisters.h"
#include "dvdplayer/DvdVolume.h"

namespace fw::dvd {

// The cell whose blocks follow, with its timing.
struct TDvdCellInfo {
    TDvdSpace Space;
    int Pgc = 0, Cell = 0;
    uint32_t FirstSector = 0, LastSector = 0;
    int64_t StartMs = 0;        // where the cell starts in its PGC
    int64_t DurationMs = 0;
    int StillSeconds = 0;       // still at its end: 0 none, -1 until the user ends it
};

enum TStepResult : int {
    StepPlayed,      // a VOBU was played or a second of a timed still passed
    StepWaiting,     // a still without end: only a user operation moves on
    StepPaused,
    StepStopped,
};

// Directions of SelectRelativeButton.
enum TButtonDirection : int { ButtonUpper = 1, ButtonLower = 2, ButtonLeft = 3, ButtonRight = 4 };

// Bits of the prohibited user operations (the order of the player's valid-UOP flags).
enum TUserOp : uint32_t {
    UopTimePlay = 0x1, UopChapterPlay = 0x2, UopTitlePlay = 0x4, UopStop = 0x8, UopGoUp = 0x10,
    UopTimeOrChapterSearch = 0x20, UopPrevPg = 0x40, UopNextPg = 0x80, UopForwardScan = 0x100,
    UopBackwardScan = 0x200, UopTitleMenu = 0x400, UopRootMenu = 0x800, UopSubpictureMenu = 0x1000,
    UopAudioMenu = 0x2000, UopAngleMenu = 0x4000, UopChapterMenu = 0x8000, UopResume = 0x10000,
    UopButton = 0x20000, UopStillOff = 0x40000, UopPauseOn = 0x80000, UopAudioChange = 0x100000,
    UopSubpictureChange = 0x200000, UopAngleChange = 0x400000, UopKaraoke = 0x800000,
    UopVideoMode = 0x1000000,
};

// The remote's operations, as Allows asks about them.
enum class TRemoteOp : int {
    PrevChapter, NextChapter, Menu, ReturnFromSubmenu, Resume, Button, Play, Pause, Stop,
};

class TDvdNavigator final : public TDvdDebugControl {
public:
    using TEventSink = std::function<void(const TDvdEvent&)>;
    using TCellSink = std::function<void(const TDvdCellInfo&)>;
    using TBlockSink = std::function<void(const uint8_t* blocks, int count)>;

    TDvdNavigator();
    void SetEventSink(TEventSink sink) { OnEvent = std::move(sink); }
    const TEventSink& EventSink() const { return OnEvent; }
    void SetBlockSinks(TCellSink cell, TBlockSink blocks) { OnCell = std::move(cell); OnBlocks = std::move(blocks); }

    // Opens the volume (see TDvdVolume::Open) and starts at first play. Returns false with
    // Error() set when the volume cannot be opened; nothing plays then.
    bool Open(const std::string& path);
    // Plays the next VOBU or still second.
    TStepResult Step();

    // Remote control. Each returns false, changing nothing, when the operation is prohibited at
    // the moment or has nothing to act on.
    bool PlayPrevChapter();
    bool PlayNextChapter();
    bool ShowMenu(int menuId);           // TMenuId
    bool ReturnFromSubmenu();
    bool Resume();
    bool SelectRelativeButton(TButtonDirection direction);
    bool ActivateButton();
    bool SelectButton(int button);
    bool SelectAtPosition(int x, int y);
    bool ActivateAtPosition(int x, int y);
    bool Play();                         // from a pause, or from the start after a stop
    bool Pause();
    bool Stop();
    // Whether the operation would be taken now (menu: the TMenuId asked for; button: any of the
    // buttons). The operations above ask the same before they act, so a remote that enables its
    // keys by this never offers what would be refused. It may read a title set's IFO to find
    // whether a menu exists.
    bool Allows(TRemoteOp op, int menuId = 0);

    // The menu debugger (DvdDebugger.h): its trace, breakpoints, step mode and register
    // statistics. At a break the navigator holds still: Step returns StepPaused and the remote
    // operations other than Stop are refused until Continue.
    TDvdDebugger& Debugger() override { return Debug; }
    const TDvdDebugger& Debugger() const override { return Debug; }
    bool AtBreak() const { return Debug.AtBreak(); }
    // At a break: goes on, as far as mode says (or to a breakpoint). False when not at a break.
    bool Continue(TStepMode mode);
    // Continue at a break; elsewhere sets where the run stops next (see TDvdDebugControl).
    bool DebugStep(TStepMode mode) override;
    // Sets register reg (RegisterName numbering: g0 to g15, then s0 to s23) by hand, at a break
    // only; the trace and the register statistics show it. False when not at a break.
    bool SetRegister(int reg, uint16_t value) override;
    bool DebugActive() const override { return CurDomain != DomainStop; }
    uint16_t RegisterValue(int reg) const override;

    // State.
    TDvdDomain Domain() const { return CurDomain; }
    int Title() const { return CurDomain == DomainTitle ? Regs.Sprm[SprmTitle] : 0; }
    int Chapter() const { return CurDomain == DomainTitle ? Regs.Sprm[SprmChapter] : 0; }
    int ChapterCount(int title) const;
    // The total time of the current title (zero outside titles).
    THmsf TitleLength() const { return CurDomain == DomainTitle ? CurTitleLength : THmsf{}; }
    int Button() const { return Regs.Sprm[SprmButton] >> ButtonShift; }
    int ButtonCount() const { return int(Buttons.size()); }
    // The menu buttons shown at the moment, in picture coordinates.
    const std::vector<TDvdButton>& MenuButtons() const { return Buttons; }
    // The colours of the buttons' groups while selected or activated.
    const std::array<TDvdButtonColours, 3>& ButtonColours() const { return Colours; }
    // The number of the PGC playing in its domain's table (0 when stopped or in first play).
    int CurrentPgcNumber() const { return CurDomain == DomainStop ? 0 : PgcNumber; }
    // The PGC playing (its palette and stream tables); null when stopped.
    const TDvdPgc* CurrentPgc() const { return CurDomain == DomainStop ? nullptr : Pgc; }
    // The streams playing (-1 none, and after a stop).
    int AudioStream() const { return CurDomain == DomainStop ? -1 : ShownAudio; }
    int SubpictureStream() const { return CurDomain == DomainStop ? -1 : ShownSubpicture; }
    TUopMask ProhibitedOps() const { return CurUops; }
    bool Stopped() const { return CurDomain == DomainStop; }
    bool Paused() const { return IsPaused; }
    bool InStill() const { return StillLeftMs != 0; }
    int64_t ClockMs() const { return Clock; }
    const std::string& Error() const { return LastError; }
    // The registers, counters brought up to the clock.
    TDvdRegisters Registers() const;
    const TDvdVolume& Volume() const { return Vol; }

private:
    enum TPlace : int { PlaceNone, PlaceBlocks, PlaceCellStill, PlacePgcStill };

    struct TResumePoint {
        bool Valid = false;
        int Vts = 0, Pgc = 0, Cell = 0;
        uint32_t Block = 0;
        std::array<uint16_t, 5> Sprm{};   // SPRMs 4 to 8
    };

    void Reset();
    void Emit(TDvdEvent e);
    // Stops with what as the reason (Error() keeps it); returns false.
    bool Fail(const std::string& what);
    // Into the stop domain, with its events; reason empty for a regular end.
    void EndPlayback(const std::string& reason);
    std::string Where() const;

    // Navigation.
    const std::vector<TDvdMenuLanguage>* MenuTable(TDvdDomain domain, int vts);
    const std::vector<TDvdPgcEntry>* PgcTable(TDvdDomain domain, int vts);
    bool EnterFirstPlay();
    bool EnterMenu(TDvdDomain domain, int vts, int menuId, bool quiet);
    bool EnterTitle(int title, int part);
    // Enters the PGC (its pre commands when runPre) and starts program; program 0 leaves the
    // start to the caller.
    bool EnterPgc(TDvdDomain domain, int vts, int pgcNumber, int program, bool runPre);
    // Whether title (the title table's number) holds the current PGC of the current title set.
    bool TitleHasPgc(int title);
    // Sets the title registers to the title that holds the current PGC.
    void FollowTitle();
    // Runs the pre or post commands of the current PGC from line firstLine (resuming: after a
    // break before that line). Empty when they ran to their end; else they linked, failed or
    // stopped at a break, and it holds what the link (or Fail) returned. program: the program the
    // pre commands start after them, kept for a break.
    std::optional<bool> RunCommands(TCommandBlock block, int program = 0, int firstLine = 1, bool resuming = false);
    // Runs one cell or button command (line: the cell or button number), the same way.
    std::optional<bool> RunSingle(TCommandBlock block, const TDvdCommand& command, int line, bool wasStill,
                                  bool resuming = false);
    // What follows a command block that ran to its end.
    bool AfterBlock(TCommandBlock block, int program);
    bool AfterPost();
    // A link of a command; fromStill: a button ended a still.
    bool TakeLink(const TDvdLink& link, bool fromStill);
    bool StartProgram(int program);
    bool StartCell();
    bool CellEnd();
    bool NextCell();
    bool PgcTail();
    bool ProcessLink(const TDvdLink& link);
    bool CallMenu(const TDvdLink& link);
    bool ResumeTitle();
    void SaveResume(int cell);
    bool Links();   // guard: counts links without a block played

    // Playback.
    bool PlayVobu();
    void EnterStill(TPlace place, int seconds);
    void ApplyNav(const TDvdNavPacket& nav);
    void UpdateStreams();
    void UpdateUops();
    void UpdateButtons(bool force);
    void UpdateChapter(bool cellStartsProgram);
    void TickClock(int64_t ms);
    bool RunButton(int button, bool automatic);
    // A user operation leaves where playback was: a still ends (with its event).
    void BeginUserJump();
    int FindButtonAt(int x, int y) const;
    // The title set whose menu menuId is called from here (0 the VMG's); -1 when there is none.
    int MenuTitleSet(int menuId);

    // Where the navigator goes on after a break.
    struct TPending {
        enum TKind : int { None, Commands, LinkTaken } Kind = None;
        TCommandBlock Block = TCommandBlock::Pre;
        TDvdCommand One;          // cell and button: the command
        int Line = 1;             // pre and post: the line to go on at; cell, button: its number
        bool Resuming = false;    // the break came before that line's command
        int Program = 0;          // pre: the program to start after them
        bool WasStill = false;    // button: it ends a still
        TDvdLink Link;
    };

    TDvdVolume Vol;
    TDvdRegisters Regs;
    TDvdDebugger Debug;
    TPending Pending;
    TDvdInterpreter Vm;
    TEventSink OnEvent;
    TCellSink OnCell;
    TBlockSink OnBlocks;

    TDvdDomain CurDomain = DomainStop;
    int Vts = 0;
    int PgcNumber = 0;
    const TDvdPgc* Pgc = nullptr;
    int Program = 0;
    int Cell = 0;
    int ProgramsPlayed = 0;
    uint32_t NextBlock = 0;
    uint32_t VobuStart = 0;
    TPlace Place = PlaceNone;
    int64_t StillLeftMs = 0;       // -1: without end
    bool IsPaused = false;
    int64_t Clock = 0;
    int64_t CellStartMs = 0;       // where the current cell starts in its PGC
    int64_t CellPlayedMs = 0;      // how far into the current cell
    int64_t TimerMs = 0;           // the part of a second the navigation timer has run
    int LastTimeSecond = -1;
    int LinkCount = 0;
    int64_t Generation = 0;        // counts PGC and cell starts: tells whether a button or timer moved us
    TResumePoint ResumeAt;
    std::vector<TDvdButton> Buttons;
    std::array<TDvdButtonColours, 3> Colours{};
    TUopMask NavUops = 0;
    std::string LastError;

    // What was last reported, so each event says a change.
    TDvdDomain ShownDomain = DomainStop;
    int ShownTitle = -1, ShownChapter = -1, ShownAudio = -2, ShownSubpicture = -2;
    std::string ShownAudioLang, ShownSubpLang;
    int ShownButtons = -1, ShownButton = -1;
    int ShownAngles = 0;
    THmsf CurTitleLength;
    TUopMask CurUops = 0;
    bool UopsShown = false;
};

} // namespace fw::dvd
