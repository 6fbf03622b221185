// chapters: chapter points placed on a video as the editor places them (the automatic first
// chapter, automatic chapters, a chapter-list import, chapters added at frames), listed, and saved
// as a chapter list with chapter pictures or as dvdauthor's chapter times.

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/MarkerOutput.h"
#include "cli/VideoInput.h"
#include "core/ParseInteger.h"
#include "pictures/ImageResize.h"

namespace fw::cli {
namespace {

// Accepts a number from lo to hi, both included. On failure value keeps what the caller put there.
bool ParseCount(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    const std::optional<int64_t> v = ParseInteger(text, lo, hi, CDecimalForms);
    if (v)
        value = *v;
    return v.has_value();
}

// Why a chapter cannot be added by hand at frame.
std::string RefusalReason(const TEditorSession& s, int64_t frame)
{
    // Called once the session has refused the frame; it decides nothing itself but looks for the
    // cause. The tests run in order and the first that holds is reported, so a last frame that is
    // also no I-frame is called the last frame.
    const TFrameIndexRow* row = s.FrameIndexTable().Find(frame);
    const TChapterTable& chapters = s.ChapterTable();
    // Has to come before the tests below, which read through row.
    if (!row)
        return "not a frame of the video";
    if (frame >= s.LastFrame())
        return "the last frame";
    if (row->FrameType != TFrameType::I)
        return "not an I-frame";
    if (!row->VOBUStart)
        return "the I-frame does not begin a VOBU";
    if (chapters.RowOfFrame(frame))
        return "a chapter point already";
    if (chapters.RowCount() >= TChapterTable::MaxChapters)
        return "100 chapters exist";
    // A negative AudioLastFrame sets no limit.
    if (chapters.AudioLastFrame >= 0 && frame > chapters.AudioLastFrame)
        return "after the end of the audio";
    return "taken by another marker";
}

// dvdauthor's time form h:mm:ss.mmm of a frame offset.
std::string DvdauthorTime(int64_t frames, double fps)
{
    // The offset is rounded once, to whole milliseconds: 45 frames at 25 frames a second are 45 *
    // 1000 / 25 = 1800 ms, printed as 0:00:01.800.
    const TTimeCode t = MillisecondsToTimeCode(Round(static_cast<double>(frames) * 1000.0 / fps));
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", t.Hours, t.Minutes, t.Seconds, t.Fraction);
    return text;
}

// Checks all arguments and the list's name before the video is opened. Chapters are then placed in
// a fixed order (automatic, imported, added at frames), the list is saved if -o was given, and the
// outcome is printed as JSON or text.
int RunChapters(const std::vector<std::string>& args)
{
    TParsedArgs a;
    std::string error;
    if (!ParseArgs(args, {"--json", "--pictures", "--dvdauthor", "-y", "--overwrite", "--last-iframe"},
                   {"--auto", "--at", "--import", "-o", "--size"}, a, error))
        return Fail(error);
    if (a.Positional.size() != 1)
        return Fail("usage: framewright-cli chapters VIDEO [--auto N] [--at FRAME]... [--import LIST.txt] "
                    "[-o LIST.txt] [--pictures] [--size full|half|quarter|eighth] [--dvdauthor] [--json] [-y]");
    const std::string& name = a.Positional[0];
    // -1 stands for no --auto; 0 is a count of its own and still reaches AddAutoChapters.
    int64_t autoCount = -1;
    if (a.Has("--auto") && !ParseCount(a.Value("--auto"), 0, 99, autoCount))
        return Fail("--auto needs a number from 0 to 99: " + a.Value("--auto"));
    // --at may be repeated. The frames are parsed here, ahead of opening the video, so a malformed
    // number ends the run early; whether a frame can take a chapter is found out later.
    std::vector<int64_t> at;
    for (const auto& text : a.Values("--at")) {
        int64_t f = 0;
        if (!ParseCount(text, 0, 0x7FFFFFFF, f))
            return Fail("Not a frame number: " + text);
        at.push_back(f);
    }
    const bool pictures = a.Has("--pictures");
    const std::string list = a.Value("-o");
    if (pictures && list.empty())
        return Fail("--pictures needs -o LIST.txt: the pictures are saved beside the list");
    const std::vector<std::string> sizes{"full", "half", "quarter", "eighth"};
    // The index in sizes becomes ChapterImageSize: full is 0, half 1, quarter 2, eighth 3. It
    // stays -1 for an unknown word, while a missing --size counts as full.
    int sizeOption = -1;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == a.Value("--size", "full"))
            sizeOption = static_cast<int>(i);
    if (sizeOption < 0)
        return Fail("Unknown size " + a.Value("--size") + " (full, half, quarter or eighth)");
    const bool overwrite = a.Has("-y") || a.Has("--overwrite");
    // The list never replaces the video, its index or the list it imports.
    TRunFiles files{{name, VideoIndexFileName(name), a.Value("--import")}, {}};
    if (!list.empty())
        files.Outputs.push_back(list);
    // The first of two checks. The names of the pictures depend on the number of chapters, so they
    // are checked later, when that is known.
    if (CheckOutputs(files, overwrite))
        return 1;

