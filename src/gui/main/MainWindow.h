#pragma once
// The main window: the whole editor in one fixed-size window with its own caption row, the video
// area, the status panels, the scrub bar, the transport row and the pages. It binds to the editor
// session: it calls the session's commands, shows its state and repaints on its events. Long
// operations run on the session's worker thread; their events arrive here through queued calls.

#include <QPoint>
#include <QPointer>
#include <functional>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/EditorSession.h"
#include "app/OwnerThread.h"
#include "app/SessionEvents.h"
#include "app/Settings.h"
#include "gui/common/Controls.h"
#include "gui/common/WidgetTexts.h"

class QLabel;
class QProgressBar;
class QSlider;
class QTabWidget;
class QToolButton;

namespace fw {

class TAboutPage;
class TCaptionBar;
class TChapterPage;
class TDisplayArea;
class TDvdPlayerWindow;
class TEditsPage;
class TJacketPage;
class TLogPage;
class TOptionsPage;
class TProjectPage;
class TScrubBar;
class TQtPrompt;
class TStatusPanels;
class TSubtitlePage;
class TTransportRow;
class TVideoTranscoderDialog;
class TDecoderApi;

// Where the program finds its files and decoder, chosen at start-up.
struct TProgramSetup {
    std::string DataFolder;       // settings file and language files
    std::string SettingsFile;
    TDecoderApi* Decoder = nullptr;   // must outlive the window; may be unavailable
};

class TMainWindow final : public QWidget, private TSessionObserver, private TOwnerThread, private TDelayedTasks {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 496;
    static constexpr int ClientHeight = 550;
    static constexpr int VideoHeight = 279;
    static constexpr int RolledUpWidth = 252;

