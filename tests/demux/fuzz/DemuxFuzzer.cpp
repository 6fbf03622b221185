// libFuzzer target for the DeMux library (scripts/fuzz.sh): program streams and transport streams.
// Besides running clean under the sanitizers, every pass must keep the library's promises:
// a known result, outputs exactly as the result bits say, nothing left behind by a failed pass
// (no temporary file either), outputs no larger than the input allows (a WAV header and 20-bit
// samples widened to three bytes aside), and progress calls (0,0), (1,1), (1,2) ... one per block.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"
#include "demux/DeMux.h"

#ifndef DEMUX_BLOCK_SIZE
// The block counts expected below are computed from this value, so it has to equal the block size
// the library was built with. A smaller one lets short inputs cross block borders.
#define DEMUX_BLOCK_SIZE 0x100000
#endif

namespace {

// Set once in LLVMFuzzerInitialize, before any input runs. The last check of each run counts the
// entries in this folder, so nothing but in.vob may stay in it.
std::string Folder;

// Writes size only when stat succeeds, so callers preset their variable to what a missing file
// should leave there.
bool Exists(const std::string& path, int64_t* size = nullptr)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    if (size)
        *size = st.st_size;
    return true;
}

struct TCalls {
    std::vector<std::pair<int32_t, int32_t>> List;
};

// Progress callback: context must be the TCalls handed over with it. Calls are kept in order,
// since the checks compare each entry with its index.
void Record(void* context, int32_t w, int32_t l)
{
    static_cast<TCalls*>(context)->List.emplace_back(w, l);
}

using fwfuzz::Check;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    Folder = fwfuzz::Folder();
    return 0;
}

