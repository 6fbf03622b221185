// Which framewright-cli commands load the decoder module: only those that decode a picture. The
// module brings libavcodec and many libraries with it, which reading an index or cutting never
// needs. The dynamic loader's own trace says what a whole process loaded.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace fwtest;

namespace {

struct TLoaded {
    int Status = -1;
    bool Module = false;
    bool Libavcodec = false;
};

TLoaded RunTraced(const std::string& args, const TTempDir& dir)
{
    const std::string trace = dir.Path("ld-trace");
    TLoaded r;
    Run("LD_DEBUG=files LD_DEBUG_OUTPUT=" + Quote(trace) + " " + Quote(CliPath()) + " " + args +
            " >/dev/null 2>&1",
        &r.Status);
    // The loader writes its trace to trace.PID.
    for (const auto& e : std::filesystem::directory_iterator(dir.Root())) {
        if (e.path().filename().string().rfind("ld-trace.", 0) != 0)
            continue;
        const Bytes bytes = ReadFile(e.path().string());
        const std::string text(bytes.begin(), bytes.end());
        r.Module = r.Module || text.find("libmpeg2lib.so") != std::string::npos;
        r.Libavcodec = r.Libavcodec || text.find("libavcodec.so") != std::string::npos;
        std::filesystem::remove(e.path());
    }
    return r;
}

} // namespace

TEST(CliDecoderLoad, OnlyCommandsThatDecodeAPictureLoadTheDecoder)
{
    TTempDir dir;
    const std::string video = dir.Path("clip.m2v");
    std::filesystem::copy_file(MakeFixture("cli-load.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 "
                                                           "-c:v mpeg2video -g 12 -bf 2 -f mpeg2video"),
                               video);
    const std::string v = Quote(video);
    const struct {
        std::string Args;
        bool Decodes;
    } cases[] = {
        {"index " + v, false},    // builds the index
        {"index " + v, false},    // reuses it
        {"frames " + v, false},
        {"info " + v, false},
        {"sanity " + v, false},
        {"cut --trim -y -o " + Quote(dir.Path("cut.m2v")) + " " + v + " 12-23", false},
        // A frame-exact cut encodes the pictures at its marks again with the module's codec.
        {"cut --scenes --exact -y -o " + Quote(dir.Path("exact.m2v")) + " " + v + " 5-30", true},
        {"chapters " + v + " --auto 1", false},
        {"grab " + v + " 5 -y -o " + Quote(dir.Path("f.jpg")), true},
        {"black " + v, true},
        {"chapters " + v + " --auto 1 --pictures -o " + Quote(dir.Path("chapters.txt")), true},
    };
    for (const auto& c : cases) {
        const TLoaded r = RunTraced(c.Args, dir);
        EXPECT_NE(r.Status, -1) << c.Args;
        EXPECT_EQ(r.Module, c.Decodes) << c.Args;
        EXPECT_EQ(r.Libavcodec, c.Decodes) << c.Args;
    }
    // The picture commands did their work with the module they loaded.
    EXPECT_TRUE(std::filesystem::exists(dir.Path("f.jpg")));
}
