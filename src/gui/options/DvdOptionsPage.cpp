/*
 * Builds the DVD sub-page, two check boxes above a form of four text fields, and copies the text
 * fields to and from the settings. Each control gets an object name in the constructor, and
 * Restore and Store derive the settings key from that name, so it is part of the storage format.
 * The check boxes are absent from both methods; SettingsBinding.cpp handles that kind of control
 * by object name.
 */
#include "gui/options/DvdOptionsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/Settings.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

// A maxLength of 0 means no limit of its own and a width left to the layout, as the tools folder
// needs; the language codes pass 2 and get a narrow fixed box.
QLineEdit* MakeField(QWidget* parent, const char* name, int maxLength)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    if (maxLength > 0) {
        field->setMaxLength(maxLength);
        field->setFixedWidth(40);
    }
    return field;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const char* text)
{
    auto* label = new QLabel(text, parent);
    // The suffix keeps the label's name distinct from its field's, so a lookup by
    // "DVDAudioLanguage" finds only the field.
    label->setObjectName(name + "Label");
    return label;
}

} // namespace

TDvdOptionsPage::TDvdOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("DVDOptionsTab");
    DVDAutoPlay = new QCheckBox("Auto-play most recent Discwright compilation", this);
    DVDAutoPlay->setObjectName("DVDAutoPlay");
    DVDAcceptMouse = new QCheckBox("Allow mouse clicks on DVD menus", this);
    DVDAcceptMouse->setObjectName("DVDAcceptMouse");
    DVDAudioLanguage = MakeField(this, "DVDAudioLanguage", 2);
    DVDSubtitleLanguage1 = MakeField(this, "DVDSubtitleLanguage1", 2);
    DVDSubtitleLanguage2 = MakeField(this, "DVDSubtitleLanguage2", 2);
    DVDAuthorTools = MakeField(this, "DVDAuthorTools", 0);
    DVDAuthorTools->setPlaceholderText("PATH");
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 6, 0, 0);
    form->addRow(MakeLabel(this, "DVDAudioLanguage", "Audio language code (Author DVD)"), DVDAudioLanguage);
    form->addRow(MakeLabel(this, "DVDSubtitleLanguage1", "Subtitle language 1 code"), DVDSubtitleLanguage1);
    form->addRow(MakeLabel(this, "DVDSubtitleLanguage2", "Subtitle language 2 code"), DVDSubtitleLanguage2);
    form->addRow(MakeLabel(this, "DVDAuthorTools", "Folder of mplex, spumux, dvdauthor"), DVDAuthorTools);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(DVDAutoPlay);
    layout->addWidget(DVDAcceptMouse);
    layout->addLayout(form);
    layout->addStretch();
}

void TDvdOptionsPage::Restore(const TSettings& settings)
{
    for (QLineEdit* f : {DVDAudioLanguage, DVDSubtitleLanguage1, DVDSubtitleLanguage2, DVDAuthorTools})
        f->setText(Q(settings.Value(S(f->objectName()) + ".Text")));
}

void TDvdOptionsPage::Store(TSettings& settings) const
{
    // Surrounding spaces are dropped on the way out, so " en " is stored as "en" under
    // "DVDAudioLanguage.Text".
    for (QLineEdit* f : {DVDAudioLanguage, DVDSubtitleLanguage1, DVDSubtitleLanguage2, DVDAuthorTools})
        settings.Set(S(f->objectName()) + ".Text", S(f->text().trimmed()));
}

} // namespace fw
