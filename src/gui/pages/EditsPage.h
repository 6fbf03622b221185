#pragma once
// The Edits page: the start and end marks of a cut sequence, the cut list grid with its totals,
// and the save of the edited files. It only shows what it is given; TEditsBinding joins its
// buttons to the editor session.

#include <QWidget>

#include <string>
#include <vector>

#include "app/EditorSession.h"
#include "app/SessionEvents.h"
#include "edit/CutList.h"
#include "markers/FrameControl.h"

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
    // The grid (one row per sequence in FrameStart order, the current row selected) and the
    // totals: frames that remain in TRIM mode (red), frames kept in SCENES mode (green).
    // encoded: per row what its marks have encoded again in a frame-exact cut, shown in a column
    // of their own (the counts, the frames as the cell's hint); empty when cuts are not
    // frame-exact (the column is hidden).
    void ShowCutList(const TCutList& cuts, const std::vector<TEncodedAtCut>& encoded = {});
    // The pending start and end marks.
    void ShowPendingMarks(const TPendingMarkControls& marks);

    QWidget* EditsPanel;
    QToolButton* btEditStart;      // right button: the start mark on frame 0
    QToolButton* btEditEnd;        // right button: the last frame, saved at once with a start set
    QToolButton* btSaveEdit;
    QToolButton* btCancelEdit;
    QToolButton* btDeleteEdit;
    QToolButton* btCutOrderUp;
    QToolButton* btCutOrderDown;
    QToolButton* btSaveEdits;
    QToolButton* btAddExtraAudioFiles;
    QCheckBox* CutInTimeOrder;
    QLabel* CutTypeIndicator;
    QLabel* StartFrameFlag;
    QLabel* StartFrameNumberLabel;
    QLabel* EndFrameFlag;
    QLabel* EndFrameNumberLabel;
    QLabel* CutFrames;
    QLabel* CutTime;
    QTableWidget* EditsGrid;

signals:
    void EditStartRightClicked();
    void EditEndRightClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace fw
