// Opening and closing files in the editor session: the Open command, dropped files, added audio,
// new project; the indexing on the worker thread and the opening in the display afterwards.

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/EditorSession.h"
#include "app/LanguageFiles.h"
#include "app/SessionInternals.h"
#include "core/IniFile.h"
#include "core/MessageCatalogue.h"
#include "core/Messages.h"
#include "demux/DeMux.h"
#include "demux/PsReader.h"
#include "edit/DemuxTransport.h"
#include "stream/FileBuffer.h"
#include "stream/FileError.h"
#include "stream/VideoAnalysis.h"

namespace fw {

// A program stream (or a DVD VOB) starts with a pack header.
constexpr uint8_t PackCode = static_cast<uint8_t>(demux::TStreamId::Pack);

namespace fs = std::filesystem;

namespace {

std::string BaseName(const std::string& path)
{
    return fs::path(path).filename().string();
}

// The match is case-sensitive and may lie anywhere in the text, so callers pass an upper-cased
// name and an upper-case part.
bool Contains(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

// A file's first four bytes are the start code 00 00 01 code; false when it cannot be read.
bool BeginsWith(const std::string& name, uint8_t code)
{
    // An unreadable file gives false instead of an exception, so callers can test names that may
    // not open and simply go on to their other branch.
    try {
        return FileBeginsWithStartCode(name, code);
    } catch (const TFileError&) {
        return false;
    }
}

// Why a file offered as a video or program stream cannot be taken, or "" when its first start
// code can be read. A file that cannot be read, or that is shorter than a start code, is refused
// here rather than taken for a program stream.
std::string UnreadableStream(const std::string& name)
{
    uint8_t head[4] = {};
    const int got = ReadFileHead(name, head, sizeof head);
    if (got < 0) {
        const int error = errno;
        if (error == ENOENT)
            return MsgFormat("ERR7", name);
        return MsgFormat("MP23", name) + " (" + std::strerror(error) + ")";
    }
    if (got < static_cast<int>(sizeof head))
        return MsgFormat("OPN1", name);
    return {};
}

// The audio file of the same name as the video, or "".
std::string FindCompanionAudio(const std::string& videoName)
{
    for (const char* ext : {".mpa", ".ac3", ".wav", ".m2a", ".mp2"}) {
        fs::path p(videoName);
        p.replace_extension(ext);
        std::error_code ec;
        if (!fs::is_regular_file(p, ec))
            continue;
        if (std::string(ext) == ".mp2" && BeginsWith(p.string(), PackCode))
            continue;
        return p.string();
    }
    return {};
}

// The VIDEO_TS.IFO of a DVD named by name: the file itself, the VIDEO_TS folder that holds it,
// or the folder that holds that one; "" when name is none of these. Discs made on other systems
// spell the names in small letters.
std::string DvdVolumeIfo(const std::string& name)
{
    auto child = [](const fs::path& folder, const std::string& upperName, bool wantFolder) -> std::string {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (UpperText(it->path().filename().string()) != upperName)
                continue;
            std::error_code kindError;
            if (wantFolder ? it->is_directory(kindError) : it->is_regular_file(kindError))
                return it->path().string();
        }
        return {};
    };
    const fs::path p(name);
    std::error_code ec;
    if (fs::is_regular_file(p, ec))
        return UpperText(p.filename().string()) == "VIDEO_TS.IFO" ? name : std::string();
    if (!fs::is_directory(p, ec))
        return {};
    if (UpperText(p.filename().string()) == "VIDEO_TS")
        return child(p, "VIDEO_TS.IFO", false);
    const std::string folder = child(p, "VIDEO_TS", true);
    return folder.empty() ? std::string() : child(folder, "VIDEO_TS.IFO", false);
}

} // namespace

bool TEditorSession::ConfirmDroppingWork()
{
    if ((!ProjectStore.IsProjectSaved || MarkerEditor.ChapterList->Modified == 1 ||
         MarkerEditor.SubtitleList->SaveState == 1 || CutEditor.Cuts->Modified == 1) &&
        !PromptPort->Confirm(Msg("ProjErr5")))
        return false;
    // New Project's question about cut points that went into no file; No keeps them.
    if (!CutEditor.Cuts->IsEmpty() && CutEditor.Cuts->Modified == 1 && !PromptPort->Confirm(Msg("WarnUser7")))
        return false;
    return true;
}

bool TEditorSession::ConfirmOpening()
{
    if (Operations.Running)
        return false;
    return ConfirmDroppingWork();
}

TCommandResult TEditorSession::OpenFiles(const std::string& fileName, const std::string& audioName, bool confirmed)
{
    if (Operations.Running)
        return Refuse();
    if (Transport.Mode != TPlayMode::None)
        Stop();
    if (!confirmed && !ConfirmDroppingWork())
        return TCommandResult::Failed();
    if (fileName == Media.LoadedVideo && !Media.LoadedVideo.empty())
        return TCommandResult::Failed(Msg("ProjErr6"));
    std::error_code ec;
    if (!fs::exists(fileName, ec))
        return TCommandResult::Failed(MsgFormat("ERR7", fileName));
    if (fs::is_directory(fileName, ec))
        return TCommandResult::Failed(MsgFormat("MP23", fileName));
    // Refused before anything is closed: the open project stays as it is.
    if (const std::string why = UnreadableStream(fileName); !why.empty()) {
        LogPort->ReportError(why);
        return TCommandResult::Failed(why);
    }
    NewProject();
    if (UpperText(fs::path(fileName).filename().string()) == "VIDEO_TS.IFO")
        return OpenDvdTitle(fileName);
    if (BeginsWith(fileName, SequenceHeaderCode)) {
        // An MPEG-1 video converted earlier opens as its MPEG-2 conversion.
        const std::string video = Services.OpenMpeg1AsIs ? fileName : ReuseTranscodedVideo(fileName);
        return StartOpen(video, audioName.empty() ? FindCompanionAudio(fileName) : audioName, false, false, false);
    }
    return OpenProgramStream(fileName, false);
}

TCommandResult TEditorSession::OpenDroppedFiles(const std::vector<std::string>& fileNames)
{
    if (Operations.Running)
        return Refuse();
    std::string video, audio;
    std::string refusal;   // why the first unreadable video offered was passed over
    // What a drop may open besides an elementary video with its audio; each ends the walk.
    enum class TWhole { None, ProgramStream, Project, DvdVolume } whole = TWhole::None;
    for (const std::string& given : fileNames) {
        if ((!video.empty() && !audio.empty()) || whole != TWhole::None)
            break;
        // A folder may come with a closing separator (".../VIDEO_TS/").
        std::string name = given;
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (fs::path(name).parent_path().empty())
            continue;
        const std::string u = UpperText(name);
        const std::string ext = UpperText(fs::path(name).extension().string());
        const bool transportName = ext == ".TS" || ext == ".M2TS" || ext == ".MTS" || ext == ".TRP";
        if (video.empty() && (Contains(u, ".MPG") || Contains(u, ".M2V") || Contains(u, ".MPV") || ext == ".VOB" ||
                              transportName)) {
            if (const std::string why = UnreadableStream(name); !why.empty()) {
                if (refusal.empty())
                    refusal = why;
                continue;
            }
        }
        if (video.empty() && Contains(u, ".MPG")) {
            if (BeginsWith(name, SequenceHeaderCode)) {
                video = name;
                continue;
            }
            if (BeginsWith(name, PackCode)) {
                video = name;
                whole = TWhole::ProgramStream;
                continue;
            }
        } else if (video.empty() && (Contains(u, ".M2V") || Contains(u, ".MPV"))) {
            video = name;
            continue;
        }
        if (video.empty()) {
            // A project opens as by Open Project; a DVD (its VIDEO_TS folder, the folder above it,
            // or VIDEO_TS.IFO) as its title list.
            if (ext == ".PJZ") {
                video = name;
                whole = TWhole::Project;
                continue;
            }
            if (const std::string ifo = DvdVolumeIfo(name); !ifo.empty()) {
                video = ifo;
                whole = TWhole::DvdVolume;
                continue;
            }
            // A DVB recording goes the way of a program stream: demultiplexed first.
            if (transportName) {
                video = name;
                whole = TWhole::ProgramStream;
                continue;
            }
            // Whatever its name, a file that begins with a pack header is a program stream (a DVD's
            // .VOB, a recorder's .MPEG) and one that begins with a sequence header is a video.
            std::error_code ec;
            if (fs::is_regular_file(name, ec)) {
                if (BeginsWith(name, PackCode)) {
                    video = name;
                    whole = TWhole::ProgramStream;
                    continue;
                }
                if (BeginsWith(name, SequenceHeaderCode)) {
                    video = name;
                    continue;
                }
            }
        }
        if (audio.empty() && (Contains(u, ".MPA") || Contains(u, ".M2A") || Contains(u, ".AC3") ||
                              Contains(u, ".WAV") || (Contains(u, ".MP2") && !BeginsWith(name, PackCode))))
            audio = name;
    }
    if (video.empty()) {
        if (refusal.empty())
            return TCommandResult::Failed();
        LogPort->ReportError(refusal);
        return TCommandResult::Failed(refusal);
    }
    // The new files must not play on: playback ends before anything is closed.
    if (Transport.Mode != TPlayMode::None)
        Stop();
    // A project asks Open Project's own question about the work it replaces.
    if (whole == TWhole::Project)
        return OpenProject(video);
    if (!ConfirmDroppingWork())
        return TCommandResult::Failed();
    // A drop leaves the project's saved state as it was.
    const bool saved = ProjectStore.IsProjectSaved;
    NewProject();
    ProjectStore.IsProjectSaved = saved;
    if (whole == TWhole::DvdVolume)
        return OpenDvdTitle(video);
    if (whole == TWhole::ProgramStream)
        return OpenProgramStream(video, true);
    const std::string companion = audio.empty() ? FindCompanionAudio(video) : audio;
    return StartOpen(ReuseTranscodedVideo(video), companion, false, false, true);
}

TUserPrompt::TFileChoice TEditorSession::ElementaryFilesChoice(const std::string& programStream)
{
    const std::string language = CurrentLanguageFile();
    // Without a language file the built-in English text is used; with one, the same text is handed
    // over as the default for the key.
    auto text = [&](const std::string& key, const std::string& builtin) {
        return language.empty() ? builtin : TLanguageTexts(language).Text(key, builtin);
    };
    const fs::path input(programStream);
    TUserPrompt::TFileChoice choice;
    choice.Title = text("SaveElementaryFilesDialog.Title", "Save Elementary Files to");
    choice.Filter = text("SaveElementaryFilesDialog.Filter", "Elementary Files|*.m?v");
    choice.InitialDir = input.parent_path().string();
    // The proposed name is the input without its extension: for /v/clip.mpg it is /v/clip, with
    // m2v as the default extension.
    choice.FileName = (input.parent_path() / input.stem()).string();
    choice.DefaultExt = "m2v";
    return choice;
}

// Removes the last extension from the chosen name, because the demultiplexer takes a base name for
// its outputs: /out/clip.m2v gives /out/clip, and /out/a.b.m2v gives /out/a.b.
std::string TEditorSession::ElementaryOutputBase(const std::string& chosen)
{
    const fs::path p(chosen);
    return (p.parent_path() / p.stem()).string();
}

bool TEditorSession::ChooseTransportAudio(const std::string& fileName, std::vector<int32_t>& audio)
{
    audio.clear();
    // The program the run takes: the first with a video stream; its audio streams of the kinds
    // taken (MPEG audio and AC-3).
    const std::vector<TTransportStream> streams = TransportStreams(fileName);
    int32_t program = -1;
    for (const auto& s : streams) {
        if (program < 0 && s.Kind >= DEMUX_KIND_MPEG1_VIDEO && s.Kind <= DEMUX_KIND_VC1)
            program = s.Program;
    }
    std::vector<int32_t> tracks;
    std::vector<std::string> items;
    for (const auto& s : streams) {
        if (s.Program != program || s.Track == 0 || (s.Kind != DEMUX_KIND_MPEG_AUDIO && s.Kind != DEMUX_KIND_AC3))
            continue;
        char pid[16];
        std::snprintf(pid, sizeof pid, "0x%04X", s.Pid);
        std::string item = MessageFormat("TS9", std::to_string(s.Track), "Audio %s") + ": " + s.Codec;
        if (!s.Language.empty())
            item += " [" + s.Language + "]";
        items.push_back(item + " (PID " + pid + ")");
        tracks.push_back(s.Track);
    }
    if (tracks.size() < 2)
        return true;
    const int chosen =
        PromptPort->ChooseItem(MessageText("TS10", "Which audio stream shall be opened with the video?"), items);
    if (chosen < 0 || static_cast<size_t>(chosen) >= tracks.size())
        return false;
    audio = {tracks[static_cast<size_t>(chosen)]};
    return true;
}

TCommandResult TEditorSession::OpenProgramStream(const std::string& programStream, bool keepProjectSaved)
{
    const std::string chosen = PromptPort->SaveFile(ElementaryFilesChoice(programStream));
    if (chosen.empty())
        return TCommandResult::Failed();
    // A stream with several audio streams asks which one goes with the video, as the DeMux
    // button does.
    if (!ChooseSourceAudio(programStream, Media.NextDemuxAudio))
        return TCommandResult::Failed();
    return StartOpen(programStream, {}, true, true, keepProjectSaved, ElementaryOutputBase(chosen));
}

TCommandResult TEditorSession::OpenAudio(const std::string& audioName)
{
    if (Operations.Running)
        return Refuse();
    if (audioName.empty() || BeginsWith(audioName, PackCode))
        return TCommandResult::Failed();
    Media.LoadedVideo = Media.Video;
    Media.LoadedAudio.clear();
    // The tables are emptied by the opening: the project has changed.
    ProjectStore.IsProjectSaved = false;
    return StartOpen(Media.Video, audioName, false, false, true);
}

TCommandResult TEditorSession::CloseFiles()
{
    if (Operations.Running)
        return Refuse();
    NewProject();
    RefreshCommandStates();
    return TCommandResult::Done();
}

void TEditorSession::NewProject()
{
    Media.DvdPlayerOffered = true;
    Emit([](TSessionObserver& o) { o.NewProjectStarted(); });
    ResetEditor();
}

void TEditorSession::ResetEditor()
{
    if (Window->Decoder().Available())
        Window->CloseVideoFile();
    Player->Close();
    Media.Video.clear();
    Media.Audio.clear();
    Media.LoadedVideo.clear();
    Media.LoadedAudio.clear();
    Media.AudioFile = {};
    // The open flags go with the files: nothing closed is left marked open.
    Media.IsVideoOpen = Media.IsAudioOpen = Media.IsAudioLonger = false;
    Media.RateState.VideoOpen = false;
    Media.Flags = {};
    Media.Headers.clear();
    Media.FrameEntries.clear();
    Media.AudioFrames.clear();
    Media.AudioHead = {};
    Media.IndexTable.Clear();
    Media.Frames = 0;
    Media.AudioMs = 0;
    Media.Gops = Media.ShortGops = Media.LongGops = Media.FirstGop = 0;
    Media.FirstI = Media.LastI = 0;
    Media.ParameterValues = {};
    Media.ComplianceCheck = false;
    Media.WindowCaption = "Framewright";
    MarkerEditor.Markers.Clear();
    MarkerEditor.Markers.ClearPendingMarks();
    MarkerEditor.Markers.Modified = 0;
    CutEditor.Cuts->FrameCount = 0;
    CutEditor.Cuts->ClearTable();
    ResetMarkerTables(false);
    ProjectStore.IsProjectSaved = true;
    ProjectStore.SaveProjectForMarks = false;
    MarkerEditor.ForgetSteps();
    Transport.Position = 0;
    Transport.TimelineEnd = 2147483647;
    Emit([](TSessionObserver& o) { o.FilesClosed(); });
    for (TSessionTable t : {TSessionTable::FrameIndex, TSessionTable::FrameControl, TSessionTable::Chapters,
                            TSessionTable::Subtitles, TSessionTable::Cuts})
        NotifyTables(t);
    NotifyMarks();
}

TCommandResult TEditorSession::StartOpen(std::string video, std::string audio, bool forceIndex, bool demuxFirst,
                                         bool keepProjectSaved, std::string demuxBase)
{
    auto job = std::make_shared<TOpenJob>();
    job->Video = std::move(video);
    job->Audio = std::move(audio);
    job->DemuxFirst = demuxFirst;
    job->DemuxBase = std::move(demuxBase);
    job->DemuxAudio = std::move(Media.NextDemuxAudio);
    Media.NextDemuxAudio.clear();
    job->DvdTitle = Media.NextDvdTitle;
    job->DvdChapters = std::move(Media.NextDvdChapters);
    Media.NextDvdTitle = 0;
    Media.NextDvdChapters.clear();
    job->Rebuild = Media.RebuildNext;
    Media.RebuildNext = false;
    job->Flags = Media.Flags;
    job->IndexVideo = !job->Video.empty() && (job->Video != Media.LoadedVideo || demuxFirst);
    job->IndexAudio = !job->Audio.empty() && job->Audio != Media.LoadedAudio;
    (void)forceIndex;   // the analysis checks an existing index against its stream in any case
    job->Ports = MakePorts(demuxFirst ? TLongOperationKind::Demultiplexing : TLongOperationKind::Indexing);
    const bool saved = keepProjectSaved ? ProjectStore.IsProjectSaved : true;
    StartOperation(
        TLongOperationKind::Indexing,
        [this, job] {
            TOperationPorts& ports = *job->Ports;
            if (job->DemuxFirst) {
                TDemuxRequest request;
                request.Files = {job->Video};
                request.OutputBase = job->DemuxBase;
                request.Audio = job->DemuxAudio;
                TOperationPorts::TDemuxProgress progress(ports);
                job->Demux = job->DvdTitle > 0 ? RunDvdTitleDemux(job->Video, job->DvdTitle, request, &ports, &progress)
                                               : RunDemux(request, &ports, &progress);
                const TEditorFileNames names =
                    EditorNamesAfterDemux(false, false, {job->Video, {}}, job->Demux);
                job->Video = job->Demux.VideoName;
                job->Audio = job->Demux.LastGaveMpeg2WithAudio ? names.AudioName : std::string();
                job->IndexVideo = !job->Video.empty();
                job->IndexAudio = !job->Audio.empty();
                ports.SetKind(TLongOperationKind::Indexing);
            }
            if (job->IndexVideo && !ports.CancelRequested)
                job->VideoRc = AnalyseVideo(job->Video, job->Rebuild, job->Flags, job->VideoResult,
                                            ports.ParserObserver());
            if (job->IndexAudio && !ports.CancelRequested)
                job->AudioRc = AnalyseAudio(job->Audio, job->Rebuild, job->AudioResult, ports.ParserObserver());
            PrepareAudioPlayer(*job);
        },
        [this, job, saved, keepProjectSaved] {
            if (DetourMpeg1(job, keepProjectSaved))
                return;
            ApplyOpen(*job);
            if (Media.IsVideoOpen && !job->DvdChapters.empty())
                ImportTitleChapters(job->DvdChapters);
            // A recording refused (H.264 video, no such program ...) says why.
            if (job->DemuxFirst && !job->Demux.Files.empty() && job->Demux.Files[0].Transport &&
                job->Demux.Files[0].Result <= 0 && Media.OpenFailure.empty())
                Media.OpenFailure = job->Demux.Files[0].ReportText;
            ProjectStore.IsProjectSaved = saved;
            const bool any = Media.IsVideoOpen || Media.IsAudioOpen;
            TCommandResult r;
            if (job->Ports->CancelRequested)
                r = TCommandResult::Failed();
            else if (!any)
                // The reason is in the log already; the box says that nothing is open, and why.
                r = TCommandResult::Failed(Media.OpenFailure.empty() ? Msg("PRG8", MsgPlace::Open)
                                                                      : Msg("PRG8", MsgPlace::Open) + "\n" + Media.OpenFailure);
            else if (!Media.OpenFailure.empty())
                r = TCommandResult::Failed(Media.OpenFailure);
            NotifyMarks();
            FinishOperation(TLongOperationKind::Indexing, r);
            ApplyPendingProject();
        });
    return Started();
}

// Last step on the worker thread; FinishOpen in ApplyOpen is its counterpart. Audio that was not
// analysed successfully is not prepared, and ApplyOpen does not call FinishOpen for it either.
void TEditorSession::PrepareAudioPlayer(const TOpenJob& job)
{
    // The owner thread finishes the opening in ApplyOpen; the player is left alone until then.
    if (job.IndexAudio && job.AudioRc == AudioAnalysed && !job.Ports->CancelRequested)
        Player->PrepareOpen(job.Audio);
}

void TEditorSession::ApplyOpen(TOpenJob& job)
{
    Media.OpenFailure.clear();
    // Every opening, even one that opens nothing, takes the DVD player away until a new project.
    Media.DvdPlayerOffered = false;
    auto report = [this](const std::string& text) {
        LogPort->ReportError(text);
        if (Media.OpenFailure.empty())
            Media.OpenFailure = text;
    };
    Media.Video = job.Video;
    Media.Audio = job.Audio;
    Media.AudioFile.FileName = Media.Audio;
    Media.AudioFile.AudioDelay = 0;
    if (job.Ports->CancelRequested) {
        // Cancelled while indexing: nothing was taken over.
        Media.Video.clear();
        Media.Audio.clear();
        Media.AudioFile = {};
        return;
    }
    const bool wasVideoOpen = Media.IsVideoOpen, wasAudioOpen = Media.IsAudioOpen;
    Media.IsVideoOpen = Media.IsAudioOpen = Media.IsAudioLonger = false;

    // Video.
    if (!Media.Video.empty()) {
        if (!job.IndexVideo) {
            Media.IsVideoOpen = wasVideoOpen;
        } else {
            if (Window->Decoder().Available())
                Window->CloseVideoFile();
            Media.Flags = job.Flags;
            TVideoAnalysis& v = job.VideoResult;
            Media.IndexReused = v.IndexReused;
            Media.IndexError = v.IndexWriteError;
            Media.Sequence = v.SequenceHeader;
            Media.Picture = v.FrameHeader;
            Media.Gop = v.GopHeader;
            Media.Headers = std::move(v.HeaderList);
            Media.FrameEntries = std::move(v.FrameList);
            Media.AudioHead = TAudioHeader{};
            if (job.VideoRc != VideoAnalysed || Media.FrameEntries.empty()) {
                if (job.VideoRc == VideoNotFound)
                    report(MsgFormat("MP23", Media.Video));
                else
                    report(Msg("ERR3") + "\r" + Msg("ERR4"));
                Media.Headers.clear();
                Media.FrameEntries.clear();
                Media.Frames = 0;
                Media.Audio.clear();
                Media.LoadedVideo.clear();
            } else {
                LogPort->WriteLog(MsgFormat("GEN5", Media.Video) + std::to_string(Media.Headers.size()));
                Media.Frames = static_cast<int64_t>(Media.FrameEntries.size());
                Media.RateState.ChooseRateOnOpen(Media.Sequence.FrameRateCode, v.FilmPulldown);
                Window->SetDisplayGeometry(&Media.Sequence, Window->VideoArea, 1.0);
                if (Services.PicturesOnDemand) {
                    Window->OpenVideoFileLater(Media.Video, [this] { return EnsureDisplay(); });
                    Media.IsVideoOpen = true;
                } else if (!EnsureDisplay())
                    report(Msg("ERR6"));
                else if (Window->OpenVideoFile(Media.Video))
                    Media.IsVideoOpen = true;
                else
                    report(Msg("ERR5"));
                Media.LoadedVideo = Media.Video;
            }
        }
    }
    Media.RateState.VideoOpen = Media.IsVideoOpen;

    // Audio.
    if (Media.Audio.empty()) {
        Media.LoadedAudio.clear();
        Player->Close();
        Media.AudioFrames.clear();
        Media.AudioHead.FrameSize = 0;
    } else if (!job.IndexAudio) {
        Media.IsAudioOpen = wasAudioOpen;
    } else {
        Player->Close();
        TAudioAnalysis& a = job.AudioResult;
        Media.AudioReused = a.IndexReused;
        Media.AudioIndexError = a.IndexWriteError;
        Media.AudioFrames = std::move(a.AudioFrameList);
        Media.AudioHead = job.AudioRc == AudioAnalysed ? a.Header : TAudioHeader{};
        Media.Wav = a.Wav;
        Media.AudioMs = job.AudioRc == AudioAnalysed ? a.AudioDuration : 0;
        switch (job.AudioRc) {
        case AudioAnalysed:
            break;
        case AudioFileMissing:
            report(MsgFormat("ERR7", Media.Audio));
            break;
        case AudioFileUnreadable:
            report(MsgFormat("MP23", Media.Audio));
            break;
        case AudioWavUnrecognised:
            Media.OpenFailure = Media.OpenFailure.empty() ? Msg("ERR8") : Media.OpenFailure;
            break;
        default:
            report(Msg("ERR8") + "\r" + Msg("ERR4"));
            break;
        }
        const bool wav = IsWavName(Media.Audio);
        Media.LoadedAudio = job.AudioRc == AudioAnalysed && !wav ? Media.Audio : std::string();
        if (job.AudioRc == AudioAnalysed) {
            if (Media.LoadedVideo.empty()) {
                // Without a video the timeline counts audio frames (WAV: samples).
                if (wav) {
                    Media.AudioHead.FrameTime = 1000.0 / Media.Wav.SampleRate;
                    Media.RateState.FrameRate = Media.RateState.StreamFrameRate = Media.Wav.SampleRate;
                } else {
                    Media.RateState.FrameDuration = Media.AudioHead.FrameTime;
                    Media.RateState.FrameRate = 1000.0 / Media.RateState.FrameDuration;
                }
            }
            if (Player->FinishOpen(Media.Audio))
                Media.IsAudioOpen = true;
            else
                report(Msg("ERR10"));
            if (wav) {
                const TWAVFile& w = Media.Wav;
                for (const auto& [label, value] :
                     {std::pair<const char*, int64_t>{"DataSize       = ", w.DataSize}, {"BytesPerSecond = ", w.BytesPerSecond},
                      {"BytesPerSample = ", w.BytesPerSample}, {"SampleRate     = ", w.SampleRate},
                      {"BitsPerSample  = ", w.BitsPerSample}, {"ChannelMode    = ", w.ChannelMode}})
                    LogPort->WriteLog(label + std::to_string(value));
            }
        }
    }

    UpdateTimelineLength();
    Media.WindowCaption = "Framewright - " + BaseName(Media.Video);
    if (!Media.Audio.empty())
        Media.WindowCaption += " + " + BaseName(Media.Audio);
    if (Media.IsVideoOpen || Media.IsAudioOpen)
        Emit([](TSessionObserver& o) { o.FilesOpened(); });
    if (Media.IsVideoOpen) {
        MoveTimeline(0);
        FillFrameIndexTable();
        ShowProjectParameters();
    }
    MoveTimeline(0);
}

bool TEditorSession::EnsureDisplay()
{
    if (OwnDecoder && !OwnDecoder->Available())
        OwnDecoder->LoadOnDemand();
    // A decoder whose loading waited is loaded here, when the first picture is wanted.
    if (!Decoder->Prepare()) {
        const std::string why = Decoder->LoadError();
        if (!why.empty())
            LogPort->ReportError(Msg("ERR9") + " (" + why + ")");
        return false;
    }
    if (!Window->DisplayReady)
        Window->InitVideoDisplay();
    return Window->DisplayReady;
}

void TEditorSession::UpdateTimelineLength()
{
    const double d = Media.RateState.FrameDuration > 0 ? Media.RateState.FrameDuration : 40.0;
    const int64_t audioFrames = static_cast<int64_t>((Media.AudioMs + Media.AudioFile.AudioDelay) / d);
    if (Media.IsVideoOpen && !Media.IsAudioOpen)
        Media.IsAudioLonger = false;
    else if (Media.IsAudioOpen && !Media.IsVideoOpen)
        Media.IsAudioLonger = true;
    else if (Media.IsVideoOpen && Media.IsAudioOpen)
        Media.IsAudioLonger = audioFrames > Media.Frames;
    else {
        Media.IsAudioLonger = false;
        SetLastFrame(2147483647);
    }
    if (!Media.Audio.empty() && IsWavName(Media.Audio)) {
        Media.IsAudioLonger = false;
        if (Media.IsVideoOpen)
            SetLastFrame(Media.Frames - 1);
        else if (Media.IsAudioOpen)
            SetLastFrame(std::max<int64_t>(0, static_cast<int64_t>(Media.AudioMs / d) - 1));
    } else if (Media.IsAudioLonger) {
        SetLastFrame(audioFrames - 1);
    } else if (Media.IsVideoOpen) {
        SetLastFrame(Media.Frames - 1);
    }
}

void TEditorSession::FillFrameIndexTable()
{
    const TFrameIndexSummary s =
        fw::FillFrameIndexTable(Media.FrameEntries, Media.RateState, Media.Flags, Media.IndexTable);
    Media.Gops = s.GopCount;
    Media.ShortGops = s.ShortGopCount;
    Media.LongGops = s.LongGopCount;
    Media.Frames = s.FrameCount;
    Media.FirstI = s.FirstIFrame;
    Media.LastI = s.LastIFrame;
    Media.ComplianceCheck = ComplianceCheckEnabled(Media.FirstI, Media.Flags.WarningFlags);
    // The tables start again; the automatic chapter point lies on the first I-frame.
    MarkerEditor.Markers.Clear();
    MarkerEditor.Markers.ClearPendingMarks();
    // The count first: the emptied table's totals are the whole video in TRIM mode.
    CutEditor.Cuts->FrameCount = Media.Frames;
    CutEditor.Cuts->ClearTable();
    ResetMarkerTables(true);
    MarkerEditor.Markers.Modified = 0;
    MarkerEditor.ForgetSteps();
    for (TSessionTable t : {TSessionTable::FrameIndex, TSessionTable::FrameControl, TSessionTable::Chapters,
                            TSessionTable::Subtitles, TSessionTable::Cuts})
        NotifyTables(t);
}

void TEditorSession::ShowProjectParameters()
{
    TProjectParameterSource src;
    src.VideoName = Media.Video;
    src.AudioName = Media.Audio;
    src.SequenceHeader = Media.Sequence;
    src.FrameHeader = Media.Picture;
    src.FrameList = &Media.FrameEntries;
    src.FrameIndexTable = &Media.IndexTable;
    src.GopCount = Media.Gops;
    src.FrameCount = Media.Frames;
    src.AudioHeader = Media.AudioHead;
    src.AudioDuration = Media.AudioMs;
    const TProjectParameters p = fw::ShowProjectParameters(src, Media.RateState, Media.Flags.WarningFlags);
    Media.ParameterValues = p.Values;
    if (Media.Sequence.FrameRateCode != 0)
        Media.FirstGop = p.FirstGopLength;
    // The rules tested here add bits after the table was filled; a stream whose only findings
    // come from them must still be checkable.
    Media.ComplianceCheck = ComplianceCheckEnabled(Media.FirstI, Media.Flags.WarningFlags);
    const std::string log = ProjectParametersLog(ProjectParameterLabels(), Media.ParameterValues);
    if (!log.empty())
        LogPort->WriteLog(log);
}

} // namespace fw
