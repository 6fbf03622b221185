#pragma once
// Options, general sub-page: the interface language, error prompts, the audio engine and the
// fixed frame rate.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace fw {

class TGeneralOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TGeneralOptionsPage(QWidget* parent = nullptr);

    // The controls the window binds.
    QComboBox* InterfaceLanguageSelector;
    QCheckBox* PromptOnError;
    QCheckBox* UseDirectShowAudio;

private:
    // The other controls; from outside they are found by their object names ("FixedFrameRateIndicatorLabel"
    // for the label of the rate).
    QLabel* InterfaceLanguageLabel;
    QCheckBox* UseFixedFrameRate;
    QLabel* FixedFrameRateLabel;
    QComboBox* FixedFrameRateIndicator;
};

} // namespace fw
