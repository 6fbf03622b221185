#include "gui/dvd/DvdPlayerWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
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

#include "gui/common/Controls.h"
#include "gui/dvd/DvdRegisterForm.h"
#include "gui/dvd/DvdUserOpsForm.h"
#include "gui/dvd/DvdAudioOutput.h"
#include "dvdplayer/DvdStreamDecoder.h"
#include "gui/common/GuiText.h"
#include "gui/dialogs/QtPrompt.h"

#include "app/LanguageFiles.h"
#include "author/DvdExport.h"
#include "core/Messages.h"

namespace fw {

using namespace fw::dvd;

namespace {

enum : int {
    ClientWidth = 496, ClientHeight = 550, VideoHeight = 279, RolledUpWidth = 252,
    PictureWidth = 720, TickMs = 10, MaxCatchUpMs = 1000,
    // Blocks go to the decoder this far ahead of the clock: a VOBU's sound starts up to about
    // two thirds of a second before its first picture.
    LookAheadMs = 1000,
    SoundAheadMs = 200,
    DecodeBudgetMs = 6, DecodePacks = 8,
    StatusPanelWidth = 300, TimeCodePanelWidth = 110,
};

// The video area: black, with the menu's buttons outlined where the picture has them. It hands its
// mouse events to the player through the player's event filter.
class TVideoWindow final : public QWidget {
public:
    TVideoWindow(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), Paint(std::move(paint))
    {
        setObjectName("VideoWindow");
        setMouseTracking(true);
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
    b->setFixedSize(std::max(26, b->fontMetrics().horizontalAdvance(glyph) + 12), 26);
    return b;
}

} // namespace

TDvdPlayerWindow::TDvdPlayerWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), Nav(std::make_unique<TDvdNavigator>()),
      Decoder(std::make_unique<TDvdStreamDecoder>()), Audio(new TDvdAudioOutput(this))
{
    setObjectName("DVDPlayer");
    setWindowTitle(QStringLiteral("Framewright Version 2.0"));
    setFocusPolicy(Qt::StrongFocus);

    VideoArea = new TVideoWindow(this, [this](QPainter& p) { PaintVideo(p); });
    VideoArea->setFixedSize(ClientWidth, VideoHeight);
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
    LogEdit = new QPlainTextEdit(this);
    LogEdit->setObjectName("LogEdit");
    LogEdit->setReadOnly(true);
    LogEdit->setFocusPolicy(Qt::NoFocus);
    DVDPageControl->addTab(LogEdit, QStringLiteral("Log"));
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
    RegisterForm->SetSource([this]() -> std::optional<TDvdRegisters> {
        if (!Active)
            return std::nullopt;
        return Nav->Registers();
    });
    RegisterForm->OnShown = [this](bool shown) { btShowRegisters->setEnabled(!shown); };
    UserOpsForm = new TDvdUserOpsForm(this);
    UserOpsForm->Owner = this;
    UserOpsForm->SetLogSink([this](const std::string& l) { WriteDVDLog(l); });
    UserOpsForm->OnShown = [this](bool shown) { btShowUserOps->setEnabled(!shown); };

    DVDMenus = new QMenu(this);
    DVDMenus->setObjectName("DVDMenus");
    struct TMenuItem {
        const char* Name;
        const char* Caption;
        int Menu;
        TUopMask Bit;
    };
    const TMenuItem menus[] = {
        {"mnuDVDDisc", "Disc", MenuTitle, UopTitleMenu}, {"mnuDVDTitle", "Title", MenuRoot, UopRootMenu},
        {"mnuDVDChapter", "Chapter", MenuChapter, UopChapterMenu},
        {"mnuDVDSubtitle", "Subtitle", MenuSubpicture, UopSubpictureMenu},
        {"mnuDVDAudio", "Audio", MenuAudio, UopAudioMenu}, {"mnuDVDAngle", "Angle", MenuAngle, UopAngleMenu}};
    for (const TMenuItem& m : menus) {
        QAction* a = DVDMenus->addAction(QString::fromLatin1(m.Caption));
        a->setObjectName(m.Name);
        MenuActions.push_back({a, m.Bit, QString::fromLatin1(m.Caption)});
        connect(a, &QAction::triggered, this, [this, id = m.Menu] { Remote(Nav->ShowMenu(id)); });
    }
    DVDMenus->setDefaultAction(MenuActions[1].Action);
    DVDMenus->addSeparator();
    QAction* up = DVDMenus->addAction(QStringLiteral("Return from Sub-Menu"));
    up->setObjectName("mnuReturnfromSubMenu");
    MenuActions.push_back({up, UopGoUp, up->text()});
    connect(up, &QAction::triggered, this, [this] { Remote(Nav->ReturnFromSubmenu()); });
    QAction* resume = DVDMenus->addAction(QStringLiteral("Resume"));
    resume->setObjectName("mnuResume");
    MenuActions.push_back({resume, UopResume, resume->text()});
    connect(resume, &QAction::triggered, this, [this] { Remote(Nav->Resume()); });

    PlayTimer = new QTimer(this);
    PlayTimer->setInterval(TickMs);
    PlayTimer->setTimerType(Qt::PreciseTimer);
    connect(PlayTimer, &QTimer::timeout, this, &TDvdPlayerWindow::Tick);
    StillTimer = new QTimer(this);
    StillTimer->setInterval(1000);
    connect(StillTimer, &QTimer::timeout, this, [this] {
        StillSeconds = std::max(0, StillSeconds - 1);
        TimeCodePanel->setText(QString::asprintf("0:00:%2.2d;00", StillSeconds));
    });

    ConnectNavigator();
    connect(btCaptionClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btExit, &QToolButton::clicked, this, &QWidget::close);
    connect(btRollUpRollDown, &QToolButton::clicked, this, &TDvdPlayerWindow::RollUpDown);
    RegisterForm->ResetRegisterView();
    UserOpsForm->ResetUserOpsView(false);
    UpdateControls();
    Texts.Collect(this);
}

void TDvdPlayerWindow::ApplyTexts()
{
    const TLanguageTexts lang(CurrentLanguageFile(), "DVDPlayer");
    Texts.Apply(lang);
    for (const TMenuAction& m : MenuActions)
        if (!m.Action->objectName().isEmpty())
            m.Action->setText(Q(lang.Text(S(m.Action->objectName()) + ".Caption", S(m.Builtin))));
    DVDAutoPlay->setText(Q(lang.Text("AutoPlay.Caption", "Auto-play most recent Discwright compilation")));
    DVDAcceptMouse->setText(Q(lang.Text("AcceptMouse.Caption", "Allow mouse clicks on DVD menus")));
    OpenDialogTitle = Q(lang.Text("OpenDVDDialog.Title", "Open DVD Volume"));
}

TDvdPlayerWindow::~TDvdPlayerWindow() = default;

void TDvdPlayerWindow::ConnectNavigator()
{
    Nav->SetEventSink([this](const TDvdEvent& e) {
        if (e.Kind == EventStillOn)
            Decoder->Drain();   // the still picture is the last one held back
        // What the navigator meets while it plays ahead is shown when the clock gets there;
        // what a user operation does is shown at once, after what was waiting.
        if (Stepping) {
            PendingEvents.emplace_back(Nav->ClockMs(), e);
            return;
        }
        RunPendingEvents(INT64_MAX);
        OnEvent(e);
    });
    Nav->SetBlockSinks([](const TDvdCellInfo&) {},
                       [this](const uint8_t* blocks, int count) { Decoder->Feed(blocks, count, Nav->ClockMs()); });
}

uint64_t TDvdPlayerWindow::PicturesDecoded() const
{
    return Decoder->PicturesDecoded();
}

int64_t TDvdPlayerWindow::WallMs() const
{
    return Audio->Running() ? Audio->PositionMs() : Wall.elapsed();
}

void TDvdPlayerWindow::FollowStreams()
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
            subpicture = int((ShownAspect < 1.5 ? control >> 24 : control >> 16) & 0x1F);
        }
    }
    Decoder->SelectSubpicture(subpicture);
    Decoder->SelectAudio(audio);
}

