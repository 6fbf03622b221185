// Opening a whole DVD title in the editor session: the title and its audio stream chosen, the
// title's cells demultiplexed as one program stream through the volume adapter, its chapters
// taken into the chapter list.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/EditorSession.h"
#include "app/SessionInternals.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "demux/DeMux.h"
#include "dvdplayer/DvdTitleSource.h"
#include "edit/DemuxTransport.h"
#include "stream/FileError.h"

namespace fw {

namespace fs = std::filesystem;

namespace {

// Lets the demultiplexer's plain function callbacks reach a C++ reader and observer: the static
// functions get the bridge back as their void pointer. It owns neither, so both must outlive the
// demultiplexing call. Observer may be null; progress is then dropped and a cancel is never asked
// for.
struct TTitleBridge {
    dvd::TDvdTitleReader* Reader;
    TDemuxObserver* Observer;
    static int64_t Read(void* c, uint8_t* buffer, int64_t position, int64_t count)
    {
        return static_cast<TTitleBridge*>(c)->Reader->Read(buffer, position, count);
    }
    static void Progress(void* c, int32_t kind, int32_t blocks)
    {
        if (auto* o = static_cast<TTitleBridge*>(c)->Observer)
            o->BlockProgress(kind, blocks);
    }
    static int32_t Cancel(void* c)
    {
        auto* o = static_cast<TTitleBridge*>(c)->Observer;
        return o && o->CancelRequested() ? 1 : 0;
    }
};

} // namespace

// Asks for the title and, where there is a choice, its audio stream, and fills choice for the
// callers that open or demultiplex it. A volume that cannot be read fails with a message; a
// question the user leaves fails without one.
TCommandResult TEditorSession::ChooseDvdTitle(const std::string& volumePath, TDvdTitleChoice& choice)
{
    choice = {};
    dvd::TDvdVolume volume;
    if (volume.Open(volumePath) != dvd::DvdOpened)
        return TCommandResult::Failed(volume.Error());
    const std::vector<dvd::TDvdTitleOutline> titles = dvd::DvdTitleOutlines(volume);
    if (titles.empty())
        return TCommandResult::Failed(MessageFormat("TS12", volumePath, "No title of %s can be read"));
    // Each title with its length, chapters and audio languages.
    std::vector<std::string> items;
    // One item per title in the order of titles, so the answer can index both. With the default
    // texts, title 2 with 12 chapters reads Title 2, its duration, 12 chapters, then Audio 1 [en],
    // or just Audio 1 where no language is known.
    for (const auto& t : titles) {
        std::string item = MessageFormat("TS13", std::to_string(t.Title), "Title %s") + ": " + t.DurationText() +
                           ", " + std::to_string(t.ChapterFrames.size()) + " " + MessageText("TS14", "chapters");
        for (size_t a = 0; a < t.AudioLanguages.size(); ++a)
            item += ", " + MessageFormat("TS9", std::to_string(a + 1), "Audio %s") +
                    (t.AudioLanguages[a].empty() ? "" : " [" + t.AudioLanguages[a] + "]");
        items.push_back(item);
    }
    // A single title is taken without asking. Otherwise a negative answer means nothing was
    // chosen.
    const int chosenTitle =
        items.size() == 1 ? 0 : PromptPort->ChooseItem(MessageText("TS15", "Which title shall be opened?"), items);
    if (chosenTitle < 0 || static_cast<size_t>(chosenTitle) >= titles.size())
        return TCommandResult::Failed();
    const dvd::TDvdTitleOutline& title = titles[static_cast<size_t>(chosenTitle)];
    // With one stream or none no question is asked and choice.Audio stays empty, which leaves the
    // audio to the demultiplexer's default.
    if (title.AudioLanguages.size() > 1) {
        std::vector<std::string> tracks;
        for (size_t a = 0; a < title.AudioLanguages.size(); ++a)
            tracks.push_back(MessageFormat("TS9", std::to_string(a + 1), "Audio %s") +
                             (title.AudioLanguages[a].empty() ? "" : " [" + title.AudioLanguages[a] + "]"));
        const int chosen =
            PromptPort->ChooseItem(MessageText("TS10", "Which audio stream shall be opened with the video?"), tracks);
        if (chosen < 0 || static_cast<size_t>(chosen) >= tracks.size())
            return TCommandResult::Failed();
        // The stream's number on the disc counted from 1, not a stream id: the second item gives
        // 2. RunDvdTitleDemux sets DiscNumbers so that it is understood this way.
        choice.Audio = {chosen + 1};
    }
    // The title's own number is kept rather than its place in the list; RunDvdTitleDemux looks it
    // up by that number.
    choice.Title = title.Title;
    choice.Chapters = title.ChapterFrames;
    // The outputs beside the DVD folder, named after the title.
    char name[32];
    std::snprintf(name, sizeof name, "title%02d", title.Title);
    // Two steps up from the IFO file: Disc/VIDEO_TS/VIDEO_TS.IFO with title 3 proposes
    // Disc/title03.vob, next to the VIDEO_TS folder.
    choice.Proposed = (fs::path(volumePath).parent_path().parent_path() / name).string() + ".vob";
    return TCommandResult::Done();
}

// The questions shared by opening and demultiplexing a title: title and audio first, since the
// proposed output name depends on the title, then where to save. outputBase is set only on
// success.
TCommandResult TEditorSession::ChooseDvdTitleOutput(const std::string& volumePath, TDvdTitleChoice& title,
                                                    std::string& outputBase)
{
    if (TCommandResult r = ChooseDvdTitle(volumePath, title); !r.Ok)
        return r;
    const std::string chosenName = PromptPort->SaveFile(ElementaryFilesChoice(title.Proposed));
    if (chosenName.empty())
        return TCommandResult::Failed();
    outputBase = ElementaryOutputBase(chosenName);
    return TCommandResult::Done();
}

TCommandResult TEditorSession::OpenDvdTitle(const std::string& volumePath)
{
    TDvdTitleChoice title;
    std::string outputBase;
    if (TCommandResult r = ChooseDvdTitleOutput(volumePath, title, outputBase); !r.Ok)
        return r;
    // Left in Media for the opening that StartOpen begins, so they must be set before it. A
    // cancelled question has returned by now and leaves them as they were.
    Media.NextDemuxAudio = title.Audio;
    Media.NextDvdTitle = title.Title;
    Media.NextDvdChapters = title.Chapters;
    return StartOpen(volumePath, {}, true, true, false, outputBase);
}

// Gives the path of the volume's VIDEO_TS.IFO for a DVD folder, its VIDEO_TS folder or that file
// itself, and an empty string for everything else. The error_code overloads make a path that
// cannot be examined count as no DVD instead of throwing.
std::string TEditorSession::DvdVolumeOf(const std::string& path)
{
    std::error_code ec;
    const fs::path p(path);
    // A file is matched by name in upper or lower case and returned as it was given.
    if (!fs::is_directory(p, ec))
        return UpperText(p.filename().string()) == "VIDEO_TS.IFO" && fs::is_regular_file(p, ec) ? path : std::string();
    // The DVD folder, or the VIDEO_TS folder in it.
    for (const fs::path& folder : {p / "VIDEO_TS", p / "video_ts", p}) {
        // Both spellings are tried because file names can be case-sensitive.
        for (const char* name : {"VIDEO_TS.IFO", "video_ts.ifo"}) {
            if (fs::is_regular_file(folder / name, ec))
                return (folder / name).string();
        }
    }
    return {};
}

TCommandResult TEditorSession::DemultiplexDvdTitle(const std::string& volumePath)
{
    // Tested before the questions, so that the user does not answer them for a run that would be
    // refused.
    if (Operations.Running)
        return Refuse();
    TDvdTitleChoice title;
    std::string outputBase;
    if (TCommandResult r = ChooseDvdTitleOutput(volumePath, title, outputBase); !r.Ok)
        return r;
    TDemuxRequest request;
    request.Files = {volumePath};
    request.OutputBase = outputBase;
    request.Audio = title.Audio;
    const int number = title.Title;
    // The task holds copies of the path, number and request, so it needs neither this method's
    // locals nor the session.
    return StartDemux([volumePath, number, request](TLog* log, TDemuxObserver* observer) {
        return RunDvdTitleDemux(volumePath, number, request, log, observer);
    });
}

// Fills audio with the stream to ask for. False means the user left the question; true with an
// empty list means there was nothing to ask or the file could not be examined, and the run goes
// ahead with its default.
bool TEditorSession::ChooseSourceAudio(const std::string& fileName, std::vector<int32_t>& audio)
{
    audio.clear();
    bool transport = false;
    try {
        transport = IsTransportStreamFile(fileName);
    } catch (const TFileError&) {
        return true; // the run reports it
    }
    if (transport)
        return ChooseTransportAudio(fileName, audio);
    // A program stream: its audio streams as the start of the stream shows them, numbered as the
    // pass numbers them; the one chosen is asked for by its stream id.
    DeMuxPsListing listing;
    // A failed probe and a stream with fewer than two audio streams both go on without a question.
    if (DeMuxProbeStreams(fileName.c_str(), 0, &listing) != 0 || listing.StreamCount < 2)
        return true;
    std::vector<std::string> items;
    for (int k = 0; k < listing.StreamCount; ++k) {
        const DeMuxPsStream& s = listing.Streams[k];
        char id[16];
        // The id is shown in hexadecimal, so 129 reads 0x81; it tells apart streams with the same
        // codec.
        std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(s.Id));
        items.push_back(MessageFormat("TS9", std::to_string(s.Track), "Audio %s") + ": " + s.Codec + " (" + id + ")");
    }
    const int chosen =
        PromptPort->ChooseItem(MessageText("TS10", "Which audio stream shall be opened with the video?"), items);
    if (chosen < 0 || chosen >= listing.StreamCount)
        return false;
    // Here the request carries a stream id, unlike a DVD title's, which carries the disc's stream
    // number.
    audio = {listing.Streams[chosen].Id};
    return true;
}

