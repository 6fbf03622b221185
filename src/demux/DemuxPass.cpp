#include "demux/DemuxPass.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "demux/OutputChannel.h"
#include "demux/PsReader.h"

namespace demux {
namespace {

constexpr int32_t StagingSize = DEMUX_STAGING_SIZE; // output staging buffer of each channel
constexpr int32_t TrackStagingSize = DEMUX_STAGING_SIZE < 0x100000 ? DEMUX_STAGING_SIZE : 0x100000;
constexpr int32_t SubStagingSize = DEMUX_STAGING_SIZE < 0x10000 ? DEMUX_STAGING_SIZE : 0x10000;

// The header bytes of a packet looked at in one piece: the length field, the fixed part of an
// MPEG-2 header and the longest header data it can declare. A longer MPEG-1 header (stuffing) is
// looked at again with the whole packet.
constexpr int32_t HeaderWindow = 2 + 3 + 255;
// A whole packet after its start code: the length field and the longest length it can declare.
constexpr int32_t PacketWindow = 2 + 0xFFFF;

// The input: 1 MiB blocks read in order and a byte index inside the block. Reads past the end
// give zeros and never move; the end flag tells that the input is used up. Headers are handed
// to the packet reader in one piece (Window); payloads are copied from the blocks as they stand.
class TReader {
public:
    int Fd = -1;
    // Or the caller's reading procedure in place of a file.
    DeMuxReadProc ReadProc = nullptr;
    void* ReadContext = nullptr;
    uint8_t* Buf = nullptr;
    uint8_t* Scratch = nullptr; // PacketWindow bytes behind Buf: a window across the end of a block
    int32_t Fill = BlockSize; // bytes in Buf; starts "full" so that the first NextBlock reads
    int32_t Idx = BlockSize;  // current byte
    bool End = false;
    bool IoError = false;
    bool Cancelled = false;   // the cancel procedure stopped the pass (End is then set too)
    int64_t Size = 0;    // measured at the start
    int64_t ReadPos = 0; // bytes read from the file so far (the position of the next block)
    int32_t Blocks = 0;
    DeMuxProgressProc Progress = nullptr;
    DeMuxCancelProc Cancel = nullptr;
    void* Context = nullptr;

    // Reads the block after a full one; a short block, an empty read or an error ends the input.
    void NextBlock()
    {
        if (Fill < BlockSize) {
            SetEnd();
            return;
        }
        // Asked once per block: a block holds hundreds of packs, so a cancel takes effect within
        // one block's work.
        if (Cancel && Cancel(Context) != 0) {
            Cancelled = true;
            SetEnd();
            return;
        }
        const int64_t n = ReadProc ? ReadProcFull(Buf, BlockSize, ReadPos) : ReadFull(Fd, Buf, BlockSize);
        if (n <= 0) {
            if (n < 0)
                IoError = true;
            SetEnd();
            return;
        }
        Fill = static_cast<int32_t>(n);
        Idx = 0;
        ReadPos += n;
        ++Blocks;
        if (Progress)
            Progress(Context, DEMUX_PROGRESS_BLOCK, Blocks);
    }

    // n bytes at pos through the caller's procedure: fewer only at the end, -1 on an error.
    int64_t ReadProcFull(uint8_t* buf, int64_t n, int64_t pos)
    {
        if (pos >= Size)
            return 0;
        if (n > Size - pos)
            n = Size - pos;
        const int64_t got = ReadProc(ReadContext, buf, pos, n);
        return got < 0 || got > n ? -1 : got;
    }

    // The block buffer with the scratch window behind it.
    bool Allocate()
    {
        Buf = static_cast<uint8_t*>(std::malloc(size_t(BlockSize) + PacketWindow));
        Scratch = Buf ? Buf + BlockSize : nullptr;
        return Buf != nullptr;
    }

    void SetEnd()
    {
        End = true;
        Idx = Fill;
    }

    void Advance()
    {
        if (++Idx >= Fill)
            NextBlock();
    }

    uint32_t ReadByte()
    {
        if (End)
            return 0;
        const uint8_t b = Buf[Idx];
        Advance();
        return b;
    }

