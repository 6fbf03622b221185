/*
 * Recognises transport stream files, lists their streams, and runs the demultiplexing library for
 * one file of a run. A pass turns the request into the library's option struct, calls the library,
 * and copies the result, output names and notes into the TDemuxFile it was given. Output names are
 * the file's output base plus the suffix the library reports. The report text is not written
 * during a pass: FinishTransportReport adds the refusal texts and the collected notes later, so it
 * has to come after both the pass and the common report.
 */
#include "edit/DemuxTransport.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/Messages.h"
#include "demux/DeMux.h"
#include "demux/PsReader.h"
#include "edit/DemuxRun.h"
#include "stream/FileBuffer.h"
#include "stream/FileError.h"

namespace fw {

// Tries each packet size at each possible phase, so a file that starts in the middle of a packet
// or with a prefix before the sync byte is still recognised. With 192-byte packets and a 4-byte
// prefix the bytes at 4, 196 and 388 match.
bool IsTransportStreamFile(const std::string& fileName)
{
    uint8_t head[1024] = {};
    const int got = ReadFileHead(fileName, head, static_cast<int>(sizeof head));
    if (got == -1)
        throw TFileError(fileName, "Unable to open file " + fileName + ": " + std::strerror(errno));
    if (got == -2)
        throw TFileError(fileName, "Unable to read file " + fileName + ": " + std::strerror(errno));
    for (const int unit : {188, 192, 204}) {
        // The second condition keeps the third probe inside the bytes read: at 188 the first
        // position needs offset 376, so a file under 377 bytes never matches.
        for (int at = 0; at < unit && at + 2 * unit < got; ++at) {
            if (head[at] == 0x47 && head[at + unit] == 0x47 && head[at + 2 * unit] == 0x47)
                return true;
        }
    }
    return false;
}

std::vector<TTransportStream> TransportStreams(const std::string& fileName)
{
    std::vector<TTransportStream> out;
    auto info = std::make_unique<DeMuxTsInfo>();
    // A failed probe and a file without streams both give an empty list; the caller cannot tell
    // them apart.
    if (DeMuxProbeTransport(fileName.c_str(), info.get()) != 0)
        return out;
    for (int i = 0; i < info->StreamCount; ++i) {
        const DeMuxTsStream& s = info->Streams[i];
        out.push_back({s.Program, s.Pid, s.Kind, s.Track, s.Language, s.Codec});
    }
    return out;
}

namespace {

// Pads to at least four upper-case digits: 256 becomes 0x0100.
std::string Hex(int pid)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", pid);
    return buf;
}

} // namespace

