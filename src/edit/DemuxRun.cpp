/*
 * Demultiplexes a list of MPEG files one after another and gathers a result, output names and a
 * report text for each. RunDemux sorts the list, derives an output base per file, looks at the
 * head of the file to choose between program and transport stream, refuses outputs that would
 * collide, and then calls the library. A positive library result is a set of flags for the streams
 * written; zero or less is a failure that FailureText puts into words. The library keeps its last
 * error and the streams found as shared state, so these are read straight after each call, before
 * the next file.
 */
#include "edit/DemuxRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

#include "core/Messages.h"
#include "core/Outside.h"
#include "core/TemporaryFile.h"
#include "demux/DeMux.h"
#include "demux/PsReader.h"
#include "edit/DemuxTransport.h"
#include "stream/FileBuffer.h"
#include "stream/FileError.h"

namespace fw {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only the last extension goes and the folder stays: "/v/film.part1.vob" gives "/v/film.part1".
std::string WithoutExtension(const std::string& name)
{
    fs::path p(name);
    return p.replace_extension().string();
}

std::string NameWithoutFolder(const std::string& name)
{
    return fs::path(name).filename().string();
}

// Case-insensitive order; names equal but for case keep a fixed order among themselves.
bool WorkListLess(const std::string& a, const std::string& b)
{
    // "A.mpg" and "a.mpg" are equal in lower case, so the plain comparison decides and puts the
    // capital first, whatever order they were given in.
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
}

// Carries the library's progress calls to the observer. An exception of the observer cannot
// cross the library; it is kept and thrown again once the library has returned.
struct TProgressBridge {
    TDemuxObserver* Observer = nullptr;
    std::exception_ptr Error;

    static void Call(void* context, int32_t kind, int32_t blocks)
    {
        auto* self = static_cast<TProgressBridge*>(context);
        // After the first exception the observer is not called again, so the error kept is the
        // first one.
        if (!self->Observer || self->Error)
            return;
        try {
            self->Observer->BlockProgress(kind, blocks);
        } catch (...) {
            self->Error = std::current_exception();
        }
    }

    static int32_t Cancel(void* context)
    {
        auto* self = static_cast<TProgressBridge*>(context);
        // A kept exception is answered as a cancel request, so the library can stop early instead
        // of finishing a file whose result will be thrown away.
        if (self->Error)
            return 1;
        if (!self->Observer)
            return 0;
        try {
            return self->Observer->CancelRequested() ? 1 : 0;
        } catch (...) {
            self->Error = std::current_exception();
            return 1;
        }
    }
};

// The suffixes BuildReport gives to outputs. Which of them a file will produce is not known before
// it is read, so the checks below try them all; a new output type there needs its suffix here too.
const char* const OutputExtensions[] = {".m1v", ".m2v", ".mpa", ".ac3", ".wav"};

// A name that stands for the same file however it is written (relative, through links).
std::string PathKey(const std::string& name)
{
    // The error_code forms keep a bad path from throwing. Each failure falls back one step: from
    // the resolved path to the absolute one, and from that to the name as given.
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    if (ec)
        return name;
    // The weak form also accepts a path whose last parts do not exist, as is usual for an output
    // not yet written.
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute : canonical).lexically_normal().string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    // The comparison of names comes first because it works for files that do not exist, where
    // equivalent reports an error and counts as different.
    if (PathKey(a) == PathKey(b))
        return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec; // hard links
}

// Why a file may not be passed to the library, given the inputs of the run and the output bases
// of the files already passed to it; 0 when it may.
int32_t RunConflict(const std::string& base, const std::vector<std::string>& inputs,
                    const std::vector<std::string>& basesUsed)
{
    // Entries in basesUsed are already keys, so only the new base is converted. "a.mpg" and
    // "a.vob" in one folder both give the base "a": the second is refused as a clash.
    const std::string key = PathKey(base);
    for (const auto& used : basesUsed) {
        if (used == key)
            return DemuxOutputClash;
    }
    for (const char* ext : OutputExtensions) {
        for (const auto& input : inputs) {
            // The inputs include the file being checked, so "film.m2v" with the base "film" is
            // refused, as its own video output would replace it.
            if (SameFile(base + ext, input))
                return DemuxOutputIsRunInput;
        }
    }
    return 0;
}

// The first of the possible outputs that exists.
std::string ExistingOutput(const std::string& base)
{
    for (const char* ext : OutputExtensions) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as an existing output.
        if (fs::exists(fs::symlink_status(base + ext, ec)))
            return base + ext;
    }
    return base;
}

