#pragma once
// The cut list of the Edits page: cut sequences marked with a start and an end mark, kept in
// `CutTable` (one row per sequence, always walked in FrameStart order) and mirrored as cut rows
// in the frame marker table. The edit mode decides what the sequences mean when the edited files
// are written: TRIM removes them, SCENES keeps only them.
//
// TCutList holds no globals: the editor session hands it the prompt, the log, the marker table
// and the frame-rate state, and tells it where the display stands through two hooks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Outside.h"
#include "edit/SegmentFrames.h"
#include "markers/FrameControl.h"
#include "stream/FrameType.h"
#include "stream/TimeCode.h"

namespace fw {

struct TCutRow {
    int32_t FrameStart = 0;
    int32_t FrameEnd = 0;
    std::string TimeCodeIn;    // text of FrameStart when posted
    std::string TimeCodeOut;   // text of FrameEnd when posted
    int32_t CutOrder = 0;      // 1-based position in the order of creation
    int32_t FramesToCut() const { return FrameEnd - FrameStart; }
    // Time-code text of FramesToCut at the editor's frame rate.
    std::string TimeCodeToCut(double frameRate) const
    {
        return FormatTimeCode(FramesToTimeCode(FramesToCut(), frameRate), frameRate);
    }
};

// Options of the edit options page.
struct TEditOptions {
    bool EditInTrimMode = false;     // unchecked: SCENES mode
    bool CutOnIFramesOnly = true;
    bool CutInTimeOrder = true;
    bool OpenGOPForceEdit = false;
    bool OpenPostEdit = false;
    // Segments start and end on the frames marked, any picture: the pictures between a mark and
    // the nearest I or P picture inside the segment are encoded again (CutOnIFramesOnly then
    // plays no part).
    bool CutExactFrames = false;
};

enum class TCutTotalColour { Red, Green };

// What the Edits page shows, as computed by the handlers.
struct TCutListControls {
    int CutTypeIndicatorImage = 1;          // 0 TRIM, 1 SCENES
    std::string CutTypeIndicatorHint;
    int StartFrameFlagImage = 8;            // shown while FrameControl.PendingControls says so
    int EndFrameFlagImage = 6;
    bool SaveEditsEnabled = false;          // btSaveEdits
    bool DeleteEditEnabled = false;         // btDeleteEdit
    bool EditInTrimModeEnabled = true;      // the mode is fixed while sequences exist
    std::string CutFrames;                  // frames the save writes: left (TRIM) or kept (SCENES)
    std::string CutTime;
    TCutTotalColour TotalColour = TCutTotalColour::Green;
};

class TCutList {
public:
    TCutList(TUserPrompt& prompt, TLog& log, TFrameControl& markers, const TFrameRateState& rates);

    TEditOptions Options;
    // Frames of the open video (0: none open).
    int64_t FrameCount = 0;
    // The open video's frames in display order, whose types say where the save can cut: the
    // counts shown are the frames written once each segment's ends are moved onto the pictures
    // cut at. Null (or empty): the marks are taken as they are. Must outlive the list.
    const TFrameList* Frames = nullptr;
    // The display: the frame shown, and a move to another frame. By default a plain position.
    std::function<int64_t()> CurrentFrame;
    std::function<void(int64_t)> GoToFrame;
    // Called when the time line should be redrawn (optional).
    std::function<void()> RedrawTimeline;

    // The optional second audio file cut with the same segments; empty when none.
    std::string ExtraAudioFileName;

    // Rows in FrameStart order ("Default" index).
    const std::vector<TCutRow>& Rows() const { return Table; }
    bool IsEmpty() const { return Table.empty(); }
    // The number (from 1) of the selected row; 0 on an empty table. Select limits number to the
    // rows and does nothing on an empty table.
    int Selected() const { return Table.empty() ? 0 : Cursor + 1; }
    void Select(int number);
    // Empties the table (new project, video opened); the modified mark becomes 0.
    void ClearTable();
    // 0 nothing unsaved, 1 the table holds unsaved rows.
    int Modified = 0;

    TCutListControls Controls;
    bool TrimMode() const { return Options.EditInTrimMode; }

    // The commands of the Edits page.
    // Shows the mode indicator for the options and the current frame again.
    void ResetEditControls();
    // The pending start (end) mark on the shown frame; refused in TRIM mode inside a sequence.
    void MarkStart();
    void MarkStartAtFirstFrame();
    void MarkEnd();
    // Goes to the last frame, marks it as the end and saves the sequence when a start is set.
    void MarkEndAtLastFrame();
    // Posts the pending sequence as a row (nothing while a mark is unset or the end is first).
    void SaveSequence();
    void CancelSequence();
    void DeleteCurrentSequence();
    // Goes to the start of the current row.
    void GoToCurrentSequence();
    void MoveCutOrderUp();
    void MoveCutOrderDown();
    // audioName: the editor's audio file, whose folder the dialog starts in.
    void ChooseExtraAudioFile(const std::string& audioName);

    // The page conditions the main window re-evaluates when idle.
    static bool EditsPageEnabled(bool videoIndexed, int64_t chapterCount, int64_t subtitleCount,
                                 TWarningFlags warningFlags, bool openGopForceEdit);
    static bool ChaptersAndSubtitlesEnabled(bool videoIndexed, bool cutTableEmpty);

    // The rows, the cursor and the modified mark, as an undo step keeps them.
    struct TState {
        std::vector<TCutRow> Rows;
        int Cursor = 0;
        int Modified = 0;
    };
    TState SaveState() const { return {Table, Cursor, Modified}; }
    // Puts a saved state back and recomputes the page's controls from it.
    void RestoreState(const TState& state);

    // The frames the save writes for row number (from 1) alone: in SCENES mode the frames of its
    // segment, in TRIM mode the frames it takes out between the segments around it.
    struct TRowCount {
        int64_t Frames = 0;
        std::string Time;   // time-code text of Frames
    };
    TRowCount RowCount(int number) const;
    // The frames the whole save writes.
    int64_t WrittenFrames() const;

    // The segments to keep, as frame pairs, by the edit mode: TRIM keeps 0..s1, e1..s2, ...,
    // en..count-1 (the first pair left out when s1 is 0, the last when en is the last frame);
    // SCENES keeps s1..e1, s2..e2, ...
    std::vector<std::pair<int32_t, int32_t>> SegmentFrames(int64_t frameCount) const;

private:
    // A cut sequence row covers the frame.
    bool InsideCutSequence(int64_t frame);
    int64_t Shown() const;
    std::string FrameText(int64_t frame) const;
    // Steps after a post, a cancel or a delete.
    void AfterPost();
    void UpdateTotals();
    // Frames a..b as the save cuts them.
    TSettledSegment Settled(int32_t a, int32_t b) const;
    void PostNewRow(int32_t start, int32_t end, const std::string& startText, const std::string& endText);

    TUserPrompt& Prompt;
    TLog& Log;
    TFrameControl& Markers;
    const TFrameRateState& Rates;
    std::vector<TCutRow> Table;
    int Cursor = 0;
    int64_t Position = 0;
};

} // namespace fw