void TDvdPlayerWindow::RunPendingEvents(int64_t clockMs)
{
    while (!PendingEvents.empty() && PendingEvents.front().first <= clockMs) {
        const TDvdEvent e = std::move(PendingEvents.front().second);
        PendingEvents.pop_front();
        OnEvent(e);
    }
}

void TDvdPlayerWindow::Present(int64_t clockMs, bool paced)
{
    RunPendingEvents(clockMs);
    std::deque<TDvdPicture>& pictures = Decoder->Pictures();
    bool changed = false;
    int due = 0;
    while (!pictures.empty() && pictures.front().DueMs <= clockMs) {
        ++due;
        if (pictures.size() == 1 || pictures[1].DueMs > clockMs) {
            const TDvdPicture& pic = pictures.front();
            if (paced) {
                Paced.Late += clockMs - pic.DueMs >= 40 ? 1 : 0;
                Paced.Skipped += uint64_t(due - 1);
                ++Paced.Shown;
            }
            if (Paced.FirstPictureMs < 0)
                Paced.FirstPictureMs = Opened.elapsed();
            Picture = QImage(pic.Rgb.data(), pic.Width, pic.Height, pic.Width * 4, QImage::Format_RGB32).copy();
            PictureHeight = pic.Height;
            ShownAspect = pic.DisplayAspect;
            changed = true;
        }
        pictures.pop_front();
    }
    // Sound goes to the output a little ahead, placed on the output's clock; a pause drops no
    // more than that.
    std::deque<TDvdSound>& sounds = Decoder->Sounds();
    while (!sounds.empty() && sounds.front().DueMs <= clockMs + SoundAheadMs) {
        const TDvdSound& sound = sounds.front();
        Audio->Write(sound.Samples.data(), int(sound.Samples.size() / 2), sound.DueMs - ClockBase + WallBase);
        sounds.pop_front();
    }
    std::deque<TSpuImage>& units = Decoder->SubPictures();
    while (!units.empty() && (units.front().PtsMs < 0 || units.front().PtsMs + units.front().StartMs <= clockMs)) {
        SubPicture = std::move(units.front());
        units.pop_front();
        changed = true;
    }
    if (SubPicture.Valid() && SubPicture.StopMs >= 0 && SubPicture.PtsMs >= 0 &&
        SubPicture.PtsMs + SubPicture.StopMs <= clockMs) {
        SubPicture = {};
        changed = true;
    }
    if (changed)
        Compose();
}

