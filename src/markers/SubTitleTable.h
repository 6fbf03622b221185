#pragma once
// The subtitle table: text subtitles of the open video in two languages, each a frame range
// (first and last frame, both shown) kept in FrameStart order. Every saved subtitle holds its
// frames in the frame marker table, and the start and end marks refuse frames that would make a
// subtitle overlap, abut or enclose another marker, so one free frame always lies between two
// subtitles. The subtitle being made or edited (the open row) has no marker rows until it is saved.
//
// The table holds no globals: it is given the log, the marker table and the frame-rate state,
// shows refusals through the prompt and reaches the display through two hooks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Outside.h"
#include "markers/FrameControl.h"
#include "stream/TimeCode.h"

namespace fw {

struct TSubTitleRow {
    std::string TimeCodeStart;   // display text of the first frame
    std::string TimeCodeEnd;     // display text of the last frame
    int32_t FrameStart = 0;
    int32_t FrameEnd = 0;        // inclusive, above FrameStart
    std::string TextLanguage1;   // UTF-8, at most 80 characters, lines joined by CR LF
    std::string TextLanguage2;
    bool operator==(const TSubTitleRow&) const = default;
};

// The save state: what of the table has been written to subtitle files since the last change.
enum : int {
    SubtitlesSaved = 0,           // nothing unsaved
    SubtitlesChanged = 1,         // changed since the last save
    SubtitlesLanguage1Saved = 2,  // language 1 written since, language 2 not
    SubtitlesLanguage2Saved = 3,  // language 2 written since, language 1 not
    SubtitlesBothSaved = 5,
};

enum class TOpenRowState { None, Insert, Edit };

// What the Subtitles page shows, computed by Controls().
struct TSubtitleControls {
    bool StartEnabled = false;
    bool EndEnabled = false;
    bool AddEditTextEnabled = false;
    bool SaveEnabled = false;
    bool CancelEnabled = false;
    bool EditEnabled = false;
    bool DeleteEnabled = false;
    bool GridEnabled = true;
    bool TextPanelVisible = false;
    bool SaveSubtitlesEnabled = false;
    bool operator==(const TSubtitleControls&) const = default;
};

// The subtitle text over the picture for a shown frame.
struct TSubtitleOverlay {
    bool Update = true;     // false: keep what the overlay shows (playing with the option off)
    std::string Text;       // empty when the frame lies in no subtitle
    int Number = 0;         // number of the subtitle shown, from 1; 0 for none
    uint32_t Colour = 0xFFFFFF;   // the text colour, 0xRRGGBB
};

// What reading a subtitle file did.
struct TSubtitleImport {
    bool Ok = false;
    std::string Error;            // why nothing was read (shown to the user), when not Ok
    std::string Companion;        // the paired second-language file used, or empty
    int Added = 0;
    int Skipped = 0;              // entries that collided with markers
    std::vector<int> SkippedEntries;   // their 1-based positions in the file; negative in the companion
    std::vector<int> OutsideEntries;   // entries reaching past the last frame, left out (numbered alike)
    std::vector<std::string> Notes;    // log lines of files whose bytes were not all read as written
};

class TSubTitleTable {
public:
    static constexpr int MaxTextLength = 80;   // characters, line breaks included
    // The text (UTF-8; a lone line feed counts as the CR LF it is stored as) is within
    // MaxTextLength: what the text editors accept.
    static bool TextFits(const std::string& text);

    // log may be null. markers and rates must outlive the table.
    TSubTitleTable(TLog* log, TFrameControl& markers, const TFrameRateState& rates);

    // Refusals and questions; may be null (refusals are then only recorded in LastRefusal).
    TUserPrompt* Prompt = nullptr;
    // The display: the frame shown, and a move of the timeline. By default a plain position.
    std::function<int64_t()> CurrentFrame;
    std::function<void(int64_t)> GoToFrame;
    // Called after every change the project file has not seen.
    std::function<void()> ProjectChanged;

    // Editor state and options read by the rules.
    int64_t LastFrame = 0;
    bool Playing = false;
    bool ShowDuringPlayback = true;   // "Show subtitles during playback"
    bool SecondLanguage = false;      // the overlay and the text panel show language 2
    uint32_t SubtitleColour = 0xFFFFFF;   // the overlay's text colour, 0xRRGGBB (white by default)

    const std::vector<TSubTitleRow>& Rows() const { return Table; }
    // The rows as they stand saved: Rows() with an existing subtitle that is open for editing
    // as it was before (what files and projects are written from).
    std::vector<TSubTitleRow> SavedRows() const;
    // The row of SavedRows() (from 1) the grid shows selected: the subtitle open for editing
    // while one is, so that it keeps its place in the grid, else Selected().
    int SavedRowSelected() const;
    int RowCount() const { return static_cast<int>(Table.size()); }
    bool IsEmpty() const { return Table.empty(); }
    // The number (from 1) of the selected row; 0 on an empty table. Select limits number to the
    // rows and does nothing on an empty table.
    int Selected() const { return Table.empty() ? 0 : Cursor + 1; }
    void Select(int number);

