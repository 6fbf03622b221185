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

    QLabel* InterfaceLanguageLabel;
    QComboBox* InterfaceLanguageSelector;
    QCheckBox* PromptOnError;
    QCheckBox* UseDirectShowAudio;
    QCheckBox* UseFixedFrameRate;
    QLabel* FixedFrameRateLabel;
    QComboBox* FixedFrameRateIndicator;
};

} // namespace fw
