// The remote control operations of TDvdNavigator.

#include <algorithm>

#include "dvdplayer/DvdNavigator.h"

namespace fw::dvd {

namespace {

// The menu of a user operation's menu identifier, and the bit that prohibits calling it.
TUopMask MenuUop(int menuId)
{
    switch (menuId) {
    case MenuTitle: return UopTitleMenu;
    case MenuRoot: return UopRootMenu;
    case MenuSubpicture: return UopSubpictureMenu;
    case MenuAudio: return UopAudioMenu;
    case MenuAngle: return UopAngleMenu;
    case MenuChapter: return UopChapterMenu;
    // Zero stands for an unknown menu, and Allows refuses the call when it gets it.
    default: return 0;
    }
}

} // namespace

// Call this once Allows has agreed and before the jump itself. It closes a cell or PGC still that
// is showing, but leaves Place as it was for the jump to replace.
void TDvdNavigator::BeginUserJump()
{
    LinkCount = 0;
    if (Place == PlaceCellStill || Place == PlacePgcStill)
        Emit(MakeEvent(EventStillOff));
    StillLeftMs = 0;
}

// The operations here ask this before they change anything, and the playback engine asks it to
// enable its controls, so it must stay free of side effects. A set bit in CurUops prohibits;
// menuId counts for Menu alone.
bool TDvdNavigator::Allows(TRemoteOp op, int menuId)
{
    if (AtBreak() && op != TRemoteOp::Stop)
        return false;   // the commands running wait for Continue
    const bool playing = CurDomain != DomainStop && Pgc != nullptr;
    switch (op) {
    case TRemoteOp::PrevChapter: return playing && !(CurUops & UopPrevPg);
    case TRemoteOp::NextChapter: return playing && !(CurUops & UopNextPg);
    case TRemoteOp::Menu: {
        const TUopMask bit = MenuUop(menuId);
        // The test is for zero or more because MenuTitleSet answers 0 for a title menu that exists
        // and -1 for no menu.
        return CurDomain != DomainStop && bit != 0 && !(CurUops & bit) && MenuTitleSet(menuId) >= 0;
    }
    case TRemoteOp::ReturnFromSubmenu:
        return playing && !(CurUops & UopGoUp) && Pgc->GoUpPgc != 0 && CurDomain != DomainFirstPlay;
    case TRemoteOp::Resume:
        return CurDomain != DomainStop && CurDomain != DomainTitle && !(CurUops & UopResume) && ResumeAt.Valid;
    // The callers rely on Buttons not being empty here: they clamp to 1..size, which is undefined
    // for a size of 0.
    case TRemoteOp::Button: return !Buttons.empty() && !(CurUops & UopButton);
    case TRemoteOp::Play: {
        // Ending a pause is no user operation a disc can prohibit. Playing from a stop starts the
        // disc over: refused while the last PGC prohibited every way of starting a title (time,
        // chapter and title play).
        if (IsPaused)
            return true;
        const TUopMask starts = UopTimePlay | UopChapterPlay | UopTitlePlay;
        // One start bit left clear is enough: with time and chapter play prohibited but title play
        // free, Play is still allowed.
        return (CurUops & starts) != starts && CurDomain == DomainStop && Vol.IsOpen();
    }
    case TRemoteOp::Pause: return CurDomain != DomainStop && !IsPaused && !(CurUops & UopPauseOn);
    case TRemoteOp::Stop: return CurDomain != DomainStop && !(CurUops & UopStop);
    }
    return false;
}

// Gives the title set whose menu table has the menu, 0 for the title menu, or -1 if there is none.
// Outside a title set, the title register decides which set is meant.
int TDvdNavigator::MenuTitleSet(int menuId)
{
    const bool vmg = menuId == MenuTitle;
    int vts = Vts;
    if (!vmg && vts == 0) {
        const auto& titles = Vol.Manager().Titles;
        const int t = Regs.Sprm[SprmTitle];
        // Title numbers count from 1. With 5 titles, a register of 0 or 6 leaves vts at 0, and the
        // search ends with -1.
        if (t >= 1 && t <= int(titles.size()))
            vts = titles[t - 1].TitleSet;
    }
    if (!vmg && vts == 0)
        return -1;
    const std::vector<TDvdPgcEntry>* table = PgcTable(vmg ? DomainVmgMenu : DomainVtsMenu, vmg ? 0 : vts);
    if (table == nullptr)
        return -1;
    for (const auto& e : *table) {
        // The top bit marks an entry PGC and the low four bits hold its menu: 0x83 matches menuId
        // 3, 0x03 matches nothing.
        if ((e.EntryId & 0x80) && (e.EntryId & 0x0F) == menuId)
            return vmg ? 0 : vts;
    }
    return -1;
}

bool TDvdNavigator::PlayPrevChapter()
{
    if (!Allows(TRemoteOp::PrevChapter))
        return false;
    BeginUserJump();
    // The previous chapter may lie in another PGC, so at the first program the title finds it:
    // chapter 4 goes to 3. From program 3, StartProgram(2) is enough.
    if (Program <= 1 && CurDomain == DomainTitle && Regs.Sprm[SprmChapter] > 1)
        return EnterTitle(Regs.Sprm[SprmTitle], Regs.Sprm[SprmChapter] - 1);
    if (Program <= 1 && Pgc->PrevPgc != 0 && CurDomain != DomainFirstPlay)
        return EnterPgc(CurDomain, Vts, Pgc->PrevPgc, 1, true);
    // With nothing before program 1, max(1, 0) starts that program again.
    return StartProgram(std::max(1, Program - 1));
}

bool TDvdNavigator::PlayNextChapter()
{
    if (!Allows(TRemoteOp::NextChapter))
        return false;
    BeginUserJump();
    // After the last program the title's next chapter is tried first; on the last chapter, or
    // outside a title, the PGC ends as if played out.
    if (Program >= Pgc->ProgramCount) {
        if (CurDomain == DomainTitle && Regs.Sprm[SprmChapter] < ChapterCount(Regs.Sprm[SprmTitle]))
            return EnterTitle(Regs.Sprm[SprmTitle], Regs.Sprm[SprmChapter] + 1);
        Place = PlaceNone;
        return PgcTail();
    }
    return StartProgram(Program + 1);
}

bool TDvdNavigator::ShowMenu(int menuId)
{
    // Find the menu before leaving anything.
    if (!Allows(TRemoteOp::Menu, menuId))
        return false;
    const bool vmg = menuId == MenuTitle;
    const int vts = MenuTitleSet(menuId);
    BeginUserJump();
    // The place is saved before EnterMenu leaves the title. Going from menu to menu saves nothing,
    // so Resume still leads back to the title.
    if (CurDomain == DomainTitle)
        SaveResume(0);
    return EnterMenu(vmg ? DomainVmgMenu : DomainVtsMenu, vmg ? 0 : vts, menuId, false);
}

bool TDvdNavigator::ReturnFromSubmenu()
{
    if (!Allows(TRemoteOp::ReturnFromSubmenu))
        return false;
    BeginUserJump();
    return EnterPgc(CurDomain, Vts, Pgc->GoUpPgc, 1, true);
}

bool TDvdNavigator::Resume()
{
    if (!Allows(TRemoteOp::Resume))
        return false;
    BeginUserJump();
    return ResumeTitle();
}

bool TDvdNavigator::SelectRelativeButton(TButtonDirection direction)
{
    if (!Allows(TRemoteOp::Button))
        return false;
    // The register may hold a number beyond this menu's buttons: 7 with 4 buttons counts as 4.
    const int current = std::clamp(Button(), 1, int(Buttons.size()));
    const TDvdButton& b = Buttons[current - 1];
    int target = 0;
    switch (direction) {
    case ButtonUpper: target = b.Up; break;
    case ButtonLower: target = b.Down; break;
    case ButtonLeft: target = b.Left; break;
    case ButtonRight: target = b.Right; break;
    }
    // A neighbour outside 1..size, such as 0, means no move, and the selection stays.
    if (target < 1 || target > int(Buttons.size()))
        return false;
    return SelectButton(target);
}

bool TDvdNavigator::SelectButton(int button)
{
    if (!Allows(TRemoteOp::Button) || button < 1 || button > int(Buttons.size()))
        return false;
    Regs.Sprm[SprmButton] = uint16_t(button << ButtonShift);
    UpdateButtons(false);
    // An auto-action button runs as soon as it is selected, after the register and highlight are
    // updated; the result is then that of its command.
    if (Buttons[button - 1].AutoAction)
        return RunButton(button, true);
    return true;
}

bool TDvdNavigator::ActivateButton()
{
    if (!Allows(TRemoteOp::Button))
        return false;
    return RunButton(std::clamp(Button(), 1, int(Buttons.size())), false);
}

bool TDvdNavigator::SelectAtPosition(int x, int y)
{
    const int b = FindButtonAt(x, y);
    return b != 0 && SelectButton(b);
}

// Runs the button under the point without going through SelectButton, so an auto-action button is
// not run twice.
bool TDvdNavigator::ActivateAtPosition(int x, int y)
{
    const int b = FindButtonAt(x, y);
    if (b == 0 || !Allows(TRemoteOp::Button))
        return false;
    return RunButton(b, false);
}

bool TDvdNavigator::Play()
{
    if (!Allows(TRemoteOp::Play))
        return false;
    if (IsPaused) {
        IsPaused = false;
        return true;
    }
    // From the start, as a player that resets on stop does; the clock runs on.
    const int64_t clock = Clock;
    Reset();
    Clock = clock;
    return EnterFirstPlay();
}

bool TDvdNavigator::Pause()
{
    if (!Allows(TRemoteOp::Pause))
        return false;
    // Just the flag changes; place and registers stay, so Play goes on by clearing it.
    IsPaused = true;
    return true;
}

bool TDvdNavigator::Stop()
{
    if (!Allows(TRemoteOp::Stop))
        return false;
    // The empty text marks a regular end: the engine logs a stop event's text only if there is
    // one.
    EndPlayback("");
    return true;
}

} // namespace fw::dvd
