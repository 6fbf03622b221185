#pragma once
// The Project page: project and file commands, the GOP length display, the stream parameters
// grid, and the progress display laid over the page during long operations.

#include <QWidget>

#include "stream/ProjectParameters.h"

class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TProgressPanel;

class TProjectPage final : public QWidget {
    Q_OBJECT
public:
    explicit TProjectPage(QWidget* parent = nullptr);

    // Writes the labels and values of the 25 rows.
    void ShowParameters(const TProjectParameterRows& labels, const TProjectParameterRows& values);

    QWidget* ProjectButtonPanel;
    QToolButton* btNewProject;
    QToolButton* btOpenProject;
    QToolButton* btSaveProject;
    QToolButton* btOpenAudioVideo;
    QToolButton* btOpenAudio;
    QToolButton* btDeMux;
    QToolButton* btCheckForCompliance;
    QToolButton* btAuthorDVD;
    QToolButton* btExit;
    QLabel* GOPLengthLabel;
    QLabel* LCDGOPLength;
    // The GOP length display with its label.
    void ShowGopLength(bool shown);
    QTableWidget* ProjectParametersGrid;
    TProgressPanel* ProjectProgressPanel;

protected:
    void resizeEvent(QResizeEvent*) override;
};

} // namespace fw