    uint32_t Read32()
    {
        if (!End && Idx + 4 < Fill) {
            const uint8_t* p = Buf + Idx;
            Idx += 4;
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | ReadByte();
        return v;
    }

    // The next n (up to PacketWindow) bytes in one piece without moving: p points into the block,
    // or, where they cross the end of a full block, into Scratch, the bytes beyond read from the
    // input directly so that the block sequence and its progress calls stay as they are. Returns
    // how many there are: fewer than n only at the end of the input.
    int32_t Window(int32_t n, const uint8_t*& p)
    {
        p = Buf + Idx;
        if (End)
            return 0;
        const int32_t have = Fill - Idx;
        if (have >= n)
            return n;
        if (Fill < BlockSize)
            return have;
        std::memcpy(Scratch, Buf + Idx, static_cast<size_t>(have));
        const int64_t got = ReadProc ? ReadProcFull(Scratch + have, n - have, ReadPos)
                                     : ReadFull(Fd, Scratch + have, static_cast<size_t>(n - have), ReadPos);
        if (got < 0) {
            IoError = true;
            SetEnd();
            return 0;
        }
        p = Scratch;
        return have + static_cast<int32_t>(got);
    }

    void Skip(int64_t n)
    {
        while (n > 0 && !End) {
            int64_t take = Fill - Idx;
            if (take > n)
                take = n;
            Idx += static_cast<int32_t>(take);
            n -= take;
            if (Idx >= Fill)
                NextBlock();
        }
    }

    // Copies n bytes to the channel, stopping at the end of the input or a failed write.
    void Copy(int64_t n, TOutputChannel& ch)
    {
        while (n > 0 && !End && !ch.Failed()) {
            int64_t take = Fill - Idx;
            if (take > n)
                take = n;
            ch.Write(Buf + Idx, static_cast<size_t>(take));
            Idx += static_cast<int32_t>(take);
            n -= take;
            if (Idx >= Fill)
                NextBlock();
        }
    }

    // Finds the next system start code where the stream lost its way: last holds the four bytes
    // just read, which may already begin the prefix. False when the input ended first.
    bool FindSystemStartCode(uint32_t last, uint32_t& code)
    {
        uint32_t state = last;
        while (!End) {
            int found = -1;
            Idx += static_cast<int32_t>(demux::FindSystemStartCode(Buf + Idx, size_t(Fill - Idx), state, found));
            if (Idx >= Fill)
                NextBlock();
            if (found >= 0) {
                code = static_cast<uint32_t>(found);
                return true;
            }
        }
        return false;
    }
};

class TPass {
public:
    TPass(TPassMode mode, uint32_t flags, TStreamTable& table, const TAudioChoice* choice, TAudioOutputs* outputs,
          const TSource* source)
        : Mode(mode), NoReplace((flags & DEMUX_NO_REPLACE) != 0), Table(table), Choice(choice), Outputs(outputs),
          Source(source)
    {
        std::memset(SubIndex, -1, sizeof SubIndex);
        LastOutputErrno = 0;
    }
    ~TPass() { Release(); }

    int32_t Run(const char* inputName, const char* outputName, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                void* context);

private:
    bool Create(TOutputChannel& ch, const char* extension, int32_t bit);
    void PackHeader();
    void SystemHeader();
    // The header syntax of the pass, as its first pack showed it.
    TPesSyntax Syntax() const { return Mpeg2 ? TPesSyntax::Mpeg2 : TPesSyntax::Mpeg1; }
    void Pes(TStreamId id);
    void Mpeg1Payload(TStreamId id, int64_t payload);
    void Mpeg2Payload(TStreamId id, int64_t payload, int64_t pts);
    void PrivateStream1(uint8_t subStream, int64_t rest);
    void ChosenAudio(TStreamId id, int first, int64_t rest);
    void Subpicture(int subStream, int64_t rest, int64_t pts);
    int FindSubpicture(int subStream);
    int FindTrack(TStreamId id, int subStream, bool create);
    bool Chosen(TStreamId id, int subStream, int track) const;
    int32_t PacketLoop();
    int32_t Complete(int32_t loopResult);
    void Release();

    TPassMode Mode;
    bool NoReplace;
    TStreamTable& Table;
    TReader In;
    TOutputChannel Video;
    TOutputChannel Audio;
    uint8_t* VideoStaging = nullptr;
    uint8_t* AudioStaging = nullptr;
    const char* OutputName = "";
    struct stat InputStat = {};
    bool Mpeg2 = false;
    bool FirstPack = true;
    int32_t Bits = 0;
    int32_t SelectedStream = -1;
    int32_t SelectedSubStream = -1;
    int32_t Failure = 0; // a negative code that stops the packet loop

    // With a choice of audio streams: one channel per stream taken, in the order first met.
    const TAudioChoice* Choice;
    TAudioOutputs* Outputs;
    const TSource* Source;
    TOutputChannel Tracks[MaxAudioOutputs];
    int32_t TrackBits[MaxAudioOutputs] = {};
    int TrackCount = 0;
    uint8_t* TrackStaging = nullptr;
    uint8_t Known[256][2] = {}; // per stream id (MPEG audio) or sub-stream id: 1 taken, 2 not
    uint8_t Order[256][2] = {}; // the same: the audio stream's place in the order first met, 1 ..
    int Met = 0;

