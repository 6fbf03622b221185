/*
 * Builds the two right-button menus of the main window and runs the go-to dialog. Menu entries act
 * on the window's session, which is looked up when an entry is triggered and not when the menu is
 * built. Both menus open only while the session's command states allow the matching command, and
 * GoTo checks that state again for itself.
 */
#include "gui/main/TransportMenus.h"

#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include "app/EditorSession.h"
#include "gui/dialogs/FrameOrTimeForm.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ScrubBar.h"
#include "gui/main/TransportRow.h"
#include "stream/TimeCode.h"

namespace fw {

// The window's TrackBar and MainButtonPanel must exist before this runs, as the menus become their
// children and their context menu signals are connected here. The object itself belongs to the
// window.
TTransportMenus::TTransportMenus(TMainWindow& window) : QObject(&window), Window(window)
{
    TrackbarMenu = new QMenu(Window.TrackBar);
    TrackbarMenu->setObjectName("TrackbarMenu");
    QAction* nearest = TrackbarMenu->addAction("Go to nearest I-Frame");
    nearest->setObjectName("mnuGotoNearestIFrame");
    connect(nearest, &QAction::triggered, this, [this] { Window.Session->GoToNearestIFrame(); });
    QAction* frame = TrackbarMenu->addAction("Go to Frame ...");
    // GoTo finds this action and mnuGotoTime by object name to read their captions, so the names
    // must stay the same in both places.
    frame->setObjectName("mnuGotoFrame");
    connect(frame, &QAction::triggered, this, [this] { GoTo(true); });
    QAction* time = TrackbarMenu->addAction("Go to Time ...");
    time->setObjectName("mnuGotoTime");
    connect(time, &QAction::triggered, this, [this] { GoTo(false); });
    Window.TrackBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the widget's own coordinates, while popup wants screen
    // coordinates.
    connect(Window.TrackBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (Window.Session->CommandStates().Enabled(TCommandId::GoToFrame))
            TrackbarMenu->popup(Window.TrackBar->mapToGlobal(p));
    });

    PlaySpeedMenu = new QMenu(Window.MainButtonPanel->btPlay);
    PlaySpeedMenu->setObjectName("PlaySpeedMenu");
    QAction* normal = PlaySpeedMenu->addAction("1x");
    connect(normal, &QAction::triggered, this, [this] { Window.Session->Play(); });
    for (int speed : {2, 4, 8, 16, 32}) {
        QAction* a = PlaySpeedMenu->addAction(QString("%1x").arg(speed));
        connect(a, &QAction::triggered, this, [this, speed] { Window.Session->FastPlay(speed); });
    }
    QAction* reverse = PlaySpeedMenu->addAction("<");
    connect(reverse, &QAction::triggered, this, [this] { Window.Session->ReversePlay(); });
    QToolButton* play = Window.MainButtonPanel->btPlay;
    play->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(play, &QWidget::customContextMenuRequested, this, [this, play](const QPoint& p) {
        if (Window.Session->CommandStates().Enabled(TCommandId::Play))
            PlaySpeedMenu->popup(play->mapToGlobal(p));
    });
}

// Being public, this can be called without the menu, so it tests the command state before it
// touches the position.
void TTransportMenus::GoTo(bool frameMode)
{
    TEditorSession& s = *Window.Session;
    if (!s.CommandStates().Enabled(TCommandId::GoToFrame))
        return;
    const TTimeCode tc = FramesToTimeCode(s.CurrentFrame(), s.Rates().FrameRate);
    // The dialog's caption is the menu item's, in the interface language.
    const QString caption = TrackbarMenu->findChild<QAction*>(frameMode ? "mnuGotoFrame" : "mnuGotoTime")->text();
    // Frame numbers are 64-bit in the session but int in the dialog; larger ones are capped at
    // INT32_MAX so that the cast cannot wrap to a negative number. The current frame and its time
    // code prefill the fields.
    TFrameOrTimeForm form(&Window, caption, frameMode ? TFrameOrTimeForm::TMode::Frame : TFrameOrTimeForm::TMode::Time,
                          static_cast<int>(std::min<int64_t>(s.LastFrame(), INT32_MAX)),
                          static_cast<int>(std::min<int64_t>(s.CurrentFrame(), INT32_MAX)), tc.Hours, tc.Minutes,
                          tc.Seconds);
    if (form.exec() != QDialog::Accepted)
        return;
    if (frameMode) {
        s.SetTimelinePosition(form.FrameValue());
        return;
    }
    int h = 0, m = 0, sec = 0;
    // A time beyond the material, or no time at all, is ignored.
    if (form.TimeValue(h, m, sec)) {
        const int64_t f = s.FrameOfTime(h, m, sec);
        if (f >= 0)
            s.SetTimelinePosition(f);
    }
}

} // namespace fw