    TSessionServices services = CommandServices();
    // Every chapter, the opening ones too, takes its picture as it is placed.
    services.PicturesOnDemand = !pictures;
    TEditorSession session(services);
    TMarkerOptions options = session.MarkerOptions();
    options.Chapters.ChapterPointOnLastIFrame = a.Has("--last-iframe");
    options.Chapters.SaveChapterImages = pictures;
    options.ChapterImageSize = sizeOption;
    // Set before the video is opened, so that chapters placed during opening already follow these
    // options.
    session.SetMarkerOptions(options);
    if (int rc = pictures ? OpenDisplayedInSession(session, name) : OpenInSession(session, name))
        return rc;
    const TChapterTable& chapters = session.ChapterTable();
    // Collects what --auto and --at could not place. These refusals are reported at the end and do
    // not stop the run, whereas a failed --import does.
    std::vector<std::string> refused;
    // Comes before the import and the added frames, because automatic chapters need the table to
    // hold just the automatic first chapter.
    if (autoCount >= 0) {
        if (!chapters.AutoChaptersAvailable())
            refused.push_back("--auto: automatic chapters are only placed over the automatic first chapter");
        else if (autoCount > chapters.AutoChapterLimit())
            refused.push_back("--auto: at most " + std::to_string(chapters.AutoChapterLimit()) + " here");
        else
            session.AddAutoChapters(static_cast<int>(autoCount));
    }
    if (a.Has("--import")) {
        const TCommandResult r = session.ImportChapterList(a.Value("--import"));
        if (!r.Ok)
            return Fail(r.Message.empty() ? "No chapters imported from " + a.Value("--import") : r.Message);
    }
    // AddChapter works at the timeline position, so the move must succeed first. The chain stops
    // at the first failure; otherwise a frame out of range would put a chapter where the previous
    // one left the timeline.
    for (int64_t f : at) {
        // The timeline stops at the last frame; a frame beyond it is not moved to.
        const bool added = f < session.FrameCount() && session.SetTimelinePosition(f).Ok && session.AddChapter().Ok;
        // The reason is looked up at once, while the table is as it was at the refusal. If frame
        // 300 is given twice and the first was added, a refusal of the second reads "a chapter
        // point already".
        if (!added)
            refused.push_back("--at " + std::to_string(f) + ": " + RefusalReason(session, f));
    }

