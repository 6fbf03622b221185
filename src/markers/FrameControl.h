#pragma once
// The frame marker table: one row for every frame that belongs to a chapter point, a subtitle or a
// cut sequence, keyed by frame, so that what lies at a frame is one lookup and two markers never
// claim the same frame. Also the pending start and end marks shared by the subtitle and cut editors.
//
// Rows are not stored one by one: the table keeps runs of consecutive frames whose rows are equal
// apart from `Frame`. A marker of an hour of frames is one run; clearing frames out of the middle of
// a marker splits its run. Every operation costs O(log runs) plus the runs it touches.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace fw {

enum : int32_t { MarkerChapter = 1, MarkerSubtitle = 2, MarkerCut = 3 };

struct TFrameControlRow {
    int32_t Flag = 0;         // 1 chapter point, 2 subtitle, 3 cut sequence
    int32_t Frame = 0;        // the frame this row stands for
    int32_t FrameStart = 0;   // first frame of the marker the row belongs to
    int32_t FrameEnd = 0;     // last frame of the marker, inclusive
    bool operator==(const TFrameControlRow&) const = default;
};

// Which rows walks and RowAt see.
enum class TFrameControlView {
    AllRows,        // every row
    MarkerStarts,   // rows with Frame = FrameStart
    MarkerEnds,     // rows with Frame = FrameEnd
};

// What the pending-mark indicators and buttons show; computed by RefreshPendingMarks.
struct TPendingMarkControls {
    bool StartFrameFlagVisible = false;
    std::string StartFrameNumberLabel;
    bool EndFrameFlagVisible = false;
    std::string EndFrameNumberLabel;
    bool GoToStartFrameEnabled = false;    // btGoToStartFrame
    bool GoToEndFrameEnabled = false;      // btGoToEndFrame
    bool SaveEditEnabled = false;          // btSaveEdit
    bool CancelCurrentSubtitleEnabled = false;
    bool CancelEditEnabled = false;
    bool operator==(const TPendingMarkControls&) const = default;
};

class TFrameControl {
public:
    // Rows for frames first..last with the same flag, FrameStart = first and FrameEnd = last;
    // nothing when last < first. The caller guarantees none of these frames has a row. Sets the
    // modified mark.
    void AddMarker(int32_t flag, int32_t first, int32_t last);
    // Removes the row of every frame from first to last, whatever its flag.
    void ClearRange(int32_t first, int32_t last);
    // Removes the rows in first..last whose FrameEnd equals frameEnd (how a cut sequence or a
    // subtitle takes its own rows out without touching others).
    void RemoveMarkerRows(int32_t first, int32_t last, int32_t frameEnd);
    // Removes every row.
    void Clear();

    // The row of frame within the active view, or none.
    std::optional<TFrameControlRow> RowAt(int64_t frame) const;

    void SetView(TFrameControlView view);
    TFrameControlView View() const { return ActiveView; }

    // The rows of a view in frame order, as a forward range:
    //   for (const TFrameControlRow& row : markers.Rows(TFrameControlView::MarkerEnds)) ...
    // The table must not change while a range is walked.
    class TRowIterator {
    public:
        using value_type = TFrameControlRow;
        using difference_type = std::ptrdiff_t;
        TRowIterator() = default;
        TRowIterator(const TFrameControl* table, TFrameControlView view, std::optional<int32_t> frame)
            : Table(table), View(view), Frame(frame) {}
        TFrameControlRow operator*() const;
        TRowIterator& operator++();
        TRowIterator operator++(int) { TRowIterator old = *this; ++*this; return old; }
        bool operator==(const TRowIterator& other) const { return Frame == other.Frame; }
    private:
        const TFrameControl* Table = nullptr;
        TFrameControlView View = TFrameControlView::AllRows;
        std::optional<int32_t> Frame;   // none past the last row
    };
    struct TRowRange {
        TRowIterator First, End;
        TRowIterator begin() const { return First; }
        TRowIterator end() const { return End; }
        bool empty() const { return First == End; }
    };
    TRowRange Rows(TFrameControlView view) const;
    // The last row of a view, or none when it is empty.
    std::optional<TFrameControlRow> LastRow(TFrameControlView view) const;

    // The range query of the keyboard jumps: among the rows of subtitles and cut sequences
    // (Flag > 1), the first in frame order whose FrameStart is above n, or the last in frame
    // order whose FrameStart is below n. Independent of the active view.
    std::optional<TFrameControlRow> FirstRowStartingAbove(int64_t n) const;
    std::optional<TFrameControlRow> LastRowStartingBelow(int64_t n) const;

    // Whether any row lies in first..last, or any marker begins there; independent of the view.
    bool HasRowIn(int64_t first, int64_t last) const;
    bool HasMarkerStartIn(int64_t first, int64_t last) const;

    // Number of rows (frames covered), in all views together.
    int64_t RowCount() const { return RowTotal; }
    bool IsEmpty() const { return RowTotal == 0; }

    // 1 after every addition; set to 0 by whoever empties the table for a new project or video.
    int Modified = 0;

    // Pending marks of the subtitle or cut sequence being made; -1 when unset.
    int32_t PendingStart = -1;
    int32_t PendingEnd = -1;
    std::string PendingStartText;
    std::string PendingEndText;
    // Both marks back to -1 and both texts emptied.
    void ClearPendingMarks();

    // Recomputes PendingControls for the shown frame and returns true when both marks are set.
    // The indicators show only while the shown frame is not on a marker.
    bool RefreshPendingMarks(int64_t currentFrame);
    TPendingMarkControls PendingControls;

private:
    struct TRun {
        int32_t Last;          // last frame of the run
        int32_t Flag;
        int32_t FrameStart;
        int32_t FrameEnd;
    };
    using TRunMap = std::map<int32_t, TRun>;   // first frame of the run -> run

    // The frame of the run admitted by the view, or none.
    static std::optional<int32_t> AdmittedFrame(int32_t first, const TRun& run, TFrameControlView view);
    static TFrameControlRow MakeRow(int32_t frame, const TRun& run);
    // The run holding frame, or end().
    TRunMap::const_iterator RunOf(int64_t frame) const;
    // Cuts a run in two so that frame begins a run (when it lies inside one).
    void SplitAt(int32_t frame);
    std::optional<int32_t> NextAdmitted(int64_t after, TFrameControlView view) const;
    std::optional<int32_t> PriorAdmitted(int64_t before, TFrameControlView view) const;

    TRunMap Runs;
    int64_t RowTotal = 0;
    TFrameControlView ActiveView = TFrameControlView::AllRows;
};

} // namespace fw
