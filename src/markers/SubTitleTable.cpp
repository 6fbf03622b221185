/*
 * Builds subtitles from frame marks and from SubRip files, and keeps the rows sorted by first
 * frame beside the marker table. MarkStart opens a row, MarkEnd closes its range and shows the
 * text panel, SetText fills it, and SaveChanges claims its frames and posts it. Edit takes a
 * posted row out and sends it down the same path; CancelChanges puts the original back. A
 * StoredStart other than -1 tells an existing subtitle under edit from a new one. A refused mark
 * blocks saving until another mark is tried or Clear runs. Import and restore bypass the mark
 * rules and ask the marker table directly.
 */
#include "markers/SubTitleTable.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>

#include "core/MessageCatalogue.h"
#include "markers/SrtFile.h"
#include "markers/TextFile.h"

namespace fw {

namespace {

// Lone line feeds become CR LF; CR LF pairs stay.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// For every entry of chosen, the companion entry with the same time line (the first one after
// the previous pair), or -1.
std::vector<int> PairByTimeLine(const std::vector<TSrtEntry>& chosen, const std::vector<TSrtEntry>& companion)
{
    // Each list of positions is filled in ascending order, which the binary search below relies
    // on. Repeated time lines are therefore paired in file order: with companion times A, B, A and
    // chosen times A, A, the partners are 0 and 2.
    std::map<std::pair<std::string, std::string>, std::vector<size_t>> byTime;
    for (size_t m = 0; m < companion.size(); ++m)
        byTime[{companion[m].Start, companion[m].End}].push_back(m);
    std::vector<int> partner(chosen.size(), -1);
    size_t next = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const auto it = byTime.find({chosen[k].Start, chosen[k].End});
        if (it == byTime.end())
            continue;
        const auto m = std::lower_bound(it->second.begin(), it->second.end(), next);
        if (m == it->second.end())
            continue;
        partner[k] = static_cast<int>(*m);
        // Partners only move forward. A companion entry lying before the previous partner is no
        // longer available, even when its time line matches.
        next = *m + 1;
    }
    return partner;
}

// Frame ranges that answer whether a range overlaps any of them in O(log n).
class TRangeSet {
public:
    explicit TRangeSet(std::vector<std::pair<int32_t, int32_t>> ranges) : Ranges(std::move(ranges))
    {
        std::sort(Ranges.begin(), Ranges.end());
        int32_t reach = std::numeric_limits<int32_t>::min();
        // Reach[i] is the largest end among Ranges[0] to Ranges[i]. For 0-50, 10-20 and 30-40 it
        // holds 50, 50, 50, so a query for 45-60 finds the long first range although the last one
        // ends at 40.
        for (const auto& r : Ranges)
            Reach.push_back(reach = std::max(reach, r.second));
    }
    bool Overlaps(int32_t first, int32_t last) const
    {
        // Among the ranges beginning at or before last, the furthest end must reach first.
        const auto it = std::upper_bound(Ranges.begin(), Ranges.end(),
                                         std::pair<int32_t, int32_t>{last, std::numeric_limits<int32_t>::max()});
        return it != Ranges.begin() && Reach[static_cast<size_t>(it - Ranges.begin()) - 1] >= first;
    }

private:
    std::vector<std::pair<int32_t, int32_t>> Ranges;
    std::vector<int32_t> Reach;
};

} // namespace

TSubTitleTable::TSubTitleTable(TLog* log, TFrameControl& markers, const TFrameRateState& rates)
    : Log(log), Markers(markers), Rates(rates)
{
}

void TSubTitleTable::Select(int number)
{
    // The empty table is left out because the clamp limits would then be 1 and 0, which std::clamp
    // does not allow.
    if (!Table.empty())
        Cursor = std::clamp(number, 1, RowCount()) - 1;
}

int64_t TSubTitleTable::Current() const
{
    // Without the CurrentFrame hook the table goes by its own Position, which QuickEnd sets.
    return CurrentFrame ? CurrentFrame() : Position;
}

void TSubTitleTable::Changed()
{
    if (ProjectChanged)
        ProjectChanged();
}

std::string TSubTitleTable::LogLine(const std::string& action, const TSubTitleRow& row)
{
    return action + ": " + std::to_string(row.FrameStart) + " -> " + std::to_string(row.FrameEnd) + " (" +
           row.TimeCodeStart + " -> " + row.TimeCodeEnd + ") 1:\"" + row.TextLanguage1 + "\" 2:\"" +
           row.TextLanguage2 + "\"";
}

