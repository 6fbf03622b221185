#pragma once
// The Video Transcoder dialog: shown when an MPEG-1 video is opened. It shows the source's
// picture size, frame rate, aspect ratio and bit rate (a rate or aspect the conversion cannot take
// as it stands in red), and lets the user choose the MPEG-2 picture size, bit rate, advanced
// settings (the encoder opens its own window) and the file to write.

#include <QDialog>
#include <QString>

#include "gui/common/WidgetTexts.h"
#include "pictures/VideoTranscode.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace fw {

class TVideoTranscoderDialog final : public QDialog, public TTranscoderDialog {
    Q_OBJECT
public:
    explicit TVideoTranscoderDialog(QWidget* parent = nullptr);

    // Fills the dialog from form and shows it modally; on Transcode choice holds the user's
    // choices and the result is true.
    bool Execute(const TTranscoderForm& form, TTranscodeChoice& choice) override;
    // Fills the controls without showing the dialog.
    void Fill(const TTranscoderForm& form);
    // The choices the controls hold now.
    TTranscodeChoice Choice() const;
    // The texts of section "VideoTranscoder" of the current language file (of section "Language"
    // for a key it lacks, where older files kept them); Execute applies them before it shows.
    void ApplyTexts();

private:
    // The controls; from outside they are found by their object names (the field names).
    QGroupBox* Mpeg1Panel;
    QLabel* Mpeg1FileName;
    QLabel* Mpeg1FrameWidth;      // "352 x 288"
    QLabel* Mpeg1FrameRate;
    QLabel* Mpeg1AspectRatio;
    QLabel* Mpeg1Bitrate;
    QGroupBox* Mpeg2Panel;
    QComboBox* Mpeg2FrameSize;
    QLabel* Mpeg2AspectRatioLabel;   // the target aspect ratio
    QSpinBox* Mpeg2Bitrate;
    QCheckBox* Mpeg2AdvancedSettings;
    QLineEdit* Mpeg2SaveName;
    QToolButton* btMpeg2SaveAs;
    QPushButton* btnTranscode;
    QPushButton* btnCancel;

    TWidgetTexts Texts;
    QString SaveDialogTitle, SaveDialogFilter;

    void ChooseSaveName();
    void Mark(QLabel* value, bool accepted);
};

} // namespace fw
