/*
 * Opens a DVD-Video volume through libdvdread and gives its tables and blocks to the player as
 * plain values. Open and TitleSet have the IFO tables parsed in a forked child, which copies them,
 * turns them into bytes with the Wire functions and pipes them to the parent to be rebuilt. Title
 * sets are loaded on first request, and both results and errors are kept until Close. VOB blocks
 * are read in the program's own process, through file handles cached in TReaderHandle.
 * ParseNavPacket needs just the block it is given; TitleSet, Blocks and ReadBlocks need a
 * successful Open first.
 */
#include "dvdplayer/DvdVolume.h"

#include "demux/PsReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace fs = std::filesystem;

namespace fw::dvd {

// A byte holds two decimal digits, so 0x59 is 5 * 10 + 9 = 59. A frame byte of 0x52 has rate code
// 1 and the digits 12: 12 frames at 25 per second.
THmsf DecodeDvdTime(const TDvdTime& t)
{
    auto bcd = [](uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); };
    THmsf r;
    r.Hours = bcd(t.Hour);
    r.Minutes = bcd(t.Minute);
    r.Seconds = bcd(t.Second);
    r.Frames = bcd(t.FrameByte & 0x3F);
    switch (t.FrameByte >> 6) {
    case 1: r.Rate = FrameRate25; break;
    case 3: r.Rate = FrameRate30; break;
    default: r.Rate = FrameRateUnknown; break;
    }
    return r;
}

// The frames' share is rounded down to a whole millisecond: 10 frames at 30 per second are 333 ms.
int64_t DvdTimeToMs(const TDvdTime& t)
{
    const THmsf h = DecodeDvdTime(t);
    const int fps = h.Rate == FrameRateUnknown ? 25 : h.Rate;
    return ((h.Hours * 60LL + h.Minutes) * 60 + h.Seconds) * 1000 + h.Frames * 1000LL / fps;
}

// What belongs to one open volume. Files also remembers spaces whose file could not be opened, as
// null. LastLog is the string the logger writes to, so it has to live as long as Dvd.
struct TDvdVolume::TReaderHandle {
    dvd_reader_t* Dvd = nullptr;
    std::map<TDvdSpace, dvd_file_t*> Files;
    std::string LastLog;
};

namespace {

// The reader library reports through this logger; we keep its last error for our own messages.
void LogToHandle(void* priv, dvd_logger_level_t level, const char* fmt, va_list args)
{
    // priv is the LastLog string handed to DVDOpen2. A later error replaces the one before it, and
    // text beyond 511 characters is cut.
    if (level != DVD_LOGGER_LEVEL_ERROR || priv == nullptr)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, args);
    static_cast<std::string*>(priv)->assign(line);
}

// The place in this array is the bit number: title_or_time_play is bit 0, stop bit 3 and
// video_pres_mode_change bit 24. Moving an entry changes the meaning of every mask built here, for
// PGCs and NAV packets alike.
TUopMask UopMask(const user_ops_t& u)
{
    const unsigned bits[] = {u.title_or_time_play, u.chapter_search_or_play, u.title_play, u.stop,
                             u.go_up, u.time_or_chapter_search, u.prev_or_top_pg_search,
                             u.next_pg_search, u.forward_scan, u.backward_scan, u.title_menu_call,
                             u.root_menu_call, u.subpic_menu_call, u.audio_menu_call,
                             u.angle_menu_call, u.chapter_menu_call, u.resume,
                             u.button_select_or_activate, u.still_off, u.pause_on,
                             u.audio_stream_change, u.subpic_stream_change, u.angle_change,
                             u.karaoke_audio_pres_mode_change, u.video_pres_mode_change};
    TUopMask m = 0;
    for (unsigned i = 0; i < sizeof bits / sizeof bits[0]; ++i) {
        if (bits[i])
            m |= 1u << i;
    }
    return m;
}

TDvdTime CopyTime(const dvd_time_t& t)
{
    return TDvdTime{t.hour, t.minute, t.second, t.frame_u};
}

// A null table gives an empty list, whatever count says.
std::vector<TDvdCommand> CopyCommands(const vm_cmd_t* cmds, int count)
{
    std::vector<TDvdCommand> out;
    if (cmds == nullptr)
        return out;
    for (int i = 0; i < count; ++i) {
        TDvdCommand c;
        std::memcpy(c.Bytes.data(), cmds[i].bytes, 8);
        out.push_back(c);
    }
    return out;
}