std::vector<TFrameControlRow> TSubTitleTable::MarkerList() const
{
    // One entry per marker, by its last frame, in frame order.
    const auto ends = Markers.Rows(TFrameControlView::MarkerEnds);
    return {ends.begin(), ends.end()};
}

void TSubTitleTable::Refuse(const char* key, bool plainBox)
{
    // The flag and the key are set before the prompt is shown, so a refusal is recorded without a
    // prompt as well. SaveChanges returns false while the flag stands.
    MarkRefused = true;
    LastRefusal = key;
    if (Prompt) {
        if (plainBox)
            Prompt->Information(Msg(key));
        else
            Prompt->Error(Msg(key));
    }
}

int TSubTitleTable::InsertRow(const TSubTitleRow& row)
{
    // A row with an equal start goes after those already there. SavedRows and SavedRowSelected use
    // the same rule, so their positions agree with this one.
    auto it = std::upper_bound(Table.begin(), Table.end(), row.FrameStart,
                               [](int32_t f, const TSubTitleRow& r) { return f < r.FrameStart; });
    it = Table.insert(it, row);
    return static_cast<int>(it - Table.begin());
}

bool TSubTitleTable::OpenRowHasSuccessor() const
{
    return Open && std::any_of(Table.begin(), Table.end(),
                               [&](const TSubTitleRow& r) { return r.FrameStart >= Open->FrameStart; });
}

std::vector<TSubTitleRow> TSubTitleTable::SavedRows() const
{
    std::vector<TSubTitleRow> rows = Table;
    // Edit has removed the subtitle from Table, so its unedited copy is merged back here. A new
    // row that is still open is not included, as it was never saved.
    if (Open && OpenKind == TOpenRowState::Edit) {
        auto it = std::upper_bound(rows.begin(), rows.end(), Original.FrameStart,
                                   [](int32_t f, const TSubTitleRow& r) { return f < r.FrameStart; });
        rows.insert(it, Original);
    }
    return rows;
}

int TSubTitleTable::SavedRowSelected() const
{
    if (!Open || OpenKind != TOpenRowState::Edit)
        return Selected();
    // SavedRows puts it after the rows that start at or before it.
    const auto it = std::upper_bound(Table.begin(), Table.end(), Original.FrameStart,
                                     [](int32_t f, const TSubTitleRow& r) { return f < r.FrameStart; });
    return static_cast<int>(it - Table.begin()) + 1;
}

void TSubTitleTable::Clear()
{
    // Only the rows and the editing state are reset; the hooks, the prompt, the display options
    // and LastFrame keep their values.
    Table.clear();
    Cursor = 0;
    Open.reset();
    OpenKind = TOpenRowState::None;
    SubtitleEditing = AwaitingEnd = MarkRefused = TextPanelVisible = false;
    StoredStart = StoredEnd = -1;
    GridEnabled = true;
    LastRefusal.clear();
    SaveState = SubtitlesSaved;
}

void TSubTitleTable::RestoreState(const TState& state)
{
    Clear();
    // The state is applied after Clear, which would otherwise wipe the rows and set the save state
    // to 0.
    Table = state.Rows;
    Cursor = Table.empty() ? 0 : std::clamp(state.Cursor, 0, static_cast<int>(Table.size()) - 1);
    SaveState = state.SaveState;
}

void TSubTitleTable::RemoveAll()
{
    // Cancelling first returns a subtitle under edit to Table and to the markers, so the loop
    // below removes it like the others.
    if (Open)
        CancelChanges();
    for (const auto& r : Table)
        Markers.ClearRange(r.FrameStart, r.FrameEnd);
    Table.clear();
    Cursor = 0;
}

