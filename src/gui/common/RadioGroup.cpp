/*
 * Builds a titled box of radio buttons whose button group ids equal the item indexes. Reading,
 * choosing and the change signal all go through that group.
 */
#include "gui/common/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include "gui/common/WidgetTexts.h"

namespace fw {

TRadioGroup::TRadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items,
                         int columns, bool fixedItems)
    : QGroupBox(title, parent), Buttons(new QButtonGroup(this))
{
    setObjectName(name);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(10);
    // Keeps the divisions below from dividing by zero.
    columns = std::max(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(objectName() + QString::number(i));
        if (fixedItems)
            button->setProperty(FixedTextProperty, true);
        Buttons->addButton(button, i);
        // Fills row by row: with 3 columns, item 5 lands in row 1, column 2.
        grid->addWidget(button, i / columns, i % columns);
    }
    // A change toggles two buttons, the old one off and the new one on; only the second is passed
    // on.
    connect(Buttons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit ItemIndexChanged(id);
    });
}

int TRadioGroup::ItemIndex() const
{
    // Gives -1 while nothing is chosen, as after construction.
    return Buttons->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* button = Buttons->button(index))
        button->setChecked(true);
}

int TRadioGroup::Count() const
{
    return static_cast<int>(Buttons->buttons().size());
}

QRadioButton* TRadioGroup::Item(int index) const
{
    // Null for an index without a button.
    return qobject_cast<QRadioButton*>(Buttons->button(index));
}

} // namespace fw
