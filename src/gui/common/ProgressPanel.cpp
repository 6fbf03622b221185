/*
 * Runs the display that covers its parent during a long operation. Setting a total brings the
 * panel up, each reported position may move the bar and is answered with whether the user asked to
 * cancel, and hiding the panel ends the run. Model holds the state these calls share, and its
 * answer decides whether a step is drawn; a one-second timer fills in the time labels. Between
 * runs the same widget can carry a plain result text, which a click takes away.
 */
#include "gui/common/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "core/IniFile.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

QProgressBar* MakeBar(QWidget* parent, const char* name, const char* colour)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("%p%"));
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(18);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #777; background: #f4f4f4; color: black; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(QLatin1String(colour)));
    return bar;
}

// Bars count in int; totals beyond that are scaled down together with their positions.
int BarValue(int64_t value, int64_t total)
{
    // A position outside 0 to total is clamped here. Larger totals map onto 0 to INT32_MAX: with a
    // total of 8,000,000,000, position 2,000,000,000 is a quarter and becomes 536,870,911.
    if (total <= INT32_MAX)
        return static_cast<int>(std::clamp<int64_t>(value, 0, total));
    return static_cast<int>(static_cast<double>(value) * INT32_MAX / static_cast<double>(total));
}

} // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("ProjectProgressPanel");
    // The panel lies over other controls, which would show through without a background of its
    // own.
    setAutoFillBackground(true);
    ProjectProgressMessage = new QLabel(this);
    ProjectProgressMessage->setObjectName("ProjectProgressMessage");
    // The caption changes during a run, so it is marked to stay out of the recorded, translatable
    // texts. The time labels below are marked for the same reason.
    ProjectProgressMessage->setProperty("fwFixedText", true);
    ProjectProgressMessage->setWordWrap(true);
    ProjectProgressBar = MakeBar(this, "ProjectProgressBar", "#32cd32");
    ProjectProgressBar2 = MakeBar(this, "ProjectProgressBar2", "#e03020");
    ProjectProgressBar2->hide();
    ProjectElapsedLabel = new QLabel(this);
    ProjectDurationLabel = new QLabel(this);
    ProjectFinishInLabel = new QLabel(this);
    for (QLabel* l : {ProjectElapsedLabel, ProjectDurationLabel, ProjectFinishInLabel}) {
        l->setProperty("fwFixedText", true);
        l->hide();
    }
    ProjectElapsedLabel->setObjectName("ProjectElapsedLabel");
    ProjectDurationLabel->setObjectName("ProjectDurationLabel");
    ProjectFinishInLabel->setObjectName("ProjectFinishInLabel");
    BePatientMessage = new QLabel("This process may take some time to complete, please be patient.", this);
    BePatientMessage->setObjectName("BePatientMessage");
    BePatientMessage->setStyleSheet(QStringLiteral("color: #d00000;"));
    BePatientMessage->setWordWrap(true);
    btCancelProgress = new QPushButton("Cancel", this);
    btCancelProgress->setObjectName("btCancelProgress");
    connect(btCancelProgress, &QPushButton::clicked, this, &TProgressPanel::RequestCancel);

    auto* times = new QHBoxLayout;
    times->addWidget(ProjectElapsedLabel);
    times->addStretch();
    times->addWidget(ProjectDurationLabel);
    times->addStretch();
    times->addWidget(ProjectFinishInLabel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BePatientMessage, 1);
    bottom->addWidget(btCancelProgress);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(ProjectProgressMessage);
    layout->addWidget(ProjectProgressBar);
    layout->addWidget(ProjectProgressBar2);
    layout->addLayout(times);
    layout->addStretch();
    layout->addLayout(bottom);

    EstimatingTimer = new QTimer(this);
    EstimatingTimer->setInterval(1000);
    connect(EstimatingTimer, &QTimer::timeout, this, &TProgressPanel::EstimatorTick);
    hide();
}

void TProgressPanel::ApplyLanguage()
{
    // Only the stored prefixes change here; a time label already on screen takes the new one at a
    // later tick.
    ElapsedText = Msg("GEN1");
    DurationText = Msg("GEN3");
    ToGoText = Msg("GEN2", MsgPlace::Progress);
}

void TProgressPanel::StopEstimator()
{
    // The flag is cleared with the timer, so a StartEstimator that follows does not start it again
    // unless the model has set the flag anew.
    Model.EstimatorRunning = false;
    EstimatingTimer->stop();
}

void TProgressPanel::StartEstimator()
{
    // Brings the timer into line with the model's flag. An active timer is left alone, because
    // starting it again restarts its interval, and steps arriving faster than once a second would
    // keep the tick from ever coming.
    if (Model.EstimatorRunning && !EstimatingTimer->isActive())
        EstimatingTimer->start();
    else if (!Model.EstimatorRunning)
        EstimatingTimer->stop();
}

