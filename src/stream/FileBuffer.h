#pragma once
// The one file class of the stream parsers, index files and cutting engines: byte reads through a
// fixed 5120-byte buffer with cheap seeks inside the buffered window, big-endian multi-byte reads,
// and an unbuffered block mode for copying. Positions and sizes are 64-bit.
//
// The 5120-byte window is what the parsers see: its start, its length and the end-of-file rules
// are those of reading the file 5120 bytes at a time. Underneath, the window is a view into a
// read-ahead block that is refilled with large reads (growing from ReadAheadFirst after a far seek
// to ReadAheadMax while the reading runs on), so a long stream costs a few hundred system calls
// per gigabyte, and seeks that land inside the block touch no file.
//
// Create mode never writes under the final name. Open creates a new temporary file in the
// destination folder (exclusive create, so no link is followed and nothing existing is touched)
// and every write goes there; the file under the final name, if any, stays as it was until:
//   Commit  - flushes the data to the disk, closes, and renames the temporary file to the final
//             name in one step (a symbolic link at the final name is replaced, never followed).
//             False, with the temporary file removed, when any write, the flush, the close or
//             the rename failed.
//   Discard - closes and removes the temporary file; the final name is not touched.
//   Close   - in create mode: Commit, ignoring the result (callers that must know call Commit).
//   destruction without Commit or Close - Discard, so an abandoned or failed output leaves
//             nothing behind under either name.
// In read mode Close simply closes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw {

enum class TFileMode { Closed, Read, Create };

class TFileBuffer {
public:
    static constexpr int32_t BufferSize = 5120;
    // Read-ahead: the first read after opening or a far seek, and the largest one.
    static constexpr int64_t ReadAheadFirst = 32 * 1024;
    static constexpr int64_t ReadAheadMax = 1024 * 1024;
    // Caps the read-ahead of the read-mode files opened from now on, in every thread (0 restores
    // the default). BufferSize reads exactly one window per refill. For tests that compare
    // read-ahead sizes.
    static void LimitReadAhead(int64_t bytes);
    // Bytes after the read-ahead block that the start-code search may read (and ignores).
    static constexpr int64_t BlockSlack = 64;

    TFileBuffer() = default;
    // Opens at once, as Open does.
    TFileBuffer(const std::string& name, TFileMode mode);
    virtual ~TFileBuffer();
    TFileBuffer(const TFileBuffer&) = delete;
    TFileBuffer& operator=(const TFileBuffer&) = delete;

    // Closes anything open (as Close) and resets every counter. Read mode fills the buffer at
    // once and refuses anything but a regular file; create mode starts an empty temporary file
    // (see above) and refuses a final name that is a folder. On failure Eof is set, the mode is
    // Closed and errno tells why.
    bool Open(const std::string& name, TFileMode mode);
    void Close();
    // Create mode only; see the top of this file. Both leave the object closed.
    bool Commit();
    void Discard();

    // Next byte; false when none was left. After the last byte of the file Eof is set.
    bool ReadByte(uint8_t& b)
    {
        if (!HasBuffer() || BufPos >= BytesInBuffer) {
            return false;
        }
        b = Window[BufPos++];
        if (BufPos >= BytesInBuffer)
            AfterWindowUsed();
        return true;
    }
    // n bytes in file order; true only when all n were read.
    bool ReadBytes(void* data, int n);
    // n bytes, the first read stored last: four file bytes 00 00 01 B3 give 0x1B3 in a uint32_t.
    bool ReadBytesReversed(void* data, int n);
    // A big-endian number of n (1..8) bytes; false when the file ended first.
    bool ReadBigEndian(int n, uint64_t& value);

    // Moves to just after the next 00 00 01 prefix, so the next byte read is the start code value.
    // Scans from the current position with a fresh shift register (bytes before it never count).
    // False when the file ended without one; Eof is then set.
    bool ScanStartCode();

    bool Seek(int64_t pos);
    bool SeekForward(int64_t n) { return Seek(Position() + n); }
    bool SeekBack(int64_t n) { return Seek(Position() - n); }
    int64_t Position() const { return BufStart + BufPos; }