void TDvdPlayerWindow::ShowActivated()
{
    if (Nav->ButtonCount() == 0)
        return;
    Activated = true;
    Compose();
}

void TDvdPlayerWindow::Compose()
{
    if (Picture.isNull()) {
        Shown = QImage();
        VideoArea->update();
        return;
    }
    Shown = Picture.copy();
    const TDvdPgc* pgc = Active ? Nav->CurrentPgc() : nullptr;
    const bool on = SubPicture.Forced || (Active && (Nav->Registers().Sprm[SprmSubpicture] & SubpictureShown));
    if (pgc != nullptr && SubPicture.Valid() && on) {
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
        PaintSpu(SubPicture, pgc->Palette, highlight, reinterpret_cast<uint32_t*>(Shown.bits()), Shown.width(),
                 Shown.height());
    }
    VideoArea->update();
}

void TDvdPlayerWindow::BuildTransportRow(QLayout* row)
{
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
    connect(btDVDPause, &QToolButton::clicked, this, [this] { Remote(Nav->Pause()); });
    connect(btDVDPlay, &QToolButton::clicked, this, [this] {
        if (Nav->Play()) {
            WallBase = Wall.elapsed();
            ClockBase = Nav->ClockMs();
        }
        Remote(true);
    });
    connect(btDVDStop, &QToolButton::clicked, this, [this] { Remote(Nav->Stop()); });
    connect(btDVDPreviousChapter, &QToolButton::clicked, this, [this] { Remote(Nav->PlayPrevChapter()); });
    connect(btDVDNextChapter, &QToolButton::clicked, this, [this] { Remote(Nav->PlayNextChapter()); });
    connect(btDVDMenu, &QToolButton::clicked, this, [this] {
        DVDMenus->popup(btDVDMenu->mapToGlobal(QPoint(0, btDVDMenu->height())));
    });
    connect(btReturnFromSubMenu, &QToolButton::clicked, this, [this] { Remote(Nav->ReturnFromSubmenu()); });
    connect(btDVDCursorLeft, &QToolButton::clicked, this, [this] { Remote(Nav->SelectRelativeButton(ButtonLeft)); });
    connect(btDVDCursorUp, &QToolButton::clicked, this, [this] { Remote(Nav->SelectRelativeButton(ButtonUpper)); });
    connect(btDVDCursorDown, &QToolButton::clicked, this, [this] { Remote(Nav->SelectRelativeButton(ButtonLower)); });
    connect(btDVDCursorRight, &QToolButton::clicked, this, [this] { Remote(Nav->SelectRelativeButton(ButtonRight)); });
    connect(btDVDCursorActivate, &QToolButton::clicked, this, [this] {
        ShowActivated();
        Remote(Nav->ActivateButton());
    });
}