    // Sub-picture streams: a .sub and an .idx channel each, made at their first packet.
    TOutputChannel* SubChannels = nullptr; // [2 * 32]: .sub, .idx
    uint8_t* SubStaging = nullptr;
    int8_t SubIndex[32];
    int SubCount = 0;
    int64_t FirstVideoPts = -1;
};

// The track number and kind of an audio stream: MPEG audio stream n, and AC-3, DTS and LPCM
// stream n of private stream 1, are track n + 1, as a DVD numbers them.
struct TTrackKind {
    int Track = 0; // 0: not an audio stream
    const char* Extension = "";
    int32_t Bit = 0;
};

TTrackKind TrackOf(TStreamId id, int subStream)
{
    if (IsMpegAudio(id))
        return {StreamNumber(id) + 1, ".mpa", DEMUX_MPEG_AUDIO};
    if (id != TStreamId::Private1)
        return {};
    const uint8_t sub = static_cast<uint8_t>(subStream);
    switch (KindOf(sub)) {
    case TSubStreamKind::Ac3: return {SubStreamNumber(sub) + 1, ".ac3", DEMUX_AC3_AUDIO};
    case TSubStreamKind::Dts: return {SubStreamNumber(sub) + 1, ".dts", DEMUX_DTS_AUDIO};
    case TSubStreamKind::Lpcm: return {SubStreamNumber(sub) + 1, ".wav", DEMUX_LPCM_AUDIO};
    default: return {};
    }
}

void TPass::Release()
{
    if (In.Fd >= 0)
        close(In.Fd);
    In.Fd = -1;
    Video.Discard();
    Audio.Discard();
    for (auto& t : Tracks)
        t.Discard();
    delete[] SubChannels;
    SubChannels = nullptr;
    std::free(SubStaging);
    SubStaging = nullptr;
    std::free(In.Buf);
    std::free(VideoStaging);
    std::free(AudioStaging);
    std::free(TrackStaging);
    In.Buf = VideoStaging = AudioStaging = TrackStaging = nullptr;
}

bool TPass::Create(TOutputChannel& ch, const char* extension, int32_t bit)
{
    Failure = ch.Open(OutputName, extension, InputStat, NoReplace);
    if (Failure)
        return false;
    Bits |= bit;
    return true;
}

void TPass::PackHeader()
{
    const uint8_t* w = nullptr;
    if (FirstPack) {
        // An MPEG-2 pack header goes on with '01', an MPEG-1 one with '0010'.
        Mpeg2 = In.Window(1, w) == 1 && (w[0] >> 6) == 1;
        FirstPack = false;
        if (!Video.IsOpen()) {
            const bool named = Mode == TPassMode::VideoOnly;
            if (!Create(Video, named ? "" : (Mpeg2 ? ".m2v" : ".m1v"), Mpeg2 ? DEMUX_MPEG2_VIDEO : DEMUX_MPEG1_VIDEO))
                return;
        }
    }
    const int32_t n = In.Window(10, w);
    TPackHeader pack;
    In.Skip(ReadPackHeader(w, size_t(n), Syntax(), pack) == TRead::Ok ? pack.Bytes : n);
}

void TPass::SystemHeader()
{
    const uint8_t* w = nullptr;
    // Passed over by its length, damaged or not: nothing in it is needed.
    const int32_t n = In.Window(2, w);
    TSystemHeader system;
    ReadSystemHeader(w, size_t(n), system);
    In.Skip(n == 2 ? system.Bytes : n);
}

void TPass::Pes(TStreamId id)
{
    const uint8_t* w = nullptr;
    int32_t n = In.Window(HeaderWindow, w);
    Table.Streams[uint8_t(id)] = 1;
    const bool chosenMpeg = Choice && Choice->Count != 0 && IsMpegAudio(id) && id != TStreamId::MpegAudio;
    if (id != TStreamId::Video && id != TStreamId::MpegAudio && id != TStreamId::Private1 && !chosenMpeg) {
        // Padding, navigation packets, further video and audio streams: passed over by their
        // length. Their bytes may hold anything, start codes included (a NAV pack's own sector
        // number reads 00 01 B9 xx from sector 0x1B900 on).
        int bytes = 0;
        In.Skip(ReadLengthItem(w, size_t(n), bytes) == TRead::Ok ? bytes : n);
        return;
    }
    TPesHeader h;
    TRead r = ReadPesHeader(id, w, size_t(n), Syntax(), h);
    if (r == TRead::Short && n == HeaderWindow) {
        n = In.Window(PacketWindow, w);
        r = ReadPesHeader(id, w, size_t(n), Syntax(), h);
    }
    if (h.Scrambling) {
        Failure = id == TStreamId::Video ? DEMUX_VIDEO_SCRAMBLED : DEMUX_AUDIO_SCRAMBLED;
        return;
    }
    if (h.Fault == TPesFault::NoMpeg1Marker || h.Fault == TPesFault::PackHeaderField) {
        Failure = h.Fault == TPesFault::NoMpeg1Marker ? DEMUX_BAD_MPEG1_PES : DEMUX_PACK_HEADER_FIELD;
        return;
    }
    if (r == TRead::Short) {
        In.Skip(n); // the header was cut short by the end of the input
        return;
    }
    if (r == TRead::Damaged)
        return; // the search for the next start code goes on from the byte after this one
    In.Skip(h.HeaderBytes);
    if (Mpeg2)
        Mpeg2Payload(id, h.PayloadBytes(), h.Pts);
    else
        Mpeg1Payload(id, h.PayloadBytes());
}

void TPass::Mpeg1Payload(TStreamId id, int64_t payload)
{
    if (payload <= 0)
        return;
    if (id == TStreamId::Video) {
        In.Copy(payload, Video);
    } else if (Choice && Choice->Count != 0 && IsMpegAudio(id)) {
        const int k = FindTrack(id, -1, true);
        if (k >= 0)
            In.Copy(payload, Tracks[k]);
        else
            In.Skip(payload);
    } else if (id == TStreamId::MpegAudio && Mode == TPassMode::Full) {
        if (!Audio.IsOpen() && !Create(Audio, ".mpa", DEMUX_MPEG_AUDIO))
            return;
        In.Copy(payload, Audio);
    } else {
        In.Skip(payload);
    }
}

void TPass::Mpeg2Payload(TStreamId id, int64_t payload, int64_t pts)
{
    // A packet with no payload has no first byte (and no sub-stream id) to take.
    if (payload <= 0 || In.End)
        return;
    const uint8_t first = static_cast<uint8_t>(In.ReadByte());
    const int64_t rest = payload - 1;
    if (id == TStreamId::Private1)
        Table.SubStreams[first] = 1;

    if (id == TStreamId::Video && pts >= 0 && FirstVideoPts < 0)
        FirstVideoPts = pts;
    if (Choice && id == TStreamId::Private1 && KindOf(first) == TSubStreamKind::Subpicture && Choice->Subpictures) {
        Subpicture(first, rest, pts);
        return;
    }
    // With no audio choice (sub-pictures alone) the audio goes as without a choice.
    if (Choice && id != TStreamId::Video && Choice->Count != 0) {
        ChosenAudio(id, first, rest);
        return;
    }

    // The first audio packet of a supported kind chooses the audio stream: MPEG audio stream 0,
    // or the first AC-3 or LPCM stream of private stream 1. An LPCM file is created once a packet
    // of the chosen sub-stream has shown its sample format.
    if (Mode == TPassMode::Full && SelectedStream < 0) {
        if (id == TStreamId::MpegAudio) {
            if (!Create(Audio, ".mpa", DEMUX_MPEG_AUDIO))
                return;
            SelectedStream = int32_t(id);
            SelectedSubStream = -1;
        } else if (id == TStreamId::Private1 && first == uint8_t(TSubStreamId::Ac3)) {
            if (!Create(Audio, ".ac3", DEMUX_AC3_AUDIO))
                return;
            SelectedStream = int32_t(id);
            SelectedSubStream = first;
        } else if (id == TStreamId::Private1 && first == uint8_t(TSubStreamId::Lpcm)) {
            SelectedStream = int32_t(id);
            SelectedSubStream = first;
        }
    }

    if (id == TStreamId::Video) {
        Video.Put(first);
        In.Copy(rest, Video);
    } else if (int32_t(id) != SelectedStream) {
        In.Skip(rest);
    } else if (id == TStreamId::Private1) {
        if (first == SelectedSubStream)
            PrivateStream1(first, rest);
        else
            In.Skip(rest);
    } else {
        Audio.Put(first);
        In.Copy(rest, Audio);
    }
}

void TPass::PrivateStream1(uint8_t subStream, int64_t rest)
{
    // After the sub-stream id: the number of frame headers and the first access unit pointer,
    // and for LPCM three bytes describing the samples.
    In.Skip(rest < 3 ? rest : 3);
    if (KindOf(subStream) != TSubStreamKind::Lpcm) {
        if (rest > 3)
            In.Copy(rest - 3, Audio);
        return;
    }
    if (rest < 6) {
        In.Skip(rest - 3);
        return;
    }
    uint8_t header[3];
    for (uint8_t& b : header)
        b = static_cast<uint8_t>(In.ReadByte());
    if (!Audio.IsOpen()) {
        TLpcmFormat format;
        if (In.End || !format.Parse(header)) {
            In.Skip(rest - 6); // a packet without a usable format does not start the file
            return;
        }
        if (!Create(Audio, ".wav", DEMUX_LPCM_AUDIO))
            return;
        Audio.SetLpcm(format);
    }
    // Later packets are taken in the format of the first one.
    In.Copy(rest - 6, Audio);
}

bool TPass::Chosen(TStreamId id, int subStream, int track) const
{
    if (Choice->Count == DEMUX_ALL_AUDIO)
        return true;
    for (int i = 0; i < Choice->Count && i < MaxAudioOutputs; ++i) {
        const int32_t want = Choice->Audio[i];
        if (want <= MaxAudioTracks ? want == track : want == (id == TStreamId::Private1 ? subStream : int32_t(id)))
            return true;
    }
    return false;
}

// The channel of an audio stream taken, created at its first packet; -1 when it is not taken.
int TPass::FindTrack(TStreamId id, int subStream, bool create)
{
    const bool private1 = id == TStreamId::Private1;
    const int key = private1 ? subStream : static_cast<int>(id);
    const int side = private1 ? 1 : 0;
    if (Known[key][side] == 2)
        return -1;
    for (int k = 0; k < TrackCount; ++k) {
        const TAudioOutputs::TTrack& t = Outputs->Tracks[k];
        if (t.StreamId == int32_t(id) && t.SubStreamId == (private1 ? subStream : -1))
            return k;
    }
    TTrackKind kind = TrackOf(id, subStream);
    if (kind.Track && !Choice->DiscNumbers) {
        if (!Order[key][side])
            Order[key][side] = static_cast<uint8_t>(++Met);
        kind.Track = Order[key][side];
    }
    if (!kind.Track || !Chosen(id, subStream, kind.Track) || TrackCount >= MaxAudioOutputs) {
        Known[key][side] = 2;
        return -1;
    }
    if (!create)
        return -1;
    TAudioOutputs::TTrack& t = Outputs->Tracks[TrackCount];
    t.StreamId = static_cast<int32_t>(id);
    t.SubStreamId = private1 ? subStream : -1;
    t.Track = kind.Track;
    const char* language = kind.Track <= MaxAudioTracks ? Choice->Languages[kind.Track - 1] : "";
    if (language[0])
        std::snprintf(t.Output, sizeof t.Output, "_a%d_%.3s%s", kind.Track, language, kind.Extension);
    else
        std::snprintf(t.Output, sizeof t.Output, "_a%d%s", kind.Track, kind.Extension);
    TOutputChannel& ch = Tracks[TrackCount];
    ch.SetStaging(TrackStaging + static_cast<size_t>(TrackCount) * TrackStagingSize, TrackStagingSize);
    Failure = ch.Open(OutputName, t.Output, InputStat, NoReplace);
    if (Failure)
        return -1;
    Known[key][side] = 1;
    TrackBits[TrackCount] = kind.Bit;
    Outputs->Count = ++TrackCount;
    return TrackCount - 1;
}

// A packet of an audio stream with a choice made: MPEG audio as it stands, private stream 1
// without its sub-stream header (and LPCM converted, its file begun by a packet that shows the
// sample format).
void TPass::ChosenAudio(TStreamId id, int first, int64_t rest)
{
    if (id != TStreamId::Private1) {
        const int k = FindTrack(id, -1, true);
        if (k < 0) {
            In.Skip(rest);
            return;
        }
        Tracks[k].Put(static_cast<uint8_t>(first));
        In.Copy(rest, Tracks[k]);
        return;
    }
    const TTrackKind kind = TrackOf(id, first);
    const bool lpcm = kind.Bit == DEMUX_LPCM_AUDIO;
    int k = FindTrack(id, first, !lpcm);
    if (k < 0 && !lpcm) {
        In.Skip(rest);
        return;
    }
    In.Skip(rest < 3 ? rest : 3);
    if (!lpcm) {
        if (rest > 3)
            In.Copy(rest - 3, Tracks[k]);
        return;
    }
    if (rest < 6) {
        In.Skip(rest - 3);
        return;
    }
    uint8_t header[3];
    for (uint8_t& b : header)
        b = static_cast<uint8_t>(In.ReadByte());
    if (k < 0) {
        TLpcmFormat format;
        if (In.End || !format.Parse(header) || (k = FindTrack(id, first, true)) < 0) {
            In.Skip(rest - 6);
            return;
        }
        Tracks[k].SetLpcm(format);
    }
    In.Copy(rest - 6, Tracks[k]);
}

// The RGB text of a palette entry 0x00YYCrCb.
void PaletteRgb(uint32_t ycrcb, char* out)
{
    const double y = (ycrcb >> 16) & 0xFF, cr = ((ycrcb >> 8) & 0xFF) - 128.0, cb = (ycrcb & 0xFF) - 128.0;
    auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5); };
    std::snprintf(out, 8, "%02x%02x%02x", clamp(y + 1.402 * cr), clamp(y - 0.344136 * cb - 0.714136 * cr),
                  clamp(y + 1.772 * cb));
}

int TPass::FindSubpicture(int subStream)
{
    const int n = SubStreamNumber(static_cast<uint8_t>(subStream));
    if (SubIndex[n] >= 0)
        return SubIndex[n];
    if (SubIndex[n] == -2)
        return -1;
    if (!SubChannels) {
        SubChannels = new (std::nothrow) TOutputChannel[2 * 32];
        SubStaging = static_cast<uint8_t*>(std::malloc(size_t(SubStagingSize) * 2 * 32));
        if (!SubChannels || !SubStaging) {
            Failure = DEMUX_NO_MEMORY;
            return -1;
        }
    }
    const int k = SubCount;
    TAudioOutputs::TSubpicture& info = Outputs->Subpictures[k];
    info.SubStreamId = subStream;
    const char* language = Choice->SubpictureLanguages[n];
    if (language[0])
        std::snprintf(info.Output, sizeof info.Output, "_s%d_%.3s", n + 1, language);
    else
        std::snprintf(info.Output, sizeof info.Output, "_s%d", n + 1);
    char ext[40];
    for (int side = 0; side < 2; ++side) {
        TOutputChannel& ch = SubChannels[2 * k + side];
        ch.SetStaging(SubStaging + size_t(SubStagingSize) * size_t(2 * k + side), SubStagingSize);
        std::snprintf(ext, sizeof ext, "%s%s", info.Output, side ? ".idx" : ".sub");
        Failure = ch.Open(OutputName, ext, InputStat, NoReplace);
        if (Failure)
            return -1;
    }
    // The index begins with the picture size (of the video's sequence header, when it came
    // first), the palette and the stream's language.
    int width = 720, height = 576;
    const uint8_t* h = Video.Head();
    if (Video.HeadSize() >= 7 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xB3) {
        width = (h[4] << 4) | (h[5] >> 4);
        height = ((h[5] & 0x0F) << 8) | h[6];
    }
    char text[1024];
    int used = std::snprintf(text, sizeof text,
                             "# VobSub index file, v7 (do not modify this line!)\n"
                             "size: %dx%d\norg: 0, 0\nscale: 100%%, 100%%\nalpha: 100%%\nsmooth: OFF\n"
                             "fadein/out: 0, 0\nalign: OFF at LEFT TOP\ntime offset: 0\nforced subs: OFF\npalette: ",
                             width, height);
    // Without a DVD's palette: black, white and greys, as players assume.
    static const uint32_t greys[16] = {0x108080, 0xEB8080, 0x808080, 0x2C8080, 0xEB8080, 0x108080, 0x808080, 0x2C8080,
                                       0xEB8080, 0x108080, 0x808080, 0x2C8080, 0xEB8080, 0x108080, 0x808080, 0x2C8080};
    for (int i = 0; i < 16; ++i) {
        char rgb[8];
        PaletteRgb(Choice->HavePalette ? Choice->Palette[i] : greys[i], rgb);
        used += std::snprintf(text + used, sizeof text - size_t(used), "%s%s", rgb, i < 15 ? ", " : "\n");
    }
    used += std::snprintf(text + used, sizeof text - size_t(used),
                          "custom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000\n\n"
                          "langidx: %d\n\nid: %.2s, index: %d\n",
                          n, language[0] ? language : "--", n); // the index is the sub-stream's number
    SubChannels[2 * k + 1].Write(reinterpret_cast<const uint8_t*>(text), size_t(used));
    SubIndex[n] = static_cast<int8_t>(k);
    Outputs->SubpictureCount = ++SubCount;
    return k;
}

// A sub-picture packet: written to the .sub file in a pack of its own with its payload as it
// stands, and, when it begins a unit (it carries a time stamp), listed in the index with its
// time from the start of the video and its place in the .sub file.
void TPass::Subpicture(int subStream, int64_t rest, int64_t pts)
{
    const int k = FindSubpicture(subStream);
    if (k < 0) {
        In.Skip(rest);
        return;
    }
    TOutputChannel& sub = SubChannels[2 * k];
    TOutputChannel& idx = SubChannels[2 * k + 1];
    const int64_t filepos = sub.DataBytes();
    if (pts >= 0) {
        int64_t ms = (pts - (FirstVideoPts >= 0 ? FirstVideoPts : pts)) / 90;
        if (ms < 0)
            ms = 0;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "timestamp: %02lld:%02lld:%02lld:%03lld, filepos: %09llx\n",
                                    static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                                    static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000),
                                    static_cast<long long>(filepos));
        idx.Write(reinterpret_cast<const uint8_t*>(line), size_t(n));
        ++Outputs->Subpictures[k].Units;
    }
    // A pack header (system clock at the time stamp), then the packet of private stream 1.
    const int64_t scr = pts >= 0 ? pts : 0;
    const uint8_t pack[14] = {0x00, 0x00, 0x01, static_cast<uint8_t>(TStreamId::Pack),
                              static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
                              static_cast<uint8_t>(scr >> 20),
                              static_cast<uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
                              static_cast<uint8_t>(scr >> 5),
                              static_cast<uint8_t>(((scr << 3) & 0xF8) | 0x04),
                              0x01, 0x01, 0x89, 0xC3, 0xF8};
    const int headerLength = pts >= 0 ? 5 : 0;
    const int64_t length = 3 + headerLength + 1 + (rest > 0 ? rest : 0);
    if (length > 0xFFFF) {
        In.Skip(rest);
        return;
    }
    uint8_t pes[15] = {0x00, 0x00, 0x01, static_cast<uint8_t>(TStreamId::Private1),
                       static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                       0x81, static_cast<uint8_t>(pts >= 0 ? 0x80 : 0x00), static_cast<uint8_t>(headerLength)};
    int n = 9;
    if (pts >= 0) {
        pes[n++] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
        pes[n++] = static_cast<uint8_t>(pts >> 22);
        pes[n++] = static_cast<uint8_t>((pts >> 14) | 0x01);
        pes[n++] = static_cast<uint8_t>(pts >> 7);
        pes[n++] = static_cast<uint8_t>((pts << 1) | 0x01);
    }
    pes[n++] = static_cast<uint8_t>(subStream);
    sub.Write(pack, sizeof pack);
    sub.Write(pes, size_t(n));
    In.Copy(rest, sub);
}

