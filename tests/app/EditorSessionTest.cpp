// The editor session on generated streams: frame index table, project parameters, compliance bits
// and sanity findings, as an opening leaves them.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "app/EditorSession.h"
#include "core/Messages.h"

using namespace fw;
using namespace fwtest;

namespace {

// Common encoder settings of a DVD-style stream; each case adds size, rate, aspect and GOP.
const std::string Dvd = "-c:v mpeg2video -b:v 4M -maxrate 9M -bufsize 1835008 -sc_threshold 1000000000 -an "
                        "-f mpeg2video ";

// Joins the input half of the ffmpeg arguments. The rate stays text so that a fraction such as
// 30000/1001 reaches ffmpeg exactly. "-frames:v" stands after "-i", so it limits the encoded
// frames, and the trailing space lets a caller append its options directly.
std::string Source(const std::string& size, const std::string& rate, int frames)
{
    return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + " -frames:v " + std::to_string(frames) + " ";
}

// Keeps log texts and errors in one list, in the order they arrive. An error reported during
// opening therefore adds a line and breaks the line count that the audio test expects.
class TRecordingLog : public TLog {
public:
    void WriteLog(const std::string& text) override { Lines.push_back(text); }
    void ReportError(const std::string& text) override { Lines.push_back("error: " + text); }
    std::vector<std::string> Lines;
};

// One generated stream with the values its opening must give. The name serves as part of the
// fixture's file name, as the name of the opened file and as the test's suffix, so it has to be
// unique and made of letters and digits.
struct TStreamCase {
    const char* name;
    std::string args;
    // Compared whole, so a bit too many fails as much as a missing one. The film case expects 0x80
    // | 0x4 | 0x1, that is 0x85.
    uint32_t flags;
    // The short and long groups are counted within gops, not beside it: palopen has 4 groups of
    // which 1 is short, and pallong has 2 that are both long.
    int gops, shortGops, longGops;
    int64_t firstIFrame;
    // Rows 2, 3, 4, 6, 7, 10, 13, 17 of the grid.
    std::vector<std::string> rows;
    // Compared in order. The film case wants WarnUser16 ahead of WarnUser11, so the list follows
    // the order of the findings and is not sorted by key.
    std::vector<std::string> findings;   // root keys
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TStreamCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TStreamCase& c, std::ostream* os) { *os << c.name; }

class GeneratedStream : public testing::TestWithParam<TStreamCase> {};

} // namespace

