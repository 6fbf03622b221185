/*
 * Builds a tab widget that fills the page from edge to edge and puts the option sub-pages into it.
 * The constructor does all the building. Later changes go through ShowTranslator, which shows or
 * hides the translator's tab while its page stays in place.
 */
#include "gui/pages/OptionsPage.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/pages/AboutPage.h"
#include "gui/options/BlackFrameOptionsPage.h"
#include "gui/options/ChapterOptionsPage.h"
#include "gui/options/DvdOptionsPage.h"
#include "gui/options/EditOptionsPage.h"
#include "gui/options/GeneralOptionsPage.h"
#include "gui/options/JacketOptionsPage.h"
#include "gui/options/SubtitleOptionsPage.h"
#include "gui/pages/TranslatorPage.h"

namespace fw {

TOptionsPage::TOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("PreferencesTab");
    OptionsPageControl = new QTabWidget(this);
    OptionsPageControl->setObjectName("OptionsPageControl");
    OptionsPageControl->setDocumentMode(true);
    OptionsPageControl->tabBar()->setExpanding(false);
    OptionsPageControl->setUsesScrollButtons(true);
    // Eight sub-pages share the window's width: narrow tabs.
    OptionsPageControl->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
    // The sub-pages are made without a parent. addTab below hands each one to the tab widget,
    // which then owns and deletes it.
    GeneralOptionsTab = new TGeneralOptionsPage;
    BlackFrameOptionsTab = new TBlackFrameOptionsPage;
    ChapterOptionsTab = new TChapterOptionsPage;
    SubtitleOptionsTab = new TSubtitleOptionsPage;
    EditOptionsTab = new TEditOptionsPage;
    JacketOptionsTab = new TJacketOptionsPage;
    DVDOptionsTab = new TDvdOptionsPage;
    AboutTab = new TAboutPage;
    TranslatorTab = new TTranslatorPage;
    OptionsPageControl->addTab(GeneralOptionsTab, "General");
    OptionsPageControl->addTab(BlackFrameOptionsTab, "Black Frames");
    OptionsPageControl->addTab(ChapterOptionsTab, "Chapters");
    OptionsPageControl->addTab(SubtitleOptionsTab, "Subtitles");
    OptionsPageControl->addTab(EditOptionsTab, "Edits");
    OptionsPageControl->addTab(JacketOptionsTab, "Jacket");
    OptionsPageControl->addTab(DVDOptionsTab, "DVD");
    OptionsPageControl->addTab(AboutTab, "About");
    OptionsPageControl->addTab(TranslatorTab, "Translator");
    // Has to come after the addTab of TranslatorTab: indexOf gives -1 for a page not yet added,
    // and no tab would be hidden.
    ShowTranslator(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(OptionsPageControl);
}

void TOptionsPage::ShowTranslator(bool shown)
{
    // The tab is found by its page and not by a fixed number, so reordering the tabs does not
    // break this. A hidden tab keeps its index and its page.
    OptionsPageControl->setTabVisible(OptionsPageControl->indexOf(TranslatorTab), shown);
}

} // namespace fw
