// The DeMux library on byte-level program streams built here.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "PsBuilder.h"
#include "TestSupport.h"
#include "demux/DeMux.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// What one pass delivered: its result code and the progress calls in the order they came.
struct TPassRecord {
    int32_t Result = 0;
    std::vector<std::pair<int32_t, int32_t>> Progress;
};

// Progress callback. The context must be the TPassRecord handed to DeMultiplexEx, and it has to
// outlive the pass.
void Record(void* context, int32_t kind, int32_t value)
{
    static_cast<TPassRecord*>(context)->Progress.emplace_back(kind, value);
}

// Gives each test its own folder. Demux writes the input as in.vob, runs the pass towards Base and
// returns the record; Outputs then shows what the pass left behind, temporary files included.
class DeMuxTest : public ::testing::Test {
protected:
    TTempDir Dir;
    // Its initialiser uses Dir, so it must stay declared after it.
    std::string Base = Dir.Path("out");

    // Runs a pass on input, after removing the outputs of earlier passes.
    TPassRecord Demux(const Bytes& input)
    {
        // Outputs returns a finished list, so files are not removed while the folder is being
        // walked. Every file in the folder other than in.vob goes, including ones a test put there
        // itself.
        for (const auto& name : Outputs())
            fs::remove(Dir.Path(name));
        WriteFile(Dir.Path("in.vob"), input);
        TPassRecord r;
        r.Result = DeMultiplexEx(Dir.Path("in.vob").c_str(), Base.c_str(), Record, &r);
        return r;
    }
    bool Exists(const std::string& ext) const { return fs::exists(Base + ext); }
    Bytes Output(const std::string& ext) const { return ReadFile(Base + ext); }
    // The names in the folder besides the input and any sub-folder.
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Root())) {
            if (e.path().filename() != "in.vob" && !e.is_directory())
                names.push_back(e.path().filename().string());
        }
        // Directory iteration has no defined order, and the tests compare with sorted lists or by
        // index.
        std::sort(names.begin(), names.end());
        return names;
    }
};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A successful result is the sum of the outputs written: 1 for .m1v, 2 for .m2v, 4 for .mpa, 8 for
// .ac3 and 16 for .wav. Video with AC-3 thus gives 10, video with PCM 18.
TEST_F(DeMuxTest, FirstAudioPacketOfASupportedKindChoosesTheAudioOutput)
{
    const Bytes v1 = Payload(300, 0), v2 = Payload(200, 7), ac3 = Payload(100, 3), pcm = Payload(120, 9);
    {
        TPsBuilder ps;
        ps.Pack2().SystemHeader({0xE0, 0xBD}).Pes2(0xE0, v1).Private1(0x80, ac3).Private1(0xA0, pcm);
        // The order of the audio packets is reversed in the second pack, to show that the choice
        // made in the first one holds for the rest of the pass.
        ps.Pack2().Pes2(0xE0, v2).Private1(0xA0, pcm).Private1(0x80, ac3).End();
        const auto r = Demux(ps.Data);
        EXPECT_EQ(r.Result, 10);
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.ac3", "out.m2v"}));
        EXPECT_EQ(Output(".m2v"), Cat({v1, v2}));
        EXPECT_EQ(Output(".ac3"), Cat({ac3, ac3}));
    }
    {
        TPsBuilder ps;
        ps.Pack2().Pes2(0xE0, v1).Private1(0xA0, pcm).Private1(0x80, ac3).Pack2().Private1(0xA0, pcm).End();
        const auto r = Demux(ps.Data);
        EXPECT_EQ(r.Result, 18);
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.m2v", "out.wav"}));
        // A WAV file of the 16-bit stereo samples, little-endian.
        Bytes samples = Cat({pcm, pcm});
        // The samples are stored high byte first in the stream and low byte first in a WAV file,
        // so the two bytes of each sample change places.
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            std::swap(samples[i], samples[i + 1]);
        const Bytes wav = Output(".wav");
        // 44 header bytes and two packets of 120 sample bytes make 284.
        ASSERT_EQ(wav.size(), 44 + samples.size());
        EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
        EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), samples);
        // AC-3 is reported although PCM was extracted: StreamFound tells what the latest pass met,
        // not what it wrote.
        EXPECT_EQ(StreamFound(0xBD, 0x80), 1);
        EXPECT_EQ(StreamFound(0xBD, 0xA0), 1);
    }
}

