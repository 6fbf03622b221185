/*
 * Builds the editor's main window and ties its pages, buttons and window events to one editor
 * session. The constructor makes the widgets first and then the session, which gets pointers to
 * some of them; the bindings that turn clicks into session commands come last, and the destructor
 * takes this apart in roughly the reverse order. Stored settings, the language and the recovery
 * offer wait for the first activation, because they may ask the user something. From then on the
 * settings object and the option controls mirror each other: RestoreSettings fills the controls,
 * SaveSettings reads them back. Errors thrown in guarded handlers end in HandleUnexpectedError,
 * and questions go to whichever prompt is active at that moment.
 */
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <exception>
#include <filesystem>

#include "app/LanguageFiles.h"
#include "gui/common/QtTranslations.h"
#include "app/EditorSession.h"
#include "app/LogBook.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "edit/DemuxRun.h"
#include "gui/common/CommandBindings.h"
#include "gui/pages/AboutPage.h"
#include "gui/options/BlackFrameOptionsPage.h"
#include "gui/main/HoverThumbnail.h"
#include "gui/main/PositionDisplay.h"
#include "gui/main/PreviewTools.h"
#include "gui/main/LargePreview.h"
#include "gui/common/ScreenPlacement.h"
#include "gui/main/ScrubBar.h"
#include "gui/main/CaptionBar.h"
#include "gui/options/ChapterOptionsPage.h"
#include "gui/pages/ChapterPage.h"
#include "gui/common/DialogTexts.h"
#include "gui/main/DisplayArea.h"
#include "gui/options/DvdOptionsPage.h"
#include "gui/dvd/DvdPlayerWindow.h"
#include "gui/options/EditOptionsPage.h"
#include "gui/main/EditsBinding.h"
#include "gui/pages/EditsPage.h"
#include "gui/options/GeneralOptionsPage.h"
#include "gui/common/GuiText.h"
#include "gui/options/JacketOptionsPage.h"
#include "gui/pages/JacketPage.h"
#include "gui/common/RadioGroup.h"
#include "gui/dialogs/VideoTranscoderDialog.h"
#include "gui/pages/LogPage.h"
#include "core/LibraryLog.h"
#include "gui/main/MarkerPages.h"
#include "gui/main/KeyHandler.h"
#include "gui/pages/OptionsPage.h"
#include "gui/main/PlaybackDriver.h"
#include "gui/common/ProgressPanel.h"
#include "gui/pages/ProjectPage.h"
#include "gui/dialogs/QtPrompt.h"
#include "gui/options/SettingsBinding.h"
#include "gui/main/StatusPanels.h"
#include "gui/options/SubtitleOptionsPage.h"
#include "gui/pages/SubtitlePage.h"
#include "gui/main/TransportRow.h"
#include "gui/pages/TranslatorPage.h"
#include "gui/main/TransportMenus.h"
#include "gui/audio/WindowAudioPlayer.h"
#include "pictures/EncoderProcess.h"
#include "preview/Mpeg2decoder.h"
#include "stream/AudioAnalysis.h"

namespace fw {

namespace {

namespace fs = std::filesystem;

// Fixed English texts of the settings check (never translated: they concern the language files).
constexpr const char* SettingsCorruptText = "Program Settings File is corrupt. Reverting to Factory Settings.";

// The key under which a language file may carry the logo's line; LogoLine is used when it has
// none, and for the first drawing, before a language is applied.
constexpr const char* LogoLineKey = "Logo.Line";
constexpr const char* LogoLine = "MPEG-2 editing for DVD authoring";

// The logo shown in the video area until a video is open, with its line under the name.
QPixmap LogoPixmap(int width, int height, const QString& line)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(0x0b, 0x1a, 0x33));
    bg.setColorAt(1, QColor(0x24, 0x3f, 0x6e));
    p.fillRect(pm.rect(), bg);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap icon = ProgramPixmap(112);
    p.drawPixmap((width - icon.width()) / 2, 48, icon);
    QFont f = p.font();
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xf0, 0xf4, 0xff));
    p.drawText(QRect(0, 168, width, 40), Qt::AlignCenter, QStringLiteral("Framewright"));
    f.setPixelSize(13);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0xa8, 0xc0, 0xe8));
    p.drawText(QRect(0, 208, width, 24), Qt::AlignCenter, line);
    return pm;
}

} // namespace

// The session keeps the prompt it was given; tests swap the window's prompt later.
// Hands every question to the prompt in use. File dialogs of a kind start in the folder last used
// for it, and the folder chosen is kept in the settings for the next time.
class TPromptRelay final : public TUserPrompt {
public:
    TPromptRelay(TUserPrompt*& target, TSettings& settings) : Target(target), Settings(settings) {}
    void Information(const std::string& text) override { Target->Information(text); }
    void Error(const std::string& text) override { Target->Error(text); }
    bool Confirm(const std::string& text) override { return Target->Confirm(text); }
    int ConfirmCancel(const std::string& text) override { return Target->ConfirmCancel(text); }
    std::vector<std::string> OpenFiles(const TFileChoice& choice) override
    {
        // A cancelled dialog returns an empty list and leaves the remembered folder as it was.
        // With several files chosen, the first one decides the folder.
        const std::vector<std::string> chosen = Target->OpenFiles(InRememberedFolder(choice));
        if (!chosen.empty())
            Remember(choice, chosen.front());
        return chosen;
    }
    std::string SaveFile(const TFileChoice& choice) override
    {
        const std::string chosen = Target->SaveFile(InRememberedFolder(choice));
        if (!chosen.empty())
            Remember(choice, chosen);
        return chosen;
    }
    std::string ChooseFolder(const std::string& title, const std::string& initialDir) override
    {
        // Passed on as it is: there is no kind here to remember a folder under, so the caller's
        // initial folder stands.
        return Target->ChooseFolder(title, initialDir);
    }
    int ChooseItem(const std::string& question, const std::vector<std::string>& items) override
    {
        return Target->ChooseItem(question, items);
    }

private:
    // A reference to the window's pointer, not a copy of it: after SetPrompt changes ActivePrompt,
    // the next question goes to the new prompt, although the session still holds this same relay.
    TUserPrompt*& Target;
    TSettings& Settings;