bool TSubTitleTable::MarkStart()
{
    const int64_t f64 = Current();
    const auto f = static_cast<int32_t>(f64);
    MarkRefused = false;
    LastRefusal.clear();
    const std::vector<TFrameControlRow> list = MarkerList();
    const int n = static_cast<int>(list.size());
    // Falls back to the last index when nothing matches, so the result can be used as an index as
    // long as the list is not empty. The callers test n > 0 first.
    auto firstWhere = [&](auto pred) {
        for (int k = 0; k < n; ++k)
            if (pred(list[static_cast<size_t>(k)]))
                return k;
        return n - 1;
    };
    auto at = [&](int k) -> const TFrameControlRow& { return list[static_cast<size_t>(k)]; };

    const bool onEnd = std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.FrameEnd == f; });
    if (onEnd && !SubtitleEditing) {
        Refuse("SubErr1");
        AwaitingEnd = false;
        return false;
    }
    // Set before the remaining checks; the refusals of the editing branch put the stored start
    // back.
    Markers.PendingStart = f;

    if (!SubtitleEditing) {
        if (n > 0) {
            const TFrameControlRow& z = at(n - 1);
            if (z.FrameEnd < f) {
                // The last marker ends before f, so only a subtitle that touches f matters. One
                // ending at 99 refuses a start at 100 but allows 101, which leaves frame 100 free.
                if (z.FrameEnd == f - 1 && z.Flag == MarkerSubtitle) {
                    Refuse("SubErr2");
                    return false;
                }
            } else {
                const int a = firstWhere([&](const auto& e) { return e.FrameStart > f; });
                const int p = !Table.empty() ? std::max(a - 1, 0) : a;
                // Comparing with f - 1 catches a marker that touches f as well as one that covers
                // it: for a marker ending at 99, a start at 100 is refused and 101 passes. Chapter
                // markers are exempt from this test.
                if (at(p).FrameEnd != 0 && at(p).FrameEnd >= f - 1 && at(p).Flag != MarkerChapter) {
                    Refuse("SubErr2");
                    AwaitingEnd = false;
                    return false;
                }
                // A subtitle needs two frames and a free frame before the next one: a start
                // two frames before the next subtitle could never be given an end.
                const int q = std::min(p + 1, n - 1);
                // With the next subtitle at 102, a start at 100 is refused: its earliest end, 101,
                // would touch 102. A start at 99 passes, since it can end at 100 and leave 101
                // free.
                if (at(q).FrameStart <= f + 2 && at(q).Flag == MarkerSubtitle) {
                    Refuse("SubErr3", true);
                    return false;
                }
            }
        }
    } else {
        // PendingStart already holds the refused frame, so it goes back to the start the subtitle
        // had when editing began.
        auto refuse = [&](const char* key) {
            Refuse(key);
            Markers.PendingStart = StoredStart;
            AwaitingEnd = false;
            return false;
        };
        // The start must lie before both the original end and the pending one. For a subtitle
        // stored as 100-150 whose end was moved to 200, a start at 160 is still refused. A new row
        // has StoredStart -1 and skips this test.
        if (StoredStart != -1 && (f >= StoredEnd || f >= Markers.PendingEnd))
            return refuse("SubErr4");
        if (n > 0) {
            const int a = firstWhere([&](const auto& e) { return e.FrameEnd > f; });
            const int p = OpenRowHasSuccessor() ? std::max(a - 1, 0) : a;
            if (at(p).FrameStart > f && at(p).Flag == MarkerSubtitle)
                return refuse("SubErr9");
            if (at(p).FrameEnd + 1 >= f && at(p).Flag == MarkerSubtitle)
                return refuse("SubErr2");
        }
    }

    Markers.PendingStartText = Rates.FormatFrame(f);
    // While a row is being edited only its start changes, and its texts and end are kept.
    // Otherwise a fresh row is opened; marking the start again before the end replaces the row
    // that was waiting.
    if (SubtitleEditing && Open) {
        Open->FrameStart = f;
        Open->TimeCodeStart = Markers.PendingStartText;
        AwaitingEnd = false;
    } else {
        TSubTitleRow row;
        row.FrameStart = f;
        row.TimeCodeStart = Markers.PendingStartText;
        Open = row;
        OpenKind = TOpenRowState::Insert;
        AwaitingEnd = true;
    }
    return true;
}

