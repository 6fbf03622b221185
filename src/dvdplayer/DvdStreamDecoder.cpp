#include "dvdplayer/DvdStreamDecoder.h"

#include "core/LibraryLog.h"
#include "demux/PsReader.h"
#include "dvdplayer/DvdVolume.h"
#include "av/AudioDecoder.h"
#include "av/LogRoute.h"
#include "av/VideoStreamDecoder.h"

#include <algorithm>

namespace fw {

namespace {

enum : int {
    PackSize = 2048,
    MaxQueuedPictures = 64,       // a player that stops taking pictures does not grow without end
    MaxPictureWidth = 720,        // DVD-Video's largest picture; a larger one is a damaged
    MaxPictureHeight = 576,       // sequence header (up to 16383 x 16383, a gigabyte a picture)
};

constexpr int64_t PtsWrap = int64_t(1) << 33;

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
    Coding = TDvdAudioCoding::None;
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
    using demux::TStreamId;
    using demux::TSubStreamKind;
    demux::TPackScanner scanner(pack, PackSize);
    demux::TPackItem item;
    if (!scanner.Next(item) || item.Id != TStreamId::Pack || item.Offset != 0)
        return;
    dvd::TDvdNavPacket nav;
    if (dvd::TDvdVolume::ParseNavPacket(pack, nav)) {
        // Presentation times from here on count from the VOBU's start on the navigator's clock.
        HaveTimeBase = true;
        BasePtm = nav.StartPtm;
        BaseMs = clockMs;
        return;
    }
    while (scanner.Next(item)) {
        const TStreamId id = item.Id;
        const bool mpegAudio = demux::IsMpegAudio(id);
        if ((id != TStreamId::Video && id != TStreamId::Private1 && !mpegAudio) || !item.Pes.Mpeg2)
            continue;
        int64_t ms = -1;
        if (item.Pes.Pts >= 0 && HaveTimeBase) {
            int64_t d = (item.Pes.Pts - BasePtm) % PtsWrap;
            if (d >= PtsWrap / 2)
                d -= PtsWrap;
            else if (d < -PtsWrap / 2)
                d += PtsWrap;
            ms = BaseMs + d / 90;
        }
        const uint8_t* payload = item.Payload;
        const int size = int(item.PayloadBytes);
        if (size <= 0)
            continue;
        if (id == TStreamId::Video) {
            DecodeVideo(payload, size, ms);
        } else if (mpegAudio) {
            if (demux::StreamNumber(id) == AudioStream)
                DecodeAudio(TDvdAudioCoding::Mpeg, payload, size, ms);
        } else {
            const uint8_t sub = payload[0];
            const TSubStreamKind kind = demux::KindOf(sub);
            const int number = demux::SubStreamNumber(sub);
            const int header = demux::SubStreamHeaderBytes(kind);
            if (kind == TSubStreamKind::Subpicture) {
                if (number == SpuStream && Spu.Feed(payload + 1, size - 1, ms))
                    SpuQueue.push_back(Spu.Image());
            } else if (size > header && kind == TSubStreamKind::Ac3 && number == AudioStream) {
                DecodeAudio(TDvdAudioCoding::Ac3, payload + header, size - header, ms);
            } else if (size > header && kind == TSubStreamKind::Lpcm && number == AudioStream) {
                // The decoder takes the last three bytes of the LPCM header (its format) with
                // the samples. The time is that of the first frame starting in the packet: the
                // samples before it (the pointer counts from the header's fourth byte) come earlier.
                const int samplesFrom = header - 3;
                const int first = (payload[2] << 8) | payload[3];
                const int format = payload[5];
                const int bits = 16 + 4 * ((format >> 6) & 3);
                const int rate = (format & 0x30) ? 96000 : 48000;
                const int64_t bytesPerSecond = int64_t(rate) * ((format & 7) + 1) * bits / 8;
                if (ms >= 0 && first > samplesFrom)
                    ms -= int64_t(first - samplesFrom) * 1000 / bytesPerSecond;
                DecodeAudio(TDvdAudioCoding::Lpcm, payload + samplesFrom, size - samplesFrom, ms);
            }
        }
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
        const av::TAudioCodec codec = coding == TDvdAudioCoding::Ac3    ? av::TAudioCodec::Ac3
                                      : coding == TDvdAudioCoding::Mpeg ? av::TAudioCodec::Mpeg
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

void TDvdStreamDecoder::Recycle(std::vector<uint8_t>&& rgb)
{
    if (Video)
        Video->Recycle(std::move(rgb));
}

void TDvdStreamDecoder::Flush()
{
    Video->Flush();
    AudioDecoder.reset();
    Coding = TDvdAudioCoding::None;
    PendingPacks.clear();
    PictureQueue.clear();
    SoundQueue.clear();
    SpuQueue.clear();
    Spu.Clear();
    NextPictureMs = NextSoundUs = -1;
}

} // namespace fw
