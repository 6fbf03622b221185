#include "dvdplayer/DvdStreamDecoder.h"

#include "core/LibraryLog.h"
#include "dvdplayer/DvdVolume.h"
#include "av/AudioDecoder.h"
#include "av/LogRoute.h"
#include "av/VideoStreamDecoder.h"

#include <algorithm>

namespace fw {

namespace {

enum : int {
    PackSize = 2048,
    PackHeaderSize = 14,          // MPEG-2 pack header without its stuffing
    PesHeaderSize = 6,            // start code, stream id, length
    StreamVideo = 0xE0,
    StreamPrivate1 = 0xBD,
    StreamMpegAudio = 0xC0,       // to 0xC7
    StreamPackHeader = 0xBA,
    SubSpu = 0x20,                // to 0x3F
    SubAc3 = 0x80,                // to 0x87
    SubLpcm = 0xA0,               // to 0xA7
    AudioSubHeader = 4,           // sub-stream number, frame count, first access unit
    LpcmHeader = 7,               // and then emphasis and frame number, format, dynamic range
    PtsFlag = 0x80,
    MaxQueuedPictures = 64,       // a player that stops taking pictures does not grow without end
    MaxPictureWidth = 720,        // DVD-Video's largest picture; a larger one is a damaged
    MaxPictureHeight = 576,       // sequence header (up to 16383 x 16383, a gigabyte a picture)
};

constexpr int64_t PtsWrap = int64_t(1) << 33;

int64_t ReadPts(const uint8_t* p)
{
    return (int64_t((p[0] >> 1) & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

} // namespace

TDvdStreamDecoder::TDvdStreamDecoder()
    : Video(std::make_unique<av::TVideoStreamDecoder>(MaxPictureWidth, MaxPictureHeight))
{
    // libav's warnings on a damaged title go to the library log, never to a terminal.
    av::RouteLog(&LibraryLogLine);
}

TDvdStreamDecoder::~TDvdStreamDecoder() = default;

void TDvdStreamDecoder::SelectAudio(int stream)
{
    if (stream == AudioStream)
        return;
    AudioStream = stream;
    AudioDecoder.reset();
    Coding = AudioNone;
    SoundQueue.clear();
    NextSoundUs = -1;
}

void TDvdStreamDecoder::SelectSubpicture(int stream)
{
    if (stream == SpuStream)
        return;
    SpuStream = stream;
    Spu.Clear();
    SpuQueue.clear();
}

void TDvdStreamDecoder::Feed(const uint8_t* blocks, int count, int64_t clockMs)
{
    static_assert(PackPadding >= av::TVideoStreamDecoder::InputPadding && PackPadding >= av::TAudioDecoder::InputPadding);
    for (int b = 0; b < count; ++b) {
        TPack& p = PendingPacks.emplace_back();
        std::copy_n(blocks + size_t(b) * PackSize, PackSize, p.Bytes.begin());
        p.ClockMs = clockMs;
    }
}

bool TDvdStreamDecoder::DecodePending(int count)
{
    for (int i = 0; i < count && !PendingPacks.empty(); ++i) {
        const TPack& p = PendingPacks.front();
        Demux(p.Bytes.data(), p.ClockMs);
        PendingPacks.pop_front();
    }
    return !PendingPacks.empty();
}

void TDvdStreamDecoder::Demux(const uint8_t* pack, int64_t clockMs)
{
    const uint8_t* p = pack;
    const uint8_t* end = p + PackSize;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != StreamPackHeader)
        return;
    dvd::TDvdNavPacket nav;
    if (dvd::TDvdVolume::ParseNavPacket(pack, nav)) {
        // Presentation times from here on count from the VOBU's start on the navigator's clock.
        HaveTimeBase = true;
        BasePtm = nav.StartPtm;
        BaseMs = clockMs;
        return;
    }
    p += PackHeaderSize + (p[13] & 7);
    while (end - p >= PesHeaderSize && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        const int id = p[3];
        const int length = (p[4] << 8) | p[5];
        const uint8_t* next = p + PesHeaderSize + length;
        if (next > end)
            break;
        const bool media = id == StreamVideo || id == StreamPrivate1 || (id & 0xF8) == StreamMpegAudio;
        if (media && length >= 3 && (p[6] & 0xC0) == 0x80) {
            const uint8_t* payload = p + PesHeaderSize + 3 + p[8];
            int64_t ms = -1;
            if ((p[7] & PtsFlag) && p[8] >= 5 && HaveTimeBase) {
                int64_t d = (ReadPts(p + 9) - BasePtm) % PtsWrap;
                if (d >= PtsWrap / 2)
                    d -= PtsWrap;
                else if (d < -PtsWrap / 2)
                    d += PtsWrap;
                ms = BaseMs + d / 90;
            }
            const int size = int(next - payload);
            if (size > 0) {
                if (id == StreamVideo) {
                    DecodeVideo(payload, size, ms);
                } else if ((id & 0xF8) == StreamMpegAudio) {
                    if ((id & 7) == AudioStream)
                        DecodeAudio(AudioMpeg, payload, size, ms);
                } else {
                    const int sub = payload[0];
                    if ((sub & 0xE0) == SubSpu) {
                        if ((sub & 0x1F) == SpuStream && Spu.Feed(payload + 1, size - 1, ms))
                            SpuQueue.push_back(Spu.Image());
                    } else if (size > AudioSubHeader && (sub & 0xF8) == SubAc3 && (sub & 7) == AudioStream) {
                        DecodeAudio(AudioAc3, payload + AudioSubHeader, size - AudioSubHeader, ms);
                    } else if (size > LpcmHeader && (sub & 0xF8) == SubLpcm && (sub & 7) == AudioStream) {
                        // The time is that of the first frame starting in the packet: the samples
                        // before it (the pointer counts from the header's fourth byte) come earlier.
                        const int first = (payload[2] << 8) | payload[3];
                        const int format = payload[5];
                        const int bits = 16 + 4 * ((format >> 6) & 3);
                        const int rate = (format & 0x30) ? 96000 : 48000;
                        const int64_t bytesPerSecond = int64_t(rate) * ((format & 7) + 1) * bits / 8;
                        if (ms >= 0 && first > LpcmHeader - 3)
                            ms -= int64_t(first - (LpcmHeader - 3)) * 1000 / bytesPerSecond;
                        DecodeAudio(AudioLpcm, payload + AudioSubHeader, size - AudioSubHeader, ms);
                    }
                }
            }
        }
        p = next;
    }
}

void TDvdStreamDecoder::DecodeVideo(const uint8_t* data, int size, int64_t ptsMs)
{
    std::vector<av::TStreamPicture> decoded;
    ErrorCount += Video->Decode(data, size, ptsMs, decoded);
    TakePictures(decoded);
}

void TDvdStreamDecoder::TakePictures(std::vector<av::TStreamPicture>& decoded)
{
    for (av::TStreamPicture& f : decoded) {
        TDvdPicture pic;
        pic.Width = f.Width;
        pic.Height = f.Height;
        pic.Rgb = std::move(f.Pixels);
        pic.DisplayAspect = f.DisplayAspect;
        // A picture without a time of its own follows the one before by a frame.
        pic.DueMs = f.PtsMs ? *f.PtsMs : (NextPictureMs >= 0 ? NextPictureMs : BaseMs);
        NextPictureMs = pic.DueMs + f.FrameMs;
        pic.Serial = ++Serial;
        if (PictureQueue.size() >= MaxQueuedPictures)
            PictureQueue.pop_front();
        PictureQueue.push_back(std::move(pic));
    }
}

void TDvdStreamDecoder::DecodeAudio(TDvdAudioCoding coding, const uint8_t* data, int size, int64_t ptsMs)
{
    if (coding != Coding) {
        Coding = coding;
        const av::TAudioCodec codec = coding == AudioAc3    ? av::TAudioCodec::Ac3
                                      : coding == AudioMpeg ? av::TAudioCodec::Mpeg
                                                            : av::TAudioCodec::DvdLpcm;
        AudioDecoder = std::make_unique<av::TAudioDecoder>(codec, SoundRate);
        if (!AudioDecoder->IsOpen())
            ++ErrorCount;
    }
    std::vector<av::TPcmSound> decoded;
    ErrorCount += AudioDecoder->Decode(data, size, ptsMs, decoded);
    TakeSound(decoded);
}

void TDvdStreamDecoder::TakeSound(std::vector<av::TPcmSound>& decoded)
{
    for (av::TPcmSound& s : decoded) {
        TDvdSound sound;
        const int64_t got = int64_t(s.Samples.size() / SoundChannels);
        sound.Samples = std::move(s.Samples);
        // Sound without a time of its own follows the sound before, counted in samples so that
        // rounding does not add up.
        const int64_t dueUs = s.PtsMs ? *s.PtsMs * 1000 : (NextSoundUs >= 0 ? NextSoundUs : BaseMs * 1000);
        sound.DueMs = dueUs / 1000;
        NextSoundUs = dueUs + got * 1000000 / SoundRate;
        SampleCount += uint64_t(got);
        SoundQueue.push_back(std::move(sound));
    }
}

void TDvdStreamDecoder::Drain()
{
    // The parser holds the last picture until the next one starts; the decoder holds back one
    // reference picture. Both give them up here, and the decoder then takes new input again.
    DecodePending(int(PendingPacks.size()));
    std::vector<av::TStreamPicture> decoded;
    ErrorCount += Video->Drain(decoded);
    TakePictures(decoded);
}

void TDvdStreamDecoder::Flush()
{
    Video->Flush();
    AudioDecoder.reset();
    Coding = AudioNone;
    PendingPacks.clear();
    PictureQueue.clear();
    SoundQueue.clear();
    SpuQueue.clear();
    Spu.Clear();
    NextPictureMs = NextSoundUs = -1;
}

} // namespace fw
