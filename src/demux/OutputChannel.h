#pragma once
// One output file of a demultiplexing pass. Internal to the DeMux library.
//
// The bytes go to a temporary file beside the final name ("<final>.part-PID-XXXXXX", created
// exclusively and locked while written) through a staging buffer, and the file takes its final
// name only when the pass has succeeded. A failed or interrupted pass therefore never leaves a
// partial file under the final name and never harms a file that had that name before; a process
// that is killed may leave its temporary file behind, which the next pass to the same name
// removes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "demux/LpcmFormat.h"

namespace demux {

// errno of the last output failure (DEMUX_OUTPUT_ERROR), 0 before any.
extern std::atomic<int> LastOutputErrno;

enum : size_t { PathCapacity = 4096 }; // PATH_MAX of Linux; longer names cannot be opened

class TOutputChannel {
public:
    TOutputChannel() = default;
    TOutputChannel(const TOutputChannel&) = delete;
    TOutputChannel& operator=(const TOutputChannel&) = delete;
    ~TOutputChannel() { Discard(); }

    // The staging buffer (size bytes), owned by the caller.
    void SetStaging(uint8_t* buffer, int32_t size)
    {
        Staging = buffer;
        StagingSize = size;
    }

    // Creates the temporary file for base + extension. The final name may not be the input
    // (input is its stat) and, with noReplace, may not exist. Returns 0 or a negative DEMUX_*
    // code.
    int32_t Open(const char* base, const char* extension, const struct stat& input, bool noReplace);
    bool IsOpen() const { return Fd >= 0; }

    // The samples are DVD LPCM of this format: converted as they come, behind a WAV header.
    // Called right after Open.
    void SetLpcm(const TLpcmFormat& format);

    void Write(const uint8_t* data, size_t n);
    void Put(uint8_t b) { Write(&b, 1); }

    // Bytes of elementary stream (or sample) data written so far, staged bytes included.
    int64_t DataBytes() const { return Written + Fill - HeaderBytes; }

    // Writes out the staged bytes, completes the WAV header and closes the file. Returns 0 or a
    // negative DEMUX_* code (write failure, audio too large for a WAV file).
    int32_t Finish();
    // Gives the finished file its final name. Returns 0 or a negative DEMUX_* code.
    int32_t Commit(bool noReplace);
    // Removes the temporary file of an uncommitted output.
    void Discard();
    // Removes the committed file again (a later output of the same pass failed to commit).
    void Withdraw();

    // The first bytes written (up to 8), for a look at the stream's first header.
    const uint8_t* Head() const { return HeadBytes; }
    int HeadSize() const { return HeadFill; }

    bool Failed() const { return Failure != 0; }
    int32_t FailureCode() const { return Failure; }
    const char* FinalPath() const { return Path; }

private:
    void StageRaw(const uint8_t* data, size_t n);
    void Flush();

    char Path[PathCapacity + 8] = {};
    char TempPath[PathCapacity + 24] = {};
    int Fd = -1;
    bool Temporary = false; // TempPath names a file of ours
    bool Committed = false;
    int32_t Failure = 0;
    uint8_t* Staging = nullptr;
    int32_t StagingSize = 0;
    int32_t Fill = 0;     // bytes staged
    int64_t Written = 0;  // bytes written to the file
    int64_t HeaderBytes = 0;
    bool Lpcm = false;
    TLpcmFormat Format;
    uint8_t Block[MaxLpcmBlockBytes] = {};
    uint8_t HeadBytes[8] = {};
    int HeadFill = 0;
    int BlockFill = 0;
};

} // namespace demux
