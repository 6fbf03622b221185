#include "demux/TsPass.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "demux/AudioFrames.h"
#include "demux/DemuxPass.h"
#include "demux/OutputChannel.h"
#include "demux/TsReader.h"

namespace demux {
namespace {

constexpr int32_t VideoStagingSize = DEMUX_STAGING_SIZE;
constexpr int32_t AudioStagingSize = DEMUX_STAGING_SIZE < 0x100000 ? DEMUX_STAGING_SIZE : 0x100000;
constexpr int64_t ProbeLimit = 32 << 20; // the program tables come within the first seconds
constexpr int64_t ProbeAfterPmt = 4 << 20;
constexpr int VideoSlot = 0;
constexpr int64_t Wrap = int64_t(1) << 33; // time stamps count on from 0 after this
constexpr int64_t JoinStep = 90000;        // a jump of over a second between PES packets is a join
constexpr size_t HoldCapacity = 1 << 20;   // audio held after a join until the video's join is read
constexpr int VideoSegments = 16;          // video stretches remembered for audio that lags behind
constexpr double MaxRealign = 10 * 90000.0; // the most audio dropped or inserted at a join

// b - a on the 33-bit clock.
int64_t Diff(int64_t b, int64_t a)
{
    int64_t d = (b - a) % Wrap;
    if (d < -Wrap / 2)
        d += Wrap;
    else if (d > Wrap / 2)
        d -= Wrap;
    return d;
}

// The input in blocks, with the Rest the splitter left in front of each new block.
class TBlockReader {
public:
    ~TBlockReader()
    {
        if (Fd >= 0)
            close(Fd);
        std::free(Buf);
    }

    int32_t Open(const char* name)
    {
        Fd = open(name, O_RDONLY | O_CLOEXEC);
        if (Fd < 0 || fstat(Fd, &Stat) != 0)
            return DEMUX_INPUT_ERROR;
        Buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(BlockSize) + TTsPacketizer::MaxRest));
        return Buf ? 0 : DEMUX_NO_MEMORY;
    }

    // Feeds the whole input (or up to limit bytes, or until stop() says so) through the
    // splitter. progress/cancel as in a pass. Returns 0 or a negative code.
    template <class TStop>
    int32_t Run(TTsPacketizer& splitter, TTsPacketSink& sink, int64_t limit, TStop stop)
    {
        for (;;) {
            if (Ended || stop())
                return 0;
            if (Cancel && Cancel(Context) != 0)
                return DEMUX_CANCELLED;
            int64_t want = BlockSize;
            if (limit >= 0 && limit - ReadPos < want)
                want = limit - ReadPos;
            const int64_t n = want > 0 ? ReadFull(Fd, Buf + Rest, static_cast<size_t>(want)) : 0;
            if (n < 0)
                return DEMUX_INPUT_ERROR;
            if (n > 0) {
                ReadPos += n;
                ++Blocks;
                if (Progress)
                    Progress(Context, DEMUX_PROGRESS_BLOCK, Blocks);
            }
            const bool atEnd = n < BlockSize;
            const size_t have = Rest + static_cast<size_t>(n);
            const size_t used = splitter.Split(Buf, have, atEnd, sink);
            Rest = have - used;
            std::memmove(Buf, Buf + used, Rest);
            if (atEnd) {
                Ended = true;
                return 0;
            }
        }
    }

    int Fd = -1;
    struct stat Stat = {};
    uint8_t* Buf = nullptr;
    int64_t ReadPos = 0;
    int32_t Blocks = 0;
    bool Ended = false;
    size_t Rest = 0; // bytes the splitter left at the front of Buf
    DeMuxProgressProc Progress = nullptr;
    DeMuxCancelProc Cancel = nullptr;
    void* Context = nullptr;
};

class TNoSink final : public TTsEsSink {
public:
    void EsData(int, const uint8_t*, size_t) override {}
};

// Looks at the first bytes of the PES packets of private data streams that their descriptors
// leave unnamed, to tell AC-3 and MPEG audio by their sync words.
class TSniffer final : public TTsEsSink {
public:
    explicit TSniffer(TTsDemux& demux) : Demux(demux) {}
    uint16_t Pids[TsMaxSlots] = {};
    bool Open[TsMaxSlots] = {};
    int Tries[TsMaxSlots] = {};
    bool AtStart[TsMaxSlots] = {};
    int Count = 0;

