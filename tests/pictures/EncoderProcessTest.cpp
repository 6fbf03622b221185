// Starting a program and waiting for it: arguments as given, its folder, its output lines, its exit
// status.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "pictures/EncoderProcess.h"

using namespace fw;

namespace {

TEST(ProcessRunner, ArgumentsFolderLinesAndStatus)
{
    fwtest::TTempDir dir;
    TProcessRunner runner;
    std::vector<std::string> lines;
    const auto collect = [&](const std::string& line) { lines.push_back(line); };
    // The first argument is what the program sees as its name, as the encoder gets its job path.
    EXPECT_EQ(runner.Run("/bin/sh", {"/tmp/job/Params.tpr", "-c", "pwd; echo \"$0\"; printf 'no newline'; exit 3"},
                         dir.Root().string(), collect),
              3);
    EXPECT_EQ(lines, (std::vector<std::string>{std::filesystem::canonical(dir.Root()).string(), "/tmp/job/Params.tpr",
                                               "no newline"}));
    EXPECT_EQ(runner.Run("/bin/sh", {"sh", "-c", "read x; exit 0"}, "", {}), 0);   // standard input is empty
    EXPECT_NE(runner.Run(dir.Path("missing"), {"x"}, "", {}), 0);
    EXPECT_NE(runner.Run("/bin/sh", {"sh", "-c", "kill -9 $$"}, "", {}), 0);
    EXPECT_EQ(EncoderArguments("/j/P.tpr", true), (std::vector<std::string>{"/j/P.tpr", "/j/P.tpr", "/encode", "/close"}));
    EXPECT_EQ(EncoderArguments("/j/P.tpr", false), (std::vector<std::string>{"/j/P.tpr", "/j/P.tpr"}));
    EXPECT_FALSE(EncoderPresent(dir.Path("missing")));
    EXPECT_FALSE(EncoderPresent(dir.Root().string()));
    EXPECT_TRUE(EncoderPresent("/bin/sh"));
}

} // namespace