bool TSubTitleTable::MarkEnd()
{
    const auto f = static_cast<int32_t>(Current());
    MarkRefused = false;
    LastRefusal.clear();
    if (!Open)
        return false;
    Markers.PendingEnd = f;
    // For an existing subtitle a refusal returns the pending end to the stored one. The open row
    // itself is written only after all checks have passed, so it keeps its previous end.
    auto refuse = [&](const char* key) {
        Refuse(key);
        if (SubtitleEditing && StoredStart != -1)
            Markers.PendingEnd = StoredEnd;
        return false;
    };
    if (f <= Markers.PendingStart)
        return refuse("SubErr5");
    const std::vector<TFrameControlRow> list = MarkerList();
    // Looks for markers whose last frame lies from the pending start to f, which the new range
    // would enclose or run over. Markers ending beyond f are left to the tests below and to the
    // check in SaveChanges.
    for (const auto& e : list) {
        if (e.FrameEnd < Markers.PendingStart || e.FrameEnd > f)
            continue;
        if (e.Flag == MarkerChapter)
            return refuse("SubErr6");
        if (e.Flag == MarkerSubtitle)
            return refuse("SubErr9");
    }
    if (Open->FrameStart == f)
        return refuse("SubErr7");
    if (!SubtitleEditing) {
        if (!list.empty() && list.back().FrameStart >= f) {
            const auto a = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.FrameStart > f; });
            // When the last marker begins exactly at f, no marker starts after f, so the last one
            // is tested instead and its start still counts as a collision.
            const TFrameControlRow& entry = a != list.end() ? *a : list.back();
            // One free frame must remain before the next subtitle: if that begins at 102, an end
            // at 101 is refused and 100 is accepted.
            if (entry.FrameStart <= f + 1 && entry.Flag == MarkerSubtitle)
                return refuse("SubErr8");
        }
    } else {
        // The end must also stay after the original start, even when the start has been moved
        // earlier. For a stored 100-150 with its start moved to 50, an end at 90 is refused. For a
        // new row StoredStart is -1 and this has no effect.
        if (f <= Markers.PendingStart || f <= StoredStart)
            return refuse("SubErr5");
        const auto a = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.FrameStart > f; });
        if (a != list.end() && a->FrameStart <= f + 1 && a->Flag == MarkerSubtitle)
            return refuse("SubErr8");
    }

    Markers.PendingEndText = Rates.FormatFrame(f);
    Markers.RefreshPendingMarks(f);
    Open->FrameEnd = f;
    Open->TimeCodeEnd = Markers.PendingEndText;
    // The first accepted end of a new row switches on text editing. From then on its marks take
    // the editing branches, with StoredStart still -1.
    if (!SubtitleEditing) {
        AwaitingEnd = false;
        AddEditText();
    }
    return true;
}

std::vector<std::pair<int, std::string>> TSubTitleTable::QuickEndItems()
{
    std::vector<std::pair<int, std::string>> items;
    // Counting in whole tenths keeps the captions exact: 10, 15, 20 and so on to 60, where 15
    // gives "+ 1.5 Secs".
    for (int tenths = 10; tenths <= 60; tenths += 5) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "+ %d.%d Secs", tenths / 10, tenths % 10);
        items.emplace_back(tenths, caption);
    }
    return items;
}

bool TSubTitleTable::QuickEnd(int tenths)
{
    const int64_t current = Current();
    // 20 tenths at 25 frames per second move the end 50 frames on. A target at or past LastFrame
    // is drawn back to the frame before it.
    int64_t target = current + Round(tenths / 10.0 * Rates.FrameRate);
    if (target >= LastFrame)
        target = LastFrame - 1;
    // The start has to be marked before the position moves, because MarkStart reads the current
    // frame.
    if (Markers.PendingStart <= 0)
        MarkStart();
    // MarkEnd reads the frame through Current(). With the CurrentFrame hook set, GoToFrame must
    // have moved the display by the time it returns, or the end is marked at the old frame.
    Position = target;
    if (GoToFrame)
        GoToFrame(target);
    return MarkEnd();
}

void TSubTitleTable::AddEditText()
{
    if (!Open)
        return;
    SubtitleEditing = true;
    TextPanelVisible = true;
}

bool TSubTitleTable::TextFits(const std::string& text)
{
    return Utf8Length(WithCrLf(text)) <= static_cast<size_t>(MaxTextLength);
}

bool TSubTitleTable::SetText(int language, const std::string& text)
{
    if (!Open || (language != 1 && language != 2))
        return false;
    const std::string t = WithCrLf(text);
    // The length is taken after the line ends are widened: 78 letters and one lone line feed make
    // 80 and fit, 79 letters and one line feed make 81 and do not.
    if (Utf8Length(t) > static_cast<size_t>(MaxTextLength))
        return false;
    (language == 1 ? Open->TextLanguage1 : Open->TextLanguage2) = t;
    return true;
}

