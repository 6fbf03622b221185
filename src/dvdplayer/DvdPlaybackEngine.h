#pragma once
// TDvdPlaybackEngine plays a DVD volume the way the player window shows it, without Qt: it owns
// the navigator and the stream and sub-picture decoders, keeps the navigator's events and the
// decoded pictures and sound in a queue by the time they are due, and presents them against a
// clock it is given (the sound output's position in the window, a clock the caller sets in
// tests and scripts). It offers commands (open, remote presses, the mouse on the picture,
// advancing to the clock's time), const state (the picture with its sub-picture and highlight,
// the status, time and meter texts, the remote's enabled states as the navigator's own rules
// give them) and typed events that say what changed.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvdplayer/DvdNavigator.h"
#include "dvdplayer/DvdSpuDecoder.h"
#include "dvdplayer/DvdStreamDecoder.h"
#include "dvdplayer/PlayerLog.h"

namespace fw::dvd {

// The clock the engine presents against, and where its sound goes. The window's sound output is
// one: its position runs on while it plays (silence where nothing was written).
class TDvdOutput {
public:
    virtual ~TDvdOutput() = default;
    // Starts at position 0 (a volume opened).
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Milliseconds since Start.
    virtual int64_t NowMs() const = 0;
    // Frames of 16-bit stereo at 48 kHz, to be heard from atMs of NowMs's clock.
    virtual void Write(const int16_t* samples, int frames, int64_t atMs) = 0;
    // Drops what was written and is not yet heard (a pause).
    virtual void Discard() = 0;
};

// The remote's keys and the pop-up menu's items.
enum class TRemoteKey : int {
    Play, Pause, Stop, PrevChapter, NextChapter, ReturnFromSubmenu, Resume,
    Up, Down, Left, Right, Activate,
    TitleMenu, RootMenu, ChapterMenu, SubpictureMenu, AudioMenu, AngleMenu,
};

// Which of the remote's controls may be used now.
struct TRemoteStates {
    bool Play = false, Pause = false, Stop = false, PrevChapter = false, NextChapter = false;
    bool ReturnFromSubmenu = false, Resume = false;
    bool Buttons = false;                  // the cursor keys, activate and the number keys
    bool TitleMenu = false, RootMenu = false, ChapterMenu = false, SubpictureMenu = false;
    bool AudioMenu = false, AngleMenu = false;
    bool Menus = false;                    // any of the menu calls, return and resume
    bool OpenCompilation = false, OpenVolume = false;
    bool operator==(const TRemoteStates&) const = default;
};

enum class TPlayerEventKind : int {
    Opened,        // a volume was opened and plays
    OpenFailed,    // Text: the box's text (the volume stays closed, the picture is cleared)
    Picture,       // the picture to show changed
    Status,        // StatusText() changed
    TimeCode,      // TimeCodeText() changed
    Meter,         // Meter() changed
    Log,           // Text: one line for the player's log (without its time)
    UserOps,       // Uops: the prohibited user operations, as the navigator reported them
    Controls,      // Remote() changed
    Stopped,       // the disc stopped; Text: the reason when it was a fault
    Break,         // the navigator's debugger stopped at a break; Text: why and where
};

struct TPlayerEvent {
    TPlayerEventKind Kind = TPlayerEventKind::Picture;
    std::string Text;
    TUopMask Uops = 0;
};

// The progress bar under the picture: the title's seconds, and the time left as its caption.
struct TPlayerMeter {
    int Maximum = 1, Position = 0;
    std::string Caption;
    bool operator==(const TPlayerMeter&) const = default;
};

// Presentation while playing paced: pictures shown, shown a frame or more after their time, and
// dropped unseen because a later one was already due.
struct TPlayerPacing {
    uint64_t Shown = 0, Late = 0, Skipped = 0;
    int64_t FirstPictureMs = -1;   // real time from opening to the first picture shown
};

class TDvdPlaybackEngine final : public TDvdDebugControl {
public:
    using TEventSink = std::function<void(const TPlayerEvent&)>;

    // output may be null: then nothing is heard and the clock stands at 0 (PlayFor still plays).
    explicit TDvdPlaybackEngine(TDvdOutput* output = nullptr);
    ~TDvdPlaybackEngine();
    TDvdPlaybackEngine(const TDvdPlaybackEngine&) = delete;
    TDvdPlaybackEngine& operator=(const TDvdPlaybackEngine&) = delete;

    void SetEventSink(TEventSink sink) { OnEvent = std::move(sink); }

