/*
 * Lays out a row of command buttons above a two-column grid, with a progress panel floating over
 * both. The constructor creates the widgets and connects no signals; the page's owner works
 * through the public pointers. ShowParameters fills the grid, ShowGopLength switches the length
 * display, and resizeEvent keeps the progress panel as large as the page.
 */
#include "gui/pages/ProjectPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/common/Controls.h"
#include "gui/common/GuiText.h"
#include "gui/common/ProgressPanel.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TProjectPage::TProjectPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("ProjectTab");
    ProjectButtonPanel = new QWidget(this);
    ProjectButtonPanel->setObjectName("ProjectButtonPanel");
    btNewProject = MakeToolButton(ProjectButtonPanel, "btNewProject", "New Project", QStyle::SP_FileIcon);
    btOpenProject = MakeToolButton(ProjectButtonPanel, "btOpenProject", "Open Existing Project", QStyle::SP_DirOpenIcon);
    btSaveProject = MakeToolButton(ProjectButtonPanel, "btSaveProject", "Save Project", QStyle::SP_DialogSaveButton);
    btOpenAudioVideo = MakeToolButton(ProjectButtonPanel, "btOpenAudioVideo", "Open Video and Associated Audio Files",
                                      QStyle::SP_DialogOpenButton);
    btOpenAudio = MakeToolButton(ProjectButtonPanel, "btOpenAudio", "Force Re-Indexing", QStyle::SP_MediaVolume);
    btDeMux = MakeToolButton(ProjectButtonPanel, "btDeMux", "DeMultiplex Program Stream to Audio and Video Elementary Files", QStyle::SP_DriveDVDIcon);
    btCheckForCompliance = MakeToolButton(ProjectButtonPanel, "btCheckForCompliance",
                                          "DVD Compliance (\"Sanity\") Check", QStyle::SP_MessageBoxWarning);
    btAuthorDVD = MakeToolButton(ProjectButtonPanel, "btAuthorDVD", "Author DVD", QStyle::SP_DriveCDIcon);
    btExit = MakeToolButton(ProjectButtonPanel, "btExit", "Exit Application", QStyle::SP_DialogCloseButton);
    // Nothing in this class enables these four again; that is left to the holder of the page's
    // pointers.
    btSaveProject->setEnabled(false);
    btOpenAudio->setEnabled(false);
    btCheckForCompliance->setEnabled(false);
    btAuthorDVD->setEnabled(false);

    GOPLengthLabel = new QLabel("GOP Length", ProjectButtonPanel);
    GOPLengthLabel->setObjectName("GOPLengthLabel");
    LCDGOPLength = MakeLcdPanel(ProjectButtonPanel, "LCDGOPLength", "Length of the current group of pictures", 40);
    // Label and display start hidden together. A layout gives hidden widgets no room, so the row
    // shows no gap for them.
    ShowGopLength(false);

    auto* row = new QHBoxLayout(ProjectButtonPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    // btExit is left out of this loop because it is added after the stretch, which pushes it to
    // the right end of the row, away from the other commands.
    for (QToolButton* b : {btNewProject, btOpenProject, btSaveProject, btOpenAudioVideo, btOpenAudio, btDeMux,
                           btCheckForCompliance, btAuthorDVD})
        row->addWidget(b);
    row->addStretch();
    row->addWidget(GOPLengthLabel);
    row->addWidget(LCDGOPLength);
    row->addSpacing(8);
    row->addWidget(btExit);

    ProjectParametersGrid = MakeGrid(this, "ProjectParametersGrid", {"Audio/Video File Parameters", "Values"});
    ProjectParametersGrid->setProperty(TranslateItemsProperty, true);
    // ShowParameters writes exactly these rows and never changes the count, so it has to be set
    // here first.
    ProjectParametersGrid->setRowCount(ProjectParameterRows);
    FitColumns(ProjectParametersGrid, {{QString(), 190}, {}});
    ProjectParametersGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // In the Tab order so that it can be reached and read; the arrow keys stay the window's steps.
    ProjectParametersGrid->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(ProjectButtonPanel);
    layout->addWidget(ProjectParametersGrid, 1);

    // The panel has the page as its parent but is in no layout, so it can cover the other widgets.
    // Being created last puts it on top of its siblings.
    ProjectProgressPanel = new TProgressPanel(this);
}

void TProjectPage::ShowParameters(const TProjectParameterRows& labels, const TProjectParameterRows& values)
{
    for (int r = 0; r < ProjectParameterRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const std::string& text = c == 0 ? labels[static_cast<size_t>(r)] : values[static_cast<size_t>(r)];
            // item() gives null for a cell that was never filled. The first call therefore creates
            // the items, which the grid then owns, and later calls only replace their text.
            auto* item = ProjectParametersGrid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                ProjectParametersGrid->setItem(r, c, item);
            }
            item->setText(Q(text));
        }
    }
}

void TProjectPage::ShowGopLength(bool shown)
{
    GOPLengthLabel->setVisible(shown);
    LCDGOPLength->setVisible(shown);
}

void TProjectPage::resizeEvent(QResizeEvent*)
{
    // No layout manages the progress panel, so without this it would keep its old size when the
    // page is resized.
    ProjectProgressPanel->setGeometry(rect());
}

} // namespace fw
