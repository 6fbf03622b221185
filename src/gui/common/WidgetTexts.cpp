/*
 * Records the texts of a widget tree once and later replaces them by those of a language. Collect
 * walks the tree and stores, per text, its key, its built-in wording and the kind of place it
 * belongs to; Apply goes through these records and writes each text back by kind. Collect has to
 * see a widget before Apply has changed it, because whatever it finds is kept as the built-in
 * text.
 */
#include "gui/common/WidgetTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include "app/LanguageFiles.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

QStringList ToQt(const std::vector<std::string>& items)
{
    QStringList out;
    for (const auto& i : items)
        out << Q(i);
    return out;
}

std::vector<std::string> ToStd(const QStringList& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(S(i));
    return out;
}

// The tab widget whose page w is, or null.
QTabWidget* TabOwner(QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

void TWidgetTexts::Add(QWidget* w, TKind kind, const std::string& key, const QString& text, const QStringList& items)
{
    // Column and Action start unset; Collect fills them in through Targets.back() right after the
    // call, before another target is added.
    TTarget t{w, kind, {key, text, items, kind == TKind::Items || kind == TKind::Titles}, -1, nullptr};
    Targets.push_back(std::move(t));
}

void TWidgetTexts::Collect(QWidget* root)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren returns descendants only, so root is added by hand.
    all.prepend(root);
    // A window inside root that keeps its own texts, with everything in it.
    const auto ownTexts = [root](QWidget* w) {
        // The walk stops at root without testing it, so a window marked with its own texts can
        // still collect them when it is the root itself.
        for (; w && w != root; w = w->parentWidget()) {
            if (w->property(OwnTextsProperty).toBool())
                return true;
        }
        return false;
    };
    for (QWidget* w : all) {
        if (ownTexts(w))
            continue;
        // Menu items (of a menu or of a widget's own actions) are named apart from their widget.
        for (QAction* a : w->actions()) {
            // An action may sit in several widgets, such as a menu and a toolbar, but is recorded
            // once. One without text is not marked as seen, so a later Collect can still take it
            // up. Actions come before the widget's name test, so an unnamed widget's actions count
            // too.
            if (a->objectName().isEmpty() || a->text().isEmpty() || SeenActions.contains(a))
                continue;
            SeenActions << a;
            Add(w, TKind::ActionCaption, S(a->objectName()) + ".Caption", a->text());
            Targets.back().Action = a;
        }
        const QString name = w->objectName();
        // Names beginning with "qt_" belong to Qt's internal children.
        if (name.isEmpty() || name.startsWith("qt_") || Seen.contains(w))
            continue;
        // Marked even when no text is found below, so a text the widget gains later is not
        // recorded by another Collect.
        Seen << w;
        const std::string n = S(name);
        // A fixed text (a glyph, a number, a name) is no caption; its hint still is translated.
        const bool fixed = w->property(FixedTextProperty).toBool();
        // The first match wins. A tab page is tested before the other types, because its caption
        // sits on the tab: a group box used as a page has its tab text recorded, not its title.
        if (fixed) {
        } else if (QTabWidget* tabs = TabOwner(w)) {
            Add(w, TKind::TabCaption, n + ".Caption", tabs->tabText(tabs->indexOf(w)));
        } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            Add(w, TKind::Caption, n + ".Caption", label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            Add(w, TKind::Caption, n + ".Caption", button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(w); group && !group->title().isEmpty()) {
            Add(w, TKind::GroupTitle, n + ".Caption", group->title());
        }
        if (!w->toolTip().isEmpty())
            Add(w, TKind::Hint, n + ".Hint", w->toolTip());
        if (auto* grid = qobject_cast<QTableWidget*>(w); grid && w->property(TranslateColumnsProperty).toBool()) {
            for (int i = 0; i < grid->columnCount(); ++i) {
                // For a grid named "Grid1", column 2 gets the key
                // "Grid1.Columns[2].Title.Caption". A column without a header item is recorded
                // with an empty title, which keeps the numbering complete.
                Add(w, TKind::Column, n + ".Columns[" + std::to_string(i) + "].Title.Caption",
                    grid->horizontalHeaderItem(i) ? grid->horizontalHeaderItem(i)->text() : QString());
                Targets.back().Column = i;
            }
        }
        if (w->property(TranslateItemsProperty).toBool()) {
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i)
                    items << combo->itemText(i);
                Add(w, TKind::Items, n + ".Items", {}, items);
            } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
                QStringList titles;
                for (int i = 0; i < grid->columnCount(); ++i)
                    titles << (grid->horizontalHeaderItem(i) ? grid->horizontalHeaderItem(i)->text() : QString());
                Add(w, TKind::Titles, n + ".TitleCaptions", {}, titles);
            }
        }
    }
}

