#include "stream/FileBuffer.h"

#include "core/TemporaryFile.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace fw {

namespace {
std::atomic<int64_t> ReadAheadLimit{0};
}

void TFileBuffer::LimitReadAhead(int64_t bytes)
{
    ReadAheadLimit = bytes;
}

TFileBuffer::TFileBuffer(const std::string& name, TFileMode mode)
{
    Open(name, mode);
}

TFileBuffer::~TFileBuffer()
{
    if (FileMode == TFileMode::Create)
        Discard();
    else
        Close();
    FreeBlock();
}

void TFileBuffer::FreeBlock()
{
    delete[] Block;
    Block = nullptr;
    Window = nullptr;
    BlockCapacity = 0;
    BlockStart = 0;
    BlockLength = 0;
    BlockAtEnd = false;
    BlockError = 0;
}

void TFileBuffer::ResetCounters()
{
    Size = 0;
    BytesInBuffer = 0;
    BufStart = 0;
    BufPos = 0;
    LastBlock = false;
    EofFlag = false;
    IoError = 0;
}

bool TFileBuffer::Open(const std::string& name, TFileMode mode)
{
    Close();
    FreeBlock();
    ResetCounters();
    Name = name;
    if (mode == TFileMode::Read) {
        long long size = 0;
        Fd = OpenRegularForReading(name, &size);
        Size = size;
    } else if (mode == TFileMode::Create) {
        Fd = CreateTemporaryBeside(name, TempName);
    } else {
        errno = EINVAL;
    }
    if (Fd < 0) {
        const int error = errno;
        FileMode = TFileMode::Closed;
        EofFlag = true;
        errno = error;
        return false;
    }
    FileMode = mode;
    if (mode == TFileMode::Read) {
        // No larger than the file needs (an index file or a short clip), never below one window.
        const int64_t limit = ReadAheadLimit.load();
        const int64_t most = limit > 0 ? std::clamp<int64_t>(limit, BufferSize, ReadAheadMax) : ReadAheadMax;
        BlockCapacity = std::max<int64_t>(BufferSize, std::min<int64_t>(most, Size + 1));
        Block = new uint8_t[static_cast<size_t>(BlockCapacity + BlockSlack)]();
        NextRead = std::min(ReadAheadFirst, most);
        // Most readers go from the start to the end: let the system read further ahead as well.
        ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        Fill();
    }
    return true;
}

void TFileBuffer::CloseHandle()
{
    // A failed close counts only for written files, where it can mean lost data. Callers therefore
    // change FileMode after this call, not before.
    if (Fd >= 0 && ::close(Fd) != 0 && FileMode == TFileMode::Create)
        NoteIoError(errno);
    Fd = -1;
}

void TFileBuffer::Close()
{
    if (FileMode == TFileMode::Create) {
        Commit();
        return;
    }
    CloseHandle();
    FileMode = TFileMode::Closed;
    Name.clear();
}

bool TFileBuffer::Commit()
{
    if (FileMode != TFileMode::Create) {
        errno = EBADF;
        return false;
    }
    if (IoError == 0) {
        // Closes the handle whatever happens.
        const bool published = PublishTemporary(Fd, TempName, Name);
        // PublishTemporary has already closed the descriptor; forgetting it here prevents a second
        // close, which could hit an unrelated file that got the same number.
        Fd = -1;
        if (!published)
            NoteIoError(errno);
    } else {
        CloseHandle();
    }
    if (IoError != 0) {
        // Saved because removing the temporary file may change errno, which has to tell the caller
        // why the commit failed. IoError itself stays set.
        const int error = IoError;
        RemoveTemporary(TempName);
        TempName.clear();
        FileMode = TFileMode::Closed;
        Name.clear();
        errno = error;
        return false;
    }
    TempName.clear();
    FileMode = TFileMode::Closed;
    Name.clear();
    return true;
}

void TFileBuffer::Discard()
{
    if (FileMode != TFileMode::Create) {
        Close();
        return;
    }
    // Keeps the caller's errno across the cleanup, so the reason for giving up the output is still
    // readable afterwards.
    const int error = errno;
    CloseHandle();
    RemoveTemporary(TempName);
    TempName.clear();
    FileMode = TFileMode::Closed;
    Name.clear();
    errno = error;
}

