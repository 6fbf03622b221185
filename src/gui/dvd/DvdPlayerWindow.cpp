/*
 * Builds the DVD player's window and connects it to the engine that does the playing. Buttons,
 * keys, menu entries and mouse events become calls on the engine, and its answers come back as
 * events to OnEngineEvent, which updates the picture, panels, meter, log and side views. A
 * single-shot timer drives playback: each tick lets the engine work for a moment and then sets the
 * next wake-up. Keys are sent through the buttons, so the enabled states set by ShowRemote govern
 * both. Calls that may throw run inside Guarded, which turns an exception into a log line.
 */
#include "gui/dvd/DvdPlayerWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <ctime>

#include "gui/common/Controls.h"
#include "gui/dvd/DvdRegisterForm.h"
#include "gui/dvd/DvdTraceForm.h"
#include "gui/dvd/DvdUserOpsForm.h"
#include "gui/dvd/DvdAudioOutput.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"

#include "app/LanguageFiles.h"
#include "app/LogBook.h"
#include "author/DvdExport.h"
#include "core/Messages.h"

namespace fw {

using namespace fw::dvd;

namespace {

// The video area of 496 by 279 has the shape 16:9, so such a picture fills it, while a 4:3 picture
// becomes 372 wide with 62 black pixels on either side. TickMs is the timer's first interval;
// MaxSleepMs is the limit handed to the engine when it is asked for the next wait.
enum : int {
    ClientWidth = 496, ClientHeight = 550, VideoHeight = 279, RolledUpWidth = 252,
    PictureWidth = 720, TickMs = 10, MaxSleepMs = 40,
    // A tick decodes for at most this long, so that no tick is held up long enough for a picture
    // to miss its time.
    DecodeBudgetMs = 6,
    StatusPanelWidth = 300, TimeCodePanelWidth = 110,
};

// The video area: black, with the menu's buttons outlined where the picture has them. It hands its
// mouse events to the player through the player's event filter.
class TVideoWindow final : public QWidget {
public:
    TVideoWindow(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), Paint(std::move(paint))
    {
        setObjectName("VideoWindow");
        // Without tracking, Qt reports moves just while a button is held, and the pointer could
        // not change over a menu button.
        setMouseTracking(true);
        // Qt no longer clears the widget before painting, so paintEvent has to cover the whole
        // area itself; the black fill does that ahead of the picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        Paint(p);
    }

private:
    std::function<void(QPainter&)> Paint;
};

// A button with a short word on it, as wide as the word.
QToolButton* Glyph(QWidget* parent, const char* name, const char* hint, const QString& glyph)
{
    QToolButton* b = MakeGlyphButton(parent, name, hint, glyph);
    // The word's width plus 12 pixels, but at least 26: a word of 40 pixels gives a button 52
    // wide, a single arrow a square one.
    b->setFixedSize(std::max(26, b->fontMetrics().horizontalAdvance(glyph) + 12), 26);
    return b;
}

} // namespace

// The clock and the sound of the engine: the sound output's position while it plays, else the
// time since the volume was opened.
class TWindowOutput final : public TDvdOutput {
public:
    explicit TWindowOutput(TDvdAudioOutput* audio) : Audio(audio) {}
    void Start() override
    {
        // The wall clock starts together with the sound, so both count from the same moment and
        // either can serve as the engine's time.
        Wall.start();
        Audio->Start();
    }
    void Stop() override { Audio->Stop(); }
    int64_t NowMs() const override
    {
        // The sound's position leads while the output runs, which keeps pictures and sound
        // together. After a stop the wall clock answers, and before the first Start the time is 0.
        return Audio->Running() ? Audio->PositionMs() : Wall.isValid() ? Wall.elapsed() : 0;
    }
    void Write(const int16_t* samples, int frames, int64_t atMs) override { Audio->Write(samples, frames, atMs); }
    void Discard() override { Audio->Discard(); }

private:
    // Not owned: the window is its QObject parent and deletes it after its own members, so it
    // outlives this object.
    TDvdAudioOutput* Audio;
    QElapsedTimer Wall;
};

// Each of these members takes the one before it: Output needs Audio, Engine needs Output, and
// Prompt needs OwnPrompt. Members are initialised in the order of their declaration, so the class
// must declare them in this order too. The body then builds the controls before anything that uses
// them, such as the event sink and ShowRemote.
TDvdPlayerWindow::TDvdPlayerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Audio(new TDvdAudioOutput(this)),
      Output(std::make_unique<TWindowOutput>(Audio)), Engine(Output.get()),
      OwnPrompt(std::make_unique<TQtPrompt>(this)), Prompt(OwnPrompt.get())
{
    setObjectName("DVDPlayer");
    setWindowTitle(QStringLiteral("Framewright Version 2.0"));
    setFocusPolicy(Qt::StrongFocus);

    VideoArea = new TVideoWindow(this, [this](QPainter& p) { PaintVideo(p); });
    VideoArea->setFixedSize(ClientWidth, VideoHeight);
    // The mouse events of the video area arrive in this window's eventFilter.
    VideoArea->installEventFilter(this);

    StatusLabel = MakeLcdPanel(this, "StatusLabel", "", StatusPanelWidth);
    StatusLabel->setText(QStringLiteral("No DVD Volume"));
    TimeCodePanel = MakeLcdPanel(this, "TimeCodePanel", "", TimeCodePanelWidth);
    TimeCodePanel->setText(QStringLiteral("0:00:00;00"));
    TimeCodePanel->setToolTip(QStringLiteral("Time Code"));
    // The panels' texts are the player's own, never a language's.
    StatusLabel->setProperty(FixedTextProperty, true);
    TimeCodePanel->setProperty(FixedTextProperty, true);
    btRollUpRollDown = MakeToolButton(this, "btRollUpRollDown", "Minimize", QStyle::SP_TitleBarMinButton);
    btCaptionClose = MakeToolButton(this, "btCaptionClose", "Close", QStyle::SP_TitleBarCloseButton);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(2, 2, 2, 2);
    statusRow->addWidget(StatusLabel);
    statusRow->addStretch(1);
    statusRow->addWidget(TimeCodePanel);
    statusRow->addWidget(btRollUpRollDown);
    statusRow->addWidget(btCaptionClose);

    PlayMeter = new QProgressBar(this);
    PlayMeter->setObjectName("PlayMeter");
    // The range 0 to 1 keeps the bar empty; 0 to 0 would make Qt show a moving busy bar.
    PlayMeter->setRange(0, 1);
    PlayMeter->setValue(0);
    PlayMeter->setTextVisible(true);
    PlayMeter->setFormat(QString());
    PlayMeter->setFixedHeight(14);

    auto* transport = new QHBoxLayout;
    transport->setContentsMargins(2, 0, 2, 0);
    transport->setSpacing(1);
    BuildTransportRow(transport);

    DVDPageControl = new QTabWidget(this);
    DVDPageControl->setObjectName("DVDPageControl");
    DVDPageControl->addTab(BuildDvdPage(), QStringLiteral("DVD"));
    DVDPageControl->addTab(BuildOptionsPage(), QStringLiteral("Options"));
    DVDPageControl->addTab(BuildLogPage(), QStringLiteral("Log"));
    // The tabs and the buttons take no keyboard focus. A focused control would handle arrow keys
    // or Return itself, and keyPressEvent of the window would not see them.
    DVDPageControl->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(VideoArea);
    layout->addLayout(statusRow);
    layout->addWidget(PlayMeter);
    layout->addLayout(transport);
    layout->addWidget(DVDPageControl, 1);
    setFixedSize(ClientWidth, ClientHeight);

    RegisterForm = new TDvdRegisterForm(this);
    RegisterForm->Owner = this;
    RegisterForm->SetLogSink([this](const std::string& l) { WriteDVDLog(l); });
    // The register view asks for the registers when it needs them and gets its own copy, or
    // nothing while no volume is open.
    RegisterForm->SetSource([this]() -> std::optional<TDvdRegisters> {
        if (!Engine.VolumeOpen())
            return std::nullopt;
        return Engine.Navigator().Registers();
    });
    // While the view is shown its button is disabled, which also makes its key do nothing, as
    // Press ignores a disabled button. The other two side views work the same way.
    RegisterForm->OnShown = [this](bool shown) { btShowRegisters->setEnabled(!shown); };
    UserOpsForm = new TDvdUserOpsForm(this);
    UserOpsForm->Owner = this;
    UserOpsForm->SetLogSink([this](const std::string& l) { WriteDVDLog(l); });
    UserOpsForm->OnShown = [this](bool shown) { btShowUserOps->setEnabled(!shown); };
    // The menu debugger: its trace view drives the engine; the register view marks its rows by
    // the debugger's statistics.
    TraceForm = new TDvdTraceForm(this);
    TraceForm->Owner = this;
    TraceForm->SetControl(&Engine);
    TraceForm->OnShown = [this](bool shown) { btShowTrace->setEnabled(!shown); };
    // A command from the trace view can change both the allowed keys and the registers, so the two
    // displays are read again.
    TraceForm->OnCommand = [this] {
        ShowRemote();
        RegisterForm->ReadAllRegisters();
    };
    // The debugger is passed on as a null pointer while no volume is open, so it is asked for anew
    // at each use and not stored.
    RegisterForm->SetDebugger([this]() -> const TDvdDebugger* {
        return Engine.VolumeOpen() ? &Engine.Debugger() : nullptr;
    });

    DVDMenus = new QMenu(this);
    DVDMenus->setObjectName("DVDMenus");
    // One row joins an entry's object name, its built-in caption, the remote key it sends and, as
    // a pointer to member, the flag that enables it. ShowRemote can then set the whole menu in one
    // loop.
    struct TMenuItem {
        const char* Name;
        const char* Caption;
        TRemoteKey Key;
        bool TRemoteStates::*Enabled;
    };
    const TMenuItem menus[] = {
        {"mnuDVDDisc", "Disc", TRemoteKey::TitleMenu, &TRemoteStates::TitleMenu},
        {"mnuDVDTitle", "Title", TRemoteKey::RootMenu, &TRemoteStates::RootMenu},
        {"mnuDVDChapter", "Chapter", TRemoteKey::ChapterMenu, &TRemoteStates::ChapterMenu},
        {"mnuDVDSubtitle", "Subtitle", TRemoteKey::SubpictureMenu, &TRemoteStates::SubpictureMenu},
        {"mnuDVDAudio", "Audio", TRemoteKey::AudioMenu, &TRemoteStates::AudioMenu},
        {"mnuDVDAngle", "Angle", TRemoteKey::AngleMenu, &TRemoteStates::AngleMenu}};
    for (const TMenuItem& m : menus) {
        QAction* a = DVDMenus->addAction(QString::fromLatin1(m.Caption));
        a->setObjectName(m.Name);
        MenuActions.push_back({a, m.Enabled, QString::fromLatin1(m.Caption)});
        // The key is copied into the handler, because the table and the loop variable are gone
        // when the entry is chosen.
        connect(a, &QAction::triggered, this, [this, key = m.Key] { Remote(key); });
    }
    // Index 1 is the "Title" row of the table above; a row inserted before it would shift the
    // default to another entry.
    DVDMenus->setDefaultAction(MenuActions[1].Action);
    DVDMenus->addSeparator();
    QAction* up = DVDMenus->addAction(QStringLiteral("Return from Sub-Menu"));
    up->setObjectName("mnuReturnfromSubMenu");
    MenuActions.push_back({up, &TRemoteStates::ReturnFromSubmenu, up->text()});
    connect(up, &QAction::triggered, this, [this] { Remote(TRemoteKey::ReturnFromSubmenu); });
    QAction* resume = DVDMenus->addAction(QStringLiteral("Resume"));
    resume->setObjectName("mnuResume");
    MenuActions.push_back({resume, &TRemoteStates::Resume, resume->text()});
    connect(resume, &QAction::triggered, this, [this] { Remote(TRemoteKey::Resume); });

    PlayTimer = new QTimer(this);
    PlayTimer->setInterval(TickMs);
    PlayTimer->setTimerType(Qt::PreciseTimer);
    // The timer fires once and its handler starts it again with the wait the engine names. Closing
    // the volume thus ends the ticks by itself, since the handler then leaves the timer alone.
    PlayTimer->setSingleShot(true);
    connect(PlayTimer, &QTimer::timeout, this, [this] {
        // An exception in this step is logged and the handler goes on, so one failed tick does not
        // stop the ticks that follow.
        Guarded([this] { Engine.Advance(DecodeBudgetMs); });
        // Asleep until the next picture is due: the player wakes for what it shows, not on a
        // fixed beat.
        if (Engine.VolumeOpen())
            PlayTimer->start(int(Engine.MsUntilDue(MaxSleepMs)));
    });

    // The sink is set once the controls and views exist, as OnEngineEvent uses them without
    // checking.
    Engine.SetEventSink([this](const TPlayerEvent& e) { OnEngineEvent(e); });
    connect(btCaptionClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btExit, &QToolButton::clicked, this, &QWidget::close);
    connect(btRollUpRollDown, &QToolButton::clicked, this, &TDvdPlayerWindow::RollUpDown);
    RegisterForm->ResetRegisterView();
    UserOpsForm->ResetUserOpsView(false);
    // This brings the buttons into the state of an engine without a volume before the window is
    // first seen.
    ShowRemote();
    Texts.Collect(this);
}

// Applies the current language and takes over the main window's settings. showEvent calls it at
// each fresh show, so a change made while the player was hidden is picked up.
void TDvdPlayerWindow::ApplyTexts()
{
    const TLanguageTexts lang(CurrentLanguageFile(), "DVDPlayer");
    Texts.Apply(lang);
    // The key is the object name with ".Caption", such as "mnuResume.Caption". Falling back on the
    // stored built-in text, and not on the text now shown, keeps an earlier language from staying
    // when the new one lacks the key.
    for (const TMenuAction& m : MenuActions)
        if (!m.Action->objectName().isEmpty())
            m.Action->setText(Q(lang.Text(S(m.Action->objectName()) + ".Caption", S(m.Builtin))));
    DVDAutoPlay->setText(Q(lang.Text("AutoPlay.Caption", "Auto-play most recent Discwright compilation")));
    DVDAcceptMouse->setText(Q(lang.Text("AcceptMouse.Caption", "Allow mouse clicks on DVD menus")));
    OpenDialogTitle = Q(lang.Text("OpenDVDDialog.Title", "Open DVD Volume"));
    TraceForm->ApplyTexts(TLanguageTexts(CurrentLanguageFile(), "DVDTrace"));
    // The main window's boxes keep the settings: they take the captions and give their states.
    if (MainAutoPlay != nullptr && MainAcceptMouse != nullptr) {
        // Captions go from this window to the main one, states come the other way. setChecked does
        // not emit clicked, so the handlers that write back to the main window's boxes stay quiet
        // here.
        MainAutoPlay->setText(DVDAutoPlay->text());
        MainAcceptMouse->setText(DVDAcceptMouse->text());
        DVDAutoPlay->setChecked(MainAutoPlay->isChecked());
        DVDAcceptMouse->setChecked(MainAcceptMouse->isChecked());
    }
    // The engine is told directly because toggled is emitted on a change alone; a box that already
    // had this state would leave the engine uninformed.
    Engine.SetAcceptMouse(DVDAcceptMouse->isChecked());
}

// Ties the two option boxes to those of the main window and takes their states at once. Unless
// both are given, the states here are left as they are.
void TDvdPlayerWindow::LinkOptions(QCheckBox* autoPlay, QCheckBox* acceptMouse)
{
    MainAutoPlay = autoPlay;
    MainAcceptMouse = acceptMouse;
    if (autoPlay == nullptr || acceptMouse == nullptr)
        return;
    DVDAutoPlay->setChecked(autoPlay->isChecked());
    DVDAcceptMouse->setChecked(acceptMouse->isChecked());
    Engine.SetAcceptMouse(DVDAcceptMouse->isChecked());
}

void TDvdPlayerWindow::SetPrompt(TUserPrompt* prompt)
{
    // A null prompt brings back the window's own message boxes, so Prompt can be used without a
    // check.
    Prompt = prompt != nullptr ? prompt : OwnPrompt.get();
}

// Runs f and turns whatever it throws into a log line, so that no exception passes from a handler
// into Qt's event loop. What f did before the throw stays done, and a result it was to set keeps
// its initial value, as "opened" does in OpenDVDVolume.
template <class F> void TDvdPlayerWindow::Guarded(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        ReportUnexpectedError(e.what());
    } catch (...) {
        ReportUnexpectedError("?");
    }
}