TEST_F(DeMuxTest, OtherSubStreamsAreReportedButNotExtracted)
{
    TPsBuilder ps;
    ps.Pack2().Pes2(0xE0, Payload(50)).Private1(0x81, Payload(80)).Private1(0x21, Payload(30)).End();
    EXPECT_EQ(Demux(ps.Data).Result, 2);
    EXPECT_EQ(Outputs(), std::vector<std::string>{"out.m2v"});
    EXPECT_EQ(StreamFound(0xBD, -1), 1);
    // Sub-stream 0x80 stands for the whole AC-3 group, so it is found although the input holds
    // 0x81; the other numbers asked for here match exactly.
    EXPECT_EQ(StreamFound(0xBD, 0x80), 1); // any AC-3 sub-stream
    EXPECT_EQ(StreamFound(0xBD, 0x81), 1);
    EXPECT_EQ(StreamFound(0xBD, 0x82), 0);
    EXPECT_EQ(StreamFound(0xBD, 0x21), 1);
    EXPECT_EQ(StreamFound(0xBD, 0xA0), 0);
    EXPECT_EQ(StreamFound(0xE0, -1), 1);
    EXPECT_EQ(StreamFound(0xC0, -1), 0);
    // An id beyond one byte is not cut down to 0xBD, which this input does contain.
    EXPECT_EQ(StreamFound(0x1BD, -1), 0);
}

TEST_F(DeMuxTest, Mpeg1ProgramStream)
{
    const Bytes v1 = Payload(400, 1), v2 = Payload(90, 2), a1 = Payload(150, 3), a2 = Payload(60, 4);
    TPsBuilder ps;
    ps.Pack1().SystemHeader({0xE0, 0xC0}).Pes1(0xE0, v1, 2, true, 3).Pes1(0xC0, a1, 1);
    // The 0xBD packet is noted as found but yields no output, so the result is 1 + 4 = 5.
    ps.Pack1().Pes1(0xBD, Payload(40)).Pes1(0xE0, v2, 0).Pes1(0xC0, a2, 0, true).End();
    EXPECT_EQ(Demux(ps.Data).Result, 5);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.m1v", "out.mpa"}));
    EXPECT_EQ(Output(".m1v"), Cat({v1, v2}));
    EXPECT_EQ(Output(".mpa"), Cat({a1, a2}));
    EXPECT_EQ(StreamFound(0xBD, -1), 1);
    EXPECT_EQ(StreamFound(0xBD, 0x80), 0); // sub-streams of MPEG-1 streams are not read
}