// Leaves AudioName and ReportText alone; FinishTransportReport derives them from AudioNames,
// Refused and Notes.
void DemuxTransportFile(TDemuxFile& f, const TDemuxRequest& request, void (*progress)(void*, int32_t, int32_t),
                        int32_t (*cancel)(void*), void* context)
{
    f.Transport = true;
    DeMuxTsOptions options = {};
    options.Flags = request.Overwrite ? 0 : DEMUX_NO_REPLACE;
    options.Program = request.Program;
    // The all-audio value counts only when it stands alone; in a longer list it is passed on like
    // any other entry.
    if (request.Audio.size() == 1 && request.Audio[0] == DEMUX_ALL_AUDIO) {
        options.AudioCount = DEMUX_ALL_AUDIO;
    } else if (request.Audio.size() > DEMUX_TS_MAX_AUDIO) {
        options.AudioCount = -2; // more than the library takes: refused as no such stream
    } else {
        // The size was checked above, so the copy stays within the library's array. An empty list
        // gives 0, the default track.
        options.AudioCount = static_cast<int32_t>(request.Audio.size());
        for (size_t i = 0; i < request.Audio.size(); ++i)
            options.Audio[i] = request.Audio[i];
    }
    auto info = std::make_unique<DeMuxTsInfo>();
    f.LibraryResult =
        DeMultiplexTransport(f.InputName.c_str(), f.OutputBase.c_str(), &options, info.get(), progress, cancel, context);

    // Sync bytes at a stride but no program tables: not a recording this run can read, and said
    // as for any file that is not a program stream.
    if ((f.LibraryResult == DEMUX_NO_SUCH_PROGRAM || f.LibraryResult == DEMUX_NOT_TRANSPORT_STREAM) &&
        info->ProgramCount == 0) {
        f.LibraryResult = DemuxNotProgramStream;
        f.Transport = false;
        return;
    }
    // Refused is an index into Streams, so it is range-checked before use; outside the range the
    // codec text stays empty.
    if (info->Refused >= 0 && info->Refused < info->StreamCount)
        f.Refused = info->Streams[info->Refused].Codec;
    for (int i = 0; i < info->StreamCount; ++i) {
        const DeMuxTsStream& s = info->Streams[i];
        // Compared with the program the library reports, not the one requested, because a request
        // of 0 leaves the choice to the library.
        if (s.Program != info->Program)
            continue;
        // Relies on the video kinds being numbered consecutively from MPEG-1 to VC-1.
        const bool video = s.Kind >= DEMUX_KIND_MPEG1_VIDEO && s.Kind <= DEMUX_KIND_VC1;
        // Names are recorded only for a positive result, so a failed file lists no outputs.
        if (s.Output[0] && f.LibraryResult > 0) {
            const std::string name = f.OutputBase + s.Output;
            if (video)
                f.VideoName = name;
            else
                f.AudioNames.push_back(name);
        } else if (f.LibraryResult > 0 && !video) {
            // Codec DTS, track 2, language deu and PID 0x1100 give, in the default texts, "DTS
            // (audio 2) [deu], PID 0x1100 passed over".
            std::string what = s.Codec;
            if (s.Track > 0)
                what += " (" + MessageText("TS6", "audio") + " " + std::to_string(s.Track) + ")";
            if (s.Language[0])
                what += std::string(" [") + s.Language + "]";
            f.Notes.push_back(MessageFormat("TS5", what + ", PID " + Hex(s.Pid), "%s passed over"));
        }
    }
    if (info->Joins > 0 && f.LibraryResult > 0) {
        f.Notes.push_back(MessageFormat("TS17", std::to_string(info->Joins),
                                        "The recording is joined from several (%s joins); the audio was kept in step "
                                        "with the video at each join"));
        for (int i = 0; i < info->JoinNoteCount; ++i) {
            const DeMuxTsJoin& j = info->JoinNotes[i];
            // Joins that needed no change to the audio get no line of their own.
            if (j.Dropped == 0 && j.Inserted == 0 && j.Short == 0)
                continue;
            // Join 2, track 1 with 3 dropped, 0 inserted and 1 missing reads "2, audio 1: 3 / 0 /
            // 1".
            const std::string what = std::to_string(j.Join) + ", " + MessageText("TS6", "audio") + " " +
                                     std::to_string(j.Track) + ": " + std::to_string(j.Dropped) + " / " +
                                     std::to_string(j.Inserted) + " / " + std::to_string(j.Short);
            f.Notes.push_back(MessageFormat(
                "TS18", what, "Join %s (audio frames dropped / silent frames inserted / frames missing)"));
        }
    }
    // Not tied to the result: a file that failed also reports its damage, which may help explain
    // the failure.
    if (info->ContinuityGaps + info->ErrorPackets + info->Resyncs + info->DamagedPes > 0) {
        const std::string counts = std::to_string(info->ContinuityGaps) + " / " + std::to_string(info->ErrorPackets) +
                                   " / " + std::to_string(info->Resyncs) + " / " + std::to_string(info->DamagedPes);
        f.Notes.push_back(MessageFormat(
            "TS7", counts,
            "The recording is damaged (gaps / transport errors / lost syncs / broken packets: %s); the damaged "
            "parts were passed over"));
    }
}