void TDvdPlayerWindow::ReportUnexpectedError(const std::string& message)
{
    // The message goes to the log and opens no box, so a failure that repeats on each tick does
    // not block the window.
    WriteDVDLog("DVD Player: " + message);
}

// Defined in this file because deleting Output needs the complete type TWindowOutput, which is
// local to it.
TDvdPlayerWindow::~TDvdPlayerWindow() = default;

// The one place where the engine's events reach the window. An event mostly says what changed, and
// the new value is then read from the engine; the texts of errors and log lines and the user
// operations travel in the event itself.
void TDvdPlayerWindow::OnEngineEvent(const TPlayerEvent& e)
{
    switch (e.Kind) {
    case TPlayerEventKind::Opened:
        // The views are emptied of the previous volume before the new one fills them.
        TraceForm->ResetTraceView();
        RegisterForm->ResetRegisterView();
        UserOpsForm->ResetUserOpsView(true);
        break;
    case TPlayerEventKind::OpenFailed:
        UserOpsForm->ResetUserOpsView(false);
        // The picture is updated before the error is shown, because the box can hold this handler
        // until the user closes it.
        ShowPicture();
        Prompt->Error(e.Text);
        break;
    case TPlayerEventKind::Picture: ShowPicture(); break;
    case TPlayerEventKind::Status: StatusLabel->setText(Q(Engine.StatusText())); break;
    case TPlayerEventKind::TimeCode: TimeCodePanel->setText(Q(Engine.TimeCodeText())); break;
    case TPlayerEventKind::Meter: {
        const TPlayerMeter& m = Engine.Meter();
        // A maximum of 0 is raised to 1, as the range 0 to 0 would turn the meter into a busy bar.
        PlayMeter->setRange(0, std::max(1, m.Maximum));
        PlayMeter->setValue(m.Position);
        PlayMeter->setFormat(Q(m.Caption));
        break;
    }
    case TPlayerEventKind::Log: WriteDVDLog(e.Text); break;
    case TPlayerEventKind::UserOps: UserOpsForm->ShowUserOps(e.Uops); break;
    case TPlayerEventKind::Controls: ShowRemote(); break;
    case TPlayerEventKind::Stopped: TraceForm->Refresh(); break;
    case TPlayerEventKind::Break:
        // The picture holds where the commands stopped; the views show the break at once.
        TraceForm->Refresh();
        RegisterForm->ReadAllRegisters();
        break;
    }
}

