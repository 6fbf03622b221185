/*
 * Names an undo step by comparing two snapshots, collects message texts for a command's result,
 * and moves snapshots between the undo and redo stacks. A change is undoable when the Snapshot
 * taken before it is given to PushUndo. Undo and redo both go through Step, which exchanges the
 * current state for the newest stored one, and Restore then puts that state into the tables.
 * ChapterList and SubtitleList must exist before Snapshot or Restore is called.
 */
#include "app/MarkerEditor.h"

#include <algorithm>
#include <set>

#include "core/MessageCatalogue.h"
#include "stream/TimeCode.h"

namespace fw {

namespace {


// What one table's rows gained and lost between two states, by key.
template <class TKey> struct TRowChange {
    std::vector<TKey> Added, Removed;
};

// set_difference needs sorted input, which std::set provides, and its results are sorted too, so
// front() is the lowest key. A key that was changed counts as one removed and one added.
template <class TKey> TRowChange<TKey> ChangeOf(const std::set<TKey>& before, const std::set<TKey>& after)
{
    TRowChange<TKey> c;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(c.Added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(c.Removed));
    return c;
}

// One row named, several counted: "Add chapter 00:00:04:00", "Add chapters (12)".
std::string Named(size_t count, const char* oneKey, const std::string& one, const char* manyKey)
{
    return count == 1 ? MsgFormat(oneKey, one) : MsgFormat(manyKey, std::to_string(count));
}

} // namespace

// The tables are compared in a fixed order, chapters, subtitles, then cuts, and the first that
// yields a name decides it. A step that adds both a chapter and a cut is therefore named after the
// chapter.
std::string NameOfStep(const TTableSnapshot& before, const TTableSnapshot& after, const TFrameRateState& rates)
{
    auto timeCodeOf = [&](int64_t frame) { return rates.FormatFrame(frame); };
    std::set<int32_t> chaptersBefore, chaptersAfter;
    for (const TChapterRow& r : before.Chapters.Rows)
        chaptersBefore.insert(r.Frame);
    for (const TChapterRow& r : after.Chapters.Rows)
        chaptersAfter.insert(r.Frame);
    const auto chapters = ChangeOf(chaptersBefore, chaptersAfter);
    if (!chapters.Added.empty() && chapters.Removed.empty())
        return Named(chapters.Added.size(), "UND1", timeCodeOf(chapters.Added.front()), "UND3");
    if (chapters.Added.empty() && !chapters.Removed.empty())
        return Named(chapters.Removed.size(), "UND2", timeCodeOf(chapters.Removed.front()), "UND4");

    const auto& subsBefore = before.Subtitles.Rows;
    const auto& subsAfter = after.Subtitles.Rows;
    // Whole rows are compared, so a change of text alone also gets in here although the spans
    // below are then equal.
    if (subsBefore != subsAfter) {
        // Pairs sort by start frame first, so the front of a difference is the subtitle that
        // starts earliest.
        std::set<std::pair<int32_t, int32_t>> spansBefore, spansAfter;
        for (const TSubTitleRow& r : subsBefore)
            spansBefore.insert({r.FrameStart, r.FrameEnd});
        for (const TSubTitleRow& r : subsAfter)
            spansAfter.insert({r.FrameStart, r.FrameEnd});
        const auto subs = ChangeOf(spansBefore, spansAfter);
        if (!subs.Added.empty() && subs.Removed.empty())
            return Named(subs.Added.size(), "UND5", timeCodeOf(subs.Added.front().first), "UND8");
        if (subs.Added.empty() && !subs.Removed.empty())
            return Named(subs.Removed.size(), "UND6", timeCodeOf(subs.Removed.front().first), "UND9");
        // The same number of subtitles, one of them moved or retyped: an edit of that one.
        if (subs.Added.size() <= 1 && subs.Removed.size() <= 1 && subsBefore.size() == subsAfter.size()) {
            for (size_t i = 0; i < subsAfter.size(); ++i)
                if (!(subsAfter[i] == subsBefore[i]))
                    return MsgFormat("UND7", timeCodeOf(subsAfter[i].FrameStart));
        }
        // The number told is that of all subtitles after the change, not of those changed.
        return MsgFormat("UND10", std::to_string(subsAfter.size()));
    }

    const auto& cutsBefore = before.Cuts.Rows;
    const auto& cutsAfter = after.Cuts.Rows;
    // A cut sequence is named by its row's number in the cut table, as the grid numbers it.
    auto numberOf = [](const std::vector<TCutRow>& rows, int32_t start) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].FrameStart == start)
                return std::to_string(i + 1);
        return std::string("?");
    };
    std::set<std::pair<int32_t, int32_t>> cutSpansBefore, cutSpansAfter;
    for (const TCutRow& r : cutsBefore)
        cutSpansBefore.insert({r.FrameStart, r.FrameEnd});
    for (const TCutRow& r : cutsAfter)
        cutSpansAfter.insert({r.FrameStart, r.FrameEnd});
    const auto cuts = ChangeOf(cutSpansBefore, cutSpansAfter);
    // An added span has a row only in the later table and a removed one only in the earlier, so
    // each is numbered in the table that holds it.
    if (!cuts.Added.empty() && cuts.Removed.empty())
        return Named(cuts.Added.size(), "UND11", numberOf(cutsAfter, cuts.Added.front().first), "UND14");
    if (cuts.Added.empty() && !cuts.Removed.empty())
        return Named(cuts.Removed.size(), "UND12", numberOf(cutsBefore, cuts.Removed.front().first), "UND15");
    // The returns above leave an empty Added only together with an empty Removed, so the spans are
    // the same and just the cut order can differ. The first row whose order changed gives the
    // number.
    if (cuts.Added.empty() && cutsBefore.size() == cutsAfter.size()) {
        for (size_t i = 0; i < cutsAfter.size(); ++i)
            if (cutsAfter[i].CutOrder != cutsBefore[i].CutOrder)
                return MsgFormat("UND13", std::to_string(i + 1));
    }
    return Msg("UND16");
}