    void PesStart(int slot, int64_t) override { AtStart[slot] = true; }
    void EsData(int slot, const uint8_t* data, size_t n) override
    {
        if (!Open[slot] || !AtStart[slot])
            return;
        AtStart[slot] = false;
        const TTsKind kind = SniffKind(data, n);
        if (kind != TTsKind::Other || ++Tries[slot] >= 8) {
            Open[slot] = false;
            if (kind != TTsKind::Other)
                Demux.SetKind(Pids[slot], kind);
        }
    }
    bool Done() const
    {
        for (int i = 0; i < Count; ++i) {
            if (Open[i])
                return false;
        }
        return true;
    }

private:
    TTsDemux& Demux;
};

void CopyName(char* to, size_t capacity, const char* from)
{
    std::snprintf(to, capacity, "%s", from);
}

// The tables as the caller sees them.
void FillInfo(const TTsPrograms& tables, int unit, const TTsCounters& counters, DeMuxTsInfo& info)
{
    info.PacketSize = unit;
    info.ProgramCount = 0;
    info.StreamCount = 0;
    for (int p = 0; p < tables.Count && p < DEMUX_TS_MAX_PROGRAMS; ++p) {
        const TTsProgramInfo& program = tables.Programs[p];
        info.Programs[info.ProgramCount++] = program.Number;
        int track = 0;
        for (int s = 0; s < program.StreamCount && info.StreamCount < DEMUX_TS_MAX_STREAMS; ++s) {
            const TTsStreamInfo& e = program.Streams[s];
            DeMuxTsStream& out = info.Streams[info.StreamCount++];
            std::memset(&out, 0, sizeof out);
            out.Program = program.Number;
            out.Pid = e.Pid;
            out.StreamType = e.StreamType;
            out.Kind = static_cast<int32_t>(e.Kind);
            out.Track = IsAudioKind(e.Kind) ? ++track : 0;
            ShortLanguage(e.Language, out.Language);
            CopyName(out.Codec, sizeof out.Codec, KindName(e.Kind));
        }
    }
    info.Packets = counters.Packets;
    info.ErrorPackets = counters.ErrorPackets;
    info.ContinuityGaps = counters.ContinuityGaps;
    info.Resyncs = counters.Resyncs;
    info.SkippedBytes = counters.SkippedBytes;
    info.DamagedPes = counters.DamagedPes;
    info.Discontinuities = counters.Discontinuities;
}

bool Taken(TTsKind kind)
{
    return kind == TTsKind::MpegAudio || kind == TTsKind::Ac3;
}

// One pass: the outputs of the chosen program as the PES packets of their PIDs come.
class TTsPass final : public TTsEsSink {
public:
    TTsPass() : Demux(Counters, this), Splitter(Counters) {}
    ~TTsPass()
    {
        std::free(VideoStaging);
        std::free(AudioStaging);
        for (TAudioTrack& a : Audio) {
            delete a.Frames;
            std::free(a.Hold);
        }
    }

    int32_t Run(const char* inputName, const char* outputBase, const DeMuxTsOptions& options, DeMuxTsInfo& info,
                DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context);

    void EsData(int slot, const uint8_t* data, size_t n) override
    {
        if (slot == VideoSlot)
            Channels[slot].Write(data, n);
        else if (slot > 0 && slot < Outputs)
            AudioData(slot, data, n);
    }
    void ProgramChanged(const TTsProgramInfo& program) override
    {
        if (Mapping && program.Number == ProgramNumber)
            MapStreams(program);
    }
    void PesStart(int slot, int64_t pts) override
    {
        if (pts < 0)
            return;
        if (slot == VideoSlot)
            VideoPes(pts);
        else if (slot > 0 && slot < Outputs)
            AudioPes(slot, pts);
    }
    void Scrambled(int slot) override
    {
        if (!Failure && slot >= 0 && slot < Outputs)
            Failure = slot == VideoSlot ? DEMUX_VIDEO_SCRAMBLED : DEMUX_AUDIO_SCRAMBLED;
    }

private:
    // What each output takes: the video, or an audio track by its number or its PID.
    struct TWant {
        int32_t Track = 0;
        int32_t Pid = -1;
        TTsKind Kind = TTsKind::Other;
    };

