/*
 * Lays out the DVD window as a black video area above a row of buttons and a status label. The
 * exit button and the frame's own close control both lead to closeEvent, which tells listeners
 * through Closed.
 */
#include "gui/DvdPlayerWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Controls.h"

namespace fw {

// Qt::Window makes this a separate window even when it has a parent, which still owns it.
TDvdPlayerWindow::TDvdPlayerWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("DVDPlayer");
    setWindowTitle("Framewright - DVD Player");
    VideoArea = new QWidget(this);
    VideoArea->setObjectName("DVDVideoArea");
    VideoArea->setFixedSize(496, 279);
    VideoArea->setStyleSheet(QStringLiteral("background: black;"));
    btOpenDVD = MakeToolButton(this, "btOpenDVD", "Open DVD", QStyle::SP_DriveDVDIcon);
    btOpenCompilation = MakeToolButton(this, "btOpenCompilation", "Open most recent Discwright compilation",
                                       QStyle::SP_DirOpenIcon);
    btExit = MakeToolButton(this, "btExit", "Close the DVD Player", QStyle::SP_DialogCloseButton);
    btOpenDVD->setEnabled(false);
    btOpenCompilation->setEnabled(false);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("DVDStatusLabel");
    connect(btExit, &QToolButton::clicked, this, &QWidget::close);
    auto* row = new QHBoxLayout;
    row->addWidget(btOpenDVD);
    row->addWidget(btOpenCompilation);
    row->addWidget(StatusLabel, 1);
    row->addWidget(btExit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(VideoArea);
    layout->addLayout(row);
    // The size hint is complete only once both layouts are filled, so fixing the size comes last.
    setFixedSize(sizeHint());
}

void TDvdPlayerWindow::closeEvent(QCloseEvent* e)
{
    e->accept();
    emit Closed();
}

} // namespace fw
