/*
 * Flattens a volume's navigation tables into one outline per title, then serves a title's cells as
 * a single run of bytes addressed from 0. DvdTitleOutlines goes from title to parts to program
 * chains to cells, collecting sector ranges and counting chapter starts in frames. TDvdTitleReader
 * copies those ranges, notes where each begins in the stream and turns a byte position into blocks
 * of the title VOBs. The volume must outlive the reader, which holds a reference to it.
 */
#include "dvdplayer/DvdTitleSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fw::dvd {
namespace {

// The rate comes from the caller, so that all cells of a title are counted alike. At 25, a time of
// 0:01:02 and 10 frames gives 62 * 25 + 10 = 1560.
int64_t CellFrames(const TDvdTime& t, int rate)
{
    const THmsf h = DecodeDvdTime(t);
    return ((int64_t(h.Hours) * 60 + h.Minutes) * 60 + h.Seconds) * rate + h.Frames;
}

} // namespace

int64_t TDvdTitleOutline::Bytes() const
{
    int64_t n = 0;
    // The last sector belongs to the cell, hence the + 1: sectors 100 to 109 are 10 blocks, 20480
    // bytes.
    for (const auto& c : Cells)
        n += (int64_t(c.second) - c.first + 1) * int64_t(DvdBlockSize);
    return n;
}