std::string FailureText(const TDemuxFile& f)
{
    // The value may be a code of the library or one set by RunDemux itself; both share this
    // switch, so their numbers must differ. A code without a case gets the general failure text.
    const int32_t result = f.LibraryResult;
    const std::string& inputName = f.InputName;
    switch (result) {
    case DEMUX_NO_PACK_START:
        return MessageText("DM6", "Unknown MPEG Stream Type");
    case DEMUX_BAD_MPEG1_PES:
        return MessageText("DM7", "Illegal bitstream encountered");
    case DEMUX_PACK_HEADER_FIELD:
        return MessageText("DM8", "Pack Header Field Flag value not allowed in program streams");
    case DEMUX_VIDEO_SCRAMBLED:
        return MessageText("DM12", "Video Stream is encrypted");
    case DEMUX_AUDIO_SCRAMBLED:
        return MessageText("DM13", "Audio Stream is encrypted");
    case DEMUX_TRANSPORT_STREAM:
        return MessageText("DM14", "Transport Streams are not supported");
    case DemuxNotProgramStream:
        return MessageFormat("DM17", inputName, "%s is not a Program Stream File");
    case DemuxUnreadable:
        return MessageFormat("MP23", inputName, "Unable to open file %s");
    case DEMUX_NO_VIDEO_DATA:
        return MessageFormat("DM18", inputName, "%s holds no video: the video file would be empty");
    case DEMUX_AUDIO_TOO_LARGE:
        return MessageText("DM19", "The PCM audio is too large for a WAV file (more than 4 GiB)");
    case DEMUX_CANCELLED:
        return MessageText("DM23", "De-Multiplexing cancelled");
    case DEMUX_OUTPUT_EXISTS:
        return MessageFormat("DM20", ExistingOutput(f.OutputBase), "%s exists already");
    case DemuxOutputClash:
        return MessageFormat("DM21", inputName,
                             "Not demultiplexed: %s would get the output names of another file of this run");
    case DemuxOutputIsRunInput:
        return MessageFormat("DM22", inputName,
                             "Not demultiplexed: an output of %s would replace an input of this run");
    default:
        return MessageText("DM2", "DeMuxing failed");
    }
}

// The report text of one file; sets the names of the outputs made.
void BuildReport(TDemuxFile& f, bool singleFile, int64_t elapsedSeconds)
{
    const int32_t r = f.LibraryResult;
    if (r <= 0) {
        f.ReportText = FailureText(f);
        return;
    }
    // This text stays at the front when no video flag is set, even if an audio file was written; a
    // video flag replaces it. With the fallback texts, MPEG-2 video and AC3 build up "MPEG2 Video
    // and AC3".
    std::string t = MessageText("DM2", "DeMuxing failed");
    if (r & DEMUX_MPEG1_VIDEO) {
        t = "MPEG1";
        f.VideoName = f.OutputBase + ".m1v";
    }
    if (r & DEMUX_MPEG2_VIDEO) {
        t = "MPEG2";
        f.VideoName = f.OutputBase + ".m2v";
    }
    if (r & (DEMUX_MPEG1_VIDEO | DEMUX_MPEG2_VIDEO))
        t += " " + MessageText("DM11", "Video and") + " ";
    else
        t += " ";
    if (r & DEMUX_MPEG_AUDIO) {
        t += "MPEG";
        f.AudioName = f.OutputBase + ".mpa";
    }
    if (r & DEMUX_AC3_AUDIO) {
        t += "AC3";
        f.AudioName = f.OutputBase + ".ac3";
    }
    if (r & DEMUX_LPCM_AUDIO) {
        t += "PCM";
        f.AudioName = f.OutputBase + ".wav";
    }
    // Without an audio file the report says what was seen instead. AC3 is asked first because it
    // is looked up as a substream of private stream 1, so the second test alone would give the
    // less exact answer.
    if (r >= DEMUX_MPEG_AUDIO)
        t += " " + MessageText("DM5", "Audio files created.");
    else if (f.Ac3StreamFound)
        t += "AC3 " + MessageText("DM3", "stream found");
    else if (f.PrivateStream1Found)
        t += MessageText("DM4", "Private stream 1 found");
    t += " [" + NameWithoutFolder(f.OutputBase) + "]";
    if (singleFile)
        t += DemuxElapsedSuffix(elapsedSeconds);
    f.ReportText = t;
}

} // namespace

