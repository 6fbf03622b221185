#pragma once
// A radio group: radio buttons under a group title, laid out in columns, exactly one of them
// chosen and known by its index (ItemIndex, kept by the settings as "Name.ItemIndex"). The
// buttons are named after the group with their index appended ("FixedFrameRateIndicator2").

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace fw {

class TRadioGroup final : public QGroupBox {
    Q_OBJECT
public:
    // fixedItems: the items are numbers or names, kept out of translation.
    TRadioGroup(QWidget* parent, const char* name, const QString& title, const QStringList& items, int columns,
                bool fixedItems);

    int ItemIndex() const;
    // Chooses item index (out of range: nothing); ItemIndexChanged follows when it changed.
    void SetItemIndex(int index);
    int Count() const;
    QRadioButton* Item(int index) const;

signals:
    // A new item was chosen, by the user or by SetItemIndex.
    void ItemIndexChanged(int index);

private:
    QButtonGroup* Buttons;
};

} // namespace fw
