#pragma once
// The session's marker editor: the frame marker table, the chapters and the subtitles with their
// options and last file results, and the undo stack over those tables and the cut list.

#include <memory>
#include <string>
#include <vector>

#include "core/Outside.h"
#include "edit/CutList.h"
#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"
#include "pictures/ImageResize.h"
#include "stream/TimeCode.h"

namespace fw {

// The options of the chapter and subtitle commands (kept by the settings).
struct TMarkerOptions {
    TChapterOptions Chapters;       // the last-I-frame chapter takes effect at the next opening
    int ChapterImageSize = 0;       // chapter pictures: 0 full, 1 half, 2 quarter, 3 eighth
    int ImageFilter = FilterLanczos3;   // their resizing filter (pictures/ImageResize.h)
    bool ShowSubtitlesDuringPlayback = true;
    uint32_t SubtitleColour = 0xFFFFFF;   // 0xRRGGBB
    bool SecondLanguage = false;    // the overlay shows language 2
};

// Everything an undo step puts back.
struct TTableSnapshot {
    TFrameControl Markers;
    TCutList::TState Cuts;
    TChapterTable::TState Chapters;
    TSubTitleTable::TState Subtitles;
    bool ProjectSaved = true;
    // The name of the change that followed this state, in the interface language ("Add chapter
    // 00:01:02:03"): what undoing back to it, or redoing from it, is called.
    std::string StepName;
};

// The name of the change from before to after, told by what differs between them: chapters,
// subtitles or cut sequences added, deleted, edited or moved (one named by its time code or
// number, several by their count); any other difference is a change of the markers. Time codes as
// rates shows them.
std::string NameOfStep(const TTableSnapshot& before, const TTableSnapshot& after, const TFrameRateState& rates);

// The prompt of the chapter and subtitle tables and of project files: their message boxes are
// collected and come back as the command's result; questions and file choices go on to the
// session's prompt.
class TMarkerPrompt : public TUserPrompt {
public:
    explicit TMarkerPrompt(TUserPrompt& questions) : Questions(questions) {}
    void Information(const std::string& text) override { Keep(text); }
    void Error(const std::string& text) override { Keep(text); }
    bool Confirm(const std::string& text) override { return Questions.Confirm(text); }
    int ConfirmCancel(const std::string& text) override { return Questions.ConfirmCancel(text); }
    std::vector<std::string> OpenFiles(const TFileChoice& c) override { return Questions.OpenFiles(c); }
    std::string SaveFile(const TFileChoice& c) override { return Questions.SaveFile(c); }
    // The texts told since the last call, one per line.
    std::string TakeTexts();

private:
    void Keep(const std::string& text);
    TUserPrompt& Questions;
    std::string Texts;
};

class TMarkerEditor {
public:
    bool CanUndo() const { return !UndoSteps.empty(); }
    bool CanRedo() const { return !RedoSteps.empty(); }
    // The names of the steps that undo and redo would take; "" when there is none.
    std::string UndoName() const { return UndoSteps.empty() ? std::string() : UndoSteps.back().StepName; }
    std::string RedoName() const { return RedoSteps.empty() ? std::string() : RedoSteps.back().StepName; }
    // No step to undo or redo (a new project, an opening).
    void ForgetSteps()
    {
        UndoSteps.clear();
        RedoSteps.clear();
    }
    // The tables as an undo step puts them back (the cut list is the cut editor's).
    TTableSnapshot Snapshot(const TCutList& cuts, bool projectSaved) const;
    // Puts the tables of s back, the pending marks as they stand at frame; returns whether the
    // project was saved then.
    bool Restore(const TTableSnapshot& s, TCutList& cuts, int64_t frame);
    // before becomes the newest undo step; the redo steps go.
    void PushUndo(TTableSnapshot before);
    // Takes the newest step of from (false when there is none), keeping now as a step of to
    // under the same name: undo is Step(UndoSteps, RedoSteps, ...), redo the other way round.
    static bool Step(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to, TTableSnapshot now,
                     TTableSnapshot& taken);

    TFrameControl Markers;
    std::unique_ptr<TChapterTable> ChapterList;
    std::unique_ptr<TSubTitleTable> SubtitleList;
    TMarkerOptions Options;
    TChapterListSaved ChapterListSaved;
    TSubtitleImport SubtitleImport;
    std::unique_ptr<TMarkerPrompt> MarkerPrompt;
    // The undo step of the subtitle opened for editing or being made; kept when it is saved.
    std::unique_ptr<TTableSnapshot> OpenSubtitleStep;
    std::vector<TTableSnapshot> UndoSteps, RedoSteps;
};

} // namespace fw
