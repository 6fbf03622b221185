#pragma once
// The main window's own caption row: icon, caption, the DVD player button, roll up/down and
// close. Dragging the row moves the window.

#include <QWidget>

class QLabel;
class QToolButton;

namespace fw {

class TCaptionBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 22;
    explicit TCaptionBar(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    QString Caption() const;

    QLabel* CaptionLabel;
    QToolButton* btDVDPlayer;
    QToolButton* btRollUpRollDown;
    QToolButton* btCaptionClose;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QPoint DragOffset;
    bool Dragging = false;
};

// The program's icon, painted at any size.
QIcon ProgramIcon();
QPixmap ProgramPixmap(int size);

} // namespace fw