TCommandResult TEditorSession::DemultiplexSource(const std::string& fileName)
{
    if (Operations.Running)
        return Refuse();
    // A DVD is recognised first, because its titles are read through the volume and not as a
    // single source file.
    if (const std::string volume = DvdVolumeOf(fileName); !volume.empty())
        return DemultiplexDvdTitle(volume);
    const std::string chosen = PromptPort->SaveFile(ElementaryFilesChoice(fileName));
    if (chosen.empty())
        return TCommandResult::Failed();
    TDemuxRequest request;
    request.Files = {fileName};
    request.OutputBase = ElementaryOutputBase(chosen);
    // Asked after the output name; leaving either question starts nothing.
    if (!ChooseSourceAudio(fileName, request.Audio))
        return TCommandResult::Failed();
    return Demultiplex(request);
}

// Demultiplexes one title and returns a run with exactly one file entry, failed or not. It opens
// the volume anew from its path, so it depends on nothing kept from the questions. Both log and
// observer may be null.
TDemuxRunResult TEditorSession::RunDvdTitleDemux(const std::string& volumePath, int titleNumber,
                                                 const TDemuxRequest& request, TLog* log, TDemuxObserver* observer)
{
    TDemuxRunResult run;
    TDemuxFile f;
    f.InputName = volumePath;
    f.OutputBase = request.OutputBase;
    const std::string caption = MessageText("DM1", "De-Multiplexing") + " \"" +
                                MessageFormat("TS13", std::to_string(titleNumber), "Title %s") + "\"...";
    if (log)
        log->WriteLog(caption);
    dvd::TDvdVolume volume;
    const dvd::TDvdTitleOutline* title = nullptr;
    std::vector<dvd::TDvdTitleOutline> titles;
    // A volume that does not open leaves titles empty, and the run then ends like one whose title
    // is not found.
    if (volume.Open(volumePath) == dvd::DvdOpened)
        titles = dvd::DvdTitleOutlines(volume);
    // Points into titles, which must stay unchanged while the reader and the options below use the
    // title.
    for (const auto& t : titles)
        title = t.Title == titleNumber ? &t : title;
    if (!title) {
        f.LibraryResult = f.Result = DEMUX_INPUT_ERROR;
        f.ReportText = MessageFormat("TS12", volumePath, "No title of %s can be read");
    } else {
        dvd::TDvdTitleReader reader(volume, *title);
        if (observer) {
            // The size in mebibytes, rounded to the nearest: 1572864 bytes plus 524288 gives
            // 2097152, which is 2.
            observer->RunStarted(1, (reader.Size() + 524288) / 1048576);
            observer->FileStarted(0, caption, (reader.Size() + 524288) / 1048576);
        }
        // Zeroed first, so that languages, palette and sub-pictures not set below stay empty or
        // off.
        DeMuxPsOptions options = {};
        // Existing output files are replaced only when the request says so.
        options.Flags = request.Overwrite ? 0 : DEMUX_NO_REPLACE;
        options.AudioCount = static_cast<int32_t>(request.Audio.size());
        for (size_t i = 0; i < request.Audio.size() && i < 16; ++i)
            options.Audio[i] = request.Audio[i];
        // The languages go in by stream position, as the disc lists them; snprintf cuts an
        // overlong one and still ends it with a null.
        for (size_t i = 0; i < title->AudioLanguages.size() && i < 32; ++i)
            std::snprintf(options.Languages[i], sizeof options.Languages[i], "%s", title->AudioLanguages[i].c_str());
        options.DiscNumbers = 1; // the disc's audio stream numbers, as its IFO lists the languages
        // The title's subtitles come along as VobSub pairs, with the disc's palette and languages.
        if (!title->SubpictureLanguages.empty()) {
            options.Subpictures = 1;
            options.HavePalette = 1;
            for (int i = 0; i < 16; ++i)
                options.Palette[i] = title->Palette[size_t(i)];
            for (size_t i = 0; i < title->SubpictureLanguages.size() && i < 32; ++i)
                std::snprintf(options.SubpictureLanguages[i], sizeof options.SubpictureLanguages[i], "%s",
                              title->SubpictureLanguages[i].c_str());
        }
        DeMuxPsInfo info;
        TTitleBridge bridge{&reader, observer};
        // The bridge is passed twice, once for reading and once for progress and cancelling.
        // Reader, volume and bridge are locals, which is enough because the result is used as soon
        // as the call returns.
        f.LibraryResult = DeMultiplexStreamsFrom(&TTitleBridge::Read, &bridge, reader.Size(), f.OutputBase.c_str(),
                                                 &options, &info, &TTitleBridge::Progress, &TTitleBridge::Cancel,
                                                 &bridge);
        f.Result = f.LibraryResult;
        const int32_t r = f.LibraryResult;
        // A positive result is a set of flags telling what was written. Zero and negative values
        // are failures or a cancel, and info is not read for them.
        if (r > 0) {
            f.VideoName = f.OutputBase + ((r & DEMUX_MPEG1_VIDEO) ? ".m1v" : ".m2v");
            for (int k = 0; k < info.TrackCount; ++k) {
                // Output is the ending added to the output base; an empty one means there is no
                // file to list.
                if (info.Tracks[k].Output[0])
                    f.AudioNames.push_back(f.OutputBase + info.Tracks[k].Output);
            }
            // Without a requested stream, the default audio file's name is derived from the result
            // flags.
            if (options.AudioCount == 0) {
                if (const std::string name = DefaultAudioName(f.OutputBase, r); !name.empty())
                    f.AudioNames.push_back(name);
            }
            // The first name stands for the title's audio, so the order of the list matters.
            f.AudioName = f.AudioNames.empty() ? std::string() : f.AudioNames.front();
            std::string subpictures;
            for (int k = 0; k < info.SubpictureCount; ++k) {
                if (!info.Subpictures[k].Output[0])
                    continue;
                // With base out/film and an ending of _s1, out/film_s1.idx is listed and the
                // report shows film_s1.idx/.sub.
                const std::string pair = f.OutputBase + info.Subpictures[k].Output;
                f.SubpictureNames.push_back(pair + ".idx");
                subpictures += (subpictures.empty() ? "" : ", ") + fs::path(pair).filename().string() + ".idx/.sub";
            }
            f.ReportText = MessageFormat("TS13", std::to_string(titleNumber), "Title %s") + ": " +
                           fs::path(f.VideoName).filename().string() +
                           (f.AudioName.empty() ? "" : ", " + fs::path(f.AudioName).filename().string());
            if (!subpictures.empty())
                f.ReportText += "\n" + MessageFormat("TS19", subpictures, "Sub-pictures written: %s");
            run.Succeeded = 1;
            run.VideoName = f.VideoName;
            run.AudioName = f.AudioName;
            run.LastGaveMpeg2WithAudio = (r & DEMUX_MPEG2_VIDEO) && !f.AudioName.empty();
        } else {
            // A cancel gets its own text and flag, so that it can be told from a failure, whose
            // text names the result number.
            f.ReportText = r == DEMUX_CANCELLED ? MessageText("DM23", "De-Multiplexing cancelled")
                                                : MessageFormat("TS16", std::to_string(r),
                                                                "The title could not be demultiplexed (result %s)");
            run.Cancelled = r == DEMUX_CANCELLED;
        }
    }
    if (log)
        log->WriteLog(f.ReportText);
    if (observer)
        observer->FileFinished(0, f);
    // Taken before f is moved into the run; the log and the observer above need its contents as
    // well.
    run.FinalText = f.ReportText;
    run.Files.push_back(std::move(f));
    return run;
}

// Goes through a temporary file because the chapter list imports from a path.
void TEditorSession::ImportTitleChapters(const std::vector<int64_t>& frames)
{
    // The chapter list's own import: one frame per line after the first chapter.
    char path[] = "/tmp/framewright-chapters-XXXXXX";
    // mkstemp creates the file and puts its unique name into path. If that fails, the chapter list
    // stays as it is.
    const int fd = mkstemp(path);
    if (fd < 0)
        return;
    // Only the name is needed from here on; the stream opens the file again by it.
    close(fd);
    {
        // The inner block closes the stream, so that all lines are in the file before the import
        // reads it.
        std::ofstream out(path, std::ios::trunc);
        for (int64_t frame : frames) {
            if (frame > 0)
                out << frame << '\n';
        }
    }
    // An import error is reported and goes no further, so the temporary file is still removed and
    // the tables are still notified.
    try {
        MarkerEditor.ChapterList->ImportChapterList(path);
    } catch (const std::exception& e) {
        LogPort->ReportError(e.what());
    }
    unlink(path);
    NotifyTables(TSessionTable::Chapters);
}

} // namespace fw
