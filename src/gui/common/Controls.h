#pragma once
// Small builders for the controls the window uses again and again.

#include <QProgressBar>
#include <QString>
#include <QStyle>
#include <vector>

class QLabel;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

namespace fw {

// A flat tool button named name with hint as its tool tip, showing icon or, without one, glyph.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon);
QToolButton* MakeGlyphButton(QWidget* parent, const char* name, const char* hint, const QString& glyph);
// An auto-raised tool button drawn raised while it has the keyboard focus (the style shows none);
// the two makers above do this for theirs.
void ShowKeyboardFocus(QToolButton* button);

// An LCD-style status panel: green digits on black.
QLabel* MakeLcdPanel(QWidget* parent, const char* name, const char* hint, int width);

// A read-only grid with the given column titles, compact rows, no row header.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles);

// Makes every tab of the page control fit in width pixels: the tab captions' font is made smaller,
// a point at a time down to 7 points, until no tab is hidden behind the scroll buttons. Called
// again whenever captions change (another interface language) or tabs are shown or hidden.
void FitTabs(QTabWidget* pages, int width);

// How a grid column is sized by FitColumns: wide enough for Sample (the widest text its cells
// hold) or for Width pixels, and for the longest word of its title. A column with neither takes
// the room the others leave.
struct TColumnFit {
    QString Sample;
    int Width = 0;
};

// Sizes the grid's columns to the grid's width, now and whenever the grid or its column titles
// change: every column gets what its cells need, the room left over goes first to titles that
// would otherwise wrap, and a title still too long for its column wraps onto a second header line.
void FitColumns(QTableWidget* grid, const std::vector<TColumnFit>& columns);
// Sizes them again at once (after a column was hidden or shown); hidden columns take no room.
void RefitColumns(QTableWidget* grid);

// A progress bar whose caption is drawn by the bar itself, at the bar's alignment and never
// clipped: the styles size their caption's box for a percentage and cut longer texts such as a
// time code.
class TCaptionedBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fw