    explicit TMainWindow(const TProgramSetup& setup, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // --- Commands (start-up, the screenshot tour and tests) ------------------------------------
    // Runs once, at the first activation: settings, language, decoder check, log header.
    // False when the program must end (no decoder).
    bool FirstActivation();
    // Every page tab and options tab in sight, in any interface language.
    void FitPageTabs();
    void RollUpRollDown();
    // Centres the window on available (a screen's available area), its caption kept on it.
    void PlaceOnScreen(const QRect& available);
    // Files dropped on the window: full local paths in the order given.
    void DropFiles(const std::vector<std::string>& names);
    // Logs an error nobody handled and reports it (the first by a box and the log's save dialog,
    // later ones by saving the log to the known file without asking).
    void HandleUnexpectedError(const std::string& message);
    // The closing question; true when the window may close.
    bool CloseQuery();
    // The texts of every translatable control (for the language files).
    const TWidgetTexts& Texts() const { return WidgetTexts; }
    // A prompt the tests script; the window's own when null.
    void SetPrompt(TUserPrompt* prompt);
    // The prompt in use, through the relay that keeps the file dialogs' folders.
    TUserPrompt& Prompt() const { return *PromptRelay; }

    // --- State -------------------------------------------------------------------------------
private:
    // The session plays through it; made before the session and gone after it.
    std::unique_ptr<class TWindowAudioPlayer> AudioOut;

public:
    std::unique_ptr<TEditorSession> Session;
    TSettings Settings;
    bool RolledUp = false;
    bool RolledUpForOutsideWindow = false;   // rolled up by OperationStarted, down again at its end
    int ShownPage = 0;   // the page in sight, for a change of page that is refused

signals:
    // An opening finished; opened tells whether a video or audio is open (tests and the
    // screenshot script wait for it).
    void OpeningFinished(bool opened);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // The window's own parts, made with the window and gone before it, reach its controls;
    // everything else (the tests, the screenshot tour) finds them by their object names.
    friend class TEditsBinding;
    friend class THoverThumbnail;
    friend class TKeyHandler;
    friend class TPositionDisplay;
    friend class TPreviewTools;
    friend class TTransportMenus;

    std::unique_ptr<class TPlaybackDriver> Playback;
    // The editing commands (Edits page, DeMux, "Sanity" check); a child, gone before the session.
    class TEditsBinding* Editing = nullptr;
    std::unique_ptr<class TMarkerPages> MarkerBinding;   // the Chapters and Subtitles pages
    // The controls bound to the session's command table; the keys run commands through it.
    class TCommandBindings* Commands = nullptr;
    int ExceptionCount = 0;
    QPointer<TDvdPlayerWindow> Player;   // while the DVD player is open
    bool FirstActivationDone = false;
    std::string DataFolder;
    std::string SettingsFile;

    // --- Controls, found from outside by object name (given where it differs from the field) --
    TCaptionBar* Caption;   // "CaptionBar"
    QWidget* Client;        // "ClientArea"
    QLabel* Logo;
    QWidget* VideoPanel;
    TDisplayArea* DisplayArea;
    TStatusPanels* MainStatusPanel;
    TScrubBar* TrackBar;
    TCaptionedBar* FrameProgress;
    TTransportRow* MainButtonPanel;
    QTabWidget* PageControl;
    TProjectPage* ProjectTab;
    TChapterPage* ChapterTab;
    TSubtitlePage* SubtitleTab;
    TEditsPage* EditsTab;
    TJacketPage* JacketTab;
    TLogPage* LogTab;
    TOptionsPage* PreferencesTab;
    TVideoTranscoderDialog* TranscoderDialog;   // "VideoTranscoder"; asked when an MPEG-1 video is opened
    class TPreviewTools* Tools = nullptr;   // black frame search and capture
    class THoverThumbnail* ScrubPreview = nullptr;   // the scrub bar's hover preview
    // Where the session's pictures go: the video area, and the large preview while it is open.
    std::unique_ptr<class TPictureFan> Screens;
    class TLargePreview* LargePreview = nullptr;   // "LargePreview", a window of its own

    void ApplyLanguage();
    void RestoreSettings();
    bool SaveSettings();
    void btOpenAudioVideoClick();
    // The Open command with a file chosen (in the dialog or the recent videos); confirmed: its
    // questions about unsaved work were asked before the choice.
    void OpenChosenVideo(const std::string& name, bool confirmed);
    // MainWindowRecent.cpp: the recent projects and videos on the drop-downs of the two open
    // buttons (also their right click and the menu key), kept in the settings.
    void BindRecentFiles();
    void FillRecentMenu(class QMenu& menu, bool projects);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The open video and project become the most recent ones.
    void NoteRecentFiles();
    void btOpenAudioClick();

    void BuildLayout();
    void ConnectCommands();
    // The Jacket page and the encoder program option joined to the session.
    void BindJacket();
    void PageChanged(int index);
    void OptionsPageChanged(int index);
    void ShowLogo(bool logo);
    // The caption's DVD player button as the session offers it.
    void ShowDvdPlayerButton();
    void SetCaptionText(const std::string& caption);
    void LanguageSelected(int index);
    void ShowResult(const TCommandResult& result);
    void ShowParameters();
    std::string LanguageFile(const std::string& name) const;
    template <class F> void Guarded(F f);
    // The caption after the first activation and while no file is open.
    static std::string FixedCaption();

    // The session's events.
    void Post(std::function<void()> task) override;
    // A single-shot timer: the session's delayed writes of the recovery copy.
    void After(int milliseconds, std::function<void()> task) override;
    void FilesOpened() override;
    void NewProjectStarted() override;
    void FilesClosed() override;
    void FrameShown(int64_t frame, int64_t timelinePosition) override;
    void OperationStarted(const TOperationProgress& progress) override;
    void OperationProgressed(const TOperationProgress& progress) override;
    void OperationFinished(const TOperationOutcome& outcome) override;
    void MessageShown(const TSessionMessage& message) override;
    void CommandStatesChanged(const TCommandStates& states) override;

    TWidgetTexts WidgetTexts;
    std::unique_ptr<TQtPrompt> OwnPrompt;
    TUserPrompt* ActivePrompt = nullptr;
    TDecoderApi* Decoder = nullptr;
    std::unique_ptr<TUserPrompt> PromptRelay;   // hands the session's questions to ActivePrompt
    std::string ProgressCaptionShown;
    int64_t ProgressTotalShown = -1;
    std::string CaptionText;
    std::string CaptionBeforeRollUp;
    QPoint RolledUpPosition{-1, -1};
    QPoint RolledDownPosition;
};

} // namespace fw
