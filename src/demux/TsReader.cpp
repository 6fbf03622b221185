#include "demux/TsReader.h"

#include <cstring>

#include "demux/PsReader.h"

namespace demux {
namespace {

constexpr int UnitSizes[] = {188, 192, 204};
constexpr int SyncsToConfirm = 4; // a sync byte and the three after it at the same stride
constexpr int64_t JoinPackets = 4096; // the packets after a join in which each PID begins anew

// For a 192-byte unit the packet follows a 4-byte prefix; the sync byte is tracked, so every
// stride is measured from sync byte to sync byte.
bool SyncsAt(const uint8_t* data, size_t n, size_t at, int unit, bool atEnd)
{
    int seen = 0;
    for (size_t p = at; seen < SyncsToConfirm; p += static_cast<size_t>(unit)) {
        if (p >= n)
            return atEnd && seen > 0 && p - static_cast<size_t>(unit) + TsPacketBytes <= n;
        if (data[p] != 0x47)
            return false;
        ++seen;
    }
    return true;
}

struct TCrcTable {
    uint32_t Values[256];
    TCrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            Values[i] = c;
        }
    }
};

TTsKind KindOf(uint8_t streamType, const uint8_t* descriptors, int length, char* language)
{
    TTsKind fromDescriptor = TTsKind::Other;
    for (int i = 0; i + 2 <= length;) {
        const uint8_t tag = descriptors[i];
        const int len = descriptors[i + 1];
        const uint8_t* d = descriptors + i + 2;
        if (i + 2 + len > length)
            break;
        switch (tag) {
        case 0x0A: // ISO 639 language
        case 0x56: // teletext: language first in each entry
        case 0x59: // DVB subtitles: the same
            if (len >= 3 && !language[0]) {
                for (int k = 0; k < 3; ++k) {
                    const uint8_t c = d[k];
                    language[k] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : 0;
                }
                if (!language[0] || !language[1] || !language[2])
                    std::memset(language, 0, 4);
            }
            if (tag == 0x56)
                fromDescriptor = TTsKind::Teletext;
            else if (tag == 0x59)
                fromDescriptor = TTsKind::DvbSubtitle;
            break;
        case 0x6A: fromDescriptor = TTsKind::Ac3; break;
        case 0x7A: fromDescriptor = TTsKind::EAc3; break;
        case 0x7B: fromDescriptor = TTsKind::Dts; break;
        case 0x7C: fromDescriptor = TTsKind::Aac; break;
        case 0x46: fromDescriptor = TTsKind::Teletext; break; // VBI teletext
        case 0x05: // registration
            if (len >= 4 && fromDescriptor == TTsKind::Other) {
                if (std::memcmp(d, "AC-3", 4) == 0)
                    fromDescriptor = TTsKind::Ac3;
                else if (std::memcmp(d, "EAC3", 4) == 0)
                    fromDescriptor = TTsKind::EAc3;
                else if (std::memcmp(d, "DTS", 3) == 0)
                    fromDescriptor = TTsKind::Dts;
                else if (std::memcmp(d, "HEVC", 4) == 0)
                    fromDescriptor = TTsKind::Hevc;
            }
            break;
        default: break;
        }
        i += 2 + len;
    }
    switch (streamType) {
    case 0x01: return TTsKind::Mpeg1Video;
    case 0x02: return TTsKind::Mpeg2Video;
    case 0x10: return TTsKind::Mpeg4Video;
    case 0x1B: return TTsKind::H264;
    case 0x24: return TTsKind::Hevc;
    case 0xEA: return TTsKind::Vc1;
    case 0x03:
    case 0x04: return TTsKind::MpegAudio;
    case 0x0F:
    case 0x11: return TTsKind::Aac;
    case 0x80: return TTsKind::Lpcm; // Blu-ray recordings
    case 0x81: return TTsKind::Ac3;
    case 0x84:
    case 0x87: return TTsKind::EAc3;
    case 0x82:
    case 0x85:
    case 0x86: return TTsKind::Dts;
    case 0x06: return fromDescriptor;
    default: return fromDescriptor == TTsKind::Hevc ? TTsKind::Hevc : TTsKind::Other;
    }
}

} // namespace

bool IsVideoKind(TTsKind kind)
{
    return kind >= TTsKind::Mpeg1Video && kind <= TTsKind::Vc1;
}

bool IsAudioKind(TTsKind kind)
{
    return kind >= TTsKind::MpegAudio && kind <= TTsKind::Lpcm;
}