    // The remembered folder, while it still exists, in place of the one the caller proposed; a
    // proposed name keeps its own file name.
    TFileChoice InRememberedFolder(TFileChoice choice) const
    {
        // A choice without a kind has no settings key, so it keeps the caller's folder and name.
        if (choice.Kind.empty())
            return choice;
        const std::string folder = Settings.Value(choice.Kind + ".InitialDir");
        std::error_code ec;
        // The error code form does not throw, so a folder on a drive that is gone simply counts as
        // missing and the caller's proposal is used.
        if (folder.empty() || !fs::is_directory(folder, ec))
            return choice;
        choice.InitialDir = folder;
        // With "/films" remembered, a proposed "/work/cut.mpg" becomes "/films/cut.mpg". Without
        // this the full path in the name would still point to the old folder.
        if (!choice.FileName.empty())
            choice.FileName = (fs::path(folder) / fs::path(choice.FileName).filename()).string();
        return choice;
    }
    void Remember(const TFileChoice& choice, const std::string& chosen)
    {
        // Choosing "/films/cut.mpg" keeps "/films" under the kind's ".InitialDir" key, the same
        // key InRememberedFolder reads. SaveSettings later writes it to the file with the other
        // settings.
        if (!choice.Kind.empty())
            Settings.Set(choice.Kind + ".InitialDir", fs::path(chosen).parent_path().string());
    }
};

// Runs f and turns whatever it throws into a report. Handlers called by Qt go through it because
// an exception must not travel out through Qt's event loop. An exception that is not a
// std::exception has no text to show, so it is reported as "?".
template <class F> void TMainWindow::Guarded(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        HandleUnexpectedError(e.what());
    } catch (...) {
        HandleUnexpectedError("?");
    }
}