// Copies everything by value, so that the result holds no pointer into the library's memory. A
// null PGC gives an empty one with its counts at 0.
TDvdPgc CopyPgc(const pgc_t* p)
{
    TDvdPgc g;
    if (p == nullptr)
        return g;
    g.ProgramCount = p->nr_of_programs;
    g.CellCount = p->nr_of_cells;
    g.PlaybackTime = CopyTime(p->playback_time);
    g.ProhibitedOps = UopMask(p->prohibited_ops);
    for (int i = 0; i < 8; ++i)
        g.AudioControl[i] = p->audio_control[i];
    for (int i = 0; i < 32; ++i)
        g.SubpControl[i] = p->subp_control[i];
    g.NextPgc = p->next_pgc_nr;
    g.PrevPgc = p->prev_pgc_nr;
    g.GoUpPgc = p->goup_pgc_nr;
    g.PlaybackMode = p->pg_playback_mode;
    g.StillTime = p->still_time;
    for (int i = 0; i < 16; ++i)
        g.Palette[i] = p->palette[i];
    if (const pgc_command_tbl_t* t = p->command_tbl) {
        g.PreCommands = CopyCommands(t->pre_cmds, t->nr_of_pre);
        g.PostCommands = CopyCommands(t->post_cmds, t->nr_of_post);
        g.CellCommands = CopyCommands(t->cell_cmds, t->nr_of_cell);
    }
    // Without a program map the count drops to 0, so that ProgramCount always equals the size of
    // ProgramMap.
    if (p->program_map != nullptr)
        g.ProgramMap.assign(p->program_map, p->program_map + p->nr_of_programs);
    else
        g.ProgramCount = 0;
    // The same rule for cells: CellCount equals the size of Cells, also when the table is absent.
    if (p->cell_playback != nullptr) {
        for (int i = 0; i < p->nr_of_cells; ++i) {
            const cell_playback_t& c = p->cell_playback[i];
            TDvdCell cell;
            cell.BlockMode = c.block_mode;
            cell.BlockType = c.block_type;
            cell.StillTime = c.still_time;
            cell.CommandNumber = c.cell_cmd_nr;
            cell.PlaybackTime = CopyTime(c.playback_time);
            cell.FirstSector = c.first_sector;
            cell.LastSector = c.last_sector;
            g.Cells.push_back(cell);
        }
    } else {
        g.CellCount = 0;
    }
    return g;
}

// An entry without a PGC still takes its place as an empty PGC. Leaving it out would shift the
// ones after it, and PGC n must stay at element n - 1.
std::vector<TDvdPgcEntry> CopyPgcTable(const pgcit_t* t)
{
    std::vector<TDvdPgcEntry> out;
    if (t == nullptr)
        return out;
    for (int i = 0; i < t->nr_of_pgci_srp; ++i)
        out.push_back(TDvdPgcEntry{t->pgci_srp[i].entry_id, CopyPgc(t->pgci_srp[i].pgc)});
    return out;
}

std::vector<TDvdMenuLanguage> CopyMenus(const pgci_ut_t* ut)
{
    std::vector<TDvdMenuLanguage> out;
    if (ut == nullptr)
        return out;
    for (int i = 0; i < ut->nr_of_lus; ++i)
        out.push_back(TDvdMenuLanguage{ut->lu[i].lang_code, CopyPgcTable(ut->lu[i].pgcit)});
    return out;
}

// The language bytes count only when the type field is 1; otherwise the stream is given language
// 0, which stands for none.
TDvdStreamAttr CopyAudio(const audio_attr_t& a)
{
    return TDvdStreamAttr{a.lang_type == 1 ? a.lang_code : uint16_t(0), a.code_extension};
}

TDvdStreamAttr CopySubp(const subp_attr_t& s)
{
    return TDvdStreamAttr{s.type == 1 ? s.lang_code : uint16_t(0), s.code_extension};
}

