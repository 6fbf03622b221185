#pragma once
// The session's cut editor: the cut list with its pending marks, and what the last Save Output
// Files wrote.

#include <memory>
#include <string>

#include "edit/CutList.h"
#include "edit/SaveEdits.h"

namespace fw {

class TOpenedMedia;

class TCutEditor {
public:
    // Which pending marks the frame at position may take: any on an I-frame, on a P-frame the
    // mode's own (start in trim mode, end in cut mode) unless cuts are on I-frames only; nothing
    // past the material or at the end of the timeline. With only audio open, both.
    struct TMarks {
        bool Start = false;
        bool End = false;
    };
    TMarks MarksAt(const TOpenedMedia& media, int64_t position, int64_t timelineEnd) const;

    std::unique_ptr<TCutList> Cuts;
    TSaveOutcome SaveResult;
    TCuttingPoints SavedSegments;   // of the last save, as the engines settled them
    std::vector<TRecodedJoin> SavedJoins;
    std::string SavedVideo, SavedAudio;
};

} // namespace fw