int32_t TPass::PacketLoop()
{
    for (;;) {
        uint32_t code = In.Read32();
        // Every item is passed over by its length, so the next one follows at once. Anything
        // else means damage or a wrong length: look for the next start code from here.
        if ((code < StartCode(TStreamId::ProgramEnd) || code > 0x1FFu) && !In.FindSystemStartCode(code, code))
            break;
        const TStreamId id = static_cast<TStreamId>(code & 0xFFu);
        if (id == TStreamId::ProgramEnd)
            break;
        if (id == TStreamId::Pack)
            PackHeader();
        else if (id == TStreamId::SystemHeader)
            SystemHeader();
        else
            Pes(id);
        if (Failure)
            return Failure;
        if (Video.Failed())
            return Video.FailureCode();
        if (Audio.Failed())
            return Audio.FailureCode();
        for (int k = 0; k < TrackCount; ++k) {
            if (Tracks[k].Failed())
                return Tracks[k].FailureCode();
        }
        for (int k = 0; k < 2 * SubCount; ++k) {
            if (SubChannels[k].Failed())
                return SubChannels[k].FailureCode();
        }
        if (In.IoError)
            return DEMUX_INPUT_ERROR;
        if (In.End)
            break;
    }
    return In.IoError ? DEMUX_INPUT_ERROR : 0;
}

