#pragma once
// The session's project store: the project file open now, the project whose files are being
// opened (put back when they are), and whether the project is saved.

#include <memory>
#include <string>
#include <vector>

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