void TWidgetTexts::Apply(const TLanguageTexts& lang)
{
    for (const TTarget& t : Targets) {
        QWidget* w = t.Widget;
        // Targets outlive their widgets; the QPointer turns null when a widget is destroyed, and
        // its record is passed over.
        if (!w)
            continue;
        // List kinds fetch their texts in their own cases below.
        const QString text = t.Entry.IsList         ? QString()
                             : t.Kind == TKind::Column ? Q(lang.ColumnTitle(t.Entry.Key, S(t.Entry.Builtin)))
                                                       : Q(lang.Text(t.Entry.Key, S(t.Entry.Builtin)));
        switch (t.Kind) {
        case TKind::Caption:
            if (auto* label = qobject_cast<QLabel*>(w))
                label->setText(text);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                button->setText(text);
            break;
        case TKind::ActionCaption:
            if (t.Action)
                t.Action->setText(text);
            break;
        case TKind::GroupTitle:
            // The unchecked cast relies on Collect, which records this kind only after a
            // successful qobject_cast. The column, item and title cases rely on the same.
            static_cast<QGroupBox*>(w)->setTitle(text);
            break;
        case TKind::TabCaption:
            // Owner and index are looked up anew, since the page may have moved or left its tab
            // widget since it was recorded.
            if (QTabWidget* tabs = TabOwner(w))
                tabs->setTabText(tabs->indexOf(w), text);
            break;
        case TKind::Column:
            if (auto* item = static_cast<QTableWidget*>(w)->horizontalHeaderItem(t.Column))
                item->setText(text);
            break;
        case TKind::Hint:
            w->setToolTip(text);
            break;
        case TKind::Items: {
            auto* combo = static_cast<QComboBox*>(w);
            const QStringList items = ToQt(lang.Items(t.Entry.Key, ToStd(t.Entry.BuiltinItems)));
            const int index = combo->currentIndex();
            // Signals are held back so that listeners do not take the relabelling for a new
            // choice; the earlier blocking state is put back afterwards.
            const bool blocked = combo->blockSignals(true);
            // Runs to the shorter of the two lists: surplus translations are dropped, and entries
            // without one keep their present text.
            for (int i = 0; i < combo->count() && i < items.size(); ++i)
                combo->setItemText(i, items[i]);
            combo->setCurrentIndex(index);
            combo->blockSignals(blocked);
            break;
        }
        case TKind::Titles: {
            auto* grid = static_cast<QTableWidget*>(w);
            const QStringList titles = ToQt(lang.Items(t.Entry.Key, ToStd(t.Entry.BuiltinItems)));
            // Titles beyond the grid's columns are cut off.
            grid->setHorizontalHeaderLabels(titles.mid(0, grid->columnCount()));
            break;
        }
        }
    }
}

std::vector<TWidgetTexts::TEntry> TWidgetTexts::Entries() const
{
    // Copies in recording order, including the entries of widgets that no longer exist.
    std::vector<TEntry> out;
    for (const TTarget& t : Targets)
        out.push_back(t.Entry);
    return out;
}

} // namespace fw
