/*
 * Lets the user choose the subtitle font and colour, shows both in a sample label and converts
 * them to and from the stored settings. SubtitleFont and SubtitleColour hold the current choice,
 * and CustomColour holds what entry 0 of the list stands for. Colour changes go through
 * TakeColour, which updates the sample and emits ColourChanged, while ShowColour only moves the
 * list's selection. The list's positions follow the two colour tables, so filling, lookup and
 * renaming must keep the same order.
 */
#include "gui/options/SubtitleOptionsPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <map>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

#include "app/LanguageFiles.h"
#include "app/Settings.h"
#include "core/IniFile.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

namespace {

// Red sits in the lowest byte: 0x000080 gives red 128, green 0, blue 0, which is maroon. Bits
// above the lower 24 are ignored.
QColor ToQColor(unsigned bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The inverse of ToQColor; alpha is dropped, so pure blue becomes 0xFF0000.
unsigned ToBgr(const QColor& c)
{
    return static_cast<unsigned>(c.red()) | static_cast<unsigned>(c.green()) << 8 | static_cast<unsigned>(c.blue()) << 16;
}

// The standard colours by their names, as stored (0xBBGGRR).
struct TStandardColour {
    const char* Name;      // the key of the colour name map
    const char* Shown;     // the built-in English name
    unsigned Bgr;
};
// The position in this table is the position in the list, less FirstStandard. Inserting or moving
// a row shifts the entries after it and the preselected white, which is addressed as row 15.
const TStandardColour StandardColours[] = {
    {"clBlack", "Black", 0x000000},   {"clMaroon", "Maroon", 0x000080}, {"clGreen", "Green", 0x008000},
    {"clOlive", "Olive", 0x008080},   {"clNavy", "Navy", 0x800000},     {"clPurple", "Purple", 0x800080},
    {"clTeal", "Teal", 0x808000},     {"clGray", "Gray", 0x808080},     {"clSilver", "Silver", 0xC0C0C0},
    {"clRed", "Red", 0x0000FF},       {"clLime", "Lime", 0x00FF00},     {"clYellow", "Yellow", 0x00FFFF},
    {"clBlue", "Blue", 0xFF0000},     {"clFuchsia", "Fuchsia", 0xFF00FF}, {"clAqua", "Aqua", 0xFFFF00},
    {"clWhite", "White", 0xFFFFFF},
};

// The system colours: the desktop's own, taken from its palette when chosen.
struct TSystemColour {
    const char* Name;
    const char* Shown;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
const TSystemColour SystemColours[] = {
    {"clBackground", "Background", QPalette::Active, QPalette::Window},
    {"clWindow", "Window", QPalette::Active, QPalette::Base},
    {"clWindowText", "Window Text", QPalette::Active, QPalette::Text},
    {"clBtnFace", "Button Face", QPalette::Active, QPalette::Button},
    {"clBtnText", "Button Text", QPalette::Active, QPalette::ButtonText},
    {"clBtnHighlight", "Button Highlight", QPalette::Active, QPalette::Light},
    {"clBtnShadow", "Button Shadow", QPalette::Active, QPalette::Dark},
    {"cl3DDkShadow", "3D Dark Shadow", QPalette::Active, QPalette::Shadow},
    {"cl3DLight", "3D Light", QPalette::Active, QPalette::Midlight},
    {"clHighlight", "Highlight", QPalette::Active, QPalette::Highlight},
    {"clHighlightText", "Highlight Text", QPalette::Active, QPalette::HighlightedText},
    {"clGrayText", "Gray Text", QPalette::Disabled, QPalette::Text},
    {"clInfoBk", "Info Background", QPalette::Active, QPalette::ToolTipBase},
    {"clInfoText", "Info Text", QPalette::Active, QPalette::ToolTipText},
};
constexpr int FirstStandard = 1;   // item 0 is the custom colour
// With 16 standard colours this is 17, so the system colours follow directly after white at item
// 16.
constexpr int FirstSystem = FirstStandard + static_cast<int>(std::size(StandardColours));

QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the given width and height, so 13 reaches the
    // last row and column of the 14-pixel square. The frame keeps pale colours visible against the
    // list.
    p.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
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
    // As wide as its longest colour name in the interface language.
    SubtitleColorCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SubtitleColorCombo->setMaxVisibleItems(16);
    // The custom colour first, then the standard and the system colours, each with its swatch.
    SubtitleColorCombo->addItem(Swatch(ToQColor(CustomColour)), "Custom...");
    for (const TStandardColour& c : StandardColours)
        SubtitleColorCombo->addItem(Swatch(ToQColor(c.Bgr)), c.Shown);
    for (const TSystemColour& c : SystemColours)
        SubtitleColorCombo->addItem(Swatch(palette().color(c.Group, c.Role)), c.Shown);
    // Set before the signals are connected, so TakeColour doesn't run; SubtitleColour already
    // starts as white and agrees with the entry.
    SubtitleColorCombo->setCurrentIndex(FirstStandard + 15);   // white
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
    // This runs for changes made by code as well as by the user, unless signals are blocked as in
    // ShowColour. An index of -1 means that nothing is selected and is ignored.
    connect(SubtitleColorCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            TakeColour(ColourOfItem(i));
    });
    // Choosing "Custom..." asks for the colour; cancelled, the colour stays as it was.
    connect(SubtitleColorCombo, &QComboBox::activated, this, [this](int i) {
        // The activated signal comes only from the user, so restoring settings never opens the
        // dialog. It also comes when the current entry is picked again, which lets a custom colour
        // be changed while "Custom..." is already selected.
        if (i != 0)
            return;
        const QColor chosen = QColorDialog::getColor(ToQColor(CustomColour), this);
        if (!chosen.isValid()) {
            ShowColour(SubtitleColour);
            return;
        }
        CustomColour = ToBgr(chosen);
        SubtitleColorCombo->setItemIcon(0, Swatch(chosen));
        // The list stays on entry 0 here, so no index change would report the new colour; it has
        // to be taken explicitly.
        TakeColour(CustomColour);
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

// Refreshes the sample from SubtitleFont and SubtitleColour. It works on a copy of the font, so
// limiting the size for display doesn't alter the chosen one.
void TSubtitleOptionsPage::ShowFont()
{
    QFont shown = SubtitleFont;
    // A font sized in points reports a pixel size of -1 and is drawn at 19. The cap of 24 keeps
    // large fonts within the label's fixed height of 34: a 40-pixel font is drawn at 24, while the
    // text beside its family still says 40.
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
    // The stored height may be negative, as StoreFont writes it, so -19 restores 19 pixels. Zero
    // is no usable pixel size and leaves the present one.
    if (height != 0)
        SubtitleFont.setPixelSize(std::abs(height));
    const std::string style = settings.Value("Subtitle.FontStyle");
    // The style is a list such as "[fsBold,fsItalic]". Searching for each word makes order and
    // separators irrelevant, and a missing word switches that style off.
    SubtitleFont.setBold(style.find("fsBold") != std::string::npos);
    SubtitleFont.setItalic(style.find("fsItalic") != std::string::npos);
    SubtitleFont.setUnderline(style.find("fsUnderline") != std::string::npos);
    // Restored, the colour reaches the overlay as a choice of the user's does.
    const unsigned colour = static_cast<unsigned>(settings.Integer("Subtitle.FontColor")) & 0xFFFFFF;
    // ShowColour selects the entry with signals blocked and doesn't touch SubtitleColour.
    // TakeColour then compares against the old value and reports the change once.
    ShowColour(colour);
    TakeColour(colour);
    ShowFont();
}

// Item 10 is StandardColours[9], red, and item 17 is the first system colour. System colours are
// read from the palette at each call, so they follow the desktop's present theme. Item 0 and any
// index outside both tables give CustomColour.
unsigned TSubtitleOptionsPage::ColourOfItem(int index) const
{
    if (index >= FirstStandard && index < FirstSystem)
        return StandardColours[index - FirstStandard].Bgr;
    if (index >= FirstSystem && index < FirstSystem + static_cast<int>(std::size(SystemColours))) {
        const TSystemColour& c = SystemColours[index - FirstSystem];
        return ToBgr(palette().color(c.Group, c.Role));
    }
    return CustomColour;
}

void TSubtitleOptionsPage::ShowColour(unsigned bgr)
{
    // A standard colour by its name, else the custom entry holds it.
    int index = 0;
    for (int i = FirstStandard; i < FirstSystem; ++i) {
        if (ColourOfItem(i) == bgr)
            index = i;
    }
    // Only the number is known, not which entry it came from. A system entry that is already
    // selected and has this colour is kept; other system entries are not searched, so their
    // colours appear under "Custom...". A match among the standard colours has already won by this
    // point.
    if (index == 0 && SubtitleColorCombo->currentIndex() >= FirstSystem && ColourOfItem(SubtitleColorCombo->currentIndex()) == bgr)
        index = SubtitleColorCombo->currentIndex();
    if (index == 0) {
        CustomColour = bgr;
        SubtitleColorCombo->setItemIcon(0, Swatch(ToQColor(bgr)));
    }
    // Without the blocker the index change would run TakeColour from here, and showing a colour
    // would count as choosing one. It lasts until the end of the method.
    const QSignalBlocker block(SubtitleColorCombo);
    SubtitleColorCombo->setCurrentIndex(index);
}

void TSubtitleOptionsPage::TakeColour(unsigned bgr)
{
    // Compared before the assignment, since afterwards the old value is gone. The signal goes out
    // last, so receivers read the new SubtitleColour, and taking the same colour again emits
    // nothing.
    const bool changed = bgr != SubtitleColour;
    SubtitleColour = bgr;
    ShowFont();
    if (changed)
        emit ColourChanged();
}

void TSubtitleOptionsPage::ApplyColourNames(const TLanguageTexts& lang)
{
    // Entries "clRed=Rot": a name the map lacks keeps its English one.
    std::map<std::string, std::string> names;
    for (const std::string& entry : lang.Items("SubtitleColorCombo.ColorNameMap", {})) {
        const size_t eq = entry.find('=');
        // The first equals sign separates key and name; entries without one are skipped, and a
        // repeated key keeps its last name.
        if (eq != std::string::npos)
            names[TrimText(entry.substr(0, eq))] = TrimText(entry.substr(eq + 1));
    }
    // An entry with nothing after the equals sign counts as missing, so no item of the list ends
    // up blank.
    const auto name = [&](const char* key, const char* builtin) {
        const auto it = names.find(key);
        return Q(it == names.end() || it->second.empty() ? std::string(builtin) : it->second);
    };
    SubtitleColorCombo->setItemText(0, name("clCustom", "Custom..."));
    // Only the texts change. The selection and colours go by position, so switching the language
    // leaves the chosen colour alone.
    for (size_t i = 0; i < std::size(StandardColours); ++i)
        SubtitleColorCombo->setItemText(FirstStandard + static_cast<int>(i), name(StandardColours[i].Name, StandardColours[i].Shown));
    for (size_t i = 0; i < std::size(SystemColours); ++i)
        SubtitleColorCombo->setItemText(FirstSystem + static_cast<int>(i), name(SystemColours[i].Name, SystemColours[i].Shown));
}

void TSubtitleOptionsPage::StoreFont(TSettings& settings) const
{
    settings.Set("Subtitle.FontName", S(SubtitleFont.family()));
    // A size in points is converted at 96 pixels to 72 points and rounded: 12 points give 16
    // pixels.
    const int pixels = SubtitleFont.pixelSize() > 0 ? SubtitleFont.pixelSize()
                                                    : static_cast<int>(SubtitleFont.pointSizeF() * 96 / 72 + 0.5);
    // The minus sign marks a height in pixels in the stored form, and RestoreFont removes it. The
    // size in points on the next line is cut to a whole number: 19 pixels give 14.
    settings.SetInteger("Subtitle.FontHeight", -pixels);
    settings.SetInteger("Subtitle.FontSize", pixels * 72 / 96);
    settings.SetInteger("Subtitle.FontColor", static_cast<int>(SubtitleColour));
    std::string style;
    // Bold and italic together are stored as "[fsBold,fsItalic]", and a plain font as "[]".
    for (auto [on, name] : {std::pair{SubtitleFont.bold(), "fsBold"}, std::pair{SubtitleFont.italic(), "fsItalic"},
                            std::pair{SubtitleFont.underline(), "fsUnderline"}}) {
        if (on)
            style += (style.empty() ? "" : ",") + std::string(name);
    }
    settings.Set("Subtitle.FontStyle", "[" + style + "]");
}

} // namespace fw
