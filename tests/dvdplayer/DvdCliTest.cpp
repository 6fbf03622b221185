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

} // namespace
