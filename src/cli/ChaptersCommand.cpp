// chapters: chapter points placed on a video as the editor places them (the automatic first
// chapter, automatic chapters, a chapter-list import, chapters added at frames), listed, and saved
// as a chapter list with chapter pictures or as dvdauthor's chapter times.

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/MarkerVideo.h"
#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/MarkerOutput.h"
#include "pictures/ImageResize.h"

namespace fw::cli {
namespace {

bool ParseCount(const std::string& text, int64_t lo, int64_t hi, int64_t& value)
{
    try {
        size_t used = 0;
        value = std::stoll(text, &used);
        return used == text.size() && value >= lo && value <= hi;
    } catch (...) {
        return false;
    }
}

// Why a chapter cannot be added by hand at frame.
std::string RefusalReason(const TMarkerVideo& v, int64_t frame)
{
    const TFrameIndexRow* row = v.Index.Find(frame);
    if (!row)
        return "not a frame of the video";
    if (frame >= v.Chapters.LastFrame)
        return "the last frame";
    if (row->FrameType != 1)
        return "not an I-frame";
    if (!row->VOBUStart)
        return "the I-frame does not begin a VOBU";
    if (v.Chapters.RowOfFrame(frame))
        return "a chapter point already";
    if (v.Chapters.RowCount() >= TChapterTable::MaxChapters)
        return "100 chapters exist";
    return "taken by another marker";
}

// dvdauthor's time form h:mm:ss.mmm of a frame offset.
std::string DvdauthorTime(int64_t frames, double fps)
{
    const TTimeCode t = MillisecondsToTimeCode(Round(static_cast<double>(frames) * 1000.0 / fps));
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", t.Hours, t.Minutes, t.Seconds, t.Fraction);
    return text;
}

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
    int64_t autoCount = -1;
    if (a.Has("--auto") && !ParseCount(a.Value("--auto"), 0, 99, autoCount))
        return Fail("--auto needs a number from 0 to 99: " + a.Value("--auto"));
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
    int sizeOption = -1;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == a.Value("--size", "full"))
            sizeOption = static_cast<int>(i);
    if (sizeOption < 0)
        return Fail("Unknown size " + a.Value("--size") + " (full, half, quarter or eighth)");
    const bool overwrite = a.Has("-y") || a.Has("--overwrite");
    if (!list.empty() && CheckNewOutputs({list}, overwrite))
        return 1;

    TMarkerVideo v;
    if (v.Open(name, pictures, a.Has("--last-iframe"), sizeOption, FilterByName("Lanczos3")) != 0)
        return Fail(v.Error);
    std::vector<std::string> refused;
    if (autoCount >= 0) {
        if (!v.Chapters.AutoChaptersAvailable())
            refused.push_back("--auto: automatic chapters are only placed over the automatic first chapter");
        else if (autoCount > v.Chapters.AutoChapterLimit())
            refused.push_back("--auto: at most " + std::to_string(v.Chapters.AutoChapterLimit()) + " here");
        else
            v.Chapters.AddAutoChapters(static_cast<int>(autoCount));
    }
    if (a.Has("--import"))
        v.Chapters.ImportChapterList(a.Value("--import"));
    for (int64_t f : at) {
        v.Position = f;
        if (v.Chapters.Display.GoToFrame)
            v.Chapters.Display.GoToFrame(f);
        if (!v.Chapters.AddChapter())
            refused.push_back("--at " + std::to_string(f) + ": " + RefusalReason(v, f));
    }

    TChapterListSaved saved;
    if (!list.empty()) {
        if (v.Chapters.RowCount() < 2)
            return Fail("No chapter list written: there is no chapter after the first");
        v.Chapters.Options.SaveChapterImages = pictures;
        if (pictures) {
            std::vector<std::string> names;
            const std::string base =
                (std::filesystem::path(list).parent_path() / std::filesystem::path(name).stem()).string();
            for (int k = 1; k <= v.Chapters.RowCount(); ++k) {
                char number[16];
                std::snprintf(number, sizeof number, "_%2.2d.jpg", k);
                names.push_back(base + number);
            }
            if (CheckNewOutputs(names, overwrite))
                return 1;
        }
        saved = v.Chapters.SaveChapterList(list, name);
    }
    const std::vector<int64_t> frames = v.Chapters.Frames();
    std::string dvdauthor;
    for (size_t k = 0; k < frames.size(); ++k)
        dvdauthor += (k ? "," : "") + DvdauthorTime(frames[k] - frames.front(), v.Rates.FrameRate);

    if (a.Has("--json")) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("frameRate", v.Rates.FrameRate).BeginArray("chapters");
        for (size_t k = 0; k < v.Chapters.Rows().size(); ++k) {
            const TChapterRow& r = v.Chapters.Rows()[k];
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
        for (size_t k = 0; k < v.Chapters.Rows().size(); ++k) {
            const TChapterRow& r = v.Chapters.Rows()[k];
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
        if (a.Has("--dvdauthor"))
            std::cout << dvdauthor << '\n';
    }
    return 0;
}

const TCliRegistrar RegisterChapters(
    {"chapters", "chapters VIDEO [--auto N] [--at FRAME]... [--import LIST.txt] [-o LIST.txt] [--pictures] [--dvdauthor]",
     RunChapters});

} // namespace
} // namespace fw::cli