std::string TMarkerPrompt::TakeTexts()
{
    // A moved-from string has an unspecified value, so the clear is what guarantees that the next
    // call starts empty.
    std::string t = std::move(Texts);
    Texts.clear();
    return t;
}

void TMarkerPrompt::Keep(const std::string& text)
{
    // The line break goes between texts, so the result neither starts nor ends with an added one.
    if (!Texts.empty())
        Texts += "\n";
    Texts += text;
}

TTableSnapshot TMarkerEditor::Snapshot(const TCutList& cuts, bool projectSaved) const
{
    // The last field, StepName, starts empty; PushUndo stores a snapshot as it stands, so UndoName
    // shows a name only if it was set before the push.
    return {Markers, cuts.SaveState(), ChapterList->TakeState(), SubtitleList->TakeState(), projectSaved, {}};
}

bool TMarkerEditor::Restore(const TTableSnapshot& s, TCutList& cuts, int64_t frame)
{
    Markers = s.Markers;
    cuts.RestoreState(s.Cuts);
    ChapterList->RestoreState(s.Chapters);
    SubtitleList->RestoreState(s.Subtitles);
    // Comes after Markers is put back, because the copy brings the pending marks of the time the
    // snapshot was taken, not those for frame.
    Markers.RefreshPendingMarks(frame);
    return s.ProjectSaved;
}

void TMarkerEditor::PushUndo(TTableSnapshot before)
{
    UndoSteps.push_back(std::move(before));
    // The redo steps lead on from a state that the new change has replaced.
    RedoSteps.clear();
}

bool TMarkerEditor::Step(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to, TTableSnapshot now,
                         TTableSnapshot& taken)
{
    // With nothing to take, both stacks and taken stay as they were.
    if (from.empty())
        return false;
    // A name belongs to the change between two states, so it travels with the exchange: undoing
    // "Add chapter" leaves a redo step of that name. It has to be read before from.back() is moved
    // out below.
    now.StepName = from.back().StepName;
    to.push_back(std::move(now));
    taken = std::move(from.back());
    from.pop_back();
    return true;
}

} // namespace fw