    int32_t Choose(int32_t program, const DeMuxTsOptions& options, DeMuxTsInfo& info);
    void MapStreams(const TTsProgramInfo& program);
    int32_t Finish(int32_t result, DeMuxTsInfo& info);

    // Joins of recordings. The video's stretches between joins: where each begins on the output's
    // clock (the running time of the ones before) and its first time stamp in display order.
    struct TVideoStretch {
        double Run = 0;
        int64_t Start = 0;
    };
    // An audio output: its frames, and after a join the bytes held until the video's stretch
    // there is known.
    struct TAudioTrack {
        TAudioFrames* Frames = nullptr;
        int64_t LastPts = -1;
        int Stretch = 0;
        int64_t StretchStart = 0;
        bool Holding = false;
        uint8_t* Hold = nullptr;
        size_t HoldFill = 0;
    };
    static void AudioOut(void* context, const uint8_t* data, size_t n)
    {
        static_cast<TOutputChannel*>(context)->Write(data, n);
    }
    void VideoPes(int64_t pts);
    void AudioPes(int slot, int64_t pts);
    void AudioData(int slot, const uint8_t* data, size_t n);
    // Whether the video's stretch of the audio's join has been read far enough to tell its start.
    bool VideoStretchKnown(const TAudioTrack& a) const
    {
        return VideoStretch > a.Stretch || (VideoStretch == a.Stretch && StretchPes >= 4);
    }
    // Drops or inserts frames at the audio's join and passes the held bytes on.
    void Realign(int slot);
    double VideoFrameTicks() const;
    void Note(int slot, int32_t dropped, int32_t inserted, int32_t shortBy);

    TTsCounters Counters;
    TTsDemux Demux;
    TTsPacketizer Splitter;
    TBlockReader In;
    TOutputChannel Channels[1 + DEMUX_TS_MAX_AUDIO];
    TWant Wants[1 + DEMUX_TS_MAX_AUDIO];
    int StreamIndex[1 + DEMUX_TS_MAX_AUDIO] = {}; // in info.Streams
    int32_t Bits[1 + DEMUX_TS_MAX_AUDIO] = {};
    int Outputs = 0;
    bool Mapping = false;
    uint16_t ProgramNumber = 0;
    bool NoReplace = false;
    int32_t Failure = 0;
    int64_t LastVideoPts = -1;
    int64_t Joins = 0;
    TAudioTrack Audio[1 + DEMUX_TS_MAX_AUDIO];
    TVideoStretch Stretches[VideoSegments];
    int VideoStretch = 0;      // stretches of video begun after a join
    int StretchPes = 0;        // PES packets with a time stamp in the current one
    int64_t StretchFirst = -1; // its first time stamp, the one the others are measured from
    int64_t StretchMin = 0;    // its earliest and latest time stamps, from StretchFirst
    int64_t StretchMax = 0;
    int64_t MinVideoStep = 0;  // the smallest step between time stamps, for a stream without header
    double VideoRun = 0;       // running time of the stretches before the current one
    DeMuxTsInfo* InfoOut = nullptr;
    uint8_t* VideoStaging = nullptr;
    uint8_t* AudioStaging = nullptr;
};

