#pragma once
// The go-to dialog: a frame number (0 to the last frame) or a time code h:mm:ss.

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace fw {

class TFrameOrTimeForm : public QDialog {
    Q_OBJECT
public:
    enum class TMode { Frame, Time };
    // caption: the menu item's caption. The frame field starts at currentFrame, the time field
    // at hours:minutes:seconds.
    TFrameOrTimeForm(QWidget* parent, const QString& caption, TMode mode, int lastFrame, int currentFrame,
                     int hours, int minutes, int seconds);

    int FrameValue() const;
    // The time entered; false when the text is not a time.
    bool TimeValue(int& hours, int& minutes, int& seconds) const;

    QLabel* PromptLabel;
    QSpinBox* FrameEdit;
    QLineEdit* TimeEdit;
};

} // namespace fw