TEST_P(GeneratedStream, TableParametersAndFindings)
{
    const TStreamCase& c = GetParam();
    TTempDir dir;
    // The fixture carries the "session-" prefix and the copy does not, because the Video row
    // checked further down shows the bare file name, for example "pal12.m2v".
    const std::string fixture = MakeFixture(std::string("session-") + c.name + ".m2v", c.args);
    const std::string video = dir.Path(std::string(c.name) + ".m2v");
    std::filesystem::copy_file(fixture, video);

    TEditorSession session;
    // An assertion, not an expectation: the code below indexes the frame list and the table, which
    // need an opened stream.
    ASSERT_TRUE(session.OpenFiles(video).Ok);
    ASSERT_TRUE(session.VideoOpen());

    EXPECT_EQ(WarningBits(session.WarningFlags()), c.flags) << std::hex << WarningBits(session.WarningFlags());
    EXPECT_EQ(session.GopCount(), c.gops);
    EXPECT_EQ(session.ShortGopCount(), c.shortGops);
    EXPECT_EQ(session.LongGopCount(), c.longGops);
    EXPECT_EQ(session.FirstIFrame(), c.firstIFrame);
    EXPECT_EQ(session.CheckForComplianceEnabled(), c.flags != 0 || c.firstIFrame != 0);

    // The table against the frame list: one row per frame, GOP lengths that add up.
    ASSERT_EQ(session.FrameIndexTable().RowCount(), static_cast<int64_t>(session.FrameList().size()));
    // Sums the group lengths to show that the groups cover the stream without gap or overlap. For
    // pal12 that is 4 groups of 12, which gives 48 frames.
    int64_t covered = 0;
    for (const TFrameIndexRow& r : session.FrameIndexTable().Rows) {
        EXPECT_EQ(r.FrameIndex, session.FrameList()[static_cast<size_t>(r.Frame)].HeaderIndex);
        if (r.FrameType == TFrameType::I || r.Frame == 0)
            covered += r.GOPLength;
        EXPECT_EQ(r.VOBUStart && r.FrameType != TFrameType::I, false);
    }
    EXPECT_EQ(covered, session.FrameCount());
    // LastIFrame is a frame number and is used directly as a row index, which holds because the
    // table has one row for each frame.
    EXPECT_EQ(session.FrameIndexTable().Rows[static_cast<size_t>(session.LastIFrame())].FrameType, TFrameType::I);

    // The values count from 0 and the grid rows from 1, so grid row 2 is v[1] and row 17 is v[16].
    const auto& v = session.ProjectParameterValues();
    const std::vector<std::string> rows = {v[1], v[2], v[3], v[5], v[6], v[9], v[12], v[16]};
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(v[0], std::string(c.name) + ".m2v");
    // The buffer size of 1835008 bits is 229376 bytes, which is 224 times 1024. The pal-dvd target
    // of ffmpeg sets the same size, so one constant serves all cases.
    EXPECT_EQ(v[7], "224 KB");
    EXPECT_EQ(v[8], "Main / Main");
    EXPECT_EQ(v[13], session.FrameIndexTable().Rows[0].FrameType == TFrameType::I ? "I" : "B");

    std::vector<std::string> keys;
    for (const auto& f : session.CheckForCompliance())
        keys.push_back(f.Root.Key);
    EXPECT_EQ(keys, c.findings);
    // The Sanity dialog's list is live only with findings in it.
    EXPECT_EQ(TEditorSession::ComplianceListEnabled(session.CheckForCompliance()), !c.findings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GeneratedStream,
    testing::Values(
        // ffmpeg's PAL DVD target, encoded interlaced with the top field first: compliant.
        TStreamCase{"paldvd",
                    Source("720x576", "25", 45) + "-target pal-dvd -aspect 4:3 -flags +ilme+ildct -top 1 -an -f mpeg2video",
                    0, 3, 0, 0, 0,
                    {"720x576", "4:3", "25", "0:00:01:19", "45 (0 ... 44)", "Interlaced", "15: IPPPPPPPPPPPPPP (3 GOPs)", "Yes"},
                    {}},
        TStreamCase{"pal12",
                    Source("720x576", "25", 48) + "-aspect 4:3 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " + Dvd, 0, 4, 0,
                    0, 0,
                    {"720x576", "4:3", "25", "0:00:01:22", "48 (0 ... 47)", "Interlaced", "12: IPPPPPPPPPPP (4 GOPs)", "Yes"},
                    {}},
        TStreamCase{"ntsc15",
                    Source("720x480", "30000/1001", 45) + "-aspect 16:9 -g 15 -bf 0 -flags +ilme+ildct+cgop -top 0 " + Dvd,
                    0, 3, 0, 0, 0,
                    {"720x480", "16:9", "29.97", "0:00:01:14", "45 (0 ... 44)", "Interlaced",
                     "15: IPPPPPPPPPPPPPP (3 GOPs)", "No"},
                    {}},
        // No GOP is below 12 frames at 29.97, but the first one is below the NTSC minimum of 13.
        TStreamCase{"ntsc12",
                    Source("720x480", "30000/1001", 36) + "-aspect 4:3 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 0 " + Dvd,
                    0x10, 3, 0, 0, 0,
                    {"720x480", "4:3", "29.97", "0:00:01:05", "36 (0 ... 35)", "Interlaced", "12: IPPPPPPPPPPP (3 GOPs)", "No"},
                    {"WarnUser15"}},
        // Open GOPs with B frames: a group takes the B frames before the next I frame; ffmpeg ends
        // the stream with a short group.
        TStreamCase{"palopen",
                    Source("720x576", "25", 36) + "-aspect 4:3 -g 12 -bf 2 -flags +ilme+ildct -top 1 " + Dvd, 0x10, 4, 1, 0,
                    0,
                    {"720x576", "4:3", "25", "0:00:01:10", "36 (0 ... 35)", "Interlaced", "12: IBBPBBPBBPBB (4 GOPs)", "Yes"},
                    {"WarnUser15"}},
        TStreamCase{"cif169",
                    Source("352x576", "25", 36) + "-aspect 16:9 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " + Dvd, 0x1, 3, 0,
                    0, 0,
                    {"352x576", "16:9", "25", "0:00:01:10", "36 (0 ... 35)", "Interlaced", "12: IPPPPPPPPPPP (3 GOPs)", "Yes"},
                    {"WarnUser11"}},
        TStreamCase{"square",
                    Source("720x576", "25", 36) + "-g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " + Dvd, 0x1, 3, 0, 0, 0,
                    {"720x576", "1:1", "25", "0:00:01:10", "36 (0 ... 35)", "Interlaced", "12: IPPPPPPPPPPP (3 GOPs)", "Yes"},
                    {"WarnUser11"}},
        // 23.976 progressive: frame rate and progressive findings, no GOP, field or size test.
        TStreamCase{"film", Source("352x240", "24000/1001", 30) + "-aspect 16:9 -g 10 -bf 0 -flags +cgop " + Dvd,
                    0x80 | 0x4 | 0x1, 3, 0, 0, 0,
                    {"352x240", "16:9", "23.976", "0!00!01!05", "30 (0 ... 29)", "Progressive", "10: IPPPPPPPPP (3 GOPs)",
                     "No"},
                    {"WarnUser16", "WarnUser11", "WarnUser13"}},
        TStreamCase{"pallong",
                    Source("720x576", "25", 40) + "-aspect 4:3 -g 20 -bf 0 -flags +ilme+ildct+cgop -top 0 " + Dvd,
                    0x8 | 0x20, 2, 0, 2, 0,
                    {"720x576", "4:3", "25", "0:00:01:14", "40 (0 ... 39)", "Interlaced",
                     "20: IPPPPPPPPPPPPPPPPPPP (2 GOPs)", "No"},
                    {"WarnUser14", "WarnUser17"}},
        TStreamCase{"palsize",
                    Source("480x576", "25", 24) + "-aspect 4:3 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " + Dvd, 0x40, 2, 0,
                    0, 0,
                    {"480x576", "4:3", "25", "0:00:00:23", "24 (0 ... 23)", "Interlaced", "12: IPPPPPPPPPPP (2 GOPs)", "Yes"},
                    {"WarnUser18"}}),
    [](const testing::TestParamInfo<TStreamCase>& info) { return std::string(info.param.name); });

TEST(EditorSession, OpenFirstGroupCutFromAStream)
{
    // Cutting an open-GOP stream at its second sequence header leaves a first GOP whose leading
    // B frames refer to a picture that is gone.
    const std::string source =
        MakeFixture("session-opencut-src.m2v",
                    Source("720x576", "25", 36) + "-aspect 4:3 -g 12 -bf 2 -flags +ilme+ildct -top 1 " + Dvd);
    const Bytes all = ReadFile(source);
    size_t second = 0;
    // Looks for the start code 00 00 01 B3 of a sequence header. The stream begins with one, so
    // the search starts behind it with seen at 1. The && chain raises seen after a full match of
    // the four bytes, and the bound i + 4 keeps the read of all[i + 3] inside the data.
    for (size_t i = 4, seen = 1; i + 4 < all.size(); ++i) {
        if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 1 && all[i + 3] == 0xB3 && ++seen == 2) {
            second = i;
            break;
        }
    }
    // Zero means that no second header was found. The cut would then copy the whole stream and
    // test nothing.
    ASSERT_GT(second, 0u);
    TTempDir dir;
    const std::string video = dir.Path("opencut.m2v");
    WriteFile(video, Bytes(all.begin() + static_cast<long>(second), all.end()));

    TEditorSession session;
    ASSERT_TRUE(session.OpenFiles(video).Ok);
    EXPECT_EQ(session.FirstIFrame(), 2);
    // The two leading frames make a group of their own, and both of its rows carry the length 2.
    EXPECT_EQ(session.FrameIndexTable().Rows[0].GOPLength, 2);
    EXPECT_EQ(session.FrameIndexTable().Rows[1].GOPLength, 2);
    EXPECT_FALSE(session.FrameIndexTable().Rows[0].VOBUStart);
    EXPECT_TRUE(session.FrameIndexTable().Rows[2].VOBUStart);
    EXPECT_TRUE(session.CheckForComplianceEnabled());
    // Masked because other bits may be set as well, such as the one for the short first group.
    EXPECT_EQ(WarningBits(session.WarningFlags()) & 0x400u, 0x400u);
    const auto findings = session.CheckForCompliance();
    ASSERT_FALSE(findings.empty());
    std::vector<std::string> keys;
    for (const auto& f : findings)
        keys.push_back(f.Root.Key);
    // Short GOP (the two leading frames) before "Open GOPs" with its three children.
    const auto shortAt = std::find(keys.begin(), keys.end(), "WarnUser15");
    // If WarnUser15 were missing, shortAt would be the end iterator and not less than openAt, so
    // the order check below covers its presence too.
    const auto openAt = std::find(keys.begin(), keys.end(), "WarnUser10");
    ASSERT_NE(openAt, keys.end());
    EXPECT_LT(shortAt, openAt);
    // The keys were filled one per finding in the same order, so a position among the keys is also
    // the index of its finding.
    EXPECT_EQ(findings[static_cast<size_t>(openAt - keys.begin())].Children.size(), 3u);
    EXPECT_EQ(session.ProjectParameterValues()[13], "B");
}