// Wraps the engine's picture in an image that points at its pixel buffer, with 4 bytes to a pixel:
// a picture 720 wide has lines of 2880 bytes. Shown is valid for as long as that buffer stays in
// place, so it is made anew whenever the picture changes. A width of 0 gives a null image, which
// PaintVideo leaves out. update() merely schedules the repaint, so the buffer is read after this
// method has returned.
void TDvdPlayerWindow::ShowPicture()
{
    const TDvdPicture& pic = Engine.Picture();
    // The engine's pixels, shown where they are: nothing is copied for the window.
    Shown = pic.Width > 0 ? QImage(pic.Rgb.data(), pic.Width, pic.Height, pic.Width * 4, QImage::Format_RGB32)
                          : QImage();
    VideoArea->update();
}

// Copies the engine's view of which keys are allowed to the buttons and menu entries. It decides
// for the keyboard too, since Press ignores a disabled button.
void TDvdPlayerWindow::ShowRemote()
{
    const TRemoteStates& r = Engine.Remote();
    btDVDPlay->setEnabled(r.Play);
    btDVDPause->setEnabled(r.Pause);
    btDVDStop->setEnabled(r.Stop);
    btDVDPreviousChapter->setEnabled(r.PrevChapter);
    btDVDNextChapter->setEnabled(r.NextChapter);
    btReturnFromSubMenu->setEnabled(r.ReturnFromSubmenu);
    // The cursor keys and the ten number keys share one flag: they make sense together, when there
    // are menu buttons to choose from.
    for (QToolButton* b : {btDVDCursorLeft, btDVDCursorUp, btDVDCursorActivate, btDVDCursorDown, btDVDCursorRight})
        b->setEnabled(r.Buttons);
    for (QToolButton* b : btDVDNumber)
        b->setEnabled(r.Buttons);
    btDVDM->setEnabled(r.RootMenu);
    btDVDR->setEnabled(r.Resume);
    btDVDMenu->setEnabled(r.Menus);
    for (const TMenuAction& m : MenuActions)
        m.Action->setEnabled(r.*m.Enabled);
    btOpenCompilation->setEnabled(r.OpenCompilation);
    btOpenDVD->setEnabled(r.OpenVolume);
}