int32_t TTsPass::Choose(int32_t program, const DeMuxTsOptions& options, DeMuxTsInfo& info)
{
    // The program's streams in info, for their track numbers and languages.
    int first = -1;
    int count = 0;
    for (int i = 0; i < info.StreamCount; ++i) {
        if (info.Streams[i].Program == program) {
            if (first < 0)
                first = i;
            ++count;
        }
    }
    int video = -1;
    for (int i = first; i >= 0 && i < first + count; ++i) {
        if (IsVideoKind(static_cast<TTsKind>(info.Streams[i].Kind))) {
            video = i;
            break;
        }
    }
    if (video < 0)
        return DEMUX_NO_VIDEO_DATA;
    const TTsKind videoKind = static_cast<TTsKind>(info.Streams[video].Kind);
    if (videoKind != TTsKind::Mpeg2Video && videoKind != TTsKind::Mpeg1Video) {
        info.Refused = video;
        return DEMUX_UNSUPPORTED_CODEC;
    }
    Outputs = 1;
    Wants[0].Pid = info.Streams[video].Pid;
    Wants[0].Kind = videoKind;
    StreamIndex[0] = video;
    Bits[0] = videoKind == TTsKind::Mpeg2Video ? DEMUX_MPEG2_VIDEO : DEMUX_MPEG1_VIDEO;

    auto add = [&](int i) {
        for (int k = 1; k < Outputs; ++k) {
            if (StreamIndex[k] == i)
                return; // asked twice
        }
        const DeMuxTsStream& s = info.Streams[i];
        Wants[Outputs].Track = s.Track;
        Wants[Outputs].Pid = s.Pid;
        Wants[Outputs].Kind = static_cast<TTsKind>(s.Kind);
        StreamIndex[Outputs] = i;
        Bits[Outputs] = Wants[Outputs].Kind == TTsKind::Ac3 ? DEMUX_AC3_AUDIO : DEMUX_MPEG_AUDIO;
        ++Outputs;
    };
    if (options.AudioCount == 0 || options.AudioCount == DEMUX_ALL_AUDIO) {
        for (int i = first; i < first + count; ++i) {
            if (info.Streams[i].Track > 0 && Taken(static_cast<TTsKind>(info.Streams[i].Kind))) {
                add(i);
                if (options.AudioCount == 0)
                    break;
            }
        }
    } else {
        if (options.AudioCount < 0 || options.AudioCount > DEMUX_TS_MAX_AUDIO)
            return DEMUX_NO_SUCH_AUDIO;
        for (int a = 0; a < options.AudioCount; ++a) {
            const int32_t want = options.Audio[a];
            int found = -1;
            for (int i = first; i < first + count && found < 0; ++i) {
                const DeMuxTsStream& s = info.Streams[i];
                if (s.Track > 0 && (want < 16 ? s.Track == want : s.Pid == want))
                    found = i;
            }
            if (found < 0)
                return DEMUX_NO_SUCH_AUDIO;
            if (!Taken(static_cast<TTsKind>(info.Streams[found].Kind))) {
                info.Refused = found;
                return DEMUX_UNSUPPORTED_CODEC;
            }
            add(found);
        }
    }

    // Output names: the plain ones for the default choice, numbered ones for a choice made.
    for (int k = 0; k < Outputs; ++k) {
        DeMuxTsStream& s = info.Streams[StreamIndex[k]];
        const char* ext = k == 0 ? (Bits[0] == DEMUX_MPEG2_VIDEO ? ".m2v" : ".m1v")
                                 : (Bits[k] == DEMUX_AC3_AUDIO ? ".ac3" : ".mpa");
        if (k == 0 || options.AudioCount == 0)
            CopyName(s.Output, sizeof s.Output, ext);
        else if (s.Language[0]) {
            char language[sizeof s.Language];
            std::memcpy(language, s.Language, sizeof language);
            std::snprintf(s.Output, sizeof s.Output, "_a%d_%s%s", static_cast<int>(s.Track), language, ext);
        }
        else
            std::snprintf(s.Output, sizeof s.Output, "_a%d%s", static_cast<int>(s.Track), ext);
    }
    return 0;
}

