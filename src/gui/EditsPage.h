#pragma once
// The Edits page: cut marks, the cut list and saving the edited files. The cut commands join it
// with the editing feature; until then its buttons stay disabled.

#include <QWidget>

class QCheckBox;
class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TEditsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TEditsPage(QWidget* parent = nullptr);

    // Shows "TRIM Mode" or "SCENES Mode" in the interface language.
    void ShowEditMode(bool trimMode);

    QWidget* EditsPanel;
    QToolButton* btEditStart;
    QToolButton* btEditEnd;
    QToolButton* btSaveEdit;
    QToolButton* btCancelEdit;
    QToolButton* btDeleteEdit;
    QToolButton* btCutOrderUp;
    QToolButton* btCutOrderDown;
    QToolButton* btSaveEdits;
    QToolButton* btAddExtraAudioFiles;
    QCheckBox* CutInTimeOrder;
    QLabel* CutTypeIndicator;
    QLabel* StartFrameLabel;
    QLabel* EndFrameLabel;
    QTableWidget* EditsGrid;
};

} // namespace fw
