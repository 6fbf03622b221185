#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/TemporaryFile.h"
#include "stream/FileBuffer.h"

using namespace fw;
using fwtest::Bytes;

namespace {

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

} // namespace

TEST(FileBuffer, EofFollowsTheLastByteAcrossBufferBoundaries)
{
    fwtest::TTempDir dir;
    for (size_t size : {size_t(0), size_t(1), size_t(5119), size_t(5120), size_t(5121), size_t(10240)}) {
        const std::string name = dir.Path("f" + std::to_string(size));
        const Bytes data = Pattern(size);
        fwtest::WriteFile(name, data);
        TFileBuffer f(name, TFileMode::Read);
        ASSERT_EQ(f.Mode(), TFileMode::Read);
        EXPECT_EQ(f.FileSize(), static_cast<int64_t>(size));
        EXPECT_EQ(f.Eof(), size == 0) << size;
        for (size_t i = 0; i < size; ++i) {
            uint8_t b = 0;
            ASSERT_TRUE(f.ReadByte(b)) << size << " at " << i;
            ASSERT_EQ(b, data[i]);
            // Eof comes with the last byte, not one read later.
            ASSERT_EQ(f.Eof(), i + 1 == size) << size << " at " << i;
        }
        uint8_t b;
        EXPECT_FALSE(f.ReadByte(b));
        EXPECT_EQ(f.Position(), static_cast<int64_t>(size));
    }
}

TEST(FileBuffer, SeeksInsideAndOutsideTheWindow)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("f");
    const Bytes data = Pattern(12000);
    fwtest::WriteFile(name, data);
    TFileBuffer f(name, TFileMode::Read);
    uint8_t b;
    ASSERT_TRUE(f.Seek(11999));
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_TRUE(f.Eof());
    // Back into the window after Eof: Eof clears, no file access needed.
    ASSERT_TRUE(f.Seek(11000));
    EXPECT_FALSE(f.Eof());
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, data[11000]);
    // Outside the window.
    ASSERT_TRUE(f.Seek(7));
    ASSERT_TRUE(f.ReadByte(b));
    EXPECT_EQ(b, data[7]);
    EXPECT_TRUE(f.SeekForward(5120 * 2));
    EXPECT_EQ(f.Position(), 8 + 10240);
    EXPECT_TRUE(f.SeekBack(10240));
    EXPECT_EQ(f.Position(), 8);
    // The file size itself is not a read position; nothing moves.
    EXPECT_FALSE(f.Seek(12000));
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_EQ(f.Position(), 8);

    TFileBuffer w(dir.Path("out"), TFileMode::Create);
    EXPECT_EQ(w.FileSize(), 0);
    EXPECT_TRUE(w.Seek(0));
    EXPECT_EQ(w.WriteBlock("abc", 3), 3);
    EXPECT_EQ(w.FileSize(), 3);
    EXPECT_TRUE(w.Seek(3));   // the append position is allowed in create mode
    EXPECT_FALSE(w.Seek(4));
    EXPECT_TRUE(w.Seek(1));
    EXPECT_EQ(w.WriteBlock("X", 1), 1);
    EXPECT_EQ(w.FileSize(), 3);
    w.Close();
    EXPECT_EQ(fwtest::ReadFile(dir.Path("out")), (Bytes{'a', 'X', 'c'}));
}

TEST(FileBuffer, BigEndianAndReversedReads)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("f");
    fwtest::WriteFile(name, Bytes{0x00, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0xB8});
    TFileBuffer f(name, TFileMode::Read);
    uint32_t v = 0;
    ASSERT_TRUE(f.ReadBytesReversed(&v, 4));
    EXPECT_EQ(v, 0x1B8u);
    uint8_t bytes[4];
    ASSERT_TRUE(f.ReadBytes(bytes, 4));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 0xB8);
    EXPECT_FALSE(f.ReadBytes(bytes, 1));
}

