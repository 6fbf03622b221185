#include "app/MarkerEditor.h"

namespace fw {

std::string TMarkerPrompt::TakeTexts()
{
    std::string t = std::move(Texts);
    Texts.clear();
    return t;
}

void TMarkerPrompt::Keep(const std::string& text)
{
    if (!Texts.empty())
        Texts += "\n";
    Texts += text;
}

TTableSnapshot TMarkerEditor::Snapshot(const TCutList& cuts, bool projectSaved) const
{
    return {Markers, cuts.SaveState(), ChapterList->TakeState(), SubtitleList->TakeState(), projectSaved};
}

bool TMarkerEditor::Restore(const TTableSnapshot& s, TCutList& cuts, int64_t frame)
{
    Markers = s.Markers;
    cuts.RestoreState(s.Cuts);
    ChapterList->RestoreState(s.Chapters);
    SubtitleList->RestoreState(s.Subtitles);
    Markers.RefreshPendingMarks(frame);
    return s.ProjectSaved;
}

void TMarkerEditor::PushUndo(TTableSnapshot before)
{
    UndoSteps.push_back(std::move(before));
    RedoSteps.clear();
}

bool TMarkerEditor::Step(std::vector<TTableSnapshot>& from, std::vector<TTableSnapshot>& to, TTableSnapshot now,
                         TTableSnapshot& taken)
{
    if (from.empty())
        return false;
    to.push_back(std::move(now));
    taken = std::move(from.back());
    from.pop_back();
    return true;
}

} // namespace fw
