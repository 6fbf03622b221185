/*
 * Shows a language file in a three-column grid and passes edits of the third column to Editor,
 * which holds the document and decides whether saving and registering are allowed. LoadLanguage
 * and OpenLanguageFile load the document and then refill the grid. Grid row r is document row r,
 * and the edit handler relies on that. LanguageLabel carries the name last opened or saved, which
 * RegisterTranslation reads back. The file choosers and notifications are optional callbacks,
 * tested before each call.
 */
#include "gui/pages/TranslatorPage.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/IniFile.h"
#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TTranslatorPage::TTranslatorPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("TranslatorTab");
    cbTranslatorLanguages = new QComboBox(this);
    cbTranslatorLanguages->setObjectName("cbTranslatorLanguages");
    cbTranslatorLanguages->setToolTip("Language to translate");
    cbTranslatorLanguages->setMinimumWidth(120);
    btOpenLanguageFile = MakeToolButton(this, "btOpenLanguageFile", "Open Language File", QStyle::SP_DialogOpenButton);
    btSaveTranslation = MakeToolButton(this, "btSaveTranslation", "Save Translation", QStyle::SP_DialogSaveButton);
    btRegisterTranslation = MakeToolButton(this, "btRegisterTranslation", "Add the Translation to the Language List",
                                           QStyle::SP_FileDialogNewFolder);
    // Editor exists already, being a member, so the two buttons can take their first states from
    // it before any file is loaded.
    ShowButtonStates();
    LanguageLabel = new QLabel(this);
    LanguageLabel->setObjectName("LanguageLabel");
    LanguageLabel->setProperty(FixedTextProperty, true);
    LanguageLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    LanguageLabel->hide();
    TranslatorGrid = MakeGrid(this, "TranslatorGrid", {"Key - Do not Translate!", "English", "Current Value"});
    TranslatorGrid->setProperty(TranslateItemsProperty, true);
    // The key and the English take a fixed share, the value the rest; a long title wraps.
    FitColumns(TranslatorGrid, {{QString(), 140}, {QString(), 130}, {}});
    TranslatorGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
    TranslatorGrid->setSelectionBehavior(QAbstractItemView::SelectItems);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(cbTranslatorLanguages);
    row->addWidget(btOpenLanguageFile);
    row->addWidget(btSaveTranslation);
    row->addWidget(btRegisterTranslation);
    row->addWidget(LanguageLabel);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(TranslatorGrid, 1);

    // activated comes only from a choice by the user. The setCurrentIndex calls elsewhere in this
    // class therefore do not load a file.
    connect(cbTranslatorLanguages, &QComboBox::activated, this,
            [this](int) { LoadLanguage(S(cbTranslatorLanguages->currentText())); });
    connect(btOpenLanguageFile, &QToolButton::clicked, this, &TTranslatorPage::OpenLanguageFile);
    connect(btSaveTranslation, &QToolButton::clicked, this, &TTranslatorPage::SaveTranslation);
    connect(btRegisterTranslation, &QToolButton::clicked, this, &TTranslatorPage::RegisterTranslation);
    connect(TranslatorGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Passes over the changes FillGrid makes itself, and changes in the key and English
        // columns, which are not part of the translation.
        if (Filling || item->column() != 2)
            return;
        // The grid row serves as the index into the document, so the rows must stay in the order
        // FillGrid gave them.
        Editor.SetValue(static_cast<size_t>(item->row()), S(item->text()));
        ShowButtonStates();
    });
}

void TTranslatorPage::ShowButtonStates()
{
    btSaveTranslation->setEnabled(Editor.SaveEnabled());
    btRegisterTranslation->setEnabled(Editor.RegisterEnabled());
}

std::vector<std::string> TTranslatorPage::ListedLanguages() const
{
    std::vector<std::string> list;
    for (int i = 0; i < cbTranslatorLanguages->count(); ++i)
        list.push_back(S(cbTranslatorLanguages->itemText(i)));
    return list;
}

void TTranslatorPage::SetLanguages(const std::vector<std::string>& languages, int selected)
{
    cbTranslatorLanguages->clear();
    for (const auto& l : languages)
        cbTranslatorLanguages->addItem(Q(l));
    // An index of -1 leaves the box with no language selected.
    cbTranslatorLanguages->setCurrentIndex(selected);
}

void TTranslatorPage::ShowListState(bool known)
{
    // An empty style sheet brings back the normal look; the button colour marks that the name
    // being edited is not in the list.
    cbTranslatorLanguages->setStyleSheet(known ? QString() : QStringLiteral("QComboBox { background: palette(button); }"));
}