TEST(FileBuffer, BlockModeAndUnopenableFiles)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("f");
    const Bytes data = Pattern(20000);
    fwtest::WriteFile(name, data);
    TFileBuffer f(name, TFileMode::Read);
    uint8_t b;
    ASSERT_TRUE(f.Seek(100));
    EXPECT_EQ(f.ReadBlock(&b, 1), -1);   // not while the buffer exists
    f.FreeBuffer();
    EXPECT_FALSE(f.ReadByte(b));
    Bytes block(30000);
    EXPECT_EQ(f.ReadBlock(block.data(), 30000), 19900);
    EXPECT_TRUE(std::equal(data.begin() + 100, data.end(), block.begin()));
    EXPECT_EQ(f.WriteBlock(block.data(), 1), -1);   // read mode

    TFileBuffer missing(dir.Path("none"), TFileMode::Read);
    EXPECT_EQ(missing.Mode(), TFileMode::Closed);
    EXPECT_TRUE(missing.Eof());
    EXPECT_FALSE(missing.ReadByte(b));
    TFileBuffer folder(dir.Root().string(), TFileMode::Read);
    EXPECT_EQ(folder.Mode(), TFileMode::Closed);
    TFileBuffer noDir(dir.Path("no/such/dir/file"), TFileMode::Create);
    EXPECT_EQ(noDir.Mode(), TFileMode::Closed);
}

TEST(FileBuffer, PositionsBeyondFourGiB)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("sparse");
    const int64_t far = (int64_t(4) << 30) + 123456789;   // past 4 GiB
    {
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        const uint8_t marker[4] = {0, 0, 1, 0xB7};
        ASSERT_EQ(::pwrite(fd, marker, 4, far), 4);
        ::close(fd);
    }
    TFileBuffer f(name, TFileMode::Read);
    EXPECT_EQ(f.FileSize(), far + 4);
    ASSERT_TRUE(f.Seek(far - 2));
    EXPECT_EQ(f.Position(), far - 2);
    ASSERT_TRUE(f.ScanStartCode());
    EXPECT_EQ(f.Position(), far + 3);
    uint8_t v = 0;
    ASSERT_TRUE(f.ReadByte(v));
    EXPECT_EQ(v, 0xB7);
    EXPECT_TRUE(f.Eof());
}

// The fast start-code search must stop exactly where a byte-by-byte shift register would.
TEST(FileBuffer, ScanStartCodeMatchesAByteByByteScan)
{
    fwtest::TTempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // Dense in zeros and ones so prefixes straddle every buffer boundary sooner or later.
        Bytes data(5120 * 3 + static_cast<size_t>(rng() % 300));
        for (auto& b : data) {
            const uint32_t r = rng() % 10;
            b = r < 5 ? 0 : (r < 7 ? 1 : static_cast<uint8_t>(rng()));
        }
        // Prefixes placed right across the buffer boundaries.
        for (size_t edge : {size_t(5120), size_t(10240)}) {
            const size_t at = edge - 1 - static_cast<size_t>(round % 3);
            data[at] = 0;
            data[at + 1] = 0;
            data[at + 2] = 1;
        }
        const std::string name = dir.Path("r" + std::to_string(round));
        fwtest::WriteFile(name, data);

        std::vector<int64_t> expected;
        {
            uint32_t reg = 0xFFFFFFFF;
            for (size_t i = 0; i < data.size(); ++i) {
                reg = (reg << 8) | data[i];
                if ((reg & 0xFFFFFF) == 1) {
                    expected.push_back(static_cast<int64_t>(i + 1));
                    reg = 0xFFFFFFFF;   // the next scan starts afresh after the value byte
                    if (i + 1 < data.size())
                        ++i;            // the value byte is read by the caller
                }
            }
        }
        TFileBuffer f(name, TFileMode::Read);
        std::vector<int64_t> got;
        while (f.ScanStartCode()) {
            got.push_back(f.Position());
            uint8_t value;
            if (!f.ReadByte(value))
                break;
        }
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_TRUE(f.Eof());
    }
}

