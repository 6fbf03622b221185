#pragma once
// The recovery copy of an unsaved project: the project's lines and its subtitle rows in one file
// beside the settings file, written whole under a temporary name and renamed (a crash during a
// write leaves the previous copy), so that the work can be offered again at the next start.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/ProjectFile.h"
#include "markers/SubTitleTable.h"

namespace fw {

struct TRecoveryCopy {
    std::time_t SavedAt = 0;              // when the copy was written
    TProjectLines Project;                // SubtitleFile is not used: the rows come along
    std::vector<TSubTitleRow> Subtitles;  // the saved rows
};

// The copy's file in the folder of the settings file.
std::string RecoveryFileName(const std::string& settingsFolder);

// The file's text: a heading, the time written, the project's lines, then the subtitle side
// file's text.
std::string FormatRecoveryCopy(const TRecoveryCopy& copy);
// False with the reason when text is no recovery copy.
bool ParseRecoveryCopy(const std::string& text, TRecoveryCopy& copy, std::string& error);

// Writes the copy (temporary file, renamed into place). Throws TFileError.
void WriteRecoveryCopy(const std::string& fileName, const TRecoveryCopy& copy);
// False with the reason when the file is missing, unreadable or no recovery copy.
bool ReadRecoveryCopy(const std::string& fileName, TRecoveryCopy& copy, std::string& error);

// "2027-01-02 19:40" in local time: how the question names the copy.
std::string RecoveryTimeText(std::time_t t);

// Runs a task once, later, on the session's thread: the window's single-shot timer. The session
// uses it to write the recovery copy a few seconds after a change rather than at every keystroke.
class TDelayedTasks {
public:
    virtual ~TDelayedTasks() = default;
    virtual void After(int milliseconds, std::function<void()> task) = 0;
};

} // namespace fw