// Points each output at the PID that now carries its stream: the program's first video stream,
// and the audio track of the same number and kind. An output whose PID stays keeps its PES
// packet in progress.
void TTsPass::MapStreams(const TTsProgramInfo& program)
{
    int32_t pids[1 + DEMUX_TS_MAX_AUDIO];
    for (int k = 0; k < Outputs; ++k)
        pids[k] = -1;
    int track = 0;
    bool videoSeen = false;
    for (int s = 0; s < program.StreamCount; ++s) {
        const TTsStreamInfo& e = program.Streams[s];
        if (IsVideoKind(e.Kind) && !videoSeen) {
            videoSeen = true;
            if (e.Kind == Wants[0].Kind)
                pids[0] = e.Pid;
            continue;
        }
        if (!IsAudioKind(e.Kind))
            continue;
        ++track;
        for (int k = 1; k < Outputs; ++k) {
            if (track == Wants[k].Track && e.Kind == Wants[k].Kind)
                pids[k] = e.Pid;
        }
    }
    for (int k = 0; k < Outputs; ++k) {
        if (pids[k] < 0)
            Demux.Unwatch(k);
        else
            Demux.Watch(static_cast<uint16_t>(pids[k]), k);
    }
}

int32_t TTsPass::Run(const char* inputName, const char* outputBase, const DeMuxTsOptions& options,
                     DeMuxTsInfo& info, DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context)
{
    NoReplace = (options.Flags & DEMUX_NO_REPLACE) != 0;
    if (int32_t r = In.Open(inputName))
        return r;

    // The program tables first, from a reading of the start of the input of its own.
    if (int32_t r = ProbeTransport(inputName, info))
        return r;
    int32_t program = 0;
    auto hasStreams = [&](int32_t number, bool videoOnly) {
        for (int i = 0; i < info.StreamCount; ++i) {
            if (info.Streams[i].Program == number &&
                (!videoOnly || IsVideoKind(static_cast<TTsKind>(info.Streams[i].Kind))))
                return true;
        }
        return false;
    };
    for (int i = 0; i < info.ProgramCount && !program; ++i) {
        const int32_t number = info.Programs[i];
        if (options.Program ? number == options.Program && hasStreams(number, false) : hasStreams(number, true))
            program = number;
    }
    // No program has video: the first one read is refused for that.
    for (int i = 0; i < info.ProgramCount && !program && !options.Program; ++i) {
        if (hasStreams(info.Programs[i], false))
            program = info.Programs[i];
    }
    if (!program)
        return DEMUX_NO_SUCH_PROGRAM;
    ProgramNumber = static_cast<uint16_t>(program);
    info.Program = program;
    if (int32_t r = Choose(program, options, info))
        return r;

    VideoStaging = static_cast<uint8_t*>(std::malloc(VideoStagingSize));
    AudioStaging = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(AudioStagingSize) * (Outputs - 1) + 1));
    if (!VideoStaging || !AudioStaging)
        return DEMUX_NO_MEMORY;
    for (int k = 0; k < Outputs; ++k) {
        if (k == 0)
            Channels[k].SetStaging(VideoStaging, VideoStagingSize);
        else
            Channels[k].SetStaging(AudioStaging + static_cast<size_t>(AudioStagingSize) * (k - 1), AudioStagingSize);
        if (int32_t r = Channels[k].Open(outputBase, info.Streams[StreamIndex[k]].Output, In.Stat, NoReplace))
            return r;
        if (k > 0) {
            Audio[k].Frames = new (std::nothrow) TAudioFrames(Bits[k] == DEMUX_AC3_AUDIO, AudioOut, &Channels[k]);
            if (!Audio[k].Frames)
                return DEMUX_NO_MEMORY;
        }
    }
    InfoOut = &info;

    // The pass proper: the PIDs follow the PMT as it changes.
    for (int i = 0; i < info.StreamCount; ++i) {
        if (info.Streams[i].StreamType == 0x06 && info.Streams[i].Kind != DEMUX_KIND_OTHER)
            Demux.SetKind(static_cast<uint16_t>(info.Streams[i].Pid), static_cast<TTsKind>(info.Streams[i].Kind));
    }
    for (int k = 0; k < Outputs; ++k)
        Demux.Watch(static_cast<uint16_t>(Wants[k].Pid), k);
    Mapping = true;
    In.Progress = progress;
    In.Cancel = cancel;
    In.Context = context;
    if (progress)
        progress(context, DEMUX_PROGRESS_START, 0);
    const int32_t read = In.Run(Splitter, Demux, -1, [&] {
        if (Failure)
            return true;
        for (int k = 0; k < Outputs; ++k) {
            if (Channels[k].Failed())
                return true;
        }
        return false;
    });
    return Finish(read, info);
}

