#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DvdVolumes.h"
#include "TestSupport.h"

using namespace fwtest;

namespace {

TEST(DvdCli, PrintsEventsRegistersAndUserOperations)
{
    int status = -1;
    const std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press activate --registers 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    for (const char* expected : {"  domain first-play", "  domain vmg-menu", "  press activate", "  title 1 chapters 3",
                                 "  chapter 3", "GPRM-2 set to 0x0007   (7)", "end: waiting for input",
                                 "GPRM 4 GPRM4: 0x000a   (10)", "SPRM 4 Current Title Number: 1", "UOP mask: 0x00000000"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;

    const std::string json = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press down,activate --until still-on --json", &status);
    EXPECT_EQ(status, 0) << json;
    EXPECT_NE(json.find("\"end\":\"until\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"line\":\"title 2 chapters 1 length 0:00:03;00\""), std::string::npos) << json;
}

TEST(DvdCli, BadInputEndsWithAMessage)
{
    int status = 0;
    std::string out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --press jump 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("unknown press \"jump\""), std::string::npos) << out;
    out = fwtest::Run(CliPath() + " dvd " + Quote(MenuVolume()) + " --until chapters:2 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("unknown event \"chapters:2\""), std::string::npos) << out;
    TTempDir dir;
    out = fwtest::Run(CliPath() + " dvd " + Quote(dir.Path("nothing")) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("No DVD volume"), std::string::npos) << out;

    // A title VOB missing: the run stops there with the reason, and the status says so.
    CopyVolume(MenuVolume(), dir.Path("vol"));
    std::filesystem::remove(dir.Path("vol") + "/VIDEO_TS/VTS_01_1.VOB");
    out = fwtest::Run(CliPath() + " dvd " + Quote(dir.Path("vol")) + " --press activate 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("framewright-cli: VTS_01_1.VOB cannot be opened"), std::string::npos) << out;
    EXPECT_NE(out.find("end: stopped"), std::string::npos) << out;
}

TEST(DvdCli, DamagedIfosEndWithOneLineAndStatusOne)
{
    const std::string good = MenuVolume();
    TTempDir dir;
    const std::string volume = dir.Path("vol");
    CopyVolume(good, volume);
    for (const TDamagedIfo& d : DamagedIfos(good)) {
        SCOPED_TRACE(d.Name);
        WriteDamage(volume, d);
        int status = -1;
        const std::string err = fwtest::Run(CliPath() + " dvd " + Quote(volume) + " --press activate,next,menu,activate 2>&1 >/dev/null", &status);
        ASSERT_TRUE(status == 0 || status == 1) << status << "\n" << err;
        if (status == 1) {
            EXPECT_EQ(err.rfind("framewright-cli: ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
        RestoreIfos(volume, good);
    }
}

TEST(DvdCli, AnImageWithACutIfoPlaysFromItsBackupOrEndsWithAMessage)
{
    // VIDEO_TS.IFO cut inside its title table made the reader fault; in an ISO image as in a
    // folder, the backup is then read on its own, and with both cut the run ends with a message.
    const std::string good = MenuVolume();
    TTempDir dir;
    for (const uintmax_t size : {2560u, 3072u, 3584u}) {
        for (const bool backupToo : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (backupToo ? " with its backup" : " alone"));
            const std::string volume = dir.Path("vol-" + std::to_string(size) + (backupToo ? "-both" : ""));
            CopyVolume(good, volume);
            std::filesystem::resize_file(volume + "/VIDEO_TS/VIDEO_TS.IFO", size);
            if (backupToo)
                std::filesystem::resize_file(volume + "/VIDEO_TS/VIDEO_TS.BUP", size);
            const std::string iso = volume + ".iso";
            int status = -1;
            const std::string made = fwtest::Run("genisoimage -quiet -dvd-video -o " + Quote(iso) + " " + Quote(volume) + " 2>&1", &status);
            ASSERT_EQ(status, 0) << made;
            const std::string out = fwtest::Run(CliPath() + " dvd " + Quote(iso) + " --press activate 2>&1", &status);
            if (backupToo) {
                EXPECT_EQ(status, 1) << out;
                EXPECT_NE(out.find("framewright-cli: VIDEO_TS.IFO of " + iso + " is damaged"), std::string::npos) << out;
            } else {
                EXPECT_EQ(status, 0) << out;
                EXPECT_NE(out.find("  title 1 chapters 3"), std::string::npos) << out;
            }
        }
    }
}

} // namespace
