#pragma once
// The Jacket page: the DVD jacket picture, taken from a file or the current frame, and saving it
// for both TV systems. The jacket commands join it with the encoder feature.

#include <QWidget>

class QLabel;
class QToolButton;

namespace fw {

class TJacketPage final : public QWidget {
    Q_OBJECT
public:
    explicit TJacketPage(QWidget* parent = nullptr);

    QToolButton* btLoadJacketPicture;
    QToolButton* btCaptureJacketImage;
    QToolButton* btSaveJacketPictures;
    QLabel* JacketPicture;
    QLabel* JacketInfoLabel;
};

} // namespace fw