void DemuxChosenStreams(TDemuxFile& f, const TDemuxRequest& request, void (*progress)(void*, int32_t, int32_t),
                        int32_t (*cancel)(void*), void* context)
{
    auto options = std::make_unique<DeMuxPsOptions>();
    std::memset(options.get(), 0, sizeof *options);
    options->Flags = request.Overwrite ? 0 : DEMUX_NO_REPLACE;
    options->Subpictures = request.Subpictures ? 1 : 0;
    if (request.Audio.size() == 1 && request.Audio[0] == DEMUX_ALL_AUDIO) {
        options->AudioCount = DEMUX_ALL_AUDIO;
    } else if (request.Audio.size() > 16) {
        options->AudioCount = 17; // more than the library takes: refused as no such stream
    } else {
        options->AudioCount = static_cast<int32_t>(request.Audio.size());
        for (size_t i = 0; i < request.Audio.size(); ++i)
            options->Audio[i] = request.Audio[i];
    }
    auto info = std::make_unique<DeMuxPsInfo>();
    f.LibraryResult = DeMultiplexStreams(f.InputName.c_str(), f.OutputBase.c_str(), options.get(), info.get(), progress,
                                         cancel, context);
    // StreamFound takes no file argument, so it must be asked before another pass runs. Asking
    // ahead of the return below sets both flags for failed files too.
    f.Ac3StreamFound = StreamFound(int32_t(demux::TStreamId::Private1), int32_t(demux::TSubStreamId::Ac3)) != 0;
    f.PrivateStream1Found = StreamFound(int32_t(demux::TStreamId::Private1), -1) != 0;
    if (f.LibraryResult <= 0)
        return;
    const int32_t r = f.LibraryResult;
    if (options->AudioCount == 0) {
        // The default track keeps its plain name.
        if (const std::string name = DefaultAudioName(f.OutputBase, r); !name.empty())
            f.AudioNames.push_back(name);
    }
    for (int k = 0; k < info->TrackCount; ++k) {
        if (info->Tracks[k].Output[0])
            f.AudioNames.push_back(f.OutputBase + info->Tracks[k].Output);
    }
    for (int k = 0; k < info->SubpictureCount; ++k) {
        // Only the .idx name of each pair is listed.
        if (info->Subpictures[k].Output[0])
            f.SubpictureNames.push_back(f.OutputBase + info->Subpictures[k].Output + ".idx");
    }
    if (f.AudioNames.empty())
        f.Notes.push_back(MessageText("TS8", "No audio stream asked for is in the file"));
}

// Edits the text already in ReportText, so calling it earlier would lose the changes, and calling
// it twice would append the notes twice.
void FinishTransportReport(TDemuxFile& f)
{
    const int32_t r = f.LibraryResult;
    if (r > 0) {
        // The outputs' own names (tracks chosen are numbered), in place of the plain ones.
        f.AudioName = f.AudioNames.empty() ? std::string() : f.AudioNames.front();
        // The 7 is the length of "MPEGAC3"; a report without that word stays as it is.
        const size_t both = f.ReportText.find("MPEGAC3");
        if (both != std::string::npos)
            f.ReportText.replace(both, 7, "MPEG + AC3");
    } else {
        // Results not listed here keep the text of the common report.
        switch (r) {
        case DEMUX_UNSUPPORTED_CODEC:
            f.ReportText = MessageFormat("TS1", f.Refused,
                                         "The stream is %s: it needs re-encoding, which this program does not do");
            break;
        case DEMUX_NO_SUCH_PROGRAM:
            f.ReportText = MessageText("TS2", "The transport stream has no such program (or no program tables)");
            break;
        case DEMUX_NO_SUCH_AUDIO:
            f.ReportText = MessageText("TS3", "The program has no such audio stream");
            break;
        case DEMUX_NOT_TRANSPORT_STREAM:
            f.ReportText = MessageText("TS4", "No transport stream packets were found");
            break;
        default:
            break;
        }
    }
    // Notes follow on lines of their own, after success and refusal texts alike.
    for (const auto& note : f.Notes)
        f.ReportText += "\n" + note;
}

} // namespace fw