const char* KindName(TTsKind kind)
{
    switch (kind) {
    case TTsKind::Mpeg1Video: return "MPEG-1 video";
    case TTsKind::Mpeg2Video: return "MPEG-2 video";
    case TTsKind::Mpeg4Video: return "MPEG-4 video";
    case TTsKind::H264: return "H.264";
    case TTsKind::Hevc: return "H.265 (HEVC)";
    case TTsKind::Vc1: return "VC-1";
    case TTsKind::MpegAudio: return "MPEG audio";
    case TTsKind::Ac3: return "AC-3";
    case TTsKind::EAc3: return "E-AC-3";
    case TTsKind::Dts: return "DTS";
    case TTsKind::Aac: return "AAC";
    case TTsKind::Lpcm: return "LPCM";
    case TTsKind::DvbSubtitle: return "DVB subtitles";
    case TTsKind::Teletext: return "teletext";
    case TTsKind::Other: break;
    }
    return "other data";
}

TTsKind SniffKind(const uint8_t* d, size_t n)
{
    if (n >= 5 && d[0] == 0x0B && d[1] == 0x77 && (d[4] >> 6) != 3)
        return TTsKind::Ac3;
    // MPEG audio: 11 sync bits, a version and layer that exist, a bit rate index not 15.
    if (n >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && ((d[1] >> 3) & 3) != 1 && ((d[1] >> 1) & 3) != 0 &&
        (d[2] >> 4) != 15 && ((d[2] >> 2) & 3) != 3)
        return TTsKind::MpegAudio;
    return TTsKind::Other;
}

void TTsDemux::SetKind(uint16_t pid, TTsKind kind)
{
    if (pid >= TsNullPid)
        return;
    Sniffed[pid] = static_cast<uint8_t>(kind);
    for (int p = 0; p < Tables.Count; ++p) {
        for (int s = 0; s < Tables.Programs[p].StreamCount; ++s) {
            TTsStreamInfo& e = Tables.Programs[p].Streams[s];
            if (e.Pid == pid && e.StreamType == 0x06 && e.Kind == TTsKind::Other)
                e.Kind = kind;
        }
    }
}

