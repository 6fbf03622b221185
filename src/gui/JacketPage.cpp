/*
 * Builds the jacket picture page from three parts side by side: a column of command buttons, a
 * fixed picture field and an explanatory text. The constructor only creates and arranges the
 * widgets; it loads no picture and connects no signals.
 */
#include "gui/JacketPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Controls.h"

namespace fw {

TJacketPage::TJacketPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("JacketTab");
    btLoadJacketPicture = MakeToolButton(this, "btLoadJacketPicture", "Load Jacket Picture", QStyle::SP_DialogOpenButton);
    btCaptureJacketImage = MakeToolButton(this, "btCaptureJacketImage", "Capture current Frame as Jacket Picture",
                                          QStyle::SP_DesktopIcon);
    btSaveJacketPictures = MakeToolButton(this, "btSaveJacketPictures", "Save Jacket Pictures",
                                          QStyle::SP_DialogSaveButton);
    // The buttons stay unusable until other code enables them through the public pointers.
    for (QToolButton* b : {btLoadJacketPicture, btCaptureJacketImage, btSaveJacketPictures})
        b->setEnabled(false);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(btLoadJacketPicture);
    buttons->addWidget(btCaptureJacketImage);
    buttons->addWidget(btSaveJacketPictures);
    // The stretch below the buttons keeps them together at the top when the page grows taller.
    buttons->addStretch();

    JacketPicture = new QLabel(this);
    JacketPicture->setObjectName("JacketPicture");
    // 192 by 144 is a 4:3 field, and its size does not follow that of the page.
    JacketPicture->setFixedSize(192, 144);
    JacketPicture->setFrameShape(QFrame::StyledPanel);
    JacketPicture->setStyleSheet(QStringLiteral("background: #202020;"));
    JacketInfoLabel = new QLabel("Load a picture or capture the current frame. The jacket picture is saved "
                                 "in the sizes of both TV systems.",
                                 this);
    JacketInfoLabel->setObjectName("JacketInfoLabel");
    JacketInfoLabel->setWordWrap(true);
    JacketInfoLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(JacketPicture, 0, Qt::AlignTop);
    // The text alone has a stretch factor, so it gets the spare width and wraps within it.
    layout->addWidget(JacketInfoLabel, 1);
}

} // namespace fw
