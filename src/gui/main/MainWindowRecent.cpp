// The recent projects and videos: drop-down menus on the Open Project and Open Video buttons,
// opening through the same session commands as the buttons' dialogs.

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <filesystem>

#include "app/EditorSession.h"
#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/main/MarkerPages.h"
#include "gui/pages/ProjectPage.h"

namespace fw {

void TMainWindow::BindRecentFiles()
{
    const auto attach = [this](QToolButton* button, const char* name, bool projects) {
        auto* menu = new QMenu(button);
        menu->setObjectName(name);
        menu->setToolTipsVisible(true);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // The right click and the keyboard's menu key show the same list.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, button, [button](const QPoint&) {
            if (button->isEnabled())
                button->showMenu();
        });
        connect(menu, &QMenu::aboutToShow, this, [this, menu, projects] { FillRecentMenu(*menu, projects); });
        button->installEventFilter(this);
    };
    attach(ProjectTab->btOpenAudioVideo, "RecentVideosMenu", false);
    attach(ProjectTab->btOpenProject, "RecentProjectsMenu", true);
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The menu key on a focused open button shows its recent files, as a right click does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
        auto* button = qobject_cast<QToolButton*>(watched);
        if (button && button->menu() && button->isEnabled()) {
            button->showMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainWindow::FillRecentMenu(QMenu& menu, bool projects)
{
    menu.clear();
    std::vector<std::string>& list = projects ? Settings.RecentProjects : Settings.RecentVideos;
    // A file gone since (moved, deleted, on a drive not mounted) is not offered.
    TSettings::DropMissingRecent(list);
    const bool enabled = Session->CommandStates().Enabled(projects ? TCommandId::OpenProject : TCommandId::OpenFiles);
    int number = 0;
    for (const std::string& name : list) {
        const QString shown = QStringLiteral("&%1  %2").arg(++number).arg(Q(std::filesystem::path(name).filename().string()));
        QAction* action = menu.addAction(shown);
        action->setObjectName(QStringLiteral("%1%2").arg(menu.objectName()).arg(number));
        action->setToolTip(Q(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, name, projects] {
            try {
                if (projects)
                    MarkerBinding->Present(Session->OpenProject(name));
                else
                    OpenChosenVideo(name, false);
            } catch (const std::exception& e) {
                HandleUnexpectedError(e.what());
            }
        });
    }
    if (list.empty())
        menu.addAction(Q(DialogText("RecentFiles.None")))->setEnabled(false);
}

void TMainWindow::NoteRecentFiles()
{
    if (!Session)
        return;
    if (Session->VideoOpen() && (Settings.RecentVideos.empty() || Settings.RecentVideos.front() != Session->VideoName()))
        TSettings::AddRecent(Settings.RecentVideos, Session->VideoName());
    const std::string& project = Session->ProjectName();
    if (!project.empty() && Session->ProjectSaved() &&
        (Settings.RecentProjects.empty() || Settings.RecentProjects.front() != project))
        TSettings::AddRecent(Settings.RecentProjects, project);
}

} // namespace fw
