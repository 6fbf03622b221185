#pragma once
// The chapter table: the chapter points of the open video, one row per point in frame order,
// each with the picture of its frame taken when the point was made. Chapter points sit on
// I-frames (placed by hand only where a VOBU begins) and each holds one chapter row of the frame
// marker table, so subtitles and cut sequences cannot be laid over them. The first point lies on
// the video's first I-frame, is made when the video is opened and cannot be deleted; chapter lists
// leave it out.
//
// The table holds no globals: it is given the log, the marker table, the frame-rate state and
// the frame index, and reaches the display through the hooks of TChapterDisplay, so it runs
// without a decoder.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "av/Picture.h"
#include "core/Outside.h"
#include "markers/FrameControl.h"
#include "stream/FrameIndexTable.h"
#include "stream/TimeCode.h"

namespace fw {

// A captured picture, kept as decoded (its pixels shared with the decoder's picture, which never
// changes them while they are shared); the table only keeps it and hands it back to the display's
// hooks, which turn it into the file's layout when it is saved.
using TChapterPicture = std::shared_ptr<const TPicture>;

struct TChapterRow {
    std::string TimeCode;      // display text of Frame when the row was made
    int32_t Frame = 0;
    TChapterPicture Bitmap;    // may be null when nothing could be captured
};

struct TChapterOptions {
    bool ChapterPointOnLastIFrame = false;   // "Auto-Add Chapter Point on last I Frame"
    bool SaveChapterImages = false;          // "Save Chapter Images with Chapter List"
};

// What the chapter commands need of the display. Every hook may be left empty: the current frame
// is then a plain position that GoToFrame sets, showing and capturing do nothing, and the nearest
// I-frame of a frame is the frame itself.
struct TChapterDisplay {
    std::function<int64_t()> CurrentFrame;
    // Moves the timeline to the frame (it is shown and becomes the current frame).
    std::function<void(int64_t)> GoToFrame;
    // Shows the frame without moving the timeline; the display has settled when it returns.
    std::function<void(int64_t)> ShowFrame;
    // The picture shown now, as a chapter picture.
    std::function<TChapterPicture()> CapturePicture;
    std::function<int64_t(int64_t)> NearestIFrame;
    // Writes a chapter picture as a JPEG file at the chosen chapter image size. Throws TFileError.
    std::function<void(const TChapterPicture&, const std::string&)> SavePicture;
};

// What the Chapters page shows, computed by Controls().
struct TChapterControls {
    bool AddEnabled = false;
    bool PreviousEnabled = false;
    bool NextEnabled = false;
    bool GoToEnabled = false;
    bool DeleteEnabled = false;
    bool AutoEnabled = false;
    bool ImportEnabled = false;
    bool SaveListEnabled = false;
    bool SavePictureEnabled = false;
    bool GridRed = false;   // saved chapter lists will be shifted
    bool operator==(const TChapterControls&) const = default;
};

// What saving a chapter list did.
struct TChapterListSaved {
    bool ListWritten = false;                 // false when there was nothing to list
    std::vector<std::string> Pictures;        // the picture files written, in chapter order
    int32_t Shift = 0;                        // frames every line was moved back by (the first chapter's frame)
    std::string ShiftMessage;                 // the information text for a shift above 0, else empty
};

class TChapterTable {
public:
    static constexpr int MaxChapters = 100;

    // log may be null. The other three must outlive the table.
    TChapterTable(TLog* log, TFrameControl& markers, const TFrameRateState& rates, const TFrameIndexTable& index);

    TChapterOptions Options;
    TChapterDisplay Display;
    // Information boxes (the shift note of a saved list); may be null.
    TUserPrompt* Prompt = nullptr;
    // Called after every change the project file has not seen (it counts as unsaved).
    std::function<void()> ProjectChanged;

    // Editor state the enabling rules read, kept up to date by the owner.
    int64_t LastFrame = 0;         // the timeline's end
    int64_t AudioLastFrame = -1;   // last frame the associated audio covers; -1 without audio
    bool Playing = false;

    // Rows in frame order; chapter number k is Rows()[k - 1].
    const std::vector<TChapterRow>& Rows() const { return Table; }
    int RowCount() const { return static_cast<int>(Table.size()); }
    bool IsEmpty() const { return Table.empty(); }
    // The number (from 1) of the selected row; 0 on an empty table. Select limits number to the
    // rows and does nothing on an empty table.
    int Selected() const { return Table.empty() ? 0 : Cursor + 1; }
    void Select(int number);
    // The row at frame, or none.
    std::optional<int> RowOfFrame(int64_t frame) const;