void TFileBuffer::Fill()
{
    if (!HasBuffer() || Fd < 0)
        return;
    BufStart += BytesInBuffer;
    BufPos = 0;
    BytesInBuffer = LoadWindow();
    if (BytesInBuffer < BufferSize)
        LastBlock = true;
    if (BytesInBuffer <= 0)
        EofFlag = true;
}

int32_t TFileBuffer::LoadWindow()
{
    const int64_t blockEnd = BlockStart + BlockLength;
    const bool inBlock = BufStart >= BlockStart && BufStart <= blockEnd;
    if (!inBlock || (blockEnd - BufStart < BufferSize && !BlockAtEnd)) {
        if (inBlock) {
            // Reading on: keep the start of the window, fill the rest of the block after it, and
            // read further each time while the reading stays sequential.
            const int64_t kept = blockEnd - BufStart;
            std::memmove(Block, Block + (BufStart - BlockStart), static_cast<size_t>(kept));
            BlockLength = kept;
            NextRead = std::min(NextRead * 2, BlockCapacity);
        } else {
            // Outside the block: the handle goes there; a small read first, in case the caller
            // only looks at a few bytes before seeking on.
            const off_t reported = ::lseek(Fd, BufStart, SEEK_SET);
            if (reported != BufStart)
                BufStart = reported < 0 ? 0 : reported;
            BlockLength = 0;
            NextRead = std::min(ReadAheadFirst, BlockCapacity);
        }
        BlockStart = BufStart;
        BlockAtEnd = false;
        BlockError = 0;
        const int64_t want = std::max<int64_t>(NextRead, BufferSize);
        // A short read from the system is not the end of the file; keep reading until the block
        // holds what was asked for or the system says there is nothing more.
        while (BlockLength < want) {
            const ssize_t got = ::read(Fd, Block + BlockLength, static_cast<size_t>(want - BlockLength));
            if (got > 0) {
                BlockLength += got;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                BlockError = errno ? errno : EIO;
            BlockAtEnd = true;
            break;
        }
    }
    Window = Block + (BufStart - BlockStart);
    const int64_t have = std::min<int64_t>(BlockStart + BlockLength - BufStart, BufferSize);
    // A failed read ends the reading like the end of the file, but is kept apart from it; it
    // counts from the window that it cut short.
    if (have < BufferSize && BlockError != 0)
        NoteIoError(BlockError);
    return static_cast<int32_t>(have);
}

bool TFileBuffer::ReadBytes(void* data, int n)
{
    auto* out = static_cast<uint8_t*>(data);
    for (int i = 0; i < n; ++i) {
        // On failure the bytes read so far stay in data and the position stays behind them;
        // nothing is rolled back.
        if (!ReadByte(out[i]))
            return false;
    }
    return true;
}

bool TFileBuffer::ReadBytesReversed(void* data, int n)
{
    auto* out = static_cast<uint8_t*>(data);
    for (int i = n - 1; i >= 0; --i) {
        if (!ReadByte(out[i]))
            return false;
    }
    return true;
}

bool TFileBuffer::ReadBigEndian(int n, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b;
        if (!ReadByte(b))
            return false;
        // Each byte pushes the earlier ones up by eight bits: 01 02 gives 1 * 256 + 2 = 258.
        value = (value << 8) | b;
    }
    return true;
}