// The common path for transport buttons, cursor buttons and menu entries. The repaint follows even
// after a logged failure, since a key may have moved the selection without a new picture arriving.
void TDvdPlayerWindow::Remote(TRemoteKey key)
{
    Guarded([&] { Engine.Press(key); });
    VideoArea->update();
}

void TDvdPlayerWindow::BuildTransportRow(QLayout* row)
{
    // The buttons are made in one order and added to the row in that same order by the loop below,
    // which also takes the keyboard focus from them.
    btDVDPause = MakeToolButton(this, "btDVDPause", "Pause", QStyle::SP_MediaPause);
    btDVDPlay = MakeToolButton(this, "btDVDPlay", "Play", QStyle::SP_MediaPlay);
    btDVDStop = MakeToolButton(this, "btDVDStop", "Stop", QStyle::SP_MediaStop);
    btDVDPreviousChapter = MakeToolButton(this, "btDVDPreviousChapter", "Previous Chapter", QStyle::SP_MediaSkipBackward);
    btDVDNextChapter = MakeToolButton(this, "btDVDNextChapter", "Next Chapter", QStyle::SP_MediaSkipForward);
    btDVDMenu = Glyph(this, "btDVDMenu", "DVD Menus", QStringLiteral("Menu"));
    btReturnFromSubMenu = Glyph(this, "btReturnFromSubMenu", "Return from Sub-Menu", QStringLiteral("Up"));
    btDVDCursorLeft = Glyph(this, "btDVDCursorLeft", "Left", QStringLiteral("\u25C0"));
    btDVDCursorUp = Glyph(this, "btDVDCursorUp", "Up", QStringLiteral("\u25B2"));
    btDVDCursorActivate = Glyph(this, "btDVDCursorActivate", "Activate", QStringLiteral("OK"));
    btDVDCursorDown = Glyph(this, "btDVDCursorDown", "Down", QStringLiteral("\u25BC"));
    btDVDCursorRight = Glyph(this, "btDVDCursorRight", "Right", QStringLiteral("\u25B6"));
    for (QToolButton* b : {btDVDPause, btDVDPlay, btDVDStop, btDVDPreviousChapter, btDVDNextChapter, btDVDMenu,
                           btReturnFromSubMenu, btDVDCursorLeft, btDVDCursorUp, btDVDCursorActivate,
                           btDVDCursorDown, btDVDCursorRight}) {
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    connect(btDVDPause, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Pause); });
    connect(btDVDPlay, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Play); });
    connect(btDVDStop, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Stop); });
    connect(btDVDPreviousChapter, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::PrevChapter); });
    connect(btDVDNextChapter, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::NextChapter); });
    connect(btDVDMenu, &QToolButton::clicked, this, [this] {
        // The menu opens directly below its button: the button's lower left corner is turned into
        // screen coordinates.
        DVDMenus->popup(btDVDMenu->mapToGlobal(QPoint(0, btDVDMenu->height())));
    });
    connect(btReturnFromSubMenu, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::ReturnFromSubmenu); });
    connect(btDVDCursorLeft, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Left); });
    connect(btDVDCursorUp, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Up); });
    connect(btDVDCursorDown, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Down); });
    connect(btDVDCursorRight, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Right); });
    connect(btDVDCursorActivate, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Activate); });
}

