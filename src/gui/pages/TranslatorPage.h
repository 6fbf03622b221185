#pragma once
// Options, Translator sub-page: a language file line by line, its keys, the English text of each
// and the editable values side by side; saving it under a language's name and adding a new language to the list.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/LanguageFiles.h"

class QComboBox;
class QLabel;
class QTableWidget;
class QToolButton;

namespace fw {

class TTranslatorPage final : public QWidget {
    Q_OBJECT
public:
    explicit TTranslatorPage(QWidget* parent = nullptr);

    // The folder of the language files.
    std::string LanguageFolder;
    // Called after a save with the saved language's name.
    std::function<void(const std::string&)> Saved;
    // Called when a new language is registered; the window adds it to its language list.
    std::function<void(const std::string&)> Registered;
    // Chooses the save file name (tests hand in their own); empty means cancelled.
    std::function<std::string()> ChooseSaveName;
    std::function<std::string()> ChooseOpenName;
    // Shows a message box.
    std::function<void(const std::string&)> ShowError;

    // The list of interface languages and the selected one.
    void SetLanguages(const std::vector<std::string>& languages, int selected);
    // Fills the grid from the file of language name in the language folder.
    void LoadLanguage(const std::string& name);
    void OpenLanguageFile();
    void SaveTranslation();
    void RegisterTranslation();
    const TTranslation& Translation() const { return Editor.Document(); }

private:
    // The controls; from outside they are found by their object names (the field names).
    QComboBox* cbTranslatorLanguages;
    QToolButton* btOpenLanguageFile;
    QToolButton* btSaveTranslation;
    QToolButton* btRegisterTranslation;
    QLabel* LanguageLabel;
    QTableWidget* TranslatorGrid;

    void FillGrid();
    void ShowListState(bool known);
    // The buttons' enabled states from the editor.
    void ShowButtonStates();
    std::vector<std::string> ListedLanguages() const;
    TTranslatorEditor Editor;
    bool Filling = false;
};

} // namespace fw