void TSubTitleTable::AfterPost()
{
    // Shared ending of saving and cancelling. It does not touch StoredStart or GridEnabled, so
    // both callers reset those themselves before coming here.
    Markers.ClearPendingMarks();
    Markers.RefreshPendingMarks(Current());
    SubtitleEditing = false;
    AwaitingEnd = false;
    TextPanelVisible = false;
    Open.reset();
    OpenKind = TOpenRowState::None;
}

bool TSubTitleTable::SaveChanges()
{
    // A new row can be saved only once its end has been accepted, which is what clears AwaitingEnd
    // and sets SubtitleEditing.
    if (MarkRefused || (AwaitingEnd && !SubtitleEditing) || !Open)
        return false;
    AwaitingEnd = false;
    if (!Markers.RefreshPendingMarks(Current()))
        return false;
    TSubTitleRow row = *Open;
    if (row.FrameEnd <= row.FrameStart || row.FrameStart < 0)
        return false;
    // An edited subtitle's start may have been moved over a chapter point, which the start rules
    // do not look for: its frames must be free before they are taken.
    if (Markers.HasRowIn(row.FrameStart, row.FrameEnd)) {
        // This refusal sets MarkRefused too, so saving again does nothing until a mark has been
        // tried. The row stays open meanwhile.
        Refuse(Markers.HasMarkerStartIn(row.FrameStart, row.FrameEnd) ? "SubErr6" : "SubErr9");
        return false;
    }
    TextPanelVisible = false;
    // Read now, because AfterPost resets OpenKind.
    const bool edited = OpenKind == TOpenRowState::Edit;
    // Without this reset the next new subtitle would be treated as an edit of an old one by the
    // mark rules and by Controls.
    if (StoredStart != -1) {
        StoredStart = -1;
        SubtitleEditing = false;
        GridEnabled = true;
    }
    // Must follow the HasRowIn test above, which would otherwise find the subtitle's own frames.
    Markers.AddMarker(MarkerSubtitle, row.FrameStart, row.FrameEnd);
    Cursor = InsertRow(row);
    if (Log) {
        // An edited row is logged with its position, a new one with the new row count: a fifth
        // subtitle that lands second is logged as 5.
        const std::string number = std::to_string(edited ? Cursor + 1 : RowCount());
        Log->WriteLog(LogLine(MsgFormat(edited ? "SUB2" : "SUB1", number), row));
    }
    AfterPost();
    SaveState = SubtitlesChanged;
    Changed();
    return true;
}

void TSubTitleTable::CancelChanges()
{
    const bool wasEdit = OpenKind == TOpenRowState::Edit && Open;
    if (StoredStart != -1 || wasEdit) {
        StoredStart = -1;
        SubtitleEditing = false;
        GridEnabled = true;
        if (wasEdit) {
            // Edit gave up the marker rows along with the table row, so both are put back.
            // AfterPost runs last because it closes the open row.
            Markers.AddMarker(MarkerSubtitle, Original.FrameStart, Original.FrameEnd);
            Cursor = InsertRow(Original);
        }
    }
    AfterPost();
}

bool TSubTitleTable::Edit()
{
    if (Table.empty() || Open)
        return false;
    // A copy, since RemoveCursorRow erases the element it comes from.
    const TSubTitleRow row = Table[static_cast<size_t>(Cursor)];
    SubtitleEditing = true;
    GridEnabled = false;
    // The pending marks follow the user's changes, while the stored pair keeps the original range
    // for the limits and for undoing a refused mark.
    Markers.PendingStart = StoredStart = row.FrameStart;
    Markers.PendingEnd = StoredEnd = row.FrameEnd;
    Markers.PendingStartText = row.TimeCodeStart;
    Markers.PendingEndText = row.TimeCodeEnd;
    // Editing takes the subtitle out (with its log line), so its frames are free to move in.
    RemoveCursorRow();
    Original = row;
    Open = row;
    OpenKind = TOpenRowState::Edit;
    return true;
}