// Each entry breaks a pass at a different point, some after video or audio has already been
// extracted. The error code must fit and the folder must hold nothing afterwards, not even a
// temporary file.
TEST_F(DeMuxTest, FailedPassesLeaveNoOutputs)
{
    struct TCase {
        const char* Name;
        Bytes Input;
        int32_t Result;
    };
    TPsBuilder::TPes2 scrambled;
    scrambled.Scrambling = 1;
    TPsBuilder::TPes2 packField;
    packField.PackField = true;
    // Bytes that are no start code, ending in a start code prefix: what follows decides what the
    // demultiplexer sees.
    const Bytes prefix = {0x12, 0x34, 0x00, 0x00, 0x01};
    std::vector<TCase> cases = {
        {"transport stream", Cat({{0x47, 0x40, 0x00, 0x10}, TPsBuilder().Pack2().Data}), DEMUX_TRANSPORT_STREAM},
        {"sync byte after junk", Cat({prefix, {0x47}, TPsBuilder().Pack2().Data}), DEMUX_TRANSPORT_STREAM},
        {"no pack start", Cat({prefix, Bytes(3000, 0x22)}), DEMUX_NO_PACK_START},
        {"empty input", {}, DEMUX_NO_PACK_START},
        {"scrambled video", TPsBuilder().Pack2().Pes2(0xE0, Payload(10), scrambled).Data, DEMUX_VIDEO_SCRAMBLED},
        {"scrambled audio after video",
         TPsBuilder().Pack2().Pes2(0xE0, Payload(10)).Pes2(0xC0, Payload(10)).Private1(0x80, Payload(5), scrambled).Data,
         DEMUX_AUDIO_SCRAMBLED},
        {"pack header field", TPsBuilder().Pack2().Pes2(0xE0, Payload(10)).Pes2(0xE0, Payload(10), packField).Data,
         DEMUX_PACK_HEADER_FIELD},
        {"bad MPEG-1 header", TPsBuilder().Pack1().Pes1(0xE0, Payload(10)).Raw({0, 0, 1, 0xE0, 0, 4, 0x80}).Data,
         DEMUX_BAD_MPEG1_PES},
    };
    // A program end code in a full block with more than the rest of the block behind it.
    Bytes early = TPsBuilder().Pack2().Pes2(0xE0, Payload(100)).End().Data;
    // The end code lies in the first 1 MiB block and zeros fill the input up to 100 bytes past the
    // second, so the input goes on long after its declared end.
    early.resize(2 * 1048576 + 100, 0);
    cases.push_back({"end code before the end", early, DEMUX_INCOMPLETE});
    // No video bytes: no video packets at all, or a stream cut short before the first one.
    cases.push_back({"audio only", TPsBuilder().Pack2().Pes2(0xC0, Payload(100)).End().Data, DEMUX_NO_VIDEO_DATA});
    cases.push_back({"MPEG-1 padding only", TPsBuilder().Pack1().Filler(0xBE, 20).End().Data, DEMUX_NO_VIDEO_DATA});
    cases.push_back({"empty video packet", TPsBuilder().Pack2().Pes2(0xE0, {}).Pes2(0xBD, {0x80, 1, 0, 1, 7}).Data,
                     DEMUX_NO_VIDEO_DATA});
    Bytes cut = TPsBuilder().Pack2().SystemHeader({0xE0, 0xBD}).Filler(0xBF, 980).Pes2(0xE0, Payload(500)).Data;
    // Takes away the 500 payload bytes and the 20 bytes before them, so not one video byte
    // remains.
    cut.resize(cut.size() - 520);
    cases.push_back({"cut short in the first pack", cut, DEMUX_NO_VIDEO_DATA});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Demux(c.Input).Result, c.Result);
        EXPECT_TRUE(Outputs().empty());
    }
}

// Optional header fields, stuffing and a missing time stamp shift the start of the payload. The
// outputs equal the joined payloads only if each header is measured correctly.
TEST_F(DeMuxTest, HeaderFieldsAndOtherStreamsKeepThePayloadAligned)
{
    TPsBuilder::TPes2 priv;
    priv.PrivateData = true;
    priv.PStd = true;
    priv.Stuffing = 2;
    TPsBuilder::TPes2 bare;
    bare.Pts = false;
    const Bytes v1 = Payload(70, 1), v2 = Payload(80, 2), v3 = Payload(90, 3), a = Payload(33, 4);
    TPsBuilder ps;
    ps.Pack2(3).SystemHeader({0xE0, 0xC0, 0xBD, 0xBF}).Pes2(0xE0, v1, priv);
    ps.Filler(0xBF, 980, 0x00).Filler(0xBE, 300);
    // These are reported as found but not mixed into the outputs, which take the first video and
    // audio streams.
    ps.Pes2(0xE1, Payload(50)).Pes2(0xC1, Payload(40)); // second video and audio streams
    ps.Pack2().Pes2(0xE0, v2, bare).Pes2(0xC0, a, priv).Pes2(0xE0, v3).End();
    EXPECT_EQ(Demux(ps.Data).Result, 6);
    EXPECT_EQ(Output(".m2v"), Cat({v1, v2, v3}));
    EXPECT_EQ(Output(".mpa"), a);
    for (int id : {0xBE, 0xBF, 0xE1, 0xC1})
        EXPECT_EQ(StreamFound(id, -1), 1) << id;
    // Pack and system headers are structure, not streams, so they are not reported although the
    // input has both.
    EXPECT_EQ(StreamFound(0xBA, -1), 0);
    EXPECT_EQ(StreamFound(0xBB, -1), 0);
}