bool IsProgramStreamFile(const std::string& fileName)
{
    uint8_t head[4] = {};
    // -1 means the file could not be opened and -2 that it could not be read; both throw. A file
    // shorter than four bytes is no error, just not a program stream.
    const int got = ReadFileHead(fileName, head, 4);
    if (got == -1)
        throw TFileError(fileName, "Unable to open file " + fileName + ": " + std::strerror(errno));
    if (got == -2)
        throw TFileError(fileName, "Unable to read file " + fileName + ": " + std::strerror(errno));
    return got == 4 && IsStartCodeAt(head, uint8_t(demux::TStreamId::Pack));
}

std::string DemuxOutputBase(const std::string& folder, const std::string& inputName)
{
    // An empty folder gets no slash, which would otherwise point at the root. "/out" and
    // "/in/film.vob" give "/out/film".
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + fs::path(inputName).stem().string();
}

int64_t FileMegabytes(const std::string& fileName)
{
    struct stat st;
    if (stat(fileName.c_str(), &st) != 0)
        return 0;
    // Adding half a megabyte rounds to the nearest: 1572864 bytes give 2, 500000 bytes give 0. A
    // file that cannot be examined also counts as 0, which only affects the progress figures.
    return (static_cast<int64_t>(st.st_size) + 524288) / 1048576;
}

// The first match wins, AC3 before MPEG audio before PCM; without audio the name is empty.
std::string DefaultAudioName(const std::string& outputBase, int32_t result)
{
    if (result & DEMUX_AC3_AUDIO)
        return outputBase + ".ac3";
    if (result & DEMUX_MPEG_AUDIO)
        return outputBase + ".mpa";
    if (result & DEMUX_LPCM_AUDIO)
        return outputBase + ".wav";
    return {};
}

std::string DemuxElapsedSuffix(int64_t seconds)
{
    // The text of the elapsed label ("Elapsed: m:ss"), of which the report takes what follows
    // the first colon (" m:ss"; " mm:ss" from ten minutes on).
    if (seconds < 0)
        seconds = 0;
    const int64_t minutes = (seconds / 60) % 60;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds % 60));
    const std::string label = MessageText("GEN1", "Elapsed:") + " " + clock;
    // For 75 seconds the label is "Elapsed: 1:15"; cutting after its first colon leaves " 1:15"
    // and the suffix becomes " ( 1:15)", with the blank kept.
    const size_t colon = label.find(':');
    const std::string shown = colon == std::string::npos ? std::string(clock) : label.substr(colon + 1);
    return " (" + shown + ")";
}

bool IsMp2Name(const std::string& fileName)
{
    return Lower(fileName).find(".mp2") != std::string::npos;
}

void TDemuxProgressBars::RunStarted(int fileCount, int64_t totalCount)
{
    // The run bar appears only for several files, and this choice decides what the time estimate
    // follows later: the whole run, or the single file. RunStarted must therefore come before the
    // other calls.
    RunBarShown = fileCount > 1;
    RunMaximum = RunBarShown ? totalCount : 0;
    RunPosition = 0;
    EstimatorTotal = RunMaximum;
    EstimatorCurrent = 0;
    BarsChanged();
}

void TDemuxProgressBars::FileStarted(int, const std::string&, int64_t megabytes)
{
    FileMaximum = megabytes;
    FilePosition = 0;
    // For a single file the estimate starts here, since RunStarted left its total at 0; in a
    // longer run it must carry on across files.
    if (!RunBarShown) {
        EstimatorTotal = megabytes;
        EstimatorCurrent = 0;
    }
    BarsChanged();
}

void TDemuxProgressBars::BlockProgress(int32_t, int32_t blocks)
{
    // Every call, the start call (0, 0) of each file included, moves the run's bar by one: it
    // ends near files + blocks, the run's maximum.
    FilePosition = blocks;
    if (RunBarShown) {
        ++RunPosition;
        EstimatorCurrent = RunPosition;
    } else {
        EstimatorCurrent = blocks;
    }
    BarsChanged();
}

TEditorFileNames EditorNamesAfterDemux(bool fromDeMuxButton, bool videoWasOpen, const TEditorFileNames& atEntry,
                                       const TDemuxRunResult& run)
{
    // The order of the tests matters: an open video keeps the editor's names even after a
    // successful run, and the button clears them even when nothing succeeded.
    if (videoWasOpen)
        return atEntry;
    if (fromDeMuxButton)
        return {};
    if (run.Succeeded == 0)
        return atEntry;
    return {run.VideoName, run.AudioName};
}

