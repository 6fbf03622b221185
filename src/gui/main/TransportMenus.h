#pragma once
// The scrub bar's menu (nearest I-frame, go to frame, go to time) and the play button's speed
// menu (1x, fast forward 2x to 32x, reverse), on the right button.

#include <QObject>

class QMenu;

namespace fw {

class TMainWindow;

class TTransportMenus : public QObject {
    Q_OBJECT
public:
    explicit TTransportMenus(TMainWindow& window);

    // Runs the go-to dialog; frameMode picks the frame field, else the time field.
    void GoTo(bool frameMode);

    QMenu* TrackbarMenu;
    QMenu* PlaySpeedMenu;

private:
    TMainWindow& Window;
};

} // namespace fw
