#pragma once
// The DVD player window: it takes the main window's place while it is open, and closing it ends
// the program. It plays a DVD volume's navigation in real time through TDvdNavigator, offers the
// remote's buttons and the mouse on the menus, writes every navigator event to its log and keeps
// the register and user operations views beside it.

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

#include "dvdplayer/DvdNavigator.h"
#include "dvdplayer/PlayerLog.h"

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
class TDvdVideoDecoder;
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
    // Plays the navigator up to ms of its own clock without waiting (for scripts and tests).
    void PlayFor(int64_t ms);

    // Maps a point of the video area to the picture's coordinates.
    QPoint PicturePoint(const QPoint& p) const;
    QRect WidgetRect(const dvd::TDvdButton& b) const;
    // Where the picture stands in the video area, at its display aspect.
    QRect PictureRect() const;
    // Pictures decoded since the window was made.
    uint64_t PicturesDecoded() const;

    const dvd::TDvdNavigator& Navigator() const { return *Nav; }
    bool GraphActive() const { return Active; }
    QString LogText() const;

    QWidget* VideoArea;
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
    TDvdUserOpsForm* UserOpsForm;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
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
    void ShowNewPicture();

    std::unique_ptr<dvd::TDvdNavigator> Nav;
    std::unique_ptr<TDvdVideoDecoder> Video;
    QImage Shown;
    uint64_t ShownSerial = 0;
    bool Active = false;
    QTimer* PlayTimer;
    QTimer* StillTimer;
    QElapsedTimer Wall;
    int64_t WallBase = 0, ClockBase = 0;
    dvd::TPlayerTitle TitleInfo;
    int StillSeconds = 0;
    int PictureHeight = 576;
    bool CompilationOpened = false;
    bool FirstActivation = true;
    bool RolledUp = false, RegistersWereShown = false, UserOpsWereShown = false, PlayingWhenRolledUp = false;
    QPoint RolledUpPos, RolledDownPos;
};

} // namespace fw