TEST(FileBuffer, FileHeadAndStartCodeTests)
{
    fwtest::TTempDir dir;
    fwtest::WriteFile(dir.Path("ps"), Bytes{0, 0, 1, 0xBA, 0x44});
    fwtest::WriteFile(dir.Path("short"), Bytes{0, 0, 1});
    uint8_t head[8] = {};
    EXPECT_EQ(ReadFileHead(dir.Path("ps"), head, 8), 5);
    EXPECT_TRUE(IsStartCodeAt(head, 0xBA));
    EXPECT_EQ(ReadFileHead(dir.Path("ps"), nullptr, 0), 0);
    EXPECT_EQ(ReadFileHead(dir.Path("missing"), head, 4), -1);
    EXPECT_EQ(ReadFileHead(dir.Root().string(), head, 4), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(FileBeginsWithStartCode(dir.Path("ps"), 0xBA));
    EXPECT_TRUE(FileBeginsWithStartCode(dir.Path("ps"), 0xBA, 5));
    EXPECT_FALSE(FileBeginsWithStartCode(dir.Path("ps"), 0xBA, 6));
    EXPECT_FALSE(FileBeginsWithStartCode(dir.Path("ps"), 0xB3));
    EXPECT_FALSE(FileBeginsWithStartCode(dir.Path("short"), 0x01));
    EXPECT_FALSE(FileBeginsWithStartCode(dir.Path("missing"), 0xBA));
}

namespace {

// Names in the folder, without the folder.
std::vector<std::string> FolderEntries(const fwtest::TTempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Root()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// An output appears under its name only when complete; every way of abandoning it leaves the
// file that was there and no temporary file behind.
TEST(FileBuffer, CreatedFileAppearsOnlyOnCommit)
{
    enum class TEnd { Commit, Close, Discard, Destroy, FailedWrite };
    for (const TEnd end : {TEnd::Commit, TEnd::Close, TEnd::Discard, TEnd::Destroy, TEnd::FailedWrite}) {
        fwtest::TTempDir dir;
        const std::string name = dir.Path("out.m2v");
        const Bytes old{'o', 'l', 'd'};
        fwtest::WriteFile(name, old);
        ::chmod(name.c_str(), 0640);
        const Bytes data = Pattern(7000);
        {
            TFileBuffer f(name, TFileMode::Create);
            ASSERT_EQ(f.Mode(), TFileMode::Create);
            EXPECT_EQ(f.FileName(), name);
            if (end == TEnd::FailedWrite) {
                // A file size limit makes the system refuse the write, as a full disk would.
                struct rlimit saved {};
                ::getrlimit(RLIMIT_FSIZE, &saved);
                auto* previous = ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit small = saved;
                small.rlim_cur = 4096;
                ::setrlimit(RLIMIT_FSIZE, &small);
                EXPECT_EQ(f.WriteBlock(data.data(), 7000), -1);
                ::setrlimit(RLIMIT_FSIZE, &saved);
                ::signal(SIGXFSZ, previous);
                EXPECT_TRUE(f.IoFailed());
                EXPECT_EQ(f.IoErrorCode(), EFBIG);
                EXPECT_FALSE(f.Commit());
            } else {
                ASSERT_EQ(f.WriteBlock(data.data(), 7000), 7000);
                // Nothing shows under the final name while writing.
                EXPECT_EQ(fwtest::ReadFile(name), old);
                EXPECT_EQ(std::filesystem::file_size(f.TemporaryName()), 7000u);
            }
            switch (end) {
            case TEnd::Commit:
                EXPECT_TRUE(f.Commit());
                break;
            case TEnd::Close:
                f.Close();
                break;
            case TEnd::Discard:
                f.Discard();
                break;
            case TEnd::Destroy:
            case TEnd::FailedWrite:
                break;
            }
        }
        const bool published = end == TEnd::Commit || end == TEnd::Close;
        EXPECT_EQ(fwtest::ReadFile(name), published ? data : old) << static_cast<int>(end);
        // The file under the name keeps its permissions either way.
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"out.m2v"}) << static_cast<int>(end);
    }
}

// Create mode never writes through a link at the final name: the link is replaced and its target
// keeps its content. A folder under the final name is refused before anything is written.
TEST(FileBuffer, CreateReplacesALinkAndRefusesAFolder)
{
    fwtest::TTempDir dir;
    const std::string target = dir.Path("precious");
    fwtest::WriteFile(target, Bytes{'k', 'e', 'e', 'p'});
    const std::string link = dir.Path("movie.frx");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    TFileBuffer f(link, TFileMode::Create);
    ASSERT_EQ(f.Mode(), TFileMode::Create);
    const Bytes data = Pattern(10);
    ASSERT_EQ(f.WriteBlock(data.data(), 10), 10);
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(fwtest::ReadFile(target), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(fwtest::ReadFile(link), data);

    std::filesystem::create_directory(dir.Path("folder"));
    EXPECT_FALSE(f.Open(dir.Path("folder"), TFileMode::Create));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(f.Mode(), TFileMode::Closed);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"folder", "movie.frx", "precious"}));
}

// Read mode takes regular files only, and never waits on a FIFO.
TEST(FileBuffer, ReadRefusesWhatIsNotARegularFile)
{
    fwtest::TTempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string Name;
        int Errno;
    } cases[] = {{fifo, EINVAL}, {"/dev/zero", EINVAL}, {dir.Root().string(), EISDIR}, {dir.Path("missing"), ENOENT}};
    for (const auto& c : cases) {
        TFileBuffer f;
        EXPECT_FALSE(f.Open(c.Name, TFileMode::Read)) << c.Name;
        EXPECT_EQ(errno, c.Errno) << c.Name;
        EXPECT_TRUE(f.Eof());
        uint8_t head[4];
        EXPECT_EQ(ReadFileHead(c.Name, head, 4), -1) << c.Name;
    }
}

