#pragma once
// Options, DVD sub-page: how the DVD player starts and whether it takes mouse clicks on menus;
// the language codes the DVD export gives its streams and where it finds the authoring tools.

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace fw {

class TSettings;

class TDvdOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdOptionsPage(QWidget* parent = nullptr);

    // The text fields (DVDAudioLanguage.Text, DVDSubtitleLanguage1.Text, ...).
    void Restore(const TSettings& settings);
    void Store(TSettings& settings) const;

private:
    // The controls; from outside they are found by their object names (the field names).
    QCheckBox* DVDAutoPlay;
    QCheckBox* DVDAcceptMouse;
    QLineEdit* DVDAudioLanguage;
    QLineEdit* DVDSubtitleLanguage1;
    QLineEdit* DVDSubtitleLanguage2;
    QLineEdit* DVDAuthorTools;
};

} // namespace fw