// The order of the steps matters: each part gets pointers or references to parts made before it.
// Nothing here reads the settings file or asks the user anything; that is left to FirstActivation,
// when the window is on the screen.
TMainWindow::TMainWindow(const TProgramSetup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      DataFolder(setup.DataFolder), SettingsFile(setup.SettingsFile), Decoder(setup.Decoder)
{
    setObjectName("Main");
    setWindowTitle("Framewright");
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    // The window's own prompt stays alive for the window's whole life, so that SetPrompt can
    // return to it. The relay, not this prompt, is what the session is given.
    OwnPrompt = std::make_unique<TQtPrompt>(this);
    ActivePrompt = OwnPrompt.get();
    PromptRelay = std::make_unique<TPromptRelay>(ActivePrompt, Settings);
    // Must run before the services are filled in, since it creates LogTab and DisplayArea, which
    // the session is handed below.
    BuildLayout();
    TranscoderDialog = new TVideoTranscoderDialog(this);
    TSessionServices services;
    services.Prompt = PromptRelay.get();
    services.Transcoder = TranscoderDialog;
    services.Log = LogTab;
    services.Decoder = Decoder;
    // The session draws to this fan, not to the video area itself. The large preview adds its own
    // display to it while open, and so gets the same pictures without a second decode.
    Screens = std::make_unique<TPictureFan>();
    Screens->Add(DisplayArea);
    services.Screen = Screens.get();
    services.Owner = this;
    services.Delays = this;
    AudioOut = std::make_unique<TWindowAudioPlayer>(LogTab);
    services.AudioPlayer = AudioOut.get();
    Session = std::make_unique<TEditorSession>(services);
    // The destructor takes this subscription back before the session goes.
    Session->Subscribe(this);
    TrackBar->SetSession(Session.get());
    LargePreview = new TLargePreview(*Screens, *DisplayArea, *Session);
    // Results of bound commands go to ShowResult unless a binding brings its own presenter, and
    // the actions run inside Guarded, so a command that throws is reported like other unexpected
    // errors.
    Commands = new TCommandBindings(
        *Session, [this](const TCommandResult& r) { ShowResult(r); },
        [this](const TCommandBindings::TAction& a) { Guarded(a); }, this);
    Playback = std::make_unique<TPlaybackDriver>(*Session);
    new TKeyHandler(*this);
    new TTransportMenus(*this);
    MarkerBinding = std::make_unique<TMarkerPages>(
        *Session, *ChapterTab, *SubtitleTab, *ProjectTab, *DisplayArea, [this]() -> TUserPrompt& { return Prompt(); },
        [this](const TCommandResult& r) { ShowResult(r); });
    MarkerBinding->setObjectName("MarkerPages");
    // The project and chapter commands bound here show their results through the marker pages
    // instead of the general ShowResult.
    const auto presentMarkers = [this](const TCommandResult& r) { MarkerBinding->Present(r); };
    Commands->Bind(TCommandId::OpenProject, ProjectTab->btOpenProject, presentMarkers);
    Commands->Bind(TCommandId::SaveProject, ProjectTab->btSaveProject, presentMarkers);
    Commands->Bind(TCommandId::AddChapter, ChapterTab->btChapterAdd, presentMarkers);
    MarkerBinding->BindOptions(*PreferencesTab->ChapterOptionsTab, *PreferencesTab->SubtitleOptionsTab);
    Session->SetVideoArea({0, 0, ClientWidth, VideoHeight});
    ConnectCommands();
    Editing = new TEditsBinding(*this);
    BindJacket();
    BindRecentFiles();
    // The current language file until the settings choose one.
    SetCurrentLanguageFile(LanguageFile("English"));
    // Taken once the pages and bindings exist. ApplyLanguage later puts each language's texts on
    // what was collected here, so widgets to be translated this way have to be made before this
    // line.
    WidgetTexts.Collect(this);
    ProjectTab->ShowParameters(ProjectParameterLabels(), {});
    PageControl->setCurrentIndex(0);
    PreferencesTab->OptionsPageControl->setCurrentIndex(0);
    ShowLogo(true);
    SetCaptionText("Framewright");
    // The keys start on the page tabs: Space there is the chapter key, not a button's press.
    PageControl->tabBar()->setFocus();
    // Centred on the screen, the caption on it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        PlaceOnScreen(screen->availableGeometry());
}

// Whatever refers to the session goes before the session does. Child widgets would otherwise live
// until the QWidget base destructor, which runs after this class's members are gone, so those that
// work with the window or its session are deleted here by hand. The library log sink goes first,
// so that decoder threads stop sending lines to a page that is about to disappear.
TMainWindow::~TMainWindow()
{
    SetLibraryLogSink({});
    Session->Unsubscribe(this);
    delete Tools;
    delete ScrubPreview;
    // No pointer to the position display is kept when ConnectCommands makes it, so it is found
    // among the window's direct children.
    qDeleteAll(findChildren<TPositionDisplay*>(Qt::FindDirectChildrenOnly));
    delete Editing;
    Editing = nullptr;
    MarkerBinding.reset();
    delete Commands;
    Commands = nullptr;
    JacketTab->Unbind();
    Playback.reset();
    // The preview has no parent widget, so nothing else deletes it. Its destructor removes its
    // display from the picture fan, and its fit function holds a reference to the session; both
    // must still exist here.
    delete LargePreview;
    LargePreview = nullptr;
    // The scrub bar is a child widget and outlives the session, so its pointer is cleared first.
    TrackBar->SetSession(nullptr);
    Session.reset();
}

// Everything is placed by fixed geometry, with y as the running top edge inside the client area.
// After the video come 24 pixels of status, 20 of timeline and 30 of buttons, so the tabs start at
// VideoHeight + 74 and get what is left of ClientHeight. A change to one row's height moves the
// rows under it, as long as y is advanced by the same amount.
void TMainWindow::BuildLayout()
{
    setFixedSize(ClientWidth, TCaptionBar::Height + ClientHeight);
    Caption = new TCaptionBar(this);
    Caption->setGeometry(0, 0, ClientWidth, TCaptionBar::Height);
    Client = new QWidget(this);
    Client->setObjectName("ClientArea");
    Client->setGeometry(0, TCaptionBar::Height, ClientWidth, ClientHeight);

    // The logo and the video panel cover the same rectangle; ShowLogo decides which of them is
    // seen.
    Logo = new QLabel(Client);
    Logo->setObjectName("Logo");
    Logo->setProperty(FixedTextProperty, true);
    Logo->setGeometry(0, 0, ClientWidth, VideoHeight);
    Logo->setPixmap(LogoPixmap(ClientWidth, VideoHeight, LogoLine));
    VideoPanel = new QWidget(Client);
    VideoPanel->setObjectName("VideoPanel");
    VideoPanel->setGeometry(0, 0, ClientWidth, VideoHeight);
    DisplayArea = new TDisplayArea(VideoPanel);
    DisplayArea->setGeometry(0, 0, ClientWidth, VideoHeight);

    int y = VideoHeight;
    MainStatusPanel = new TStatusPanels(Client);
    MainStatusPanel->setGeometry(0, y, ClientWidth, 24);
    y += 24;
    TrackBar = new TScrubBar(Client);
    TrackBar->setToolTip("Timeline");
    TrackBar->setGeometry(4, y, ClientWidth - 8, 20);
    // An empty range and a disabled bar: there is no position to choose until a video is open.
    TrackBar->setRange(0, 0);
    TrackBar->setEnabled(false);
    // Lies over the timeline's row and starts hidden, so the two are meant to take turns in the
    // same 20 pixels.
    FrameProgress = new TCaptionedBar(Client);
    FrameProgress->setObjectName("FrameProgress");
    FrameProgress->setGeometry(0, y, ClientWidth, 20);
    FrameProgress->setTextVisible(false);
    FrameProgress->setValue(0);
    FrameProgress->hide();
    y += 20;
    MainButtonPanel = new TTransportRow(Client);
    MainButtonPanel->setGeometry(0, y, ClientWidth, 30);
    y += 30;

    PageControl = new QTabWidget(Client);
    PageControl->setObjectName("PageControl");
    PageControl->setGeometry(0, y, ClientWidth, ClientHeight - y);
    PageControl->tabBar()->setExpanding(false);
    // The pages are made without a parent; addTab below hands them to the tab widget, which then
    // owns them.
    ProjectTab = new TProjectPage;
    ChapterTab = new TChapterPage;
    SubtitleTab = new TSubtitlePage;
    EditsTab = new TEditsPage;
    JacketTab = new TJacketPage;
    LogTab = new TLogPage;
    // The decoders' own warnings (damaged pictures) come from their threads to the log page.
    SetLibraryLogSink([page = QPointer<TLogPage>(LogTab)](const std::string& line) {
        // The sink is called on a decoder's thread, while widgets may only be touched on the GUI
        // thread. The queued call runs the write later on the page's own thread, and the line is
        // captured by value so it lives until then.
        QMetaObject::invokeMethod(
            page, [page, line] {
                // The QPointer becomes null when the page is deleted, so a late line is dropped.
                if (page)
                    page->WriteLog(line);
            },
            Qt::QueuedConnection);
    });
    PreferencesTab = new TOptionsPage;
    PageControl->addTab(ProjectTab, "Project");
    PageControl->addTab(ChapterTab, "Chapters");
    PageControl->addTab(SubtitleTab, "Subtitles");
    PageControl->addTab(EditsTab, "Edits");
    PageControl->addTab(JacketTab, "Jacket");
    PageControl->addTab(LogTab, "Log");
    PageControl->addTab(PreferencesTab, "Options");

    // The log page works with the options page's own box, so a change there counts at once,
    // without passing through the settings.
    LogTab->PromptOnError = PreferencesTab->GeneralOptionsTab->PromptOnError;
    // Prompt() is asked at the time of the call, not now, so a prompt set later through SetPrompt
    // is the one used.
    LogTab->ShowInformation = [this](const std::string& text) { Prompt().Information(text); };
    LogTab->ChooseSaveName = [this](const std::string& lastName) {
        TUserPrompt::TFileChoice choice;
        choice.Title = DialogText("SaveLogFileDialog.Title");
        choice.Filter = DialogText("SaveLogFileDialog.Filter");
        choice.FileName = lastName;
        choice.DefaultExt = ".rtf";
        return Prompt().SaveFile(choice);
    };
    ProjectTab->ProjectProgressPanel->Log = LogTab;
}

// Bind runs a session command for a button, while BindAction runs the window's own function under
// that command. BindEnabled is used for controls whose signals are connected here by hand. The
// commands, the large preview and the pages must exist before this is called.
void TMainWindow::ConnectCommands()
{
    connect(Caption->btCaptionClose, &QToolButton::clicked, this, &QWidget::close);
    connect(Caption->btRollUpRollDown, &QToolButton::clicked, this, [this] { Guarded([this] { RollUpRollDown(); }); });
    TCommandBindings& c = *Commands;
    c.BindAction(TCommandId::Exit, ProjectTab->btExit, [this] { close(); });
    c.BindAction(TCommandId::OpenFiles, ProjectTab->btOpenAudioVideo, [this] { btOpenAudioVideoClick(); });
    c.BindAction(TCommandId::OpenAudio, ProjectTab->btOpenAudio, [this] { btOpenAudioClick(); });
    // The export takes the options as they stand on the pages, without waiting for them to be saved.
    c.BindAction(TCommandId::AuthorDvd, ProjectTab->btAuthorDVD, [this] {
        // These three calls bring the settings up to date in memory; AuthorSettingsOf reads them
        // afterwards, so it has to come last. The settings file is not written here.
        StoreControls(PreferencesTab, Settings);
        PreferencesTab->SubtitleOptionsTab->StoreFont(Settings);
        PreferencesTab->DVDOptionsTab->Store(Settings);
        Session->SetAuthorSettings(AuthorSettingsOf(Settings));
        ShowResult(Session->AuthorDvd());
    });
    c.Bind(TCommandId::NewProject, ProjectTab->btNewProject);
    c.Bind(TCommandId::CancelOperation, ProjectTab->ProjectProgressPanel->btCancelProgress);
    c.BindEnabled(TCommandId::ScrubBar, TrackBar);
    connect(Caption->btDVDPlayer, &QToolButton::clicked, this, [this] {
        // A window without a parent that deletes itself on closing. The editor is hidden
        // meanwhile, not closed; closing the player closes the editor too, which then goes through
        // closeEvent with its question and its saving of settings.
        auto* player = new TDvdPlayerWindow;
        player->setAttribute(Qt::WA_DeleteOnClose);
        player->move(pos());
        // The player's options are the settings' (the Options page's boxes); its log is saved as
        // part of the main log; unexpected errors go to its log while it is shown.
        player->LinkOptions(PreferencesTab->findChild<QCheckBox*>("DVDAutoPlay"),
                            PreferencesTab->findChild<QCheckBox*>("DVDAcceptMouse"));
        player->SaveLogLines = [this](const std::vector<std::string>& lines) {
            LogTab->AddLines(lines);
            LogTab->SaveLog(true);
        };
        // Kept so that HandleUnexpectedError can send errors to the player while it is visible.
        Player = player;
        connect(player, &TDvdPlayerWindow::Closed, this, &QWidget::close);
        LargePreview->close();   // it shows the editor's pictures, which stop here
        hide();
        player->show();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, &TMainWindow::PageChanged);
    connect(PreferencesTab->OptionsPageControl, &QTabWidget::currentChanged, this, &TMainWindow::OptionsPageChanged);
    // The signal comes for values set by code as well as for those dragged by the user. Code that
    // moves the bar without blocking its signals therefore also moves the session's timeline
    // position.
    connect(TrackBar, &QSlider::valueChanged, this,
            [this](int v) { Guarded([this, v] { Session->SetTimelinePosition(v); }); });
    // The transport row: each button runs its row of the session's command table.
    const std::pair<QToolButton*, TCommandId> transport[] = {
        {MainButtonPanel->btRewind, TCommandId::Rewind},
        {MainButtonPanel->btPreviousFrame, TCommandId::StepBack},
        {MainButtonPanel->btNextFrame, TCommandId::StepForward},
        {MainButtonPanel->btPreviousIFrame, TCommandId::IFrameStepBack},
        {MainButtonPanel->btNextIFrame, TCommandId::IFrameStepForward},
        {MainButtonPanel->btGoToStartFrame, TCommandId::GoToStartFrame},
        {MainButtonPanel->btGoToEndFrame, TCommandId::GoToEndFrame},
        {MainButtonPanel->btPlay, TCommandId::Play},
        {MainButtonPanel->btStop, TCommandId::Stop},
    };
    // The table keeps each button beside its command; a further transport button needs just one
    // more row in it.
    for (const auto& [button, command] : transport)
        c.Bind(command, button);
    connect(MainButtonPanel->btLargePreview, &QToolButton::clicked, LargePreview, &TLargePreview::Toggle);
    // The button follows the window's real state, so it also pops out when the preview is closed
    // from its own title bar.
    connect(LargePreview, &TLargePreview::OpenChanged, MainButtonPanel->btLargePreview, &QToolButton::setChecked);
    connect(MainButtonPanel, &TTransportRow::RewindRightClicked, this, [this] { Commands->Run(TCommandId::RewindToEnd); });
    // These helpers take the whole window and may use its session, which is why the destructor
    // deletes them before the session.
    Tools = new TPreviewTools(*this);
    new TPositionDisplay(*this);
    ScrubPreview = new THoverThumbnail(*this);

    auto* general = PreferencesTab->GeneralOptionsTab;
    // The activated signal is sent only for a choice made by the user. Setting the index from
    // RestoreSettings or ApplyLanguage therefore does not start LanguageSelected.
    connect(general->InterfaceLanguageSelector, &QComboBox::activated, this, &TMainWindow::LanguageSelected);
    // The back end changes by the session's command; refused (while busy) the box shows the one in use.
    c.BindEnabled(TCommandId::ChooseAudioBackEnd, general->UseDirectShowAudio);
    connect(general->UseDirectShowAudio, &QCheckBox::toggled, this, [this, general](bool gstreamer) {
        Guarded([this, gstreamer] {
            ShowResult(Session->SelectAudioBackEnd(gstreamer ? TAudioBackEnd::GStreamer : TAudioBackEnd::QtMultimedia));
        });
        // The session is asked what is really in use instead of trusting the box. If ticking it is
        // refused while Qt Multimedia plays, inUse is false and the box is unticked again; the
        // blocker keeps that from sending a second request.
        const bool inUse = Session->AudioBackEnd() == TAudioBackEnd::GStreamer;
        if (general->UseDirectShowAudio->isChecked() != inUse) {
            const QSignalBlocker block(general->UseDirectShowAudio);
            general->UseDirectShowAudio->setChecked(inUse);
        }
    });
    // The fixed frame rate reaches the editor at once, whether clicked or restored.
    const auto applyFixedRate = [this, general] {
        Session->SetFixedFrameRate(general->UseFixedFrameRate->isChecked(), general->FixedFrameRateIndicator->ItemIndex());
    };
    connect(general->UseFixedFrameRate, &QCheckBox::toggled, this, applyFixedRate);
    connect(general->FixedFrameRateIndicator, &TRadioGroup::ItemIndexChanged, this, applyFixedRate);
    connect(PreferencesTab->EditOptionsTab->EditInTrimMode, &QCheckBox::toggled, EditsTab, &TEditsPage::ShowEditMode);
    connect(PreferencesTab->EditOptionsTab->ShowExtraAudioButton, &QCheckBox::toggled,
            EditsTab->btAddExtraAudioFiles, &QWidget::setVisible);

    auto* translator = PreferencesTab->TranslatorTab;
    translator->ChooseOpenName = [this] {
        const auto files = Prompt().OpenFiles({DialogText("OpenLanguageDialog.Title"),
                                               DialogText("OpenLanguageDialog.Filter"), DataFolder, "", ".lng"});
        // An empty name tells the translator page that the dialog was cancelled. If several files
        // come back, the first is taken.
        return files.empty() ? std::string() : files.front();
    };
    translator->ChooseSaveName = [this] {
        return Prompt().SaveFile({DialogText("SaveLanguageDialog.Title"), DialogText("SaveLanguageDialog.Filter"),
                                  DataFolder, "", ".lng"});
    };
    translator->ShowError = [this](const std::string& text) { Prompt().Error(text); };
    // Saving the language that is now selected shows its new texts at once; saving another one
    // changes nothing on the screen.
    translator->Saved = [this](const std::string& name) {
        auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
        if (SameLanguageName(name, S(selector->currentText())))
            ApplyLanguage();
    };
    // A new language goes to the end of the selector. SaveSettings takes the list of languages
    // from the selector's items, so this is also how it gets into the settings file.
    translator->Registered = [this](const std::string& name) {
        PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector->addItem(Q(name));
    };
}

void TMainWindow::SetPrompt(TUserPrompt* prompt)
{
    // Null brings back the window's own prompt. The prompt passed in is not owned and must stay
    // alive while it is active.
    ActivePrompt = prompt ? prompt : OwnPrompt.get();
}

std::string TMainWindow::LanguageFile(const std::string& name) const
{
    // Surrounding blanks are trimmed, so a name read from the settings file or the selector leads
    // to the same file.
    return LanguageFileName(DataFolder, TrimText(name));
}

void TMainWindow::SetCaptionText(const std::string& caption)
{
    CaptionText = caption;
    if (!RolledUp)
        Caption->SetCaption(Q(caption));
}

// ---------------------------------------------------------------------------------------------
// Start-up, settings and languages

bool TMainWindow::FirstActivation()
{
    // More than one activation can be queued before the first has run; the later ones end here and
    // report success.
    if (FirstActivationDone)
        return true;
    // Set before the work, not after it: the prompts below can deactivate and reactivate the
    // window, and event() would otherwise queue the start-up again.
    FirstActivationDone = true;
    RestoreSettings();
    // Asked for directly, because restoring a box to the value it already has sends no toggled
    // signal, and the session would then never hear of the choice.
    Session->SelectAudioBackEnd(PreferencesTab->GeneralOptionsTab->UseDirectShowAudio->isChecked()
                                    ? TAudioBackEnd::GStreamer
                                    : TAudioBackEnd::QtMultimedia);
    ApplyLanguage();
    // Checked after ApplyLanguage so that the message can use the chosen language. Without a
    // usable decoder the log is saved and false is returned, upon which event() ends the program
    // with code 1.
    if (!Decoder || !Decoder->Available()) {
        Prompt().Error(Msg("ERR9"));
        LogTab->SaveLog(true);
        return false;
    }
    LogTab->WriteLogHeader();
    auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
    std::vector<std::string> languages;
    // Copied from the selector after RestoreSettings has filled it, so that the current index
    // passed along means the same entry in both lists.
    for (int i = 0; i < selector->count(); ++i)
        languages.push_back(S(selector->itemText(i)));
    PreferencesTab->TranslatorTab->LanguageFolder = DataFolder;
    PreferencesTab->TranslatorTab->SetLanguages(languages, selector->currentIndex());
    PreferencesTab->TranslatorTab->LoadLanguage(S(selector->currentText()));
    SetCaptionText(FixedCaption());
    CommandStatesChanged(Session->CommandStates());
    // Work a run left unsaved (it ended without the closing question) is offered back.
    Session->SetRecoveryFile(RecoveryFileName(fs::path(SettingsFile).parent_path().string()));
    const TCommandResult recovered = Session->OfferRecovery();
    if (!recovered.Message.empty())
        ShowResult(recovered);
    return true;
}

void TMainWindow::RestoreSettings()
{
    // An unreadable or damaged file is only noted in the log, and the start goes on with what
    // Settings then holds. A file that was read but fails the check against the data folder is
    // treated more strictly: the user is told, the factory settings are applied, and the file is
    // replaced at the end.
    const TSettingsFileState state = Settings.Load(SettingsFile);
    if (state == TSettingsFileState::Unreadable || state == TSettingsFileState::Damaged)
        LogTab->WriteLog(std::string(SettingsCorruptText) + " (" + SettingsFile + ")");
    bool failed = false;
    if (state == TSettingsFileState::Read && !Settings.PassesCheck(DataFolder)) {
        Prompt().Information(SettingsCorruptText);
        Settings.ApplyFactorySettings();
        failed = true;
    }
    auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
    selector->clear();
    for (const std::string& l : Settings.Languages)
        selector->addItem(Q(l));
    const std::string language = TrimText(Settings.Value("InterfaceLanguageSelector.Text"));
    if (fs::exists(LanguageFile(language))) {
        SetCurrentLanguageFile(LanguageFile(language));
        // The stored index counts only if it is in range and names the stored language. With an
        // index of 5 in a list of 4, the language is looked up by name instead, and a negative
        // result of that search becomes 0, the first entry.
        int index = Settings.Integer("InterfaceLanguageSelector.ItemIndex");
        if (index < 0 || index >= selector->count() || !SameLanguageName(S(selector->itemText(index)), language))
            index = std::max(0, FindLanguage(Settings.Languages, language));
        selector->setCurrentIndex(index);
    } else {
        // The stored language's file is gone, so English is selected, or the first entry if the
        // list does not have it.
        Prompt().Information("Language File \"" + language + ".lng\" not found: please re-install.");
        selector->setCurrentIndex(std::max(0, FindLanguage(Settings.Languages, "English")));
    }
    const int languageIndex = selector->currentIndex();
    RestoreControls(PreferencesTab, Settings);
    RestoreControls(TranscoderDialog, Settings);
    // The language is the one the file names; a stored place in the list that names another
    // (a list that changed) does not win over it.
    selector->setCurrentIndex(languageIndex);
    // Restoring runs the option's click handling even where the controls kept their values.
    Session->SetFixedFrameRate(PreferencesTab->GeneralOptionsTab->UseFixedFrameRate->isChecked(),
                               PreferencesTab->GeneralOptionsTab->FixedFrameRateIndicator->ItemIndex());
    // The font, the DVD options and the values below are not left to RestoreControls alone.
    // SaveSettings has the matching store for each of them, and the two methods must stay in step
    // or a value is lost between runs.
    PreferencesTab->SubtitleOptionsTab->RestoreFont(Settings);
    PreferencesTab->DVDOptionsTab->Restore(Settings);
    PreferencesTab->EditOptionsTab->ShowExtraAudioButton->setChecked(Settings.Bool("btAddExtraAudioFiles.Visible"));
    PreferencesTab->JacketOptionsTab->TMPEGEncPath->setText(Q(Settings.Value("TMPEGEncPath.FileName")));
    // A path that is empty or only blanks is replaced by the default encoder path, which
    // SaveSettings will then store.
    if (PreferencesTab->JacketOptionsTab->TMPEGEncPath->text().trimmed().isEmpty())
        PreferencesTab->JacketOptionsTab->TMPEGEncPath->setText(Q(DefaultEncoderPath()));
    LogTab->SaveFileName = Settings.Value("SaveLogFileDialog.FileName");
    PreferencesTab->ShowTranslator(Settings.TranslatorShown);
    // Has to come last: SaveSettings reads the controls, and only now do they show the factory
    // values. The error code keeps a failed removal from throwing; the save is tried all the same.
    if (failed) {
        std::error_code ec;
        fs::remove(SettingsFile, ec);
        SaveSettings();
    }
}

bool TMainWindow::SaveSettings()
{
    // The general stores come first and the particular values after them, so for a key written by
    // both the later value stands. Gives false, with a line in the log, when the file could not be
    // written; no prompt is shown.
    StoreControls(PreferencesTab, Settings);
    StoreControls(TranscoderDialog, Settings);
    PreferencesTab->DVDOptionsTab->Store(Settings);
    auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
    // Rebuilt from the selector each time, so the stored index below always refers to the order of
    // this list.
    Settings.Languages.clear();
    for (int i = 0; i < selector->count(); ++i)
        Settings.Languages.push_back(S(selector->itemText(i)));
    Settings.Set("InterfaceLanguageSelector.Text", S(selector->currentText()));
    Settings.SetInteger("InterfaceLanguageSelector.ItemIndex", selector->currentIndex());
    PreferencesTab->SubtitleOptionsTab->StoreFont(Settings);
    Settings.SetBool("btAddExtraAudioFiles.Visible", PreferencesTab->EditOptionsTab->ShowExtraAudioButton->isChecked());
    Settings.Set("TMPEGEncPath.FileName", S(PreferencesTab->JacketOptionsTab->TMPEGEncPath->text()));
    Settings.Set("SaveLogFileDialog.FileName", LogTab->SaveFileName);
    if (Settings.Save(SettingsFile))
        return true;
    LogTab->WriteLog(MsgFormat("MP23", SettingsFile));
    return false;
}

void TMainWindow::LanguageSelected(int)
{
    auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
    const std::string file = LanguageFile(S(selector->currentText()));
    // A missing file is only reported; the selection is kept and applied all the same.
    if (!fs::exists(file))
        Prompt().Information("Language File \"" + S(selector->currentText()) + ".lng\" not found: please re-install.");
    ApplyLanguage();
}

void TMainWindow::ApplyLanguage()
{
    auto* selector = PreferencesTab->GeneralOptionsTab->InterfaceLanguageSelector;
    // The selector's place is noted before the texts are exchanged and put back near the end; with
    // nothing selected, which is -1, the first entry is taken.
    const int index = selector->currentIndex();
    const std::string file = LanguageFile(S(selector->currentText()));
    // Must precede the next step, which reads the texts of the file that is current.
    SetCurrentLanguageFile(file);
    if (const auto texts = CurrentLanguageTexts()) {
        const std::string note = TextReadingNote(texts->Reading(), file);
        if (!note.empty())
            LogTab->WriteLog(note);
    }
    // The encoder program's window speaks the same language.
    qputenv("FRAMEWRIGHT_LANGUAGE_FILE", QByteArray::fromStdString(file));
    // Qt's own buttons and dialogs speak the same language.
    UseQtTranslation(S(selector->currentText()));
    const TLanguageTexts lang(file);
    WidgetTexts.Apply(lang);
    PreferencesTab->SubtitleOptionsTab->ApplyColourNames(lang);
    // The line is painted into the picture, so a change of language needs the whole picture drawn
    // again.
    Logo->setPixmap(LogoPixmap(ClientWidth, VideoHeight, Q(lang.Text(LogoLineKey, LogoLine))));
    ProjectTab->ProjectProgressPanel->ApplyLanguage();
    QStringList about;
    for (const std::string& line : lang.Items("AboutBox.Lines", [] {
             std::vector<std::string> v;
             for (const QString& l : TAboutPage::BuiltinLines())
                 v.push_back(S(l));
             return v;
         }()))
        about << Q(line);
    // The version goes second: lines A, B, C become A, version, B, C. For an empty list the
    // position is 0, since inserting at 1 would be out of range.
    about.insert(std::min<qsizetype>(1, about.size()), Q(std::string(ProductVersion) + " - " + FileVersion()));
    PreferencesTab->AboutTab->AboutBox->SetLines(about);
    EditsTab->ShowEditMode(PreferencesTab->EditOptionsTab->EditInTrimMode->isChecked());
    // The subtitle options carry the caption of the Subtitles page.
    auto* options = PreferencesTab->OptionsPageControl;
    options->setTabText(options->indexOf(PreferencesTab->SubtitleOptionsTab),
                        PageControl->tabText(PageControl->indexOf(SubtitleTab)));
    // With a video or audio file open the caption is the session's; otherwise it is the language's
    // own caption text.
    if (Session->VideoOpen() || Session->AudioOpen())
        SetCaptionText(Session->Caption());
    else
        SetCaptionText(Msg("Caption"));
    selector->setCurrentIndex(index < 0 ? 0 : index);
    ShowParameters();
    // Comes after the tab texts are set, since translated captions differ in width and the tabs
    // are fitted to the window's fixed width.
    FitPageTabs();
}

void TMainWindow::FitPageTabs()
{
    FitTabs(PageControl, ClientWidth);
    FitTabs(PreferencesTab->OptionsPageControl, ClientWidth - 4);
}

// ---------------------------------------------------------------------------------------------
// Buttons, pages and the window's own behaviour

void TMainWindow::PageChanged(int index)
{
    // The tab widget reports a change after it has been made, so a refusal means switching back.
    // The range test covers the time before a page has been noted. The blocker keeps the switch
    // back from calling this method again.
    if (!Session->PageChangeAllowed() && ShownPage >= 0 && ShownPage < PageControl->count() && index != ShownPage) {
        // Refused: the page that was in sight comes back.
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentIndex(ShownPage);
        return;
    }
    // Updated only for a page that was accepted, so it always names the page to return to.
    ShownPage = index;
    QWidget* page = PageControl->widget(index);
    // Pages are told apart by pointer, not by index, so the order of the tabs can change without
    // touching this. A video that is open but has no picture yet gets zeros for its black frame
    // figures.
    if (page == ProjectTab)
        Session->ProjectPageSelected();
    else if (page == PreferencesTab && Session->VideoOpen() && Session->Display().LastPicture.Empty())
        PreferencesTab->BlackFrameOptionsTab->ShowCurrentFrame(0, 0, 0);
}

void TMainWindow::OptionsPageChanged(int)
{
    auto* options = PreferencesTab->OptionsPageControl;
    options->setTabText(options->indexOf(PreferencesTab->SubtitleOptionsTab),
                        PageControl->tabText(PageControl->indexOf(SubtitleTab)));
}

void TMainWindow::PlaceOnScreen(const QRect& available)
{
    // The fw:: is needed: inside the class the member of the same name hides the free function,
    // and an unqualified call would not find it.
    move(fw::PlaceOnScreen(frameGeometry().size(), available));
}

void TMainWindow::RollUpRollDown()
{
    if (!RolledUp) {
        // Paired with ResumeHeldPlayback in the other branch: playback is held for as long as the
        // video area is out of sight.
        Session->HoldPlayback();
        RolledUp = true;
        Caption->btDVDPlayer->hide();
        Caption->btRollUpRollDown->setIcon(style()->standardIcon(QStyle::SP_TitleBarUnshadeButton));
        Caption->btRollUpRollDown->setToolTip(
            Q(TLanguageTexts(CurrentLanguageFile()).Text("btRollUpRollDown.RestoreHint", "Restore")));
        RolledDownPosition = pos();
        QPoint target = RolledUpPosition;
        const QScreen* screen = QGuiApplication::primaryScreen();
        // A negative x takes the top left corner of the screen's free area. Otherwise the place
        // the bar had last time is used, adjusted to the screen with the rolled-up size given
        // outright, because the window still has its full size at this point.
        if (target.x() < 0)
            target = screen ? screen->availableGeometry().topLeft() : QPoint(0, 0);
        else if (screen)
            target = KeepOnScreen(target, QSize(RolledUpWidth, TCaptionBar::Height), screen->availableGeometry());
        Client->hide();
        CaptionBeforeRollUp = CaptionText;
        Caption->SetCaption(QStringLiteral("Framewright"));
        // The window has a fixed size, so a plain resize would have no effect; the fixed size
        // itself is changed, and the caption is laid out anew since no layout does it.
        setFixedSize(RolledUpWidth, TCaptionBar::Height);
        Caption->setGeometry(0, 0, RolledUpWidth, TCaptionBar::Height);
        move(target);
    } else {
        // Cleared before SetCaptionText below, which writes to the caption bar only while the
        // window is not rolled up.
        RolledUp = false;
        // Noted before the window grows and moves, for the next time it is rolled up.
        RolledUpPosition = pos();
        setFixedSize(ClientWidth, TCaptionBar::Height + ClientHeight);
        Caption->setGeometry(0, 0, ClientWidth, TCaptionBar::Height);
        Client->show();
        Caption->btRollUpRollDown->setIcon(style()->standardIcon(QStyle::SP_TitleBarShadeButton));
        Caption->btRollUpRollDown->setToolTip(
            Q(TLanguageTexts(CurrentLanguageFile()).Text("btRollUpRollDown.Hint", "Minimize")));
        const QScreen* screen = QGuiApplication::primaryScreen();
        // size() is already the full size here, so the old place is checked against the room the
        // whole window needs, even if the screen has changed in the meantime.
        move(screen ? KeepOnScreen(RolledDownPosition, size(), screen->availableGeometry()) : RolledDownPosition);
        SetCaptionText(CaptionBeforeRollUp);
        // Rolling up hid the player button directly; whether it comes back is decided there.
        ShowDvdPlayerButton();
        Session->ResumeHeldPlayback();
    }
}

void TMainWindow::ShowLogo(bool logo)
{
    // Both widgets fill the same rectangle, so besides hiding one the other is raised to the top.
    // The status row belongs to an open video and goes with the panel.
    Logo->setVisible(logo);
    VideoPanel->setVisible(!logo);
    MainStatusPanel->setVisible(!logo);
    if (logo)
        Logo->raise();
    else
        VideoPanel->raise();
}

bool TMainWindow::CloseQuery()
{
    return Session->ConfirmClose();
}

void TMainWindow::HandleUnexpectedError(const std::string& message)
{
    // While the DVD player is in sight the editor is hidden, so the player reports the error and
    // the editor's count does not change.
    if (Player && Player->isVisible()) {
        Player->ReportUnexpectedError(message);
        return;
    }
    // Errors are numbered from 1. The first is always shown to the user; later ones are only
    // logged and saved once the log has a file name, so a fault that repeats does not bring up one
    // dialog after another. Without a file name each is shown.
    LogTab->WriteLog("**" + std::to_string(ExceptionCount + 1) + "** " + message);
    if (ExceptionCount > 0 && !LogTab->SaveFileName.empty()) {
        LogTab->SaveLog(false);
        ++ExceptionCount;
        return;
    }
    Prompt().Error(Msg("AEX") + "\n" + message);
    LogTab->SaveLog(true);
    ++ExceptionCount;
}

bool TMainWindow::event(QEvent* e)
{
    // Delayed until this event has been handled, because FirstActivation can open dialogs, which
    // run an event loop of their own.
    if (e->type() == QEvent::WindowActivate && !FirstActivationDone)
        QTimer::singleShot(0, this, [this] {
            if (!FirstActivation())
                QApplication::exit(1);
        });
    // Events already arrive while the constructor is running, before Playback has been made, hence
    // the test for it.
    if (Playback && e->type() == QEvent::WindowDeactivate)
        Playback->WindowDeactivated();
    else if (Playback && e->type() == QEvent::WindowActivate)
        Playback->WindowActivated();
    return QWidget::event(e);
}

void TMainWindow::closeEvent(QCloseEvent* e)
{
    // A running operation is cancelled and the closing refused, since the session's files are
    // still in use. The window does not close by itself afterwards; it has to be closed again.
    if (Session->Busy()) {
        // The running operation ends first; its cancel is asked for here.
        Session->CancelOperation();
        e->ignore();
        return;
    }
    if (!CloseQuery()) {
        e->ignore();
        return;
    }
    // Before the first activation the controls hold only their built-in values, and saving those
    // would overwrite the user's settings.
    if (FirstActivationDone)
        SaveSettings();
    // The user has answered the closing question: what is unsaved is dropped knowingly.
    Session->EndCleanly();
    Session->CloseFiles();
    // The preview is a window of its own without a parent, so it would stay open after the main
    // window had gone.
    LargePreview->close();
    e->accept();
}

void TMainWindow::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels only while the session is busy; at other times it takes Qt's usual path. Both
    // the progress panel and the session are told.
    if (e->key() == Qt::Key_Escape && Session->Busy()) {
        ProjectTab->ProjectProgressPanel->RequestCancel();
        Session->CancelOperation();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Presses on child widgets reach this handler only when the child leaves the event unaccepted, as
// Qt then passes it up to the parent.
void TMainWindow::mousePressEvent(QMouseEvent* e)
{
    // A click on the window's own surface stops a black frame search, and playback.
    if (Session->RunningOperation() == TLongOperationKind::BlackFrameSearch)
        Session->CancelOperation();
    if (Session->PlayMode() != TPlayMode::None)
        Session->Stop();
    QWidget::mousePressEvent(e);
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    // A drag left unaccepted here produces no drop, so files cannot be dropped while an operation
    // runs.
    if (e->mimeData()->hasUrls() && !Session->Busy())
        e->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* e)
{
    std::vector<std::string> names;
    // Web addresses and other links that are not local files are skipped. The names are copied
    // into the delayed call, because the event and its data no longer exist when that runs.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile())
            names.push_back(S(url.toLocalFile()));
    }
    e->acceptProposedAction();
    // The drop source waits for the drop to finish; the opening runs after it.
    QTimer::singleShot(0, this, [this, names] { Guarded([this, names] { DropFiles(names); }); });
}

} // namespace fw