TEST(EditorSession, AudioRowsAndTheLogBlock)
{
    const std::string video = MakeFixture(
        "session-small.m2v", Source("720x576", "25", 24) + "-aspect 4:3 -g 12 -bf 0 -flags +ilme+ildct+cgop -top 1 " + Dvd);
    struct Case {
        const char* name;
        std::string args;
        // Compared with v[19] to v[24], the last six of the 25 values.
        std::vector<std::string> rows;   // rows 20 to 25
    };
    // Compressed audio comes in whole frames, so a one-second tone runs over: MP2 frames last 24
    // ms, and 42 of them give 1008; AC3 frames last 32 ms, and 32 give 1024. The time text is one
    // millisecond less than that length, as it names the last one: 1008 becomes 0:00:01.007. The
    // LPCM rate is 192000 * 8 / 1024 = 1500.
    const Case cases[] = {
        {"session-tone.mp2", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a mp2 -b:a 224k",
         {"MPEG1 Layer 2", "224 Kbits/Sec.", "48000 Hz.", "Stereo", "0:00:01.007", "1008"}},
        {"session-tone.ac3", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a ac3 -b:a 448k",
         {"Dolby Digital (AC3): 2/0", "448 Kbits/Sec.", "48000 Hz.", "Complete Main", "0:00:01.023", "1024"}},
        {"session-tone.wav", "-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a pcm_s16le -bitexact",
         {"LPCM", "1500 Kbits/Sec", "48000 Hz.", "Stereo", "0:00:00.999", "1000"}},
    };
    // The parameters block prints labels, and without a language file most of them would be empty.
    // The setting is shared by the whole process, so it is cleared again at the end.
    SetCurrentLanguageFile(std::string(FW_BIN_DIR) + "/English.lng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::string audio = dir.Path(c.name);
        std::filesystem::copy_file(MakeFixture(c.name, c.args), audio);
        TRecordingLog log;
        TSessionServices services;
        // The session gets a pointer, so the log is declared before the session and outlives it.
        services.Log = &log;
        TEditorSession session(services);
        ASSERT_TRUE(session.OpenFiles(video, audio).Ok);
        ASSERT_TRUE(session.AudioOpen());
        const auto& v = session.ProjectParameterValues();
        EXPECT_EQ(std::vector<std::string>(v.begin() + 19, v.end()), c.rows);
        EXPECT_EQ(v[18], c.name);
        // The blank row between the video and audio values. In the log block it shows up as a line
        // with nothing but " = ".
        EXPECT_EQ(v[17], "");
        EXPECT_EQ(session.Caption(), std::string("Framewright - session-small.m2v + ") + c.name);
        // The count of index entries, a WAV file's header, the automatic chapter, then the
        // parameters block.
        std::vector<std::string> lines = log.Lines;
        // A WAV file logs six header lines behind the index line. They are checked and then cut
        // out, so that the same three-line check fits all formats.
        if (std::string(c.name).ends_with(".wav")) {
            ASSERT_GE(lines.size(), 7u);
            const std::vector<std::string> header(lines.begin() + 1, lines.begin() + 7);
            EXPECT_EQ(header, (std::vector<std::string>{"DataSize       = 192000", "BytesPerSecond = 192000",
                                                        "BytesPerSample = 4", "SampleRate     = 48000",
                                                        "BitsPerSample  = 16", "ChannelMode    = 2"}));
            lines.erase(lines.begin() + 1, lines.begin() + 7);
        }
        ASSERT_EQ(lines.size(), 3u);
        // Calling rfind with position 0 can match at the very start only, which makes it a prefix
        // test. The rest of the line is left open.
        EXPECT_EQ(lines[0].rfind("The number of index entries for " + video, 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "Chapter Point added at Frame 0 (0:00:00:00)");
        const std::string& block = lines[2];
        EXPECT_EQ(block.rfind("Video = session-small.m2v\r\t\t     Size = 720x576\r\t\t     Aspect Ratio = 4:3\r", 0), 0u)
            << block;
        EXPECT_NE(block.find("\r\t\t = \r\t\tAudio = " + std::string(c.name) + "\r\t\t     Format = " + c.rows[0]),
                  std::string::npos)
            << block;
        // The carriage returns stand between the rows and not after the last one, so 25 rows need
        // 24.
        EXPECT_EQ(std::count(block.begin(), block.end(), '\r'), 24);
    }
    SetCurrentLanguageFile("");
}

TEST(EditorSession, WithoutALanguageFileOnlyTwoLabelsAreBuiltIn)
{
    SetCurrentLanguageFile("");
    const TProjectParameterRows labels = ProjectParameterLabels();
    EXPECT_EQ(labels[0], "Video");
    // The leading spaces belong to the label and indent it under "Video" in the grid and in the
    // log block.
    EXPECT_EQ(labels[1], "     Size");
    EXPECT_EQ(labels[2], "");
}
