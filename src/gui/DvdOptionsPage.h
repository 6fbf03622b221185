#pragma once
// Options, DVD sub-page: how the DVD player starts and whether it takes mouse clicks on menus.

#include <QWidget>

class QCheckBox;

namespace fw {

class TDvdOptionsPage final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdOptionsPage(QWidget* parent = nullptr);

    QCheckBox* DVDAutoPlay;
    QCheckBox* DVDAcceptMouse;
};

} // namespace fw
