// The NAV packet reader on NAV packs built here: the PCI and DSI packets are found by the
// program-stream packet reader and must be as long as the DVD reader library reads them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dvdplayer/DvdVolume.h"

using namespace fw::dvd;

namespace {

using Block = std::vector<uint8_t>;

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A packet of stream id at p: start code, length, then the first byte of its payload.
uint8_t* PutPacket(uint8_t* p, uint8_t id, int length, uint8_t first)
{
    const uint8_t head[] = {0x00, 0x00, 0x01, id, uint8_t(length >> 8), uint8_t(length), first};
    std::memcpy(p, head, sizeof head);
    return p + 7;
}

// A NAV pack as DVD authoring tools write it: pack header, system header, the PCI packet of
// pciLength (980 on a disc) and the DSI packet (1018), which fill the block.
Block NavPack(int pciLength = 0x3D4, uint8_t dsiSubStream = 0x01)
{
    Block b(2048, 0x00);
    const uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    std::memcpy(b.data(), pack, sizeof pack);
    const uint8_t system[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF,
                              0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
    std::memcpy(b.data() + 14, system, sizeof system);
    uint8_t* pci = PutPacket(b.data() + 0x26, 0xBF, pciLength, 0x00);
    Put32(pci + 12, 45000); // vobu_s_ptm
    Put32(pci + 16, 90000); // vobu_e_ptm
    uint8_t* at = b.data() + 0x26 + 6 + pciLength;
    if (at < b.data() + 0x400) // a short PCI: padding up to the DSI
        PutPacket(at, 0xBE, int(b.data() + 0x400 - at) - 6, 0xFF);
    uint8_t* dsi = PutPacket(b.data() + 0x400, 0xBF, 0x3FA, dsiSubStream);
    Put32(dsi + 4, 1234); // nv_pck_lbn
    Put32(dsi + 8, 56);   // vobu_ea
    return b;
}

} // namespace

TEST(DvdNavPacket, PciAndDsiAreFoundByThePacketReader)
{
    struct TCase {
        const char* Name;
        Block Data;
        bool Nav;
    } cases[] = {
        {"a NAV pack", NavPack(), true},
        {"a PCI shorter than the library reads", NavPack(0x300), false},
        {"no DSI", NavPack(0x3D4, 0x05), false},
        {"no pack header at the start", [] {
             Block b = NavPack();
             b[3] = 0xB3;
             return b;
         }(), false},
        {"a video pack", [] {
             Block b(2048, 0x00);
             const uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
             std::memcpy(b.data(), pack, sizeof pack);
             PutPacket(b.data() + 14, 0xE0, 2048 - 20, 0x81);
             return b;
         }(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDvdNavPacket nav;
        ASSERT_EQ(TDvdVolume::ParseNavPacket(c.Data.data(), nav), c.Nav);
        if (!c.Nav)
            continue;
        EXPECT_EQ(nav.StartPtm, 45000u);
        EXPECT_EQ(nav.EndPtm, 90000u);
        EXPECT_EQ(nav.Sector, 1234u);
        EXPECT_EQ(nav.VobuEnd, 56u);
    }
}
