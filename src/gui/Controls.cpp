/*
 * Creates uniformly styled buttons, status panels and grids, and paints a progress bar with its
 * own caption. Each builder makes its widget a child of parent, so Qt deletes it together with the
 * parent, and sets an object name by which it can be found again. The builders keep no state
 * between calls.
 */
#include "gui/Controls.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTableWidget>
#include <QToolButton>

namespace fw {

QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    // The icon is taken from the parent's style, so parent must not be null here, unlike in the
    // other builders.
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(26, 26);
    b->setAutoRaise(true);
    // Without focus, a click on the button leaves the keyboard with the widget that had it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QToolButton* MakeGlyphButton(QWidget* parent, const char* name, const char* hint, const QString& glyph)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setText(glyph);
    // The glyph is a picture, not a caption: it stays out of translation.
    b->setProperty("fwFixedText", true);
    b->setFixedSize(26, 26);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPixelSize(13);
    f.setBold(true);
    b->setFont(f);
    return b;
}

QLabel* MakeLcdPanel(QWidget* parent, const char* name, const char* hint, int width)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setToolTip(hint);
    l->setProperty("fwFixedText", true);
    l->setFixedSize(width, 20);
    l->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Monospace"));
    // The hint lets Qt pick another fixed-width font where no family is called Monospace.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(14);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { background: black; color: #39ff14; border: 1px inset #444; }"));
    return l;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& titles)
{
    auto* g = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(titles);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(18);
    g->horizontalHeader()->setFixedHeight(20);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(true);
    return g;
}

// The style draws the bar from an option whose text is switched off, then the caption is painted
// on top. The widget's own text setting stays untouched and still decides whether a caption
// appears.
void TCaptionedBar::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.textVisible = false;
    painter.drawControl(QStyle::CE_ProgressBar, option);
    if (isTextVisible()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // The insets keep the text off the frame: a bar 100 pixels wide leaves 90 for the caption,
        // ending 6 from the right edge.
        painter.drawText(rect().adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, text());
    }
}

} // namespace fw