// The tables travel from the child process that reads them to the program as plain bytes. One
// description of each type serves both directions, so that writer and reader cannot disagree.
class TWireWriter {
public:
    // Writes the value as it lies in memory. That works because both ends are the same program on
    // the same machine, forked from each other. The assertion keeps out structs and pointers,
    // whose raw bytes would mean nothing to the other side.
    template <class T> void Num(const T& v)
    {
        static_assert(std::is_integral_v<T>);
        Bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // A list goes out as a 32-bit count followed by its elements.
    template <class T, class F> void Seq(const std::vector<T>& v, F each)
    {
        Num(uint32_t(v.size()));
        // The Wire functions take plain references because the reader fills the same fields; the
        // writer merely reads through them, which is what makes the cast acceptable here.
        for (const T& e : v)
            each(*this, const_cast<T&>(e));
    }
    std::string Bytes;
};

// Takes values back in the order they were written. A failure sets Ok to false for good, so
// callers can run through a whole structure and ask Done once at the end. The reader refers to the
// caller's bytes and must not outlive them.
class TWireReader {
public:
    TWireReader(const std::string& bytes) : Bytes(bytes) {}
    template <class T> void Num(T& v)
    {
        static_assert(std::is_integral_v<T>);
        // At never passes the end, so the subtraction cannot wrap. A value that is cut off becomes
        // zero and not a mix of old and new bytes.
        if (Bytes.size() - At < sizeof v) {
            Ok = false;
            v = T{};
            return;
        }
        std::memcpy(&v, Bytes.data() + At, sizeof v);
        At += sizeof v;
    }
    template <class T, class F> void Seq(std::vector<T>& v, F each)
    {
        uint32_t n = 0;
        Num(n);
        v.clear();
        // Every element takes at least one byte: a count beyond what is left is damage.
        if (n > Bytes.size() - At) {
            Ok = false;
            return;
        }
        // By now n is no larger than the number of bytes left, which bounds the memory a damaged
        // count can ask for.
        v.resize(n);
        for (T& e : v) {
            // Stops at the first failure; the remaining elements keep their defaults, and Done
            // will report the whole as unusable.
            if (!Ok)
                return;
            each(*this, e);
        }
    }
    // Leftover bytes count as failure too: they mean that the two sides did not walk the same
    // structure.
    bool Done() const { return Ok && At == Bytes.size(); }

private:
    const std::string& Bytes;
    size_t At = 0;
    bool Ok = true;
};

// The order of the calls is the format. A field newly added to one of these structs crosses the
// pipe only once its Wire function names it; until then it arrives in the parent with its default
// value.
template <class A> void Wire(A& a, TDvdTime& t)
{
    a.Num(t.Hour), a.Num(t.Minute), a.Num(t.Second), a.Num(t.FrameByte);
}

template <class A> void Wire(A& a, TDvdCommand& c)
{
    for (uint8_t& b : c.Bytes)
        a.Num(b);
}

// The fixed arrays go without a count, as both sides know their size; the lists go through Seq,
// which puts the count first.
template <class A> void Wire(A& a, TDvdPgc& g)
{
    a.Num(g.ProgramCount), a.Num(g.CellCount);
    Wire(a, g.PlaybackTime);
    a.Num(g.ProhibitedOps);
    for (auto& v : g.AudioControl)
        a.Num(v);
    for (auto& v : g.SubpControl)
        a.Num(v);
    a.Num(g.NextPgc), a.Num(g.PrevPgc), a.Num(g.GoUpPgc), a.Num(g.PlaybackMode), a.Num(g.StillTime);
    for (auto& v : g.Palette)
        a.Num(v);
    for (auto* cmds : {&g.PreCommands, &g.PostCommands, &g.CellCommands})
        a.Seq(*cmds, [](A& a, TDvdCommand& c) { Wire(a, c); });
    a.Seq(g.ProgramMap, [](A& a, uint8_t& v) { a.Num(v); });
    a.Seq(g.Cells, [](A& a, TDvdCell& c) {
        a.Num(c.BlockMode), a.Num(c.BlockType), a.Num(c.StillTime), a.Num(c.CommandNumber);
        Wire(a, c.PlaybackTime);
        a.Num(c.FirstSector), a.Num(c.LastSector);
    });
}

template <class A> void Wire(A& a, std::vector<TDvdPgcEntry>& table)
{
    a.Seq(table, [](A& a, TDvdPgcEntry& e) {
        a.Num(e.EntryId);
        Wire(a, e.Pgc);
    });
}

template <class A> void Wire(A& a, std::vector<TDvdMenuLanguage>& menus)
{
    a.Seq(menus, [](A& a, TDvdMenuLanguage& m) {
        a.Num(m.Language);
        Wire(a, m.Pgcs);
    });
}

template <class A> void Wire(A& a, TDvdStreams& s)
{
    for (auto* list : {&s.Audio, &s.Subpictures})
        a.Seq(*list, [](A& a, TDvdStreamAttr& v) { a.Num(v.Language), a.Num(v.CodeExtension); });
}

template <class A> void Wire(A& a, TDvdManager& m)
{
    // The flag travels as a byte, because copying an arbitrary byte straight into a bool is
    // undefined. When writing, the assignment below puts back the value it already had.
    uint8_t firstPlay = m.HasFirstPlay;
    a.Num(firstPlay);
    m.HasFirstPlay = firstPlay != 0;
    Wire(a, m.FirstPlay);
    a.Seq(m.Titles, [](A& a, TDvdTitle& t) { a.Num(t.TitleSet), a.Num(t.VtsTitle), a.Num(t.Parts), a.Num(t.Angles); });
    Wire(a, m.Menus);
    Wire(a, m.MenuStreams);
    a.Num(m.TitleSets);
}

template <class A> void Wire(A& a, TDvdTitleSet& t)
{
    Wire(a, t.Menus);
    Wire(a, t.TitlePgcs);
    // Two levels of lists: the titles, then the parts of one title. A title without parts still
    // takes the four bytes of its count, which keeps to the reader's rule of at least one byte per
    // element.
    a.Seq(t.TitleParts, [](A& a, std::vector<TDvdPart>& parts) {
        a.Seq(parts, [](A& a, TDvdPart& p) { a.Num(p.Pgc), a.Num(p.Program); });
    });
    Wire(a, t.MenuStreams);
    Wire(a, t.TitleStreams);
}

// The manager's tables out of an open VIDEO_TS.IFO; false when the reader left out a table the
// navigator needs.
bool CopyManager(const ifo_handle_t* ifo, TDvdManager& vmg)
{
    // Only these two tables are required. First play and the menus may be absent, and then stay at
    // their defaults.
    if (ifo->vmgi_mat == nullptr || ifo->tt_srpt == nullptr)
        return false;
    vmg.TitleSets = ifo->vmgi_mat->vmg_nr_of_title_sets;
    if (ifo->first_play_pgc != nullptr) {
        vmg.HasFirstPlay = true;
        vmg.FirstPlay = CopyPgc(ifo->first_play_pgc);
    }
    if (ifo->tt_srpt->title != nullptr) {
        for (int i = 0; i < ifo->tt_srpt->nr_of_srpts; ++i) {
            const title_info_t& t = ifo->tt_srpt->title[i];
            // An angle count of 0 is raised to 1, so that a title always has at least one angle.
            vmg.Titles.push_back(TDvdTitle{t.title_set_nr, t.vts_ttn, t.nr_of_ptts, std::max<int>(1, t.nr_of_angles)});
        }
    }
    vmg.Menus = CopyMenus(ifo->pgci_ut);
    // The manager has a single attribute record for menu audio and one for sub-pictures, so any
    // count above 0 yields one entry.
    if (ifo->vmgi_mat->nr_of_vmgm_audio_streams > 0)
        vmg.MenuStreams.Audio.push_back(CopyAudio(ifo->vmgi_mat->vmgm_audio_attr));
    if (ifo->vmgi_mat->nr_of_vmgm_subp_streams > 0)
        vmg.MenuStreams.Subpictures.push_back(CopySubp(ifo->vmgi_mat->vmgm_subp_attr));
    return true;
}

// Fails when the PGC table or the part table is absent, since titles cannot be followed without
// them. Missing menus are no failure and give an empty list.
bool CopyTitleSet(const ifo_handle_t* ifo, TDvdTitleSet& vts)
{
    if (ifo->vtsi_mat == nullptr || ifo->vts_pgcit == nullptr || ifo->vts_ptt_srpt == nullptr ||
        ifo->vts_ptt_srpt->title == nullptr)
        return false;
    vts.Menus = CopyMenus(ifo->pgci_ut);
    vts.TitlePgcs = CopyPgcTable(ifo->vts_pgcit);
    for (int t = 0; t < ifo->vts_ptt_srpt->nr_of_srpts; ++t) {
        std::vector<TDvdPart> parts;
        const ttu_t& ttu = ifo->vts_ptt_srpt->title[t];
        // A title without a part table is still added, with no parts, so that the titles after it
        // keep their index.
        if (ttu.ptt != nullptr) {
            for (int p = 0; p < ttu.nr_of_ptts; ++p)
                parts.push_back(TDvdPart{ttu.ptt[p].pgcn, ttu.ptt[p].pgn});
        }
        vts.TitleParts.push_back(std::move(parts));
    }
    const vtsi_mat_t* m = ifo->vtsi_mat;
    if (m->nr_of_vtsm_audio_streams > 0)
        vts.MenuStreams.Audio.push_back(CopyAudio(m->vtsm_audio_attr));
    if (m->nr_of_vtsm_subp_streams > 0)
        vts.MenuStreams.Subpictures.push_back(CopySubp(m->vtsm_subp_attr));
    // The counts come from the disc, while the attribute arrays have fixed sizes of 8 and 32; the
    // limits keep the index inside them.
    for (int i = 0; i < std::min<int>(8, m->nr_of_vts_audio_streams); ++i)
        vts.TitleStreams.Audio.push_back(CopyAudio(m->vts_audio_attr[i]));
    for (int i = 0; i < std::min<int>(32, m->nr_of_vts_subp_streams); ++i)
        vts.TitleStreams.Subpictures.push_back(CopySubp(m->vts_subp_attr[i]));
    return true;
}

// How a read in a child ended. Refused means that the child ran to its end but the reader or the
// copy function turned the file down. Failed covers the rest: no pipe or child, a crash, a hang,
// or bytes that do not add up. The difference decides whether the backup is read separately.
enum TContainedRead { ContainedRead, ContainedRefused, ContainedFailed };

// The reader library's IFO parser trusts the counts and offsets of the tables it reads: on a
// damaged file it can free twice, read past its buffers or fault. It runs in a child process
// that hands back the copied tables as bytes; whatever happens to the child, the program goes
// on and refuses the file. Returns what the child did.
template <class T>
TContainedRead ReadIfoContainedOnce(const std::function<ifo_handle_t*()>& openIfo, T& tables,
                                    bool (*copy)(const ifo_handle_t*, T&), bool& hungOut)
{
    // Set first, so that the early returns below do not leave the caller with an old value.
    hungOut = false;
    // Close-on-exec: a program another thread starts meanwhile must not hold the pipe open.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ContainedFailed;
    // The child works on its own copy of the program's memory, so what the parser does to the heap
    // there does not reach the parent.
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return ContainedFailed;
    }
    if (child == 0) {
        // If the child kept the read end, its writes would block forever once the parent was gone.
        // Without it they raise SIGPIPE, whose default action, set below, ends the child.
        close(fds[0]);
        // The program's own handlers (removing its temporary files on an interruption) are
        // not the child's.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        // What the C library says when it catches the reader freeing twice is no message of
        // ours: the refusal below is.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        // The handle is never closed: the child ends next, and the reader's freeing of
        // damaged tables is one of the places it faults.
        ifo_handle_t* ifo = openIfo();
        T copied;
        // _exit leaves out the exit handlers and the buffered output inherited from the parent,
        // which would otherwise run or appear twice. Code 2 becomes ContainedRefused in the
        // parent.
        if (ifo == nullptr || !copy(ifo, copied))
            _exit(2);
        TWireWriter w;
        Wire(w, copied);
        // A pipe holds far less than large tables need, so one write may take just a part; the
        // loop goes on from where it stopped.
        for (size_t at = 0; at < w.Bytes.size();) {
            const ssize_t n = write(fds[1], w.Bytes.data() + at, w.Bytes.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3);
            at += size_t(n);
        }
        _exit(0);
    }
    // The parent has to give up its own write end, or the read below would never see the end of
    // the data after the child exits.
    close(fds[1]);
    std::string bytes;
    char buf[65536];
    // A child that neither finishes nor dies (a loop over a damaged count) is ended after 20
    // seconds; reading a good IFO takes milliseconds, a slow drive's spin-up a few seconds.
    bool hung = false;
    // Collects the bytes before waiting for the child: waiting first could lock both up, with the
    // child blocked on a full pipe. The 20 seconds start again with each chunk, so they limit a
    // silence and not the whole transfer.
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, 20000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            hung = true;
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buf, size_t(n));
    }
    close(fds[0]);
    if (hung)
        kill(child, SIGKILL);
    hungOut = hung;
    int status = 0;
    // Reaps the child in every case, also after the kill, so that no finished process stays
    // behind. An interrupted wait is taken up again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, such as a fault or the C library's abort, has no exit code and is
    // a failure whatever bytes it sent.
    if (hung || !WIFEXITED(status))
        return ContainedFailed;
    if (WEXITSTATUS(status) == 2)
        return ContainedRefused;
    if (WEXITSTATUS(status) != 0)
        return ContainedFailed;
    // Rebuilds into a fresh object, so that the caller's tables stay as they were unless the whole
    // transfer holds together.
    TWireReader r(bytes);
    T copied;
    Wire(r, copied);
    if (!r.Done())
        return ContainedFailed;
    tables = std::move(copied);
    return ContainedRead;
}

