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
};

} // namespace fw