// Every pass writes into the same folder, most of them under the same base name. Each group of
// checks therefore unlinks the outputs it finds, or the next pass would be judged by old files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = Folder + "/in.vob";
    const std::string base = Folder + "/out";
    // Mode wb cuts off the previous run's input, so a short input is never followed by the tail of
    // a longer one.
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes; the library opens the file by name and would otherwise
    // miss some of them.
    std::fclose(f);

    TCalls calls;
    const int32_t r = DeMultiplexEx(input.c_str(), base.c_str(), Record, &calls);
    static const char* const exts[] = {".m1v", ".m2v", ".mpa", ".ac3", ".wav"};
    if (r > 0) {
        Check(r < 32, "only the five result bits");
        Check((r & 3) == 1 || (r & 3) == 2, "exactly one video bit");
        // The shifts bring bits 8 and 16 down to 4, so each audio bit set adds 4. With r = 9 the
        // sum is 4 and passes; with r = 13 it is 8 and fails.
        Check((r & 4) + ((r & 8) >> 1) + ((r & 16) >> 2) <= 4, "at most one audio bit");
    } else {
        Check(r == DEMUX_NO_PACK_START || r == DEMUX_BAD_MPEG1_PES || r == DEMUX_PACK_HEADER_FIELD ||
                  r == DEMUX_VIDEO_SCRAMBLED || r == DEMUX_AUDIO_SCRAMBLED || r == DEMUX_TRANSPORT_STREAM ||
                  r == DEMUX_INCOMPLETE || r == DEMUX_NO_VIDEO_DATA,
              "a known result code");
    }
    int64_t total = 0;
    // Bit i belongs to exts[i]: r = 9 demands .m1v and .ac3 and forbids the other three. When r is
    // not positive, all five must be absent.
    for (int i = 0; i < 5; ++i) {
        int64_t n = 0;
        const bool made = Exists(base + exts[i], &n);
        Check(made == (r > 0 && (r & (1 << i))), "outputs exactly as the result bits say");
        // Only the two video files, i below 2, must hold bytes; an audio output may be empty.
        Check(!made || i >= 2 || n > 0, "a successful pass has video bytes");
        total += made ? n : 0;
        if (made)
            unlink((base + exts[i]).c_str());
    }
    // Widening 20 bits to 24 adds a fifth, hence size / 5. An input of 1000 bytes may give at most
    // 1269.
    Check(total <= static_cast<int64_t>(size + size / 5 + 69), "outputs no larger than the input allows");
    Check(!calls.List.empty() && calls.List[0] == std::make_pair(0, 0), "progress starts with (0, 0)");
    // Entry 0 is the opening call, so a block's number equals its index in the list.
    for (size_t i = 1; i < calls.List.size(); ++i)
        Check(calls.List[i] == std::make_pair(1, static_cast<int32_t>(i)), "progress counts the blocks");
    // The division rounds up: with the default block size, 0x100001 bytes make two blocks and an
    // empty input none. A failed pass may stop early, so only a successful one is held to the
    // exact count.
    Check(calls.List.size() - 1 <= (size + DEMUX_BLOCK_SIZE - 1) / DEMUX_BLOCK_SIZE, "no more blocks than the input has");
    if (r > 0)
        Check(calls.List.size() - 1 == (size + DEMUX_BLOCK_SIZE - 1) / DEMUX_BLOCK_SIZE, "a complete pass reads every block");

    (void)StreamFound(0xBD, 0x80);
    (void)StreamFound(0xBD, -1);

    const std::string video = Folder + "/video.m2v";
    const uint8_t ok = DeMultiplexVideo(input.c_str(), video.c_str());
    int64_t n = 0;
    const bool made = Exists(video, &n);
    Check(made == (ok == 1), "DeMultiplexVideo leaves an output only on success");
    Check(!made || (n > 0 && n <= static_cast<int64_t>(size)), "DeMultiplexVideo output is a part of the input");
    if (made)
        unlink(video.c_str());

    // Every audio stream, each to a file of its own, read once from the file and once through a
    // reading procedure over the bytes: the same result and the same outputs.
    {
        DeMuxPsOptions options = {};
        options.AudioCount = DEMUX_ALL_AUDIO;
        options.Subpictures = 1;
        std::strcpy(options.Languages[0], "en");
        std::strcpy(options.SubpictureLanguages[1], "de");
        struct TMemory {
            const uint8_t* Data;
            size_t Size;
        } memory{data, size};
        // Capturing nothing lets the lambda convert to a plain function pointer; the bytes reach
        // it through c. The signs are checked before the cast, as a negative sum would turn into a
        // huge size_t.
        auto read = [](void* c, uint8_t* buffer, int64_t position, int64_t count) -> int64_t {
            const auto* m = static_cast<TMemory*>(c);
            Check(position >= 0 && count >= 0 && static_cast<size_t>(position + count) <= m->Size,
                  "reads stay inside the stream");
            std::memcpy(buffer, m->Data + position, static_cast<size_t>(count));
            return count;
        };
        // Column 0 holds the video size and column 1 + k that of track k. Zeroing keeps columns
        // without an output equal in both rows for the memcmp below.
        int64_t sizes[2][1 + 16] = {};
        int32_t results[2] = {};
        // Way 0 reads the file, way 1 the memory. The first way's outputs are gone before the
        // second starts, so it can't pass on files it didn't write.
        for (int way = 0; way < 2; ++way) {
            DeMuxPsInfo info;
            const int32_t sr = way == 0 ? DeMultiplexStreams(input.c_str(), base.c_str(), &options, &info, nullptr,
                                                             nullptr, nullptr)
                                        : DeMultiplexStreamsFrom(read, &memory, static_cast<int64_t>(size), base.c_str(),
                                                                 &options, &info, nullptr, nullptr, nullptr);
            results[way] = sr;
            Check(sr <= 0 || (sr & ~127) == 0, "only the result bits");
            // Checked after failed passes too, so the library must fill in the counts whatever it
            // returns. The limit also keeps 1 + k inside sizes.
            Check(info.TrackCount >= 0 && info.TrackCount <= 16, "tracks within the table");
            for (int i = 0; i < 2; ++i) {
                const std::string video = base + (i ? ".m2v" : ".m1v");
                int64_t n = 0;
                const bool made = Exists(video, &n);
                Check(made == (sr > 0 && (sr & (1 << i))), "the video output as the result bits say");
                if (made) {
                    sizes[way][0] = n;
                    unlink(video.c_str());
                }
            }
            for (int k = 0; k < info.TrackCount; ++k) {
                // A track can be listed without a file of its own; its size stays 0.
                if (!info.Tracks[k].Output[0])
                    continue;
                Check(sr > 0, "tracks only of a successful pass");
                int64_t n = -1;
                const std::string name = base + info.Tracks[k].Output;
                Check(Exists(name, &n), "each track the info names exists");
                sizes[way][1 + k] = n;
                unlink(name.c_str());
            }
            for (int k = 0; k < info.SubpictureCount; ++k) {
                if (!info.Subpictures[k].Output[0])
                    continue;
                Check(sr > 0 && (sr & DEMUX_SUBPICTURES), "sub-pictures only of a successful pass");
                for (const char* ext : {".idx", ".sub"}) {
                    const std::string name = base + info.Subpictures[k].Output + ext;
                    Check(Exists(name), "each sub-picture pair the info names exists");
                    unlink(name.c_str());
                }
            }
        }
        Check(results[0] == results[1], "a file and a reading procedure give the same result");
        // Compares the sizes of the video and the tracks, not their contents; sub-picture files
        // are only checked for existence.
        Check(std::memcmp(sizes[0], sizes[1], sizeof sizes[0]) == 0, "and the same outputs");
    }

    // The same input as a transport stream: its tables, then a pass taking every audio track.
    DeMuxTsInfo probe;
    const int32_t pr = DeMuxProbeTransport(input.c_str(), &probe);
    Check(pr == 0 || pr == DEMUX_NOT_TRANSPORT_STREAM || pr == DEMUX_NO_SUCH_PROGRAM, "a known probe result");
    Check(probe.StreamCount >= 0 && probe.StreamCount <= DEMUX_TS_MAX_STREAMS, "streams within the table");
    DeMuxTsOptions options = {};
    options.AudioCount = DEMUX_ALL_AUDIO;
    DeMuxTsInfo info;
    TCalls tsCalls;
    const int32_t tr = DeMultiplexTransport(input.c_str(), base.c_str(), &options, &info, Record, nullptr, &tsCalls);
    if (tr > 0) {
        Check((tr & ~15) == 0, "only video, MPEG audio and AC-3 bits");
        Check((tr & 3) == 1 || (tr & 3) == 2, "exactly one video bit");
    } else {
        Check(tr == DEMUX_NO_VIDEO_DATA || tr == DEMUX_UNSUPPORTED_CODEC || tr == DEMUX_NO_SUCH_PROGRAM ||
                  tr == DEMUX_NOT_TRANSPORT_STREAM || tr == DEMUX_VIDEO_SCRAMBLED || tr == DEMUX_AUDIO_SCRAMBLED,
              "a known transport stream result");
        // Refused is an index into the stream table, and is looked at only for this one result.
        Check(tr != DEMUX_UNSUPPORTED_CODEC || (info.Refused >= 0 && info.Refused < info.StreamCount),
              "a refusal names the stream");
    }
    // Packet sizes are compared only if the probe succeeded and the pass itself found both packets
    // and program.
    Check(pr != 0 || tr == DEMUX_NOT_TRANSPORT_STREAM || tr == DEMUX_NO_SUCH_PROGRAM || info.PacketSize == probe.PacketSize,
          "the pass reads the packets the probe found");
    int64_t tsTotal = 0;
    int tsOutputs = 0;
    // After a failed pass the loop doesn't run, so a file it left behind is caught by the folder
    // count at the end.
    for (int i = 0; i < info.StreamCount && tr > 0; ++i) {
        if (!info.Streams[i].Output[0])
            continue;
        int64_t bytes = -1;
        const std::string name = base + info.Streams[i].Output;
        Check(Exists(name, &bytes), "each output the info names exists");
        Check(bytes == info.Streams[i].Bytes && bytes > 0, "the info counts its bytes");
        tsTotal += bytes;
        ++tsOutputs;
        unlink(name.c_str());
    }
    Check(tr <= 0 || tsOutputs >= 1, "a successful pass names its video output");
    // Silence put in at joins is never more than the audio of the stretch before.
    Check(tsTotal <= 2 * static_cast<int64_t>(size), "transport stream outputs are no larger than the input allows");
    Check(info.JoinNoteCount >= 0 && info.JoinNoteCount <= DEMUX_TS_MAX_JOIN_NOTES, "join notes within the table");
    // Unlike the first pass, this one may end without a single progress call.
    if (!tsCalls.List.empty()) {
        Check(tsCalls.List[0] == std::make_pair(0, 0), "progress starts with (0, 0)");
        for (size_t i = 1; i < tsCalls.List.size(); ++i)
            Check(tsCalls.List[i] == std::make_pair(1, static_cast<int32_t>(i)), "progress counts the blocks");
    }
    // With an empty list size() - 1 wraps to the largest size_t and the check fails, so a
    // successful pass must have reported progress.
    if (tr > 0)
        Check(tsCalls.List.size() - 1 == (size + DEMUX_BLOCK_SIZE - 1) / DEMUX_BLOCK_SIZE,
              "a complete pass reads every block");

    // The listing of a program stream's audio streams: within its table, numbered in turn.
    DeMuxPsListing listing;
    const int32_t lr = DeMuxProbeStreams(input.c_str(), 0, &listing);
    Check(lr == 0 || lr == DEMUX_NO_PACK_START, "a known listing result");
    Check(listing.StreamCount >= 0 && listing.StreamCount <= 32, "listed streams within the table");
    // Track counts from 1 while k counts from 0.
    for (int k = 0; k < listing.StreamCount; ++k)
        Check(listing.Streams[k].Track == k + 1, "listed streams numbered in turn");

    // Only the input is left: no temporary file of a pass.
    DIR* d = opendir(Folder.c_str());
    if (!d)
        std::abort();
    int entries = 0;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++entries;
    }
    closedir(d);
    // The one entry is in.vob, which stays until the next run overwrites it. This covers all the
    // passes above, failed ones included.
    Check(entries == 1, "nothing but the input is left in the folder");
    return 0;
}