uint32_t SectionCrc(const uint8_t* data, size_t n)
{
    static const TCrcTable table;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ table.Values[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

int64_t ReadTimeStamp(const uint8_t* p)
{
    return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

// ---------------------------------------------------------------------------------------------
// Packet splitter

size_t TTsPacketizer::FindSync(const uint8_t* data, size_t n, size_t from, bool atEnd)
{
    for (size_t at = from; at < n; ++at) {
        if (data[at] != 0x47)
            continue;
        // Without enough bytes behind this position to confirm it, wait for more.
        if (!atEnd && at + 3 * TsMaxUnitBytes + 1 > n)
            return at;
        if (Unit && SyncsAt(data, n, at, Unit, atEnd))
            return at;
        for (const int unit : UnitSizes) {
            if (SyncsAt(data, n, at, unit, atEnd)) {
                Unit = unit;
                return at;
            }
        }
    }
    return n;
}

size_t TTsPacketizer::Split(const uint8_t* data, size_t n, bool atEnd, TTsPacketSink& sink)
{
    // The sync byte expected next may lie beyond the bytes of the last call (a 192-byte unit's
    // prefix, 204-byte parity).
    size_t at = Carry;
    Carry = 0;
    if (at > n) {
        Carry = at - n;
        return n;
    }
    if (Unit == 0)
        Lost = true;
    bool& lost = Lost;
    for (;;) {
        if (lost) {
            const size_t found = FindSync(data, n, at, atEnd);
            const bool confirmed = found < n && (atEnd || found + 3 * TsMaxUnitBytes + 1 <= n);
            if (!confirmed) {
                // Keep what may still begin a packet for the next call.
                const size_t keep = atEnd ? n : (found < n ? found : n);
                Counters.SkippedBytes += static_cast<int64_t>(keep - at);
                return keep;
            }
            Counters.SkippedBytes += static_cast<int64_t>(found - at);
            at = found;
            lost = false;
        }
        if (at + TsPacketBytes > n) {
            if (atEnd) {
                Counters.SkippedBytes += static_cast<int64_t>(n - at);
                return n;
            }
            return at;
        }
        if (data[at] != 0x47) {
            ++Counters.Resyncs;
            lost = true;
            continue;
        }
        ++Counters.Packets;
        sink.Packet(data + at);
        at += static_cast<size_t>(Unit);
        if (at > n) {
            if (!atEnd)
                Carry = at - n;
            return n;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Program tables

const TTsProgramInfo* TTsPrograms::Find(uint16_t number) const
{
    for (int i = 0; i < Count; ++i) {
        if (Programs[i].Number == number)
            return &Programs[i];
    }
    return nullptr;
}

bool TTsPrograms::Complete() const
{
    if (!HavePat)
        return false;
    for (int i = 0; i < Count; ++i) {
        if (!Programs[i].HavePmt)
            return false;
    }
    return true;
}

void TTsDemux::Watch(uint16_t pid, int slot)
{
    if (slot < 0 || slot >= TsMaxSlots || pid >= TsNullPid || Slots[slot].Pid == pid)
        return;
    Unwatch(slot);
    if (Pids[pid].Slot >= 0)
        Unwatch(Pids[pid].Slot); // one slot per PID
    Slots[slot].Pid = pid;
    Pids[pid].Slot = static_cast<int8_t>(slot);
}

void TTsDemux::Unwatch(int slot)
{
    if (slot < 0 || slot >= TsMaxSlots)
        return;
    if (Slots[slot].Pid < TsNullPid)
        Pids[Slots[slot].Pid].Slot = -1;
    Slots[slot] = TPes();
}

void TTsDemux::UnwatchAll()
{
    for (int i = 0; i < TsMaxSlots; ++i) {
        if (Slots[i].Pid < TsNullPid)
            Pids[Slots[i].Pid].Slot = -1;
        Slots[i] = TPes();
    }
}

void TTsDemux::MapTables()
{
    for (auto& p : Pids)
        p.Table = -1;
    Pids[0].Table = 0;
    for (int i = 0; i < Tables.Count; ++i) {
        const uint16_t pid = Tables.Programs[i].PmtPid;
        if (pid > 0 && pid < TsNullPid)
            Pids[pid].Table = static_cast<int8_t>(1 + i);
    }
}

void TTsDemux::Packet(const uint8_t* p)
{
    if (p[1] & 0x80) {
        // Transport error: nothing in the packet can be trusted, not even its PID.
        ++Counters.ErrorPackets;
        return;
    }
    const bool unitStart = (p[1] & 0x40) != 0;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    if (pid == TsNullPid)
        return;
    const int control = (p[3] >> 4) & 3;
    const int cc = p[3] & 0x0F;
    if (control == 0)
        return; // reserved: no adaptation field, no payload
    int at = 4;
    bool discontinuity = false;
    if (control & 2) {
        const int length = p[4];
        if (length > 183 || (control == 3 && length > 182))
            return; // a broken adaptation field: the payload's place is unknown
        discontinuity = length > 0 && (p[5] & 0x80);
        at = 5 + length;
    }
    TPidState& state = Pids[pid];
    if (pid == 0 && state.Table < 0)
        MapTables();
    const bool payload = (control & 1) && at < TsPacketBytes;
    if (discontinuity)
        ++Counters.Discontinuities;
    if (control & 1) {
        // The counter moves with each packet that carries a payload; one repeat is allowed.
        if (state.LastCc >= 0 && !discontinuity) {
            if (cc == state.LastCc)
                return;
            if (cc != ((state.LastCc + 1) & 0x0F)) {
                // A recording appended to another begins with its tables (service tables, PAT,
                // PMT) and then each PID with a unit start, all counted from their own beginning:
                // those jumps are the join, not damage. A table's jump alone may as well be a lost
                // table packet, so it counts until a stream's first packet after it jumps too.
                const bool table = pid < 0x20 || state.Table >= 0;
                const bool fresh = unitStart && Joins > 0 && state.Join != Joins &&
                                   Counters.Packets - JoinPacket < JoinPackets;
                if (unitStart && table && !fresh) {
                    ++Joins;
                    JoinPacket = Counters.Packets;
                    JoinConfirmed = false;
                    JoinTentative = 1;
                    ++Counters.ContinuityGaps;
                } else if (fresh && table) {
                    if (!JoinConfirmed) {
                        ++JoinTentative;
                        ++Counters.ContinuityGaps;
                    }
                } else if (fresh) {
                    if (!JoinConfirmed)
                        Counters.ContinuityGaps -= JoinTentative;
                    JoinConfirmed = true;
                    JoinTentative = 0;
                } else {
                    ++Counters.ContinuityGaps;
                }
                if (state.Table == 0)
                    PatSection.Active = false;
                else if (state.Table > 0)
                    PmtSections[state.Table - 1].Active = false;
                else if (state.Slot >= 0 && Slots[state.Slot].State == TPes::TState::Header)
                    Slots[state.Slot].State = TPes::TState::Waiting;
            }
        }
        state.LastCc = static_cast<int8_t>(cc);
        state.Join = Joins;
    }
    if (!payload)
        return;
    const uint8_t* data = p + at;
    const int n = TsPacketBytes - at;
    if (state.Slot >= 0) {
        if (p[3] & 0xC0) {
            if (Sink)
                Sink->Scrambled(state.Slot);
            return;
        }
        PesPayload(state.Slot, data, n, unitStart);
    } else if (state.Table == 0) {
        PsiPayload(PatSection, data, n, unitStart);
    } else if (state.Table > 0) {
        PsiPayload(PmtSections[state.Table - 1], data, n, unitStart);
    }
}

void TTsDemux::PsiPayload(TSection& s, const uint8_t* data, int n, bool unitStart)
{
    if (!unitStart) {
        if (s.Active)
            SectionBytes(s, data, n);
        return;
    }
    const int pointer = data[0];
    ++data;
    --n;
    if (pointer > n) {
        s.Active = false;
        return;
    }
    // The bytes before the pointer end the section in progress.
    if (s.Active) {
        int rest = pointer;
        const uint8_t* d = data;
        SectionBytes(s, d, rest);
    }
    data += pointer;
    n -= pointer;
    // Further sections may follow in the same packet; stuffing (0xFF) ends them.
    while (n > 0 && data[0] != 0xFF) {
        s.Active = true;
        s.Fill = 0;
        SectionBytes(s, data, n);
        if (s.Active)
            break; // it goes on in the next packet
    }
}

// Appends bytes to the section in progress and handles it once it is whole; data and n move past
// the bytes taken.
void TTsDemux::SectionBytes(TSection& s, const uint8_t*& data, int& n)
{
    while (n > 0 && s.Active) {
        int need = 3;
        if (s.Fill >= 3) {
            need = 3 + (((s.Data[1] & 0x0F) << 8) | s.Data[2]);
            if (need > static_cast<int>(sizeof s.Data) || need < 3 + 9) {
                s.Active = false;
                return;
            }
        }
        int take = need - s.Fill;
        if (take > n)
            take = n;
        std::memcpy(s.Data + s.Fill, data, static_cast<size_t>(take));
        s.Fill += take;
        data += take;
        n -= take;
        if (s.Fill == need && need > 3) {
            s.Active = false;
            Section(s.Data, need);
        }
    }
}

void TTsDemux::Section(const uint8_t* s, int length)
{
    if (!(s[1] & 0x80) || SectionCrc(s, static_cast<size_t>(length)) != 0)
        return; // not a long-form section, or damaged
    if (!(s[5] & 0x01))
        return; // not yet applicable (current_next_indicator 0)
    if (s[0] == 0x00)
        Pat(s, length);
    else if (s[0] == 0x02)
        Pmt(s, length);
}

void TTsDemux::Pat(const uint8_t* s, int length)
{
    const uint8_t version = (s[5] >> 1) & 0x1F;
    if (Tables.HavePat && version == PatVersion)
        return;
    // Keep the PMTs already read of programs that stay as they were.
    TTsPrograms before = Tables;
    Tables.Count = 0;
    for (int i = 8; i + 4 <= length - 4 && Tables.Count < TsMaxPrograms; i += 4) {
        const uint16_t number = static_cast<uint16_t>((s[i] << 8) | s[i + 1]);
        const uint16_t pid = static_cast<uint16_t>(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
        if (number == 0 || pid == 0 || pid >= TsNullPid)
            continue; // the network information table
        bool known = false;
        for (int k = 0; k < Tables.Count; ++k)
            known = known || Tables.Programs[k].Number == number;
        if (known)
            continue;
        TTsProgramInfo& p = Tables.Programs[Tables.Count];
        const TTsProgramInfo* old = before.Find(number);
        if (old && old->PmtPid == pid) {
            p = *old;
        } else {
            p = TTsProgramInfo();
            p.Number = number;
            p.PmtPid = pid;
        }
        PmtSections[Tables.Count].Active = false;
        ++Tables.Count;
    }
    Tables.HavePat = true;
    PatVersion = version;
    MapTables();
}

void TTsDemux::Pmt(const uint8_t* s, int length)
{
    const uint16_t number = static_cast<uint16_t>((s[3] << 8) | s[4]);
    TTsProgramInfo* program = nullptr;
    for (int i = 0; i < Tables.Count; ++i) {
        if (Tables.Programs[i].Number == number)
            program = &Tables.Programs[i];
    }
    if (!program)
        return;
    TTsProgramInfo next;
    next.Number = program->Number;
    next.PmtPid = program->PmtPid;
    next.HavePmt = true;
    next.Version = (s[5] >> 1) & 0x1F;
    next.PcrPid = static_cast<uint16_t>(((s[8] & 0x1F) << 8) | s[9]);
    const int end = length - 4; // the CRC
    int at = 12 + (((s[10] & 0x0F) << 8) | s[11]);
    while (at + 5 <= end && next.StreamCount < TsMaxStreams) {
        TTsStreamInfo& e = next.Streams[next.StreamCount];
        e.StreamType = s[at];
        e.Pid = static_cast<uint16_t>(((s[at + 1] & 0x1F) << 8) | s[at + 2]);
        const int infoLength = ((s[at + 3] & 0x0F) << 8) | s[at + 4];
        if (at + 5 + infoLength > end)
            break;
        e.Kind = KindOf(e.StreamType, s + at + 5, infoLength, e.Language);
        if (e.Kind == TTsKind::Other && e.StreamType == 0x06 && e.Pid < TsNullPid && Sniffed[e.Pid])
            e.Kind = static_cast<TTsKind>(Sniffed[e.Pid]);
        at += 5 + infoLength;
        if (e.Pid < 0x10 || e.Pid >= TsNullPid)
            continue; // reserved PIDs carry no elementary stream
        bool twice = false;
        for (int k = 0; k < next.StreamCount; ++k)
            twice = twice || next.Streams[k].Pid == e.Pid;
        if (!twice)
            ++next.StreamCount;
    }
    bool same = program->HavePmt && program->StreamCount == next.StreamCount && program->PcrPid == next.PcrPid;
    for (int i = 0; same && i < next.StreamCount; ++i) {
        const TTsStreamInfo &a = program->Streams[i], &b = next.Streams[i];
        same = a.Pid == b.Pid && a.StreamType == b.StreamType && a.Kind == b.Kind &&
               std::memcmp(a.Language, b.Language, sizeof a.Language) == 0;
    }
    *program = next;
    if (!same && Sink)
        Sink->ProgramChanged(*program);
}

// ---------------------------------------------------------------------------------------------
// PES reassembly

void TTsDemux::PesPayload(int slot, const uint8_t* data, int n, bool unitStart)
{
    TPes& pes = Slots[slot];
    if (unitStart) {
        pes.State = TPes::TState::Header;
        pes.HeaderFill = 0;
        pes.HeaderNeed = 9;
    }
    if (pes.State == TPes::TState::Header) {
        while (n > 0 && pes.HeaderFill < pes.HeaderNeed) {
            int take = pes.HeaderNeed - pes.HeaderFill;
            if (take > n)
                take = n;
            std::memcpy(pes.Header + pes.HeaderFill, data, static_cast<size_t>(take));
            pes.HeaderFill += take;
            data += take;
            n -= take;
            if (pes.HeaderFill == 9 && pes.HeaderNeed == 9) {
                const uint8_t* h = pes.Header;
                const TStreamId id = TStreamId(h[3]);
                // Audio and video PES packets carry the optional header ('10' first).
                if (h[0] != 0 || h[1] != 0 || h[2] != 1 || id < TStreamId::Private1 || id == TStreamId::Padding ||
                    id == TStreamId::Private2 || (h[6] & 0xC0) != 0x80) {
                    ++Counters.DamagedPes;
                    pes.State = TPes::TState::Waiting;
                    return;
                }
                if (h[6] & 0x30) {
                    if (Sink)
                        Sink->Scrambled(slot);
                    pes.State = TPes::TState::Waiting;
                    return;
                }
                pes.HeaderNeed = 9 + h[8];
            }
        }
        if (pes.HeaderFill < pes.HeaderNeed)
            return; // the header goes on in the next packet
        const uint8_t* h = pes.Header;
        const int length = (h[4] << 8) | h[5];
        pes.Bounded = length != 0;
        pes.Remaining = int64_t(length) - 3 - h[8];
        if (pes.Bounded && pes.Remaining < 0) {
            ++Counters.DamagedPes;
            pes.State = TPes::TState::Waiting;
            return;
        }
        int64_t pts = -1;
        if ((h[7] & 0x80) && h[8] >= 5)
            pts = ReadTimeStamp(h + 9);
        pes.State = TPes::TState::Payload;
        if (Sink)
            Sink->PesStart(slot, pts);
    }
    if (pes.State != TPes::TState::Payload || n <= 0)
        return;
    int take = n;
    if (pes.Bounded) {
        if (take > pes.Remaining)
            take = static_cast<int>(pes.Remaining);
        pes.Remaining -= take;
        if (pes.Remaining == 0)
            pes.State = TPes::TState::Done;
    }
    if (take > 0 && Sink)
        Sink->EsData(slot, data, static_cast<size_t>(take));
}

} // namespace demux