std::string TDvdTitleOutline::DurationText() const
{
    char buf[32];
    const int64_t s = DurationMs / 1000;
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

std::string DvdLanguageName(uint16_t code)
{
    const char a = static_cast<char>(code >> 8), b = static_cast<char>(code & 0xFF);
    // Code 0, capitals and anything else outside a to z give the empty name; 0x656E gives "en".
    if (a < 'a' || a > 'z' || b < 'a' || b > 'z')
        return "";
    return std::string{a, b};
}

std::vector<TDvdTitleOutline> DvdTitleOutlines(TDvdVolume& volume)
{
    std::vector<TDvdTitleOutline> out;
    const auto& titles = volume.Manager().Titles;
    for (size_t i = 0; i < titles.size(); ++i) {
        const TDvdTitle& t = titles[i];
        const TDvdTitleSet* set = volume.TitleSet(t.TitleSet);
        if (!set || t.VtsTitle < 1 || size_t(t.VtsTitle) > set->TitleParts.size())
            continue;
        TDvdTitleOutline o;
        // Counted in the volume's title table and not in out, so a title skipped above leaves a
        // gap in the numbers.
        o.Title = static_cast<int>(i + 1);
        o.TitleSet = t.TitleSet;
        o.VtsTitle = t.VtsTitle;
        for (const auto& a : set->TitleStreams.Audio)
            o.AudioLanguages.push_back(DvdLanguageName(a.Language));
        for (const auto& s : set->TitleStreams.Subpictures)
            o.SubpictureLanguages.push_back(DvdLanguageName(s.Language));

        // The program chains of the title's parts in their order, each once; their cells in
        // order, of an angle block only the first angle's.
        std::vector<int> pgcs;
        const auto& parts = set->TitleParts[size_t(t.VtsTitle - 1)];
        for (const TDvdPart& p : parts) {
            if (p.Pgc >= 1 && size_t(p.Pgc) <= set->TitlePgcs.size() &&
                std::find(pgcs.begin(), pgcs.end(), p.Pgc) == pgcs.end())
                pgcs.push_back(p.Pgc);
        }
        int64_t frames = 0;
        bool rateSet = false;
        for (int pgcNumber : pgcs) {
            const TDvdPgc& pgc = set->TitlePgcs[size_t(pgcNumber - 1)].Pgc;
            if (pgcNumber == pgcs.front())
                o.Palette = pgc.Palette;
            // Starts count from the beginning of the title, since frames runs on from chain to
            // chain. Skipped cells get an entry too, so that the program map's cell numbers still
            // fit as indexes.
            std::vector<int64_t> cellStart(pgc.Cells.size() + 1, frames);
            for (size_t c = 0; c < pgc.Cells.size(); ++c) {
                const TDvdCell& cell = pgc.Cells[c];
                cellStart[c] = frames;
                // Of a block of three angles the first cell stays and the two after it go;
                // counting them would make the title longer than it plays.
                const bool laterAngle = cell.BlockType == BlockTypeAngle && cell.BlockMode != BlockFirstCell &&
                                        cell.BlockMode != BlockNotInBlock;
                if (laterAngle || cell.LastSector < cell.FirstSector)
                    continue;
                // The first cell kept settles the rate for the whole title; a rate other than 30
                // leaves the default of 25.
                if (!rateSet) {
                    const THmsf h = DecodeDvdTime(cell.PlaybackTime);
                    if (h.Rate == FrameRate30)
                        o.FrameRate = 30;
                    rateSet = true;
                }
                o.Cells.emplace_back(cell.FirstSector, cell.LastSector);
                frames += CellFrames(cell.PlaybackTime, o.FrameRate);
            }
            cellStart[pgc.Cells.size()] = frames;
            for (const TDvdPart& p : parts) {
                if (p.Pgc != pgcNumber || p.Program < 1 || size_t(p.Program) > pgc.ProgramMap.size())
                    continue;
                const size_t firstCell = pgc.ProgramMap[size_t(p.Program - 1)];
                if (firstCell >= 1 && firstCell <= pgc.Cells.size())
                    o.ChapterFrames.push_back(cellStart[firstCell - 1]);
            }
        }
        // 1560 frames at 25 give 62400 ms.
        o.DurationMs = frames * 1000 / o.FrameRate;
        out.push_back(std::move(o));
    }
    return out;
}

// Block takes 512 blocks, 1 MiB, which bounds a single read. Cells of 10 and 5 blocks get the
// starts 0 and 20480 and a total of 30720.
TDvdTitleReader::TDvdTitleReader(TDvdVolume& volume, const TDvdTitleOutline& title)
    : Volume(volume), Space{title.TitleSet, true}, Cells(title.Cells), Block(DvdBlockSize * 512)
{
    for (const auto& c : Cells) {
        Starts.push_back(Total);
        Total += (int64_t(c.second) - c.first + 1) * int64_t(DvdBlockSize);
    }
}

int64_t TDvdTitleReader::Read(uint8_t* buffer, int64_t position, int64_t count)
{
    int64_t done = 0;
    const int64_t blockBytes = int64_t(DvdBlockSize);
    while (done < count && position < Total) {
        // The cell that holds position, and the blocks of it that the rest of the request needs.
        const size_t cell = size_t(std::upper_bound(Starts.begin(), Starts.end(), position) - Starts.begin() - 1);
        const int64_t inCell = position - Starts[cell];
        const int64_t cellBytes = (int64_t(Cells[cell].second) - Cells[cell].first + 1) * blockBytes;
        const int64_t first = inCell / blockBytes;
        int64_t want = std::min(count - done, cellBytes - inCell);
        // Blocks are read whole, so the bytes before position are skipped. For 3000 bytes from
        // 5000 in the first cell, first is 2, skip is 904 and two blocks are read.
        const int64_t skip = inCell - first * blockBytes;
        int64_t blocks = (skip + want + blockBytes - 1) / blockBytes;
        blocks = std::min<int64_t>(blocks, int64_t(Block.size() / DvdBlockSize));
        // When the buffer's size has cut blocks down, want shrinks with it and the loop fetches
        // the rest.
        want = std::min(want, blocks * blockBytes - skip);
        const int got = Volume.ReadBlocks(Space, Cells[cell].first + static_cast<uint32_t>(first),
                                          static_cast<int>(blocks), Block.data());
        // A short read fails the whole call, even if earlier rounds have already filled part of
        // buffer.
        if (got != blocks)
            return -1;
        std::memcpy(buffer + done, Block.data() + skip, static_cast<size_t>(want));
        done += want;
        position += want;
    }
    return done;
}

} // namespace fw::dvd