QWidget* TDvdPlayerWindow::BuildDvdPage()
{
    auto* page = new QWidget(this);
    btOpenCompilation = MakeToolButton(page, "btOpenCompilation", "Open most recent Discwright compilation",
                                       QStyle::SP_DirOpenIcon);
    btOpenDVD = MakeToolButton(page, "btOpenDVD", "Open DVD", QStyle::SP_DriveDVDIcon);
    btShowRegisters = Glyph(page, "btShowRegisters", "DVD Registers", QStringLiteral("Registers"));
    btShowUserOps = Glyph(page, "btShowUserOps", "Prohibited User-Ops", QStringLiteral("User-Ops"));
    btShowTrace = Glyph(page, "btShowTrace", "Navigation Trace", QStringLiteral("Trace"));
    btExit = MakeToolButton(page, "btExit", "Exit Application", QStyle::SP_DialogCloseButton);
    DVDPath = new QLineEdit(page);
    DVDPath->setObjectName("DVDPath");
    DVDPath->setReadOnly(true);
    DVDPath->setFocusPolicy(Qt::NoFocus);
    auto* pad = new QGridLayout;
    pad->setSpacing(1);
    for (int n = 0; n < 10; ++n) {
        // The object names run from "btDVD0" to "btDVD9". The array index is the digit itself,
        // which keyPressEvent relies on.
        const QByteArray name = "btDVD" + QByteArray::number(n);
        btDVDNumber[n] = MakeGlyphButton(page, name.constData(), "", QString::number(n));
        // Digits 1 to 9 fill three rows and 0 begins the fourth: 7 has position 6, which is row 2,
        // column 0, and 0 has position 9, row 3, column 0. M and R take the two places to its
        // right.
        const int pos = n == 0 ? 9 : n - 1;
        pad->addWidget(btDVDNumber[n], pos / 3, pos % 3);
        // Menu buttons count from 1, so the digit 0 stands for button 10.
        const int button = n == 0 ? 10 : n;
        connect(btDVDNumber[n], &QToolButton::clicked, this, [this, button] {
            Guarded([&] { Engine.SelectButton(button); });
            VideoArea->update();
        });
    }
    btDVDM = MakeGlyphButton(page, "btDVDM", "Root Menu", QStringLiteral("M"));
    btDVDR = MakeGlyphButton(page, "btDVDR", "Resume", QStringLiteral("R"));
    pad->addWidget(btDVDM, 3, 1);
    pad->addWidget(btDVDR, 3, 2);
    connect(btDVDM, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::RootMenu); });
    connect(btDVDR, &QToolButton::clicked, this, [this] { Remote(TRemoteKey::Resume); });

    connect(btOpenDVD, &QToolButton::clicked, this, [this] {
        TUserPrompt::TFileChoice choice;
        choice.Title = S(OpenDialogTitle);
        choice.Filter = "VIDEO_TS.IFO|VIDEO_TS.IFO";
        choice.FileName = "VIDEO_TS.IFO";
        choice.DefaultExt = ".IFO";
        // An empty folder makes StartFolder go straight to the videos folder or, failing that, the
        // home folder.
        choice.InitialDir = S(TQtPrompt::StartFolder({}));
        // The question goes through Prompt, so a prompt set by SetPrompt answers here as well. An
        // empty answer means the choice was cancelled, and the open volume plays on.
        const std::vector<std::string> chosen = Prompt->OpenFiles(choice);
        if (!chosen.empty())
            OpenVolume(Q(chosen.front()), false);
    });
    connect(btOpenCompilation, &QToolButton::clicked, this, [this] {
        const QString path = NewestCompilation();
        // Without a usable compilation the click has no effect, and a volume that is open stays
        // open.
        if (!path.isEmpty())
            OpenVolume(path, true);
    });
    connect(btShowRegisters, &QToolButton::clicked, this, [this] { RegisterForm->ShowBeside(this); });
    connect(btShowUserOps, &QToolButton::clicked, this, [this] { UserOpsForm->ShowBeside(this); });
    connect(btShowTrace, &QToolButton::clicked, this, [this] { TraceForm->ShowBeside(this); });

    for (QToolButton* b : {btOpenCompilation, btOpenDVD, btShowRegisters, btShowUserOps, btShowTrace, btExit, btDVDM, btDVDR})
        b->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* b : btDVDNumber)
        b->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {btOpenCompilation, btOpenDVD, btShowRegisters, btShowUserOps, btShowTrace, btExit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addWidget(DVDPath);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(pad);
    return page;
}

