#include "gui/options/SubtitleOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "app/Settings.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

namespace {

// The colours offered, as stored (0xBBGGRR).
const unsigned Colours[] = {0xFFFFFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0x0000FF, 0x000000};

QColor ToQColor(unsigned bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

TSubtitleOptionsPage::TSubtitleOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("SubtitleOptionsTab");
    DispSubt = new QCheckBox("Show subtitles during playback", this);
    DispSubt->setObjectName("DispSubt");
    DispSubt->setToolTip("If checked, available subtitles (Language 1) will be displayed during playback");
    DispSubt->setChecked(true);
    auto* fontLabel = new QLabel("Subtitle Font", this);
    fontLabel->setObjectName("SubtitleFontLabel");
    btSubtitleFont = new QToolButton(this);
    btSubtitleFont->setObjectName("btSubtitleFont");
    btSubtitleFont->setText("...");
    btSubtitleFont->setProperty(FixedTextProperty, true);
    btSubtitleFont->setToolTip("Choose the font of the subtitles");
    SubtitleFontSample = new QLabel(this);
    SubtitleFontSample->setObjectName("SubtitleFontSample");
    SubtitleFontSample->setProperty(FixedTextProperty, true);
    SubtitleFontSample->setFixedHeight(34);
    SubtitleFontSample->setMinimumWidth(200);
    auto* colourLabel = new QLabel("Subtitle Colour", this);
    colourLabel->setObjectName("SubtitleColorLabel");
    SubtitleColorCombo = new QComboBox(this);
    SubtitleColorCombo->setObjectName("SubtitleColorCombo");
    SubtitleColorCombo->setProperty(TranslateItemsProperty, true);
    // As wide as its longest colour name in the interface language.
    SubtitleColorCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SubtitleColorCombo->addItems({"White", "Yellow", "Green", "Cyan", "Red", "Black"});
    SubtitleFont = QFont(QStringLiteral("Arial"));
    SubtitleFont.setPixelSize(19);
    connect(btSubtitleFont, &QToolButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, SubtitleFont, this);
        if (ok) {
            SubtitleFont = f;
            ShowFont();
        }
    });
    connect(SubtitleColorCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < static_cast<int>(std::size(Colours))) {
            SubtitleColour = Colours[i];
            ShowFont();
        }
    });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(DispSubt, 0, 0, 1, 3);
    grid->addWidget(fontLabel, 1, 0);
    grid->addWidget(btSubtitleFont, 1, 1);
    grid->addWidget(SubtitleFontSample, 1, 2);
    grid->addWidget(colourLabel, 2, 0);
    grid->addWidget(SubtitleColorCombo, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    ShowFont();
}

void TSubtitleOptionsPage::ShowFont()
{
    QFont shown = SubtitleFont;
    shown.setPixelSize(std::min(shown.pixelSize() > 0 ? shown.pixelSize() : 19, 24));
    SubtitleFontSample->setFont(shown);
    SubtitleFontSample->setText(QStringLiteral("%1, %2").arg(SubtitleFont.family()).arg(
        SubtitleFont.pixelSize() > 0 ? SubtitleFont.pixelSize() : SubtitleFont.pointSize()));
    SubtitleFontSample->setStyleSheet(
        QStringLiteral("QLabel { background: #404040; color: %1; padding-left: 4px; }").arg(ToQColor(SubtitleColour).name()));
}

void TSubtitleOptionsPage::RestoreFont(const TSettings& settings)
{
    SubtitleFont.setFamily(Q(settings.Value("Subtitle.FontName")));
    const int height = settings.Integer("Subtitle.FontHeight");
    if (height != 0)
        SubtitleFont.setPixelSize(std::abs(height));
    const std::string style = settings.Value("Subtitle.FontStyle");
    SubtitleFont.setBold(style.find("fsBold") != std::string::npos);
    SubtitleFont.setItalic(style.find("fsItalic") != std::string::npos);
    SubtitleFont.setUnderline(style.find("fsUnderline") != std::string::npos);
    SubtitleColour = static_cast<unsigned>(settings.Integer("Subtitle.FontColor")) & 0xFFFFFF;
    for (int i = 0; i < static_cast<int>(std::size(Colours)); ++i) {
        if (Colours[i] == SubtitleColour) {
            const bool blocked = SubtitleColorCombo->blockSignals(true);
            SubtitleColorCombo->setCurrentIndex(i);
            SubtitleColorCombo->blockSignals(blocked);
        }
    }
    ShowFont();
}

void TSubtitleOptionsPage::StoreFont(TSettings& settings) const
{
    settings.Set("Subtitle.FontName", S(SubtitleFont.family()));
    const int pixels = SubtitleFont.pixelSize() > 0 ? SubtitleFont.pixelSize()
                                                    : static_cast<int>(SubtitleFont.pointSizeF() * 96 / 72 + 0.5);
    settings.SetInteger("Subtitle.FontHeight", -pixels);
    settings.SetInteger("Subtitle.FontSize", pixels * 72 / 96);
    settings.SetInteger("Subtitle.FontColor", static_cast<int>(SubtitleColour));
    std::string style;
    for (auto [on, name] : {std::pair{SubtitleFont.bold(), "fsBold"}, std::pair{SubtitleFont.italic(), "fsItalic"},
                            std::pair{SubtitleFont.underline(), "fsUnderline"}}) {
        if (on)
            style += (style.empty() ? "" : ",") + std::string(name);
    }
    settings.Set("Subtitle.FontStyle", "[" + style + "]");
}

} // namespace fw