void TProgressPanel::ShowProgress()
{
    StopEstimator();
    // A call during a run ends here, having only stopped the estimator, so ProgressShown(true) is
    // emitted once per run.
    if (Model.Shown)
        return;
    Model.Shown = true;
    // A cancel left from the last run must not end this one. A request made during a run survives
    // repeated calls, since they return above.
    Cancel = false;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Its enabled state is the session's CancelOperation.
    btCancelProgress->show();
    show();
    raise();
    ProjectProgressBar->show();
    BePatientMessage->show();
    emit ProgressShown(true);
    ResetProgress();
}

void TProgressPanel::ResetProgress()
{
    if (!Model.Reset(TProgressClock::now()))
        return;
    ProjectProgressBar->setValue(0);
    // Paints at once instead of waiting for the event loop, which an operation on the window's
    // thread may be holding up.
    ProjectProgressBar->repaint();
    StartEstimator();
}

void TProgressPanel::SetProgressTotal(int64_t total)
{
    StopEstimator();
    Model.SetTotal(total);
    // The maximum goes through the same scaling as the positions, so both stay in proportion.
    // ShowProgress then opens the panel if this is the first total of the run.
    ProjectProgressBar->setMaximum(BarValue(total, total));
    ShowProgress();
}

bool TProgressPanel::StepProgress(int64_t position)
{
    // The model may decline a step, and the bar then stays as it is. The cancel answer is given
    // either way, so a request is not held back by an undrawn step.
    if (Model.Step(position, TProgressClock::now())) {
        ProjectProgressBar->setValue(BarValue(position, Model.Total));
        StartEstimator();
    }
    return Cancel.load();
}

int TProgressPanel::ProgressMessage(int kind, const std::string& text)
{
    const std::string caption = ProgressCaption(kind, text);
    // Shown and logged in the same wording; the result is 0 in every case.
    ShowCaption(caption);
    if (Log)
        Log->WriteLog(caption);
    return 0;
}

void TProgressPanel::ShowCaption(const std::string& caption)
{
    ProjectProgressMessage->setText(Q(caption));
    // A caption of nothing but blanks hides the label, so it takes no room in the layout.
    ProjectProgressMessage->setVisible(!TrimText(caption).empty());
}

void TProgressPanel::HideProgress()
{
    StopEstimator();
    // Hidden one by one, because a child hidden only through its parent would come back with it,
    // and ShowResultMessage needs the panel without bars and times.
    for (QWidget* w : std::initializer_list<QWidget*>{ProjectElapsedLabel, ProjectDurationLabel, ProjectFinishInLabel,
                                                      ProjectProgressBar, ProjectProgressBar2, BePatientMessage})
        w->hide();
    hide();
    // The flags are cleared before the signal, so a slot that asks Shown() gets false. Hiding a
    // panel that was not in a run emits nothing.
    const bool wasShown = Model.Shown;
    Model.Shown = false;
    Model.ResetDone = false;
    if (wasShown)
        emit ProgressShown(false);
}

void TProgressPanel::SetRunBar(bool shown, int64_t maximum, int64_t position)
{
    ProjectProgressBar2->setVisible(shown);
    // The maximum comes before the value, since QProgressBar ignores a value outside its current
    // range.
    ProjectProgressBar2->setMaximum(BarValue(maximum, maximum));
    ProjectProgressBar2->setValue(BarValue(position, maximum));
}

void TProgressPanel::ShowResultMessage(const std::string& text, const QRect& area)
{
    // A running operation keeps the panel. Model.Shown stays false for a result text, which is
    // what lets a click close it.
    if (Model.Shown)
        return;
    // The report lies over the given area only, so the buttons around it stay within reach.
    setGeometry(area);
    ProjectProgressMessage->setText(Q(text));
    ProjectProgressMessage->show();
    btCancelProgress->hide();
    show();
    raise();
}

void TProgressPanel::mousePressEvent(QMouseEvent* event)
{
    // During a run a click must not take the display away.
    if (!Model.Shown)
        hide();
    QWidget::mousePressEvent(event);
}

void TProgressPanel::RequestCancel()
{
    // Only leaves a request; the operation learns of it from its next StepProgress or from
    // CancelRequested.
    Cancel = true;
}

void TProgressPanel::EstimatorTick()
{
    if (!Model.EstimatorRunning) {
        EstimatingTimer->stop();
        return;
    }
    const auto e = Model.Estimate(TProgressClock::now());
    auto show = [](QLabel* label, const std::string& text, int64_t ms) {
        // A time of zero or less leaves its label untouched, so each label first appears when
        // there is a value for it.
        if (ms > 0) {
            label->setText(Q(FormatEstimatorTime(text, ms)));
            label->show();
        }
    };
    show(ProjectElapsedLabel, ElapsedText, e.ElapsedMs);
    show(ProjectDurationLabel, DurationText, e.EstimateMs);
    show(ProjectFinishInLabel, ToGoText, e.RemainingMs);
}

} // namespace fw
