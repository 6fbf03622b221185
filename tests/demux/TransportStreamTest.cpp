// Transport streams as DVB receivers and TV cards record them, made with ffmpeg: the outputs are
// compared with ffmpeg's stream copy of the same PIDs, and damaged copies (packets dropped or
// corrupted, recordings joined) must give a warning count and a usable result, never a crash.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "TestSupport.h"
#include "demux/DeMux.h"
#include "demux/TsReader.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

const char* const Clip = "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                         "-f lavfi -i sine=frequency=660:sample_rate=48000 -f lavfi -i sine=frequency=990:sample_rate=48000 ";

// One program: MPEG-2 video, AC-3 (English), MPEG audio (German), MPEG audio without language.
std::string ThreeTracks(const std::string& name, const std::string& extra, const std::string& seconds = "3")
{
    return MakeFixture(name, std::string(Clip) + "-t " + seconds +
                                 " -map 0:v -map 1:a -map 2:a -map 3:a -c:v mpeg2video -b:v 2M -g 12 -c:a:0 ac3 "
                                 "-c:a:1 mp2 -c:a:2 mp2 -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger " +
                                 extra + " -f mpegts");
}

// Two programs of one video and one audio stream each.
std::string TwoPrograms()
{
    return MakeFixture("ts-two-programs.ts",
                       "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=880:sample_rate=48000 -t 2 "
                       "-map 0:v -map 1:a -map 2:v -map 3:a -c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 "
                       "-program program_num=10:title=A:st=0:st=1 -program program_num=20:title=B:st=2:st=3 -f mpegts");
}

// ffmpeg's stream copy of one stream of input (by its PID) in format.
struct TPass {
    int32_t Result = 0;
    DeMuxTsInfo Info = {};
};

TPass Transport(const std::string& input, const std::string& base, std::vector<int32_t> audio = {},
                int32_t program = 0, uint32_t flags = 0)
{
    DeMuxTsOptions options = {};
    options.Flags = flags;
    options.Program = program;
    if (audio.size() == 1 && audio[0] == DEMUX_ALL_AUDIO) {
        options.AudioCount = DEMUX_ALL_AUDIO;
    } else {
        options.AudioCount = static_cast<int32_t>(audio.size());
        for (size_t i = 0; i < audio.size(); ++i)
            options.Audio[i] = audio[i];
    }
    TPass p;
    p.Result = DeMultiplexTransport(input.c_str(), base.c_str(), &options, &p.Info, nullptr, nullptr, nullptr);
    return p;
}

std::vector<std::string> FilesIn(const TTempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Root()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const DeMuxTsStream* StreamByPid(const DeMuxTsInfo& info, int pid)
{
    for (int i = 0; i < info.StreamCount; ++i) {
        if (info.Streams[i].Pid == pid)
            return &info.Streams[i];
    }
    return nullptr;
}

} // namespace

