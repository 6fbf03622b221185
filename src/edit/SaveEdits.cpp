/*
 * Saves the edited video and its audio: asks for a file name, derives the audio names from it,
 * turns the cut list into segments, cuts them and settles what the caller should reopen. SaveEdits
 * runs the stages in order: PrepareSave, the BeforeRun hook, RunCut and FinishSave. They share the
 * output names, Segments and the Prepared flag, which PrepareSave resets at its start, so RunCut
 * and FinishSave depend on it having run first. What happened is reported through TSaveOutcome.
 */
#include "edit/SaveEdits.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/Messages.h"
#include "edit/AudioCut.h"
#include "edit/VideoCut.h"
#include "stream/AudioAnalysis.h"
#include "stream/FileError.h"
#include "stream/TimeCode.h"

namespace fw {

namespace fs = std::filesystem;

TSaveEdits::TSaveEdits(TUserPrompt& prompt, TLog& log, TProgress* progress, TCutList& cuts)
    : Prompt(prompt), Log(log), Progress(progress), Cuts(cuts)
{
}

std::string TSaveEdits::ModeSuffix(bool trimMode)
{
    return trimMode ? "_Trimmed" : "_Scenes";
}

// Keeps the source's folder and drops only its last extension: in trim mode "dir/a.b.mpg" becomes
// "dir/a.b_Trimmed.m2v".
std::string TSaveEdits::ProposedVideoName(const std::string& videoName, bool trimMode)
{
    fs::path p(videoName);
    return (p.parent_path() / (p.stem().string() + ModeSuffix(trimMode) + ".m2v")).string();
}

// Takes everything but the extension from the video output: "out/film_Scenes.m2v" with the source
// "x.mp2" gives "out/film_Scenes.mp2".
std::string TSaveEdits::AudioOutputName(const std::string& videoOutput, const std::string& audioName)
{
    fs::path p(videoOutput);
    p.replace_extension(fs::path(audioName).extension());
    return p.string();
}

// The extra audio keeps its own stem but goes into the video output's folder. With the video's
// stem it would get the main audio's name whenever both have the same extension.
std::string TSaveEdits::ExtraAudioOutputName(const std::string& videoOutput, const std::string& extraName, bool trimMode)
{
    const fs::path extra(extraName);
    return (fs::path(videoOutput).parent_path() /
            (extra.stem().string() + ModeSuffix(trimMode) + extra.extension().string()))
        .string();
}

// Returns true when the save must stop; the user has then already been told why. An empty output
// name means that output is not wanted.
bool TSaveEdits::RefuseOverwritingSources(const TEditSource& source)
{
    // Two outputs of one name would overwrite each other.
    if ((!AudioOutput.empty() && AudioOutput == VideoOutput) ||
        (!ExtraAudioOutput.empty() && (ExtraAudioOutput == VideoOutput || ExtraAudioOutput == AudioOutput))) {
        Prompt.Error(MessageFormat("MP32", VideoOutput, "File \"%s\" would be written twice: choose another name."));
        return true;
    }
    // Cutting a file into itself would empty it before a byte was read.
    for (const std::string* out : {&VideoOutput, &AudioOutput, &ExtraAudioOutput}) {
        if (out->empty())
            continue;
        // The cast gives the braced list a single element type, which the range-based for needs to
        // deduce it.
        for (const std::string* in : {&source.VideoName, &source.AudioName, static_cast<const std::string*>(&Cuts.ExtraAudioFileName)}) {
            std::error_code ec;
            // An output that does not exist yet cannot be one of the sources.
            if (in->empty() || !fs::exists(*out, ec))
                continue;
            // Compares the files themselves, not the spelling of their paths, so a relative path
            // or a link to a source is caught too.
            if (fs::equivalent(*in, *out, ec)) {
                Prompt.Error(MessageFormat("MP31", *out, "File \"%s\" is being cut and cannot be overwritten."));
                return true;
            }
        }
    }
    return false;
}

// FinishSave is called even when PrepareSave returned false. It does nothing after a cancelled
// dialog or a refused name, but still settles a confirmed save that had no segments to cut.
TSaveOutcome TSaveEdits::SaveEdits(const TEditSource& source)
{
    TSaveOutcome outcome;
    if (PrepareSave(source, outcome)) {
        if (BeforeRun)
            BeforeRun();
        RunCut(source, outcome);
    }
    FinishSave(source, outcome);
    return outcome;
}

// Has three ways to return false: a cancelled dialog leaves Confirmed false, a refused name sets
// Confirmed but not Prepared, and an empty segment list sets both but leaves Ran false.
bool TSaveEdits::PrepareSave(const TEditSource& source, TSaveOutcome& outcome)
{
    // Clears what the previous save left, so that a cancelled dialog cannot make FinishSave act on
    // old state.
    Prepared = false;
    VideoOutput.clear();
    AudioOutput.clear();
    ExtraAudioOutput.clear();
    TUserPrompt::TFileChoice choice;
    choice.Title = MessageText("MP33", "Save Video File to");
    choice.Filter = MessageText("MP34", "Video Files|*.mpv;*.m2v");
    choice.FileName = ProposedVideoName(source.VideoName, Cuts.TrimMode());
    choice.InitialDir = fs::path(choice.FileName).parent_path().string();
    choice.DefaultExt = "m2v";
    choice.Kind = "SaveAudioVideoFilesDialog";
    const std::string chosen = Prompt.SaveFile(choice);
    if (chosen.empty())
        return false;
    outcome.Confirmed = true;

    VideoOutput = chosen;
    if (source.HasAudio())
        AudioOutput = AudioOutputName(VideoOutput, source.AudioName);
    if (!Cuts.ExtraAudioFileName.empty())
        ExtraAudioOutput = ExtraAudioOutputName(VideoOutput, Cuts.ExtraAudioFileName, Cuts.TrimMode());
    if (RefuseOverwritingSources(source)) {
        Segments.clear();
        return false;
    }
    Log.WriteLog(MessageText("GEN35", "Processing") + " " + VideoOutput + " + " + AudioOutput);

    BuildSegments(source);
    Prepared = true;
    outcome.Ran = !Segments.empty();
    return outcome.Ran;
}

// Ran says that a cut was attempted, not that it succeeded, so a failed cut also passes through
// here and gets the sources reopened.
void TSaveEdits::FinishSave(const TEditSource& source, TSaveOutcome& outcome)
{
    if (!Prepared)
        return;
    Prepared = false;
    if (outcome.Ran) {
        Cuts.Controls.SaveEditsEnabled = false;
        if (Cuts.Options.OpenPostEdit && outcome.VideoWritten) {
            Cuts.DeleteCurrentSequence();
            outcome.NewProject = true;
            outcome.ReopenVideo = VideoOutput;
            outcome.ReopenAudio = outcome.AudioWritten ? AudioOutput : std::string();
        } else {
            // Without the option, or when no edited video exists to open, the sources come back.
            outcome.ReopenVideo = source.VideoName;
            outcome.ReopenAudio = source.AudioName;
        }
    }
    // Keeps the list as it stood after the cut, since Segments itself is emptied for the next
    // save.
    SettledSegments = Segments;
    Segments.clear();
    Cuts.Modified = 0;
}

void TSaveEdits::BuildSegments(const TEditSource& source)
{
    Segments.clear();
    const auto& rows = Cuts.Rows();
    if (rows.empty())
        return;
    const int64_t n = source.FrameCount;
    if (!Cuts.TrimMode()) {
        for (size_t i = 0; i < rows.size(); ++i)
            AddSegment(source, static_cast<int>(i) + 1, rows[i].FrameStart, rows[i].FrameEnd);
        return;
    }
    // A first row that starts at frame 0 leaves no head to keep. If that row also reaches the last
    // frame, no segment is made at all and the save does not run.
    if (rows.front().FrameStart != 0)
        AddSegment(source, 1, 0, rows.front().FrameStart);
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool last = i + 1 == rows.size();
        // As CutPairs: a sequence that reaches the last frame leaves no tail to keep.
        if (last && rows[i].FrameEnd >= n - 1)
            break;
        const int32_t next = !last ? rows[i + 1].FrameStart : static_cast<int32_t>(n - 1);
        AddSegment(source, static_cast<int>(i) + 1, rows[i].FrameEnd, next);
    }
}

