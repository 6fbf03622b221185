/*
 * Turns the prompt calls of the layers below into modal Qt boxes and file dialogs. Each call
 * blocks until the user has answered and then reports the answer as plain strings, numbers or
 * flags. A cancelled choice comes back as an empty result or as -1, not as an error. The file
 * dialogs share StartFolder for the place they open in, and the open and save dialogs share
 * QtFilter for their file types.
 */
#include "gui/dialogs/QtPrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include "gui/common/DialogTexts.h"
#include "gui/common/GuiText.h"

namespace fw {

namespace {

QString Title()
{
    return QStringLiteral("Framewright");
}

} // namespace

QString TQtPrompt::QtFilter(const std::string& filter)
{
    return QtFileFilter(filter);
}

QString TQtPrompt::StartFolder(const std::string& folder)
{
    // isDir is false for a missing folder as well as for a plain file, so a remembered folder that
    // has since been deleted falls through to the videos folder.
    if (!folder.empty() && QFileInfo(Q(folder)).isDir())
        return Q(folder);
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

void TQtPrompt::Information(const std::string& text)
{
    QMessageBox::information(Parent, Title(), Q(text));
}

void TQtPrompt::Error(const std::string& text)
{
    QMessageBox::critical(Parent, Title(), Q(text));
}

bool TQtPrompt::Confirm(const std::string& text)
{
    // Any answer but Yes counts as a refusal.
    return QMessageBox::question(Parent, Title(), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int TQtPrompt::ConfirmCancel(const std::string& text)
{
    const auto answer = QMessageBox::question(Parent, Title(), Q(text),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes gives 1, No gives 0 and Cancel gives -1, so a caller must not test the result as a plain
    // truth value: -1 would pass for a yes.
    return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
}

std::vector<std::string> TQtPrompt::OpenFiles(const TFileChoice& choice)
{
    // The suggested file name is joined to the start folder, as the static Qt dialogs take both in
    // a single path.
    QString start = StartFolder(choice.InitialDir);
    if (!choice.FileName.empty())
        start = QDir(start).filePath(Q(choice.FileName));
    const QString filter = QtFilter(choice.Filter);
    // FilterIndex counts from 1: with "A (*.a);;B (*.b)" an index of 2 selects "B (*.b)", while 0
    // and 1 both select the first. An index past the end makes value() return an empty string,
    // which preselects nothing.
    QString selected = filter.split(QStringLiteral(";;")).value(std::max(0, choice.FilterIndex - 1));
    std::vector<std::string> out;
    if (choice.MultiSelect) {
        for (const QString& f : QFileDialog::getOpenFileNames(Parent, Q(choice.Title), start, filter, &selected))
            out.push_back(S(f));
    } else {
        const QString f = QFileDialog::getOpenFileName(Parent, Q(choice.Title), start, filter, &selected);
        if (!f.isEmpty())
            out.push_back(S(f));
    }
    return out;
}

std::string TQtPrompt::SaveFile(const TFileChoice& choice)
{
    // A dialog object is used here rather than the static call because a default suffix can be set
    // on an object alone. Qt adds that suffix to a typed name that has none.
    QFileDialog dialog(Parent, Q(choice.Title), StartFolder(choice.InitialDir), QtFilter(choice.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A leading dot is dropped, so ".m2v" and "m2v" both give the suffix "m2v". Testing for an
    // empty extension first keeps the access to its first character valid.
    if (!choice.DefaultExt.empty())
        dialog.setDefaultSuffix(Q(choice.DefaultExt).remove(0, choice.DefaultExt[0] == '.' ? 1 : 0));
    if (!choice.FileName.empty())
        dialog.selectFile(Q(choice.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return S(dialog.selectedFiles().first());
}

std::string TQtPrompt::ChooseFolder(const std::string& title, const std::string& initialDir)
{
    return S(QFileDialog::getExistingDirectory(Parent, Q(title), StartFolder(initialDir)));
}

int TQtPrompt::ChooseItem(const std::string& question, const std::vector<std::string>& items)
{
    // With nothing to choose from no box is opened, and the caller gets the same -1 as after a
    // cancel.
    if (items.empty())
        return -1;
    QStringList list;
    for (const auto& item : items)
        list << QString::fromStdString(item);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(Parent, QStringLiteral("Framewright"), QString::fromStdString(question),
                                                 list, 0, false, &ok);
    // The dialog returns the chosen text, which is looked up in the list to get its index. Where
    // two items have the same text, the index is that of the first.
    return ok ? static_cast<int>(list.indexOf(chosen)) : -1;
}

} // namespace fw