// Clean recordings: every output equals ffmpeg's stream copy of its PID, whatever the packet size
// and whichever tracks are chosen; the names carry the track's number and language.
TEST(TransportStream, OutputsEqualFfmpegStreamCopy)
{
    struct TCase {
        const char* Fixture;
        const char* Extra;
        int PacketSize;
        std::vector<int32_t> Audio;
        int32_t Expected;
        std::map<int, std::string> Outputs; // PID -> name behind the base
    };
    const std::vector<TCase> cases = {
        {"ts-three-tracks.ts", "", 188, {}, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO, {{256, ".m2v"}, {257, ".ac3"}}},
        {"ts-three-tracks.ts", "", 188, {DEMUX_ALL_AUDIO}, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO | DEMUX_MPEG_AUDIO,
         {{256, ".m2v"}, {257, "_a1_en.ac3"}, {258, "_a2_de.mpa"}, {259, "_a3.mpa"}}},
        {"ts-three-tracks.ts", "", 188, {3, 2}, DEMUX_MPEG2_VIDEO | DEMUX_MPEG_AUDIO,
         {{256, ".m2v"}, {258, "_a2_de.mpa"}, {259, "_a3.mpa"}}},
        {"ts-three-tracks.ts", "", 188, {258}, DEMUX_MPEG2_VIDEO | DEMUX_MPEG_AUDIO, {{256, ".m2v"}, {258, "_a2_de.mpa"}}},
        {"ts-three-tracks.m2ts", "-mpegts_m2ts_mode 1", 192, {1, 2},
         DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO | DEMUX_MPEG_AUDIO,
         {{0x1011, ".m2v"}, {0x1100, "_a1_en.ac3"}, {0x1101, "_a2_de.mpa"}}}, // audio of stream_type 0x06 unnamed
        {"ts-three-tracks-dvb.ts", "-mpegts_flags system_b", 188, {1}, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO,
         {{256, ".m2v"}, {257, "_a1_en.ac3"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " audio choices " + std::to_string(c.Audio.size()));
        const std::string input = ThreeTracks(c.Fixture, c.Extra);
        TTempDir dir;
        const TPass p = Transport(input, dir.Path("rec"), c.Audio);
        ASSERT_EQ(p.Result, c.Expected);
        EXPECT_EQ(p.Info.PacketSize, c.PacketSize);
        EXPECT_EQ(p.Info.ContinuityGaps + p.Info.ErrorPackets + p.Info.Resyncs + p.Info.DamagedPes, 0);
        std::vector<std::string> expectedFiles;
        for (const auto& [pid, name] : c.Outputs) {
            expectedFiles.push_back("rec" + name);
            const std::string ext = name.substr(name.size() - 3);
            const std::string format = ext == "m2v" ? "mpeg2video" : ext == "ac3" ? "ac3" : "mp2";
            const Bytes ours = ReadFile(dir.Path("rec" + name));
            EXPECT_TRUE(ours == FfmpegCopy(dir, input, pid, format)) << "PID " << pid << ": " << ours.size() << " bytes";
            const DeMuxTsStream* s = StreamByPid(p.Info, pid);
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s->Output, name.c_str());
            EXPECT_EQ(s->Bytes, static_cast<int64_t>(ours.size()));
        }
        std::vector<std::string> files;
        for (const auto& f : FilesIn(dir)) {
            if (f.rfind("ref-", 0) != 0)
                files.push_back(f);
        }
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(files, expectedFiles);
    }
}

// The program tables as a recording lists them: programs, PIDs, codecs, track numbers, languages.
TEST(TransportStream, ProbeListsProgramsAndStreams)
{
    DeMuxTsInfo info;
    ASSERT_EQ(DeMuxProbeTransport(ThreeTracks("ts-three-tracks.ts", "").c_str(), &info), 0);
    EXPECT_EQ(info.ProgramCount, 1);
    ASSERT_EQ(info.StreamCount, 4);
    struct TRow {
        int Pid, Kind, Track;
        const char *Language, *Codec;
    };
    const TRow rows[] = {{256, DEMUX_KIND_MPEG2_VIDEO, 0, "", "MPEG-2 video"},
                         {257, DEMUX_KIND_AC3, 1, "en", "AC-3"},
                         {258, DEMUX_KIND_MPEG_AUDIO, 2, "de", "MPEG audio"},
                         {259, DEMUX_KIND_MPEG_AUDIO, 3, "", "MPEG audio"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.Streams[i].Pid, rows[i].Pid);
        EXPECT_EQ(info.Streams[i].Kind, rows[i].Kind);
        EXPECT_EQ(info.Streams[i].Track, rows[i].Track);
        EXPECT_STREQ(info.Streams[i].Language, rows[i].Language);
        EXPECT_STREQ(info.Streams[i].Codec, rows[i].Codec);
    }

    ASSERT_EQ(DeMuxProbeTransport(TwoPrograms().c_str(), &info), 0);
    ASSERT_EQ(info.ProgramCount, 2);
    EXPECT_EQ(info.Programs[0], 10);
    EXPECT_EQ(info.Programs[1], 20);

    TTempDir dir;
    const std::string notTs = dir.Path("x.bin");
    WriteFile(notTs, Bytes(5000, 0x00));
    EXPECT_EQ(DeMuxProbeTransport(notTs.c_str(), &info), DEMUX_NOT_TRANSPORT_STREAM);
    EXPECT_EQ(DeMuxProbeTransport(dir.Path("missing.ts").c_str(), &info), DEMUX_INPUT_ERROR);
}

// Several programs: the one asked for, by its number; the first with video by default.
TEST(TransportStream, ProgramChoice)
{
    const std::string input = TwoPrograms();
    struct TCase {
        int32_t Program;
        int32_t Expected;
        int VideoPid, AudioPid;
        const char* AudioFormat;
    };
    for (const TCase& c : {TCase{0, DEMUX_MPEG2_VIDEO | DEMUX_MPEG_AUDIO, 256, 257, "mp2"},
                           TCase{20, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO, 258, 259, "ac3"}}) {
        SCOPED_TRACE(c.Program);
        TTempDir dir;
        const TPass p = Transport(input, dir.Path("p"), {}, c.Program);
        ASSERT_EQ(p.Result, c.Expected);
        EXPECT_EQ(p.Info.Program, c.Program ? c.Program : 10);
        EXPECT_TRUE(ReadFile(dir.Path("p.m2v")) == FfmpegCopy(dir, input, c.VideoPid, "mpeg2video"));
        const std::string audio = dir.Path(std::string("p.") + (c.AudioFormat == std::string("ac3") ? "ac3" : "mpa"));
        EXPECT_TRUE(ReadFile(audio) == FfmpegCopy(dir, input, c.AudioPid, c.AudioFormat));
    }
}

// Refusals give their code, name what was refused and leave nothing behind; an existing output
// stays as it was.
TEST(TransportStream, RefusalsLeaveNothing)
{
    const std::string h264 = MakeFixture(
        "ts-h264.ts", std::string(Clip) + "-t 1 -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a mp2 -f mpegts");
    const std::string aac =
        MakeFixture("ts-aac.ts", std::string(Clip) + "-t 1 -map 0:v -map 1:a -c:v mpeg2video -c:a aac -f mpegts");
    const std::string tracks = ThreeTracks("ts-three-tracks.ts", "");
    struct TCase {
        std::string Input;
        std::vector<int32_t> Audio;
        int32_t Program;
        int32_t Expected;
        const char* Refused;
    };
    const std::vector<TCase> cases = {
        {h264, {}, 0, DEMUX_UNSUPPORTED_CODEC, "H.264"},
        {aac, {1}, 0, DEMUX_UNSUPPORTED_CODEC, "AAC"},
        {tracks, {4}, 0, DEMUX_NO_SUCH_AUDIO, nullptr},
        {tracks, {1, 300}, 0, DEMUX_NO_SUCH_AUDIO, nullptr},
        {tracks, {}, 7, DEMUX_NO_SUCH_PROGRAM, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Input + " " + std::to_string(c.Expected));
        TTempDir dir;
        const TPass p = Transport(c.Input, dir.Path("r"), c.Audio, c.Program);
        EXPECT_EQ(p.Result, c.Expected);
        if (c.Refused) {
            ASSERT_GE(p.Info.Refused, 0);
            EXPECT_STREQ(p.Info.Streams[p.Info.Refused].Codec, c.Refused);
        }
        EXPECT_TRUE(FilesIn(dir).empty());
    }
    // The default choice passes over a track of a kind not taken: video alone.
    TTempDir dir;
    EXPECT_EQ(Transport(aac, dir.Path("v")).Result, DEMUX_MPEG2_VIDEO);

    // An existing output is not replaced with DEMUX_NO_REPLACE, and nothing else is written.
    TTempDir keep;
    WriteFile(keep.Path("k.ac3"), Bytes{1, 2, 3});
    EXPECT_EQ(Transport(tracks, keep.Path("k"), {}, 0, DEMUX_NO_REPLACE).Result, DEMUX_OUTPUT_EXISTS);
    EXPECT_EQ(FilesIn(keep), std::vector<std::string>{"k.ac3"});
    EXPECT_TRUE(ReadFile(keep.Path("k.ac3")) == (Bytes{1, 2, 3}));
}

namespace {

// Packets of a 188-byte transport stream, for damaging.
std::vector<Bytes> Packets(const Bytes& ts)
{
    std::vector<Bytes> out;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
        out.emplace_back(ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + 188));
    return out;
}

Bytes Join(const std::vector<Bytes>& packets)
{
    Bytes out;
    for (const Bytes& p : packets)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

int PidOf(const Bytes& p)
{
    return ((p[1] & 0x1F) << 8) | p[2];
}

} // namespace

// Damaged recordings: each kind of damage is counted, the pass succeeds and the video keeps
// nearly all of its bytes; the other streams stay exactly as ffmpeg copies the clean recording.
TEST(TransportStream, DamagedRecordings)
{
    const std::string clean = ThreeTracks("ts-three-tracks.ts", "");
    TTempDir refs;
    const Bytes refVideo = FfmpegCopy(refs, clean, 256, "mpeg2video");
    const Bytes refAc3 = FfmpegCopy(refs, clean, 257, "ac3");
    const std::vector<Bytes> packets = Packets(ReadFile(clean));
    ASSERT_GT(packets.size(), 1000u);

    // Only video packets in the middle of a PES packet are damaged (no unit start), so that the
    // damage stays inside the video stream.
    std::vector<size_t> victims;
    for (size_t i = 200; i < packets.size() && victims.size() < 5; i += 150) {
        while (i < packets.size() && (PidOf(packets[i]) != 256 || (packets[i][1] & 0x40)))
            ++i;
        victims.push_back(i);
    }
    ASSERT_EQ(victims.size(), 5u);

    struct TCase {
        const char* Name;
        int64_t DeMuxTsInfo::*Counter;
        Bytes Input;
    };
    std::vector<TCase> cases;
    {
        std::vector<Bytes> d;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (std::find(victims.begin(), victims.end(), i) == victims.end())
                d.push_back(packets[i]);
        }
        cases.push_back({"dropped packets", &DeMuxTsInfo::ContinuityGaps, Join(d)});
    }
    {
        std::vector<Bytes> d = packets;
        for (size_t v : victims) {
            d[v][1] |= 0x80; // transport error, as a receiver flags a packet it could not correct
            d[v][2] ^= 0x5A; // and the PID itself damaged
        }
        cases.push_back({"transport errors", &DeMuxTsInfo::ErrorPackets, Join(d)});
    }
    {
        // Bytes lost inside packets: the sync is lost and must be found again.
        Bytes d;
        for (size_t i = 0; i < packets.size(); ++i) {
            const bool cut = std::find(victims.begin(), victims.end(), i) != victims.end();
            d.insert(d.end(), packets[i].begin(), packets[i].begin() + (cut ? 61 : 188));
        }
        cases.push_back({"truncated packets", &DeMuxTsInfo::Resyncs, d});
    }
    {
        // Garbage before the first packet, as a capture that began mid-packet.
        Bytes d = {0x12, 0x47, 0x00, 0x47};
        d.resize(1000, 0x47);
        const Bytes all = Join(packets);
        d.insert(d.end(), all.begin(), all.end());
        cases.push_back({"leading garbage", &DeMuxTsInfo::SkippedBytes, d});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        WriteFile(dir.Path("in.ts"), c.Input);
        const TPass p = Transport(dir.Path("in.ts"), dir.Path("d"));
        ASSERT_EQ(p.Result, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO);
        EXPECT_GT(p.Info.*c.Counter, 0);
        const Bytes video = ReadFile(dir.Path("d.m2v"));
        EXPECT_LE(video.size(), refVideo.size());
        EXPECT_GE(video.size() + 5 * 184, refVideo.size());
        EXPECT_TRUE(ReadFile(dir.Path("d.ac3")) == refAc3);
    }
}

