/*
 * Moves option values between the settings and the widgets below a root, using object names
 * instead of a table of controls. ForEachControl finds the widgets, builds a key from name and
 * type and passes on those whose key is defined; RestoreControls and StoreControls supply the
 * copying for each type. Both directions share that walk, so they cover the same controls.
 */
#include "gui/options/SettingsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "app/Settings.h"
#include "core/IniFile.h"
#include "gui/common/GuiText.h"
#include "gui/common/RadioGroup.h"

namespace fw {

namespace {

bool Known(const std::string& key)
{
    for (const TSettingDef& d : TSettings::Definitions()) {
        if (SameText(d.Key, key))
            return true;
    }
    return false;
}

// Calls f(widget, key) for each control that has a stored key.
template <class F> void ForEachControl(QWidget* root, F f)
{
    // The search is recursive, so controls on nested pages are found too, but root itself is not
    // visited.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const std::string name = S(w->objectName());
        if (name.empty())
            continue;
        // The key stays empty for other types, such as labels and line edits, and these are
        // skipped below.
        std::string key;
        if (qobject_cast<QCheckBox*>(w))
            key = name + ".Checked";
        else if (qobject_cast<QComboBox*>(w) || qobject_cast<TRadioGroup*>(w))
            key = name + ".ItemIndex";
        else if (qobject_cast<QSpinBox*>(w))
            key = name + ".Value";
        if (!key.empty() && Known(key))
            f(w, key);
    }
}

} // namespace

void RestoreControls(QWidget* root, const TSettings& settings)
{
    ForEachControl(root, [&](QWidget* w, const std::string& key) {
        if (auto* check = qobject_cast<QCheckBox*>(w)) {
            check->setChecked(settings.Bool(key));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int index = settings.Integer(key);
            // An index outside the list leaves the current selection alone. This also covers the
            // -1 that StoreControls writes for a list with nothing selected.
            if (index >= 0 && index < combo->count())
                combo->setCurrentIndex(index);
        } else if (auto* group = qobject_cast<TRadioGroup*>(w)) {
            group->SetItemIndex(settings.Integer(key));
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            spin->setValue(settings.Integer(key));
        }
    });
}

void StoreControls(QWidget* root, TSettings& settings)
{
    ForEachControl(root, [&](QWidget* w, const std::string& key) {
        if (auto* check = qobject_cast<QCheckBox*>(w))
            settings.SetBool(key, check->isChecked());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            settings.SetInteger(key, combo->currentIndex());
        else if (auto* group = qobject_cast<TRadioGroup*>(w))
            settings.SetInteger(key, group->ItemIndex());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            settings.SetInteger(key, spin->value());
    });
}

} // namespace fw
