#include "gui/common/Controls.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <numeric>

namespace fw {

namespace {

// An auto-raised tool button shows no keyboard focus in the toolkit's own style: it is drawn
// raised while it has the focus, so that a person at the keyboard sees which one Space presses.
class TFocusShown final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (auto* button = qobject_cast<QToolButton*>(watched))
                button->setAutoRaise(event->type() == QEvent::FocusOut);
        }
        return false;
    }
};

} // namespace

void ShowKeyboardFocus(QToolButton* b)
{
    b->installEventFilter(new TFocusShown(b));
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(26, 26);
    b->setAutoRaise(true);
    // Reached by Tab (and pressed by Space or Enter), not focused by a click: a mouse user's
    // Space still adds a chapter wherever the pointer last clicked.
    b->setFocusPolicy(Qt::TabFocus);
    ShowKeyboardFocus(b);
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
    b->setFocusPolicy(Qt::TabFocus);
    ShowKeyboardFocus(b);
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
    // Tab goes on to the next control: the rows are read, not typed into cell by cell.
    g->setTabKeyNavigation(false);
    return g;
}

void TCaptionedBar::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.textVisible = false;
    painter.drawControl(QStyle::CE_ProgressBar, option);
    if (isTextVisible()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(4, 0, -6, 0), alignment(), text());
    }
}

void FitTabs(QTabWidget* pages, int available)
{
    QTabBar* bar = pages->tabBar();
    QFont font = pages->font();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    for (qreal size = base; size >= 7; size -= 1) {
        font.setPointSizeF(size);
        bar->setFont(font);
        if (bar->sizeHint().width() <= available)
            return;
    }
}

namespace {

// Keeps one grid's columns fitted: on every resize of its view and every change of its titles.
class TColumnFitter : public QObject {
public:
    TColumnFitter(QTableWidget* grid, std::vector<TColumnFit> columns)
        : QObject(grid), Grid(grid), Columns(std::move(columns))
    {
        QHeaderView* header = Grid->horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Fixed);
        // The header passes its alignment on to the text drawing, where the wrap flag takes effect.
        header->setDefaultAlignment(Qt::AlignCenter | static_cast<Qt::Alignment>(Qt::TextWordWrap));
        header->setTextElideMode(Qt::ElideNone);
        Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Viewport = Grid->viewport();
        Viewport->installEventFilter(this);
        connect(Grid->model(), &QAbstractItemModel::headerDataChanged, this, [this] { Fit(); });
        // A column hidden or shown again (its section goes to or from nothing) gives or takes room.
        connect(header, &QHeaderView::sectionResized, this, [this] {
            if (!Fitting)
                Fit();
        });
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared by address only: the view may be half destroyed when its viewport goes.
        if (watched == Viewport && event->type() == QEvent::Resize)
            Fit();
        return QObject::eventFilter(watched, event);
    }

    void Fit()
    {
        QHeaderView* header = Grid->horizontalHeader();
        const int count = std::min<int>(Grid->columnCount(), static_cast<int>(Columns.size()));
        if (count == 0)
            return;
        Fitting = true;
        int lastShown = -1;
        for (int c = 0; c < count; ++c) {
            if (!Grid->isColumnHidden(c))
                lastShown = c;
        }
        // A selected row shows its titles in bold: measure them so.
        QFont titleFont = header->font();
        titleFont.setBold(true);
        const QFontMetrics titles(titleFont);
        const QFontMetrics cells(Grid->font());
        const int pad = 12;   // around a cell's text
        const int titlePad = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
        std::vector<int> need(count), want(count);
        std::vector<bool> flexible(count);
        for (int c = 0; c < count; ++c) {
            if (Grid->isColumnHidden(c))
                continue;   // no room, no share
            const QTableWidgetItem* item = Grid->horizontalHeaderItem(c);
            const QString title = item ? item->text() : QString();
            int word = 0;
            for (const QString& w : title.split(' ', Qt::SkipEmptyParts))
                word = std::max(word, titles.horizontalAdvance(w));
            const TColumnFit& fit = Columns[static_cast<size_t>(c)];
            const int content = std::max(fit.Width, fit.Sample.isEmpty() ? 0 : cells.horizontalAdvance(fit.Sample) + pad);
            flexible[static_cast<size_t>(c)] = fit.Width == 0 && fit.Sample.isEmpty();
            need[static_cast<size_t>(c)] = std::max(content, word + titlePad);
            want[static_cast<size_t>(c)] = std::max(content, titles.horizontalAdvance(title) + titlePad);
        }
        const int room = Grid->viewport()->width();
        auto sum = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };
        std::vector<int> width = need;
        int left = room - sum(need);
        if (left > 0) {
            // First the titles that would wrap, in proportion to what they lack, then the
            // flexible columns (or all of them) share what remains.
            const int lacking = sum(want) - sum(need);
            const int toTitles = std::min(left, lacking);
            for (int c = 0; c < count && lacking > 0; ++c) {
                const size_t i = static_cast<size_t>(c);
                width[i] += static_cast<int>(int64_t(toTitles) * (want[i] - need[i]) / lacking);
            }
            left = room - sum(width);
            const int shares = static_cast<int>(std::count(flexible.begin(), flexible.end(), true));
            const int shown = count - HiddenCount(count);
            for (int c = 0; c < count && left > 0; ++c) {
                const size_t i = static_cast<size_t>(c);
                if (!Grid->isColumnHidden(c) && (shares == 0 || flexible[i]))
                    width[i] += left / (shares == 0 ? std::max(1, shown) : shares);
            }
            // Rounding leftovers go to the last column shown, so the columns fill the grid exactly.
            if (lastShown >= 0)
                width[static_cast<size_t>(lastShown)] += room - sum(width);
        }
        bool wraps = false;
        for (int c = 0; c < count; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (Grid->isColumnHidden(c))
                continue;
            header->resizeSection(c, width[i]);
            wraps = wraps || width[i] < want[i];
        }
        header->setFixedHeight(wraps ? 2 * titles.lineSpacing() + 6 : 20);
        Fitting = false;
    }

    int HiddenCount(int count) const
    {
        int hidden = 0;
        for (int c = 0; c < count; ++c)
            hidden += Grid->isColumnHidden(c);
        return hidden;
    }

    QTableWidget* Grid;
    QObject* Viewport = nullptr;
    std::vector<TColumnFit> Columns;
    bool Fitting = false;
};

} // namespace

void FitColumns(QTableWidget* grid, const std::vector<TColumnFit>& columns)
{
    new TColumnFitter(grid, columns);
}

void RefitColumns(QTableWidget* grid)
{
    for (QObject* child : grid->children()) {
        if (auto* fitter = dynamic_cast<TColumnFitter*>(child))
            fitter->Fit();
    }
}

} // namespace fw