// Two recordings joined at a packet boundary, as a receiver appends one to another: the
// continuity counters and time stamps jump, and each output is the two copies one after the other.
TEST(TransportStream, JoinedRecordings)
{
    const std::string first = ThreeTracks("ts-three-tracks.ts", "");
    const std::string second = MakeFixture(
        "ts-second-recording.ts",
        "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=300:sample_rate=48000 -t 2 -map 0:v "
        "-map 1:a -c:v mpeg2video -c:a ac3 -output_ts_offset 5000 -f mpegts");
    TTempDir dir;
    Bytes joined = ReadFile(first);
    const Bytes tail = ReadFile(second);
    joined.insert(joined.end(), tail.begin(), tail.end());
    WriteFile(dir.Path("joined.ts"), joined);

    const TPass p = Transport(dir.Path("joined.ts"), dir.Path("j"));
    ASSERT_EQ(p.Result, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO);
    EXPECT_EQ(p.Info.Joins, 1);
    EXPECT_EQ(p.Info.ContinuityGaps, 0); // the counters' jump at the join is no damage
    EXPECT_EQ(Transport(first, dir.Path("clean")).Info.Joins, 0);
    Bytes video = FfmpegCopy(dir, first, 256, "mpeg2video");
    const Bytes video2 = FfmpegCopy(dir, second, 256, "mpeg2video");
    video.insert(video.end(), video2.begin(), video2.end());
    Bytes audio = FfmpegCopy(dir, first, 257, "ac3");
    const Bytes audio2 = FfmpegCopy(dir, second, 257, "ac3");
    audio.insert(audio.end(), audio2.begin(), audio2.end());
    EXPECT_TRUE(ReadFile(dir.Path("j.m2v")) == video);
    EXPECT_TRUE(ReadFile(dir.Path("j.ac3")) == audio);

    // Packets lost just after the join are still damage: inside a video PES packet of the second
    // recording, and a PAT of the first one (after which only the tables begin anew).
    std::vector<Bytes> packets = Packets(ReadFile(first));
    const size_t join = packets.size();
    const std::vector<Bytes> more = Packets(tail);
    packets.insert(packets.end(), more.begin(), more.end());
    size_t video2nd = join;
    for (int seen = 0; video2nd < packets.size(); ++video2nd) {
        if (PidOf(packets[video2nd]) == 256 && !(packets[video2nd][1] & 0x40) && ++seen == 3)
            break;
    }
    size_t pat = join / 2;
    while (pat < join && PidOf(packets[pat]) != 0)
        ++pat;
    struct TCase {
        const char* Name;
        size_t Lost;
    };
    for (const TCase& c : {TCase{"video packet after the join", video2nd}, TCase{"a PAT before it", pat}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Lost, packets.size());
        std::vector<Bytes> damaged = packets;
        damaged.erase(damaged.begin() + static_cast<long>(c.Lost));
        WriteFile(dir.Path("damaged.ts"), Join(damaged));
        const TPass d = Transport(dir.Path("damaged.ts"), dir.Path("d"));
        ASSERT_EQ(d.Result, DEMUX_MPEG2_VIDEO | DEMUX_AC3_AUDIO);
        EXPECT_EQ(d.Info.ContinuityGaps, 1);
    }
}

