/*
 * Builds the options page for the black frame search and shows the brightness of a measured
 * picture. The spin boxes and the check box hold the settings themselves: Settings reads them
 * afresh at each call, and no second copy is kept. In the other direction ShowMeasurement fills
 * the value labels and grey swatches, and ShowCurrentFrame goes through it when just three figures
 * are known. Measuring is left to whoever connects btGetBrightnessOfCurrentFrame.
 */
#include "gui/options/BlackFrameOptionsPage.h"

#include <QCheckBox>
#include <QPalette>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

namespace {

// The range is set before the value, because a new QSpinBox ends at 99 and would cut a larger
// start value: BFOTMaximum starts at 100 and would become 99.
QSpinBox* MakeSpin(QWidget* parent, const char* name, const char* hint, int maximum, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    s->setRange(0, maximum);
    s->setValue(value);
    s->setFixedWidth(58);
    return s;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Figures start at "0" and are right-aligned in at least 24 pixels, so that up to three digits
// line up in the column.
QLabel* MakeValue(QWidget* parent, const char* name)
{
    auto* l = new QLabel("0", parent);
    l->setObjectName(name);
    l->setProperty(FixedTextProperty, true);
    l->setMinimumWidth(24);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TBlackFrameOptionsPage::TBlackFrameOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("BlackFrameOptionsTab");
    auto* brightness = new QGroupBox("Brightness", this);
    brightness->setObjectName("BFOTBrightnessSettings");
    // The first three limits are brightness levels from 0 to 255; the threshold is a percentage
    // and ends at 100.
    BFOTTest = MakeSpin(brightness, "BFOTTest", "Brightness below which a pixel counts as dark", 255, 30);
    BFOTAverage = MakeSpin(brightness, "BFOTAverage", "Highest average brightness of a black frame", 255, 15);
    BFOTMaximum = MakeSpin(brightness, "BFOTMaximum", "Highest brightness of any pixel of a black frame", 255, 100);
    BFOTThreshold = MakeSpin(brightness, "BFOTThreshold", "Share of bright pixels a black frame may have", 100, 35);
    auto* b = new QGridLayout(brightness);
    b->setContentsMargins(6, 2, 6, 4);
    b->setVerticalSpacing(2);
    b->addWidget(MakeLabel(brightness, "BFOTSetTestLabel", "Test"), 0, 0);
    b->addWidget(BFOTTest, 0, 1);
    b->addWidget(MakeLabel(brightness, "BFOTSetAverageLabel", "Average"), 1, 0);
    b->addWidget(BFOTAverage, 1, 1);
    b->addWidget(MakeLabel(brightness, "BFOTSetMaximumLabel", "Maximum"), 2, 0);
    b->addWidget(BFOTMaximum, 2, 1);
    b->addWidget(MakeLabel(brightness, "BFOTSetThresholdLabel", "Threshold %"), 3, 0);
    b->addWidget(BFOTThreshold, 3, 1);

    auto* borders = new QGroupBox("Borders", this);
    borders->setObjectName("BFOTBorders");
    // The limit of 49 keeps some picture to test: 49 percent taken off each of two opposite sides
    // leaves 100 - 2 * 49 = 2 percent.
    BFOTBorderHorizontal = MakeSpin(borders, "BFOTBorderHorizontal", "Left and right border left out, percent", 49, 10);
    BFOTBorderVertical = MakeSpin(borders, "BFOTBorderVertical", "Top and bottom border left out, percent", 49, 10);
    auto* r = new QGridLayout(borders);
    r->setContentsMargins(6, 2, 6, 4);
    r->setVerticalSpacing(2);
    r->addWidget(MakeLabel(borders, "BFOTBorderH", "Horizontal %"), 0, 0);
    r->addWidget(BFOTBorderHorizontal, 0, 1);
    r->addWidget(MakeLabel(borders, "BFOTBorderV", "Vertical %"), 1, 0);
    r->addWidget(BFOTBorderVertical, 1, 1);
    BFOTTestIPOnly = new QCheckBox("I- and P-Frames only", this);
    BFOTTestIPOnly->setObjectName("BFOTTestIPOnly");
    BFOTTestIPOnly->setToolTip("The search tests I- and P-frames only, which is faster");
    // Created without a parent; the page's layout takes ownership when addLayout is called at the
    // end.
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(borders);
    left->addWidget(BFOTTestIPOnly);
    left->addStretch();

    auto* current = new QGroupBox("Current Frame", this);
    current->setObjectName("BFOTCurrentFrame");
    btGetBrightnessOfCurrentFrame = MakeToolButton(current, "btGetBrightnessOfCurrentFrame",
                                                   "Measure the brightness of the current frame",
                                                   QStyle::SP_BrowserReload);
    // Stays disabled until the window that binds it enables it.
    btGetBrightnessOfCurrentFrame->setEnabled(false);
    BFOTCurrentFrameMinimum = MakeValue(current, "BFOTCurrentFrameMinimum");
    BFOTCurrentFrameAverage = MakeValue(current, "BFOTCurrentFrameAverage");
    BFOTCurrentFrameMaximum = MakeValue(current, "BFOTCurrentFrameMaximum");
    BFOTCurrentThreshold = MakeValue(current, "BFOTCurrentThreshold");
    // A plain label does not paint its own background; without this the background role chosen in
    // ShowMeasurement would not be seen.
    BFOTCurrentThreshold->setAutoFillBackground(true);
    PixelCountLabel = new QLabel(current);
    PixelCountLabel->setObjectName("PixelCountLabel");
    PixelCountLabel->setProperty(FixedTextProperty, true);
    QFont small = PixelCountLabel->font();
    small.setPixelSize(10);
    PixelCountLabel->setFont(small);
    // A swatch is an empty label that fills itself with the Window colour of its palette, which
    // ShowMeasurement sets to a grey.
    auto makeSwatch = [current](const char* name) {
        auto* swatch = new QLabel(current);
        swatch->setObjectName(name);
        swatch->setProperty(FixedTextProperty, true);
        swatch->setFixedSize(12, 12);
        swatch->setAutoFillBackground(true);
        return swatch;
    };
    PaintBox1 = makeSwatch("PaintBox1");
    PaintBox2 = makeSwatch("PaintBox2");
    PaintBox3 = makeSwatch("PaintBox3");
    // Rows run minimum, average, maximum, whereas the swatches are numbered maximum, minimum,
    // average. Hence PaintBox2 is in row 1, PaintBox3 in row 2 and PaintBox1 in row 3.
    auto* c = new QGridLayout(current);
    c->setContentsMargins(4, 2, 4, 4);
    c->setVerticalSpacing(2);
    c->setHorizontalSpacing(4);
    c->addWidget(PixelCountLabel, 0, 0, 1, 3);
    c->addWidget(MakeLabel(current, "BFOTCurrentFrameMinLabel", "Minimum"), 1, 0);
    c->addWidget(BFOTCurrentFrameMinimum, 1, 1);
    c->addWidget(PaintBox2, 1, 2);
    c->addWidget(MakeLabel(current, "BFOTCurrentFrameAvgLabel", "Average"), 2, 0);
    c->addWidget(BFOTCurrentFrameAverage, 2, 1);
    c->addWidget(PaintBox3, 2, 2);
    c->addWidget(MakeLabel(current, "BFOTCurrentFrameMaxLabel", "Maximum"), 3, 0);
    c->addWidget(BFOTCurrentFrameMaximum, 3, 1);
    c->addWidget(PaintBox1, 3, 2);
    c->addWidget(MakeLabel(current, "BFOTCurrentThresholdLabel", "Measure"), 4, 0);
    c->addWidget(BFOTCurrentThreshold, 4, 1);
    c->addWidget(btGetBrightnessOfCurrentFrame, 4, 2, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(brightness, 0, Qt::AlignTop);
    layout->addLayout(left);
    layout->addWidget(current, 0, Qt::AlignTop);
}

// Wraps the three figures in a TBrightness whose other members keep their defaults. The pixel
// count is cleared after ShowMeasurement, which has just written one, as no count came with these
// figures.
void TBlackFrameOptionsPage::ShowCurrentFrame(int minimum, int average, int maximum)
{
    TBrightness b;
    b.Minimum = minimum;
    b.Average = average;
    b.Maximum = maximum;
    ShowMeasurement(b);
    PixelCountLabel->clear();
}

void TBlackFrameOptionsPage::ShowMeasurement(const TBrightness& b)
{
    PixelCountLabel->setText(QString::fromStdString(b.PixelCountText()));
    // Entry i here belongs to swatch i below, so the two arrays must keep the same order: maximum,
    // minimum, average.
    const std::pair<QLabel*, int> values[] = {{BFOTCurrentFrameMaximum, b.Maximum},
                                              {BFOTCurrentFrameMinimum, b.Minimum},
                                              {BFOTCurrentFrameAverage, b.Average}};
    QLabel* const swatches[] = {PaintBox1, PaintBox2, PaintBox3};
    for (int i = 0; i < 3; ++i) {
        // Just the grey is clamped, since QColor takes components from 0 to 255; the label shows
        // the figure as it was given.
        const int v = std::clamp(values[i].second, 0, 255);
        values[i].first->setText(QString::number(values[i].second));
        // The palette is a copy, so the change takes effect when it is set back on the swatch.
        QPalette p = swatches[i]->palette();
        p.setColor(QPalette::Window, QColor(v, v, v));
        swatches[i]->setPalette(p);
        // Integer percentage of the 256 levels: 255 gives 256 * 100 / 256 = 100, 127 gives 50, 15
        // gives 6 and 0 gives 0.
        swatches[i]->setToolTip(QString::number((v + 1) * 100 / 256) + "%");
    }
    // A share of bright samples stands out on the window colour; none sits back on the button colour.
    BFOTCurrentThreshold->setText(QString::number(b.Share));
    BFOTCurrentThreshold->setBackgroundRole(b.Share > 0 ? QPalette::Base : QPalette::Button);
}

// Returns what the controls show at this moment, so a change made later on the page needs another
// call.
TBlackFrameSettings TBlackFrameOptionsPage::Settings() const
{
    TBlackFrameSettings s;
    s.BorderHorizontal = BFOTBorderHorizontal->value();
    s.BorderVertical = BFOTBorderVertical->value();
    s.Maximum = BFOTMaximum->value();
    s.Test = BFOTTest->value();
    s.Average = BFOTAverage->value();
    s.Threshold = BFOTThreshold->value();
    s.TestIPOnly = BFOTTestIPOnly->isChecked();
    return s;
}

} // namespace fw