namespace {

// First q in [from, end - 3] with q[0..2] = 00 00 01, or null, byte by byte.
const uint8_t* FindPrefixBytes(const uint8_t* q, const uint8_t* end)
{
    for (; q + 3 <= end; ++q) {
        if (q[2] == 1 && q[1] == 0 && q[0] == 0)
            return q;
    }
    return nullptr;
}

#if defined(__x86_64__) || defined(__SSE2__)
// The same, 64 bytes at a time: the positions of the 00 and 01 bytes become bit masks, and a
// prefix ends at bit i where the 01 mask has bit i and the 00 mask bits i-1 and i-2, the two
// bits before the block coming from the block before. No branch but the one on a hit, and the
// next block's loads never wait for this block's answer. The last block is read whole, up to 63
// bytes past end (the read-ahead block has that much to spare), and only its ends before end
// count. SSE2 is part of every x86-64 processor.
struct TPrefixMasks {
    uint64_t PreviousZeros = 0;   // nothing before `from` counts
    // Bit i set: a prefix ends at byte i of the block at q; none at end or after it.
    uint64_t Ends(const uint8_t* q, const uint8_t* end, uint64_t zeros, uint64_t ones)
    {
        uint64_t ends = ones & ((zeros << 1) | (PreviousZeros >> 63)) & ((zeros << 2) | (PreviousZeros >> 62));
        if (end - q < 64)
            ends &= (uint64_t(1) << (end - q)) - 1;
        PreviousZeros = zeros;
        return ends;
    }
};

const uint8_t* FindPrefixSse2(const uint8_t* from, const uint8_t* end)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    TPrefixMasks masks;
    for (const uint8_t* q = from; q < end; q += 64) {
        uint64_t zeros = 0;
        uint64_t ones = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
            zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))))
                     << (16 * k);
            ones |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, one))))
                    << (16 * k);
        }
        if (const uint64_t ends = masks.Ends(q, end, zeros, ones))
            return q + __builtin_ctzll(ends) - 2;
    }
    return nullptr;
}

// With AVX2, where the processor has it (chosen at run time; the build assumes only x86-64).
__attribute__((target("avx2"))) const uint8_t* FindPrefixAvx2(const uint8_t* from, const uint8_t* end)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    TPrefixMasks masks;
    for (const uint8_t* q = from; q < end; q += 64) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
        const uint64_t zeros =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, zero))) |
            (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, zero)))) << 32);
        const uint64_t ones =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, one))) |
            (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, one)))) << 32);
        if (const uint64_t ends = masks.Ends(q, end, zeros, ones))
            return q + __builtin_ctzll(ends) - 2;
    }
    return nullptr;
}

using TFindPrefix = const uint8_t* (*)(const uint8_t*, const uint8_t*);

TFindPrefix ChooseFindPrefix()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? FindPrefixAvx2 : FindPrefixSse2;
}

const TFindPrefix FindPrefixFast = ChooseFindPrefix();
#else
const auto FindPrefixFast = FindPrefixBytes;
#endif

// First q in [from, end - 3] with q[0..2] = 00 00 01, or null; the answer is the same as a
// byte-by-byte search. May read up to BlockSlack bytes past end.
const uint8_t* FindPrefix(const uint8_t* from, const uint8_t* end)
{
    return FindPrefixFast(from, end);
}

} // namespace

const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end, TPrefixSearch way)
{
    switch (way) {
#if defined(__x86_64__) || defined(__SSE2__)
    case TPrefixSearch::Sse2:
        return FindPrefixSse2(from, end);
    case TPrefixSearch::Avx2:
        return __builtin_cpu_supports("avx2") ? FindPrefixAvx2(from, end) : FindPrefixSse2(from, end);
#endif
    case TPrefixSearch::Bytes:
        return FindPrefixBytes(from, end);
    default:
        return FindPrefix(from, end);
    }
}

bool TFileBuffer::ScanStartCode()
{
    if (!HasBuffer())
        return false;
    // `zeros` counts the 00 bytes (up to two) met just before the current byte within this scan.
    int zeros = 0;
    while (!EofFlag && BufPos < BytesInBuffer) {
        const uint8_t* base = Window;
        const uint8_t* from = base + BufPos;
        const uint8_t* end = base + BytesInBuffer;
        const uint8_t* p = from;
        // The first two bytes of a window may complete a prefix begun in the previous one.
        while (p < end && p < from + 2) {
            const uint8_t b = *p++;
            if (b == 1 && zeros >= 2) {
                BufPos = p - base;
                if (BufPos >= BytesInBuffer)
                    AfterWindowUsed();
                return true;
            }
            zeros = b == 0 ? (zeros < 2 ? zeros + 1 : 2) : 0;
        }
        // From here on the two bytes before any 01 lie inside this scan of the window.
        if (p < end) {
            if (const uint8_t* q = FindPrefix(p - 2, end)) {
                BufPos = q + 3 - base;
                if (BufPos >= BytesInBuffer)
                    AfterWindowUsed();
                return true;
            }
        }
        // Window used up: carry its trailing zeros into the next one.
        if (end - from > 2)
            zeros = end[-1] != 0 ? 0 : (end[-2] != 0 ? 1 : 2);
        BufPos = BytesInBuffer;
        AfterWindowUsed();
    }
    return false;
}

