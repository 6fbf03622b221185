#pragma once
// The Options page: its sub-pages in their own tab row.

#include <QWidget>

class QTabWidget;

namespace fw {

class TGeneralOptionsPage;
class TBlackFrameOptionsPage;
class TChapterOptionsPage;
class TSubtitleOptionsPage;
class TEditOptionsPage;
class TJacketOptionsPage;
class TDvdOptionsPage;
class TAboutPage;
class TTranslatorPage;

class TOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TOptionsPage(QWidget* parent = nullptr);

    // The translator sub-page is offered only to translators (a switch in the settings file).
    void ShowTranslator(bool shown);

    QTabWidget* OptionsPageControl;
    TGeneralOptionsPage* GeneralOptionsTab;
    TBlackFrameOptionsPage* BlackFrameOptionsTab;
    TChapterOptionsPage* ChapterOptionsTab;
    TSubtitleOptionsPage* SubtitleOptionsTab;
    TEditOptionsPage* EditOptionsTab;
    TJacketOptionsPage* JacketOptionsTab;
    TDvdOptionsPage* DVDOptionsTab;
    TAboutPage* AboutTab;
    TTranslatorPage* TranslatorTab;
};

} // namespace fw