namespace {

// A recording of `video` seconds of grey picture and `audio` seconds of silence in codec; with
// `flash`, a white picture at 1 s and a 1 kHz beep from 1 s on, at 5000 s on the clock.
std::string SpliceRecording(const std::string& codec, const std::string& video, const std::string& audio, bool flash)
{
    const std::string name = "ts-splice-" + codec + "-" + video + "-" + audio + (flash ? "-flash" : "") + ".ts";
    const std::string picture = flash ? "color=c=black:size=352x288:rate=25:duration=" + video +
                                            ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(n,25)'"
                                      : "color=c=gray:size=352x288:rate=25:duration=" + video;
    const std::string sound = flash ? "aevalsrc='0.8*sin(2*PI*1000*t)*between(t,1,1.2)':s=48000:d=" + audio
                                    : "aevalsrc=0:s=48000:d=" + audio;
    return MakeFixture(name, "-f lavfi -i \"" + picture + "\" -f lavfi -i \"" + sound +
                                 "\" -map 0:v -map 1:a -c:v mpeg2video -g 12 -c:a " + codec +
                                 (flash ? " -output_ts_offset 5000" : "") + " -f mpegts");
}

// An elementary stream decoded by ffmpeg into raw bytes (filter and format as given).
Bytes Decoded(const TTempDir& dir, const std::string& input, const std::string& args)
{
    const std::string out = dir.Path("decoded.raw");
    int status = 0;
    const std::string log = fwtest::Run("ffmpeg -nostdin -y -v error -i " + Quote(input) + " " + args + " " +
                                            Quote(out) + " 2>&1",
                                        &status);
    if (status != 0)
        throw std::runtime_error("ffmpeg decode failed: " + log);
    return ReadFile(out);
}

// Seconds of an elementary stream as ffprobe counts its packets.
double ProbedSeconds(const std::string& input)
{
    const std::string out = fwtest::Run("ffprobe -v error -show_entries packet=duration_time -of csv=p=0 " + Quote(input));
    double total = 0;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        if (end > at)
            total += std::atof(out.substr(at, end - at).c_str());
        at = end + 1;
    }
    return total;
}

} // namespace