int32_t TPass::Run(const char* inputName, const char* outputName, DeMuxProgressProc progress, DeMuxCancelProc cancel,
                   void* context)
{
    std::memset(&Table, 0, sizeof Table);
    OutputName = outputName;
    In.Progress = progress;
    In.Cancel = cancel;
    In.Context = context;

    if (Source) {
        // No file of the caller's stream can be named by an output: none has a name of its own
        // here, and inode 0 matches no file.
        In.ReadProc = Source->Read;
        In.ReadContext = Source->Context;
        if (!In.Allocate())
            return DEMUX_NO_MEMORY;
        if (Source->Size < 0)
            return DEMUX_INPUT_ERROR;
        In.Size = Source->Size;
    } else {
        In.Fd = open(inputName, O_RDONLY | O_CLOEXEC);
        if (In.Fd < 0 || fstat(In.Fd, &InputStat) != 0)
            return DEMUX_INPUT_ERROR;
        if (!In.Allocate())
            return DEMUX_NO_MEMORY;
        const off_t size = lseek(In.Fd, 0, SEEK_END);
        if (size < 0 || lseek(In.Fd, 0, SEEK_SET) != 0)
            return DEMUX_INPUT_ERROR;
        In.Size = size;
    }
    if (progress)
        progress(context, DEMUX_PROGRESS_START, 0);
    In.NextBlock();

    // The first pack start code; a transport stream sync byte before it means a transport stream.
    for (;;) {
        if (In.End)
            return In.Cancelled ? DEMUX_CANCELLED : In.IoError ? DEMUX_INPUT_ERROR : DEMUX_NO_PACK_START;
        const uint8_t* w = nullptr;
        const int32_t n = In.Window(4, w);
        if (n == 4 && w[0] == 0 && w[1] == 0 && w[2] == 1 && w[3] == uint8_t(TStreamId::Pack))
            break;
        if (n >= 1 && w[0] == 0x47) // a transport stream's sync byte
            return DEMUX_TRANSPORT_STREAM;
        In.ReadByte();
    }

    VideoStaging = static_cast<uint8_t*>(std::malloc(StagingSize));
    AudioStaging = static_cast<uint8_t*>(std::malloc(StagingSize));
    if (!VideoStaging || !AudioStaging)
        return DEMUX_NO_MEMORY;
    Video.SetStaging(VideoStaging, StagingSize);
    Audio.SetStaging(AudioStaging, StagingSize);
    if (Choice) {
        TrackStaging = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(TrackStagingSize) * MaxAudioOutputs));
        if (!TrackStaging)
            return DEMUX_NO_MEMORY;
    }

    return Complete(PacketLoop());
}