// A child forked from a process with other threads can hang on a lock one of them held at the
// fork (the allocator of a sanitized build does not reset its locks in the child): a hung read is
// tried once more in a fresh child before the file is refused.
template <class T>
TContainedRead ReadIfoContained(const std::function<ifo_handle_t*()>& openIfo, T& tables,
                                bool (*copy)(const ifo_handle_t*, T&))
{
    // Only a hang is worth the second try; a crash or a refusal is returned as it is. The second
    // result stands even if it hangs too, so a dead drive costs at least two waits of 20 seconds.
    bool hung = false;
    const TContainedRead first = ReadIfoContainedOnce(openIfo, tables, copy, hung);
    if (!hung)
        return first;
    return ReadIfoContainedOnce(openIfo, tables, copy, hung);
}

// The reader turns to an IFO file's backup only when it refuses the IFO; when it faulted on the
// IFO instead, the backup is read on its own: its bytes (taken through the reader's file access,
// which parses nothing, so images and folders alike) are copied into a private folder that holds
// nothing else, and the child reads that.
template <class T>
TContainedRead ReadBackupContained(dvd_reader_t* dvd, int titleSet, T& tables, bool (*copy)(const ifo_handle_t*, T&))
{
    dvd_file_t* file = DVDOpenFile(dvd, titleSet, DVD_READ_INFO_BACKUP_FILE);
    if (file == nullptr)
        return ContainedFailed;
    // An IFO file is a few hundred kilobytes at most; a size beyond 16 MB is no backup.
    const ssize_t blocks = DVDFileSize(file);
    std::string bytes;
    // DVDFileSize counts blocks, and 8192 of 2048 bytes make the 16 MB. A negative size, its sign
    // of an error, leaves bytes empty.
    if (blocks > 0 && blocks <= 8192) {
        bytes.resize(size_t(blocks) * DvdBlockSize);
        // A partial backup is dropped as a whole; the empty string then ends the function below.
        if (DVDReadBytes(file, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            bytes.clear();
    }
    DVDCloseFile(file);
    if (bytes.empty())
        return ContainedFailed;
    // The copy keeps its backup name. Finding no IFO beside it, the reader turns to this file by
    // itself. Title set 3 gives VTS_03_0.BUP.
    char name[32];
    if (titleSet == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.BUP");
    else
        std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", titleSet);
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in this string, so folder holds the real name afterwards. An empty
    // TMPDIR counts as unset.
    std::string folder = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/framewright-dvd-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return ContainedFailed;
    std::error_code ec;
    TContainedRead result = ContainedFailed;
    const fs::path copyPath = fs::path(folder) / "VIDEO_TS" / name;
    if (fs::create_directory(copyPath.parent_path(), ec)) {
        const int fd = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        for (size_t at = 0; written && at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            // An error or a write of nothing ends the loop with written false, and the incomplete
            // copy is not read.
            written = n > 0;
            at += written ? size_t(n) : 0;
        }
        if (fd >= 0)
            close(fd);
        if (written) {
            result = ReadIfoContained(
                [&]() -> ifo_handle_t* {
                    static const dvd_logger_cb quiet = {[](void*, dvd_logger_level_t, const char*, va_list) {}};
                    // Runs in the child, with a reader of its own on the private folder. It is not
                    // closed, since it goes when the child ends.
                    dvd_reader_t* copyReader = DVDOpen2(nullptr, &quiet, folder.c_str());
                    return copyReader != nullptr ? ifoOpen(copyReader, titleSet) : nullptr;
                },
                tables, copy);
        }
    }
    // ReadIfoContained has waited for its child by now, so the folder is not taken away while
    // still in use. This is reached on success and failure alike once the folder exists.
    fs::remove_all(folder, ec);
    return result;
}

// Reads the tables of a title set (0: the manager) in a child process, and its backup when the
// reader faulted on the IFO file.
template <class T>
TContainedRead ReadTablesContained(dvd_reader_t* dvd, int titleSet, T& tables, bool (*copy)(const ifo_handle_t*, T&))
{
    const TContainedRead r = ReadIfoContained([&] { return ifoOpen(dvd, titleSet); }, tables, copy);
    // A refusal is final here: the reader has already tried the backup itself before giving up.
    if (r != ContainedFailed)
        return r;
    // A backup that is refused is reported as failed, so that ContainedRefused keeps meaning that
    // the reader turned down both files in its first attempt.
    return ReadBackupContained(dvd, titleSet, tables, copy) == ContainedRead ? ContainedRead : ContainedFailed;
}

// The folder the reader opens for path, or "" when path names nothing it can open.
std::string ReaderPath(const std::string& path)
{
    // With an error code the file checks do not throw; a path that cannot be examined counts as
    // not there.
    std::error_code ec;
    fs::path p(path);
    if (fs::is_regular_file(p, ec)) {
        std::string name = p.filename().string();
        for (auto& ch : name)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (name == "VIDEO_TS.IFO") {
            fs::path folder = p.parent_path();
            if (folder.empty())
                folder = ".";
            // The reader wants the folder above VIDEO_TS: /discs/a/VIDEO_TS/VIDEO_TS.IFO gives
            // /discs/a, while /discs/b/VIDEO_TS.IFO gives /discs/b. The relative
            // VIDEO_TS/VIDEO_TS.IFO has nothing above it and gives the current folder.
            return (folder.filename() == "VIDEO_TS" || folder.filename() == "video_ts")
                       ? (folder.has_parent_path() ? folder.parent_path().string() : std::string("."))
                       : folder.string();
        }
        // Any other regular file is passed on unchecked; whether it holds a volume shows when the
        // reader tries to open it.
        return path;   // an image
    }
    if (fs::is_directory(p, ec)) {
        // Looks for names wholly in capitals or wholly in small letters, with the tables either in
        // a subfolder or in the folder itself.
        if (fs::exists(p / "VIDEO_TS" / "VIDEO_TS.IFO", ec) || fs::exists(p / "video_ts" / "video_ts.ifo", ec))
            return path;
        if (fs::exists(p / "VIDEO_TS.IFO", ec) || fs::exists(p / "video_ts.ifo", ec))
            return path;
    }
    return "";
}

} // namespace

TDvdVolume::TDvdVolume() = default;

TDvdVolume::~TDvdVolume()
{
    Close();
}

// Returns the object to its unopened state and may be called repeatedly. Pointers obtained from
// TitleSet end here. LastError is left alone, which Open relies on when it closes after a failure.
void TDvdVolume::Close()
{
    if (Reader != nullptr) {
        // The files belong to the reader, so they are closed before it. A null entry marks a file
        // that could not be opened.
        for (auto& f : Reader->Files) {
            if (f.second != nullptr)
                DVDCloseFile(f.second);
        }
        if (Reader->Dvd != nullptr)
            DVDClose(Reader->Dvd);
        delete Reader;
        Reader = nullptr;
    }
    // Forgets the blocks read ahead, which belong to the old volume; the buffer itself is kept for
    // the next one.
    WindowCount = 0;
    Vmg = TDvdManager{};
    TitleSets.clear();
    TitleSetErrors.clear();
}

// Drops any volume open before, then finds the path for the reader, opens it and loads the
// manager's tables. On every failure the object ends up closed with the reason in LastError.
TDvdOpenResult TDvdVolume::Open(const std::string& path)
{
    Close();
    VolumePath = path;
    const std::string readerPath = ReaderPath(path);
    if (readerPath.empty()) {
        LastError = "No DVD volume at " + path + " (no VIDEO_TS.IFO found)";
        return DvdVolumeNotFound;
    }
    Reader = new TReaderHandle;
    static const dvd_logger_cb logger = {LogToHandle};
    // The address of LastLog goes to LogToHandle as priv. Messages from the IFO parsing land in
    // the child's copy of that string and do not come back here.
    Reader->Dvd = DVDOpen2(&Reader->LastLog, &logger, readerPath.c_str());
    if (Reader->Dvd == nullptr) {
        Close();
        LastError = "No DVD volume at " + path + " (the reader cannot open it)";
        return DvdVolumeNotFound;
    }
    switch (ReadTablesContained(Reader->Dvd, 0, Vmg, &CopyManager)) {
    case ContainedRead:
        return DvdOpened;
    case ContainedRefused:
        LastError = "VIDEO_TS.IFO of " + path + " is damaged (neither it nor VIDEO_TS.BUP can be read)";
        break;
    case ContainedFailed:
        LastError = "VIDEO_TS.IFO of " + path + " is damaged (its tables cannot be read)";
        break;
    }
    Close();
    return DvdManagerDamaged;
}

// Answers from the two caches when it can, else reads the tables in a child and stores the
// outcome. The result belongs to the volume and stays valid until Close or the next Open; null
// means that LastError tells why, except when no volume is open.
const TDvdTitleSet* TDvdVolume::TitleSet(int n)
{
    if (Reader == nullptr)
        return nullptr;
    if (auto it = TitleSets.find(n); it != TitleSets.end())
        return it->second.get();
    // A set that failed is not read again, which spares the child process and its possible waits.
    // LastError is set anew, because other calls may have changed it since.
    if (auto it = TitleSetErrors.find(n); it != TitleSetErrors.end()) {
        LastError = it->second;
        return nullptr;
    }
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", n);
    // The file name has two digits for the title set, hence the limit of 99 beside the volume's
    // own count.
    if (n < 1 || n > Vmg.TitleSets || n > 99) {
        LastError = "title set " + std::to_string(n) + " is not on the volume (it has " +
                    std::to_string(Vmg.TitleSets) + ")";
        TitleSetErrors[n] = LastError;
        return nullptr;
    }
    auto vts = std::make_unique<TDvdTitleSet>();
    switch (ReadTablesContained(Reader->Dvd, n, *vts, &CopyTitleSet)) {
    case ContainedRead: {
        // Taken before the move, after which vts is null.
        const TDvdTitleSet* result = vts.get();
        TitleSets[n] = std::move(vts);
        return result;
    }
    case ContainedRefused:
        LastError = std::string(name) + " is damaged (neither it nor its backup can be read)";
        break;
    case ContainedFailed:
        LastError = std::string(name) + " is damaged (its tables cannot be read)";
        break;
    }
    TitleSetErrors[n] = LastError;
    return nullptr;
}

namespace {

// The name serves error messages. For titles it is the first VOB, as VTS_03_1.VOB for title set 3,
// even if the sector lies in a later one.
std::string VobName(const TDvdSpace& space)
{
    char name[32];
    if (space.TitleSet == 0)
        std::snprintf(name, sizeof name, "VIDEO_TS.VOB");
    else if (space.Titles)
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", space.TitleSet);
    else
        std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", space.TitleSet);
    return name;
}

// The VOB file of a space, opened on first use; null when the volume has none.
dvd_file_t* VobFile(dvd_reader_t* dvd, std::map<TDvdSpace, dvd_file_t*>& files, const TDvdSpace& space)
{
    auto it = files.find(space);
    if (it == files.end()) {
        dvd_file_t* f = DVDOpenFile(dvd, space.TitleSet, space.Titles ? DVD_READ_TITLE_VOBS : DVD_READ_MENU_VOBS);
        // A failed open is stored as null too, so a missing file is searched for once per open
        // volume.
        it = files.emplace(space, f).first;
    }
    return it->second;
}

} // namespace

// Returns a pointer into the read-ahead window, so neighbouring requests are served from one disc
// read. The blocks are good until a later call has to refill the window; the caller must copy what
// it keeps. A count above ReadAheadBlocks is refused, as the window could not hold it.
const uint8_t* TDvdVolume::Blocks(const TDvdSpace& space, uint32_t sector, int count)
{
    if (Reader == nullptr || count < 1 || count > ReadAheadBlocks)
        return nullptr;
    // Added in 64 bits, so that a sector near the top of its range does not wrap round to a small
    // end.
    const uint64_t end = uint64_t(sector) + uint64_t(count);
    // Spaces have an order but are compared here without ==: neither below the other means equal.
    // With a window of 32 blocks from sector 1000, a request for 4 at 1010 is answered at byte 10
    // * 2048 = 20480.
    if (WindowCount > 0 && !(space < WindowSpace) && !(WindowSpace < space) && sector >= WindowFirst &&
        end <= uint64_t(WindowFirst) + uint64_t(WindowCount))
        return Window.get() + size_t(sector - WindowFirst) * DvdBlockSize;
    // Declared empty before the read, which overwrites the buffer. A failed read would otherwise
    // leave a window that claims blocks it no longer holds.
    WindowCount = 0;
    dvd_file_t* file = VobFile(Reader->Dvd, Reader->Files, space);
    if (file == nullptr) {
        LastError = VobName(space) + " cannot be opened (missing from the volume)";
        return nullptr;
    }
    if (!Window)
        Window.reset(new uint8_t[size_t(ReadAheadBlocks) * DvdBlockSize]);
    // As far ahead as the window and the file go (a read past the end would fail as a whole), but
    // never less than asked for, so that a file that ends early is reported.
    uint64_t want = ReadAheadBlocks;
    // In a file of 100 blocks, a request for 2 at sector 95 is limited to the 5 that remain. At
    // sector 99 one remains, but 2 are still asked for, so the shortage comes out below.
    const ssize_t size = DVDFileSize(file);
    if (size > 0 && uint64_t(sector) + want > uint64_t(size))
        want = std::max<uint64_t>(uint64_t(count), uint64_t(size) > sector ? uint64_t(size) - sector : 0);
    const ssize_t got = DVDReadBlocks(file, int(sector), size_t(want), Window.get());
    // Fewer blocks than want are fine as long as the request itself is covered; the window then
    // spans just what arrived.
    if (got < count) {
        LastError = VobName(space) + ": blocks " + std::to_string(sector) + " to " + std::to_string(end - 1) +
                    " cannot be read (the file ends early or is damaged)";
        return nullptr;
    }
    WindowSpace = space;
    WindowFirst = sector;
    WindowCount = int(got);
    return Window.get();
}

// Reads straight into the caller's buffer, which must have room for count blocks, and neither uses
// nor disturbs the window. Returns the number of blocks read, so a caller that needs all of them
// has to compare it with count.
int TDvdVolume::ReadBlocks(const TDvdSpace& space, uint32_t sector, int count, uint8_t* buffer)
{
    if (Reader == nullptr)
        return 0;
    dvd_file_t* file = VobFile(Reader->Dvd, Reader->Files, space);
    if (file == nullptr) {
        LastError = VobName(space) + " cannot be opened (missing from the volume)";
        return 0;
    }
    const ssize_t got = DVDReadBlocks(file, int(sector), size_t(count), buffer);
    if (got < count) {
        LastError = VobName(space) + ": blocks " + std::to_string(sector) + " to " +
                    std::to_string(sector + count - 1) + " cannot be read (the file ends early or is damaged)";
        // The library's negative error value becomes 0, so the result can always be taken as a
        // number of blocks.
        return got < 0 ? 0 : int(got);
    }
    return int(got);
}

// Returns false, with out untouched, for a block that is no NAV pack. Otherwise it fills out with
// positions and times, and with the buttons when there is highlight information.
bool TDvdVolume::ParseNavPacket(const uint8_t* block, TDvdNavPacket& out)
{
    // A NAV pack: pack header, system header, then two packets of private stream 2, the PCI
    // (sub-stream 0) and the DSI (sub-stream 1), each at least as long as the reader library reads.
    demux::TPackScanner scanner(block, DvdBlockSize, demux::TPesSyntax::Mpeg2);
    demux::TPackItem item;
    // The pack header has to stand at the very start of the block; one found further on does not
    // count.
    if (!scanner.Next(item) || item.Id != demux::TStreamId::Pack || item.Offset != 0)
        return false;
    const uint8_t* pciBytes = nullptr;
    const uint8_t* dsiBytes = nullptr;
    while (scanner.Next(item)) {
        if (item.Id != demux::TStreamId::Private2 || item.PayloadBytes < 1)
            continue;
        // The first payload byte names the sub-stream, and the library's parsers expect what
        // follows it, hence the + 1 below. If a kind occurs twice, the first one long enough is
        // used.
        const auto sub = demux::TNavSubStream(item.Payload[0]);
        if (sub == demux::TNavSubStream::Pci && !pciBytes && item.PayloadBytes >= PCI_BYTES)
            pciBytes = item.Payload + 1;
        else if (sub == demux::TNavSubStream::Dsi && !dsiBytes && item.PayloadBytes >= DSI_BYTES)
            dsiBytes = item.Payload + 1;
    }
    if (!pciBytes || !dsiBytes)
        return false;
    pci_t pci;
    dsi_t dsi;
    // The library's functions take pointers to non-const bytes, so the casts are needed to pass
    // the caller's block.
    navRead_PCI(&pci, const_cast<uint8_t*>(pciBytes));
    navRead_DSI(&dsi, const_cast<uint8_t*>(dsiBytes));
    // Cleared first, so that buttons and colours of an earlier packet do not remain when this one
    // has no highlight information.
    out = TDvdNavPacket{};
    out.Sector = dsi.dsi_gi.nv_pck_lbn;
    out.VobuEnd = dsi.dsi_gi.vobu_ea;
    out.StartPtm = pci.pci_gi.vobu_s_ptm;
    out.EndPtm = pci.pci_gi.vobu_e_ptm;
    out.ProhibitedOps = UopMask(pci.pci_gi.vobu_uop_ctl);
    out.CellElapsed = CopyTime(dsi.dsi_gi.c_eltm);
    const hl_gi_t& hl = pci.hli.hl_gi;
    // The status is in the low two bits. At 0 the highlight fields are not read, and out keeps no
    // buttons.
    out.HighlightStatus = hl.hli_ss & 0x03;
    if (out.HighlightStatus != 0) {
        out.ForcedSelect = hl.fosl_btnn & 0x3F;
        out.ForcedActivate = hl.foac_btnn & 0x3F;
        for (int g = 0; g < 3; ++g)
            out.ButtonColours[g] = {pci.hli.btn_colit.btn_coli[g][0], pci.hli.btn_colit.btn_coli[g][1]};
        // Six bits can say up to 63, but the table has 36 entries, so a larger count is cut to
        // that.
        const int count = std::min(36, int(hl.btn_ns & 0x3F));
        for (int i = 0; i < count; ++i) {
            const btni_t& b = pci.hli.btnit[i];
            TDvdButton btn;
            btn.X0 = b.x_start;
            btn.X1 = b.x_end;
            btn.Y0 = b.y_start;
            btn.Y1 = b.y_end;
            btn.Up = b.up;
            btn.Down = b.down;
            btn.Left = b.left;
            btn.Right = b.right;
            btn.AutoAction = b.auto_action_mode == 1;
            btn.ColourGroup = b.btn_coln;
            std::memcpy(btn.Command.Bytes.data(), b.cmd.bytes, 8);
            out.Buttons.push_back(btn);
        }
    }
    return true;
}

} // namespace fw::dvd