// Appends one segment with estimates of its video and audio size. cutNumber only labels the log
// line.
void TSaveEdits::AddSegment(const TEditSource& source, int cutNumber, int32_t a, int32_t b)
{
    TCuttingPoint p;
    p.SourceVideo = source.VideoName;
    p.CutStart = a;
    p.CutEnd = b;
    p.FrameRate = source.FrameRate;
    p.TimeByFields = source.FrameRate == source.StreamFrameRate;
    p.HeaderList = source.HeaderList;
    p.FrameList = source.FrameList;
    if (source.HasAudio()) {
        p.SourceAudio = source.AudioName;
        p.AudioDelay = 0;
        p.AudioFrameList = source.AudioFrameList;
        // Both ends count as part of the segment. Frames 0 to 299 at a FrameDuration of 40 last
        // 12000; with a FrameTime of 24 and a FrameSize of 576 that is 500 audio frames, or 288000
        // bytes. The check keeps a zero FrameTime out of the division.
        if (source.AudioHeader.FrameTime > 0)
            p.AudioBytes = Round((b - a + 1) * source.FrameDuration / source.AudioHeader.FrameTime) *
                           source.AudioHeader.FrameSize;
    }
    // The size estimate runs over header items (extensions belong to the entry before them):
    // from two items before frame a's picture to the item after frame b's picture.
    if (source.HeaderList && source.FrameList && !source.FrameList->empty() && !source.HeaderList->empty()) {
        const THeaderList& h = *source.HeaderList;
        const TFrameList& f = *source.FrameList;
        // Indices into the header list, in ascending order, as the binary search below needs.
        std::vector<int32_t> items;
        for (size_t i = 0; i < h.size(); ++i) {
            if (h[i].Code != ExtensionStartCode)
                items.push_back(static_cast<int32_t>(i));
        }
        // Finds the position in items of the last entry at or before the frame's header. With
        // items 0, 2, 3, 5 and header 3, upper_bound stops at position 3, so the result is 2;
        // header 4, an extension, gives 2 as well.
        auto itemOf = [&](int64_t frame) {
            frame = std::clamp<int64_t>(frame, 0, static_cast<int64_t>(f.size()) - 1);
            const int32_t header = f[static_cast<size_t>(frame)].HeaderIndex;
            auto it = std::upper_bound(items.begin(), items.end(), header);
            return std::max<int64_t>(0, (it - items.begin()) - 1);
        };
        const int64_t last = static_cast<int64_t>(items.size()) - 1;
        // Both ends are held inside the list: a segment whose first picture is item 1 starts at
        // item 0, not at -1.
        const int64_t from = std::max<int64_t>(0, itemOf(a) - 2);
        const int64_t to = std::min<int64_t>(last, itemOf(b) + 1);
        p.VideoBytes = std::max<int64_t>(0, h[static_cast<size_t>(items[static_cast<size_t>(to)])].Offset -
                                                h[static_cast<size_t>(items[static_cast<size_t>(from)])].Offset);
    }
    char line[512];
    std::snprintf(line, sizeof line, "%s %d: %d -> %d = %lld Kb(V) + %lld Kb(A)", MessageText("DE3", "Cut Point").c_str(),
                  cutNumber, a, b, static_cast<long long>(p.VideoBytes / 1024), static_cast<long long>(p.AudioBytes / 1024));
    Log.WriteLog(line);
    Segments.push_back(p);
}