TEST_F(DeMuxTest, PacketsArePassedOverByLengthAndDamageIsPassedOverToTheNextStartCode)
{
    // Start codes inside packets of other streams, inside a system header, and junk between items.
    const Bytes endCode = {0x00, 0x00, 0x01, 0xB9, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x10};
    const Bytes v1 = Payload(70, 1), v2 = Payload(80, 2), a = Payload(40, 3);
    TPsBuilder ps;
    // The length 0x0C covers the 12 bytes after it. The last three are 00 00 01, so a reader
    // searching for start codes instead of using the length would go astray at the next packet.
    ps.Pack2().Code(0xBB).Raw({0x00, 0x0C, 0x80, 0x00, 0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0x00, 0x00, 0x01});
    ps.Pes2(0xE0, v1).Code(0xBF).Raw({0x00, 0x0A}).Raw(endCode).Code(0xBE).Raw({0x00, 0x04, 0x00, 0x00, 0x01, 0xBA});
    // The two zeros at the end run into the 00 00 01 of the next packet, so the search has to cope
    // with more than two zeros before the 01.
    ps.Raw({0x12, 0x00, 0x00, 0x01, 0xB3, 0x00, 0x00}); // junk holding a video start code
    ps.Pes2(0xC0, a).Pack2().Pes2(0xE0, v2).End();
    EXPECT_EQ(Demux(ps.Data).Result, 6);
    EXPECT_EQ(Output(".m2v"), Cat({v1, v2}));
    EXPECT_EQ(Output(".mpa"), a);
    EXPECT_EQ(StreamFound(0xB3, -1), 0);
}

// A header whose flags announce more fields than its header data length holds is damage: the
// packet is passed over and the search for the next start code goes on after its start code.
// (Read as the flags say, such a packet put bytes of the next pack into the video, or failed the
// whole pass as a pack header field.)
TEST_F(DeMuxTest, HeaderFieldsBeyondTheHeaderDataLengthAreDamage)
{
    const Bytes v1 = Payload(70, 1), v2 = Payload(80, 2);
    const Bytes stamp = {0x21, 0x00, 0x01, 0x00, 0x01};
    struct TCase {
        const char* Name;
        Bytes Packet; // after the start code
    } cases[] = {
        {"a time stamp in a header of length 0", Cat({{0x00, 18, 0x81, 0x80, 0x00}, stamp, Payload(10, 9)})},
        {"every flag in a header of length 5",
         Cat({{0x00, 40, 0x81, 0xFF, 0x05}, stamp, Bytes(18, 0x00), {0x40}, Payload(14, 9)})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPsBuilder ps;
        ps.Pack2().Pes2(0xE0, v1).Code(0xE0).Raw(c.Packet).Pack2().Pes2(0xE0, v2).End();
        EXPECT_EQ(Demux(ps.Data).Result, 2);
        EXPECT_EQ(Output(".m2v"), Cat({v1, v2}));
    }
}

TEST_F(DeMuxTest, ProgressIsOneCallPerMegabyteBlock)
{
    // Exactly 2 MiB: video packets, then one padding packet up to the end.
    TPsBuilder ps;
    ps.Pack2();
    // Stops less than 70000 bytes before the 2 MiB mark, and one more packet of 60000 bytes and
    // its header does not cross it.
    while (ps.Data.size() < 2 * 1048576 - 70000)
        ps.Pes2(0xE0, Payload(60000));
    const size_t videoBytes = ps.Data.size();
    // The 6 bytes taken off are the start code and length field of the padding packet itself.
    ps.Filler(0xBE, static_cast<int>(2 * 1048576 - ps.Data.size() - 6));
    ASSERT_EQ(ps.Data.size(), 2u * 1048576);
    auto r = Demux(ps.Data);
    EXPECT_EQ(r.Result, 2);
    // The opening call (0, 0) is followed by one call of kind 1 for each block, counted from 1. An
    // input that ends exactly on a block boundary gets no extra call.
    EXPECT_EQ(r.Progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {1, 2}}));
    // videoBytes includes the headers of about 34 packets, so the output may be somewhat smaller.
    EXPECT_GT(Output(".m2v").size(), videoBytes - 1000);

    // A pack start code across the first block boundary is found by looking ahead into the file.
    Bytes junk(1048576 - 2, 0x22);
    // The junk is two bytes short of a block, so 00 00 ends the first block and 01 BA begins the
    // second.
    r = Demux(Cat({junk, TPsBuilder().Pack2().Pes2(0xE0, Payload(100)).End().Data}));
    EXPECT_EQ(r.Result, 2);
    EXPECT_EQ(r.Progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(Output(".m2v"), Payload(100));
}

