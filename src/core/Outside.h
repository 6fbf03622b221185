#pragma once
// The small interfaces through which the editor reaches the outside world. The window hands in
// the real ones; tests hand in scripted or recording ones.

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

// Questions, message boxes and file choices.
class TUserPrompt {
public:
    virtual ~TUserPrompt() = default;
    virtual void Information(const std::string& text) = 0;
    virtual void Error(const std::string& text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Yes/No/Cancel: 1 Yes, 0 No, -1 Cancel.
    virtual int ConfirmCancel(const std::string& text) { return Confirm(text) ? 1 : 0; }
    // File dialogs: an empty result means the user cancelled.
    struct TFileChoice {
        std::string Title;
        std::string Filter;        // "Text|*.ext;*.ext2|..."
        std::string InitialDir;
        std::string FileName;
        std::string DefaultExt;
        bool MultiSelect = false;
        // The dialog's name ("OpenProjectDialog"): the window starts it in the folder last used
        // for that kind (kept as Kind + ".InitialDir") and remembers the folder chosen. "" for
        // a dialog whose folder is not kept.
        std::string Kind;
        int FilterIndex = 1;       // the filter entry shown first, from 1
    };
    virtual std::vector<std::string> OpenFiles(const TFileChoice& choice) { return {}; }
    virtual std::string SaveFile(const TFileChoice& choice) { return {}; }
    virtual std::string ChooseFolder(const std::string& title, const std::string& initialDir) { return {}; }
    // One of several items (the audio stream to take, say): the index chosen, -1 when the user
    // cancelled. Where nobody can be asked, the first item.
    virtual int ChooseItem(const std::string& question, const std::vector<std::string>& items)
    {
        return items.empty() ? -1 : 0;
    }
};

// The log page: one time-stamped line per call.
class TLog {
public:
    virtual ~TLog() = default;
    virtual void WriteLog(const std::string& text) = 0;
    // Writes the line and, with "Prompt On Error", shows it in a box.
    virtual void ReportError(const std::string& text) = 0;
};

// The progress display of long operations. StepProgress answers true to ask for a stop.
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void ShowProgress() = 0;
    virtual void ResetProgress() = 0;
    virtual void SetProgressTotal(int64_t total) = 0;
    virtual bool StepProgress(int64_t position) = 0;
    virtual int ProgressMessage(int kind, const std::string& text) = 0;
    virtual void HideProgress() = 0;
};

} // namespace fw
