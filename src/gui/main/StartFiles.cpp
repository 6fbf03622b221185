/*
 * Picks file paths out of start arguments and opens them in the main window. StartFiles builds the
 * list, OpenStartFiles gives it to the window's DropFiles, and ConnectHandOver leads the Activate
 * signal of a later start into the same OpenStartFiles.
 */
#include "gui/main/StartFiles.h"

#include <QDir>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>

#include "gui/common/GuiText.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SingleInstance.h"

namespace fw {

QStringList StartFiles(const QStringList& arguments, const QString& workingFolder)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.isEmpty())
            continue;
        // The first "--" ends the options and is dropped; a second one counts as a file of that
        // name.
        if (!optionsEnded && a == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && a.startsWith(QLatin1Char('-')))
            continue;
        QString path = a;
        // A URL is taken when it names a local file (a file manager may hand those over).
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
        if (scheme.match(a).hasMatch()) {
            const QUrl url(a);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        // An absolute path ignores workingFolder; with /home/u, "../a.mpg" becomes /home/a.mpg.
        files << QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
    }
    return files;
}

void OpenStartFiles(TMainWindow& window, const QStringList& files)
{
    if (files.isEmpty())
        return;
    std::vector<std::string> names;
    for (const QString& f : files)
        names.push_back(S(f));
    window.DropFiles(names);
}

void ConnectHandOver(TSingleInstance& instance, TMainWindow& window)
{
    // With the window as context object the connection ends when the window does. The timer's
    // lambda copies files, since the signal's reference need not outlive this call.
    QObject::connect(&instance, &TSingleInstance::Activate, &window, [&window](const QStringList& files) {
        window.show();
        window.raise();
        window.activateWindow();
        // Opening may ask about unsaved work: it runs after the hand-over has been answered.
        QTimer::singleShot(0, &window, [&window, files] { OpenStartFiles(window, files); });
    });
}

} // namespace fw