void TSubTitleTable::RemoveCursorRow()
{
    // The table must not be empty; Edit and Delete check this. The copy keeps the row usable after
    // the erase, and the log number is the position before it.
    const TSubTitleRow row = Table[static_cast<size_t>(Cursor)];
    Markers.ClearRange(row.FrameStart, row.FrameEnd);
    if (Log)
        Log->WriteLog(LogLine(MsgFormat("SUB3", std::to_string(Cursor + 1)), row));
    Table.erase(Table.begin() + Cursor);
    // After the last of three rows is removed the cursor moves from 2 to 1. The inner max keeps
    // the upper limit at 0 when no row is left.
    Cursor = std::clamp(Cursor, 0, std::max(RowCount() - 1, 0));
    // An empty table has nothing to write to a subtitle file, so it counts as saved.
    SaveState = Table.empty() ? SubtitlesSaved : SubtitlesChanged;
}

bool TSubTitleTable::Delete()
{
    if (Table.empty() || Open)
        return false;
    RemoveCursorRow();
    Changed();
    return true;
}

std::string TSubTitleTable::UnsavedWarningKey() const
{
    switch (SaveState) {
    case SubtitlesChanged: return "WarnUser4";
    case SubtitlesLanguage1Saved: return "WarnUser5";
    case SubtitlesLanguage2Saved: return "WarnUser6";
    default: return {};
    }
}

void TSubTitleTable::LanguageSaved(int language)
{
    // From state 1, saving language 1 gives 2 and then language 2 gives 5. Saving the same
    // language twice, or saving in state 0, changes nothing.
    if (language == 1) {
        if (SaveState == SubtitlesChanged)
            SaveState = SubtitlesLanguage1Saved;
        else if (SaveState == SubtitlesLanguage2Saved)
            SaveState = SubtitlesBothSaved;
    } else if (language == 2) {
        if (SaveState == SubtitlesChanged)
            SaveState = SubtitlesLanguage2Saved;
        else if (SaveState == SubtitlesLanguage1Saved)
            SaveState = SubtitlesBothSaved;
    }
}

int TSubTitleTable::RestoreRows(const std::vector<TSubTitleRow>& rows)
{
    std::vector<TSubTitleRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.FrameStart < b.FrameStart; });
    int left = 0;
    for (const auto& r : sorted) {
        // The marker table already holds the rows added earlier in this loop, so of two
        // overlapping rows the earlier start wins: 10-30 is kept and 20-40 is counted as left out.
        if (r.FrameStart < 0 || r.FrameEnd <= r.FrameStart || Markers.HasRowIn(r.FrameStart, r.FrameEnd)) {
            ++left;
            continue;
        }
        Markers.AddMarker(MarkerSubtitle, r.FrameStart, r.FrameEnd);
        InsertRow(r);
    }
    Cursor = 0;
    SaveState = SubtitlesSaved;
    return left;
}

bool TSubTitleTable::ConfirmReplaceBySubtitleFile()
{
    // The open row counts too: when the only subtitle is being edited, Table is empty although
    // there is something to lose. Without a prompt the rows are removed unasked.
    if (Table.empty() && !Open)
        return true;
    if (Prompt && !Prompt->Confirm(Msg("SubErr10")))
        return false;
    RemoveAll();
    return true;
}

