#pragma once
// The DVD player window: it takes the main window's place while it is open, and closing it ends
// the program. It shows what the playback engine (TDvdPlaybackEngine) plays in real time against
// the sound output's clock, hands it the remote's buttons, the keys and the mouse on the menus,
// writes its log lines and keeps the register and user operations views beside it. Every rule
// (what is enabled, what the status says, which picture is shown) is the engine's.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvdplayer/DvdPlaybackEngine.h"
#include "gui/common/WidgetTexts.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace fw {

class TDvdRegisterForm;
class TDvdAudioOutput;
class TDvdUserOpsForm;
class TDvdTraceForm;
class TUserPrompt;
class TWindowOutput;

class TDvdPlayerWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdPlayerWindow(QWidget* parent = nullptr);
    ~TDvdPlayerWindow() override;

    // Opens the volume whose VIDEO_TS.IFO (or folder) is path and starts it; false, with a
    // message box and a log line, when it cannot be opened.
    bool OpenDVDVolume(const QString& path);
    // The newest compilation of the authoring application: PathOut of its settings file, plus
    // VIDEO_TS/VIDEO_TS.IFO; empty when there is none.
    static QString NewestCompilation();
    // Plays the navigator up to ms of its own clock without waiting (for scripts and tests); what
    // came due is shown at once.
    void PlayFor(int64_t ms);

    // Maps a point of the video area to the picture's coordinates.
    QPoint PicturePoint(const QPoint& p) const;
    QRect WidgetRect(const dvd::TDvdButton& b) const;
    // Where the picture stands in the video area, at its display aspect.
    QRect PictureRect() const;
    // Pictures decoded since the volume was opened.
    uint64_t PicturesDecoded() const { return Engine.PicturesDecoded(); }
    using TPacing = dvd::TPlayerPacing;
    const TPacing& Pacing() const { return Engine.Pacing(); }
    // The picture as shown (before scaling to the video area): the video with its sub-picture and
    // the selected button's highlight. It shares the engine's pixels.
    const QImage& ShownPicture() const { return Shown; }
    const TDvdAudioOutput& AudioOutput() const { return *Audio; }

    const dvd::TDvdPlaybackEngine& PlaybackEngine() const { return Engine; }
    const dvd::TDvdNavigator& Navigator() const { return Engine.Navigator(); }
    // A volume is open and its navigator running.
    bool VolumeOpen() const { return Engine.VolumeOpen(); }
    QString LogText() const;

    // Message boxes and the open dialog go through prompt (the window's own by default).
    void SetPrompt(TUserPrompt* prompt);
    // The main window's AutoPlay and AcceptMouse boxes, which keep the settings: the player's
    // boxes follow them whenever its texts are restored and hand each click on to them.
    void LinkOptions(QCheckBox* autoPlay, QCheckBox* acceptMouse);
    // Takes the player's log lines (time stamps included) into the main log and saves it.
    std::function<void(const std::vector<std::string>& lines)> SaveLogLines;
    // An error nobody handled while the player is shown: a log line of its own, no box.
    void ReportUnexpectedError(const std::string& message);

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The controls, found from outside by their object names (given where the name differs from
    // the field).
    QWidget* VideoArea;   // "VideoWindow"
    QLabel* StatusLabel;
    QLabel* TimeCodePanel;
    QProgressBar* PlayMeter;
    QToolButton* btCaptionClose;
    QToolButton* btRollUpRollDown;
    QToolButton *btDVDPause, *btDVDPlay, *btDVDStop, *btDVDPreviousChapter, *btDVDNextChapter;
    QToolButton *btDVDMenu, *btReturnFromSubMenu;
    QToolButton *btDVDCursorLeft, *btDVDCursorUp, *btDVDCursorActivate, *btDVDCursorDown, *btDVDCursorRight;
    QTabWidget* DVDPageControl;
    QToolButton* btOpenDVD;
    QToolButton* btOpenCompilation;
    QToolButton* btShowRegisters;
    QToolButton* btShowUserOps;
    QToolButton* btShowTrace;
    QToolButton* btExit;
    QToolButton* btDVDNumber[10];
    QToolButton *btDVDM, *btDVDR;
    QLineEdit* DVDPath;
    QCheckBox* DVDAutoPlay;
    QCheckBox* DVDAcceptMouse;
    QPlainTextEdit* LogEdit;
    QMenu* DVDMenus;
    TDvdRegisterForm* RegisterForm;
    TDvdUserOpsForm* UserOpsForm;   // "UOPSForm"
    TDvdTraceForm* TraceForm;

    QToolButton* btSaveLogFile;

    // The captions and hints of the player from the current language file's "DVDPlayer" texts.
    void ApplyTexts();
    void BuildTransportRow(QLayout* row);
    QWidget* BuildDvdPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildLogPage();
    void WriteDVDLog(const std::string& line);
    void WriteLogHeader();
    void OnEngineEvent(const dvd::TPlayerEvent& e);
    void ShowRemote();
    void ShowPicture();
    // Runs f, handing what it throws to the player's log.
    template <class F> void Guarded(F f);
    void Press(QToolButton* b);
    void Remote(dvd::TRemoteKey key);
    void OpenVolume(const QString& path, bool compilation);
    void RollUpDown();
    void PaintVideo(QPainter& p);
    // The picture's size in pixels (a PAL frame before the first picture).
    std::pair<int, int> PictureSize() const;

    TDvdAudioOutput* Audio;
    std::unique_ptr<TWindowOutput> Output;
    dvd::TDvdPlaybackEngine Engine;
    std::unique_ptr<TUserPrompt> OwnPrompt;
    TUserPrompt* Prompt;
    QImage Shown;
    struct TMenuAction {
        QAction* Action;
        bool dvd::TRemoteStates::*Enabled;
        QString Builtin;
    };
    std::vector<TMenuAction> MenuActions;
    TWidgetTexts Texts;
    QString OpenDialogTitle = QStringLiteral("Open DVD Volume");
    QTimer* PlayTimer;
    QCheckBox* MainAutoPlay = nullptr;
    QCheckBox* MainAcceptMouse = nullptr;
    bool FirstActivation = true;
    bool RolledUp = false, RegistersWereShown = false, UserOpsWereShown = false, TraceWasShown = false, PlayingWhenRolledUp = false;
    QPoint RolledUpPos, RolledDownPos;
};

} // namespace fw
