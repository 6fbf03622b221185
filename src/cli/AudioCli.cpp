/*
 * Decides whether a file name takes the video or the audio path, and prints an analysed audio file
 * as text or JSON. LooksLikeVideo needs only the name and at most the first four bytes, while the
 * printers read a session that already has the audio file open. The frame list of a session closes
 * with an extra entry holding the end offset, so it is one longer than the number of frames. WAV
 * files are described from their own header fields instead of that list.
 */
#include "cli/AudioCli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/Json.h"
#include "cli/VideoInput.h"
#include "stream/FileBuffer.h"
#include "stream/Mpeg2Unit.h"

namespace fw::cli {

bool LooksLikeVideo(const std::string& name)
{
    std::string ext = std::filesystem::path(name).extension().string();
    // Lower case lets .MPG match. The unsigned char parameter matters because tolower is undefined
    // for negative values, which bytes above 127 can become.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    // A listed extension settles it without touching the disk, so a missing .mpg also counts as
    // video.
    for (const char* v : {".m1v", ".m2v", ".mpv", ".mpg", ".mpeg", ".vob", ".m2p"}) {
        if (ext == v)
            return true;
    }
    std::error_code ec;
    // With ec the test answers false instead of throwing, so a missing name or a folder goes to
    // the video path.
    if (!std::filesystem::is_regular_file(name, ec))
        return true;
    uint8_t b[4];
    const int got = ReadFileHead(name, b, 4);
    if (got == -1)
        return true;
    // The count is tested first, so bytes of b that were not filled are never compared; a file too
    // short for a start code counts as audio.
    return got == 4 && IsStartCodeAt(b, SequenceHeaderCode);
}

const char* AudioKindName(const TAudioHeader& h)
{
    switch (h.StreamType) {
    case AudioPcm:
        return "wav";
    case AudioMpeg:
        return "mpeg-audio";
    case AudioAc3:
        return "ac3";
    default:
        return "unknown";
    }
}

void PrintAudioIndex(const std::string& name, const TEditorSession& session, bool json)
{
    const TAudioHeader& h = session.AudioHeader();
    const TWAVFile& wavFile = session.WavFile();
    const bool wav = h.StreamType == AudioPcm;
    // The closing entry is not a frame: a list of 5 entries means 4 frames. WAV output never
    // prints this number.
    const int64_t frames = wav ? 0 : static_cast<int64_t>(session.AudioFrameList().size()) - 1;
    const char* index = wav ? "none" : session.AudioIndexReused() ? "reused" : "built";
    if (json) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("kind", AudioKindName(h));
        if (wav) {
            j.Value("index", index)
                .Value("channels", static_cast<int>(wavFile.ChannelMode))
                .Value("sampleRate", static_cast<int64_t>(wavFile.SampleRate))
                .Value("bytesPerSecond", static_cast<int64_t>(wavFile.BytesPerSecond))
                .Value("bitsPerSample", static_cast<int>(wavFile.BitsPerSample))
                .Value("dataSize", static_cast<int64_t>(wavFile.DataSize));
        } else {
            j.Value("frames", frames)
                .Value("index", index)
                .Value("firstFrameOffset", h.Offset)
                .Value("version", static_cast<int>(h.Version))
                .Value("layer", static_cast<int>(h.Layer))
                .Value("sampleRate", static_cast<int64_t>(h.SampleRate))
                .Value("bitRate", static_cast<int>(h.BitRate))
                .Value("frameSize", static_cast<int>(h.FrameSize))
                .Value("frameTime", h.FrameTime)
                .Value("mode", static_cast<int>(h.Mode))
                .Value("modeExtension", static_cast<int>(h.ModeExtension));
        }
        // Common to both kinds; the keys before it differ, so a reader should look at "kind"
        // first.
        j.Value("durationMs", static_cast<int64_t>(session.AudioDuration())).EndObject();
        std::cout << j.Text() << '\n';
        return;
    }
    std::cout << "File: " << name << '\n' << "Kind: " << AudioKindName(h) << '\n';
    if (wav) {
        std::cout << "Index: none (WAV files are not indexed)\n"
                  << "Channels: " << wavFile.ChannelMode << '\n'
                  << "Sample rate: " << wavFile.SampleRate << " Hz\n"
                  << "Bits per sample: " << wavFile.BitsPerSample << '\n'
                  << "Data size: " << wavFile.DataSize << '\n';
    } else {
        char frameTime[32];
        // Text output rounds to three decimals, 26.12245 becoming 26.122, while JSON receives the
        // unrounded value.
        std::snprintf(frameTime, sizeof frameTime, "%.3f", h.FrameTime);
        std::cout << "Frames: " << frames << '\n'
                  << "Index: " << index << '\n'
                  << "First frame at: " << h.Offset << '\n'
                  << "Sample rate: " << h.SampleRate << " Hz\n"
                  << "Bit rate: " << h.BitRate << " kbit/s\n"
                  << "Frame size: " << h.FrameSize << '\n'
                  << "Frame time: " << frameTime << " ms\n";
    }
    std::cout << "Duration: " << session.AudioDuration() << " ms\n";
}

void PrintAudioFrames(const std::string& name, const TEditorSession& session, bool json)
{
    const TAudioFrameList& list = session.AudioFrameList();
    if (json) {
        TJsonWriter j;
        j.BeginObject().Value("file", name).Value("kind", AudioKindName(session.AudioHeader())).BeginArray("frames");
        // Stops before the closing entry, which is written as "end" below. Writing i + 1 < size
        // avoids size - 1, which would wrap to a huge number for an empty list.
        for (size_t i = 0; i + 1 < list.size(); ++i)
            j.BeginObject().Value("frame", static_cast<int64_t>(i)).Value("offset", list[i].Offset).EndObject();
        j.EndArray().Value("end", list.back().Offset).EndObject();
        std::cout << j.Text() << '\n';
        return;
    }
    std::string out;
    // A guess of 16 characters a line to save reallocations; longer lines merely make the string
    // grow.
    out.reserve(list.size() * 16);
    // Two 64-bit numbers take at most 20 characters each, so with the space, line break and
    // terminator 43 bytes are enough.
    char line[64];
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        std::snprintf(line, sizeof line, "%zu %lld\n", i, static_cast<long long>(list[i].Offset));
        out += line;
    }
    // Needs a list with at least its closing entry, since back() on an empty one is undefined.
    std::snprintf(line, sizeof line, "end %lld\n", static_cast<long long>(list.back().Offset));
    out += line;
    std::cout << out;
}

} // namespace fw::cli