TSubtitleImport TSubTitleTable::ImportSubtitleFile(const std::string& fileName, const std::string& companion2)
{
    TSubtitleImport result;
    std::vector<TSrtEntry> chosen, companion;
    // Used only before the first row is added, so a refusal leaves table and markers as they were.
    // Notes gathered so far are still returned.
    auto refuse = [&](const std::string& message) {
        result.Error = message;
        if (Prompt)
            Prompt->Error(message);
        return result;
    };
    std::string error;
    // A doubtful reading of the bytes is said in the log as soon as the file is read.
    auto read = [&](const std::string& name, std::vector<TSrtEntry>& entries) {
        std::string note;
        const bool ok = ReadSrtFile(name, entries, error, &note);
        if (!note.empty()) {
            result.Notes.push_back(note);
            if (Log)
                Log->WriteLog(note);
        }
        return ok;
    };
    if (!read(fileName, chosen))
        return refuse(error + "\n" + fileName);
    const std::string companionName = companion2.empty() ? CompanionSrtName(fileName) : companion2;
    std::error_code ec;
    // A companion named by the caller is read without an existence test, so a missing one is not
    // passed over silently. The derived name is used only if the file exists; ec keeps that test
    // from throwing.
    if (!companionName.empty() && (!companion2.empty() || std::filesystem::is_regular_file(companionName, ec))) {
        if (!read(companionName, companion))
            return refuse(error + "\n" + companionName);
        result.Companion = companionName;
    }
    // Turn every entry into frames before anything is added, so a bad entry adds nothing.
    struct TPlaced {
        TSubTitleRow Row;
        int Entry;
    };
    std::vector<TPlaced> placed;
    const double fps = Rates.FrameRate;
    // Pair by time line: a language left out of one file for an empty text does not shift the
    // pairs after it, and an entry only the companion holds keeps its text in language 2.
    std::vector<int> partner = PairByTimeLine(chosen, companion);
    std::vector<bool> paired(companion.size(), false);
    for (int m : partner)
        if (m >= 0)
            paired[static_cast<size_t>(m)] = true;
    // entries, partner and numbers run in parallel: first the chosen file's entries, then the
    // companion's unpaired ones. Whatever is appended to one must be appended to all three.
    std::vector<TSrtEntry> entries = chosen;
    std::vector<int> numbers;
    for (size_t k = 0; k < chosen.size(); ++k)
        numbers.push_back(static_cast<int>(k + 1));
    for (size_t m = 0; m < companion.size(); ++m) {
        if (paired[m])
            continue;
        TSrtEntry only = companion[m];
        // The companion's text belongs to language 2 and arrives through partner, so the copy must
        // not carry it into language 1.
        only.Text.clear();
        entries.push_back(only);
        partner.push_back(static_cast<int>(m));
        // Negative marks a companion entry. Counting from 1 keeps its first entry (-1) distinct
        // from the chosen file's first (1).
        numbers.push_back(-static_cast<int>(m + 1));
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        const TSrtEntry& e = entries[k];
        const bool fromCompanion = numbers[k] < 0;
        TSubTitleRow row;
        row.FrameStart = static_cast<int32_t>(TimeCodeToFrames(ParseTimeCode(e.Start), fps));
        row.FrameEnd = static_cast<int32_t>(TimeCodeToFrames(ParseTimeCode(e.End), fps));
        // Times that differ by less than a frame can fall on the same frame, so this also refuses
        // very short entries. The message names the time line, which follows the number line held
        // in e.Line.
        if (row.FrameEnd <= row.FrameStart)
            return refuse(Msg("SubErr11") + "\n" + MsgFormat("SrtErr4", std::to_string(e.Line + 1)) + "\n" +
                          (fromCompanion ? companionName : fileName));
        row.TimeCodeStart = SrtDisplayTime(e.Start, Rates.StreamFrameRate);
        row.TimeCodeEnd = SrtDisplayTime(e.End, Rates.StreamFrameRate);
        row.TextLanguage1 = e.Text;
        if (partner[k] >= 0)
            row.TextLanguage2 = companion[static_cast<size_t>(partner[k])].Text;
        placed.push_back({row, numbers[k]});
    }
    // A companion entry that matches no time line but overlaps an entry of the chosen file is a
    // differently timed version of it: it gives no text rather than a collision.
    const size_t chosenCount = chosen.size();
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (size_t k = 0; k < chosenCount; ++k)
        ranges.emplace_back(placed[k].Row.FrameStart, placed[k].Row.FrameEnd);
    const TRangeSet chosenRanges(ranges);
    std::vector<TPlaced> kept(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(chosenCount));
    // With 100-150 in the chosen file, an unpaired companion entry at 101-149 is dropped without
    // being counted as skipped, while one at 200-240 stays as a row with language 2 only.
    for (size_t k = chosenCount; k < placed.size(); ++k)
        if (!chosenRanges.Overlaps(placed[k].Row.FrameStart, placed[k].Row.FrameEnd))
            kept.push_back(placed[k]);
    placed.swap(kept);
    for (const auto& p : placed) {
        const TSubTitleRow& row = p.Row;
        // A LastFrame of 0 switches the limit off. An entry ending exactly on LastFrame is
        // accepted.
        if (LastFrame > 0 && row.FrameEnd > LastFrame) {
            result.OutsideEntries.push_back(p.Entry);
            continue;
        }
        // A marker beginning inside the entry, or one the entry reaches into: both would overlap.
        if (Markers.HasMarkerStartIn(row.FrameStart, row.FrameEnd) || Markers.HasRowIn(row.FrameStart, row.FrameEnd)) {
            ++result.Skipped;
            result.SkippedEntries.push_back(p.Entry);
            continue;
        }
        // The frames are claimed before the next entry is tested, so entries of one file that
        // overlap each other are caught as well: the later one in the file is skipped.
        Markers.AddMarker(MarkerSubtitle, row.FrameStart, row.FrameEnd);
        InsertRow(row);
        ++result.Added;
        if (Log)
            Log->WriteLog(LogLine(MsgFormat("SUB1", std::to_string(RowCount())), row));
    }
    Cursor = 0;
    SaveState = SubtitlesSaved;
    Changed();
    if (result.Skipped > 0 && Prompt)
        Prompt->Information(MsgFormat("SubErr12", std::to_string(result.Skipped)));
    if (!result.OutsideEntries.empty() && Prompt)
        Prompt->Information(MsgFormat("SrtErr5", std::to_string(result.OutsideEntries.size())));
    result.Ok = true;
    return result;
}