QWidget* TDvdPlayerWindow::BuildDvdPage()
{
    auto* page = new QWidget(this);
    btOpenCompilation = MakeToolButton(page, "btOpenCompilation", "Open most recent Discwright compilation",
                                       QStyle::SP_DirOpenIcon);
    btOpenDVD = MakeToolButton(page, "btOpenDVD", "Open DVD", QStyle::SP_DriveDVDIcon);
    btShowRegisters = Glyph(page, "btShowRegisters", "DVD Registers", QStringLiteral("Registers"));
    btShowUserOps = Glyph(page, "btShowUserOps", "Prohibited User-Ops", QStringLiteral("User-Ops"));
    btExit = MakeToolButton(page, "btExit", "Exit Application", QStyle::SP_DialogCloseButton);
    DVDPath = new QLineEdit(page);
    DVDPath->setObjectName("DVDPath");
    DVDPath->setReadOnly(true);
    DVDPath->setFocusPolicy(Qt::NoFocus);
    auto* pad = new QGridLayout;
    pad->setSpacing(1);
    for (int n = 0; n < 10; ++n) {
        const QByteArray name = "btDVD" + QByteArray::number(n);
        btDVDNumber[n] = MakeGlyphButton(page, name.constData(), "", QString::number(n));
        const int pos = n == 0 ? 9 : n - 1;
        pad->addWidget(btDVDNumber[n], pos / 3, pos % 3);
        const int button = n == 0 ? 10 : n;
        connect(btDVDNumber[n], &QToolButton::clicked, this, [this, button] { Remote(Nav->SelectButton(button)); });
    }
    btDVDM = MakeGlyphButton(page, "btDVDM", "Root Menu", QStringLiteral("M"));
    btDVDR = MakeGlyphButton(page, "btDVDR", "Resume", QStringLiteral("R"));
    pad->addWidget(btDVDM, 3, 1);
    pad->addWidget(btDVDR, 3, 2);
    connect(btDVDM, &QToolButton::clicked, this, [this] { Remote(Nav->ShowMenu(MenuRoot)); });
    connect(btDVDR, &QToolButton::clicked, this, [this] { Remote(Nav->Resume()); });

    connect(btOpenDVD, &QToolButton::clicked, this, [this] {
        const QString start = QDir(TQtPrompt::StartFolder({})).filePath(QStringLiteral("VIDEO_TS.IFO"));
        const QString path = QFileDialog::getOpenFileName(this, OpenDialogTitle, start,
                                                          QStringLiteral("VIDEO_TS.IFO (VIDEO_TS.IFO)"));
        if (!path.isEmpty()) {
            CompilationOpened = false;
            OpenDVDVolume(path);
        }
    });
    connect(btOpenCompilation, &QToolButton::clicked, this, [this] {
        const QString path = NewestCompilation();
        if (path.isEmpty())
            return;
        CompilationOpened = true;
        OpenDVDVolume(path);
    });
    connect(btShowRegisters, &QToolButton::clicked, this, [this] { RegisterForm->ShowBeside(this); });
    connect(btShowUserOps, &QToolButton::clicked, this, [this] { UserOpsForm->ShowBeside(this); });

    for (QToolButton* b : {btOpenCompilation, btOpenDVD, btShowRegisters, btShowUserOps, btExit, btDVDM, btDVDR})
        b->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* b : btDVDNumber)
        b->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {btOpenCompilation, btOpenDVD, btShowRegisters, btShowUserOps, btExit})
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
    DVDAcceptMouse->setChecked(true);
    for (QCheckBox* c : {DVDAutoPlay, DVDAcceptMouse})
        c->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(DVDAutoPlay);
    layout->addWidget(DVDAcceptMouse);
    layout->addStretch(1);
    return page;
}

