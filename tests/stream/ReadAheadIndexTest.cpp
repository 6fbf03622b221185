// The frame index does not depend on how the file buffer reads ahead: the index built with large
// read-ahead blocks is byte for byte the one built reading a 5120-byte window at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "StreamBuilder.h"
#include "TestSupport.h"
#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

using namespace fw;
using fwtest::Bytes;
using fwtest::TStreamBuilder;

namespace {

struct TBuilt {
    Bytes IndexFile;
    THeaderList Headers;
    TFrameList Frames;
    bool Reused = false;
};

// Indexes video with the read-ahead capped at limit (0: the default), from scratch unless reuse.
TBuilt Build(const std::string& video, const std::string& index, int64_t limit, bool reuse = false)
{
    TFileBuffer::LimitReadAhead(limit);
    if (!reuse)
        std::filesystem::remove(index);
    TBuilt r;
    TVideoStreamFlags flags;
    TMpeg2Header parser(&flags);
    EXPECT_TRUE(parser.Open(video));
    TSequenceHeader seq;
    TFrameHeader pic;
    TGOPHeader gop;
    parser.ReadFirstHeaders(seq, pic, gop);
    parser.BuildIndexLists(r.Headers, r.Frames);
    r.Reused = parser.IndexReused();
    TFileBuffer::LimitReadAhead(0);
    r.IndexFile = fwtest::ReadFile(index);
    return r;
}

// Sequences with loaded matrices (skipped, not scanned), GOPs of pictures and slices of every
// length from 1 to 300 bytes, zero stuffing before some start codes: start codes at every offset
// of the windows and of the read-ahead blocks.
Bytes DenseStream(size_t atLeast)
{
    std::mt19937 rng(5);
    TStreamBuilder b;
    fwtest::TSeqParams seq;
    seq.LoadIntra = true;
    seq.LoadNonIntra = true;
    while (b.Size() < atLeast) {
        b.Sequence(seq).SequenceExtension();
        b.Gop(true);
        for (int t = 0; t < 12; ++t) {
            b.Picture(t, t == 0 ? 1 : (t % 3 == 0 ? 2 : 3));
            for (int s = static_cast<int>(rng() % 40); s > 0; --s) {
                if (rng() % 4 == 0)
                    b.Raw({0, 0, 0});
                b.Slice(1 + static_cast<int>(rng() % 300));
            }
        }
    }
    b.End();
    return b.S;
}

} // namespace

TEST(ReadAheadIndex, IndexIsTheSameWhateverTheReadAhead)
{
    fwtest::TTempDir dir;
    const std::string dense = dir.Path("dense.m2v");
    // Past two full read-ahead blocks.
    fwtest::WriteFile(dense, DenseStream(static_cast<size_t>(TFileBuffer::ReadAheadMax * 2 + 4321)));
    // A stream from a real encoder at DVD rate, with its own quantiser matrices in every sequence
    // header, and an interlaced one.
    const std::string encoded = dir.Path("encoded.m2v");
    std::filesystem::copy_file(
        fwtest::MakeFixture("readahead-8M.m2v",
                            "-f lavfi -i testsrc2=size=720x576:rate=25 -t 3 -c:v mpeg2video -g 12 -bf 2 -b:v 8M "
                            "-minrate 8M -maxrate 8M -bufsize 1835k -intra_matrix "
                            "8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,"
                            "29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,"
                            "27,29,35,38,46,56,69,83 -f mpeg2video"),
        encoded);
    const std::string interlaced = dir.Path("interlaced.m2v");
    std::filesystem::copy_file(
        fwtest::MakeFixture("readahead-interlaced.m2v",
                            "-f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 "
                            "-flags +ildct+ilme -top 1 -b:v 6M -f mpeg2video"),
        interlaced);

    for (const std::string& video : {dense, encoded, interlaced}) {
        const std::string index = video.substr(0, video.size() - 4) + ".frx";
        // One window per read: the reading the parsers were written against.
        const TBuilt reference = Build(video, index, TFileBuffer::BufferSize);
        ASSERT_FALSE(reference.Reused);
        ASSERT_GT(reference.Headers.size(), 50u) << video;
        ASSERT_FALSE(reference.IndexFile.empty()) << video;
        std::vector<int64_t> limits = {0, 7919, 65539, 300007};
        for (int64_t shift = 1; shift <= 16; ++shift)
            limits.push_back(TFileBuffer::BufferSize + shift);   // block ends at every offset near a window's start
        for (int64_t limit : limits) {
            const TBuilt built = Build(video, index, limit);
            EXPECT_FALSE(built.Reused);
            ASSERT_EQ(built.IndexFile, reference.IndexFile) << video << " read ahead " << limit;
            EXPECT_EQ(built.Headers, reference.Headers) << video << " read ahead " << limit;
            EXPECT_EQ(built.Frames, reference.Frames) << video << " read ahead " << limit;
        }
        // And the index is taken again, whatever reads it.
        const TBuilt again = Build(video, index, 0, true);
        EXPECT_TRUE(again.Reused) << video;
        EXPECT_EQ(again.Headers, reference.Headers) << video;
    }
}