bool TSubTitleTable::SaveSubtitleFile(int language, const std::string& fileName)
{
    std::filesystem::path name(fileName);
    name.replace_extension(".srt");
    // SavedRows supplies a subtitle under edit in its original form, so unsaved changes do not
    // reach the file.
    const std::string text = SrtText(SavedRows(), language, Rates.FrameRate);
    if (!text.empty())
        WriteWholeFile(name.string(), text);
    // Runs even when the language has no text, so that an empty language does not keep the save
    // state open. If the write throws, the state stays as it was.
    LanguageSaved(language);
    return !text.empty();
}

TSubtitleOverlay TSubTitleTable::Overlay(int64_t frame) const
{
    TSubtitleOverlay o;
    o.Colour = SubtitleColour;
    // The lookup needs all marker rows, so a narrower view is widened for it and then put back.
    // Although this method is const, it briefly changes the shared marker table.
    const TFrameControlView view = Markers.View();
    if (view != TFrameControlView::AllRows)
        Markers.SetView(TFrameControlView::AllRows);
    const auto row = Markers.RowAt(frame);
    if (view != TFrameControlView::AllRows)
        Markers.SetView(view);
    if (!row || row->Flag != MarkerSubtitle)
        return o;
    auto it = std::lower_bound(Table.begin(), Table.end(), row->FrameStart,
                               [](const TSubTitleRow& r, int32_t f) { return r.FrameStart < f; });
    // The marker's first frame is the key into the table. When no row starts there, the overlay is
    // returned empty with Update still true, which clears the picture.
    if (it == Table.end() || it->FrameStart != row->FrameStart)
        return o;
    o.Number = static_cast<int>(it - Table.begin()) + 1;
    // Number is already set, so the caller learns which subtitle the frame lies in even when the
    // shown text is to be left alone.
    if (!ShowDuringPlayback && Playing) {
        o.Update = false;
        return o;
    }
    o.Text = SecondLanguage ? it->TextLanguage2 : it->TextLanguage1;
    return o;
}

TSubtitleControls TSubTitleTable::Controls() const
{
    TSubtitleControls c;
    const int64_t frame = Current();
    const bool open = Open.has_value();
    c.SaveEnabled = c.CancelEnabled = open;
    c.EditEnabled = !open && !Table.empty();
    c.DeleteEnabled = !open && !Table.empty();
    c.AddEditTextEnabled = open && !AwaitingEnd;
    c.GridEnabled = GridEnabled && !SubtitleEditing;
    c.TextPanelVisible = TextPanelVisible;
    // Offered while either language is still to be written, so that after language 1 the
    // other can be saved too.
    c.SaveSubtitlesEnabled = SaveState == SubtitlesChanged || SaveState == SubtitlesLanguage1Saved ||
                             SaveState == SubtitlesLanguage2Saved;
    // On a frame held by a marker, marking is offered only while an existing subtitle is being
    // edited. On a free frame, text editing allows both marks, a waiting row only the end, and
    // otherwise only a start is possible.
    if (Markers.HasRowIn(frame, frame)) {
        c.StartEnabled = c.EndEnabled = StoredStart != -1;
    } else if (SubtitleEditing) {
        c.StartEnabled = c.EndEnabled = true;
    } else if (AwaitingEnd) {
        c.EndEnabled = true;
    } else {
        c.StartEnabled = true;
    }
    // Applied last so that it overrides the cases above: no start is offered on frame 0, even
    // during an edit.
    if (frame == 0)
        c.StartEnabled = false;
    return c;
}

} // namespace fw