int32_t TTsPass::Finish(int32_t result, DeMuxTsInfo& info)
{
    // The info keeps the tables as the choice was made from them; the counts are of the pass.
    info.Packets = Counters.Packets;
    info.ErrorPackets = Counters.ErrorPackets;
    info.ContinuityGaps = Counters.ContinuityGaps;
    info.Resyncs = Counters.Resyncs;
    info.SkippedBytes = Counters.SkippedBytes;
    info.DamagedPes = Counters.DamagedPes;
    info.Discontinuities = Counters.Discontinuities;
    info.Joins = Joins;

    for (int k = 1; k < Outputs && result == 0; ++k) {
        if (Audio[k].Holding)
            Realign(k);
        if (Audio[k].Frames)
            Audio[k].Frames->Flush();
    }
    if (result == 0)
        result = Failure;
    for (int k = 0; k < Outputs; ++k) {
        const int32_t r = Channels[k].Finish();
        if (result == 0)
            result = r;
    }
    if (result == 0 && Channels[0].DataBytes() == 0)
        result = DEMUX_NO_VIDEO_DATA;
    int32_t bits = 0;
    for (int k = 0; k < Outputs && result == 0; ++k) {
        if (k > 0 && Channels[k].DataBytes() == 0) {
            Channels[k].Discard(); // a track that never came
            continue;
        }
        result = Channels[k].Commit(NoReplace);
        if (result == 0)
            bits |= Bits[k];
    }
    if (result != 0) {
        for (int k = 0; k < Outputs; ++k)
            Channels[k].Withdraw();
    }
    for (int k = 0; k < Outputs; ++k) {
        DeMuxTsStream& s = info.Streams[StreamIndex[k]];
        if (result != 0 || (k > 0 && Channels[k].DataBytes() == 0))
            s.Output[0] = '\0';
        else
            s.Bytes = Channels[k].DataBytes();
    }
    return result == 0 ? bits : result;
}

void TTsPass::VideoPes(int64_t pts)
{
    // Pictures come in coding order, a few frames apart; a jump of over a second is a join.
    if (LastVideoPts >= 0) {
        const int64_t step = Diff(pts, LastVideoPts);
        if (step > 0 && (MinVideoStep == 0 || step < MinVideoStep))
            MinVideoStep = step;
        if (step > JoinStep || step < -JoinStep) {
            ++Joins;
            VideoRun += double(StretchMax - StretchMin) + VideoFrameTicks();
            ++VideoStretch;
            StretchFirst = -1;
        }
    }
    LastVideoPts = pts;
    if (StretchFirst < 0) {
        StretchFirst = pts;
        StretchMin = StretchMax = 0;
        StretchPes = 0;
    } else {
        const int64_t at = Diff(pts, StretchFirst);
        if (at < StretchMin)
            StretchMin = at;
        if (at > StretchMax)
            StretchMax = at;
    }
    ++StretchPes;
    TVideoStretch& v = Stretches[VideoStretch % VideoSegments];
    v.Run = VideoRun;
    v.Start = (StretchFirst + StretchMin + Wrap) % Wrap;
    for (int k = 1; k < Outputs; ++k) {
        if (Audio[k].Holding && VideoStretchKnown(Audio[k]))
            Realign(k);
    }
}

void TTsPass::AudioPes(int slot, int64_t pts)
{
    TAudioTrack& a = Audio[slot];
    if (a.LastPts >= 0) {
        const int64_t step = Diff(pts, a.LastPts);
        if (step > JoinStep || step < -JoinStep) {
            if (a.Holding)
                Realign(slot); // a second join before the video's first: as far as it is known
            a.Frames->Restart();
            ++a.Stretch;
            a.StretchStart = pts;
            if (!a.Hold)
                a.Hold = static_cast<uint8_t*>(std::malloc(HoldCapacity));
            a.Holding = a.Hold != nullptr;
            a.HoldFill = 0;
            if (a.Holding && VideoStretchKnown(a))
                Realign(slot); // the video's join came first; the audio's start is all that was missing
            else if (!a.Holding)
                Note(slot, 0, 0, 0);
        }
    }
    a.LastPts = pts;
}

