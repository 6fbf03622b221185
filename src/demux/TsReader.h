#pragma once
// MPEG-2 transport stream reading, internal to the DeMux library: the packet splitter (packet
// size, sync and resync), the program tables (PAT and PMT sections, checked by their CRC) and the
// reassembly of PES packets into elementary stream bytes for the PIDs asked for.
//
// Damage is counted, never fatal: a packet flagged with a transport error is dropped, a
// continuity gap is noted and the stream goes on, a lost sync is found again, a PES packet whose
// header is broken is passed over up to the next one. No allocation is made per packet.

#include <cstddef>
#include <cstdint>

namespace demux {

constexpr int TsPacketBytes = 188;
constexpr int TsMaxUnitBytes = 204; // 188 + 16 bytes of Reed-Solomon parity
constexpr uint16_t TsNullPid = 0x1FFF;
enum : int { TsMaxPrograms = 32, TsMaxStreams = 32, TsMaxSlots = 24 };

enum class TTsKind : uint8_t {
    Other,
    Mpeg1Video,
    Mpeg2Video,
    Mpeg4Video,
    H264,
    Hevc,
    Vc1,
    MpegAudio,
    Ac3,
    EAc3,
    Dts,
    Aac,
    Lpcm,
    DvbSubtitle,
    Teletext,
};

bool IsVideoKind(TTsKind kind);
bool IsAudioKind(TTsKind kind);
// "MPEG-2 video", "H.264", "AC-3", "DVB subtitles" ...
const char* KindName(TTsKind kind);

struct TTsStreamInfo {
    uint16_t Pid = 0;
    uint8_t StreamType = 0;
    TTsKind Kind = TTsKind::Other;
    char Language[4] = {}; // ISO 639-2 code of the PMT's descriptors, "" when none
};

struct TTsProgramInfo {
    uint16_t Number = 0;
    uint16_t PmtPid = 0;
    bool HavePmt = false;
    uint8_t Version = 0xFF;
    uint16_t PcrPid = TsNullPid;
    int StreamCount = 0;
    TTsStreamInfo Streams[TsMaxStreams];
};

struct TTsCounters {
    int64_t Packets = 0;        // packets taken from the input
    int64_t ErrorPackets = 0;   // transport_error_indicator set: dropped
    int64_t ContinuityGaps = 0; // continuity_counter jumps on a PID with payload
    int64_t Resyncs = 0;        // the sync byte was lost and found again
    int64_t SkippedBytes = 0;   // bytes outside any packet (before the first, between damaged ones)
    int64_t DamagedPes = 0;     // PES packets with a broken header, passed over
    int64_t Discontinuities = 0; // discontinuity_indicator set in an adaptation field
};

// Receives the packets the splitter finds (188 bytes each, sync byte first).
class TTsPacketSink {
public:
    virtual void Packet(const uint8_t* packet) = 0;

protected:
    ~TTsPacketSink() = default;
};

// Finds the packet size (188, 192 with a 4-byte prefix as in .m2ts, or 204 with parity) and the
// packets themselves, also after bytes were dropped or inserted.
class TTsPacketizer {
public:
    explicit TTsPacketizer(TTsCounters& counters) : Counters(counters) {}

    // Hands every whole packet of data to sink and returns the bytes used. The caller keeps the
    // rest and offers it again in front of the bytes that follow (at most 3 units + 1 are kept).
    // atEnd: nothing follows, so everything is used.
    size_t Split(const uint8_t* data, size_t n, bool atEnd, TTsPacketSink& sink);

    // 188, 192 or 204 once known, else 0.
    int UnitBytes() const { return Unit; }

    // The longest rest Split leaves.
    static constexpr size_t MaxRest = 3 * TsMaxUnitBytes + 1;

private:
    // The first position at or after from where packets of some unit size follow each other;
    // sets Unit. n when none can be found in the bytes at hand.
    size_t FindSync(const uint8_t* data, size_t n, size_t from, bool atEnd);

    TTsCounters& Counters;
    int Unit = 0;
    size_t Carry = 0; // bytes to pass over at the start of the next call
    bool Lost = true; // searching for the sync byte
};

// The program tables of a transport stream, read from PAT and PMT sections.
class TTsPrograms {
public:
    int Count = 0;
    TTsProgramInfo Programs[TsMaxPrograms];
    bool HavePat = false;