bool TFileBuffer::Seek(int64_t pos)
{
    if (HasBuffer() && pos >= BufStart && pos < BufStart + BytesInBuffer) {
        BufPos = pos - BufStart;
        EofFlag = false;
        return true;
    }
    if (pos < 0 || Fd < 0)
        return false;
    if (FileMode == TFileMode::Read && pos >= Size)
        return false;
    if (FileMode == TFileMode::Create && pos > Size)
        return false;
    bool reached = true;
    if (FileMode == TFileMode::Read && HasBuffer()) {
        // A new window at pos; the handle moves only when pos lies outside the read-ahead block.
        BufStart = pos;
    } else {
        const off_t reported = ::lseek(Fd, pos, SEEK_SET);
        BufStart = reported < 0 ? 0 : reported;
        reached = reported == pos;
    }
    BytesInBuffer = 0;
    BufPos = 0;
    LastBlock = false;
    EofFlag = false;
    if (FileMode == TFileMode::Read && HasBuffer()) {
        Fill();
        reached = BufStart == pos;
    }
    return reached;
}

void TFileBuffer::FreeBuffer()
{
    // The handle stays where the buffered reads left it; move it to the logical position so
    // block reads continue from there.
    if (HasBuffer() && Fd >= 0) {
        const int64_t pos = Position();
        ::lseek(Fd, pos, SEEK_SET);
        BufStart = pos;
        BufPos = 0;
        BytesInBuffer = 0;
    }
    FreeBlock();
}

int64_t TFileBuffer::ReadBlock(void* buffer, int64_t count)
{
    // With a buffer present the handle is ahead of the logical position, so block reads are
    // refused until FreeBuffer has run.
    if (FileMode != TFileMode::Read || Fd < 0 || HasBuffer() || count < 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(Fd, out + total, static_cast<size_t>(count - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            NoteIoError(errno);
            return -1;
        }
        // End of the file: the result is then smaller than count, and is 0 when nothing was left.
        if (got == 0)
            break;
        total += got;
    }
    BufStart += total;
    return total;
}

int64_t TFileBuffer::WriteBlock(const void* buffer, int64_t count)
{
    if (FileMode != TFileMode::Create || Fd < 0 || HasBuffer() || count < 0)
        return -1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count) {
        const ssize_t put = ::write(Fd, in + total, static_cast<size_t>(count - total));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing is treated as a full disk; otherwise the loop could repeat
        // forever.
        if (put <= 0) {
            NoteIoError(put < 0 ? errno : ENOSPC);
            return -1;
        }
        total += put;
    }
    BufStart += total;
    // Rewriting earlier bytes does not change the size: with Size 100, 20 bytes written at 10 end
    // at 30 and leave it at 100.
    if (BufStart > Size)
        Size = BufStart;
    return total;
}

int ReadFileHead(const std::string& fileName, uint8_t* head, int n)
{
    const int fd = OpenRegularForReading(fileName);
    if (fd < 0)
        return -1;
    // With n at 0 head is not touched and may be null.
    const long long got = n > 0 ? ReadFully(fd, head, static_cast<size_t>(n)) : 0;
    // Taken before the close, which may overwrite errno.
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    if (error) {
        errno = error;
        return -2;
    }
    return static_cast<int>(got);
}

bool FileBeginsWithStartCode(const std::string& fileName, uint8_t code, int minSize)
{
    uint8_t head[16] = {};
    // At least 4, since IsStartCodeAt looks at four bytes, and at most the size of head; a minSize
    // of 12 stays 12. A shorter file or an error code differs from want and gives false.
    const int want = std::max(4, std::min(minSize, static_cast<int>(sizeof head)));
    return ReadFileHead(fileName, head, want) == want && IsStartCodeAt(head, code);
}

} // namespace fw