    // Commands.
    // Opens the volume (a folder, its VIDEO_TS, a VIDEO_TS.IFO or an image) and plays it from
    // first play. False, with OpenFailed, when it does not open.
    bool Open(const std::string& path);
    // Stops playing and closes the volume.
    void Close();
    // A key of the remote; false when the navigator refused it (nothing changed then).
    bool Press(TRemoteKey key);
    // The number keys: menu button n (1 to 10, the key 0 standing for 10).
    bool SelectButton(int button);
    // The mouse over the picture, in the picture's pixels. Ignored unless mouse clicks are
    // accepted. MouseMove selects the button under the point; press and release over a button
    // activate it.
    void SetAcceptMouse(bool accept);
    bool AcceptMouse() const { return MouseAccepted; }
    void MouseMove(int x, int y);
    void MousePress(int x, int y);
    void MouseRelease(int x, int y);
    // Whether the point over the picture shows the hand (a button under it, clicks accepted).
    bool HandCursor() const { return Hand; }
    // Plays on to the output clock's time now, as real time: the navigator reads ahead of the
    // clock, decoding runs until what is due is ready (or for at most budgetMs of processor time
    // when budgetMs is 0 or more, so a window's tick stays short), and what came due is shown.
    void Advance(int64_t budgetMs = -1);
    // How long a caller that advances in real time may sleep before calling Advance again: until
    // the next picture or event is due, at most maxMs (and maxMs while nothing plays).
    int64_t MsUntilDue(int64_t maxMs) const;
    // Plays ms more of the navigator's clock at once, decoding everything, and shows what came
    // due; the output's clock then stands for the new place (scripts, tests, the command line).
    void PlayFor(int64_t ms);
    // Whether the newest compilation was the last volume opened (it cannot be opened again).
    void SetCompilationOpened(bool opened);

    // State.
    bool VolumeOpen() const { return Active; }
    bool Running() const { return Active && !Nav->Stopped() && !Nav->Paused(); }
    const TDvdNavigator& Navigator() const { return *Nav; }
    // The picture as shown: the video with its sub-picture and the selected button's highlight;
    // Width 0 when there is none.
    const TDvdPicture& Picture() const { return Composed ? Shown : Video; }
    // The sub-picture unit on the picture (none: !Valid()).
    const TSpuImage& SubPicture() const { return SubPic; }
    // Where on the title the picture shown stands (ms; -1 outside titles).
    int64_t PictureTitleMs() const { return ShownTitleMs; }
    const std::string& StatusText() const { return Status; }
    const std::string& TimeCodeText() const { return TimeCode; }
    const TPlayerMeter& Meter() const { return MeterState; }
    const TRemoteStates& Remote() const { return Enabled; }
    const TPlayerPacing& Pacing() const { return Paced; }
    uint64_t PicturesDecoded() const { return Decoder->PicturesDecoded(); }
    int64_t ClockMs() const { return PlayedMs; }

    // The navigator's menu debugger (DvdDebugger.h). At a break the picture holds where the
    // navigator stopped and the remote's keys other than Stop are off; a step, a run on or a
    // register set brings the remote's states along.
    TDvdDebugger& Debugger() override { return Nav->Debugger(); }
    const TDvdDebugger& Debugger() const override { return Nav->Debugger(); }
    bool DebugStep(TStepMode mode) override;
    bool SetRegister(int reg, uint16_t value) override;
    bool DebugActive() const override { return Active && !Nav->Stopped(); }
    uint16_t RegisterValue(int reg) const override { return Nav->RegisterValue(reg); }

private:
    void Emit(TPlayerEventKind kind, std::string text = {}, TUopMask uops = 0);
    void Connect();
    void OnNavigatorEvent(const TDvdEvent& e);
    void Apply(const TDvdEvent& e);
    void RunPendingEvents(int64_t clockMs);
    void StepTo(int64_t clockMs);
    void Present(int64_t clockMs, bool paced);
    // Shows the last picture due by limitMs (the others due are dropped); true when one was.
    bool PresentPictures(int64_t limitMs, int64_t clockMs, bool paced);
    void Compose();
    void FollowStreams();
    void UpdateRemote();
    void SetStatus(const std::string& text);
    void SetTimeCode(const std::string& text);
    void SetMeter(const TPlayerMeter& m);
    // The title time of a picture due at clockMs; -1 outside a title.
    int64_t TitleMsAt(int64_t clockMs) const;
    void ShowTime(int64_t titleMs);
    void AfterCommand();
    void ShowActivated();
    int64_t OutputMs() const;

    TDvdOutput* Output;
    std::unique_ptr<TDvdNavigator> Nav;
    std::string DecoderError;   // why the stream decoder could not be loaded; empty when it was
    std::unique_ptr<TDvdStreamDecoding> Decoder;
    TEventSink OnEvent;
    bool Active = false;
    bool Stepping = false;
    bool Halted = false;
    bool MouseAccepted = true;
    bool Hand = false;
    bool CompilationOpened = false;
    bool Activated = false;   // the selected button shows its activated colours
    std::deque<TDvdEvent> PendingEvents;   // by their ClockMs
    // Where each cell began on the navigator's clock: a picture's time in its title.
    struct TCellMark {
        int64_t ClockMs = 0, StartMs = 0;
        bool Title = false;
    };
    std::deque<TCellMark> Cells;
    TDvdPicture Video, Shown;
    bool Composed = false;
    TSpuImage SubPic;
    int64_t ShownTitleMs = -1;
    int ShownSecond = -1;
    TPlayerTitle TitleInfo;
    TDvdFrameRate TitleRate = FrameRateUnknown;
    int StillSeconds = 0;
    int64_t StillStartMs = -1;   // clock where a timed still began; -1 none
    std::string Status, TimeCode, StatusBeforePause;
    TPlayerMeter MeterState;
    TRemoteStates Enabled;
    TPlayerPacing Paced;
    int64_t OpenedAtMs = 0;   // the steady clock's time when the volume was opened
    int64_t OutputBase = 0, ClockBase = 0;   // the output's time that stands for ClockBase
    int64_t PlayedMs = 0;                    // the navigator's clock as far as it was presented
};

} // namespace fw::dvd