    int SaveState = SubtitlesSaved;

    // The subtitle being made or edited, with its state.
    TOpenRowState OpenState() const { return Open ? OpenKind : TOpenRowState::None; }
    const TSubTitleRow* OpenRow() const { return Open ? &*Open : nullptr; }

    bool SubtitleEditing = false;
    int32_t StoredStart = -1;
    int32_t StoredEnd = -1;
    bool AwaitingEnd = false;
    bool MarkRefused = false;
    bool TextPanelVisible = false;
    bool GridEnabled = true;
    // Message key of the last refusal ("SubErr1" ... "SubErr9"); empty after an accepted mark.
    std::string LastRefusal;

    // Empties the table and ends any editing (new project, opened video); save state 0. The
    // marker rows are left to the owner, who empties the marker table too.
    void Clear();
    // Removes every subtitle with its marker rows, without log lines (before a file is read).
    void RemoveAll();

    // The marks at the current frame. False when refused (or, for the end, when no subtitle is open).
    bool MarkStart();
    bool MarkEnd();
    // The duration menu: marks the end tenths / 10 seconds after the current frame (and the start
    // at the current frame when none is set).
    bool QuickEnd(int tenths);
    // The duration menu's items: tags in tenths of a second and captions.
    static std::vector<std::pair<int, std::string>> QuickEndItems();

    // Opens the text panel for the open row.
    void AddEditText();
    // Sets a text of the open row (language 1 or 2). False, with nothing changed, when there is no
    // open row or the text is longer than 80 characters. Lone line feeds become CR LF.
    bool SetText(int language, const std::string& text);

    bool SaveChanges();
    void CancelChanges();
    // Opens the cursor's subtitle for editing.
    bool Edit();
    // Deletes the cursor's subtitle.
    bool Delete();

    // The message key the close question adds for the save state: "WarnUser4" (nothing saved),
    // "WarnUser5" (language 2 unsaved), "WarnUser6" (language 1 unsaved); empty when none.
    std::string UnsavedWarningKey() const;

    // After language n was written to a file (or its save dialog closed): 1 -> 2 or 3, 2/3 -> 5.
    void LanguageSaved(int language);

    // Rows from a project: each added with its marker rows, in FrameStart order, without log
    // lines. Rows that are malformed or would overlap a marker are left out; returns their count.
    int RestoreRows(const std::vector<TSubTitleRow>& rows);

    // Reads a subtitle file (and its paired second-language file when one lies beside it) into the
    // table, which should have been emptied first. Entries that would collide with a marker are
    // skipped and counted. A file that does not fit adds nothing (Error says why, naming the line);
    // one that cannot be read throws TFileError.
    // companion names the second-language file outright; empty: the paired name, when it exists.
    TSubtitleImport ImportSubtitleFile(const std::string& fileName, const std::string& companion = "");
    // Asks before existing subtitles are replaced by a file and removes them on Yes. True when
    // the file may be read (the table was empty or the answer was Yes).
    bool ConfirmReplaceBySubtitleFile();
    // Writes language n to fileName with the extension ".srt" and moves the save state on. False
    // when no row has a text in that language (no file written). Throws TFileError.
    bool SaveSubtitleFile(int language, const std::string& fileName);

    // The posted rows, the cursor and the save state, for an undo step; taken and restored only
    // while no subtitle is open. Restoring leaves the marker table to the caller.
    struct TState {
        std::vector<TSubTitleRow> Rows;
        int Cursor = 0;
        int SaveState = SubtitlesSaved;
    };
    TState TakeState() const { return {Table, Cursor, SaveState}; }
    void RestoreState(const TState& state);

    TSubtitleOverlay Overlay(int64_t frame) const;
    TSubtitleControls Controls() const;

    // The log line written before a row is posted or deleted.
    static std::string LogLine(const std::string& action, const TSubTitleRow& row);

private:
    int64_t Current() const;
    std::vector<TFrameControlRow> MarkerList() const;
    void Refuse(const char* key, bool plainBox = false);
    void Changed();
    // Puts a row into the table in FrameStart order; its index.
    int InsertRow(const TSubTitleRow& row);
    // The open row's position among the posted ones is not the last.
    bool OpenRowHasSuccessor() const;
    void AfterPost();
    // Takes the cursor's row out with its marker rows and the deletion log line.
    void RemoveCursorRow();

    TLog* Log;
    TFrameControl& Markers;
    const TFrameRateState& Rates;
    std::vector<TSubTitleRow> Table;
    int Cursor = 0;
    int64_t Position = 0;
    std::optional<TSubTitleRow> Open;
    TOpenRowState OpenKind = TOpenRowState::None;
    TSubTitleRow Original;   // the edited row as it was when editing began
};

} // namespace fw
