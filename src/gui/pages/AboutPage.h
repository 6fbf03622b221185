#pragma once
// Options, About sub-page: the program's name, version and credits, scrolling slowly while the
// page is visible.

#include <QStringList>
#include <QWidget>

class QTimer;

namespace fw {

// The scrolling text panel.
class TAboutBox final : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    void SetLines(const QStringList& lines);
    const QStringList& Lines() const { return TextLines; }
    bool Scrolling() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QStringList TextLines;
    QTimer* ScrollTimer;
    int Offset = 0;
};

class TAboutPage final : public QWidget {
    Q_OBJECT
public:
    explicit TAboutPage(QWidget* parent = nullptr);
    // The built-in credits, without the version line.
    static QStringList BuiltinLines();

    TAboutBox* AboutBox;
};

} // namespace fw