QString TDvdPlayerWindow::NewestCompilation()
{
    // Read with the INI rules it was written with: a comma in the folder's name stays part of it.
    const QString out = QString::fromStdString(NewestCompilationFolder());
    if (out.isEmpty())
        return {};
    const QString ifo = QDir(out).filePath(QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"));
    return QFileInfo::exists(ifo) ? ifo : QString();
}

bool TDvdPlayerWindow::OpenDVDVolume(const QString& path)
{
    PlayTimer->stop();
    StillTimer->stop();
    Active = false;
    DVDPath->setText(QDir::toNativeSeparators(path));
    TitleInfo = {};
    RegisterForm->ResetRegisterView();
    Nav = std::make_unique<TDvdNavigator>();
    Decoder = std::make_unique<TDvdStreamDecoder>();
    Picture = Shown = QImage();
    SubPicture = {};
    PendingEvents.clear();
    Paced = {};
    Opened.start();
    Audio->Stop();
    ConnectNavigator();
    Active = true;
    UserOpsForm->ResetUserOpsView(true);
    PlayMeter->setRange(0, 1);
    PlayMeter->setValue(0);
    PlayMeter->setFormat(QString());
    if (!Nav->Open(S(path))) {
        Active = false;
        UserOpsForm->ResetUserOpsView(false);
        StatusLabel->setText(QStringLiteral("No DVD Volume"));
        WriteDVDLog("DVD Player: " + Nav->Error());
        UpdateControls();
        return false;
    }
    Wall.start();
    Audio->Start();
    WallBase = WallMs();
    ClockBase = Nav->ClockMs();
    FollowStreams();
    PlayTimer->start();
    UpdateControls();
    VideoArea->update();
    return true;
}

void TDvdPlayerWindow::StepTo(int64_t clockMs)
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

void TDvdPlayerWindow::Tick()
{
    if (!Active)
        return;
    const int64_t wall = WallMs();
    if (Nav->Paused() || Nav->Stopped()) {
        // The clock stands; real time starts again from here when playing resumes.
        if (!Halted)
            Audio->Discard();
        Halted = true;
        WallBase = wall;
        ClockBase = PlayedMs;
        return;
    }
    Halted = false;
    int64_t target = ClockBase + (wall - WallBase);
    if (target - PlayedMs > MaxCatchUpMs) {
        // Far behind (the machine was busy): go on from here rather than race to catch up.
        WallBase = wall;
        ClockBase = target = PlayedMs;
    }
    StepTo(target + LookAheadMs);
    // A still that waits for the user: the clock stays where the navigator stands.
    if (Nav->ClockMs() < target) {
        target = Nav->ClockMs();
        WallBase = wall;
        ClockBase = target;
    }
    if (Decoder->Pictures().empty() && Decoder->HasPending() && target > PlayedMs) {
        // No picture is decoded yet (a title just started): the clock waits for the first one
        // instead of running ahead of it.
        target = PlayedMs;
        WallBase = wall;
        ClockBase = target;
    }
    PlayedMs = target;
    // The decoding of a VOBU is spread over the ticks, so that no tick is held up long enough
    // for a picture to miss its time.
    QElapsedTimer budget;
    budget.start();
    while (budget.elapsed() < DecodeBudgetMs && Decoder->DecodePending(DecodePacks)) {
        if (!Decoder->Pictures().empty() && Decoder->Pictures().front().DueMs <= target)
            break;
    }
    Present(target, true);
}

void TDvdPlayerWindow::PlayFor(int64_t ms)
{
    StepTo(Nav->ClockMs() + ms);
    Decoder->DecodePending(INT_MAX);
    PlayedMs = Nav->ClockMs();
    Present(PlayedMs, false);
    WallBase = WallMs();
    ClockBase = PlayedMs;
}

void TDvdPlayerWindow::WriteDVDLog(const std::string& line)
{
    LogEdit->appendPlainText(Q(line));
}

QString TDvdPlayerWindow::LogText() const
{
    return LogEdit->toPlainText();
}

void TDvdPlayerWindow::OnEvent(const TDvdEvent& e)
{
    const std::string line = PlayerLogText(e, TitleInfo);
    switch (e.Kind) {
    case EventDomain:
        // A sub-picture belongs to the PGC that showed it.
        SubPicture = {};
        Compose();
        StatusLabel->setText(Q(line));
        if (e.A == DomainStop) {
            PlayMeter->setValue(0);
            PlayMeter->setFormat(QString());
        }
        break;
    case EventTitle:
        PlayMeter->setRange(0, std::max(1, e.Time.Hours * 3600 + e.Time.Minutes * 60 + e.Time.Seconds));
        PlayMeter->setValue(0);
        if (e.Time.Rate == FrameRate30)
            PictureHeight = 480;
        else if (e.Time.Rate == FrameRate25)
            PictureHeight = 576;
        break;
    case EventChapter:
        StatusLabel->setText(Q(TitleText(TitleInfo)));
        break;
    case EventTime: {
        TimeCodePanel->setText(Q(HmsfText(e.Time)));
        PlayMeter->setValue(e.Time.Hours * 3600 + e.Time.Minutes * 60 + e.Time.Seconds);
        const int fps = FramesPerSecond(TimeCodeFlags(e.Time.Rate));
        PlayMeter->setFormat(Q(HmsfText(RemainingTime(TitleInfo.Length, e.Time, fps))));
        break;
    }
    case EventStillOn:
        if (e.A <= 0) {
            StatusLabel->setText(QMsg("DVD09"));
        } else {
            StillSeconds = e.A;
            StillTimer->start();
            StatusLabel->setText(QMsg("DVD07") + QStringLiteral(" (") + QString::number(e.A) + QStringLiteral("\")"));
            TimeCodePanel->setText(QString::asprintf("0:00:%2.2d;00", StillSeconds));
        }
        WriteDVDLog(S(StatusLabel->text()));
        return;
    case EventStillOff:
        StillTimer->stop();
        break;
    case EventUops:
        UserOpsForm->ShowUserOps(uint32_t(e.A));
        UpdateControls();
        break;
    case EventButton:
        Activated = Activated && e.B == Nav->Button() && e.A > 0;
        Compose();
        break;
    case EventAudio:
    case EventSubpicture:
        FollowStreams();
        break;
    case EventStop:
        StillTimer->stop();
        break;
    default:
        break;
    }
    if (!line.empty())
        WriteDVDLog(line);
    UpdateControls();
}

void TDvdPlayerWindow::Remote(bool done)
{
    (void)done;
    VideoArea->update();
    UpdateControls();
}

void TDvdPlayerWindow::UpdateControls()
{
    const TUopMask mask = Active ? Nav->ProhibitedOps() : ~TUopMask(0);
    const bool stopped = !Active || Nav->Stopped();
    const bool menu = Active && !stopped && (Nav->Domain() == DomainVmgMenu || Nav->Domain() == DomainVtsMenu);
    const bool buttons = Active && !stopped && Nav->ButtonCount() > 0 && !(mask & UopButton);
    btDVDPlay->setEnabled(Active && (stopped || Nav->Paused()));
    btDVDPause->setEnabled(Active && !stopped && !Nav->Paused() && !(mask & UopPauseOn));
    btDVDStop->setEnabled(Active && !stopped && !(mask & UopStop));
    btDVDPreviousChapter->setEnabled(!stopped && !menu && !(mask & UopPrevPg));
    btDVDNextChapter->setEnabled(!stopped && !menu && !(mask & UopNextPg));
    btDVDMenu->setEnabled(!stopped);
    btReturnFromSubMenu->setEnabled(!stopped && !(mask & UopGoUp));
    for (QToolButton* b : {btDVDCursorLeft, btDVDCursorUp, btDVDCursorActivate, btDVDCursorDown, btDVDCursorRight})
        b->setEnabled(buttons);
    for (QToolButton* b : btDVDNumber)
        b->setEnabled(buttons);
    btDVDM->setEnabled(!stopped && !(mask & UopRootMenu));
    btDVDR->setEnabled(!stopped && !(mask & UopResume));
    for (const TMenuAction& m : MenuActions)
        m.Action->setEnabled(!stopped && !(mask & m.Bit));
}

void TDvdPlayerWindow::Press(QToolButton* b)
{
    if (b->isEnabled() && b->isVisible())
        b->click();
}

void TDvdPlayerWindow::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool running = Active && !Nav->Stopped() && !Nav->Paused();
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        Press(btDVDNumber[k - Qt::Key_0]);
    else
        switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Press(btDVDCursorActivate); break;
        case Qt::Key_Escape: if (running) Press(btDVDPause); break;
        case Qt::Key_PageUp: Press(btReturnFromSubMenu); break;
        case Qt::Key_Left: Press(btDVDCursorLeft); break;
        case Qt::Key_Up: Press(btDVDCursorUp); break;
        case Qt::Key_Right: Press(btDVDCursorRight); break;
        case Qt::Key_Down: Press(btDVDCursorDown); break;
        case Qt::Key_M:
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
        case Qt::Key_F7: Press(btDVDPlay); break;
        case Qt::Key_F8:
        case Qt::Key_MediaStop: Press(btDVDStop); break;
        case Qt::Key_MediaNext: Press(btDVDNextChapter); break;
        case Qt::Key_MediaPrevious: Press(btDVDPreviousChapter); break;
        case Qt::Key_MediaTogglePlayPause: Press(running ? btDVDPause : btDVDPlay); break;
        default: break;
        }
    e->accept();   // every key is the player's
}