QWidget* TDvdPlayerWindow::BuildOptionsPage()
{
    auto* page = new QWidget(this);
    DVDAutoPlay = new QCheckBox(QStringLiteral("Auto-play most recent Discwright compilation"), page);
    DVDAutoPlay->setObjectName("DVDAutoPlay");
    DVDAcceptMouse = new QCheckBox(QStringLiteral("Allow mouse clicks on DVD menus"), page);
    DVDAcceptMouse->setObjectName("DVDAcceptMouse");
    // This runs before the handlers are connected, so the engine does not hear of it here;
    // ApplyTexts or LinkOptions passes the state on.
    DVDAcceptMouse->setChecked(true);
    for (QCheckBox* c : {DVDAutoPlay, DVDAcceptMouse})
        c->setFocusPolicy(Qt::NoFocus);
    // A click on either box is the setting's: the main window's box takes it.
    connect(DVDAutoPlay, &QCheckBox::clicked, this, [this](bool on) {
        if (MainAutoPlay != nullptr)
            MainAutoPlay->setChecked(on);
    });
    // toggled comes with any change, by the user or by code, so the engine follows both. The
    // cursor is reset here because eventFilter stops handling moves once the mouse is off, and a
    // hand shown at that moment would stay.
    connect(DVDAcceptMouse, &QCheckBox::toggled, this, [this](bool on) {
        Engine.SetAcceptMouse(on);
        if (!on)
            VideoArea->setCursor(Qt::ArrowCursor);
    });
    // clicked comes from the user's action and not from setChecked, so taking the state from the
    // main window's box does not send it back there.
    connect(DVDAcceptMouse, &QCheckBox::clicked, this, [this](bool on) {
        if (MainAcceptMouse != nullptr)
            MainAcceptMouse->setChecked(on);
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(DVDAutoPlay);
    layout->addWidget(DVDAcceptMouse);
    layout->addStretch(1);
    return page;
}

QWidget* TDvdPlayerWindow::BuildLogPage()
{
    auto* page = new QWidget(this);
    LogEdit = new QPlainTextEdit(page);
    LogEdit->setObjectName("LogEdit");
    LogEdit->setReadOnly(true);
    LogEdit->setFocusPolicy(Qt::NoFocus);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    LogEdit->setFont(courier);
    btSaveLogFile = MakeToolButton(page, "btSaveLogFile", "Save Log File", QStyle::SP_DialogSaveButton);
    btSaveLogFile->setFocusPolicy(Qt::NoFocus);
    // There is nothing to save yet; WriteDVDLog enables the button with its first line.
    btSaveLogFile->setEnabled(false);
    connect(btSaveLogFile, &QToolButton::clicked, this, [this] {
        // Saving is left to a callback. While none is set, the click does nothing.
        if (!SaveLogLines)
            return;
        std::vector<std::string> lines;
        // The lines are taken from the text shown, so the header is part of what is saved.
        for (const QString& l : LogEdit->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(S(l));
        SaveLogLines(lines);
    });
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* row = new QHBoxLayout;
    row->addWidget(btSaveLogFile);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(LogEdit, 1);
    return page;
}

// Returns the path of the newest compilation's VIDEO_TS.IFO, or an empty string when no folder is
// recorded or the file is not there, for example after the folder was moved. For the folder
// /videos/disc the path is /videos/disc/VIDEO_TS/VIDEO_TS.IFO.
QString TDvdPlayerWindow::NewestCompilation()
{
    // Read with the INI rules it was written with: a comma in the folder's name stays part of it.
    const QString out = QString::fromStdString(NewestCompilationFolder());
    if (out.isEmpty())
        return {};
    const QString ifo = QDir(out).filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"));
    return QFileInfo::exists(ifo) ? ifo : QString();
}

void TDvdPlayerWindow::OpenVolume(const QString& path, bool compilation)
{
    // The engine learns the origin of the volume before it opens it, so the flag already holds
    // during the opening and the events it causes.
    Engine.SetCompilationOpened(compilation);
    OpenDVDVolume(path);
}

bool TDvdPlayerWindow::OpenDVDVolume(const QString& path)
{
    // No tick may reach the engine while it opens a volume. An error box shown on a failure runs
    // its own event loop, in which a running timer would still fire.
    PlayTimer->stop();
    DVDPath->setText(QDir::toNativeSeparators(path));
    // If Open throws, this stays false, so the timer is not started and the caller sees a failed
    // opening.
    bool opened = false;
    Guarded([&] { opened = Engine.Open(S(path)); });
    // start() without a time uses the timer's last interval: TickMs at first, later the last wait
    // set by the tick handler.
    if (opened)
        PlayTimer->start();
    VideoArea->update();
    return opened;
}

void TDvdPlayerWindow::PlayFor(int64_t ms)
{
    // The time goes straight to the engine, without the timer's ticks. A failure ends up in the
    // log and is not reported to the caller.
    Guarded([&] { Engine.PlayFor(ms); });
}

// Adds one line with the local time to the log page. The engine, the side views and Guarded all
// write through here.
void TDvdPlayerWindow::WriteDVDLog(const std::string& line)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    LogEdit->appendPlainText(Q(LogLine(local, line)));
    btSaveLogFile->setEnabled(true);
}

void TDvdPlayerWindow::WriteLogHeader()
{
    LogEdit->clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::vector<std::string> header = LogHeaderLines(local);
    // The first three lines of the common header are kept, and a shorter one is filled up with
    // empty lines, so the mode line is the fourth in either case.
    header.resize(3);
    header.push_back("DVD Player Mode");
    for (const std::string& line : header)
        LogEdit->appendPlainText(Q(line));
}

QString TDvdPlayerWindow::LogText() const
{
    return LogEdit->toPlainText();
}

// Acts for a key as if the button had been clicked. A disabled or hidden button is left alone,
// which means that the keys for buttons on the "DVD" page work while that page is in front, and
// that hiding the controls in the rolled-up window also switches off their keys.
void TDvdPlayerWindow::Press(QToolButton* b)
{
    if (b->isEnabled() && b->isVisible())
        b->click();
}

void TDvdPlayerWindow::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool running = Engine.Running();
    // Qt's codes for the digits are consecutive, so the difference from Key_0 is the index into
    // btDVDNumber.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        Press(btDVDNumber[k - Qt::Key_0]);
    else
        switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Press(btDVDCursorActivate); break;
        // Escape pauses a running player and does nothing otherwise; it does not close the window.
        case Qt::Key_Escape: if (running) Press(btDVDPause); break;
        case Qt::Key_PageUp: Press(btReturnFromSubMenu); break;
        case Qt::Key_Left: Press(btDVDCursorLeft); break;
        case Qt::Key_Up: Press(btDVDCursorUp); break;
        case Qt::Key_Right: Press(btDVDCursorRight); break;
        case Qt::Key_Down: Press(btDVDCursorDown); break;
        case Qt::Key_M:
            // Shift and M open the list of menus, M alone goes to the root menu. R below has a
            // second meaning with Shift in the same way: return from the sub-menu instead of
            // resume.
            if (shift) {
                if (btDVDMenu->isEnabled())
                    btDVDMenu->click();
            } else {
                Press(btDVDM);
            }
            break;
        case Qt::Key_R: Press(shift ? btReturnFromSubMenu : btDVDR); break;
        case Qt::Key_F2: Press(btShowRegisters); break;
        case Qt::Key_F3: Press(btShowUserOps); break;
        case Qt::Key_F4: Press(btShowTrace); break;
        case Qt::Key_F7: Press(btDVDPlay); break;
        case Qt::Key_F8:
        case Qt::Key_MediaStop: Press(btDVDStop); break;
        case Qt::Key_MediaNext: Press(btDVDNextChapter); break;
        case Qt::Key_MediaPrevious: Press(btDVDPreviousChapter); break;
        // The one key on a media keyboard serves both ways, chosen by whether the engine is
        // running.
        case Qt::Key_MediaTogglePlayPause: Press(running ? btDVDPause : btDVDPlay); break;
        default: break;
        }
    e->accept();   // every key is the player's
}

