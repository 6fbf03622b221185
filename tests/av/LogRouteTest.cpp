// libav's warnings on a damaged stream reach the sink RouteLog sets, one line each with libav's
// prefix, and never the terminal; with no sink they are dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "av/LogRoute.h"
#include "av/VideoStreamDecoder.h"

namespace {

std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

void Collect(const char* line)
{
    Lines().push_back(line);
}

// Decodes a stream whose pictures are damaged after their headers.
void DecodeDamaged()
{
    fwtest::Bytes bytes = fwtest::ReadFile(fwtest::MakeFixture(
        "av-log-damage.m2v", "-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 6 -c:v mpeg2video -g 3 -f mpeg2video"));
    for (size_t i = bytes.size() / 3; i < bytes.size() / 2; i += 7)
        bytes[i] ^= 0xA5;
    bytes.resize(bytes.size() + fw::av::TVideoStreamDecoder::InputPadding, 0);
    fw::av::TVideoStreamDecoder d(720, 576);
    std::vector<fw::av::TStreamPicture> pictures;
    d.Decode(bytes.data(), int(bytes.size() - fw::av::TVideoStreamDecoder::InputPadding), -1, pictures);
    d.Drain(pictures);
}

TEST(LogRoute, WarningsGoToTheSinkOneLineEachAndNeverToTheTerminal)
{
    Lines().clear();
    fw::av::RouteLog(&Collect);
    testing::internal::CaptureStderr();
    DecodeDamaged();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(Lines().empty());
    for (const std::string& line : Lines()) {
        EXPECT_EQ(line.rfind("[mpeg2video @ ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }

    const size_t before = Lines().size();
    fw::av::RouteLog(nullptr);
    testing::internal::CaptureStderr();
    DecodeDamaged();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Lines().size(), before);
}

} // namespace
