#pragma once
// Project files: New, Open and Save Project. A project (".pjz", text, one value per line) keeps the
// open video and audio, the position, the chapter points and the cut sequences; the subtitles go
// into a side file (".bst") named after the video. Both are written whole under a temporary name
// and renamed, so a failed save leaves the last good files as they were.
//
// TProject holds no globals: it is given the prompt, the four tables and a host that closes the
// files (index, display, audio) and moves the timeline. The editor session opens a project's
// files itself and then hands the project back to ApplyProject.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Outside.h"
#include "edit/CutList.h"
#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"

namespace fw {

// The lines of a project file, read or to be written.
struct TProjectLines {
    std::string VideoName;
    std::string AudioName;          // empty: "[NoAudio]"
    std::string SubtitleFile;       // empty: "[NoSubtitles]"
    int64_t CurrentFrame = 0;
    std::vector<int64_t> Chapters;  // chapter points after the first, in frame order
    bool TrimMode = false;          // only written with cut sequences
    std::vector<std::pair<int32_t, int32_t>> Cuts;
    bool operator==(const TProjectLines&) const = default;
};

std::vector<std::string> FormatProjectLines(const TProjectLines& project);
// False with the reason (naming the line) when the lines are not a project.
bool ParseProjectLines(const std::vector<std::string>& lines, TProjectLines& project, std::string& error);

// The subtitle side file: a text dump of the subtitle table of our own layout.
std::string FormatSubtitleSideFile(const std::vector<TSubTitleRow>& rows);
// False with the reason (naming the line) when the text is not a side file.
bool ParseSubtitleSideFile(const std::string& text, std::vector<TSubTitleRow>& rows, std::string& error);

// The video's path with its extension replaced.
std::string ProjectFileName(const std::string& videoName);       // ".pjz"
std::string SubtitleSideFileName(const std::string& videoName);  // ".bst"

// What a project needs of the editor around it.
class TProjectHost {
public:
    virtual ~TProjectHost() = default;
    virtual bool VideoOpen() const = 0;
    virtual std::string VideoName() const = 0;
    virtual std::string AudioName() const = 0;   // empty when there is none
    virtual int64_t CurrentFrame() const = 0;
    virtual int64_t LastFrame() const = 0;
    virtual void GoToFrame(int64_t frame) = 0;
    // Closes the display and audio, forgets the files and empties the frame index.
    virtual void CloseFiles() = 0;
};

class TProject {
public:
    TProject(TUserPrompt& prompt, TProjectHost& host, TFrameControl& markers, TChapterTable& chapters,
             TSubTitleTable& subtitles, TCutList& cuts);

    // Whether the project is saved, as the owner keeps it; New Project asks about unsaved work
    // when it is false. True again after New Project, ApplyProject and SaveProjectFile.
    bool ProjectSaved = true;

    // New Project with its questions; false when the user said No.
    bool NewProject();
    // Opening a project in two halves, for an editor that opens files in the background: the
    // project file and its side file read and checked (false, with the message shown, when the
    // project cannot be opened; a missing or damaged side file only empties subtitles), and, once
    // the owner has opened the files, the subtitles, chapters, cut sequences and position put back.
    bool ReadProjectFile(const std::string& fileName, TProjectLines& project, std::vector<TSubTitleRow>& subtitles);
    void ApplyProject(const TProjectLines& project, const std::vector<TSubTitleRow>& subtitles);
    // Writes the project (and the side file when there are subtitles). False, with a message
    // shown and the previous files untouched, when writing failed.
    bool SaveProjectFile(const std::string& fileName);

    // The lines the project would be saved with now (the side file named when there are subtitles).
    TProjectLines CurrentLines() const;
    // Why the last read or save failed; empty after success.
    std::string LastError;

private:
    bool Fail(const std::string& message);
    void PlaceCursorAtOrBefore(int64_t frame);

    TUserPrompt& Prompt;
    TProjectHost& Host;
    TFrameControl& Markers;
    TChapterTable& Chapters;
    TSubTitleTable& Subtitles;
    TCutList& Cuts;
};

} // namespace fw