std::pair<int, int> TDvdPlayerWindow::PictureSize() const
{
    const TDvdPicture& pic = Engine.Picture();
    if (pic.Width > 0)
        return {pic.Width, pic.Height};
    // Without a picture a size of 720 by 576 is assumed, so that the conversions below have a
    // divisor other than zero.
    return {PictureWidth, 576};
}

// Finds the largest centred rectangle of the picture's display shape inside the video area. At 4:3
// in 496 by 279 the height limits it: 372 wide, starting at x = 62. With an aspect of 2.0 the
// width limits it: 248 high, starting at y = 15. The shape comes from DisplayAspect and not from
// the pixel counts, because DVD pixels are not square.
QRect TDvdPlayerWindow::PictureRect() const
{
    const TDvdPicture& pic = Engine.Picture();
    const double aspect = pic.Width == 0 ? 4.0 / 3.0 : pic.DisplayAspect;
    const int w = VideoArea->width(), h = VideoArea->height();
    if (w >= h * aspect) {
        const int pw = int(h * aspect + 0.5);
        return {(w - pw) / 2, 0, pw, h};
    }
    const int ph = int(w / aspect + 0.5);
    return {0, (h - ph) / 2, w, ph};
}

// Converts a point of the video area into picture pixels. For a 4:3 picture of 720 by 576 the
// point (248, 100) gives x = (248 - 62) * 720 / 372 = 360 and y = 100 * 576 / 279 = 206. A point
// on the black bars gives a value outside the picture, for instance a negative x; it is not
// clamped. The lower limit of 1 prevents a division by zero.
QPoint TDvdPlayerWindow::PicturePoint(const QPoint& p) const
{
    const QRect r = PictureRect();
    const auto [pw, ph] = PictureSize();
    return {(p.x() - r.left()) * pw / std::max(1, r.width()), (p.y() - r.top()) * ph / std::max(1, r.height())};
}

// The way back from PicturePoint: with the same picture, the corner (100, 100) of a button lands
// at (62 + 51, 48) = (113, 48) in the video area.
QRect TDvdPlayerWindow::WidgetRect(const TDvdButton& b) const
{
    const QRect r = PictureRect();
    const auto [pw, ph] = PictureSize();
    const double sx = double(r.width()) / pw, sy = double(r.height()) / ph;
    return QRect(QPoint(r.left() + int(b.X0 * sx), r.top() + int(b.Y0 * sy)),
                 QPoint(r.left() + int(b.X1 * sx), r.top() + int(b.Y1 * sy)));
}

