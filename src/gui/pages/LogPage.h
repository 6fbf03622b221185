#pragma once
// The Log page: one time-stamped line per event, saved as a rich-text file on request.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/LogBook.h"
#include "core/Outside.h"

class QCheckBox;
class QPlainTextEdit;
class QToolButton;

namespace fw {

class TLogPage final : public QWidget, public TLog {
    Q_OBJECT
public:
    explicit TLogPage(QWidget* parent = nullptr);

    // May be called from any thread; lines from other threads are added on the window's thread.
    void WriteLog(const std::string& text) override;
    void ReportError(const std::string& text) override;

    // Adds lines that carry their time stamps already (the DVD player's log).
    void AddLines(const std::vector<std::string>& lines);
    // Empties the log and writes the four header lines.
    void WriteLogHeader();
    // Saves the log as RTF: to SaveFileName without asking when ask is false and a name is known,
    // else to a name chosen in the save dialog. False when cancelled or not written.
    bool SaveLog(bool ask);

    const std::vector<std::string>& Lines() const { return Book.Lines(); }

    // The "Prompt On Error" option (on the Options page).
    QCheckBox* PromptOnError = nullptr;
    // The last file the log was saved to (a stored setting).
    std::string SaveFileName;
    // Asks for the file to save to, starting from the last one; empty when cancelled.
    std::function<std::string(const std::string& lastName)> ChooseSaveName;
    // Shows a message box; the window hands in its own.
    std::function<void(const std::string&)> ShowInformation;

private:
    // The controls; from outside they are found by their object names (the field names).
    QPlainTextEdit* LogEdit;
    QToolButton* btSaveLogFile;

    void AddLine(const QString& line);
    // The newest line in sight, read from its left: the cursor at its start (unless a selection
    // is being made), the view at the left edge.
    void ShowNewestLine();
    void showEvent(QShowEvent* event) override;
    TLogBook Book;
};

} // namespace fw