QRect TDvdPlayerWindow::PictureRect() const
{
    const double aspect = Picture.isNull() ? 4.0 / 3.0 : ShownAspect;
    const int w = VideoArea->width(), h = VideoArea->height();
    if (w >= h * aspect) {
        const int pw = int(h * aspect + 0.5);
        return {(w - pw) / 2, 0, pw, h};
    }
    const int ph = int(w / aspect + 0.5);
    return {0, (h - ph) / 2, w, ph};
}

QPoint TDvdPlayerWindow::PicturePoint(const QPoint& p) const
{
    const QRect r = PictureRect();
    const int pw = Picture.isNull() ? PictureWidth : Picture.width();
    return {(p.x() - r.left()) * pw / std::max(1, r.width()), (p.y() - r.top()) * PictureHeight / std::max(1, r.height())};
}

QRect TDvdPlayerWindow::WidgetRect(const TDvdButton& b) const
{
    const QRect r = PictureRect();
    const int pw = Picture.isNull() ? PictureWidth : Picture.width();
    const double sx = double(r.width()) / pw, sy = double(r.height()) / PictureHeight;
    return QRect(QPoint(r.left() + int(b.X0 * sx), r.top() + int(b.Y0 * sy)),
                 QPoint(r.left() + int(b.X1 * sx), r.top() + int(b.Y1 * sy)));
}