    // The program with that number, or null.
    const TTsProgramInfo* Find(uint16_t number) const;
    // True once the PAT and the PMT of each of its programs have been read.
    bool Complete() const;
};

// Elementary stream bytes of the PIDs watched, and the program tables as they change.
class TTsEsSink {
public:
    // Payload bytes of the PES packets of a watched PID, in stream order.
    virtual void EsData(int slot, const uint8_t* data, size_t n) = 0;
    // A PES packet of a watched PID begins; pts is -1 when it carries none.
    virtual void PesStart(int slot, int64_t pts) {}
    // A PMT was read whose content differs from the one before (also the first one).
    virtual void ProgramChanged(const TTsProgramInfo& program) {}
    // A packet of a watched PID is scrambled.
    virtual void Scrambled(int slot) {}

protected:
    ~TTsEsSink() = default;
};

class TTsDemux final : public TTsPacketSink {
public:
    explicit TTsDemux(TTsCounters& counters, TTsEsSink* sink = nullptr) : Counters(counters), Sink(sink) {}

    void Packet(const uint8_t* packet) override;
    void SetSink(TTsEsSink* sink) { Sink = sink; }

    // PES payload of pid goes to slot; a slot already watching pid goes on as it was.
    void Watch(uint16_t pid, int slot);
    void Unwatch(int slot);
    void UnwatchAll();

    const TTsPrograms& Programs() const { return Tables; }

    // A stream of private data (stream_type 0x06) that its descriptors do not name is taken to
    // be of this kind, as its content showed; applied to the tables read so far and later ones.
    void SetKind(uint16_t pid, TTsKind kind);

private:
    struct TSection {
        uint8_t Data[1024 + 3];
        int Fill = 0;
        bool Active = false;
    };
    struct TPes {
        uint16_t Pid = TsNullPid;
        enum class TState : uint8_t { Waiting, Header, Payload, Done } State = TState::Waiting;
        uint8_t Header[9 + 255];
        int HeaderFill = 0;
        int HeaderNeed = 9;
        bool Bounded = false;
        int64_t Remaining = 0;
    };
    struct TPidState {
        int8_t LastCc = -1;
        int8_t Slot = -1;   // watched: the index of its TPes
        int8_t Table = -1;  // 0: PAT, 1 + i: PMT of program i
        uint32_t Join = 0;  // the last join this PID's payload was met after
    };

    void PsiPayload(TSection& s, const uint8_t* data, int n, bool unitStart);
    void SectionBytes(TSection& s, const uint8_t*& data, int& n);
    void Section(const uint8_t* s, int length);
    void Pat(const uint8_t* s, int length);
    void Pmt(const uint8_t* s, int length);
    void PesPayload(int slot, const uint8_t* data, int n, bool unitStart);
    void MapTables();

    TTsCounters& Counters;
    TTsEsSink* Sink;
    TTsPrograms Tables;
    uint8_t PatVersion = 0xFF;
    TPidState Pids[8192];
    // Joins of recordings: a table's counter jumping on a section start may begin one, and the
    // first packet of each PID after it begins the next recording's counting afresh. The table
    // jumps count as gaps until a stream's first packet confirms the join.
    uint32_t Joins = 0;
    int64_t JoinPacket = 0;
    int64_t JoinTentative = 0;
    bool JoinConfirmed = false;
    uint8_t Sniffed[8192] = {}; // SetKind's kinds, 0 where none
    TSection PatSection;
    TSection PmtSections[TsMaxPrograms];
    TPes Slots[TsMaxSlots];
};

// The kind of elementary stream whose first bytes these are: AC-3 or MPEG audio by their sync
// words; Other when neither.
TTsKind SniffKind(const uint8_t* data, size_t n);

// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, not reflected, initial value all ones).
uint32_t SectionCrc(const uint8_t* data, size_t n);

// The 33-bit time stamp of five PTS/DTS bytes.
int64_t ReadTimeStamp(const uint8_t* p);

} // namespace demux
