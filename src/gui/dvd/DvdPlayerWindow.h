#pragma once
// The DVD player window: it takes the main window's place while it is open, and closing it ends
// the program. It plays a DVD volume's navigation in real time through TDvdNavigator, offers the
// remote's buttons and the mouse on the menus, writes every navigator event to its log and keeps
// the register and user operations views beside it.

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>

#include "dvdplayer/DvdNavigator.h"
#include "dvdplayer/PlayerLog.h"
#include "dvdplayer/DvdSpuDecoder.h"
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
class TDvdStreamDecoder;
class TDvdUserOpsForm;

class TDvdPlayerWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdPlayerWindow(QWidget* parent = nullptr);
    ~TDvdPlayerWindow() override;

    // Opens the volume whose VIDEO_TS.IFO (or folder) is path and starts it; false with a log line
    // when it cannot be opened.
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
    uint64_t PicturesDecoded() const;
    // Presentation while playing in real time since the volume was opened: pictures shown, shown
    // a frame or more after their time, and dropped unseen because a later one was already due.
    struct TPacing {
        uint64_t Shown = 0, Late = 0, Skipped = 0;
        int64_t FirstPictureMs = -1;   // from opening to the first picture shown
    };
    const TPacing& Pacing() const { return Paced; }
    // The picture as shown (before scaling to the video area): the video with its sub-picture and
    // the selected button's highlight.
    const QImage& ShownPicture() const { return Shown; }
    const TDvdAudioOutput& AudioOutput() const { return *Audio; }

    const dvd::TDvdNavigator& Navigator() const { return *Nav; }
    // A volume is open and its navigator running.
    bool VolumeOpen() const { return Active; }
    QString LogText() const;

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

    // The captions and hints of the player from the current language file's "DVDPlayer" texts.
    void ApplyTexts();
    void BuildTransportRow(QLayout* row);
    QWidget* BuildDvdPage();
    QWidget* BuildOptionsPage();
    void WriteDVDLog(const std::string& line);
    void OnEvent(const dvd::TDvdEvent& e);
    void Tick();
    void StepTo(int64_t clockMs);
    void UpdateControls();
    void Press(QToolButton* b);
    void Remote(bool done);
    void RollUpDown();
    void PaintVideo(QPainter& p);
    void ConnectNavigator();
    // Shows what has come due at clockMs of the navigator's clock; paced counts late and skipped
    // pictures.
    void Present(int64_t clockMs, bool paced);
    // Shows the navigator's events that came due at clockMs.
    void RunPendingEvents(int64_t clockMs);
    // Draws the current sub-picture and highlight over the current picture.
    void Compose();
    // The selected button in its activated colours, until the buttons change.
    void ShowActivated();
    // The decoder follows the navigator's audio and sub-picture streams.
    void FollowStreams();
    // The clock pictures are paced against: the sound output's position while it runs.
    int64_t WallMs() const;

    std::unique_ptr<dvd::TDvdNavigator> Nav;
    std::unique_ptr<TDvdStreamDecoder> Decoder;
    TDvdAudioOutput* Audio;
    QImage Picture, Shown;
    double ShownAspect = 4.0 / 3.0;
    TSpuImage SubPicture;
    bool Activated = false;
    TPacing Paced;
    struct TMenuAction {
        QAction* Action;
        dvd::TUopMask Bit;   // the user operation that disables it
        QString Builtin;
    };
    std::vector<TMenuAction> MenuActions;
    TWidgetTexts Texts;
    QString OpenDialogTitle = QStringLiteral("Open DVD Volume");
    bool Stepping = false, Halted = false;
    std::deque<std::pair<int64_t, dvd::TDvdEvent>> PendingEvents;   // with their time on the clock
    QElapsedTimer Opened;
    bool Active = false;
    QTimer* PlayTimer;
    QTimer* StillTimer;
    QElapsedTimer Wall;
    int64_t WallBase = 0, ClockBase = 0;
    int64_t PlayedMs = 0;   // the navigator's clock as far as it has been presented
    dvd::TPlayerTitle TitleInfo;
    int StillSeconds = 0;
    int PictureHeight = 576;
    bool CompilationOpened = false;
    bool FirstActivation = true;
    bool RolledUp = false, RegistersWereShown = false, UserOpsWereShown = false, PlayingWhenRolledUp = false;
    QPoint RolledUpPos, RolledDownPos;
};

} // namespace fw
