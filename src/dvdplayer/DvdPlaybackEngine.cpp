#include "dvdplayer/DvdPlaybackEngine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw::dvd {

namespace {

enum : int {
    // Far behind the clock (the machine was busy): go on from where we are rather than race.
    MaxCatchUpMs = 1000,
    // Blocks go to the decoder this far ahead of the clock: a VOBU's sound starts up to about
    // two thirds of a second before its first picture.
    LookAheadMs = 1000,
    // Sound goes to the output this far ahead; a pause drops no more than that.
    SoundAheadMs = 200,
    DecodePacks = 8,
    // A picture shown this long after its time counts as late.
    LateMs = 40,
};

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TDvdPlaybackEngine::TDvdPlaybackEngine(TDvdOutput* output)
    : Output(output), Nav(std::make_unique<TDvdNavigator>()), Decoder(NoDvdStreamDecoder())
{
    Status = "No DVD Volume";
    TimeCode = "0:00:00;00";
    UpdateRemote();
}

TDvdPlaybackEngine::~TDvdPlaybackEngine()
{
    if (Output != nullptr && Active)
        Output->Stop();
}

void TDvdPlaybackEngine::Emit(TPlayerEventKind kind, std::string text, TUopMask uops)
{
    if (!OnEvent)
        return;
    TPlayerEvent e;
    e.Kind = kind;
    e.Text = std::move(text);
    e.Uops = uops;
    OnEvent(e);
}

int64_t TDvdPlaybackEngine::OutputMs() const
{
    return Output != nullptr ? Output->NowMs() : 0;
}

void TDvdPlaybackEngine::Connect()
{
    Nav->SetEventSink([this](const TDvdEvent& e) { OnNavigatorEvent(e); });
    Nav->SetBlockSinks(
        [this](const TDvdCellInfo& c) {
            // Blocks before the cell's are all handed over: its pictures follow on the clock.
            Cells.push_back({Nav->ClockMs(), c.StartMs, c.Space.Titles});
            // The decoder takes the streams the navigator plays now, before the cell's blocks
            // come; the events that say so are shown later, when the clock gets there.
            FollowStreams();
        },
        [this](const uint8_t* blocks, int count) { Decoder->Feed(blocks, count, Nav->ClockMs()); });
}

bool TDvdPlaybackEngine::Open(const std::string& path)
{
    if (Output != nullptr)
        Output->Stop();
    Active = false;
    {
        // The debugger's breakpoints, step mode and tracing stay from one volume to the next.
        auto next = std::make_unique<TDvdNavigator>();
        if (Nav)
            next->Debugger().KeepSettingsOf(Nav->Debugger());
        Nav = std::move(next);
    }
    Decoder = LoadDvdStreamDecoder(DecoderError);
    PendingEvents.clear();
    Cells.clear();
    Video = Shown = {};
    Composed = false;
    SubPic = {};
    ShownTitleMs = -1;
    ShownSecond = -1;
    TitleInfo = {};
    TitleRate = FrameRateUnknown;
    StillStartMs = -1;
    Activated = false;
    Hand = false;
    Paced = {};
    PlayedMs = OutputBase = ClockBase = 0;
    OpenedAtMs = SteadyMs();
    SetMeter({});
    SetStatus(Msg("DVD01"));
    Connect();
    Active = true;
    // What first play does is shown from the clock's start, after the open's own log line.
    Stepping = true;
    const bool opened = Nav->Open(path);
    Stepping = false;
    if (!opened) {
        PendingEvents.clear();
        Active = false;
        SetStatus("No DVD Volume");
        SetTimeCode("0:00:00;00");
        Emit(TPlayerEventKind::Log, "DVD Player: " + Nav->Error());
        Emit(TPlayerEventKind::Picture);
        UpdateRemote();
        // The build's two volume messages; a volume that is there but refused is an invalid one,
        // and the author is told why.
        std::error_code ec;
        std::string box = path.empty() ? "No DVD volume is specified or isn't found."
                                       : "The specified DVD volume to be played does not exist.";
        if (!path.empty() && std::filesystem::exists(path, ec))
            box += "\n" + Nav->Error();
        Emit(TPlayerEventKind::OpenFailed, box);
        return false;
    }
    Emit(TPlayerEventKind::Log, Msg("DVD21"));
    if (!DecoderError.empty())
        Emit(TPlayerEventKind::Log, "DVD Player: " + DecoderError);
    if (Output != nullptr)
        Output->Start();
    OutputBase = OutputMs();
    ClockBase = PlayedMs = Nav->ClockMs();
    FollowStreams();
    UpdateRemote();
    Emit(TPlayerEventKind::Opened);
    return true;
}

void TDvdPlaybackEngine::Close()
{
    if (Active && !Nav->Stopped())
        Nav->Stop();
    RunPendingEvents(INT64_MAX);
    Active = false;
    if (Output != nullptr)
        Output->Stop();
    UpdateRemote();
}

void TDvdPlaybackEngine::SetCompilationOpened(bool opened)
{
    CompilationOpened = opened;
    UpdateRemote();
}

void TDvdPlaybackEngine::OnNavigatorEvent(const TDvdEvent& e)
{
    if (e.Kind == EventStillOn)
        Decoder->Drain();   // the still picture is the last one held back
    if (e.Kind == EventAudio || e.Kind == EventSubpicture)
        FollowStreams();
    // What the navigator meets while it plays ahead is shown when the clock gets there; what a
    // user operation does is shown at once, after what was waiting.
    if (Stepping) {
        PendingEvents.push_back(e);
        PendingEvents.back().ClockMs = Nav->ClockMs();
        return;
    }
    RunPendingEvents(INT64_MAX);
    Apply(e);
}

void TDvdPlaybackEngine::RunPendingEvents(int64_t clockMs)
{
    while (!PendingEvents.empty() && PendingEvents.front().ClockMs <= clockMs) {
        const TDvdEvent e = std::move(PendingEvents.front());
        PendingEvents.pop_front();
        Apply(e);
    }
}

void TDvdPlaybackEngine::Apply(const TDvdEvent& e)
{
    const std::string line = PlayerLogText(e, TitleInfo);
    switch (e.Kind) {
    case EventDomain:
        // A sub-picture belongs to the PGC that showed it, and so do the buttons' colours.
        SubPic = {};
        Activated = false;
        StillStartMs = -1;
        Compose();
        SetStatus(line);
        if (e.A == DomainStop)
            SetMeter({MeterState.Maximum, 0, {}});
        if (e.A != DomainTitle)
            ShownTitleMs = -1;
        break;
    case EventTitle:
        SetMeter({std::max(1, e.Time.Hours * 3600 + e.Time.Minutes * 60 + e.Time.Seconds), 0, {}});
        TitleRate = e.Time.Rate;
        ShownSecond = -1;
        break;
    case EventChapter:
        SetStatus(TitleText(TitleInfo));
        break;
    case EventTime:
        // The counter follows the pictures shown (Present), not the navigator reading ahead.
        break;
    case EventStillOn:
        if (e.A <= 0) {
            SetStatus(Msg("DVD09"));
        } else {
            StillSeconds = e.A;
            StillStartMs = e.ClockMs;
            SetStatus(Msg("DVD07") + " (" + std::to_string(e.A) + "\")");
            char buf[32];
            std::snprintf(buf, sizeof buf, "0:00:%2.2d;00", StillSeconds);
            SetTimeCode(buf);
        }
        Emit(TPlayerEventKind::Log, Status);
        UpdateRemote();
        return;
    case EventStillOff:
        StillStartMs = -1;
        break;
    case EventUops:
        Emit(TPlayerEventKind::UserOps, {}, TUopMask(e.A));
        break;
    case EventButton:
        Activated = Activated && e.B == Nav->Button() && e.A > 0;
        Compose();
        break;
    case EventStop:
        // A fault is the player's own log line; a regular end writes none.
        StillStartMs = -1;
        if (!e.Text.empty())
            Emit(TPlayerEventKind::Log, "DVD Player: " + e.Text);
        Emit(TPlayerEventKind::Stopped, e.Text);
        UpdateRemote();
        return;
    case EventBreak:
        UpdateRemote();
        Emit(TPlayerEventKind::Break, e.Text);
        break;
    default:
        break;
    }
    if (!line.empty())
        Emit(TPlayerEventKind::Log, line);
    UpdateRemote();
}

void TDvdPlaybackEngine::FollowStreams()
{
    const TDvdPgc* pgc = Active ? Nav->CurrentPgc() : nullptr;
    int audio = -1, subpicture = -1;
    if (pgc != nullptr) {
        const int a = Nav->AudioStream();
        if (a >= 0 && a < 8)
            audio = (pgc->AudioControl[a] >> 8) & 0x07;
        const int sp = Nav->SubpictureStream();
        if (sp >= 0 && sp < 32) {
            // The stream number for the picture's shape: 4:3, else the wide one.
            const uint32_t control = pgc->SubpControl[sp];
            const double aspect = Video.Width > 0 ? Video.DisplayAspect : 4.0 / 3.0;
            subpicture = int((aspect < 1.5 ? control >> 24 : control >> 16) & 0x1F);
        }
    }
    Decoder->SelectSubpicture(subpicture);
    Decoder->SelectAudio(audio);
}

void TDvdPlaybackEngine::StepTo(int64_t clockMs)
{
    while (Active && Nav->ClockMs() < clockMs) {
        Stepping = true;
        const TStepResult r = Nav->Step();
        Stepping = false;
        if (r != StepPlayed) {
            if (r == StepWaiting)
                Decoder->Drain();
            break;
        }
    }
}

void TDvdPlaybackEngine::Advance(int64_t budgetMs)
{
    if (!Active)
        return;
    const int64_t now = OutputMs();
    if (Nav->Paused() || Nav->Stopped()) {
        // The clock stands; real time starts again from here when playing resumes.
        if (!Halted && Output != nullptr)
            Output->Discard();
        Halted = true;
        OutputBase = now;
        ClockBase = PlayedMs;
        return;
    }
    Halted = false;
    int64_t target = ClockBase + (now - OutputBase);
    if (target - PlayedMs > MaxCatchUpMs) {
        OutputBase = now;
        ClockBase = target = PlayedMs;
    }
    StepTo(target + LookAheadMs);
    // A still that waits for the user: the clock stays where the navigator stands.
    if (Nav->ClockMs() < target) {
        target = Nav->ClockMs();
        OutputBase = now;
        ClockBase = target;
    }
    if (Decoder->Pictures().empty() && Decoder->HasPending() && target > PlayedMs) {
        // No picture is decoded yet (a title just started): the clock waits for the first one
        // instead of running ahead of it.
        target = PlayedMs;
        OutputBase = now;
        ClockBase = target;
    }
    PlayedMs = target;
    // The decoding of a VOBU is spread over the ticks, so that no tick is held up long enough
    // for a picture to miss its time; it stops once a picture after the one due now is ready, so
    // that the next one is there when it comes due.
    const int64_t start = budgetMs >= 0 ? SteadyMs() : 0;
    const std::deque<TDvdPicture>& decoded = Decoder->Pictures();
    while ((decoded.empty() || decoded.back().DueMs <= target) && (budgetMs < 0 || SteadyMs() - start < budgetMs) &&
           Decoder->DecodePending(DecodePacks)) {
    }
    Present(target, true);
}

int64_t TDvdPlaybackEngine::MsUntilDue(int64_t maxMs) const
{
    if (!Running())
        return maxMs;
    // Sound is written ahead of its time, pictures and events are shown at theirs; the decoder
    // reads ahead, so a picture is ready when it comes due.
    int64_t due = INT64_MAX;
    const std::deque<TDvdPicture>& pictures = Decoder->Pictures();
    if (!pictures.empty())
        due = pictures.front().DueMs;
    if (!PendingEvents.empty())
        due = std::min(due, PendingEvents.front().ClockMs);
    if (due == INT64_MAX)
        return Decoder->HasPending() ? 1 : maxMs;   // decoding goes on at once, or nothing waits
    const int64_t now = ClockBase + (OutputMs() - OutputBase);
    return std::clamp<int64_t>(due - now, 1, maxMs);
}

void TDvdPlaybackEngine::PlayFor(int64_t ms)
{
    if (!Active)
        return;
    StepTo(Nav->ClockMs() + ms);
    Decoder->DecodePending(INT_MAX);
    PlayedMs = Nav->ClockMs();
    Present(PlayedMs, false);
    OutputBase = OutputMs();
    ClockBase = PlayedMs;
}

int64_t TDvdPlaybackEngine::TitleMsAt(int64_t clockMs) const
{
    for (auto it = Cells.rbegin(); it != Cells.rend(); ++it) {
        if (it->ClockMs <= clockMs)
            return it->Title ? it->StartMs + (clockMs - it->ClockMs) : -1;
    }
    return -1;
}

void TDvdPlaybackEngine::ShowTime(int64_t titleMs)
{
    ShownTitleMs = titleMs;
    if (titleMs < 0)
        return;
    const int fps = TitleRate == FrameRate30 ? 30 : 25;
    const int second = int(titleMs / 1000);
    THmsf t;
    t.Hours = second / 3600;
    t.Minutes = second / 60 % 60;
    t.Seconds = second % 60;
    t.Frames = int(titleMs % 1000 * fps / 1000);
    t.Rate = TitleRate;
    SetTimeCode(HmsfText(t));
    if (second == ShownSecond)
        return;
    // Once a second, as the player's current-time event: the meter, the time left and the title
    // text back in the status (after a pause or a still, say).
    ShownSecond = second;
    const int flags = TimeCodeFlags(TitleRate);
    SetMeter({MeterState.Maximum, second, HmsfText(RemainingTime(TitleInfo.Length, t, FramesPerSecond(flags)))});
    if (Status.find("T:") == std::string::npos)
        SetStatus(TitleText(TitleInfo));
}

bool TDvdPlaybackEngine::PresentPictures(int64_t limitMs, int64_t clockMs, bool paced)
{
    std::deque<TDvdPicture>& pictures = Decoder->Pictures();
    bool changed = false;
    int due = 0;
    while (!pictures.empty() && pictures.front().DueMs <= limitMs) {
        ++due;
        if (pictures.size() == 1 || pictures[1].DueMs > limitMs) {
            if (paced) {
                Paced.Late += clockMs - pictures.front().DueMs >= LateMs ? 1 : 0;
                Paced.Skipped += uint64_t(due - 1);
                ++Paced.Shown;
            }
            if (Paced.FirstPictureMs < 0)
                Paced.FirstPictureMs = SteadyMs() - OpenedAtMs;
            // The decoded picture itself: it is not copied unless something is drawn over it. The
            // one it replaces gives its pixels back to the decoder.
            Decoder->Recycle(std::move(Video.Rgb));
            Video = std::move(pictures.front());
            changed = true;
        } else {
            Decoder->Recycle(std::move(pictures.front().Rgb));
        }
        pictures.pop_front();
    }
    if (changed && Nav->Domain() == DomainTitle)
        ShowTime(TitleMsAt(Video.DueMs));
    return changed;
}

void TDvdPlaybackEngine::Present(int64_t clockMs, bool paced)
{
    // Pictures and events in the order of their times: a picture due before an event (the last
    // one before a still, say) is shown before the event's texts.
    bool changed = false;
    while (!PendingEvents.empty() && PendingEvents.front().ClockMs <= clockMs) {
        changed = PresentPictures(PendingEvents.front().ClockMs - 1, clockMs, paced) || changed;
        const TDvdEvent e = std::move(PendingEvents.front());
        PendingEvents.pop_front();
        Apply(e);
    }
    changed = PresentPictures(clockMs, clockMs, paced) || changed;
    const std::deque<TDvdPicture>& pictures = Decoder->Pictures();
    while (Cells.size() > 1 && Cells[1].ClockMs <= clockMs && (pictures.empty() || Cells[1].ClockMs <= pictures.front().DueMs))
        Cells.pop_front();
    if (Output != nullptr) {
        std::deque<TDvdSound>& sounds = Decoder->Sounds();
        while (!sounds.empty() && sounds.front().DueMs <= clockMs + SoundAheadMs) {
            const TDvdSound& sound = sounds.front();
            Output->Write(sound.Samples.data(), int(sound.Samples.size() / 2), sound.DueMs - ClockBase + OutputBase);
            sounds.pop_front();
        }
    } else {
        Decoder->Sounds().clear();
    }
    std::deque<TSpuImage>& units = Decoder->SubPictures();
    while (!units.empty() && (units.front().PtsMs < 0 || units.front().PtsMs + units.front().StartMs <= clockMs)) {
        SubPic = std::move(units.front());
        units.pop_front();
        changed = true;
    }
    if (SubPic.Valid() && SubPic.StopMs >= 0 && SubPic.PtsMs >= 0 && SubPic.PtsMs + SubPic.StopMs <= clockMs) {
        SubPic = {};
        changed = true;
    }
    if (StillStartMs >= 0) {
        // A timed still counts down on the counter, a second at a time.
        const int left = std::max(0, StillSeconds - int((clockMs - StillStartMs) / 1000));
        char buf[32];
        std::snprintf(buf, sizeof buf, "0:00:%2.2d;00", left);
        SetTimeCode(buf);
    }
    if (changed)
        Compose();
}

void TDvdPlaybackEngine::ShowActivated()
{
    if (Nav->ButtonCount() == 0)
        return;
    Activated = true;
    Compose();
}

void TDvdPlaybackEngine::Compose()
{
    const TDvdPgc* pgc = Active ? Nav->CurrentPgc() : nullptr;
    const bool on = SubPic.Forced || (Active && (Nav->Registers().Sprm[SprmSubpicture] & SubpictureShown));
    Composed = false;
    if (Video.Width > 0 && pgc != nullptr && SubPic.Valid() && on) {
        // The one copy of a picture: into the buffer kept for the composed picture.
        Shown.Width = Video.Width;
        Shown.Height = Video.Height;
        Shown.DisplayAspect = Video.DisplayAspect;
        Shown.Serial = Video.Serial;
        Shown.DueMs = Video.DueMs;
        Shown.Rgb.assign(Video.Rgb.begin(), Video.Rgb.end());
        TSpuHighlight lit;
        const TSpuHighlight* highlight = nullptr;
        const std::vector<TDvdButton>& buttons = Nav->MenuButtons();
        const int n = Nav->Button();
        if (n >= 1 && n <= int(buttons.size()) && buttons[n - 1].ColourGroup >= 1) {
            const TDvdButton& b = buttons[n - 1];
            const TDvdButtonColours& c = Nav->ButtonColours()[b.ColourGroup - 1];
            lit = {b.X0, b.Y0, b.X1, b.Y1, Activated ? c.Activated : c.Selected};
            highlight = &lit;
        }
        PaintSpu(SubPic, pgc->Palette, highlight, reinterpret_cast<uint32_t*>(Shown.Rgb.data()), Shown.Width,
                 Shown.Height);
        Composed = true;
    }
    Emit(TPlayerEventKind::Picture);
}

void TDvdPlaybackEngine::SetStatus(const std::string& text)
{
    if (text == Status)
        return;
    Status = text;
    Emit(TPlayerEventKind::Status);
}

void TDvdPlaybackEngine::SetTimeCode(const std::string& text)
{
    if (text == TimeCode)
        return;
    TimeCode = text;
    Emit(TPlayerEventKind::TimeCode);
}

void TDvdPlaybackEngine::SetMeter(const TPlayerMeter& m)
{
    if (m == MeterState)
        return;
    MeterState = m;
    Emit(TPlayerEventKind::Meter);
}

void TDvdPlaybackEngine::UpdateRemote()
{
    TRemoteStates s;
    const bool running = Running();
    if (Active) {
        TDvdNavigator& n = *Nav;
        s.Play = !running && n.Allows(TRemoteOp::Play);
        s.Pause = running && n.Allows(TRemoteOp::Pause);
        s.Stop = n.Allows(TRemoteOp::Stop);
        s.PrevChapter = n.Allows(TRemoteOp::PrevChapter);
        s.NextChapter = n.Allows(TRemoteOp::NextChapter);
        s.ReturnFromSubmenu = n.Allows(TRemoteOp::ReturnFromSubmenu);
        s.Resume = n.Allows(TRemoteOp::Resume);
        s.Buttons = n.Allows(TRemoteOp::Button);
        s.TitleMenu = n.Allows(TRemoteOp::Menu, MenuTitle);
        s.RootMenu = n.Allows(TRemoteOp::Menu, MenuRoot);
        s.ChapterMenu = n.Allows(TRemoteOp::Menu, MenuChapter);
        s.SubpictureMenu = n.Allows(TRemoteOp::Menu, MenuSubpicture);
        s.AudioMenu = n.Allows(TRemoteOp::Menu, MenuAudio);
        s.AngleMenu = n.Allows(TRemoteOp::Menu, MenuAngle);
        s.Menus = s.TitleMenu || s.RootMenu || s.ChapterMenu || s.SubpictureMenu || s.AudioMenu || s.AngleMenu ||
                  s.ReturnFromSubmenu || s.Resume;
    }
    // Opening another volume stops this one; while it plays, the disc is not started over.
    s.OpenVolume = !running;
    s.OpenCompilation = !running && !CompilationOpened;
    if (s == Enabled)
        return;
    Enabled = s;
    Emit(TPlayerEventKind::Controls);
}

void TDvdPlaybackEngine::AfterCommand()
{
    FollowStreams();
    UpdateRemote();
}

bool TDvdPlaybackEngine::Press(TRemoteKey key)
{
    if (!Active)
        return false;
    TDvdNavigator& n = *Nav;
    bool done = false;
    switch (key) {
    case TRemoteKey::Play: {
        const bool fromStop = n.Stopped();
        done = n.Play();
        if (done) {
            // The player starts its graph again: "Reading" until the navigator says where it is.
            Emit(TPlayerEventKind::Log, Msg("DVD22"));
            if (fromStop) {
                Cells.clear();
                Emit(TPlayerEventKind::Opened);
            }
            // In a title the next second's time brings its title text back; elsewhere no event
            // would, so the status stands as it was before the pause.
            if (fromStop || n.Domain() == DomainTitle)
                SetStatus(Msg("DVD01"));
            else if (Status.rfind("Paused ", 0) == 0)
                SetStatus(StatusBeforePause);
            OutputBase = OutputMs();
            ClockBase = PlayedMs;
        }
        break;
    }
    case TRemoteKey::Pause: {
        const std::string before = Status;
        done = n.Pause();
        if (done) {
            StatusBeforePause = before;
            const size_t slash = before.find('/');
            SetStatus("Paused " + (slash == std::string::npos ? std::string() : before.substr(0, slash)));
        }
        break;
    }
    case TRemoteKey::Stop: done = n.Stop(); break;
    case TRemoteKey::PrevChapter: done = n.PlayPrevChapter(); break;
    case TRemoteKey::NextChapter: done = n.PlayNextChapter(); break;
    case TRemoteKey::ReturnFromSubmenu: done = n.ReturnFromSubmenu(); break;
    case TRemoteKey::Resume: done = n.Resume(); break;
    case TRemoteKey::Up: done = n.SelectRelativeButton(ButtonUpper); break;
    case TRemoteKey::Down: done = n.SelectRelativeButton(ButtonLower); break;
    case TRemoteKey::Left: done = n.SelectRelativeButton(ButtonLeft); break;
    case TRemoteKey::Right: done = n.SelectRelativeButton(ButtonRight); break;
    case TRemoteKey::Activate:
        if (n.Allows(TRemoteOp::Button))
            ShowActivated();
        done = n.ActivateButton();
        break;
    case TRemoteKey::TitleMenu: done = n.ShowMenu(MenuTitle); break;
    case TRemoteKey::RootMenu: done = n.ShowMenu(MenuRoot); break;
    case TRemoteKey::ChapterMenu: done = n.ShowMenu(MenuChapter); break;
    case TRemoteKey::SubpictureMenu: done = n.ShowMenu(MenuSubpicture); break;
    case TRemoteKey::AudioMenu: done = n.ShowMenu(MenuAudio); break;
    case TRemoteKey::AngleMenu: done = n.ShowMenu(MenuAngle); break;
    }
    AfterCommand();
    return done;
}

bool TDvdPlaybackEngine::SelectButton(int button)
{
    if (!Active)
        return false;
    const bool done = Nav->SelectButton(button);
    AfterCommand();
    return done;
}

void TDvdPlaybackEngine::SetAcceptMouse(bool accept)
{
    MouseAccepted = accept;
    if (!accept)
        Hand = false;
}

void TDvdPlaybackEngine::MouseMove(int x, int y)
{
    if (!Active || !MouseAccepted)
        return;
    Hand = Nav->SelectAtPosition(x, y);
    AfterCommand();
}

void TDvdPlaybackEngine::MousePress(int x, int y)
{
    if (!Active || !MouseAccepted)
        return;
    if (Hand || Nav->SelectAtPosition(x, y))
        Hand = true;
    AfterCommand();
}

void TDvdPlaybackEngine::MouseRelease(int x, int y)
{
    if (!Active || !MouseAccepted || !Hand)
        return;
    ShowActivated();
    Nav->ActivateAtPosition(x, y);
    Hand = false;
    AfterCommand();
}

bool TDvdPlaybackEngine::DebugStep(TStepMode mode)
{
    if (!Active)
        return false;
    const bool done = Nav->DebugStep(mode);
    AfterCommand();
    return done;
}

bool TDvdPlaybackEngine::SetRegister(int reg, uint16_t value)
{
    if (!Active || !Nav->SetRegister(reg, value))
        return false;
    AfterCommand();
    return true;
}

} // namespace fw::dvd
