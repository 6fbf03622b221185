/*
 * Builds the general sub-page: interface language, error prompt, audio engine and fixed frame
 * rate. The constructor sets starting values, ties the rate group's enabled state to its check box
 * and lays everything out in a grid. Values are read and written from outside, through the public
 * members or the object names.
 */
#include "gui/options/GeneralOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "app/Settings.h"
#include "gui/common/RadioGroup.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TGeneralOptionsPage::TGeneralOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("GeneralOptionsTab");
    InterfaceLanguageLabel = new QLabel("Language for Interface", this);
    InterfaceLanguageLabel->setObjectName("InterfaceLanguageLabel");
    // No entries are added here. While the list is empty, RestoreControls finds each stored index
    // out of range and selects nothing.
    InterfaceLanguageSelector = new QComboBox(this);
    InterfaceLanguageSelector->setObjectName("InterfaceLanguageSelector");
    InterfaceLanguageSelector->setProperty(FixedTextProperty, true);
    InterfaceLanguageSelector->setMinimumWidth(140);
    PromptOnError = new QCheckBox("Prompt On Error", this);
    PromptOnError->setObjectName("PromptOnError");
    PromptOnError->setToolTip("Display an error message dialog if an error occurs");
    UseDirectShowAudio = new QCheckBox("Use GStreamer for audio playback", this);
    UseDirectShowAudio->setObjectName("UseDirectShowAudio");
    UseDirectShowAudio->setToolTip("If not checked then the Qt Multimedia player will be used for audio playback.");
    UseDirectShowAudio->setChecked(true);
    UseFixedFrameRate = new QCheckBox("Use Fixed Frame Rate:", this);
    UseFixedFrameRate->setObjectName("UseFixedFrameRate");
    UseFixedFrameRate->setToolTip("Time codes follow the fixed frame rate instead of the stream's own");
    FixedFrameRateIndicator = new TRadioGroup(this, "FixedFrameRateIndicator", "Frames Per Second",
                                              {"23.976", "24.0", "25.0", "29.97", "30.0"}, 5, true);
    // Items count from 0, so index 2 preselects 25.0.
    FixedFrameRateIndicator->SetItemIndex(2);
    // The toggled signal runs only on a change, so the starting state has to be set once by hand;
    // the connection below covers later changes, including those made when settings are restored.
    FixedFrameRateIndicator->setEnabled(FixedFrameRateOffered(UseFixedFrameRate->isChecked()));
    connect(UseFixedFrameRate, &QCheckBox::toggled, FixedFrameRateIndicator,
            [this](bool on) { FixedFrameRateIndicator->setEnabled(FixedFrameRateOffered(on)); });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(InterfaceLanguageLabel, 0, 0);
    grid->addWidget(InterfaceLanguageSelector, 0, 1);
    grid->addWidget(PromptOnError, 1, 0, 1, 2);
    grid->addWidget(UseDirectShowAudio, 2, 0, 1, 2);
    grid->addWidget(UseFixedFrameRate, 3, 0, 1, 2);
    grid->addWidget(FixedFrameRateIndicator, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    // The empty row 5 takes the spare height and keeps the controls together at the top.
    grid->setRowStretch(5, 1);
}

} // namespace fw
