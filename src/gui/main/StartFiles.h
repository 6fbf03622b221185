#pragma once
// Files named when the program starts (on the command line, or by the file manager through the
// desktop entry): they are opened as files dropped on the window are. A later start hands its
// files over to the running program, which opens them the same way.

#include <QString>
#include <QStringList>

namespace fw {

class TMainWindow;
class TSingleInstance;

// The file arguments among arguments (the program's own name first, Qt's options already taken
// out), as full paths: names relative to workingFolder are made absolute, file:// URLs become
// paths, other URLs are skipped; options (a leading "-") are skipped up to a "--".
QStringList StartFiles(const QStringList& arguments, const QString& workingFolder);

// Opens files in the window as a drop does (nothing when files is empty).
void OpenStartFiles(TMainWindow& window, const QStringList& files);

// A later start's hand-over brings the window to the front and opens the files it names.
void ConnectHandOver(TSingleInstance& instance, TMainWindow& window);

} // namespace fw