void TDvdPlayerWindow::PaintVideo(QPainter& p)
{
    if (!Active || Nav->Stopped())
        return;
    if (!Shown.isNull())
        p.drawImage(PictureRect(), Shown);
    // Without a sub-picture the menu's buttons would not show: outline them instead.
    const std::vector<TDvdButton>& buttons = Nav->MenuButtons();
    for (size_t i = 0; i < buttons.size() && !SubPicture.Valid(); ++i) {
        const bool selected = int(i + 1) == Nav->Button();
        p.setPen(QPen(selected ? QColor(255, 220, 0) : QColor(90, 90, 90), selected ? 2 : 1));
        p.setBrush(selected ? QBrush(QColor(255, 220, 0, 60)) : QBrush(Qt::NoBrush));
        p.drawRect(WidgetRect(buttons[i]));
    }
}

bool TDvdPlayerWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != VideoArea || !Active || !DVDAcceptMouse->isChecked())
        return QWidget::eventFilter(watched, e);
    const auto type = e->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, e);
    const QPoint pt = PicturePoint(static_cast<QMouseEvent*>(e)->position().toPoint());
    const bool hand = VideoArea->cursor().shape() == Qt::PointingHandCursor;
    if (type == QEvent::MouseMove) {
        const bool on = Nav->SelectAtPosition(pt.x(), pt.y());
        VideoArea->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (type == QEvent::MouseButtonPress) {
        if (hand || Nav->SelectAtPosition(pt.x(), pt.y()))
            VideoArea->setCursor(Qt::PointingHandCursor);
    } else if (hand) {
        ShowActivated();
        Nav->ActivateAtPosition(pt.x(), pt.y());
        VideoArea->setCursor(Qt::ArrowCursor);
    }
    Remote(true);
    return true;
}

