// The exported functions of the DeMux library.

#include "demux/DeMux.h"
#include "demux/OutputChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "demux/DemuxPass.h"
#include "demux/PsReader.h"
#include "demux/TsPass.h"

namespace {

// The stream table of the last pass of DeMultiplexEx / DeMultiplexVOB.
demux::TStreamTable LastPass = {};

// Shared body of the four plain entry points, which differ only in the flags and cancel procedure
// they hand over. It passes no audio choice to RunPass, so the pass picks its own audio stream.
int32_t Pass(const char* inputName, const char* outputBase, uint32_t flags, DeMuxProgressProc progress,
             DeMuxCancelProc cancel, void* context) noexcept
{
    // Cleared before the arguments are checked, so after a refused call StreamFound answers 0
    // instead of repeating the pass before.
    std::memset(&LastPass, 0, sizeof LastPass);
    if (!inputName || !*inputName)
        return DEMUX_INPUT_ERROR;
    // Only a null base is refused here; an empty one goes on to the pass.
    if (!outputBase)
        return DEMUX_OUTPUT_ERROR;
    return demux::RunPass(inputName, outputBase, demux::TPassMode::Full, flags, progress, cancel, context,
                            LastPass);
}

// True when the file begins with a pack start code and holds a sequence header start code after
// its first four bytes. Read through a 16 KiB window.
bool HasPackAndSequenceHeader(const char* inputName) noexcept
{
    const int fd = open(inputName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t window[16384];
    size_t have = 0;
    bool found = false;
    bool packStart = false;
    // Starting from all ones keeps the unread places from passing for zeros. With 0 here, a file
    // whose bytes 4 and 5 are 01 B3 would give 0x000001B3 and count as a sequence header.
    uint32_t shift = 0xFFFFFFFFu; // bytes before offset 4 never count
    int64_t offset = 0;
    for (;;) {
        const ssize_t n = read(fd, window, sizeof window);
        // A read broken off by a signal has consumed nothing, so it is simply repeated; any other
        // error ends the search like the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have = static_cast<size_t>(n);
        for (size_t i = 0; i < have; ++i, ++offset) {
            if (offset < 4) {
                static const uint8_t pack[4] = {0x00, 0x00, 0x01, uint8_t(demux::TStreamId::Pack)};
                // One wrong byte among the first four settles the answer, so the rest of the file
                // is not read.
                if (window[i] != pack[offset])
                    goto done;
                // Becomes true only at the fourth byte, after the three before it have matched; a
                // file of fewer than four bytes therefore leaves it false.
                packStart = offset == 3;
                continue;
            }
            // The last four bytes stay in shift from one window to the next, so a start code split
            // between two reads is still found. The earliest match is at offset 7, from bytes 4 to
            // 7.
            shift = (shift << 8) | window[i];
            if (shift == 0x000001B3u) {
                found = true;
                goto done;
            }
        }
    }
done:
    close(fd);
    return packStart && found;
}

// The streams of a program stream's first bytes, for DeMuxProbeStreams.
int32_t ListStreams(const uint8_t* d, size_t n, DeMuxPsListing& out)
{
    using namespace demux;
    bool packSeen = false;
    bool mpeg2 = false;
    // Row 0 marks stream ids and row 1 sub-stream ids, so that the two kinds of number are kept
    // apart.
    uint8_t met[2][256] = {};
    // Appends a stream the first time it is met. It relies on StreamCount being 0 at the start,
    // which the caller's memset provides. sub is -1 for MPEG audio, and key is then the stream id.
    auto add = [&](int id, int sub) {
        const int key = sub >= 0 ? sub : id;
        uint8_t& seen = met[sub >= 0 ? 1 : 0][key];
        // Streams has 32 entries; a further stream is passed over, not written behind the array.
        if (seen || out.StreamCount >= 32)
            return;
        seen = 1;
        DeMuxPsStream& e = out.Streams[out.StreamCount];
        std::memset(&e, 0, sizeof e);
        e.StreamId = id;
        e.SubStreamId = sub;
        e.Id = key;
        const char* codec = "MPEG audio";
        e.Kind = DEMUX_KIND_MPEG_AUDIO;
        // MPEG audio has no sub-stream, so it comes out as Other and keeps the codec and kind set
        // above.
        const TSubStreamKind kind = sub >= 0 ? KindOf(uint8_t(sub)) : TSubStreamKind::Other;
        if (kind == TSubStreamKind::Ac3) {
            codec = "AC-3";
            e.Kind = DEMUX_KIND_AC3;
        } else if (kind == TSubStreamKind::Dts) {
            codec = "DTS";
            e.Kind = DEMUX_KIND_DTS;
        } else if (kind == TSubStreamKind::Lpcm) {
            codec = "LPCM";
            e.Kind = DEMUX_KIND_LPCM;
        }
        std::snprintf(e.Codec, sizeof e.Codec, "%s", codec);
        // The entry's index is the old count and its track number the new one: the first stream
        // lies in Streams[0] and is track 1.
        e.Track = ++out.StreamCount;
    };
    size_t at = 0;
    // Six bytes are the start code and the 16-bit length behind it, so p[0] and p[1] can be read
    // below without another check.
    while (at + 6 <= n) {
        if (d[at] != 0 || d[at + 1] != 0 || d[at + 2] != 1) {
            ++at;
            continue;
        }
        const TStreamId id = TStreamId(d[at + 3]);
        const uint8_t* p = d + at + 4; // after the start code
        if (id == TStreamId::Pack) {
            TPackHeader pack;
            // A pack header that is cut short or not readable ends the listing; the streams found
            // up to there are kept.
            if (at + 14 > n || ReadPackHeader(p, n - at - 4, TPesSyntax::Detect, pack) != TRead::Ok)
                break;
            packSeen = true;
            // Taken anew from each pack header; it decides whether the private stream 1 packets
            // that follow are looked into.
            mpeg2 = pack.Mpeg2;
            at += 4 + size_t(pack.Bytes);
            continue;
        }
        // Start codes below the system header carry no packet length to skip by, and before the
        // first pack nothing is taken as a packet. The search goes on from the next byte, or
        // behind the whole code at a program end.
        if (id < TStreamId::SystemHeader || !packSeen) {
            at += id == TStreamId::ProgramEnd ? 4 : 1;
            continue;
        }
        const size_t length = (size_t(p[0]) << 8) | p[1];
        if (IsMpegAudio(id)) {
            add(int(id), -1);
        } else if (id == TStreamId::Private1 && mpeg2) {
            // The sub-stream id: the payload's first byte, when the buffer holds it.
            TPesHeader h;
            // HeaderBytes counts from p, which lies 4 bytes after at, hence the 4 in the bound. A
            // packet without payload, or whose first payload byte lies beyond the buffer, adds
            // nothing.
            if (ReadPesHeader(id, p, n - at - 4, TPesSyntax::Mpeg2, h) == TRead::Ok && h.PayloadBytes() > 0 &&
                at + 4 + size_t(h.HeaderBytes) < n) {
                const uint8_t sub = p[h.HeaderBytes];
                const TSubStreamKind kind = KindOf(sub);
                // Sub-streams of other kinds, such as sub-pictures, are left out because the
                // listing is of audio only.
                if (kind == TSubStreamKind::Ac3 || kind == TSubStreamKind::Dts || kind == TSubStreamKind::Lpcm)
                    add(int(id), sub);
            }
        }
        // The length counts the bytes behind its own field: 07 EC is 2028, so the next item is
        // looked for 2034 bytes on. A length past the end of the buffer just ends the loop.
        at += 6 + length;
    }
    // A stream with packs but no audio is a success with StreamCount 0.
    return packSeen ? 0 : DEMUX_NO_PACK_START;
}

} // namespace

extern "C" {

DEMUX_API int32_t DeMultiplexEx(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                void* context)
{
    return Pass(inputName, outputBase, 0, progress, nullptr, context);
}

DEMUX_API int32_t DeMultiplexExFlags(const char* inputName, const char* outputBase, uint32_t flags,
                                     DeMuxProgressProc progress, void* context)
{
    return Pass(inputName, outputBase, flags, progress, nullptr, context);
}

DEMUX_API int32_t DeMultiplexExCancel(const char* inputName, const char* outputBase, uint32_t flags,
                                      DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context)
{
    return Pass(inputName, outputBase, flags, progress, cancel, context);
}

DEMUX_API int32_t DeMultiplexVOB(const char* inputName, const char* outputBase, DeMuxProgressProc progress,
                                 void* context)
{
    return Pass(inputName, outputBase, 0, progress, nullptr, context);
}

DEMUX_API uint8_t DeMultiplexVideoFlags(const char* inputName, const char* outputName, uint32_t flags)
{
    // Reset here because the checks below can return without starting a pass, and an earlier
    // pass's errno would then still be reported.
    demux::LastOutputErrno = 0;
    if (!inputName || !outputName || !*outputName || !HasPackAndSequenceHeader(inputName))
        return 0;
    // The pass gets a table of its own, so LastPass and the answers of StreamFound stay those of
    // the pass before.
    demux::TStreamTable scratch;
    // The pass fails on an empty video and then leaves nothing behind.
    return demux::RunPass(inputName, outputName, demux::TPassMode::VideoOnly, flags, nullptr, nullptr, nullptr,
                            scratch) > 0;
}

DEMUX_API uint8_t DeMultiplexVideo(const char* inputName, const char* outputName)
{
    return DeMultiplexVideoFlags(inputName, outputName, 0);
}

DEMUX_API uint8_t StreamFound(int32_t streamId, int32_t subStreamId)
{
    // Both ids index tables of 256 entries, so each is checked before its use.
    if (streamId < 0 || streamId > 255)
        return 0;
    // A negative subStreamId asks for private stream 1 as a whole, which the table of stream ids
    // answers.
    if (streamId != int32_t(demux::TStreamId::Private1) || subStreamId < 0)
        return LastPass.Streams[streamId];
    if (subStreamId > 255)
        return 0;
    // The range is one sub-stream unless the first number of a family is given: 0x80 searches 0x80
    // to 0x87, while 0x81 asks for 0x81 alone. AC-3 sub-stream 0x80 can therefore not be asked for
    // by itself.
    int first = subStreamId;
    int last = subStreamId;
    if (subStreamId == int32_t(demux::TSubStreamId::Ac3))
        last = int32_t(demux::TSubStreamId::LastAc3); // any AC-3 sub-stream
    else if (subStreamId == int32_t(demux::TSubStreamId::Lpcm))
        last = int32_t(demux::TSubStreamId::LastLpcm); // any LPCM sub-stream
    for (int s = first; s <= last; ++s) {
        if (LastPass.SubStreams[s])
            return 1;
    }
    return 0;
}

namespace {

// Common path of DeMultiplexStreams and DeMultiplexStreamsFrom. With a source the input name is
// not checked, and the source goes to RunPass beside it.
int32_t StreamsPass(const char* inputName, const demux::TSource* source, const char* outputBase,
                    const DeMuxPsOptions* options, DeMuxPsInfo* info, DeMuxProgressProc progress,
                    DeMuxCancelProc cancel, void* context) noexcept
{
    // Done before any return, so a refused call leaves the caller with zero counts.
    if (info)
        std::memset(info, 0, sizeof *info);
    std::memset(&LastPass, 0, sizeof LastPass);
    if (!source && (!inputName || !*inputName))
        return DEMUX_INPUT_ERROR;
    if (!outputBase)
        return DEMUX_OUTPUT_ERROR;
    const uint32_t flags = options ? options->Flags : 0;
    // Without a choice the pass runs as for DeMultiplexEx. Nothing is collected for info, which
    // stays zeroed even on success, and the languages, palette and DiscNumbers of the options have
    // no effect.
    if (!options || (options->AudioCount == 0 && !options->Subpictures))
        return demux::RunPass(inputName, outputBase, demux::TPassMode::Full, flags, progress, cancel, context, LastPass,
                              nullptr, nullptr, source);
    // Refused before RunPass is called, so no output is begun. The upper limit is the size of the
    // Audio array.
    if (options->AudioCount < -2 || options->AudioCount > 16)
        return DEMUX_NO_SUCH_AUDIO;
    demux::TAudioChoice choice;
    // 0 with sub-pictures: the default audio track under its plain name; -2: none.
    choice.Count = options->AudioCount;
    choice.Subpictures = options->Subpictures != 0;
    choice.DiscNumbers = options->DiscNumbers != 0;
    choice.HavePalette = options->HavePalette != 0;
    for (int i = 0; i < 16; ++i)
        choice.Palette[i] = options->Palette[i];
    for (int i = 0; i < 32; ++i) {
        // Three characters are copied and the fourth is set to zero, so the copy is terminated
        // even when the caller's entry is not.
        std::memcpy(choice.SubpictureLanguages[i], options->SubpictureLanguages[i], 3);
        choice.SubpictureLanguages[i][3] = '\0';
    }
    for (int i = 0; i < 16; ++i)
        choice.Audio[i] = options->Audio[i];
    // The options hold 32 languages, so MaxAudioTracks must not be raised above that without
    // enlarging the public array too.
    for (int t = 0; t < demux::MaxAudioTracks; ++t) {
        std::memcpy(choice.Languages[t], options->Languages[t], 3);
        choice.Languages[t][3] = '\0';
    }
    demux::TAudioOutputs outputs;
    const int32_t r = demux::RunPass(inputName, outputBase, demux::TPassMode::Full, flags, progress, cancel, context,
                                     LastPass, &choice, &outputs, source);
    // Filled in whatever the result was, so after a failed pass info shows what outputs held at
    // that point; r tells whether the pass succeeded.
    if (info) {
        info->TrackCount = outputs.Count;
        for (int k = 0; k < outputs.Count; ++k) {
            DeMuxPsTrack& t = info->Tracks[k];
            t.StreamId = outputs.Tracks[k].StreamId;
            t.SubStreamId = outputs.Tracks[k].SubStreamId;
            t.Track = outputs.Tracks[k].Track;
            // Copies the full 32 bytes of the public field, so the internal name buffer must be at
            // least that large.
            std::memcpy(t.Output, outputs.Tracks[k].Output, sizeof t.Output);
            t.Bytes = outputs.Tracks[k].Bytes;
        }
        info->SubpictureCount = outputs.SubpictureCount;
        for (int k = 0; k < outputs.SubpictureCount; ++k) {
            DeMuxPsSubpicture& p = info->Subpictures[k];
            p.SubStreamId = outputs.Subpictures[k].SubStreamId;
            std::memcpy(p.Output, outputs.Subpictures[k].Output, sizeof p.Output);
            p.Units = outputs.Subpictures[k].Units;
        }
    }
    return r;
}

} // namespace

DEMUX_API int32_t DeMultiplexStreams(const char* inputName, const char* outputBase, const DeMuxPsOptions* options,
                                     DeMuxPsInfo* info, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                                     void* context)
{
    return StreamsPass(inputName, nullptr, outputBase, options, info, progress, cancel, context);
}

DEMUX_API int32_t DeMuxProbeStreams(const char* inputName, int64_t limit, DeMuxPsListing* listing)
{
    DeMuxPsListing scratch;
    // All work goes through out, so a caller passing null still gets the result code.
    DeMuxPsListing& out = listing ? *listing : scratch;
    std::memset(&out, 0, sizeof out);
    if (!inputName || !*inputName)
        return DEMUX_INPUT_ERROR;
    if (limit <= 0)
        limit = 16 << 20;
    const int fd = open(inputName, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return DEMUX_INPUT_ERROR;
    // The buffer has the size of the limit, not of the file: 16 MiB by default even for a short
    // input.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(limit)));
    if (!buffer) {
        close(fd);
        return DEMUX_NO_MEMORY;
    }
    size_t got = 0;
    bool failed = false;
    // One read may return less than asked for, so reading goes on until the limit, the end of the
    // file or an error.
    while (got < static_cast<size_t>(limit)) {
        const ssize_t r = read(fd, buffer + got, static_cast<size_t>(limit) - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            failed = true;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    // After a read error the bytes already read are not listed, and the listing stays empty.
    const int32_t result = failed ? DEMUX_INPUT_ERROR : ListStreams(buffer, got, out);
    std::free(buffer);
    return result;
}

DEMUX_API int32_t DeMultiplexStreamsFrom(DeMuxReadProc read, void* readContext, int64_t size, const char* outputBase,
                                         const DeMuxPsOptions* options, DeMuxPsInfo* info,
                                         DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context)
{
    if (!read) {
        // StreamsPass, which otherwise clears info, is not reached on this path.
        if (info)
            std::memset(info, 0, sizeof *info);
        return DEMUX_INPUT_ERROR;
    }
    // Lives on this call's stack, which is enough because the pass has ended when StreamsPass
    // returns.
    demux::TSource source;
    source.Read = read;
    source.Context = readContext;
    source.Size = size;
    return StreamsPass("", &source, outputBase, options, info, progress, cancel, context);
}

DEMUX_API int32_t DeMuxProbeTransport(const char* inputName, DeMuxTsInfo* info)
{
    DeMuxTsInfo scratch;
    DeMuxTsInfo& out = info ? *info : scratch;
    if (!inputName || !*inputName) {
        std::memset(&out, 0, sizeof out);
        // Zero would name Streams[0] as the refused stream, so after the memset the field must be
        // set to -1.
        out.Refused = -1;
        return DEMUX_INPUT_ERROR;
    }
    return demux::ProbeTransport(inputName, out);
}

DEMUX_API int32_t DeMultiplexTransport(const char* inputName, const char* outputBase, const DeMuxTsOptions* options,
                                       DeMuxTsInfo* info, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                                       void* context)
{
    // All zero means no flags, the first program with a video stream and the default audio choice.
    static const DeMuxTsOptions defaults = {};
    DeMuxTsInfo* scratch = nullptr;
    if (!info) {
        // RunTransportPass needs an info to write to, so one is made when the caller gives none.
        // The nothrow form reports a lack of memory as null, since no exception may leave the C
        // interface.
        scratch = new (std::nothrow) DeMuxTsInfo;
        if (!scratch)
            return DEMUX_NO_MEMORY;
    }
    DeMuxTsInfo& out = info ? *info : *scratch;
    int32_t r;
    if (!inputName || !*inputName) {
        std::memset(&out, 0, sizeof out);
        out.Refused = -1;
        r = DEMUX_INPUT_ERROR;
    } else if (!outputBase) {
        std::memset(&out, 0, sizeof out);
        out.Refused = -1;
        r = DEMUX_OUTPUT_ERROR;
    } else {
        // LastPass is not handed over, so a transport pass does not change what StreamFound
        // answers.
        r = demux::RunTransportPass(inputName, outputBase, options ? *options : defaults, out, progress, cancel,
                                    context);
    }
    // Every branch above comes through here; scratch is null when the caller gave an info, and
    // deleting null does nothing.
    delete scratch;
    return r;
}

} // extern "C"
