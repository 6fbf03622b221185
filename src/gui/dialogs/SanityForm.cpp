/*
 * Shows the findings of the sanity check as a tree with icons, one root for each finding and its
 * notes below it. ShowFindings fills the tree and stores whether the list counts as enabled;
 * showEvent turns that flag into the look of the list and centres the dialog on its parent.
 * ShowFindings therefore belongs before the dialog is shown: called while it is open, it changes
 * the rows, but the enabled or greyed look follows at the next show.
 */
#include "gui/dialogs/SanityForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

// Maps the icon number of a finding or note to an icon of the current style. A number without a
// case of its own gets the information icon, so a new kind still shows something.
QIcon SanityIcon(const QStyle* style, int icon)
{
    switch (icon) {
    case SanityIconError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case SanityIconWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case SanityIconLastNote: return style->standardIcon(QStyle::SP_DialogApplyButton);
    default: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

} // namespace

TSanityForm::TSanityForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SanityForm");
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The texts are read once, on construction; a later change of language reaches a newly made
    // dialog, not this one.
    const TLanguageTexts lang(CurrentLanguageFile());
    setWindowTitle(Q(lang.Text("SanityForm.Caption", "Sanity Checks")));
    WarningLabel = new QLabel(
        Q(lang.Text("SanityForm.Label",
                    "Warnings and Errors including Specification violations that have been detected:")),
        this);
    WarningLabel->setObjectName("WarningLabel");
    WarningLabel->setWordWrap(true);
    WarningList = new QTreeWidget(this);
    WarningList->setObjectName("WarningList");
    WarningList->setHeaderHidden(true);
    WarningList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WarningList->setSelectionMode(QAbstractItemView::SingleSelection);
    WarningList->setIconSize(QSize(16, 16));
    // Long findings scroll sideways rather than being cut short.
    WarningList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With stretching on, the single column would be fitted to the view instead of its contents,
    // and there would be nothing to scroll sideways.
    WarningList->header()->setStretchLastSection(false);
    btOK = new QPushButton(Q(lang.Text("SanityForm.btOK", "OK")), this);
    btOK->setObjectName("btOK");
    btOK->setDefault(true);
    // Closing by the button or the window's own close both end the dialog as "cancel".
    connect(btOK, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WarningLabel);
    layout->addWidget(WarningList, 1);
    layout->addLayout(buttons);
    resize(560, 360);
}

void TSanityForm::ShowFindings(const std::vector<TSanityFinding>& findings)
{
    // Clearing deletes the rows of the previous call, so repeated calls do not pile up findings.
    WarningList->clear();
    ListEnabled = TEditorSession::ComplianceListEnabled(findings);
    for (const TSanityFinding& f : findings) {
        // Naming the tree or the root as parent both inserts the new item and hands over its
        // ownership, so the items need no delete here.
        auto* root = new QTreeWidgetItem(WarningList, {Q(f.Root.Text)});
        root->setIcon(0, SanityIcon(style(), f.Root.Icon));
        for (const TSanityItem& child : f.Children) {
            auto* item = new QTreeWidgetItem(root, {Q(child.Text)});
            item->setIcon(0, SanityIcon(style(), child.Icon));
        }
    }
    // Expanding comes after the rows are in, as it acts on the items present at that moment.
    WarningList->expandAll();
}

void TSanityForm::showEvent(QShowEvent* event)
{
    const bool any = ListEnabled;
    WarningList->setEnabled(any);
    QPalette p = WarningList->palette();
    // The colour comes from the application's palette, not from the list's own, which an earlier
    // show may have set to the grey button colour. That way a list greyed once turns back to
    // normal when it has findings to show.
    p.setColor(QPalette::Base, any ? QApplication::palette().color(QPalette::Base)
                                   : QApplication::palette().color(QPalette::Button));
    WarningList->setPalette(p);
    // Moving before the base class handles the event places the dialog by its present size.
    // Without a parent the position is left to the window system.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace fw
