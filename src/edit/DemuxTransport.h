#pragma once
// Transport streams in demultiplexing runs: recognising them, one library pass with the program
// and audio streams the request names, and the report of what was written, skipped or damaged.

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

struct TDemuxFile;
struct TDemuxRequest;

// True when the file's first bytes are transport stream packets of 188, 192 or 204 bytes (a
// sync byte 0x47 at the same stride three times from one of the first positions). Throws
// TFileError when the file cannot be opened or read.
bool IsTransportStreamFile(const std::string& fileName);

// One stream of a transport stream as the program tables list it.
struct TTransportStream {
    int32_t Program = 0;
    int32_t Pid = 0;
    int32_t Kind = 0;  // DEMUX_KIND_*
    int32_t Track = 0; // audio: 1, 2 ... in the program; else 0
    std::string Language;
    std::string Codec;
};

// The streams of a transport stream's programs; empty when it has none or cannot be read.
std::vector<TTransportStream> TransportStreams(const std::string& fileName);

// Runs the library's pass for f (input and output base set) with the request's program and
// audio choice; sets the library result, the output names and the notes. progress, cancel and
// context are handed to the library.
void DemuxTransportFile(TDemuxFile& f, const TDemuxRequest& request, void (*progress)(void*, int32_t, int32_t),
                        int32_t (*cancel)(void*), void* context);

// A program stream with the request's audio choice and sub-pictures: one file per audio stream
// taken and a VobSub pair per sub-picture stream. Sets the library result and the output names.
void DemuxChosenStreams(TDemuxFile& f, const TDemuxRequest& request, void (*progress)(void*, int32_t, int32_t),
                        int32_t (*cancel)(void*), void* context);

// Sets the report text of a transport stream file after the common report was built: the
// outputs' own names, the texts of the refusals the program stream pass does not have, and the
// notes.
void FinishTransportReport(TDemuxFile& f);

} // namespace fw