    TChapterListSaved saved;
    if (!list.empty()) {
        if (chapters.RowCount() < 2)
            return Fail("No chapter list written: there is no chapter after the first");
        if (pictures) {
            // These names serve the overwrite check and have to agree with those the session
            // writes. They join the list's folder and the video's stem: for out/list.txt and
            // film.m2v, chapter 1 is out/film_01.jpg and chapter 100 is out/film_100.jpg.
            std::vector<std::string> names;
            const std::string base =
                (std::filesystem::path(list).parent_path() / std::filesystem::path(name).stem()).string();
            for (int k = 1; k <= chapters.RowCount(); ++k) {
                char number[16];
                std::snprintf(number, sizeof number, "_%2.2d.jpg", k);
                names.push_back(base + number);
            }
            files.Outputs.insert(files.Outputs.end(), names.begin(), names.end());
            // Done before SaveChapterList, so a picture that may not be replaced stops the run
            // before the list is written.
            if (CheckOutputs(files, overwrite))
                return 1;
        }
        const TCommandResult r = session.SaveChapterList(list);
        if (!r.Ok)
            return Fail(r.Message.empty() ? "No chapter list written to " + list : r.Message);
        // Stays at its default without -o; the output below reads it in the branches for a written
        // list.
        saved = session.LastChapterList();
    }
    const std::vector<int64_t> frames = chapters.Frames();
    std::string dvdauthor;
    // Times are counted from the first chapter, not from frame 0: frames 10, 260 and 510 at 25
    // frames a second give 0:00:00.000,0:00:10.000,0:00:20.000. With no chapters the loop does not
    // run, so front() is not called on an empty vector.
    for (size_t k = 0; k < frames.size(); ++k)
        dvdauthor += (k ? "," : "") + DvdauthorTime(frames[k] - frames.front(), session.Rates().FrameRate);

    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("frameRate", session.Rates().FrameRate).BeginArray("chapters");
        // Chapter numbers start at 1, as in the text output and the picture names.
        for (size_t k = 0; k < chapters.Rows().size(); ++k) {
            const TChapterRow& r = chapters.Rows()[k];
            j.BeginObject()
                .Value("number", static_cast<int64_t>(k + 1))
                .Value("frame", static_cast<int64_t>(r.Frame))
                .Value("timeCode", r.TimeCode)
                .EndObject();
        }
        j.EndArray().BeginArray("refused");
        for (const auto& r : refused)
            j.Value(nullptr, r);
        j.EndArray();
        // "list", "shift" and "pictures" appear only with -o, and "dvdauthor" only with its flag,
        // so a reader of the JSON must allow for their absence.
        if (!list.empty()) {
            j.Value("list", list).Value("shift", static_cast<int64_t>(saved.Shift)).BeginArray("pictures");
            for (const auto& p : saved.Pictures)
                j.Value(nullptr, p);
            j.EndArray();
        }
        if (a.Has("--dvdauthor"))
            j.Value("dvdauthor", dvdauthor);
        j.EndObject();
        std::cout << j.Text() << '\n';
    } else {
        for (size_t k = 0; k < chapters.Rows().size(); ++k) {
            const TChapterRow& r = chapters.Rows()[k];
            std::cout << k + 1 << ' ' << r.Frame << ' ' << r.TimeCode << '\n';
        }
        for (const auto& r : refused)
            std::cout << "Refused " << r << '\n';
        if (!list.empty()) {
            std::cout << "Chapter list saved as " << list;
            if (!saved.Pictures.empty())
                std::cout << " with " << saved.Pictures.size() << " pictures";
            std::cout << '\n';
            if (!saved.ShiftMessage.empty())
                std::cout << saved.ShiftMessage << '\n';
        }
        // Printed last, on a line of its own, so it can be picked out from the end of the text
        // output.
        if (a.Has("--dvdauthor"))
            std::cout << dvdauthor << '\n';
    }
    // Refused chapters do not change the status: a script has to look at the refusals themselves.
    return 0;
}

// The static object's constructor puts the command in the list that Commands() returns, before
// main runs.
const TCliRegistrar RegisterChapters(
    {"chapters", "chapters VIDEO [--auto N] [--at FRAME]... [--import LIST.txt] [-o LIST.txt] [--pictures] [--dvdauthor]",
     RunChapters});

} // namespace
} // namespace fw::cli