void TDvdPlayerWindow::RollUpDown()
{
    if (!RolledUp) {
        PlayingWhenRolledUp = Active && !Nav->Stopped() && !Nav->Paused();
        if (PlayingWhenRolledUp)
            Nav->Pause();
        RegistersWereShown = RegisterForm->isVisible();
        UserOpsWereShown = UserOpsForm->isVisible();
        RegisterForm->hide();
        UserOpsForm->hide();
        RolledDownPos = pos();
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != btRollUpRollDown && w != btCaptionClose && w != StatusLabel && w->isWindow() == false)
                w->setVisible(false);
        setFixedSize(RolledUpWidth, btCaptionClose->sizeHint().height() + 4);
        move(RolledUpPos);
        btRollUpRollDown->setToolTip(QStringLiteral("Restore"));
        setWindowTitle(QStringLiteral("Framewright"));
        RolledUp = true;
    } else {
        RolledUpPos = pos();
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
        if (PlayingWhenRolledUp)
            Press(btDVDPlay);
    }
    UpdateControls();
}

void TDvdPlayerWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!RolledUp)
        ApplyTexts();
    if (!FirstActivation)
        return;
    FirstActivation = false;
    LogEdit->clear();
    WriteDVDLog("DVD Player Mode");
    if (DVDAutoPlay->isChecked()) {
        QTimer::singleShot(0, this, [this] {
            const QString path = NewestCompilation();
            if (!path.isEmpty()) {
                CompilationOpened = true;
                OpenDVDVolume(path);
            }
            RegisterForm->ShowBeside(this);
            UserOpsForm->ShowBeside(this);
        });
    }
}

void TDvdPlayerWindow::closeEvent(QCloseEvent* e)
{
    PlayTimer->stop();
    StillTimer->stop();
    if (Active && !Nav->Stopped())
        Nav->Stop();
    Active = false;
    Audio->Stop();
    RegisterForm->close();
    UserOpsForm->close();
    e->accept();
    emit Closed();
}

} // namespace fw
