#pragma once
// Options, black frame sub-page: the brightness limits and borders of the black frame search,
// and the brightness of the current frame.

#include <QWidget>

#include "preview/BlackFrame.h"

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
    // The figures of a measured picture: pixel count, minimum, average, maximum with their grey
    // swatches, and the share of bright samples.
    void ShowMeasurement(const TBrightness& brightness);
    // The search settings as the page holds them now.
    TBlackFrameSettings Settings() const;

    // The button the window binds to the brightness measure.
    QToolButton* btGetBrightnessOfCurrentFrame;

private:
    // The other controls; from outside they are found by their object names (the field names).
    QSpinBox* BFOTTest;
    QSpinBox* BFOTAverage;
    QSpinBox* BFOTMaximum;
    QSpinBox* BFOTThreshold;
    QSpinBox* BFOTBorderHorizontal;
    QSpinBox* BFOTBorderVertical;
    QCheckBox* BFOTTestIPOnly;
    QLabel* BFOTCurrentFrameMinimum;
    QLabel* BFOTCurrentFrameAverage;
    QLabel* BFOTCurrentFrameMaximum;
    QLabel* BFOTCurrentThreshold;
    QLabel* PixelCountLabel;
    QLabel* PaintBox1;   // maximum
    QLabel* PaintBox2;   // minimum
    QLabel* PaintBox3;   // average
};

} // namespace fw