// Two recordings joined where the first one's audio runs longer or shorter than its video, as a
// receiver leaves them when a recording stops: after the join the audio must be where its time
// stamps put it against the video, so the beep of the second recording stays on its flash and
// audio and video end together.
TEST(TransportStream, JoinsKeepTheAudioInStep)
{
    struct TCase {
        const char* Codec;
        const char* Audio; // seconds of the first recording's audio against 2 s of video
        const char* Extension;
        bool Drops;
    };
    const TCase cases[] = {
        {"mp2", "2.6", ".mpa", true},
        {"mp2", "1.4", ".mpa", false},
        {"ac3", "2.6", ".ac3", true},
        {"ac3", "1.4", ".ac3", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Codec) + " first audio " + c.Audio + " s");
        const double frame = std::string(c.Codec) == "ac3" ? 0.032 : 0.024;
        TTempDir dir;
        Bytes joined = ReadFile(SpliceRecording(c.Codec, "2", c.Audio, false));
        const Bytes second = ReadFile(SpliceRecording(c.Codec, "2", "2", true));
        joined.insert(joined.end(), second.begin(), second.end());
        WriteFile(dir.Path("joined.ts"), joined);
        const TPass p = Transport(dir.Path("joined.ts"), dir.Path("j"));
        ASSERT_GT(p.Result, 0);
        EXPECT_EQ(p.Info.Joins, 1);
        EXPECT_EQ(p.Info.ContinuityGaps, 0);
        ASSERT_EQ(p.Info.JoinNoteCount, 1);
        const DeMuxTsJoin& note = p.Info.JoinNotes[0];
        EXPECT_EQ(note.Join, 1);
        EXPECT_EQ(note.Track, 1);
        EXPECT_EQ(note.Short, 0);
        // 0.6 s too much or too little audio, in whole frames
        EXPECT_NEAR(c.Drops ? note.Dropped : note.Inserted, 0.6 / frame, 1.5);
        EXPECT_EQ(c.Drops ? note.Inserted : note.Dropped, 0);

        // The flash: the first bright picture of the second recording (after 2 s of video).
        const Bytes pictures = Decoded(dir, dir.Path("j.m2v"), "-vf scale=8:8,format=gray -f rawvideo");
        int flash = -1;
        for (size_t f = 50; f * 64 + 64 <= pictures.size() && flash < 0; ++f) {
            int sum = 0;
            for (int i = 0; i < 64; ++i)
                sum += pictures[f * 64 + i];
            if (sum > 64 * 128)
                flash = static_cast<int>(f);
        }
        ASSERT_EQ(flash, 75);
        const Bytes samples = Decoded(dir, dir.Path(std::string("j") + c.Extension), "-ac 1 -ar 48000 -f s16le");
        double beep = -1;
        for (size_t i = 0; i + 1 < samples.size() / 2 && beep < 0; ++i) {
            const int16_t v = static_cast<int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
            if (v > 8000 || v < -8000)
                beep = double(i) / 48000;
        }
        ASSERT_GE(beep, 0);
        EXPECT_NEAR(beep, flash / 25.0, frame / 2);
        EXPECT_NEAR(ProbedSeconds(dir.Path(std::string("j") + c.Extension)), ProbedSeconds(dir.Path("j.m2v")), frame);
        // Every frame, the ones put in too, decodes with its checksums right.
        int status = 0;
        const std::string errors = fwtest::Run("ffmpeg -nostdin -v error -err_detect crccheck+explode -i " +
                                                   Quote(dir.Path(std::string("j") + c.Extension)) + " -f null - 2>&1",
                                               &status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "");
    }
}