void TDvdPlayerWindow::PaintVideo(QPainter& p)
{
    // With no volume open or the navigator stopped nothing is drawn, and the area keeps the black
    // that paintEvent has already filled in.
    if (!Engine.VolumeOpen() || Engine.Navigator().Stopped())
        return;
    if (!Shown.isNull())
        p.drawImage(PictureRect(), Shown);
    // Without a sub-picture the menu's buttons would not show: outline them instead.
    const TDvdNavigator& nav = Engine.Navigator();
    const std::vector<TDvdButton>& buttons = nav.MenuButtons();
    // The test for a sub-picture stands in the loop's condition: with a valid one no outline is
    // drawn at all.
    for (size_t i = 0; i < buttons.size() && !Engine.SubPicture().Valid(); ++i) {
        // The navigator counts buttons from 1, so buttons[0] is button 1. The selected one gets a
        // thicker yellow frame with a faint fill, the others a thin grey frame.
        const bool selected = int(i + 1) == nav.Button();
        p.setPen(QPen(selected ? QColor(255, 220, 0) : QColor(90, 90, 90), selected ? 2 : 1));
        p.setBrush(selected ? QBrush(QColor(255, 220, 0, 60)) : QBrush(Qt::NoBrush));
        p.drawRect(WidgetRect(buttons[i]));
    }
}

bool TDvdPlayerWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Without a volume, or with the mouse option off, the events take Qt's normal way and the
    // engine hears nothing of them.
    if (watched != VideoArea || !Engine.VolumeOpen() || !Engine.AcceptMouse())
        return QWidget::eventFilter(watched, e);
    const auto type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, e);
    // The cast is valid because the test above lets three mouse event types through. The position
    // is relative to the video area, as PicturePoint expects.
    const QPoint pt = PicturePoint(static_cast<QMouseEvent*>(e)->position().toPoint());
    Guarded([&] {
        if (type == QEvent::MouseMove)
            Engine.MouseMove(pt.x(), pt.y());
        else if (type == QEvent::MouseButtonPress)
            Engine.MousePress(pt.x(), pt.y());
        else
            Engine.MouseRelease(pt.x(), pt.y());
    });
    // The cursor is chosen after the engine has handled the event, so that it fits the button now
    // under the pointer.
    VideoArea->setCursor(Engine.HandCursor() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    VideoArea->update();
    // The event ends here and is not passed on to the video area.
    return true;
}

// Switches between the full window and a small strip with the status text and two buttons. What is
// needed to come back is stored on the way up: whether the player ran, which views were open and
// where the window stood. Each of the two shapes keeps a position of its own.
void TDvdPlayerWindow::RollUpDown()
{
    if (!RolledUp) {
        PlayingWhenRolledUp = Engine.Running();
        // The pause has to come before the controls are hidden, since Press ignores a hidden
        // button.
        if (PlayingWhenRolledUp)
            Press(btDVDPause);
        // The states are read before the views are hidden, as isVisible would be false for all
        // three afterwards.
        RegistersWereShown = RegisterForm->isVisible();
        UserOpsWereShown = UserOpsForm->isVisible();
        TraceWasShown = TraceForm->isVisible();
        RegisterForm->hide();
        UserOpsForm->hide();
        TraceForm->hide();
        RolledDownPos = pos();
        // Just the direct children are hidden; what lies inside them disappears with them.
        // Children that are windows, such as the side views and the menu, are skipped, as they are
        // not part of this window's area.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != btRollUpRollDown && w != btCaptionClose && w != StatusLabel && w->isWindow() == false)
                w->setVisible(false);
        // The height is that of the close button plus the status row's margins of 2 pixels above
        // and below.
        setFixedSize(RolledUpWidth, btCaptionClose->sizeHint().height() + 4);
        move(RolledUpPos);
        btRollUpRollDown->setToolTip(QStringLiteral("Restore"));
        setWindowTitle(QStringLiteral("Framewright"));
        RolledUp = true;
    } else {
        RolledUpPos = pos();
        // Windows are left out here too, or the menu and side views that had been closed would
        // open as well. The views that were open are brought back one by one below.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->isWindow())
                w->setVisible(true);
        setFixedSize(ClientWidth, ClientHeight);
        move(RolledDownPos);
        btRollUpRollDown->setToolTip(QStringLiteral("Minimize"));
        setWindowTitle(QStringLiteral("Framewright Version 2.0"));
        RolledUp = false;
        if (RegistersWereShown)
            RegisterForm->ShowBeside(this);
        if (UserOpsWereShown)
            UserOpsForm->ShowBeside(this);
        if (TraceWasShown)
            TraceForm->ShowBeside(this);
        // Play follows after the controls are visible again, for the same reason that pause came
        // before hiding them. A player that was paused before stays paused.
        if (PlayingWhenRolledUp)
            Press(btDVDPlay);
    }
}

void TDvdPlayerWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Going on in that case would clear the log through WriteLogHeader.
    if (RolledUp || e->spontaneous())
        return;
    ApplyTexts();
    WriteLogHeader();
    if (!FirstActivation)
        return;
    // Auto-play belongs to the first show of this window object; showing it again after a close
    // does not start it.
    FirstActivation = false;
    // The box is read after ApplyTexts, which has just given it the state of the main window's
    // box.
    if (DVDAutoPlay->isChecked()) {
        // Once the window stands: the views beside it, then the newest compilation.
        QTimer::singleShot(0, this, [this] {
            Press(btShowRegisters);
            Press(btShowUserOps);
            // click() does nothing on a disabled button, so the engine's OpenCompilation flag
            // holds here too.
            btOpenCompilation->click();
        });
    }
}

void TDvdPlayerWindow::closeEvent(QCloseEvent* e)
{
    // The ticks stop before the engine closes its volume, so none can come in between. Close is
    // guarded, so the views are closed and Closed is emitted even if it fails.
    PlayTimer->stop();
    Guarded([this] { Engine.Close(); });
    // The side views are windows of their own and are closed one by one along with the player.
    RegisterForm->close();
    UserOpsForm->close();
    TraceForm->close();
    e->accept();
    // Emitted last, when the engine and the views are already shut down.
    emit Closed();
}

} // namespace fw