void TTsPass::AudioData(int slot, const uint8_t* data, size_t n)
{
    TAudioTrack& a = Audio[slot];
    if (a.Holding) {
        if (a.HoldFill + n <= HoldCapacity) {
            std::memcpy(a.Hold + a.HoldFill, data, n);
            a.HoldFill += n;
            return;
        }
        Realign(slot); // the video's join does not come: the audio goes on as it is
    }
    a.Frames->Feed(data, n);
}

void TTsPass::Realign(int slot)
{
    TAudioTrack& a = Audio[slot];
    a.Holding = false;
    int32_t dropped = 0, inserted = 0, shortBy = 0;
    const double frame = a.Frames->FrameTicks();
    if (frame > 0 && VideoStretch >= a.Stretch && VideoStretch - a.Stretch < VideoSegments) {
        // Where the audio after the join belongs on the output's clock: as far after the start
        // of the video's stretch as its time stamps say.
        const TVideoStretch& v = Stretches[a.Stretch % VideoSegments];
        const double target = v.Run + double(Diff(a.StretchStart, v.Start));
        const double off = (target - a.Frames->RunTicks()) / frame;
        int64_t frames = off >= 0 ? static_cast<int64_t>(off + 0.5) : -static_cast<int64_t>(-off + 0.5);
        if (std::abs(double(frames)) * frame > MaxRealign)
            frames = 0; // time stamps that far apart do not say where the audio belongs
        if (frames < 0) {
            dropped = static_cast<int32_t>(-frames);
            a.Frames->Drop(-frames);
        }
        for (int64_t i = 0; i < frames; ++i) {
            if (a.Frames->InsertSilence())
                ++inserted;
            else
                ++shortBy;
        }
    }
    a.Frames->Feed(a.Hold, a.HoldFill);
    a.HoldFill = 0;
    Note(slot, dropped, inserted, shortBy);
}

void TTsPass::Note(int slot, int32_t dropped, int32_t inserted, int32_t shortBy)
{
    if (!InfoOut || InfoOut->JoinNoteCount >= DEMUX_TS_MAX_JOIN_NOTES)
        return;
    DeMuxTsJoin& j = InfoOut->JoinNotes[InfoOut->JoinNoteCount++];
    j.Join = Audio[slot].Stretch;
    j.Track = InfoOut->Streams[StreamIndex[slot]].Track;
    j.Dropped = dropped;
    j.Inserted = inserted;
    j.Short = shortBy;
}

// The length of a picture: by the frame rate of the sequence header the video began with, else
// the smallest step between its time stamps.
double TTsPass::VideoFrameTicks() const
{
    static const double ticks[16] = {0, 3753.75, 3750, 3600, 3003, 3000, 1800, 1501.5, 1500, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t* h = Channels[VideoSlot].Head();
    if (Channels[VideoSlot].HeadSize() >= 8 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xB3 && ticks[h[7] & 15] > 0)
        return ticks[h[7] & 15];
    return MinVideoStep > 0 ? double(MinVideoStep) : 3600.0;
}

} // namespace

void ShortLanguage(const char* code3, char* out4)
{
    static const char* const table[][2] = {
        {"eng", "en"}, {"deu", "de"}, {"ger", "de"}, {"fra", "fr"}, {"fre", "fr"}, {"nld", "nl"}, {"dut", "nl"},
        {"spa", "es"}, {"ita", "it"}, {"por", "pt"}, {"swe", "sv"}, {"dan", "da"}, {"nor", "no"}, {"fin", "fi"},
        {"pol", "pl"}, {"ces", "cs"}, {"cze", "cs"}, {"slk", "sk"}, {"slo", "sk"}, {"hun", "hu"}, {"rus", "ru"},
        {"ukr", "uk"}, {"ell", "el"}, {"gre", "el"}, {"tur", "tr"}, {"ara", "ar"}, {"heb", "he"}, {"jpn", "ja"},
        {"zho", "zh"}, {"chi", "zh"}, {"kor", "ko"}, {"hin", "hi"}, {"ron", "ro"}, {"rum", "ro"}, {"bul", "bg"},
        {"hrv", "hr"}, {"srp", "sr"}, {"slv", "sl"}, {"est", "et"}, {"lav", "lv"}, {"lit", "lt"}, {"cat", "ca"},
        {"eus", "eu"}, {"baq", "eu"}, {"glg", "gl"}, {"gle", "ga"}, {"cym", "cy"}, {"wel", "cy"}, {"isl", "is"},
        {"ice", "is"}, {"ltz", "lb"}, {"vie", "vi"}, {"tha", "th"},
    };
    out4[0] = '\0';
    if (!code3 || !code3[0])
        return;
    for (const auto& row : table) {
        if (std::strncmp(code3, row[0], 3) == 0) {
            std::memcpy(out4, row[1], 3);
            return;
        }
    }
    std::memcpy(out4, code3, 3);
    out4[3] = '\0';
}

