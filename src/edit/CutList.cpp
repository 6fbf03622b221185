/*
 * Keeps a table of cut sequences sorted by start frame, mirrors posted and deleted rows in the
 * marker table, and works out how many frames a save would write. A sequence begins as two pending
 * marks held in the marker table; SaveSequence checks them and inserts the row, then AfterPost
 * clears the marks and derives button states, modified mark and totals from the table. For the
 * counts, SegmentFrames turns the rows into kept pairs for the edit mode, and Settled moves the
 * ends of each pair to where the cut can fall.
 */
#include "edit/CutList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/Messages.h"
#include "demux/PsReader.h"
#include "edit/AudioCut.h"
#include "stream/FileBuffer.h"

namespace fw {

TCutList::TCutList(TUserPrompt& prompt, TLog& log, TFrameControl& markers, const TFrameRateState& rates)
    : Prompt(prompt), Log(log), Markers(markers), Rates(rates)
{
    // Both default hooks capture this, so they stay tied to the address of this object.
    CurrentFrame = [this] { return Position; };
    GoToFrame = [this](int64_t frame) { Position = frame; };
    ResetEditControls();
    UpdateTotals();
}

int64_t TCutList::Shown() const
{
    return CurrentFrame ? CurrentFrame() : Position;
}

std::string TCutList::FrameText(int64_t frame) const
{
    return FormatTimeCode(FramesToTimeCode(frame, Rates.FrameRate), Rates.FrameRate);
}

void TCutList::Select(int number)
{
    if (Table.empty())
        return;
    // The number counts from 1 and Cursor from 0: with three rows, 7 is limited to 3 and stored as
    // 2.
    Cursor = std::clamp(number, 1, static_cast<int>(Table.size())) - 1;
}

void TCutList::ClearTable()
{
    // Only the rows go; the cut rows in the marker table are not touched here.
    Table.clear();
    Cursor = 0;
    Modified = 0;
    Controls.SaveEditsEnabled = false;
    Controls.DeleteEditEnabled = false;
    Controls.EditInTrimModeEnabled = true;
    UpdateTotals();
}

void TCutList::ResetEditControls()
{
    if (TrimMode()) {
        Controls.CutTypeIndicatorImage = 0;
        Controls.CutTypeIndicatorHint = MessageText("TrimMode", "TRIM Mode");
    } else {
        Controls.CutTypeIndicatorImage = 1;
        Controls.CutTypeIndicatorHint = MessageText("ScenesMode", "SCENES Mode");
    }
    UpdateTotals();
    // Going to the frame already shown runs the display hook again without changing position. At
    // construction FrameCount is still 0, so nothing is called.
    if (FrameCount > 1 && GoToFrame)
        GoToFrame(Shown());
}

bool TCutList::InsideCutSequence(int64_t frame)
{
    // Looked up among all rows, whatever view the grid shows.
    const auto saved = Markers.View();
    if (saved != TFrameControlView::AllRows)
        Markers.SetView(TFrameControlView::AllRows);
    // A frame with no marker row gives an empty result, which counts as outside. The lookup comes
    // before the view is put back, since it depends on the view.
    const auto row = Markers.RowAt(frame);
    if (saved != TFrameControlView::AllRows)
        Markers.SetView(saved);
    return row && row->Flag == MarkerCut;
}

void TCutList::MarkStart()
{
    const int64_t frame = Shown();
    // Only TRIM mode refuses the mark this early; in SCENES mode an overlap is caught when
    // SaveSequence compares the whole range with the table.
    if (TrimMode() && InsideCutSequence(frame)) {
        Prompt.Information(MessageText("EdErr1", "In trim mode you cannot set a StartFrame into an existing cut sequence!"));
        return;
    }
    Markers.PendingStart = static_cast<int32_t>(frame);
    Markers.PendingStartText = FrameText(frame);
    Markers.RefreshPendingMarks(frame);
}

void TCutList::MarkStartAtFirstFrame()
{
    // There is no check against existing rows here: if a row covers frame 0, SaveSequence refuses
    // any range that starts there.
    Markers.PendingStart = 0;
    Markers.PendingStartText = FrameText(0);
    Markers.RefreshPendingMarks(Shown());
    // The shortcut shows the start flag with "0" whatever frame is shown.
    Markers.PendingControls.StartFrameFlagVisible = true;
    Markers.PendingControls.StartFrameNumberLabel = "0";
}

void TCutList::MarkEnd()
{
    const int64_t frame = Shown();
    if (TrimMode() && InsideCutSequence(frame)) {
        Prompt.Information(MessageText("EdErr2", "In trim mode you cannot set an EndFrame into an existing cut sequence!"));
        return;
    }
    Markers.PendingEnd = static_cast<int32_t>(frame);
    Markers.PendingEndText = FrameText(frame);
    Markers.RefreshPendingMarks(frame);
}

void TCutList::MarkEndAtLastFrame()
{
    if (FrameCount <= 0)
        return;
    // The move comes first because MarkEnd takes its frame from the display. The guard above keeps
    // an empty video from asking for frame -1.
    GoToFrame(FrameCount - 1);
    MarkEnd();
    if (Markers.PendingStart != -1)
        SaveSequence();
}

void TCutList::SaveSequence()
{
    if (!Markers.RefreshPendingMarks(Shown()))
        return;
    const int32_t start = Markers.PendingStart;
    const int32_t end = Markers.PendingEnd;
    // An end before the start would make a sequence of negative length that no cut can honour.
    if (end < start)
        return;
    // A sequence that encloses or overlaps another would make the save keep frames marked for
    // removal (TRIM) or write frames twice (SCENES): refused like a mark inside a sequence.
    for (const TCutRow& r : Table) {
        // Both ranges include their ends, so sharing one frame is an overlap: against a row
        // 100..200, a new 200..300 is refused and 201..300 passes. A refusal leaves the pending
        // marks set, so that one of them can be moved.
        if (start <= r.FrameEnd && end >= r.FrameStart) {
            Prompt.Information(MessageText("EdErr3", "A cut sequence cannot enclose or overlap an existing cut sequence!"));
            return;
        }
    }
    // The range is cleared before the marker is added; the other way round the clearing would run
    // over the new marker. AfterPost has to come last, as it wipes the pending texts that
    // PostNewRow copies into the row.
    Markers.ClearRange(start, end);
    Markers.AddMarker(MarkerCut, start, end);
    PostNewRow(start, end, Markers.PendingStartText, Markers.PendingEndText);
    AfterPost();
}

void TCutList::PostNewRow(int32_t start, int32_t end, const std::string& startText, const std::string& endText)
{
    TCutRow row;
    row.FrameStart = start;
    row.FrameEnd = end;
    row.TimeCodeIn = startText;
    row.TimeCodeOut = endText;
    // Taken before the insert, so a table of two rows gives 3. The numbers follow creation, not
    // position: a third sequence placed first in the table still gets 3.
    row.CutOrder = static_cast<int32_t>(Table.size()) + 1;
    char line[512];
    std::snprintf(line, sizeof line, "%s %s %d: %d -> %d (%s -> %s)", MessageText("GEN32", "Added").c_str(),
                  MessageText("DE3", "Cut Point").c_str(), row.CutOrder, start, end, startText.c_str(), endText.c_str());
    Log.WriteLog(line);
    // The "Default" index: FrameStart order; a new row goes after rows with the same start.
    auto at = std::upper_bound(Table.begin(), Table.end(), start,
                               [](int32_t s, const TCutRow& r) { return s < r.FrameStart; });
    at = Table.insert(at, row);
    // The new row becomes the current one: with starts 10, 50 and 90, a row starting at 60 goes in
    // at index 2.
    Cursor = static_cast<int>(at - Table.begin());
}

void TCutList::CancelSequence()
{
    AfterPost();
}

void TCutList::DeleteCurrentSequence()
{
    if (Table.empty())
        return;
    // A copy, because the erase below would leave a reference pointing at another row or past the
    // end, and the frames and CutOrder are still needed afterwards.
    const TCutRow row = Table[static_cast<size_t>(Cursor)];
    Markers.RemoveMarkerRows(row.FrameStart, row.FrameEnd, row.FrameEnd);
    char line[256];
    std::snprintf(line, sizeof line, "%s %d %s: %d -> %d", MessageText("DE3", "Cut Point").c_str(), Selected(),
                  MessageText("GEN34", "Deleted").c_str(), row.FrameStart, row.FrameEnd);
    Log.WriteLog(line);
    Table.erase(Table.begin() + Cursor);
    // After the erase the cursor stands on the row that followed. Only when the last row went does
    // it step back: index 2 of three rows becomes 1, and the sole row leaves 0.
    if (Cursor >= static_cast<int>(Table.size()))
        Cursor = std::max(0, static_cast<int>(Table.size()) - 1);
    // Closes the gap in the numbering, which PostNewRow relies on when it takes the row count plus
    // one: orders 2, 1, 3 without the 1 become 1, 2.
    for (auto& r : Table) {
        if (r.CutOrder > row.CutOrder)
            --r.CutOrder;
    }
    AfterPost();
    Controls.DeleteEditEnabled = !Table.empty();
}

void TCutList::GoToCurrentSequence()
{
    if (!Table.empty())
        GoToFrame(Table[static_cast<size_t>(Cursor)].FrameStart);
}

void TCutList::MoveCutOrderUp()
{
    if (Table.empty())
        return;
    const int32_t n = Table[static_cast<size_t>(Cursor)].CutOrder;
    if (n < 2)
        return;
    Table[static_cast<size_t>(Cursor)].CutOrder = n - 1;
    if (Cursor + 1 < static_cast<int>(Table.size())) {
        ++Cursor;
        Table[static_cast<size_t>(Cursor)].CutOrder = n;
    }
}

void TCutList::MoveCutOrderDown()
{
    if (Table.empty())
        return;
    const int32_t n = Table[static_cast<size_t>(Cursor)].CutOrder;
    if (n >= static_cast<int32_t>(Table.size()))
        return;
    Table[static_cast<size_t>(Cursor)].CutOrder = n + 1;
    if (Cursor + 1 < static_cast<int>(Table.size())) {
        ++Cursor;
        Table[static_cast<size_t>(Cursor)].CutOrder = n;
    }
}

void TCutList::ChooseExtraAudioFile(const std::string& audioName)
{
    TUserPrompt::TFileChoice choice;
    choice.Title = "Open Audio File";
    choice.Filter = "Permitted Audio Formats|*.ac3;*.mpa";
    choice.InitialDir = audioName.empty() ? std::string() : std::filesystem::path(audioName).parent_path().string();
    // Cleared before the dialog opens, so cancelling it, or choosing a file refused below, leaves
    // no extra audio file.
    ExtraAudioFileName.clear();
    const auto chosen = Prompt.OpenFiles(choice);
    if (chosen.empty() || chosen.front().empty())
        return;
    // A file that begins with a pack header is a multiplexed program stream rather than bare
    // audio, and is passed over without a message.
    if (!FileBeginsWithStartCode(chosen.front(), uint8_t(demux::TStreamId::Pack)))
        ExtraAudioFileName = chosen.front();
}

void TCutList::AfterPost()
{
    // The marks are cleared before the refresh, so that the refresh works from the cleared state.
    Markers.ClearPendingMarks();
    Markers.RefreshPendingMarks(Shown());
    if (RedrawTimeline)
        RedrawTimeline();
    Modified = Table.empty() ? 0 : 1;
    Controls.SaveEditsEnabled = !Table.empty();
    Controls.EditInTrimModeEnabled = Table.empty();
    Controls.DeleteEditEnabled = !Table.empty();
    UpdateTotals();
}

// RowCount and WrittenFrames both go through here, so the figure for a row and the total move the
// marks by the same rule.
TSettledSegment TCutList::Settled(int32_t a, int32_t b) const
{
    // A frame-exact cut writes the very frames marked.
    if (!Frames || Frames->empty() || Options.CutExactFrames) {
        TSettledSegment s;
        s.Start = a;
        s.End = b;
        return s;
    }
    // The engine's reference mode is on when cuts are not kept to I-frames.
    return SettleSegment(TFrameRowsView(*Frames), !Options.CutOnIFramesOnly, a, b);
}

int64_t TCutList::WrittenFrames() const
{
    int64_t n = 0;
    for (const auto& [a, b] : SegmentFrames(FrameCount))
        n += Settled(a, b).Frames();
    return n;
}

TCutList::TRowCount TCutList::RowCount(int number) const
{
    TRowCount c;
    // A number outside the table gives 0 frames and an empty Time, not the text for zero.
    if (number < 1 || number > static_cast<int>(Table.size()))
        return c;
    const size_t k = static_cast<size_t>(number) - 1;
    const TCutRow& row = Table[k];
    if (!TrimMode()) {
        c.Frames = Settled(row.FrameStart, row.FrameEnd).Frames();
    } else {
        // The kept segment before the row ends at its start mark (there is none when the row
        // starts at frame 0); the one after it begins at its end mark. The row takes out what
        // lies between the two as they are cut.
        const int32_t nextStart = k + 1 < Table.size() ? Table[k + 1].FrameStart : static_cast<int32_t>(FrameCount - 1);
        const TSettledSegment after = Settled(row.FrameEnd, nextStart);
        // Stands for "nothing kept before": a first row 0..20 with unmoved marks then counts 20 -
        // (-1) - 1 = 20 frames, 0 to 19.
        int64_t lastKept = -1;
        if (k > 0 || row.FrameStart != 0) {
            const int32_t previousEnd = k > 0 ? Table[k - 1].FrameEnd : 0;
            const TSettledSegment before = Settled(previousEnd, row.FrameStart);
            lastKept = before.Empty() ? row.FrameStart : before.End;
        }
        // Nothing is kept after a last sequence that reaches the last frame.
        const bool tail = k + 1 < Table.size() || row.FrameEnd < FrameCount - 1;
        // With no tail the first kept frame is taken as one past the end: in a video of 100
        // frames, a row 80..99 takes out 100 - 80 - 1 = 19 frames.
        const int64_t firstKept = !tail ? FrameCount : after.Empty() ? row.FrameEnd : after.Start;
        // Both marks stay in the kept segments, so a row 10..20 with unmoved marks takes out 20 -
        // 10 - 1 = 9 frames. A row of a single frame would give -1, hence the lower limit of 0.
        c.Frames = std::max<int64_t>(0, firstKept - lastKept - 1);
    }
    c.Time = FrameText(c.Frames);
    return c;
}

void TCutList::UpdateTotals()
{
    // An empty table writes nothing in SCENES mode and the whole video in TRIM mode.
    const int64_t count = Table.empty() ? (TrimMode() ? FrameCount : 0) : WrittenFrames();
    Controls.CutFrames = std::to_string(count);
    Controls.CutTime = FrameText(count);
    Controls.TotalColour = TrimMode() ? TCutTotalColour::Red : TCutTotalColour::Green;
}

bool TCutList::EditsPageEnabled(bool videoIndexed, int64_t chapterCount, int64_t subtitleCount,
                                TWarningFlags warningFlags, bool openGopForceEdit)
{
    // Together with the function below this keeps the two kinds of editing apart: a second chapter
    // or any subtitle closes the cut page, and any cut row closes chapters and subtitles.
    return videoIndexed && chapterCount == 1 && subtitleCount == 0 &&
           (!HasWarning(warningFlags, TWarningFlags::OpenGop) || openGopForceEdit);
}

bool TCutList::ChaptersAndSubtitlesEnabled(bool videoIndexed, bool cutTableEmpty)
{
    return videoIndexed && cutTableEmpty;
}

// AfterPost is not used here because it would set Modified from the row count, while a saved state
// may hold rows with nothing unsaved. The marker table is not restored here either.
void TCutList::RestoreState(const TState& state)
{
    Table = state.Rows;
    Cursor = Table.empty() ? 0 : std::clamp(state.Cursor, 0, static_cast<int>(Table.size()) - 1);
    Controls.SaveEditsEnabled = !Table.empty();
    Controls.EditInTrimModeEnabled = Table.empty();
    Controls.DeleteEditEnabled = !Table.empty();
    UpdateTotals();
    Modified = state.Modified;
}

// TRIM keeps the gaps between neighbouring rows, so the rows must be in start order: 10..20 and
// 50..60 of 100 frames leave 0..10, 20..50 and 60..99. CutOrder plays no part.
std::vector<std::pair<int32_t, int32_t>> TCutList::SegmentFrames(int64_t frameCount) const
{
    std::vector<std::pair<int32_t, int32_t>> sequences;
    for (const auto& r : Table)
        sequences.emplace_back(r.FrameStart, r.FrameEnd);
    return CutPairs(sequences, TrimMode(), frameCount);
}

} // namespace fw
