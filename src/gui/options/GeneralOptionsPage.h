#pragma once
// Options, general sub-page: the interface language, error prompts, the audio engine and the
// fixed frame rate.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace fw {
class TRadioGroup;
}

namespace fw {

class TGeneralOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TGeneralOptionsPage(QWidget* parent = nullptr);

    // The controls the window binds.
    QComboBox* InterfaceLanguageSelector;
    QCheckBox* PromptOnError;
    QCheckBox* UseDirectShowAudio;
    // The fixed frame rate: the check box and the radio group of the five rates (items 0..4:
    // 23.976, 24, 25, 29.97, 30), offered while the box is ticked.
    QCheckBox* UseFixedFrameRate;
    TRadioGroup* FixedFrameRateIndicator;

private:
    // The other controls; from outside they are found by their object names.
    QLabel* InterfaceLanguageLabel;
};

} // namespace fw
