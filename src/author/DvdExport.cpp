/*
 * Turns an authoring job into a DVD-Video folder and, when asked, a disc image by running external
 * tools. AuthorDvd creates a TRun, whose Run goes through Check, Build and Publish in that order.
 * Check writes nothing, Build works under temporary names beside the final ones, and Publish moves
 * the finished results into place, so an existing volume stays untouched until the new one is
 * complete. The public text functions produce the subtitle, font and XML input that Build hands to
 * the tools. Separately, the last functions keep the newest compilation's folder in an INI file.
 */
#include "author/DvdExport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"

namespace fw {

namespace fs = std::filesystem;

namespace {

// Computed from the whole frame count each time, so rounding errors do not add up: 100 frames at
// 25 fps give 4000 ms, 1 frame at 29.97 gives 33. fps must be above 0, which Check ensures for a
// job.
int64_t FrameMs(int64_t frames, double fps)
{
    return static_cast<int64_t>(std::llround(static_cast<double>(frames) * 1000.0 / fps));
}

// SRT puts a comma before the milliseconds: 3723004 gives "01:02:03,004".
std::string SrtTime(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// Control characters count as blank as well. The unsigned type matters: bytes of multi-byte UTF-8
// characters are above 127 and must count as text.
bool BlankText(const std::string& s)
{
    for (unsigned char c : s) {
        if (c > ' ')
            return false;
    }
    return true;
}

// The text's lines without empty ones: a blank line would end the SRT entry.
std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    // CR LF ends a line twice; the second call finds an empty line and drops it.
    auto flush = [&] {
        if (!BlankText(line))
            lines.push_back(line);
        line.clear();
    };
    for (char c : text) {
        if (c == '\r' || c == '\n')
            flush();
        else
            line += c;
    }
    // The last line usually has no line end behind it.
    flush();
    return lines;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the state is tested, so a write error that shows only when the buffer is
    // flushed is reported too.
    out.close();
    return static_cast<bool>(out);
}

// A volume name for the image: ISO 9660 d-characters, at most 32.
std::string VolumeLabel(const std::string& title)
{
    // Letters are upper-cased and each run of other characters becomes one underscore, none at the
    // start: "My Film: Part 2" gives "MY_FILM_PART_2". A title without a usable character falls
    // back to the fixed name.
    std::string label;
    for (unsigned char c : title) {
        if (label.size() >= 32)
            break;
        if (std::isalnum(c) && c < 128)
            label += static_cast<char>(std::toupper(c));
        else if (!label.empty() && label.back() != '_')
            label += '_';
    }
    while (!label.empty() && label.back() == '_')
        label.pop_back();
    return label.empty() ? std::string("DVD_VIDEO") : label;
}

// The absolute form of a name the user gave, without a trailing separator ("vol/" is "vol").
fs::path PlainPath(const std::string& name)
{
    // Callers take filename() and parent_path() from the result; with the trailing separator left
    // on, the first would be empty and the second the folder itself. Symbolic links are not
    // resolved.
    std::error_code ec;
    fs::path p = fs::absolute(name, ec).lexically_normal();
    if (p.filename().empty() && p.has_parent_path())
        p = p.parent_path();
    return p;
}

// dvdauthor takes two-letter ISO 639 codes.
bool LanguageCode(const std::string& code)
{
    // Tests the form only: two lower-case letters pass whether or not such a language exists.
    return code.size() == 2 && std::islower(static_cast<unsigned char>(code[0])) &&
           std::islower(static_cast<unsigned char>(code[1]));
}

// A folder that cannot be read counts as not empty, so Check does not take it for a free target.
bool IsEmptyFolder(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec) && fs::is_empty(p, ec);
}

// One authoring run, used for a single call of Run. It owns a copy of the job, while settings,
// runner, progress, log and cancel flag are borrowed and must outlive it; the last three may be
// null. The steps return false to end the run, and Result carries the reason.
class TRun {
public:
    TRun(TAuthorJob job, const TAuthorSettings& settings, TToolRunner& runner, TProgress* progress, TLog* log,
         const std::atomic<bool>* cancel)
        : Job(std::move(job)), Settings(settings), Runner(runner), Progress(progress), Log(log), Cancel(cancel)
    {
    }