    // 1 while chapters exist that no saved chapter list holds.
    int Modified = 0;
    bool GridRed = false;

    // Empties the table (new project, opened video); the modified mark becomes 0.
    void Clear();

    // The automatic chapters of a newly opened video (the tables were emptied before): the first
    // I-frame, and the last one with ChapterPointOnLastIFrame; none when the two coincide. Leaves
    // the display on the first I-frame and both modified marks at 0.
    void MakeOpeningChapters(int64_t firstIFrame, int64_t lastIFrame, int openGopCount);

    // Whether a chapter may be added by hand at frame: an I-frame that begins a VOBU, below the
    // last frame and within the audio, with no marker on it and fewer than 100 chapters.
    bool CanAddChapterAt(int64_t frame) const;
    // Adds a chapter at the current frame when CanAddChapterAt allows it.
    bool AddChapter();

    // Automatic chapters are offered while the table holds only the automatic ones.
    bool AutoChaptersAvailable() const;
    // The largest count the automatic chapters accept (99 - rows).
    int AutoChapterLimit() const { return 99 - RowCount(); }
    // Up to n - 1 chapters at even steps through the video, each on the nearest free I-frame.
    // Returns the number added; nothing when not available or n is out of range.
    int AddAutoChapters(int n);

    // Whether the cursor's row may be deleted (not the first, nor the last-I-frame chapter).
    bool CanDelete() const;
    bool DeleteChapter();

    // Places a chapter at each frame as a chapter-list import does (nearest I-frame, frames taken
    // by a marker or outside the index skipped, walking on to an I-frame that begins a VOBU) and
    // stops at 100 chapters or when that walk runs past the last group of pictures. Returns the
    // number added. No after-post steps run meanwhile.
    int PlaceChapters(const std::vector<int64_t>& frames);
    // Imports a chapter list file (one frame per line; lines that are not numbers count as 0 and
    // are skipped). Returns the number added. Throws TFileError when the file cannot be read.
    int ImportChapterList(const std::string& fileName);
    // The lines of a chapter list: every chapter after the first, moved back by the first one's frame.
    std::vector<std::string> ChapterListLines() const;
    // Writes the chapter list (nothing when there is no line) and, with SaveChapterImages, the
    // pictures "<folder of the list>/<video name>_NN.jpg". Throws TFileError; a failed save keeps
    // the modified mark and leaves no half-written list.
    TChapterListSaved SaveChapterList(const std::string& listName, const std::string& videoName);
    // Saves the cursor row's picture. Throws TFileError.
    void SaveChapterPicture(const std::string& fileName);

    // Navigation; each moves the cursor and the timeline as the Chapters page buttons do.
    void GoToPreviousChapter();
    void GoToNextChapter();
    void GoToChapterPosition();
    // The keyboard jumps: the first chapter above / the last below the current frame; false
    // when there is none.
    bool GoToChapterAfter();
    bool GoToChapterBefore();
    // The cursor follows the shown frame when a chapter lies there.
    void FollowFrame(int64_t frame);

    TChapterControls Controls() const;

    // The frames of the chapters, in order.
    std::vector<int64_t> Frames() const;

    // The rows, the cursor and the marks, for an undo step. Restoring leaves the marker table to
    // the caller, who restores it from the same step.
    struct TState {
        std::vector<TChapterRow> Rows;
        int Cursor = 0;
        int Modified = 0;
        bool GridRed = false;
    };
    TState TakeState() const { return {Table, Cursor, Modified, GridRed}; }
    void RestoreState(const TState& state);

private:
    int64_t Current() const;
    void GoTo(int64_t frame);
    void Show(int64_t frame);
    int64_t Nearest(int64_t frame) const;
    bool HasMarkerAt(int64_t frame) const;
    // Adds the row (capturing the shown picture) and its marker row; the after-post steps run
    // unless an import is going on.
    void AddChapterRow(int64_t frame);
    void AfterPost();
    // The automatic rows: 1, or 2 with the last-I-frame option.
    int AutomaticRows() const { return Options.ChapterPointOnLastIFrame ? 2 : 1; }
    void Changed();

    TLog* Log;
    TFrameControl& Markers;
    const TFrameRateState& Rates;
    const TFrameIndexTable& Index;
    std::vector<TChapterRow> Table;
    int Cursor = 0;
    int64_t Position = 0;
    bool Importing = false;
};

} // namespace fw