// Headers are read in one piece: a pack or packet header split by the edge of a 1 MiB input block
// at any byte is read as a whole one, in both syntaxes.
TEST_F(DeMuxTest, HeadersSplitAtABlockEdgeAreReadWhole)
{
    const Bytes v1 = Payload(300, 1), v2 = Payload(200, 2), ac3 = Payload(100, 3), mpa = Payload(90, 4);
    TPsBuilder::TPes2 ext;
    ext.PrivateData = true;
    ext.Stuffing = 3;
    for (const bool mpeg2 : {true, false}) {
        for (const int before : {1, 2, 3, 4, 5, 6, 8, 11, 14, 17, 20, 27, 40}) {
            SCOPED_TRACE(std::string(mpeg2 ? "MPEG-2 " : "MPEG-1 ") + std::to_string(before));
            // Padding up to `before` bytes short of the block's end, where the next pack begins.
            TPsBuilder ps;
            mpeg2 ? ps.Pack2() : ps.Pack1();
            const size_t edge = 1048576 - size_t(before);
            while (ps.Data.size() + 6 + 60000 + 100 < edge)
                ps.Filler(0xBE, 60000);
            ps.Filler(0xBE, int(edge - ps.Data.size() - 6));
            ASSERT_EQ(ps.Data.size(), edge);
            if (mpeg2)
                ps.Pack2(2).Pes2(0xE0, v1, ext).Private1(0x80, ac3).Pack2().Pes2(0xE0, v2).Private1(0x80, ac3).End();
            else
                ps.Pack1().Pes1(0xE0, v1, 2, true, 3).Pes1(0xC0, mpa).Pack1().Pes1(0xE0, v2, 0).Pes1(0xC0, mpa).End();
            EXPECT_EQ(Demux(ps.Data).Result, mpeg2 ? 10 : 5);
            EXPECT_EQ(Output(mpeg2 ? ".m2v" : ".m1v"), Cat({v1, v2}));
            EXPECT_EQ(Output(mpeg2 ? ".ac3" : ".mpa"), mpeg2 ? Cat({ac3, ac3}) : Cat({mpa, mpa}));
        }
    }
}

TEST_F(DeMuxTest, OutputBaseGetsTheExtensionAppended)
{
    fs::create_directory(Dir.Path("folder"));
    // The dot in the name shows that the extension is added and ".final" is not replaced. Outputs
    // skips sub-folders, so the files are checked by path.
    Base = Dir.Path("folder") + "/movie.final";
    TPsBuilder ps;
    ps.Pack2().Pes2(0xE0, Payload(10)).Pes2(0xC0, Payload(10)).End();
    EXPECT_EQ(Demux(ps.Data).Result, 6);
    EXPECT_TRUE(fs::exists(Dir.Path("folder/movie.final.m2v")));
    EXPECT_TRUE(fs::exists(Dir.Path("folder/movie.final.mpa")));
}

TEST_F(DeMuxTest, CutShortAndEmptyPacketsStopAtTheEndOfTheInput)
{
    TPsBuilder::TPes2 tooLong;
    // The header announces 5000 bytes more than the input has; what is there is copied and the
    // pass still succeeds.
    tooLong.LengthDelta = 5000;
    TPsBuilder::TPes2 tooShort;
    tooShort.LengthDelta = -6; // shorter than its own header: no payload
    // A packet without payload has no first byte to copy.
    TPsBuilder ps;
    ps.Pack2().Pes2(0xE0, {}).Pes2(0xE0, Payload(20, 1)).Pes2(0xE0, Payload(2, 5), tooShort);
    // The stray bytes after the short packet belong to no packet and must not reach the output.
    ps.Raw(Payload(2, 5)).Pes2(0xE0, Payload(30, 2), tooLong);
    EXPECT_EQ(Demux(ps.Data).Result, 2);
    EXPECT_EQ(Output(".m2v"), Cat({Payload(20, 1), Payload(30, 2)}));

    // An MPEG-1 header cut by the end of the input is not a malformed header.
    TPsBuilder m1;
    // Announces 0x30 bytes but the input ends after one. The pass succeeds with the video alone,
    // where a complete but malformed header gives DEMUX_BAD_MPEG1_PES.
    m1.Pack1().Pes1(0xE0, Payload(20)).Raw({0x00, 0x00, 0x01, 0xC0, 0x00, 0x30, 0xFF});
    EXPECT_EQ(Demux(m1.Data).Result, 1);
    EXPECT_EQ(Output(".m1v"), Payload(20));
}

