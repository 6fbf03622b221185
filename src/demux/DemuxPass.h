#pragma once
// One demultiplexing pass over a program stream: the input read in blocks, the output channels,
// and what is taken from each packet; the packets' headers are read by the packet reader
// (PsReader.h). Internal to the library; the exports in DeMux.cpp wrap it.

#include <cstddef>
#include <cstdint>

#include "demux/DeMux.h"

// The buffer sizes of both passes; the fuzzing build shrinks them so that short inputs cross
// block and buffer boundaries.
#ifndef DEMUX_BLOCK_SIZE
#define DEMUX_BLOCK_SIZE 0x100000
#endif
#ifndef DEMUX_STAGING_SIZE
#define DEMUX_STAGING_SIZE 0x400000
#endif

namespace demux {

// The input block, one progress call each.
constexpr int32_t BlockSize = DEMUX_BLOCK_SIZE;

// What a pass makes of its output names.
enum class TPassMode {
    // Video and audio; outputName is a base that gets one extension per output.
    Full,
    // Video only; outputName is the full name of the video file.
    VideoOnly,
};

// Flags of the stream ids met in a pass, and of the private stream 1 sub-stream ids.
struct TStreamTable {
    uint8_t Streams[256];
    uint8_t SubStreams[256];
};

enum : int { MaxAudioOutputs = 16, MaxAudioTracks = 32 };

// The audio streams a pass takes in place of the default choice: each written to a file of its
// own named by its track number and language.
struct TAudioChoice {
    int32_t Count = 0;                 // DEMUX_ALL_AUDIO, or 1 .. MaxAudioOutputs entries of Audio
    int32_t Audio[MaxAudioOutputs] = {}; // track numbers 1 .. 32, or stream ids (0x80 .., 0xA0 .., 0xC0 ..)
    char Languages[MaxAudioTracks][4] = {}; // by track number - 1, "" where none
    // Sub-picture streams (0x20 .. 0x3F of private stream 1), each as a VobSub pair.
    bool Subpictures = false;
    // Tracks numbered by their stream ids, as a DVD's IFO numbers its audio streams; else in the
    // order the streams are first met.
    bool DiscNumbers = false;
    char SubpictureLanguages[32][4] = {};
    bool HavePalette = false;
    uint32_t Palette[16] = {}; // 0x00YYCrCb, as a DVD's program chain gives it
};

// The audio files a pass with a choice wrote.
struct TAudioOutputs {
    int Count = 0;
    struct TTrack {
        int32_t StreamId = 0;
        int32_t SubStreamId = -1;
        int32_t Track = 0;
        char Output[32] = {};
        int64_t Bytes = 0;
    } Tracks[MaxAudioOutputs];
    int SubpictureCount = 0;
    struct TSubpicture {
        int32_t SubStreamId = 0;
        char Output[32] = {}; // without the extension: base + Output + ".idx" / ".sub"
        int32_t Units = 0;    // entries of the index
    } Subpictures[32];
};

// The caller's reading procedure in place of an input file.
struct TSource {
    DeMuxReadProc Read = nullptr;
    void* Context = nullptr;
    int64_t Size = 0;
};

// Reads until n bytes, the end of the file or an error (-1). pos < 0 reads at the handle's
// position and moves it; otherwise at pos, leaving the handle where it was.
int64_t ReadFull(int fd, uint8_t* buf, size_t n, int64_t pos = -1);

// Runs one pass. flags: DEMUX_NO_REPLACE or 0. table receives the stream ids met (cleared
// first). progress and cancel may be null. Returns the result bits or a negative DEMUX_* code; a
// failed or cancelled pass leaves no output.
int32_t RunPass(const char* inputName, const char* outputName, TPassMode mode, uint32_t flags,
                DeMuxProgressProc progress, DeMuxCancelProc cancel, void* context, TStreamTable& table,
                const TAudioChoice* choice = nullptr, TAudioOutputs* outputs = nullptr,
                const TSource* source = nullptr);

} // namespace demux