// A failed read ends the reading but is told apart from the end of the file. The process's own
// memory file fails with EIO at address 0, where nothing is mapped.
TEST(FileBuffer, ReadErrorIsNotTheEndOfTheFile)
{
    TFileBuffer f;
    if (!f.Open("/proc/self/mem", TFileMode::Read))
        GTEST_SKIP() << "no /proc/self/mem";
    uint8_t b;
    EXPECT_FALSE(f.ReadByte(b));
    EXPECT_TRUE(f.Eof());
    EXPECT_TRUE(f.IoFailed());
    EXPECT_EQ(f.IoErrorCode(), EIO);

    fwtest::TTempDir dir;
    fwtest::WriteFile(dir.Path("f"), Pattern(3));
    ASSERT_TRUE(f.Open(dir.Path("f"), TFileMode::Read));
    EXPECT_FALSE(f.IoFailed());
}

// A program ended by a signal while writing leaves neither the output nor its temporary file,
// and the file that was there keeps its content.
TEST(FileBuffer, SignalLeavesNoTemporaryFile)
{
    fwtest::TTempDir dir;
    const std::string name = dir.Path("cut.m2v");
    fwtest::WriteFile(name, Bytes{'o', 'l', 'd'});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveTemporariesOnSignals();
        TFileBuffer f(name, TFileMode::Create);
        const Bytes data = Pattern(5000);
        if (f.WriteBlock(data.data(), 5000) != 5000)
            ::_exit(3);
        ::raise(SIGTERM);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"cut.m2v"});
    EXPECT_EQ(fwtest::ReadFile(name), (Bytes{'o', 'l', 'd'}));
}

namespace {

// The reading as the parsers see it, over the bytes in memory: a 5120-byte window filled from the
// window's start, moved by seeks outside it, Eof with the last byte.
class TWindowModel {
public:
    explicit TWindowModel(const Bytes& data) : Data(data) { Fill(); }
    bool ReadByte(uint8_t& b)
    {
        if (Pos >= Count)
            return false;
        b = Data[static_cast<size_t>(Start + Pos++)];
        if (Pos >= Count) {
            if (Last)
                EofFlag = true;
            else
                Fill();
        }
        return true;
    }
    bool Seek(int64_t pos)
    {
        if (pos >= Start && pos < Start + Count) {
            Pos = pos - Start;
            EofFlag = false;
            return true;
        }
        if (pos < 0 || pos >= static_cast<int64_t>(Data.size()))
            return false;
        Start = pos;
        Count = 0;
        Last = false;
        EofFlag = false;
        Fill();
        return true;
    }
    bool ScanStartCode()
    {
        int zeros = 0;
        uint8_t b;
        while (ReadByte(b)) {
            if (b == 1 && zeros >= 2)
                return true;
            zeros = b == 0 ? std::min(zeros + 1, 2) : 0;
        }
        return false;
    }
    int64_t Position() const { return Start + Pos; }
    bool Eof() const { return EofFlag; }

private:
    void Fill()
    {
        Start += Count;
        Pos = 0;
        Count = std::min<int64_t>(TFileBuffer::BufferSize, static_cast<int64_t>(Data.size()) - Start);
        Last = Count < TFileBuffer::BufferSize;
        EofFlag = Count <= 0;
    }
    const Bytes& Data;
    int64_t Start = 0, Count = 0, Pos = 0;
    bool Last = false, EofFlag = false;
};

struct TReadAheadLimit {
    explicit TReadAheadLimit(int64_t bytes) { TFileBuffer::LimitReadAhead(bytes); }
    ~TReadAheadLimit() { TFileBuffer::LimitReadAhead(0); }
};

} // namespace