TDemuxRunResult RunDemux(const TDemuxRequest& request, TLog* log, TDemuxObserver* observer)
{
    TDemuxRunResult run;
    // A program ended by a signal removes the library's temporaries along with its own.
    CallOnSignal(&DeMuxRemoveTemporaries);
    // Sorting a copy leaves the request as it was; results, progress calls and the choice of which
    // clashing file goes first all follow this sorted order.
    std::vector<std::string> work = request.Files;
    std::stable_sort(work.begin(), work.end(), WorkListLess);
    const int n = static_cast<int>(work.size());
    if (n == 0)
        return run;
    const bool single = n == 1;
    // A single file uses OutputBase as a complete name, several files use only OutputFolder. If
    // the one that applies is empty, the outputs go next to the input.
    auto baseOf = [&](const std::string& input) {
        if (single)
            return request.OutputBase.empty() ? WithoutExtension(input) : request.OutputBase;
        if (request.OutputFolder.empty())
            return WithoutExtension(input);
        return DemuxOutputBase(request.OutputFolder, input);
    };

    // A lone file with this name is handled as a video to be copied to .m2v, and returns before
    // the log or the observer hears of it. In a longer list such a file goes through the ordinary
    // loop.
    if (single && IsMp2Name(work[0])) {
        TDemuxFile f;
        f.InputName = work[0];
        f.OutputBase = baseOf(work[0]);
        const std::string video = f.OutputBase + ".m2v";
        std::error_code ec;
        // Checked ahead of the call so that the report can name the file. The flag passed to the
        // library below still covers a file that appears in between.
        if (!request.Overwrite && fs::exists(fs::symlink_status(video, ec))) {
            f.LibraryResult = 0;
            f.ReportText = MessageFormat("DM20", video, "%s exists already");
        } else {
            f.LibraryResult =
                DeMultiplexVideoFlags(f.InputName.c_str(), video.c_str(), request.Overwrite ? 0 : DEMUX_NO_REPLACE);
            f.OutputErrno = f.LibraryResult ? 0 : DeMuxLastOutputErrno();
        }
        f.Result = f.LibraryResult ? DEMUX_MPEG2_VIDEO : DemuxNoVideo;
        if (f.LibraryResult) {
            f.VideoName = video;
            run.VideoName = video;
            run.Succeeded = 1;
        }
        run.Mp2Path = true;
        run.LastGaveMpeg2WithAudio = f.LibraryResult != 0;
        run.Files.push_back(f);
        return run;
    }

    std::vector<int64_t> megabytes;
    // Each file adds one for its start call on top of its megabytes: three files of 10, 20 and 30
    // give 63. A single file has no run bar and needs no such extra.
    int64_t total = single ? 0 : n;
    for (const auto& name : work) {
        megabytes.push_back(FileMegabytes(name));
        total += megabytes.back();
    }
    if (observer)
        observer->RunStarted(n, total);

    std::vector<std::string> basesUsed;
    for (int i = 0; i < n; ++i) {
        // A cancel seen here leaves the remaining files out of the results altogether, unlike one
        // during a file, which is still reported.
        if (observer && observer->CancelRequested()) {
            run.Cancelled = true;
            break;
        }
        TDemuxFile f;
        f.InputName = work[static_cast<size_t>(i)];
        f.OutputBase = baseOf(f.InputName);
        const std::string caption =
            MessageText("DM1", "De-Multiplexing") + " \"" + NameWithoutFolder(f.InputName) + "\"...";
        if (log)
            log->WriteLog(caption);
        if (observer)
            observer->FileStarted(i, caption, megabytes[static_cast<size_t>(i)]);

        const auto start = std::chrono::steady_clock::now();
        bool programStream = false;
        try {
            programStream = IsProgramStreamFile(f.InputName);
            // The 0 is a placeholder until the library or a conflict sets the real result.
            f.LibraryResult = programStream ? 0 : DemuxNotProgramStream;
        } catch (const TFileError&) {
            f.LibraryResult = DemuxUnreadable;
        }
        bool transport = false;
        // The second look is taken only at a file that was readable but has no pack header; an
        // unreadable one keeps its code.
        if (!programStream && f.LibraryResult == DemuxNotProgramStream) {
            try {
                transport = IsTransportStreamFile(f.InputName);
            } catch (const TFileError&) {
                f.LibraryResult = DemuxUnreadable;
            }
        }
        if (transport) {
            if (const int32_t conflict = RunConflict(f.OutputBase, work, basesUsed)) {
                // Clearing the flag skips the library call while the conflict code stays for the
                // report.
                f.LibraryResult = conflict;
                transport = false;
            }
        }
        if (transport) {
            // Recorded before the call, so even a file that then fails keeps its output names from
            // later files of the run.
            basesUsed.push_back(PathKey(f.OutputBase));
            TProgressBridge bridge{observer, nullptr};
            DemuxTransportFile(f, request, &TProgressBridge::Call, &TProgressBridge::Cancel, &bridge);
            f.OutputErrno = f.LibraryResult == DEMUX_OUTPUT_ERROR ? DeMuxLastOutputErrno() : 0;
            // Thrown only once the library has returned. It leaves RunDemux entirely, so the
            // caller gets no results, not even those of files already done.
            if (bridge.Error)
                std::rethrow_exception(bridge.Error);
        }
        if (programStream) {
            if (const int32_t conflict = RunConflict(f.OutputBase, work, basesUsed)) {
                f.LibraryResult = conflict;
                programStream = false;
            }
        }
        if (programStream) {
            basesUsed.push_back(PathKey(f.OutputBase));
            TProgressBridge bridge{observer, nullptr};
            // DemuxChosenStreams receives the file record itself and leaves its result there; the
            // plain call returns the result instead.
            if (!request.Audio.empty() || request.Subpictures)
                DemuxChosenStreams(f, request, &TProgressBridge::Call, &TProgressBridge::Cancel, &bridge);
            else
                f.LibraryResult = DeMultiplexExCancel(f.InputName.c_str(), f.OutputBase.c_str(),
                                                      request.Overwrite ? 0 : DEMUX_NO_REPLACE, &TProgressBridge::Call,
                                                      &TProgressBridge::Cancel, &bridge);
            f.OutputErrno = f.LibraryResult == DEMUX_OUTPUT_ERROR ? DeMuxLastOutputErrno() : 0;
            f.Ac3StreamFound = StreamFound(int32_t(demux::TStreamId::Private1), int32_t(demux::TSubStreamId::Ac3)) != 0;
            f.PrivateStream1Found = StreamFound(int32_t(demux::TStreamId::Private1), -1) != 0;
            if (bridge.Error)
                std::rethrow_exception(bridge.Error);
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();

        // The report must exist before FinishTransportReport is called on the same record, and
        // both must run before the text is logged.
        BuildReport(f, single, elapsed);
        if (f.Transport || !f.AudioNames.empty() || !f.SubpictureNames.empty())
            FinishTransportReport(f);
        if (log)
            log->WriteLog(f.ReportText);
        f.Result = f.LibraryResult;
        // A file that gave only audio counts as a failure of the run, while LibraryResult keeps
        // its flags and the report still names the audio.
        if (f.Result > 0 && !(f.Result & (DEMUX_MPEG1_VIDEO | DEMUX_MPEG2_VIDEO)))
            f.Result = DemuxNoVideo;
        if (f.Result > 0) {
            ++run.Succeeded;
            // Overwritten by each success, so the run ends with the names of the last file that
            // worked.
            run.VideoName = f.VideoName;
            run.AudioName = f.AudioName;
        }
        // Set anew for each file, so a failure after a success turns it off again.
        run.LastGaveMpeg2WithAudio =
            f.Result > 0 && (f.Result & DEMUX_MPEG2_VIDEO) &&
            (f.Result & (DEMUX_MPEG_AUDIO | DEMUX_AC3_AUDIO | DEMUX_LPCM_AUDIO));
        if (observer)
            observer->FileFinished(i, f);
        // Read before the record is moved into the list, after which its contents can no longer be
        // relied on.
        const bool cancelled = f.LibraryResult == DEMUX_CANCELLED;
        run.Files.push_back(std::move(f));
        if (cancelled) {
            run.Cancelled = true;
            break;
        }
    }
    // No records at this point means the run was cancelled before its first file, as an empty list
    // has already returned above.
    if (run.Files.empty())
        run.FinalText = MessageText("DM23", "De-Multiplexing cancelled");
    else
        run.FinalText = single ? run.Files[0].ReportText
                           : FormatNumbers(MessageText("DM16", "%d of %d files demultiplexed."), {run.Succeeded, n});
    return run;
}

} // namespace fw
