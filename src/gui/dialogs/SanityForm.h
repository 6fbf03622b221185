#pragma once
// The "Sanity" check dialog: every finding of the open video, each with its notes and remedy, in
// the order of the rules. An empty list is shown greyed.

#include <QDialog>
#include <vector>

#include "edit/SanityCheck.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace fw {

class TSanityForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSanityForm(QWidget* parent = nullptr);

    // Empties the tree and fills it: one root per finding with its children below it.
    void ShowFindings(const std::vector<TSanityFinding>& findings);

    QTreeWidget* WarningList;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ListEnabled = false;   // the session's rule for the findings shown
    // The other controls; from outside they are found by their object names (the field names).
    QLabel* WarningLabel;
    QPushButton* btOK;
};

} // namespace fw