TEST_F(DeMuxTest, InputsAndOutputsThatCannotBeUsed)
{
    TPassRecord r;
    EXPECT_EQ(DeMultiplexEx(Dir.Path("missing.vob").c_str(), Base.c_str(), Record, &r), DEMUX_INPUT_ERROR);
    // The input could not be opened, so not even the opening progress call is made.
    EXPECT_TRUE(r.Progress.empty());
    EXPECT_EQ(DeMultiplexEx(Dir.Path("").c_str(), Base.c_str(), nullptr, nullptr), DEMUX_INPUT_ERROR);
    EXPECT_EQ(DeMultiplexEx(nullptr, Base.c_str(), nullptr, nullptr), DEMUX_INPUT_ERROR);

    const Bytes input = TPsBuilder().Pack2().Pes2(0xE0, Payload(10)).Pes2(0xC0, Payload(10)).End().Data;
    WriteFile(Dir.Path("in.vob"), input);
    EXPECT_EQ(DeMultiplexEx(Dir.Path("in.vob").c_str(), Dir.Path("no/such/folder/x").c_str(), nullptr, nullptr),
              DEMUX_OUTPUT_ERROR);
    // A name of 5000 characters is beyond what file systems accept, so creating the output fails.
    EXPECT_EQ(DeMultiplexEx(Dir.Path("in.vob").c_str(), (Dir.Path("") + std::string(5000, 'x')).c_str(), nullptr,
                            nullptr),
              DEMUX_OUTPUT_ERROR);
    EXPECT_TRUE(Outputs().empty());

    // The audio output would be the input itself: refused, the input left whole, nothing else left.
    WriteFile(Dir.Path("same.mpa"), input);
    EXPECT_EQ(DeMultiplexEx(Dir.Path("same.mpa").c_str(), Dir.Path("same").c_str(), nullptr, nullptr),
              DEMUX_OUTPUT_IS_INPUT);
    EXPECT_EQ(ReadFile(Dir.Path("same.mpa")), input);
    // The clash shows up with the audio, after video has been read, so the video output already
    // begun must be gone too.
    EXPECT_FALSE(fs::exists(Dir.Path("same.m2v")));
    EXPECT_EQ(DeMultiplexVideo(Dir.Path("same.mpa").c_str(), Dir.Path("same.mpa").c_str()), 0);
    EXPECT_EQ(ReadFile(Dir.Path("same.mpa")), input);
}

