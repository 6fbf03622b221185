#pragma once
// Options, edit sub-page: the edit mode, where cuts may lie, and what happens after saving.

#include <QWidget>

class QCheckBox;

namespace fw {

class TEditOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TEditOptionsPage(QWidget* parent = nullptr);

    QCheckBox* EditInTrimMode;
    QCheckBox* CutOnIFramesOnly;
    QCheckBox* CutExactFrames;
    QCheckBox* OpenPostEdit;
    QCheckBox* OpenGOPForceEdit;
    QCheckBox* ShowExtraAudioButton;   // stored as btAddExtraAudioFiles.Visible
};

} // namespace fw
