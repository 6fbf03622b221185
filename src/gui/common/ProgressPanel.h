#pragma once
// The progress display of long operations, laid over the Project page: the step's caption, the
// bars, the elapsed / duration / to-go estimate, and a cancel button. Its operations run on the
// window's thread; jobs on a worker thread reach it through TJobProgress.

#include <QWidget>
#include <atomic>

#include "app/ProgressModel.h"
#include "core/Outside.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace fw {

class TProgressPanel final : public QWidget, public TProgress {
    Q_OBJECT
public:
    explicit TProgressPanel(QWidget* parent = nullptr);

    void ShowProgress() override;
    void ResetProgress() override;
    void SetProgressTotal(int64_t total) override;
    // Answers true once the user asked to cancel.
    bool StepProgress(int64_t position) override;
    int ProgressMessage(int kind, const std::string& text) override;
    // The caption alone, not written to the log.
    void ShowCaption(const std::string& caption);
    void HideProgress() override;

    // The second bar of runs over several files.
    void SetRunBar(bool shown, int64_t maximum, int64_t position);
    // Shows only text over the page once a run is over; a click on the panel takes it away.
    void ShowResultMessage(const std::string& text, const QRect& area);
    // The three time labels in the interface language.
    void ApplyLanguage();

    bool Shown() const { return Model.Shown; }
    bool CancelRequested() const { return Cancel.load(); }
    void RequestCancel();

    // The log the captions are written to (may be null).
    TLog* Log = nullptr;

    // The button the window binds to the session's cancel.
    QPushButton* btCancelProgress;

signals:
    // The display came up or went away: the window locks or frees its command buttons.
    void ProgressShown(bool shown);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The other controls; from outside they are found by their object names (the field names).
    QLabel* ProjectProgressMessage;
    QProgressBar* ProjectProgressBar;
    QProgressBar* ProjectProgressBar2;
    QLabel* ProjectElapsedLabel;
    QLabel* ProjectDurationLabel;
    QLabel* ProjectFinishInLabel;
    QLabel* BePatientMessage;

    void EstimatorTick();
    void StopEstimator();
    void StartEstimator();

    TProgressModel Model;
    QTimer* EstimatingTimer;
    std::atomic<bool> Cancel{false};
    std::string ElapsedText = "Elapsed:", DurationText = "Duration:", ToGoText = "To go:";
};

} // namespace fw