    TAuthorResult Run();

private:
    // Always false, so a step can record its message and end in one return statement.
    bool Fail(const std::string& message)
    {
        Result.Message = message;
        return false;
    }
    // Once a stop has been seen it stays, even if the flag it came from is cleared later.
    bool Cancelled()
    {
        if (StopAsked || (Cancel && Cancel->load()) || (Job.Interrupt && Job.Interrupt->load()))
            StopAsked = true;
        return StopAsked;
    }
    // The bar only moves forward: a tool's own counts may start again within its run (spumux).
    void Step(int64_t position)
    {
        Position = std::max(Position, position);
        // A true answer from StepProgress is the user's wish to stop; the next call of Cancelled
        // reports it.
        if (Progress && Progress->StepProgress(Position))
            StopAsked = true;
    }
    // Runs one tool; false with the result's message set when it does not succeed.
    bool Tool(const std::string& name, std::vector<std::string> args, const std::string& in,
              const std::string& out, int64_t stepBase, int64_t stepSpan);
    bool Check();
    bool Build();
    bool Publish();

    TAuthorJob Job;
    const TAuthorSettings& Settings;
    TToolRunner& Runner;
    TProgress* Progress;
    TLog* Log;
    const std::atomic<bool>* Cancel;
    TAuthorResult Result;
    bool StopAsked = false;
    fs::path Work;           // the work folder beside the target
    fs::path Volume;         // the volume inside it
    fs::path IsoTemp;        // the image beside its final name
    // Set once by Build and given to every tool.
    std::string Environment;
    // The number of tool runs planned; the progress total is 100 for each.
    int64_t Steps = 0;
    // In hundredths of a tool run: 250 is halfway through the third tool.
    int64_t Position = 0;
};

// The tool's own progress is mapped onto the range from stepBase to stepBase + stepSpan. Output
// lines are read as they arrive, both for progress and for the failure message. A cancel returns
// false without a message.
bool TRun::Tool(const std::string& name, std::vector<std::string> args, const std::string& in,
                const std::string& out, int64_t stepBase, int64_t stepSpan)
{
    if (Cancelled())
        return false;
    TToolCall call;
    call.Program = FindTool(name, Settings.ToolFolder);
    if (call.Program.empty())
        return Fail(MsgFormat("AUT2", name));
    // By convention an argument list begins with the program's name.
    args.insert(args.begin(), name);
    call.Args = std::move(args);
    call.WorkDir = Work.string();
    call.StdinFile = in;
    call.StdoutFile = out;
    call.Environment = {Environment};
    if (Progress)
        Progress->ProgressMessage(0, MsgFormat("AUT1", name));
    if (Log)
        Log->WriteLog(MsgFormat("AUT1", name));
    std::vector<std::string> lastLines;
    std::error_code sizeError;
    // If the size cannot be read, file_size gives its error value, which becomes -1 here, and the
    // progress lines that need it are passed over.
    const int64_t inputBytes = in.empty() ? 0 : static_cast<int64_t>(fs::file_size(in, sizeError));
    const TToolExit exit = Runner.Run(
        call,
        [&](const std::string& line) {
            // Only the last three lines are kept; they are added to the message when the tool ends
            // with an error code.
            if (lastLines.size() == 3)
                lastLines.erase(lastLines.begin());
            lastLines.push_back(line);
            // dvdauthor tells each VOBU it writes: "STAT: VOBU 16 at 3MB, 1 PGCs".
            long long vobu = 0;
            double percent = 0;
            // The GOP count stands in for the number of VOBUs: with 400 GOPs and a span of 100,
            // VOBU 100 moves the bar by 25. The minimum keeps a larger VOBU count within this
            // tool's span.
            if (Job.GopCount > 0 && std::sscanf(line.c_str(), "STAT: VOBU %lld", &vobu) == 1)
                Step(stepBase + std::min<int64_t>(stepSpan, vobu * stepSpan / Job.GopCount));
            // spumux, through the program stream on its input: "INFO: 2048 bytes of data written".
            else if (long long bytes = 0; inputBytes > 0 && std::sscanf(line.c_str(), "INFO: %lld bytes of data written", &bytes) == 1)
                Step(stepBase + std::min<int64_t>(stepSpan, bytes * stepSpan / inputBytes));
            // genisoimage: " 45.12% done, estimate finish ...".
            else if (std::sscanf(line.c_str(), " %lf%% done", &percent) == 1 && percent >= 0 && percent <= 100)
                Step(stepBase + static_cast<int64_t>(percent * static_cast<double>(stepSpan) / 100.0));
        },
        [this] { return Cancelled(); });
    // Tested before the exit is judged, because a tool stopped by the user would otherwise be
    // reported as failed.
    if (exit.Kind == TToolExit::TKind::Cancelled || Cancelled()) {
        StopAsked = true;
        return false;
    }
    std::string detail;
    for (const std::string& l : lastLines)
        detail += (detail.empty() ? "" : " / ") + l;
    switch (exit.Kind) {
    case TToolExit::TKind::NotStarted:
        return Fail(MsgFormat("AUT2", name));
    case TToolExit::TKind::Signalled:
        return Fail(FormatNumbers(MsgFormat("AUT4", name), {exit.Code}));
    case TToolExit::TKind::Exited:
        if (exit.Code != 0)
            return Fail(FormatNumbers(MsgFormat("AUT3", name), {exit.Code}) + (detail.empty() ? "" : ": " + detail));
        break;
    case TToolExit::TKind::Cancelled:
        break;
    }
    // Fills up the span whatever the tool reported. For a tool whose output matches none of the
    // patterns this is the only movement, and the step may itself bring a stop request.
    Step(stepBase + stepSpan);
    return !Cancelled();
}

// Refuses a job before anything is written. Build and Publish rely on what is established here: a
// positive frame rate, a target that may be replaced, an existing parent folder and tools that can
// be found.
bool TRun::Check()
{
    if (Job.Video.empty() || Job.Target.empty())
        return Fail(MsgFormat("AUT5", Job.Target));
    if (Job.FrameRate <= 0)
        return Fail(MsgFormat("AUT5", Job.Video));
    // Upper-cased so that the extension is found in any spelling.
    const std::string audioUpper = [&] {
        std::string s = Job.Audio;
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    if (audioUpper.find(".WAV") != std::string::npos)
        return Fail(MsgFormat("AUT6", Job.Audio));
    // Both subtitle codes are checked, even when the job has no subtitles.
    for (const std::string& code : {Settings.AudioLanguage, Settings.SubtitleLanguages[0], Settings.SubtitleLanguages[1]}) {
        if (!LanguageCode(code))
            return Fail(MsgFormat("AUT11", code));
    }
    std::error_code ec;
    const fs::path target = PlainPath(Job.Target);
    // symlink_status does not follow the link, so a dangling one counts as existing too. An empty
    // folder is accepted; a filled one only with Overwrite and a VIDEO_TS folder inside, so that a
    // folder with other content is not replaced by mistake.
    if (fs::exists(fs::symlink_status(target, ec)) && !IsEmptyFolder(target) &&
        !(Job.Overwrite && fs::is_directory(target / "VIDEO_TS", ec)))
        return Fail(MsgFormat("AUT7", target.string()));
    if (!Job.Iso.empty() && fs::exists(fs::symlink_status(Job.Iso, ec)) &&
        (!Job.Overwrite || !fs::is_regular_file(Job.Iso, ec)))
        return Fail(MsgFormat("AUT7", Job.Iso));
    // The volume and the image cannot share one name: Publish would have to rename the image onto
    // the new folder.
    if (!Job.Iso.empty() && PlainPath(Job.Iso) == target)
        return Fail(MsgFormat("AUT7", Job.Iso));
    // A folder that is replaced must not hold what the volume is made from.
    for (const std::string& source : {Job.Video, Job.Audio, Job.JacketFolder}) {
        if (source.empty())
            continue;
        const fs::path s = PlainPath(source);
        // Compares whole path components: with target /a/vol, the source /a/vol/film.m2v is
        // refused because the target's components run out first, while /a/vol2/film.m2v differs at
        // the second name and passes.
        const auto [end, rest] = std::mismatch(target.begin(), target.end(), s.begin(), s.end());
        if (end == target.end())
            return Fail(MsgFormat("AUT13", target.string()));
    }
    // The work folder is created in this parent, so it must exist already.
    if (!fs::is_directory(target.parent_path(), ec))
        return Fail(MsgFormat("AUT8", target.parent_path().string()));
    // Each tool must be there before anything is written.
    std::vector<std::string> tools{ToolMplex, ToolDvdauthor};
    if (!Job.Subtitles.empty())
        tools.push_back(ToolSpumux);
    if (!Job.Iso.empty())
        tools.push_back(ToolImage);
    for (const std::string& t : tools) {
        if (FindTool(t, Settings.ToolFolder).empty())
            return Fail(MsgFormat("AUT2", t));
    }
    return true;
}

// Produces the finished volume and image under temporary names. Whatever it leaves behind on
// failure or cancel is removed by Run, which finds it through Work and IsoTemp.
bool TRun::Build()
{
    // Any height other than 576 and 288 is treated as NTSC.
    const bool pal = Job.Height == 576 || Job.Height == 288;
    Environment = std::string("VIDEO_FORMAT=") + (pal ? "PAL" : "NTSC");
    std::error_code ec;
    const fs::path target = PlainPath(Job.Target);
    // Beside the target, so that Publish can rename the volume within one file system. For /a/vol
    // the pattern is /a/.vol.authoring-XXXXXX; mkdtemp replaces the X's in place and creates the
    // folder.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".authoring-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Fail(MsgFormat("AUT8", target.parent_path().string()));
    // Set only once the folder exists, so Run deletes nothing that this run did not create.
    Work = pattern;
    // Runs before the chapters, subtitles and media names are used for the tools. What it puts
    // into the work folder goes away with that folder at the end of the run.
    if (Job.Prepare) {
        std::string error;
        if (!Job.Prepare(Work.string(), Job, error))
            return Cancelled() ? false : Fail(error);
        if (Cancelled())
            return false;
    }

    // The first chapter's frame is time zero for the subtitles, just as ChapterTimes counts from
    // it; the two must agree or the texts would be shifted against the chapters.
    const int64_t first = Job.Chapters.empty() ? 0 : Job.Chapters.front();
    std::vector<std::string> languages;
    std::string srt[2];
    for (int n = 0; n < 2; ++n) {
        // An empty result means the language has no text to show; it then gets no stream and no
        // entry in the volume.
        srt[n] = SpumuxSubtitleFile(Job.Subtitles, n, first, Job.FrameRate);
        if (!srt[n].empty())
            languages.push_back(Settings.SubtitleLanguages[n]);
    }
    // The stream and the volume take one run each, every language with texts one more, and the
    // image another. Two languages and an image make 5 steps, a progress total of 500.
    Steps = 2 + static_cast<int64_t>(languages.size()) + (Job.Iso.empty() ? 0 : 1);
    if (Progress)
        Progress->SetProgressTotal(Steps * 100);
    int64_t step = 0;

    // 1. The program stream.
    std::string stream = (Work / "title.mpg").string();
    // Absolute names, because the tools run with the work folder as their current folder.
    std::vector<std::string> mplexArgs{"-f", "8", "-o", stream, fs::absolute(Job.Video, ec).string()};
    if (!Job.Audio.empty())
        mplexArgs.push_back(fs::absolute(Job.Audio, ec).string());
    if (!Tool(ToolMplex, mplexArgs, {}, {}, step * 100, 100))
        return false;
    ++step;

    // 2. One sub-picture stream per language with texts.
    const std::string font = SubtitleFont(Settings);
    // Counts only the languages written: if just the second has texts, it becomes stream 0. This
    // keeps the stream numbers in step with the order of languages, from which DvdauthorXml lists
    // the subpictures.
    int streamNo = 0;
    for (int n = 0; n < 2; ++n) {
        if (srt[n].empty())
            continue;
        const std::string srtName = (Work / ("subtitles_" + std::to_string(n + 1) + ".srt")).string();
        const std::string xmlName = (Work / ("subtitles_" + std::to_string(n + 1) + ".xml")).string();
        if (!WriteText(srtName, srt[n]) ||
            !WriteText(xmlName, SpumuxXml(srtName, font, Settings, Job.Width, Job.Height, Job.FrameRate)))
            return Fail(MsgFormat("AUT8", Work.string()));
        const std::string next = (Work / ("title_" + std::to_string(n + 1) + ".mpg")).string();
        if (!Tool(ToolSpumux, {"-s", std::to_string(streamNo), "-m", "dvd", "-P", xmlName}, stream, next, step * 100,
                  100))
            return false;
        // Each pass copies the whole program stream with one more subtitle stream in it, so the
        // previous copy is deleted at once to save disk space. The next pass, or dvdauthor, reads
        // the new one.
        fs::remove(stream, ec);
        stream = next;
        ++streamNo;
        ++step;
    }

    // 3. The volume.
    Result.Chapters = ChapterTimes(Job.Chapters, Job.FrameRate);
    Result.SubtitleLanguages = languages;
    const std::string xmlName = (Work / "dvdauthor.xml").string();
    if (!WriteText(xmlName, DvdauthorXml(stream, Result.Chapters, pal, Job.Wide, !Job.Audio.empty(),
                                         Settings.AudioLanguage, languages)))
        return Fail(MsgFormat("AUT8", Work.string()));
    Volume = Work / "volume";
    if (!Tool(ToolDvdauthor, {"-o", Volume.string(), "-x", xmlName}, {}, {}, step * 100, 100))
        return false;
    ++step;
    fs::remove(stream, ec);
    // An exit code of 0 alone is not enough: without this file there is no volume to publish. The
    // message then shows code 0.
    if (!fs::exists(Volume / "VIDEO_TS" / "VIDEO_TS.IFO", ec))
        return Fail(FormatNumbers(MsgFormat("AUT3", ToolDvdauthor), {0}));

    // 4. The jacket pictures.
    if (!Job.JacketFolder.empty() && fs::is_directory(Job.JacketFolder, ec)) {
        // Copied into the volume before the image is made, so that the image contains them too.
        // Only regular files directly in the folder are taken, and a failed copy ends the run.
        const fs::path jacket = Volume / "JACKET_P";
        fs::create_directories(jacket, ec);
        for (const auto& entry : fs::directory_iterator(Job.JacketFolder, ec)) {
            if (entry.is_regular_file(ec))
                fs::copy_file(entry.path(), jacket / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
            if (ec)
                return Fail(MsgFormat("AUT8", jacket.string()));
        }
    }

    // 5. The image, beside its final name.
    if (!Job.Iso.empty()) {
        const fs::path iso = PlainPath(Job.Iso);
        // Beside the image's final name, which may be on another file system than the target, so
        // that Publish can rename it.
        std::string isoPattern = (iso.parent_path() / ("." + iso.filename().string() + ".partial-XXXXXX")).string();
        const int fd = ::mkstemp(isoPattern.data());
        if (fd < 0)
            return Fail(MsgFormat("AUT8", iso.parent_path().string()));
        ::close(fd);
        // Recorded before the tool starts, so Run also removes a half-written image.
        IsoTemp = isoPattern;
        // mkstemp served to find an unused name; the image tool creates the file itself.
        fs::remove(IsoTemp, ec);
        // A DVD-Video image needs the UDF bridge beside ISO 9660: DVD players and libdvdread find
        // VIDEO_TS through UDF.
        if (!Tool(ToolImage,
                  {"-dvd-video", "-udf", "-V", VolumeLabel(Job.Title), "-o", IsoTemp.string(),
                   Volume.string()},
                  {}, {}, step * 100, 100))
            return false;
        ++step;
    }
    return true;
}

// Moves the results into place by renaming, the volume first and then the image.
bool TRun::Publish()
{
    std::error_code ec;
    const fs::path target = PlainPath(Job.Target);
    fs::path old;
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The old volume waits in the work folder, from where it can be moved back if the next
        // rename fails. After success Run deletes it along with that folder.
        old = Work / "replaced";
        fs::rename(target, old, ec);
        if (ec)
            return Fail(MsgFormat("AUT8", target.string()));
    }
    fs::rename(Volume, target, ec);
    if (ec) {
        if (!old.empty())
            fs::rename(old, target, ec);
        return Fail(MsgFormat("AUT8", target.string()));
    }
    if (!IsoTemp.empty()) {
        // The rename replaces an existing image in one step, so its name never refers to a partly
        // written file.
        fs::rename(IsoTemp, PlainPath(Job.Iso), ec);
        if (ec) {
            // The volume stays: it is complete; the image is not.
            return Fail(MsgFormat("AUT8", Job.Iso));
        }
        // Emptied so that Run has no temporary image left to remove.
        IsoTemp.clear();
    }
    return true;
}

// Runs the three stages, stopping at the first that fails, and then cleans up in every case.
TAuthorResult TRun::Run()
{
    // This is the last point at which a cancel is heeded; Publish does not ask again, so the
    // exchange of old and new is not broken off halfway.
    const bool ok = Check() && Build() && !Cancelled() && Publish();
    std::error_code ec;
    // Still set only when the image was begun but not published.
    if (!IsoTemp.empty())
        fs::remove(IsoTemp, ec);
    if (!Work.empty())
        fs::remove_all(Work, ec);
    Result.Ok = ok;
    Result.Cancelled = !ok && StopAsked;
    // A failure message may have been recorded before the stop was noticed; a cancelled run
    // reports none.
    if (Result.Cancelled)
        Result.Message.clear();
    return Result;
}

} // namespace

// Works through the text once, so the ampersands it writes are not escaped again. Other bytes,
// UTF-8 included, pass unchanged.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Unlike SrtTime, hours are not padded and a point precedes the milliseconds: 3723004 gives
// "1:02:03.004".
std::string DvdauthorTime(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// Times count from the first chapter: frames 100, 850 and 1600 at 25 fps give
// "0:00:00.000,0:00:30.000,0:01:00.000". Without chapters there is one at zero, so the volume
// still has a start point.
std::string ChapterTimes(const std::vector<int64_t>& chapters, double fps)
{
    std::string out;
    for (size_t k = 0; k < chapters.size(); ++k)
        out += (k ? "," : "") + DvdauthorTime(FrameMs(chapters[k] - chapters.front(), fps));
    return out.empty() ? DvdauthorTime(0) : out;
}

std::string SpumuxSubtitleFile(const std::vector<TAuthorSubtitle>& subtitles, int language, int64_t firstFrame,
                               double fps)
{
    std::string out;
    int number = 0;
    for (const TAuthorSubtitle& s : subtitles) {
        const std::vector<std::string> lines = TextLines(s.Text[language]);
        // Skipped entries take no number, so the numbering in the file has no gaps.
        if (lines.empty() || s.FrameEnd < firstFrame)
            continue;
        // A subtitle already showing when the first chapter begins is cut to start at 0 rather
        // than at a negative time.
        const int64_t start = std::max(s.FrameStart, firstFrame) - firstFrame;
        // FrameEnd is the last frame shown, so the text ends where the next frame begins: frames
        // 100 to 124 at 25 fps run from 4000 to 5000 ms.
        const int64_t end = s.FrameEnd + 1 - firstFrame;
        out += std::to_string(++number) + "\r\n" + SrtTime(FrameMs(start, fps)) + " --> " + SrtTime(FrameMs(end, fps)) +
               "\r\n";
        for (const std::string& l : lines)
            out += l + "\r\n";
        out += "\r\n";
    }
    return out;
}

// The configured font comes first, then the usual system path; failing both, the bare file name is
// left for spumux to look up.
std::string SubtitleFont(const TAuthorSettings& settings)
{
    if (!settings.FontFile.empty())
        return settings.FontFile;
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::error_code ec;
    return fs::exists(dejavu, ec) ? dejavu : "DejaVuSans.ttf";
}

std::string SpumuxXml(const std::string& srtFile, const std::string& fontFile, const TAuthorSettings& settings,
                      int width, int height, double fps)
{
    char colour[16];
    // The mask keeps six hexadecimal digits, which the buffer holds together with the sign in
    // front.
    std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(settings.Colour & 0xFFFFFF));
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", fps);
    // The title-safe area: a tenth of the picture on every side.
    const int sideMargin = width / 10, lineMargin = height / 10;
    // The overlay's points are drawn on a picture of about half the DVD's width.
    const int fontSize = std::max(8, settings.FontSize * 2);
    // A picture of 720 by 576 gets side margins of 72 and line margins of 57. A font size of 14 is
    // written as 28, and one of 3 is raised to 8.
    std::ostringstream x;
    x << "<subpictures>\n <stream>\n  <textsub filename=\"" << XmlEscape(srtFile)
      << "\" characterset=\"UTF-8\" font=\"" << XmlEscape(fontFile) << "\" fontsize=\"" << fontSize
      << ".0\" fill-color=\"" << colour << "\" outline-color=\"#000000\" outline-thickness=\"2.0\""
      << " horizontal-alignment=\"center\" vertical-alignment=\"bottom\" left-margin=\"" << sideMargin
      << "\" right-margin=\"" << sideMargin << "\" top-margin=\"" << lineMargin << "\" bottom-margin=\""
      << lineMargin << "\" subtitle-fps=\"" << rate << "\" movie-fps=\"" << rate << "\" movie-width=\"" << width
      << "\" movie-height=\"" << height << "\" force=\"no\"/>\n </stream>\n</subpictures>\n";
    return x.str();
}

std::string DvdauthorXml(const std::string& programStream, const std::string& chapters, bool pal, bool wide,
                         bool hasAudio, const std::string& audioLanguage,
                         const std::vector<std::string>& subtitleLanguages)
{
    std::ostringstream x;
    // The first play sets the first subtitle language on (SPRM 2: stream 0, display on) before it
    // starts the title, so the subtitles show from the start; the remote's subtitle button
    // changes or hides them.
    x << "<dvdauthor>\n";
    // Without subtitles there is no stream to switch on, so the menu element stays empty.
    if (subtitleLanguages.empty())
        x << " <vmgm/>\n";
    else
        x << " <vmgm><fpc>subtitle=64; jump title 1;</fpc></vmgm>\n";
    x << " <titleset>\n  <titles>\n";
    x << "   <video format=\"" << (pal ? "pal" : "ntsc") << "\" aspect=\"" << (wide ? "16:9" : "4:3") << "\"/>\n";
    if (hasAudio)
        x << "   <audio lang=\"" << XmlEscape(audioLanguage) << "\"/>\n";
    // The order matters: the first entry describes stream 0, the next stream 1, as Build numbered
    // them for spumux.
    for (const std::string& lang : subtitleLanguages)
        x << "   <subpicture lang=\"" << XmlEscape(lang) << "\"/>\n";
    x << "   <pgc>\n    <vob file=\"" << XmlEscape(programStream) << "\" chapters=\"" << XmlEscape(chapters)
      << "\"/>\n   </pgc>\n  </titles>\n </titleset>\n</dvdauthor>\n";
    return x.str();
}

TAuthorResult AuthorDvd(const TAuthorJob& job, const TAuthorSettings& settings, TToolRunner& runner,
                        TProgress* progress, TLog* log, const std::atomic<bool>* cancel)
{
    return TRun(job, settings, runner, progress, log, cancel).Run();
}

std::string CompilationSettingsFile()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // An empty XDG_CONFIG_HOME counts as unset. Without HOME the path is relative to the current
    // folder.
    if (xdg && *xdg)
        base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = fs::path(home ? home : ".") / ".config";
    }
    return (base / "discwright" / "discwright.ini").string();
}

std::string NewestCompilationFolder()
{
    return TIniFile(CompilationSettingsFile()).ReadString("Settings", "PathOut", "");
}

bool SetNewestCompilation(const std::string& folder)
{
    const std::string file = CompilationSettingsFile();
    std::error_code ec;
    // On first use the folder may not exist yet. An error here is not returned by itself; the
    // result is that of UpdateFile.
    fs::create_directories(fs::path(file).parent_path(), ec);
    TIniFile ini(file);
    ini.WriteString("Settings", "PathOut", folder);
    return ini.UpdateFile();
}

} // namespace fw
