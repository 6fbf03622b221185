#pragma once
// Options, black frame sub-page: the brightness limits and borders of the black frame search,
// and the brightness of the current frame.

#include <QWidget>

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace fw {

class TBlackFrameOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TBlackFrameOptionsPage(QWidget* parent = nullptr);

    // The three brightness fields of the current frame; "0" when there is no picture.
    void ShowCurrentFrame(int minimum, int average, int maximum);

    QSpinBox* BFOTTest;
    QSpinBox* BFOTAverage;
    QSpinBox* BFOTMaximum;
    QSpinBox* BFOTThreshold;
    QSpinBox* BFOTBorderHorizontal;
    QSpinBox* BFOTBorderVertical;
    QCheckBox* BFOTTestIPOnly;
    QToolButton* btGetBrightnessOfCurrentFrame;
    QLabel* CurrentFrameMin;
    QLabel* CurrentFrameAvg;
    QLabel* CurrentFrameMax;
};

} // namespace fw
