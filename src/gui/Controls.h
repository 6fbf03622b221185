#pragma once
// Small builders for the controls the window uses again and again.

#include <QProgressBar>
#include <QString>
#include <QStyle>

class QLabel;
class QTableWidget;
class QToolButton;
class QWidget;

namespace fw {

// A flat tool button named name with hint as its tool tip, showing icon or, without one, glyph.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon);
QToolButton* MakeGlyphButton(QWidget* parent, const char* name, const char* hint, const QString& glyph);

// An LCD-style status panel: green digits on black.
QLabel* MakeLcdPanel(QWidget* parent, const char* name, const char* hint, int width);

// A read-only grid with the given column titles, compact rows, no row header.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles);

// A progress bar whose caption is drawn by the bar itself, right-aligned and never clipped: the
// styles size their caption's box for a percentage and cut longer texts such as a time code.
class TCaptionedBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fw