int32_t ProbeTransport(const char* inputName, DeMuxTsInfo& info)
{
    std::memset(&info, 0, sizeof info);
    info.Refused = -1;
    TBlockReader head;
    if (int32_t r = head.Open(inputName))
        return r;
    TTsCounters counters;
    TTsDemux* probe = new (std::nothrow) TTsDemux(counters);
    TSniffer* sniffer = probe ? new (std::nothrow) TSniffer(*probe) : nullptr;
    if (!sniffer) {
        delete probe;
        return DEMUX_NO_MEMORY;
    }
    TTsPacketizer splitter(counters);
    // A recording's PAT often lists every program of its multiplex while only some of their PMTs
    // were recorded: a few megabytes after the first PMT are enough.
    int64_t firstPmtAt = -1;
    int32_t r = head.Run(splitter, *probe, ProbeLimit, [&] {
        const TTsPrograms& t = probe->Programs();
        if (t.Complete())
            return true;
        for (int i = 0; i < t.Count && firstPmtAt < 0; ++i) {
            if (t.Programs[i].HavePmt)
                firstPmtAt = head.ReadPos;
        }
        return firstPmtAt >= 0 && head.ReadPos - firstPmtAt >= ProbeAfterPmt;
    });
    // Private data streams without a descriptor that names them: their content tells.
    const TTsPrograms& t = probe->Programs();
    for (int p = 0; p < t.Count; ++p) {
        for (int i = 0; i < t.Programs[p].StreamCount && sniffer->Count < TsMaxSlots; ++i) {
            const TTsStreamInfo& e = t.Programs[p].Streams[i];
            if (e.StreamType == 0x06 && e.Kind == TTsKind::Other) {
                sniffer->Pids[sniffer->Count] = e.Pid;
                sniffer->Open[sniffer->Count] = true;
                probe->Watch(e.Pid, sniffer->Count++);
            }
        }
    }
    if (r == 0 && sniffer->Count > 0) {
        probe->SetSink(sniffer);
        const int64_t from = head.ReadPos;
        r = head.Run(splitter, *probe, ProbeLimit,
                     [&] { return sniffer->Done() || head.ReadPos - from >= ProbeAfterPmt; });
    }
    FillInfo(probe->Programs(), splitter.UnitBytes(), counters, info);
    if (r == 0 && splitter.UnitBytes() == 0)
        r = DEMUX_NOT_TRANSPORT_STREAM;
    else if (r == 0 && !probe->Programs().HavePat)
        r = DEMUX_NO_SUCH_PROGRAM;
    delete sniffer;
    delete probe;
    return r;
}

int32_t RunTransportPass(const char* inputName, const char* outputBase, const DeMuxTsOptions& options,
                         DeMuxTsInfo& info, DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context)
{
    std::memset(&info, 0, sizeof info);
    info.Refused = -1;
    TTsPass* pass = new (std::nothrow) TTsPass();
    if (!pass)
        return DEMUX_NO_MEMORY;
    const int32_t r = pass->Run(inputName, outputBase, options, info, progress, cancel, context);
    delete pass;
    if (r <= 0) {
        for (int i = 0; i < info.StreamCount; ++i)
            info.Streams[i].Output[0] = '\0'; // nothing was written
    }
    return r;
}

} // namespace demux
