#pragma once
// The session's project store: the project file open now, the project whose files are being
// opened (put back when they are), and whether the project is saved.

#include <memory>
#include <string>
#include <vector>

#include "app/SessionEvents.h"
#include "markers/SubTitleTable.h"

namespace fw {

class TProject;
struct TProjectLines;

class TProjectStore {
public:
    TProjectStore();
    ~TProjectStore();

    // Save Project is offered: the project is unsaved, or a table was marked 1 when the Project
    // page was last shown.
    bool SaveOffered() const { return !IsProjectSaved || SaveProjectForMarks; }
    // The Project page is shown with the tables' marks: a table marked 1 offers Save Project
    // from here on, up to the next save, opening or New Project.
    void NoteMarksShown(const TModifiedMarks& marks)
    {
        SaveProjectForMarks =
            marks.FrameControl == 1 || marks.Chapters == 1 || marks.Subtitles == 1 || marks.Cuts == 1;
    }

    std::unique_ptr<TProject> Project;
    std::string ProjectFile;
    // A project whose files are being opened, put back when they are.
    std::unique_ptr<TProjectLines> PendingProject;
    std::vector<TSubTitleRow> PendingSubtitles;
    bool IsProjectSaved = true;
    // A table was marked 1 when the Project page was last shown (see ProjectPageSelected).
    bool SaveProjectForMarks = false;

    // The recovery copy of the unsaved project (SessionRecovery.cpp). RecoveryFile "" keeps none;
    // until the copy found at start has been offered (RecoveryArmed false) nothing is written or
    // removed.
    std::string RecoveryFile;
    bool RecoveryArmed = false;
    bool RecoveryScheduled = false;       // a write waits for its delay
    bool RecoveryOnDisk = false;          // the file holds a copy this run wrote or recovered
    std::string RecoveryWritten;          // the copy's content as last written, "" for none
    // The content the project was last saved or opened with, for the video it belongs to.
    std::string RecoveryBaseline, RecoveryBaselineVideo;
    // The pending project is a recovery copy: once open it is unsaved and has no file.
    bool PendingIsRecovery = false;
    // Tells a delayed write whether the session it was scheduled by still lives.
    std::shared_ptr<int> RecoveryAlive = std::make_shared<int>(0);
};

} // namespace fw