namespace {

// Counts the packets the splitter hands on and keeps their first bytes.
class TCollect final : public demux::TTsPacketSink {
public:
    std::vector<uint32_t> Heads;
    void Packet(const uint8_t* p) override
    {
        Heads.push_back((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
        EXPECT_EQ(p[0], 0x47);
    }
};

std::vector<uint32_t> SplitInPieces(const Bytes& data, size_t piece, int* unit)
{
    demux::TTsCounters counters;
    demux::TTsPacketizer splitter(counters);
    TCollect sink;
    Bytes held;
    for (size_t at = 0; at < data.size() || !held.empty();) {
        const size_t take = std::min(piece, data.size() - at);
        held.insert(held.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + take));
        at += take;
        const bool atEnd = at == data.size();
        const size_t used = splitter.Split(held.data(), held.size(), atEnd, sink);
        EXPECT_LE(held.size() - used, demux::TTsPacketizer::MaxRest);
        held.erase(held.begin(), held.begin() + static_cast<long>(used));
        if (atEnd)
            break;
    }
    *unit = splitter.UnitBytes();
    return sink.Heads;
}

} // namespace

// The splitter finds the same packets however the input is cut into blocks, for each packet size,
// behind garbage and across a stretch of damage.
TEST(TransportStream, SplitterIndependentOfBlockBoundaries)
{
    for (const int unit : {188, 192, 204}) {
        Bytes data = {0x00, 0x47, 0x11}; // garbage, with a false sync byte
        for (int i = 0; i < 40; ++i) {
            Bytes u(static_cast<size_t>(unit), 0xAB);
            const size_t sync = unit == 192 ? 4 : 0;
            u[sync] = 0x47;
            u[sync + 1] = static_cast<uint8_t>(i);
            u[sync + 2] = 0x42;
            u[sync + 3] = 0x10;
            data.insert(data.end(), u.begin(), u.end());
            if (i == 20) // a lost stretch: the sync must be found again
                data.insert(data.end(), {0x00, 0x47, 0x00, 0x00, 0x00, 0x47});
        }
        for (const size_t piece : {size_t(1), size_t(7), size_t(188), size_t(189), size_t(1000), size_t(1) << 20}) {
            SCOPED_TRACE("unit " + std::to_string(unit) + ", pieces of " + std::to_string(piece));
            int found = 0;
            const std::vector<uint32_t> heads = SplitInPieces(data, piece, &found);
            EXPECT_EQ(found, unit);
            ASSERT_EQ(heads.size(), 40u);
            for (uint32_t i = 0; i < 40; ++i)
                EXPECT_EQ(heads[i], 0x47004210u | (i << 16));
        }
    }
}
