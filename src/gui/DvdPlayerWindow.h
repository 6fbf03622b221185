#pragma once
// The DVD player window: it takes the main window's place while it is open, and closing it ends
// the program. Navigation and playback join it with the DVD player feature.

#include <QWidget>

class QLabel;
class QToolButton;

namespace fw {

class TDvdPlayerWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TDvdPlayerWindow(QWidget* parent = nullptr);

    QWidget* VideoArea;
    QToolButton* btOpenDVD;
    QToolButton* btOpenCompilation;
    QToolButton* btExit;
    QLabel* StatusLabel;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;
};

} // namespace fw
