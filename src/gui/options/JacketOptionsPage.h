#pragma once
// Options, jacket sub-page: how jacket pictures are saved, for which TV systems, and where the
// encoder program is.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace fw {

class TJacketOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TJacketOptionsPage(QWidget* parent = nullptr);

    QComboBox* JacketSaveOption;
    QCheckBox* PalAndNTSC;
    QLineEdit* TMPEGEncPath;
    QToolButton* btTMPEGEncPath;
};

} // namespace fw