TEST_F(DeMuxTest, DeMultiplexVideoWritesTheVideoStreamToTheNamedFile)
{
    // The video has to begin with a sequence header, 00 00 01 B3, for DeMultiplexVideo to accept
    // it.
    const Bytes video = Cat({{0x00, 0x00, 0x01, 0xB3}, Payload(60)});
    TPsBuilder ps;
    ps.Pack2().Pes2(0xE0, video).Private1(0x80, Payload(40)).Pes2(0xE0, Payload(30)).End();
    WriteFile(Dir.Path("in.mp2"), ps.Data);
    const std::string out = Dir.Path("video.m2v");
    // This function returns 1 or 0, not the sum of outputs that DeMultiplexEx returns, and writes
    // to the name as given.
    EXPECT_EQ(DeMultiplexVideo(Dir.Path("in.mp2").c_str(), out.c_str()), 1);
    EXPECT_EQ(ReadFile(out), Cat({video, Payload(30)}));
    EXPECT_FALSE(fs::exists(Dir.Path("video.m2v.ac3")));
    // Cleared so that the checks below show that a refused input creates no file.
    fs::remove(out);

    struct TCase {
        const char* Name;
        Bytes Input;
    };
    const std::vector<TCase> refused = {
        {"no sequence header", TPsBuilder().Pack2().Pes2(0xE0, Payload(60)).End().Data},
        {"not a program stream", Cat({{0x00, 0x00, 0x01, 0xB3}, ps.Data})},
        {"sequence header only in the pack start", {0x00, 0x00, 0x01, 0xBA, 0xB3}},
        {"no video packets", TPsBuilder().Pack2().Pes2(0xC0, video).End().Data},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        WriteFile(Dir.Path("in.mp2"), c.Input);
        EXPECT_EQ(DeMultiplexVideo(Dir.Path("in.mp2").c_str(), out.c_str()), 0);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(DeMultiplexVideo(Dir.Path("missing.mp2").c_str(), out.c_str()), 0);
}

// Outputs are written under a temporary name and take their final names only when the pass has
// succeeded: a failed, refused or killed pass leaves the files of those names as they were.
TEST_F(DeMuxTest, OutputsTakeTheirNamesOnlyWhenThePassSucceeds)
{
    const Bytes old = {'o', 'l', 'd'};
    // Called again before each scenario, because a pass that succeeds replaces these files. Demux
    // cannot be used here: it would delete them first.
    const auto writeOld = [&] {
        WriteFile(Base + ".m2v", old);
        WriteFile(Base + ".ac3", old);
    };
    TPsBuilder::TPes2 scrambled;
    scrambled.Scrambling = 2;
    TPsBuilder big;
    big.Pack2();
    // More than 2 MiB but less than 3, so a pass reads three blocks and a callback can act while
    // outputs are still being written.
    while (big.Data.size() < 2 * 1048576 + 1000)
        big.Pes2(0xE0, Payload(60000)).Private1(0x80, Payload(1000));
    big.End();
    WriteFile(Dir.Path("big.vob"), big.Data);

    struct TCase {
        const char* Name;
        Bytes Input;
        uint32_t Flags;
        int32_t Result;
    };
    const std::vector<TCase> failing = {
        {"scrambled audio after video",
         TPsBuilder().Pack2().Pes2(0xE0, Payload(10)).Private1(0x80, Payload(5), scrambled).Data, 0,
         DEMUX_AUDIO_SCRAMBLED},
        {"no video", TPsBuilder().Pack2().Private1(0x80, Payload(5)).End().Data, 0, DEMUX_NO_VIDEO_DATA},
        {"existing outputs kept", TPsBuilder().Pack2().Pes2(0xE0, Payload(10)).End().Data, DEMUX_NO_REPLACE,
         DEMUX_OUTPUT_EXISTS},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.Name);
        writeOld();
        WriteFile(Dir.Path("in.vob"), c.Input);
        EXPECT_EQ(DeMultiplexExFlags(Dir.Path("in.vob").c_str(), Base.c_str(), c.Flags, nullptr, nullptr), c.Result);
        EXPECT_EQ(Output(".m2v"), old);
        // big.vob is listed because Outputs leaves out in.vob alone. Any temporary file still
        // there would show up as an extra name.
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"big.vob", "out.ac3", "out.m2v"}));
    }

    // Only the audio output exists: refused as soon as the audio is found; no video is left.
    fs::remove(Base + ".m2v");
    EXPECT_EQ(DeMultiplexExFlags(Dir.Path("big.vob").c_str(), Base.c_str(), DEMUX_NO_REPLACE, nullptr, nullptr),
              DEMUX_OUTPUT_EXISTS);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"big.vob", "out.ac3"}));

    // While a pass runs the final names keep the old files; a symbolic link is replaced, not
    // written through.
    writeOld();
    WriteFile(Dir.Path("target"), old);
    // writeOld has just created a plain file here, and a link cannot be made over an existing
    // name.
    fs::remove(Base + ".ac3");
    fs::create_symlink(Dir.Path("target"), Base + ".ac3");
    struct TWatch {
        std::string Name;
        Bytes Old;
        int Calls = 0;
        bool Kept = true;
    } watch{Base + ".m2v", old};
    // A lambda without captures converts to the plain function pointer the library takes, so its
    // state travels through the context pointer.
    const auto check = [](void* context, int32_t, int32_t) {
        auto* w = static_cast<TWatch*>(context);
        ++w->Calls;
        // Once false, Kept stays false, so a single early replacement is enough to fail the test.
        w->Kept = w->Kept && ReadFile(w->Name) == w->Old;
    };
    EXPECT_EQ(DeMultiplexEx(Dir.Path("big.vob").c_str(), Base.c_str(), check, &watch), 10);
    // The opening call and one for each of the three blocks.
    EXPECT_EQ(watch.Calls, 4);
    EXPECT_TRUE(watch.Kept);
    EXPECT_GT(Output(".m2v").size(), 2000000u);
    EXPECT_FALSE(fs::is_symlink(Base + ".ac3"));
    EXPECT_EQ(ReadFile(Dir.Path("target")), old);
    // Removed so that the count of files further down stays exact.
    fs::remove(Dir.Path("target"));

    // A process killed in the middle of a pass leaves the old files and its temporary file.
    writeOld();
    // The pass runs in a child process because it has to die halfway without taking the test
    // program with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto die = [](void*, int32_t w, int32_t l) {
            // _exit skips destructors and exit handlers, so the library gets no chance to tidy up,
            // as with a killed process. It happens at the second block, when both outputs have
            // been started.
            if (w == DEMUX_PROGRESS_BLOCK && l == 2)
                _exit(3);
        };
        DeMultiplexEx(Dir.Path("big.vob").c_str(), Base.c_str(), die, nullptr);
        // Reached if the callback did not end the child; the parent tells this 0 from the expected
        // 3.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Output(".m2v"), old);
    EXPECT_EQ(Output(".ac3"), old);
    const auto left = Outputs();
    // Sorted, these are big.vob, out.ac3, its temporary file, out.m2v and its temporary file,
    // which is why positions 2 and 4 are examined.
    ASSERT_EQ(left.size(), 5u);
    // rfind with position 0 tests for a prefix; the rest of the temporary name is left open.
    EXPECT_EQ(left[2].rfind("out.ac3.part-", 0), 0u) << left[2];
    EXPECT_EQ(left[4].rfind("out.m2v.part-", 0), 0u) << left[4];
}