void TTranslatorPage::LoadLanguage(const std::string& name)
{
    // A language of the list.
    Editor.Load(LanguageFileName(LanguageFolder, name), true);
    FillGrid();
    ShowButtonStates();
    LanguageLabel->hide();
    ShowListState(true);
}

void TTranslatorPage::FillGrid()
{
    // Putting items into the grid sends itemChanged. Without this flag each filled cell would go
    // back to the editor as if the user had typed it.
    Filling = true;
    const auto& rows = Editor.Document().Rows();
    // The English text of each entry beside it, looked up in the same section.
    const TIniFile english(LanguageFileName(LanguageFolder, "English"));
    // Carried from row to row: a section line sets it, and the entries after it are looked up
    // under it.
    std::string section;
    TranslatorGrid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        auto* key = new QTableWidgetItem(Q(row.Key));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* value = new QTableWidgetItem(Q(row.Value));
        // Only real entries can be edited. Section lines and other lines are shown, but their
        // value cell stays locked.
        value->setFlags(row.IsEntry ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                    : Qt::ItemIsEnabled);
        if (!row.IsEntry && !row.Key.empty())
            key->setFont([&] { QFont f = key->font(); f.setBold(true); return f; }());
        const std::string trimmed = TrimText(row.Key);
        // For "[Main]" the bracket is found at 5, so substr(1, 4) gives "Main". Anything after the
        // closing bracket is dropped.
        if (!row.IsEntry && trimmed.size() > 2 && trimmed.front() == '[')
            section = trimmed.substr(1, trimmed.find(']') - 1);
        auto* reference = new QTableWidgetItem(
            row.IsEntry ? Q(english.ReadString(section, TrimText(row.Key), "")) : QString());
        reference->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        reference->setForeground(QColor(0x50, 0x50, 0x50));
        // setItem hands the item to the grid and deletes the one that was in the cell, so
        // refilling leaves nothing behind.
        TranslatorGrid->setItem(r, 0, key);
        TranslatorGrid->setItem(r, 1, reference);
        TranslatorGrid->setItem(r, 2, value);
    }
    Filling = false;
}

void TTranslatorPage::OpenLanguageFile()
{
    // An unset chooser counts as a cancelled one: both give an empty name, and the page stays as
    // it is.
    const std::string chosen = ChooseOpenName ? ChooseOpenName() : std::string();
    if (chosen.empty())
        return;
    // Only the last suffix is removed: "Dansk.new.lng" gives "Dansk.new".
    const std::string name = S(QFileInfo(Q(chosen)).completeBaseName());
    LanguageLabel->setText(Q(name));
    LanguageLabel->show();
    // The file of that name in the language folder is the one edited, wherever it was chosen.
    const int known = FindLanguage(ListedLanguages(), name);
    Editor.Load(LanguageFileName(LanguageFolder, name), known >= 0);
    FillGrid();
    ShowButtonStates();
    if (known >= 0) {
        cbTranslatorLanguages->setCurrentIndex(known);
        ShowListState(true);
    } else {
        // No entry may stay selected here, or the box would name a language other than the one in
        // the grid.
        cbTranslatorLanguages->setCurrentIndex(-1);
        ShowListState(false);
    }
}

void TTranslatorPage::SaveTranslation()
{
    const std::string chosen = ChooseSaveName ? ChooseSaveName() : std::string();
    if (chosen.empty())
        return;
    // As in opening, folder and suffix of the choice are dropped, so the file goes into
    // LanguageFolder under the bare name. A name of blanks only ends the save.
    const std::string name = TrimText(S(QFileInfo(Q(chosen)).completeBaseName()));
    if (name.empty())
        return;
    LanguageLabel->setText(Q(name));
    // The second argument tells the editor whether the name is already in the list.
    if (!Editor.Save(LanguageFileName(LanguageFolder, name), FindLanguage(ListedLanguages(), name) >= 0)) {
        if (ShowError)
            ShowError(MsgFormat("MP23", LanguageFileName(LanguageFolder, name)));
        return;
    }
    LanguageLabel->show();
    // Read again after the save, since saving can change what the editor allows.
    ShowButtonStates();
    if (Saved)
        Saved(name);
}

void TTranslatorPage::RegisterTranslation()
{
    // The name comes from the label, where opening or saving put it. With no such name there is
    // nothing to register.
    const std::string name = TrimText(S(LanguageLabel->text()));
    if (name.empty())
        return;
    cbTranslatorLanguages->addItem(Q(name));
    // The new language was added at the end, so the last index selects it.
    cbTranslatorLanguages->setCurrentIndex(cbTranslatorLanguages->count() - 1);
    ShowListState(true);
    LanguageLabel->hide();
    // The editor has to know of the registration before the button states are read from it.
    Editor.Registered();
    ShowButtonStates();
    if (Registered)
        Registered(name);
}

} // namespace fw