// Whatever the read-ahead block, reads, seeks and start-code scans give what reading the file one
// window at a time gives: the same bytes, positions, results and Eof, across block ends.
TEST(FileBuffer, ReadAheadIsInvisibleToTheReader)
{
    fwtest::TTempDir dir;
    std::mt19937 rng(11);
    // Past two full read-ahead blocks, with prefixes dense enough to fall across block ends.
    Bytes data(TFileBuffer::ReadAheadMax * 2 + 12345);
    for (auto& b : data) {
        const uint32_t r = rng() % 16;
        b = r < 6 ? 0 : (r < 8 ? 1 : static_cast<uint8_t>(rng()));
    }
    const std::string name = dir.Path("dense");
    fwtest::WriteFile(name, data);
    const int64_t size = static_cast<int64_t>(data.size());
    for (int64_t limit : {int64_t(0), int64_t(TFileBuffer::BufferSize), int64_t(5121), int64_t(5122),
                          int64_t(7919), int64_t(65539)}) {
        TReadAheadLimit use(limit);
        for (int round = 0; round < 4; ++round) {
            TFileBuffer f(name, TFileMode::Read);
            TWindowModel m(data);
            std::mt19937 ops(static_cast<uint32_t>(round * 31 + limit));
            for (int step = 0; step < 40000 && !m.Eof(); ++step) {
                const uint32_t op = ops() % 100;
                bool got = false, want = false;
                if (op < 40) {
                    got = f.ScanStartCode();
                    want = m.ScanStartCode();
                } else if (op < 75) {
                    uint8_t a = 0, b = 0;
                    got = f.ReadByte(a);
                    want = m.ReadByte(b);
                    ASSERT_EQ(a, b);
                } else if (op < 90) {
                    // Short hops forward and back, as the parsers skip fields or return to a code.
                    const int64_t to = m.Position() + static_cast<int64_t>(ops() % 12000) - 2000;
                    got = f.Seek(to);
                    want = m.Seek(to);
                } else if (op < 97) {
                    const int64_t to = static_cast<int64_t>(ops() % static_cast<uint32_t>(size + 2));
                    got = f.Seek(to);
                    want = m.Seek(to);
                } else {
                    // Far ahead, near the end of the file or of a block.
                    const int64_t to = size - 1 - static_cast<int64_t>(ops() % 6000);
                    got = f.Seek(to);
                    want = m.Seek(to);
                }
                ASSERT_EQ(got, want) << "limit " << limit << " round " << round << " step " << step << " op " << op;
                ASSERT_EQ(f.Position(), m.Position()) << "limit " << limit << " step " << step << " op " << op;
                ASSERT_EQ(f.Eof(), m.Eof()) << "limit " << limit << " step " << step << " op " << op;
            }
        }
        // A plain scan through the whole file, as the index build does.
        TFileBuffer f(name, TFileMode::Read);
        TWindowModel m(data);
        int64_t codes = 0;
        while (true) {
            const bool got = f.ScanStartCode();
            ASSERT_EQ(got, m.ScanStartCode()) << "limit " << limit;
            ASSERT_EQ(f.Position(), m.Position()) << "limit " << limit;
            if (!got)
                break;
            ++codes;
        }
        EXPECT_TRUE(f.Eof());
        EXPECT_GT(codes, 1000);
        EXPECT_FALSE(f.IoFailed());
    }
}

// Every way the start-code search can run finds what a byte-by-byte search finds, wherever the
// range starts and ends against the 64-byte steps of the fast ones.
TEST(FileBuffer, EveryPrefixSearchFindsTheFirstPrefix)
{
    std::mt19937 rng(3);
    Bytes data(4096 + TFileBuffer::BlockSlack);
    for (int round = 0; round < 300; ++round) {
        const uint32_t density = 2 + rng() % 30;
        for (auto& b : data) {
            const uint32_t r = rng() % density;
            b = r == 0 ? 0 : (r == 1 ? 1 : static_cast<uint8_t>(rng() | 2));
        }
        // Runs of zeros, as stuffing puts them, now and then.
        if (round % 3 == 0)
            std::fill_n(data.begin() + rng() % 3000, rng() % 1000, 0);
        for (int range = 0; range < 20; ++range) {
            const size_t from = rng() % 200;
            const size_t to = std::min<size_t>(4096, from + rng() % 4000);
            const uint8_t* begin = data.data() + from;
            const uint8_t* end = data.data() + to;
            const uint8_t* want = nullptr;
            for (const uint8_t* q = begin; q + 3 <= end && !want; ++q)
                want = q[0] == 0 && q[1] == 0 && q[2] == 1 ? q : nullptr;
            for (TPrefixSearch way : {TPrefixSearch::Fastest, TPrefixSearch::Bytes, TPrefixSearch::Sse2,
                                      TPrefixSearch::Avx2}) {
                ASSERT_EQ(FindStartCodePrefix(begin, end, way), want)
                    << "way " << static_cast<int>(way) << " round " << round << " [" << from << ", " << to << ")";
            }
        }
    }
}
