#pragma once
// Options, subtitle sub-page: showing subtitles during playback, and the overlay's font and colour.

#include <QFont>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace fw {

class TSettings;

class TSubtitleOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TSubtitleOptionsPage(QWidget* parent = nullptr);

    // The font keys (Subtitle.FontName, FontHeight, FontColor, FontStyle, ...).
    void RestoreFont(const TSettings& settings);
    void StoreFont(TSettings& settings) const;

    QCheckBox* DispSubt;
    QToolButton* btSubtitleFont;
    QLabel* SubtitleFontSample;
    QComboBox* SubtitleColorCombo;
    QFont SubtitleFont;
    unsigned SubtitleColour = 0xFFFFFF;   // 0xBBGGRR, as stored

private:
    void ShowFont();
};

} // namespace fw