// Ends a pass: the outputs are finished and take their final names only when the whole pass
// has succeeded; otherwise their temporary files go.
int32_t TPass::Complete(int32_t result)
{
    if (In.Fd >= 0)
        close(In.Fd);
    In.Fd = -1;
    const bool complete = In.ReadPos == In.Size;
    const int32_t videoResult = Video.Finish();
    const int32_t audioResult = Audio.Finish();
    int32_t tracksResult = 0;
    for (int k = 0; k < TrackCount; ++k) {
        const int32_t r = Tracks[k].Finish();
        if (!tracksResult)
            tracksResult = r;
    }
    for (int k = 0; k < 2 * SubCount; ++k) {
        const int32_t r = SubChannels[k].Finish();
        if (!tracksResult)
            tracksResult = r;
    }
    // A cancel ends the input early; it is not damage, and nothing is kept.
    if (In.Cancelled)
        result = DEMUX_CANCELLED;
    if (result == 0)
        result = videoResult ? videoResult : audioResult ? audioResult : tracksResult;
    if (result == 0 && !complete)
        result = DEMUX_INCOMPLETE;
    // A stream cut short (or without video packets) would give an empty video file.
    if (result == 0 && Video.DataBytes() == 0)
        result = DEMUX_NO_VIDEO_DATA;
    if (result == 0)
        result = Video.Commit(NoReplace);
    if (result == 0 && (Bits & (DEMUX_MPEG_AUDIO | DEMUX_AC3_AUDIO | DEMUX_LPCM_AUDIO))) {
        result = Audio.Commit(NoReplace);
        if (result != 0)
            Video.Withdraw();
    }
    for (int k = 0; k < TrackCount && result == 0; ++k) {
        if (Tracks[k].DataBytes() == 0) {
            Tracks[k].Discard(); // an LPCM stream whose samples never made up a block
            Outputs->Tracks[k].Output[0] = '\0';
            continue;
        }
        result = Tracks[k].Commit(NoReplace);
        Outputs->Tracks[k].Bytes = Tracks[k].DataBytes();
        Bits |= TrackBits[k];
        if (result != 0) {
            Video.Withdraw();
            for (int j = 0; j < k; ++j)
                Tracks[j].Withdraw();
        }
    }
    for (int k = 0; k < 2 * SubCount && result == 0; ++k) {
        result = SubChannels[k].Commit(NoReplace);
        Bits |= DEMUX_SUBPICTURES;
        if (result != 0) {
            Video.Withdraw();
            Audio.Withdraw();
            for (int j = 0; j < TrackCount; ++j)
                Tracks[j].Withdraw();
            for (int j = 0; j < k; ++j)
                SubChannels[j].Withdraw();
        }
    }
    if (result != 0 && Outputs) {
        for (int k = 0; k < TrackCount; ++k)
            Outputs->Tracks[k].Output[0] = '\0';
        for (int k = 0; k < SubCount; ++k)
            Outputs->Subpictures[k].Output[0] = '\0';
    }
    if (result == 0)
        result = Bits;
    // Release() removes whatever was not committed.
    return result;
}

} // namespace

int32_t RunPass(const char* inputName, const char* outputName, TPassMode mode, uint32_t flags,
                DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context, TStreamTable& table,
                const TAudioChoice* choice, TAudioOutputs* outputs, const TSource* source)
{
    TAudioOutputs scratch;
    if (choice && !outputs)
        outputs = &scratch;
    if (outputs)
        *outputs = TAudioOutputs();
    TPass pass(mode, flags, table, mode == TPassMode::Full ? choice : nullptr, outputs, source);
    const int32_t result = pass.Run(inputName, outputName, progress, cancel, context);
    return result;
}

int64_t ReadFull(int fd, uint8_t* buf, size_t n, int64_t pos)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pos < 0 ? read(fd, buf + got, n - got)
                                  : pread(fd, buf + got, n - got, static_cast<off_t>(pos + static_cast<int64_t>(got)));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

} // namespace demux
