/*
 * Builds the options page for chapter images and the automatic chapter point. The controls hold
 * the choices, and the one link between them is that the image size follows the check box for
 * saving images.
 */
#include "gui/options/ChapterOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "app/Settings.h"
#include "gui/common/WidgetTexts.h"

namespace fw {

TChapterOptionsPage::TChapterOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("ChapterOptionsTab");
    SaveChapterImages = new QCheckBox("Save Chapter Images with Chapter List", this);
    SaveChapterImages->setObjectName("SaveChapterImages");
    auto* sizeLabel = new QLabel("Chapter Image Size:", this);
    sizeLabel->setObjectName("ChapterImageSizeLabel");
    ChapterImageSize = new QComboBox(this);
    ChapterImageSize->setObjectName("ChapterImageSize");
    ChapterImageSize->setProperty(TranslateItemsProperty, true);
    // The first item added to an empty combo box becomes the current one, so the page starts with
    // "Full".
    ChapterImageSize->addItems({"Full", "Half", "Quarter", "Eighth"});
    // toggled is sent on a change and not for the starting state, so that state is applied here by
    // the same rule.
    ChapterImageSize->setEnabled(ChapterImageSizeOffered(SaveChapterImages->isChecked()));
    connect(SaveChapterImages, &QCheckBox::toggled, ChapterImageSize, [this](bool on) { ChapterImageSize->setEnabled(ChapterImageSizeOffered(on)); });
    auto* filterLabel = new QLabel("Resize Filter", this);
    filterLabel->setObjectName("ImageFilterLabel");
    ImageFilter = new QComboBox(this);
    ImageFilter->setObjectName("ImageFilter");
    ImageFilter->setProperty(FixedTextProperty, true);
    ImageFilter->addItems({"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell"});
    // Counted from 0, index 5 is "Lanczos3"; a name put in before it would shift the default.
    ImageFilter->setCurrentIndex(5);
    ChapterPointOnLastIFrame = new QCheckBox("Auto-Add Chapter Point on last I Frame", this);
    ChapterPointOnLastIFrame->setObjectName("ChapterPointOnLastIFrame");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(SaveChapterImages, 0, 0, 1, 2);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(ChapterImageSize, 1, 1);
    grid->addWidget(filterLabel, 2, 0);
    grid->addWidget(ImageFilter, 2, 1);
    grid->addWidget(ChapterPointOnLastIFrame, 3, 0, 1, 2);
    // Column 2 and row 4 hold no control and take the spare room, which keeps the controls at the
    // top left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
}

} // namespace fw
