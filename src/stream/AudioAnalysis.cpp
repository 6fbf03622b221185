/*
 * Recognises an audio file and collects what is needed to work with it: header values, duration
 * and, for MPEG audio or AC-3, the frame list. The name alone picks the branch. The WAV branch
 * derives everything from the loaded header, while the other opens the stream, reads its first
 * header and then builds or reuses the index, in that order.
 */
#include "stream/AudioAnalysis.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "stream/FileBuffer.h"
#include "stream/TimeCode.h"

namespace fw {

bool IsWavName(const std::string& audioName)
{
    std::string upper = audioName;
    // The unsigned char parameter matters: toupper is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.find(".WAV") != std::string::npos;
}

int AnalyseAudio(const std::string& audioName, bool rebuild, TAudioAnalysis& out, const TParserObserver& observer)
{
    out = TAudioAnalysis{};
    std::error_code ec;
    if (IsWavName(audioName)) {
        if (!std::filesystem::exists(audioName, ec))
            return AudioFileMissing;
        // Only a regular file is read: a FIFO would keep the header read waiting.
        if (ReadFileHead(audioName, nullptr, 0) < 0)
            return AudioFileUnreadable;
        if (!out.Wav.Load(audioName))
            return AudioWavUnrecognised;
        out.Header.StreamType = AudioPcm;
        out.Header.Mode = static_cast<uint8_t>(out.Wav.ChannelMode);
        out.Header.SampleRate = out.Wav.SampleRate;
        // For example 176400 bytes per second give 1411200 / 1024 = 1378. The 64-bit product
        // cannot overflow.
        out.Header.BitRate = static_cast<uint16_t>(static_cast<uint64_t>(out.Wav.BytesPerSecond) * 8 / 1024);
        // A header may claim more data than 32 bits of milliseconds can count.
        out.AudioDuration = static_cast<int32_t>(std::min<int64_t>(Round(out.Wav.Duration() * 1000), INT32_MAX));
        return AudioAnalysed;
    }
    TMpegAudio audio;
    audio.Observer = observer;
    switch (audio.Open(audioName)) {
    case -2:
        return AudioFileMissing;
    case -1:
        return AudioFileUnreadable;
    default:
        break;
    }
    audio.ReuseIndex = !rebuild;
    // A result of -1 does not stop the analysis; only lower ones do.
    if (audio.ReadFirstHeader(out.Header) < -1)
        return audio.ReadFailed() ? AudioFileUnreadable : AudioHeaderCorrupt;
    const int built = audio.BuildAudioIndex(&out.AudioFrameList, nullptr);
    if (built == -6)
        return AudioNoCompleteFrame;
    if (built == -7)
        return AudioFileUnreadable;
    // Any other failure of the build shows only here, as an empty list.
    if (out.AudioFrameList.empty())
        return AudioNoFrameList;
    out.IndexReused = built == 0;
    out.IndexWriteError = audio.IndexWriteError;
    out.AudioDuration = AudioDurationOf(out.AudioFrameList, out.Header.FrameTime);
    return AudioAnalysed;
}

} // namespace fw
