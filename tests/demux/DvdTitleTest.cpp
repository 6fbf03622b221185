// The DeMux library on VOB files as dvdauthor writes them: every VOBU begins with a NAV pack whose
// PCI and DSI packets carry the pack's own sector number. From sector 0x1B900 on (about 231 MB
// into a title) that number reads 00 01 B9 xx, which after the sub-stream byte 00 looks like a
// program end code. A title also spans several VOB files, split at sector boundaries.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "TestSupport.h"
#include "demux/DeMux.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

constexpr size_t Sector = 2048;

// A short PAL title (MPEG-2 video, AC-3 audio) authored by dvdauthor; its first VOB, cached.
std::string AuthoredVob()
{
    const fs::path target = fs::path(FixtureDir()) / "dvdauthor-title.vob";
    if (fs::exists(target))
        return target.string();
    const std::string mpg =
        MakeFixture("dvdauthor-source.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                                            "sine=frequency=440:sample_rate=48000 -t 4 -target pal-dvd");
    TTempDir dir;
    int status = 0;
    const std::string log = fwtest::Run("cd " + Quote(dir.Root().string()) + " && VIDEO_FORMAT=PAL dvdauthor -o dvd -t " +
                                    Quote(mpg) + " 2>&1",
                                &status);
    if (status != 0)
        throw std::runtime_error("dvdauthor failed: " + log);
    const fs::path partial = target.string() + ".partial-" + std::to_string(getpid());
    fs::copy_file(dir.Path("dvd/VIDEO_TS/VTS_01_1.VOB"), partial);
    fs::rename(partial, target);
    return target.string();
}

bool IsNavPack(const Bytes& vob, size_t at)
{
    // Pack header (14 bytes), system header (24), then the PCI packet of private stream 2.
    static const uint8_t pci[] = {0x00, 0x00, 0x01, 0xBF};
    return at + Sector <= vob.size() && vob[at + 3] == 0xBA && vob[at + 17] == 0xBB &&
           std::equal(pci, pci + 4, vob.begin() + static_cast<long>(at) + 0x26) && vob[at + 0x2C] == 0x00;
}

void PutBe32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The title as it would stand 0x1B900 sectors further on: every NAV pack's sector number (in the
// PCI and in the DSI packet) rewritten. Returns the number of NAV packs.
int MoveNavPacksToSector0x1B900(Bytes& vob)
{
    int navPacks = 0;
    for (size_t at = 0; at < vob.size(); at += Sector) {
        if (!IsNavPack(vob, at))
            continue;
        const uint32_t lbn = 0x1B900u + static_cast<uint32_t>(at / Sector);
        PutBe32(vob, at + 0x2D, lbn);  // pci_gi.nv_pck_lbn
        PutBe32(vob, at + 0x40B, lbn); // dsi_gi.nv_pck_lbn
        ++navPacks;
    }
    return navPacks;
}

struct TOutputs {
    int32_t Result = 0;
    Bytes Video;
    Bytes Audio;
};

TOutputs Demux(const TTempDir& dir, const std::string& input, const std::string& name)
{
    TOutputs o;
    const std::string base = dir.Path(name);
    o.Result = DeMultiplexEx(input.c_str(), base.c_str(), nullptr, nullptr);
    if (fs::exists(base + ".m2v"))
        o.Video = ReadFile(base + ".m2v");
    if (fs::exists(base + ".ac3"))
        o.Audio = ReadFile(base + ".ac3");
    return o;
}

TEST(DvdTitle, NavPacksWhoseSectorNumberLooksLikeAnEndCode)
{
    TTempDir dir;
    Bytes vob = ReadFile(AuthoredVob());
    ASSERT_EQ(vob.size() % Sector, 0u);
    ASSERT_GE(MoveNavPacksToSector0x1B900(vob), 4);
    const std::string moved = dir.Path("VTS_01_1.VOB");
    WriteFile(moved, vob);

    // ffmpeg's stream copy is the reference for the elementary streams.
    int status = 0;
    const std::string err = fwtest::Run("ffmpeg -nostdin -y -v error -i " + Quote(moved) + " -map 0:v -c copy -f mpeg2video " +
                                    Quote(dir.Path("ref.m2v")) + " -map 0:a -c copy -f ac3 " +
                                    Quote(dir.Path("ref.ac3")) + " 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << err;

    const TOutputs o = Demux(dir, moved, "movie");
    EXPECT_EQ(o.Result, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO);
    EXPECT_TRUE(o.Video == ReadFile(dir.Path("ref.m2v"))) << o.Video.size() << " video bytes";
    EXPECT_TRUE(o.Audio == ReadFile(dir.Path("ref.ac3"))) << o.Audio.size() << " audio bytes";
    EXPECT_EQ(StreamFound(0xBF, -1), 1);
}

TEST(DvdTitle, TitleOverTwoVobFiles)
{
    TTempDir dir;
    Bytes vob = ReadFile(AuthoredVob());
    MoveNavPacksToSector0x1B900(vob);
    WriteFile(dir.Path("whole.vob"), vob);
    const TOutputs whole = Demux(dir, dir.Path("whole.vob"), "whole");
    ASSERT_EQ(whole.Result, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO);

    // Split at a sector in the middle of a VOBU, as a title is split where a file reaches its size.
    size_t split = (vob.size() / Sector / 2) * Sector;
    while (IsNavPack(vob, split))
        split += Sector;
    fs::create_directory(dir.Path("VIDEO_TS"));
    fs::create_directory(dir.Path("out"));
    WriteFile(dir.Path("VIDEO_TS/VTS_01_2.VOB"), Bytes(vob.begin() + static_cast<long>(split), vob.end()));
    WriteFile(dir.Path("VIDEO_TS/VTS_01_1.VOB"), Bytes(vob.begin(), vob.begin() + static_cast<long>(split)));

    int status = -1;
    const std::string out = fwtest::Run(Quote(CliPath()) + " demux --to " + Quote(dir.Path("out")) + " " +
                                    Quote(dir.Path("VIDEO_TS/VTS_01_2.VOB")) + " " +
                                    Quote(dir.Path("VIDEO_TS/VTS_01_1.VOB")) + " 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("2 of 2 files demultiplexed."), std::string::npos) << out;

    // The two halves give the title's streams, cut where the files were cut.
    Bytes video = ReadFile(dir.Path("out/VTS_01_1.m2v")), audio = ReadFile(dir.Path("out/VTS_01_1.ac3"));
    const Bytes video2 = ReadFile(dir.Path("out/VTS_01_2.m2v")), audio2 = ReadFile(dir.Path("out/VTS_01_2.ac3"));
    EXPECT_GT(video2.size(), 10000u);
    video.insert(video.end(), video2.begin(), video2.end());
    audio.insert(audio.end(), audio2.begin(), audio2.end());
    EXPECT_TRUE(video == whole.Video);
    EXPECT_TRUE(audio == whole.Audio);
}

} // namespace
