/*
 * Keeps the chapters of a video as rows sorted by frame, with Cursor as the current row, and adds,
 * spreads, imports, saves, deletes and steps through them. New rows go through AddChapterRow,
 * which also captures the picture, writes the log and adds a matching row to Markers. The display
 * is reached through optional hooks in Display; without one, a step is skipped or a plain fallback
 * used. The row searches are binary, so the table must stay sorted. Importing holds back the
 * follow-up work while a list of frames is placed.
 */
#include "markers/ChapterTable.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "core/ParseInteger.h"
#include "markers/TextFile.h"

namespace fw {

namespace {

// A chapter-list line as a frame number; text that is not a whole decimal number gives 0.
int64_t LineNumber(const std::string& line)
{
    size_t b = 0, e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t'))
        ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r'))
        --e;
    if (b == e)
        return 0;
    // The sign does not count towards the ten digits allowed. " +120" followed by a carriage
    // return is trimmed to "+120", has three digits and gives 120; eleven digits give 0.
    const size_t digits = line[b] == '-' || line[b] == '+' ? b + 1 : b;
    if (e - digits > 10)
        return 0;
    return ParseInteger(std::string_view(line).substr(b, e - b), TIntegerForms{.PlusSign = true}).value_or(0);
}

} // namespace

TChapterTable::TChapterTable(TLog* log, TFrameControl& markers, const TFrameRateState& rates,
                             const TFrameIndexTable& index)
    : Log(log), Markers(markers), Rates(rates), Index(index)
{
}

// number counts from 1, Cursor from 0, and a number out of range goes to the nearest row. With
// three rows, 0 selects the first and 9 the third.
void TChapterTable::Select(int number)
{
    if (!Table.empty())
        Cursor = std::clamp(number, 1, RowCount()) - 1;
}

std::optional<int> TChapterTable::RowOfFrame(int64_t frame) const
{
    // Finds the first row not before frame. That row may lie after it, so its frame is compared
    // once more.
    auto it = std::lower_bound(Table.begin(), Table.end(), frame,
                               [](const TChapterRow& r, int64_t f) { return r.Frame < f; });
    if (it == Table.end() || it->Frame != frame)
        return std::nullopt;
    return static_cast<int>(it - Table.begin());
}

std::vector<int64_t> TChapterTable::Frames() const
{
    std::vector<int64_t> frames;
    for (const auto& r : Table)
        frames.push_back(r.Frame);
    return frames;
}

void TChapterTable::Clear()
{
    // Resets this table only; marker rows that the chapters added to Markers are not touched.
    Table.clear();
    Cursor = 0;
    Modified = 0;
    GridRed = false;
}

void TChapterTable::RestoreState(const TState& state)
{
    Table = state.Rows;
    // The saved cursor is clamped so that it always points at a row, or is 0 for an empty table.
    Cursor = Table.empty() ? 0 : std::clamp(state.Cursor, 0, static_cast<int>(Table.size()) - 1);
    Modified = state.Modified;
    GridRed = state.GridRed;
}

int64_t TChapterTable::Current() const
{
    // Without a display hook, the frame last passed to GoTo counts as the current one.
    return Display.CurrentFrame ? Display.CurrentFrame() : Position;
}

void TChapterTable::GoTo(int64_t frame)
{
    Position = frame;
    if (Display.GoToFrame)
        Display.GoToFrame(frame);
}

void TChapterTable::Show(int64_t frame)
{
    if (Display.ShowFrame)
        Display.ShowFrame(frame);
}

int64_t TChapterTable::Nearest(int64_t frame) const
{
    return Display.NearestIFrame ? Display.NearestIFrame(frame) : frame;
}

bool TChapterTable::HasMarkerAt(int64_t frame) const
{
    // Any marker row, whatever view the marker table was left in.
    TFrameControl& markers = Markers;
    // RowAt is asked with all rows in view, and the earlier view is put back afterwards so that
    // the caller sees no change. Markers is a reference, which is why a const method can switch
    // its view.
    const TFrameControlView view = markers.View();
    if (view != TFrameControlView::AllRows)
        markers.SetView(TFrameControlView::AllRows);
    const bool found = markers.RowAt(frame).has_value();
    if (view != TFrameControlView::AllRows)
        markers.SetView(view);
    return found;
}

void TChapterTable::Changed()
{
    if (ProjectChanged)
        ProjectChanged();
}

void TChapterTable::AddChapterRow(int64_t frame)
{
    TChapterRow row;
    row.Frame = static_cast<int32_t>(frame);
    row.TimeCode = Rates.FormatFrame(frame);
    // The hook takes no frame number: it captures what the display shows. Callers adding a frame
    // that is not on display have to call Show first.
    row.Bitmap = Display.CapturePicture ? Display.CapturePicture() : nullptr;
    auto it = std::lower_bound(Table.begin(), Table.end(), row.Frame,
                               [](const TChapterRow& r, int32_t f) { return r.Frame < f; });
    // Inserting at the lower bound keeps the rows sorted. insert returns the new row's place,
    // which becomes the cursor.
    it = Table.insert(it, row);
    Cursor = static_cast<int>(it - Table.begin());
    if (Log)
        Log->WriteLog(Msg("CH1") + " " + std::to_string(frame) + " (" + row.TimeCode + ")");
    Markers.AddMarker(MarkerChapter, row.Frame, row.Frame);
    // During an import this is skipped for each row; ImportChapterList reports the change once at
    // the end.
    if (!Importing)
        AfterPost();
}

void TChapterTable::AfterPost()
{
    // A lone chapter does not count as a change that needs saving.
    if (Table.size() > 1)
        Modified = 1;
    Changed();
    const int64_t current = Current();
    Show(current);
    // The frame on display may differ from the one just added. If it has a chapter row, the cursor
    // moves there; otherwise it stays on the new row.
    FollowFrame(current);
}

void TChapterTable::MakeOpeningChapters(int64_t firstIFrame, int64_t lastIFrame, int openGopCount)
{
    // The last I-frame is handled first so that the display ends on the first one. When both are
    // the same frame, no chapter is made.
    if (firstIFrame != lastIFrame && Options.ChapterPointOnLastIFrame) {
        GoTo(lastIFrame);
        Show(lastIFrame);
        AddChapterRow(lastIFrame);
    }
    GoTo(firstIFrame);
    if (firstIFrame != lastIFrame) {
        Show(firstIFrame);
        AddChapterRow(firstIFrame);
        Cursor = 0;
    }
    // Adding the rows can set the modified marks, so they are cleared last: the opening chapters
    // are not the user's work.
    Modified = 0;
    Markers.Modified = 0;
    GridRed = firstIFrame != 0 || openGopCount > 0;
}

bool TChapterTable::CanAddChapterAt(int64_t frame) const
{
    // A chapter needs an indexed I-frame that starts a VOBU, lies before LastFrame, has no marker
    // yet and leaves the table within MaxChapters. A negative AudioLastFrame switches the audio
    // test off.
    const TFrameIndexRow* row = Index.Find(frame);
    if (!row || frame >= LastFrame)
        return false;
    if (AudioLastFrame >= 0 && frame > AudioLastFrame)
        return false;
    return row->FrameType == TFrameType::I && row->VOBUStart && !HasMarkerAt(frame) && RowCount() < MaxChapters;
}

bool TChapterTable::AddChapter()
{
    const int64_t frame = Current();
    if (Playing || !CanAddChapterAt(frame))
        return false;
    AddChapterRow(frame);
    return true;
}

bool TChapterTable::AutoChaptersAvailable() const
{
    // True while the table holds just the opening chapter, or that one and another with the last
    // I-frame option on.
    return RowCount() == 1 || (RowCount() == 2 && Options.ChapterPointOnLastIFrame);
}

int TChapterTable::AddAutoChapters(int n)
{
    if (!AutoChaptersAvailable() || n < 0 || n > AutoChapterLimit())
        return 0;
    // n counts the parts, so d = n - 1 chapters are added between them; with n of 0 or 1 there are
    // none.
    const int64_t d = n - 1;
    if (d < 1)
        return 0;
    const TTimeCode length = FramesToTimeCode(Index.RowCount(), Rates.FrameRate);
    const int64_t seconds = length.Hours * 3600 + length.Minutes * 60 + length.Seconds;
    // Example: 15000 frames at 25 per second are 600 seconds. With n = 5, d is 4, and 150 * 25 * 4
    // / 5 gives a step of 3000, so the chapters aim at 3000, 6000, 9000 and 12000. The division by
    // d drops fractions of a second.
    const int64_t step = Round(static_cast<double>(seconds / d) * Trunc(Rates.FrameRate) * static_cast<double>(d) / n);
    int added = 0;
    int64_t p = step;
    // p moves on in the loop header, so a skipped place does not shift the later ones.
    for (int64_t k = 0; k < d; ++k, p += step) {
        const int64_t c = Nearest(p);
        if (HasMarkerAt(c) || !Index.Find(c) || RowOfFrame(c) || RowCount() >= MaxChapters)
            continue;
        Show(c);
        AddChapterRow(c);
        ++added;
    }
    return added;
}

bool TChapterTable::CanDelete() const
{
    // The first chapter cannot be deleted, nor the last row while the option puts a chapter on the
    // last I-frame.
    if (RowCount() < 2 || Playing || Cursor == 0)
        return false;
    return !(Options.ChapterPointOnLastIFrame && Cursor == RowCount() - 1);
}

bool TChapterTable::DeleteChapter()
{
    if (!CanDelete())
        return false;
    const TChapterRow row = Table[static_cast<size_t>(Cursor)];
    Markers.RemoveMarkerRows(row.Frame, row.Frame, row.Frame);
    if (Log)
        Log->WriteLog(Msg("CH2") + " " + std::to_string(row.Frame) + " (" + row.TimeCode + ")");
    Table.erase(Table.begin() + Cursor);
    // The cursor now stands on the row that followed the deleted one, or on the new last row if
    // there was none.
    Cursor = std::min(Cursor, RowCount() - 1);
    Modified = RowCount() > AutomaticRows() ? 1 : 0;
    Changed();
    Markers.ClearPendingMarks();
    return true;
}

int TChapterTable::PlaceChapters(const std::vector<int64_t>& frames)
{
    const int64_t count = Index.RowCount();
    int added = 0;
    // Keeps AddChapterRow from refreshing the display and reporting a change for each frame.
    Importing = true;
    for (const int64_t v : frames) {
        if (RowCount() >= MaxChapters)
            break;
        // 0 is also what LineNumber gives for unreadable text, so such lines are passed over here.
        if (v == 0 || v < 0 || count == 0)
            continue;
        // A frame past the video's end has its nearest I-frame on one side only: the last one.
        int64_t c = Nearest(std::min(v, count - 1));
        bool endOfVideo = false;
        // Walks forward from I-frame to I-frame until one starts a VOBU. It gives up on this entry
        // at a frame that is not indexed or already has a marker.
        for (;;) {
            const TFrameIndexRow* row = Index.Find(c);
            if (!row || HasMarkerAt(c))
                break;
            if (row->VOBUStart) {
                Show(c);
                if (!RowOfFrame(c)) {
                    AddChapterRow(c);
                    ++added;
                }
                break;
            }
            // On to the next I-frame; none means c's group is the last of the video.
            const int64_t next = Index.NextIFrame(c);
            if (next < 0) {
                endOfVideo = true;
                break;
            }
            c = next;
        }
        // Ends the whole run, not just this entry: the remaining frames of the list are not tried.
        if (endOfVideo)
            break;
    }
    Importing = false;
    return added;
}

int TChapterTable::ImportChapterList(const std::string& fileName)
{
    const std::vector<std::string> lines = ReadTextLines(fileName);
    const int64_t remembered = Current();
    // Has to be read before the frames are placed, since it decides below whether the import
    // counts as unsaved work.
    const bool heldMore = RowCount() > 1;
    std::vector<int64_t> frames;
    frames.reserve(lines.size());
    for (const auto& l : lines)
        frames.push_back(LineNumber(l));
    const int added = PlaceChapters(frames);
    // Chapters that came from a list need no saving; added to chapters of one's own they do.
    if (!heldMore)
        Modified = 0;
    else if (added > 0)
        Modified = 1;
    Cursor = 0;
    Changed();
    // Placing chapters moves the display from frame to frame, so the position from before the
    // import is restored.
    GoTo(remembered);
    return added;
}

std::vector<std::string> TChapterTable::ChapterListLines() const
{
    std::vector<std::string> lines;
    if (Table.empty())
        return lines;
    const int32_t first = Table.front().Frame;
    // Frames are written relative to the first chapter, which is itself left out: 12, 512 and 1012
    // give "500" and "1000". A single chapter gives no lines.
    for (size_t k = 1; k < Table.size(); ++k)
        lines.push_back(std::to_string(static_cast<int64_t>(Table[k].Frame) - first));
    return lines;
}

TChapterListSaved TChapterTable::SaveChapterList(const std::string& listName, const std::string& videoName)
{
    TChapterListSaved saved;
    if (Table.empty())
        return saved;
    const std::filesystem::path list(listName);
    // Pictures go into the list's folder but take the video's name: list "out/a.txt" with video
    // "film.mpg" gives "out/film_01.jpg" for the first chapter.
    const std::string base = (list.parent_path() / std::filesystem::path(videoName).stem()).string();
    if (Options.SaveChapterImages) {
        for (size_t k = 0; k < Table.size(); ++k) {
            char number[16];
            std::snprintf(number, sizeof number, "_%2.2d.jpg", static_cast<int>(k + 1));
            const std::string name = base + number;
            // A row without a picture is skipped but keeps its number, so the file numbers always
            // match the chapter rows.
            if (Display.SavePicture && Table[k].Bitmap) {
                Display.SavePicture(Table[k].Bitmap, name);
                saved.Pictures.push_back(name);
            }
        }
    }
    const std::vector<std::string> lines = ChapterListLines();
    if (!lines.empty()) {
        WriteWholeFile(listName, JoinLinesCrLf(lines));
        saved.ListWritten = true;
    }
    Modified = 0;
    // Above 0 when the first chapter is not at frame 0. The list's numbers are then smaller than
    // the real frames by this amount, and the user is told so.
    saved.Shift = Table.front().Frame;
    if (saved.Shift > 0) {
        saved.ShiftMessage = FormatNumbers(Msg("CH3"), {saved.Shift});
        if (Log)
            Log->WriteLog(saved.ShiftMessage);
        if (Prompt)
            Prompt->Information(saved.ShiftMessage);
    }
    return saved;
}

void TChapterTable::SaveChapterPicture(const std::string& fileName)
{
    if (Table.empty() || !Display.SavePicture)
        return;
    const TChapterRow& row = Table[static_cast<size_t>(Cursor)];
    if (row.Bitmap)
        Display.SavePicture(row.Bitmap, fileName);
}

void TChapterTable::GoToPreviousChapter()
{
    if (Table.empty())
        return;
    // From the end of the video the last chapter is the previous one, wherever the cursor stands.
    if (Current() == LastFrame) {
        Cursor = RowCount() - 1;
        GoTo(Table[static_cast<size_t>(Cursor)].Frame);
        return;
    }
    // Before the first chapter there is only the start of the video.
    if (Cursor == 0) {
        GoTo(0);
        return;
    }
    --Cursor;
    GoTo(Table[static_cast<size_t>(Cursor)].Frame);
}

void TChapterTable::GoToNextChapter()
{
    if (Table.empty())
        return;
    // At frame 0 the second chapter is the next one, whatever row the cursor was left on.
    if (Current() == 0 && RowCount() >= 2) {
        Cursor = 1;
        GoTo(Table[1].Frame);
        return;
    }
    // After the last chapter the step goes to the end of the video, and the cursor stays on the
    // last row.
    if (Cursor + 1 >= RowCount()) {
        GoTo(LastFrame);
        return;
    }
    ++Cursor;
    GoTo(Table[static_cast<size_t>(Cursor)].Frame);
}

void TChapterTable::GoToChapterPosition()
{
    if (!Table.empty())
        GoTo(Table[static_cast<size_t>(Cursor)].Frame);
}

bool TChapterTable::GoToChapterAfter()
{
    const int64_t current = Current();
    // Goes by the frame on display, not by the cursor. With chapters at 0, 100 and 200 and the
    // display at 100, upper_bound skips the equal row and finds 200.
    auto it = std::upper_bound(Table.begin(), Table.end(), current,
                               [](int64_t f, const TChapterRow& r) { return f < r.Frame; });
    if (it == Table.end())
        return false;
    Cursor = static_cast<int>(it - Table.begin());
    GoTo(it->Frame);
    return true;
}

bool TChapterTable::GoToChapterBefore()
{
    const int64_t current = Current();
    // The row before the lower bound is the last one strictly earlier: from 100 it is 0, from 150
    // it is 100.
    auto it = std::lower_bound(Table.begin(), Table.end(), current,
                               [](const TChapterRow& r, int64_t f) { return r.Frame < f; });
    if (it == Table.begin())
        return false;
    --it;
    Cursor = static_cast<int>(it - Table.begin());
    GoTo(it->Frame);
    return true;
}

void TChapterTable::FollowFrame(int64_t frame)
{
    // On a frame without a chapter the cursor stays where it was.
    if (const auto row = RowOfFrame(frame))
        Cursor = *row;
}

TChapterControls TChapterTable::Controls() const
{
    TChapterControls c;
    const int64_t current = Current();
    // The same tests as in AddChapter, so the button is enabled exactly when the command would
    // work.
    c.AddEnabled = !Playing && CanAddChapterAt(current);
    c.PreviousEnabled = Selected() > 1;
    c.NextEnabled = Selected() < RowCount();
    c.GoToEnabled = !Table.empty() && Table[static_cast<size_t>(Cursor)].Frame != current;
    c.DeleteEnabled = CanDelete();
    c.AutoEnabled = AutoChaptersAvailable();
    c.ImportEnabled = !Index.Empty() && RowCount() <= 99 && !Playing;
    c.SaveListEnabled = RowCount() >= 2 && !Playing;
    c.SavePictureEnabled = !Table.empty() && !Playing;
    c.GridRed = GridRed;
    return c;
}

} // namespace fw
