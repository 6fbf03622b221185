#pragma once
// Copies stored options between the settings and the named controls of a window: a check box
// keeps "Name.Checked", a drop-down list or a radio group "Name.ItemIndex", a number field
// "Name.Value". Only keys
// the settings know are touched.

class QWidget;

namespace fw {

class TSettings;

// Sets each control from the settings. The controls' change signals run, so restoring a value
// has the same effect as the user choosing it.
void RestoreControls(QWidget* root, const TSettings& settings);
// Stores each control's value in the settings.
void StoreControls(QWidget* root, TSettings& settings);

} // namespace fw