// A cancel stops the pass inside the file: before its first block, between two blocks or never;
// a stopped pass leaves no output and the files of the output names as they were.
TEST_F(DeMuxTest, CancelStopsThePassBetweenBlocksAndLeavesNoOutput)
{
    TPsBuilder big;
    big.Pack2();
    while (big.Data.size() < 3 * 1048576 + 1000)
        big.Pes2(0xE0, Payload(60000)).Private1(0x80, Payload(1000));
    big.End();
    WriteFile(Dir.Path("in.vob"), big.Data);
    const Bytes old = {'o', 'l', 'd'};

    struct TCancelAt {
        int Call = 0;    // the cancel call that answers yes (1: before the first block); 0: none
        int Calls = 0;
        std::vector<std::pair<int32_t, int32_t>> Progress;
    };
    const auto progress = [](void* context, int32_t kind, int32_t value) {
        static_cast<TCancelAt*>(context)->Progress.emplace_back(kind, value);
    };
    const auto cancel = [](void* context) -> int32_t {
        auto* c = static_cast<TCancelAt*>(context);
        return ++c->Calls == c->Call ? 1 : 0;
    };
    const struct {
        int Call;
        int32_t Result;
        int32_t BlocksRead;
    } cases[] = {{1, DEMUX_CANCELLED, 0}, {3, DEMUX_CANCELLED, 2}, {4, DEMUX_CANCELLED, 3}, {0, 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        WriteFile(Base + ".m2v", old);
        TCancelAt at;
        at.Call = c.Call;
        EXPECT_EQ(DeMultiplexExCancel(Dir.Path("in.vob").c_str(), Base.c_str(), 0, progress, cancel, &at), c.Result);
        EXPECT_EQ(at.Progress.back(), std::make_pair(c.BlocksRead ? 1 : 0, c.BlocksRead));
        if (c.Result == DEMUX_CANCELLED) {
            EXPECT_EQ(at.Calls, c.Call);
            EXPECT_EQ(Output(".m2v"), old);
            EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.m2v"}));
        } else {
            EXPECT_GT(Output(".m2v").size(), 3u * 1000000);
            EXPECT_EQ(Outputs(), (std::vector<std::string>{"out.ac3", "out.m2v"}));
            fs::remove(Base + ".ac3");
        }
    }
}

} // namespace
