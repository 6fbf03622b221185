/*
 * Builds the DVD options sub-page, two check boxes in a column. Both start unchecked and no signal
 * is connected, so their state matters only to code that reads them through the public pointers.
 */
#include "gui/DvdOptionsPage.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace fw {

TDvdOptionsPage::TDvdOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("DVDOptionsTab");
    DVDAutoPlay = new QCheckBox("Auto-play most recent Discwright compilation", this);
    DVDAutoPlay->setObjectName("DVDAutoPlay");
    DVDAcceptMouse = new QCheckBox("Allow mouse clicks on DVD menus", this);
    DVDAcceptMouse->setObjectName("DVDAcceptMouse");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(DVDAutoPlay);
    layout->addWidget(DVDAcceptMouse);
    // Takes up the spare height and keeps both boxes together at the top.
    layout->addStretch();
}

} // namespace fw