// Cuts the video, then the main audio, and only then closes both, video first. The extra audio
// comes last and depends on the video alone.
void TSaveEdits::RunCut(const TEditSource& source, TSaveOutcome& outcome)
{
    std::error_code ec;
    // Each output goes to a temporary file beside it and is put in place only once the video and
    // its audio are both complete: a failed audio takes its video with it, and files already
    // under those names stay as they were.
    TVideoCut video(Prompt, Progress);
    video.ReferenceMode = !Cuts.Options.CutOnIFramesOnly;
    video.ExactMode = Cuts.Options.CutExactFrames;
    video.Recoder = Recoder;
    video.SetOutput(VideoOutput);
    outcome.VideoResult = video.CutSegments(Segments);
    RecodedJoins = video.RecodedJoins();
    const bool videoCut = outcome.VideoResult == 0;

    const bool audioWanted = source.HasAudio() && !AudioOutput.empty();
    // Starts out true when no audio is wanted, so that the test before closing the video then
    // depends on the video alone.
    bool audioCut = !audioWanted;
    bool wavWritten = false;
    double shortfallMs = 0;
    std::unique_ptr<TAudioCut> audio;
    if (audioWanted) {
        if (Progress)
            Progress->ResetProgress();
        // The output took its extension from the source audio, so this tells the source's kind as
        // well.
        if (IsWavName(AudioOutput)) {
            // Like the other audio engines, no audio output without the video it belongs to. The
            // WAV follows the segments as the video engine settled them.
            if (videoCut) {
                // An exception is logged and leaves wavWritten false, which then keeps the video
                // from being closed.
                try {
                    wavWritten = CutWavFile(source.AudioName, AudioOutput, Segments, &shortfallMs);
                } catch (const TFileError& e) {
                    Log.ReportError(e.what());
                }
            }
            audioCut = wavWritten;
        } else {
            // Held by pointer because the engine must outlive this block: its output is closed or
            // discarded only after the video's fate is known.
            audio = std::make_unique<TAudioCut>(Prompt, Progress);
            audio->WriteIndex = Cuts.Options.OpenPostEdit;
            audio->VideoCutFailed = video.Failed();
            audio->SetOutput(AudioOutput);
            outcome.AudioResult = audio->CutSegments(Segments);
            audioCut = videoCut && outcome.AudioResult == 0 && audio->HasOutput();
            // A shortfall of up to one audio frame is not reported: with a FrameTime of 24, 20 ms
            // passes silently and 30 ms is logged.
            if (audio->ShortfallMs() > source.AudioHeader.FrameTime)
                shortfallMs = audio->ShortfallMs();
        }
    }

    // The video first: an audio without its video is of no use.
    outcome.VideoWritten = videoCut && audioCut && video.CloseOutput();
    // Covers a failed video cut, a failed audio cut and a failed close alike; in the first two
    // cases CloseOutput was not even called.
    if (!outcome.VideoWritten)
        video.DiscardOutput();
    if (audio) {
        outcome.AudioWritten = outcome.VideoWritten && audio->CloseOutput();
        if (!outcome.AudioWritten)
            audio->DiscardOutput();
    } else if (wavWritten) {
        // The WAV has no closing step of its own, so it shares the video's result and is deleted
        // when the video was not written.
        outcome.AudioWritten = outcome.VideoWritten;
        if (!outcome.VideoWritten)
            fs::remove(AudioOutput, ec);
    }
    if (audioWanted && outcome.VideoWritten && !outcome.AudioWritten) {
        // The audio could not be put in place after its video was: the video goes too.
        fs::remove(VideoOutput, ec);
        outcome.VideoWritten = false;
    }
    // Adding 0.5 before the cast rounds to the nearest millisecond: 30.6 is logged as 31.
    if (outcome.AudioWritten && shortfallMs > 0)
        Log.WriteLog(MessageFormat("MP47", std::to_string(static_cast<long long>(shortfallMs + 0.5)),
                                   "The audio ends %s ms before the video: the end of the edited video has no sound."));
    // The video's error takes precedence. After a WAV cut audio is null, so only a video error can
    // show here.
    outcome.WriteError = video.WriteError() ? video.WriteError() : audio ? audio->WriteError() : 0;
    if (!outcome.VideoWritten)
        Log.ReportError(MessageFormat("MP30", VideoOutput, "File \"%s\" was not written."));
    if (audioWanted && !outcome.AudioWritten)
        Log.ReportError(MessageFormat("MP30", AudioOutput, "File \"%s\" was not written."));

    // The extra audio file is cut with the same segments, read from its own frames: a copy of the
    // segment list names it as the source, and the engine indexes it for itself.
    if (!ExtraAudioOutput.empty() && outcome.VideoWritten) {
        // Works on a copy because FinishSave still keeps Segments, with the main audio as their
        // source. A failure from here on leaves the video and main audio in place.
        TCuttingPoints extra = Segments;
        for (auto& p : extra) {
            p.SourceAudio = Cuts.ExtraAudioFileName;
            p.AudioFrameList = nullptr;
            p.AudioDelay = 0;
        }
        TAudioCut audio(Prompt, Progress);
        audio.WriteIndex = Cuts.Options.OpenPostEdit;
        audio.SetOutput(ExtraAudioOutput);
        outcome.ExtraAudioResult = audio.CutSegments(extra);
        audio.CloseOutput();
        outcome.ExtraAudioWritten = outcome.ExtraAudioResult == 0 && fs::exists(ExtraAudioOutput, ec);
    }
}

} // namespace fw
