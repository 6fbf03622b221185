#pragma once
// The translatable texts of a window: every named label, button, group box, tab caption and menu
// item (a named QAction of a named widget or menu) ("Name.Caption"), every hint ("Name.Hint"), the items of marked drop-down lists ("Name.Items")
// and the column titles of marked grids ("Name.TitleCaptions"). The built-in English texts are
// recorded once, so a language that lacks a key shows the built-in text for that key.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace fw {

class TLanguageTexts;

// Mark a QComboBox or QTableWidget with this dynamic property (true) to have its items or column
// titles translated; mark a widget with "fwFixedText" to keep its caption (not its hint) out of translation.
inline constexpr const char* TranslateItemsProperty = "fwItems";
inline constexpr const char* FixedTextProperty = "fwFixedText";
// Mark a QTableWidget with this property (true) to have each column title translated on its own
// ("Name.Columns[n].Title.Caption"; "*" keeps the built-in title).
inline constexpr const char* TranslateColumnsProperty = "fwColumns";
// Mark a window placed inside another (a dialog owned by the main window) with this property
// (true) to keep its texts out of the other's: it collects and applies its own, from a section
// of its own.
inline constexpr const char* OwnTextsProperty = "fwOwnTexts";

class TWidgetTexts {
public:
    // Records the texts of root and its named children not recorded yet.
    void Collect(QWidget* root);
    // Sets every recorded text from lang, the built-in text where lang lacks the key.
    void Apply(const TLanguageTexts& lang);

    struct TEntry {
        std::string Key;
        QString Builtin;          // captions and hints
        QStringList BuiltinItems; // item lists
        bool IsList = false;
    };
    std::vector<TEntry> Entries() const;

private:
    enum class TKind { Caption, Hint, Items, Titles, Column, TabCaption, GroupTitle, ActionCaption };
    struct TTarget {
        QPointer<QWidget> Widget;
        TKind Kind;
        TEntry Entry;
        int Column = -1;
        QPointer<QAction> Action;   // for ActionCaption
    };
    void Add(QWidget* w, TKind kind, const std::string& key, const QString& text, const QStringList& items = {});
    QList<QWidget*> Seen;
    QList<QAction*> SeenActions;
    std::vector<TTarget> Targets;
};

} // namespace fw