    // Switches to block mode: the byte reads return false from now on.
    void FreeBuffer();
    // Block mode only (no buffer). Bytes read or written, -1 on failure.
    int64_t ReadBlock(void* buffer, int64_t count);
    int64_t WriteBlock(const void* buffer, int64_t count);

    const std::string& FileName() const { return Name; }
    TFileMode Mode() const { return FileMode; }
    int64_t FileSize() const { return Size; }
    bool Eof() const { return EofFlag; }
    bool IsOpen() const { return Fd >= 0; }
    // A read or write of the system failed (not the end of the file): reads stop as at Eof,
    // and a create-mode file cannot be committed.
    bool IoFailed() const { return IoError != 0; }
    // errno of the first failure, 0 when none.
    int IoErrorCode() const { return IoError; }
    // Create mode: where the data goes until Commit; empty otherwise.
    const std::string& TemporaryName() const { return TempName; }

private:
    bool HasBuffer() const { return Block != nullptr; }
    void Fill();
    // Makes the window at BufStart from the read-ahead block, refilling the block when the
    // window would run past it; returns the window's length (below BufferSize only at the end of
    // the data or at a failed read).
    int32_t LoadWindow();
    void FreeBlock();
    // The window is used up: either Eof (the last fill was the last block) or the next fill.
    void AfterWindowUsed()
    {
        if (LastBlock)
            EofFlag = true;
        else
            Fill();
    }
    void ResetCounters();
    void NoteIoError(int code)
    {
        if (IoError == 0)
            IoError = code ? code : 5;
    }
    void CloseHandle();

    std::string Name;
    std::string TempName;
    int IoError = 0;
    TFileMode FileMode = TFileMode::Closed;
    int Fd = -1;
    int64_t Size = 0;
    // The read-ahead block holds the file bytes [BlockStart, BlockStart + BlockLength); the
    // handle stands at their end. BlockAtEnd: the last refill met the end of the file or a
    // failed read (BlockError, reported once the window reaches it).
    uint8_t* Block = nullptr;
    int64_t BlockCapacity = 0;
    int64_t BlockStart = 0;
    int64_t BlockLength = 0;
    int64_t NextRead = 0;
    bool BlockAtEnd = false;
    int BlockError = 0;
    // The window: BytesInBuffer bytes of the block from BufStart on.
    const uint8_t* Window = nullptr;
    int32_t BytesInBuffer = 0;
    int64_t BufStart = 0;
    int64_t BufPos = 0;
    bool LastBlock = false;
    bool EofFlag = false;
};

// The search for 00 00 01 behind ScanStartCode: the first position in [from, end - 3] where the
// three bytes stand, or null. Fastest picks the way the processor allows (chosen once at start);
// the others are there so each can be checked against the byte-by-byte search (Avx2 falls back
// to Sse2 without AVX2, and both to Bytes off x86-64). Reads up to TFileBuffer::BlockSlack bytes
// past end, which must be readable.
enum class TPrefixSearch { Fastest, Bytes, Sse2, Avx2 };
const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end, TPrefixSearch way = TPrefixSearch::Fastest);

// Reads the first n bytes of a file (fewer when it is shorter) into head. Returns the count read,
// -1 when the file cannot be opened or is not a regular file (errno tells why: EISDIR for a
// folder, EINVAL for a FIFO, device or the like; a FIFO is never waited on), -2 on a read error (errno tells why).
// n may be 0 to test only that the file opens for reading.
int ReadFileHead(const std::string& fileName, uint8_t* head, int n);

// head holds the start code 00 00 01 code.
inline bool IsStartCodeAt(const uint8_t* head, uint8_t code)
{
    return head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == code;
}

// The file can be read and begins with 00 00 01 code, and holds at least minSize bytes.
// Every failure gives false.
bool FileBeginsWithStartCode(const std::string& fileName, uint8_t code, int minSize = 4);

} // namespace fw
