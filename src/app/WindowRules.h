#pragma once
// The rules the main window shows as state: what it asks before it ends, which pages can be
// chosen, which buttons follow the tables. Computed from the editor's state, never by the widgets.

#include <cstdint>
#include <string>

namespace fw {

// Modified marks: 0 nothing unsaved, 1 changed since the last save; the subtitle table also uses
// 2 (language 2 not saved) and 3 (language 1 not saved).
struct TModifiedMarks {
    bool ProjectSaved = true;
    int FrameControl = 0;
    int Chapters = 0;
    int Subtitles = 0;
    int Cuts = 0;
};

struct TCloseQuestion {
    bool Ask = false;     // ask Yes/No before closing; otherwise close at once
    std::string Text;     // the question, lines separated by CR LF (built even when not asked)
};

TCloseQuestion BuildCloseQuestion(const TModifiedMarks& marks);

// The project's save button: enabled when the project is unsaved or any mark is 1.
bool SaveProjectEnabled(const TModifiedMarks& marks);

// Row counts of the editor's tables, the open-GOP bit and the option that allows editing anyway.
struct TTableState {
    int64_t FrameIndexRows = 0;
    int64_t FrameControlRows = 0;
    int64_t ChapterRows = 0;
    int64_t SubtitleRows = 0;
    int64_t CutRows = 0;
    uint32_t WarningFlags = 0;
    bool OpenGopForceEdit = false;
    bool Playing = false;
    bool VideoOpen = false;
    bool FrameProgressShown = false;   // the playback position bar is up
};

struct TPageStates {
    bool ChapterTab = false;
    bool SubtitleTab = false;
    bool EditsTab = false;
    bool ScreenCapture = false;
    bool GopLengthShown = false;
};

// The open-GOP bit of WarningFlags.
inline constexpr uint32_t OpenGopWarning = 0x400;

TPageStates ComputePageStates(const TTableState& state);

} // namespace fw
