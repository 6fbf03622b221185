#pragma once
// Options, subtitle sub-page: showing subtitles during playback, and the overlay's font and colour.

#include <QFont>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace fw {

class TLanguageTexts;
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
    // The colour of the text over the picture: "Custom..." (a colour dialog), the standard colours
    // by name and the desktop's system colours.
    QComboBox* SubtitleColorCombo;
    QFont SubtitleFont;
    unsigned SubtitleColour = 0xFFFFFF;   // 0xBBGGRR, as stored
    unsigned CustomColour = 0xFFFFFF;     // the custom entry's colour

    // The colour names of the list from the language's colour name map ("clRed=Red" entries).
    void ApplyColourNames(const TLanguageTexts& lang);
    // Shows bgr in the list: its standard colour's entry, else the custom entry holding it.
    void ShowColour(unsigned bgr);

signals:
    // The user chose another colour.
    void ColourChanged();

private:
    void ShowFont();
    unsigned ColourOfItem(int index) const;
    void TakeColour(unsigned bgr);
};

} // namespace fw
