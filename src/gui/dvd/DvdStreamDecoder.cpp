/*
 * Turns 2048-byte DVD packs into timed BGRA pictures, stereo 16-bit sound and subpicture images,
 * each kind in a queue of its own. Feed only copies packs; DecodePending later demuxes a limited
 * number of them and hands each payload to the decoder of its stream. A navigation pack sets the
 * time base by which the following time stamps become milliseconds on the navigator's clock, so
 * packs must arrive in stream order. Pictures and sound without a time continue from the one
 * before. Flush drops everything waiting, while Drain brings out the last pictures.
 */
#include "gui/dvd/DvdStreamDecoder.h"

#include "core/LibraryLog.h"
#include "dvdplayer/DvdVolume.h"
#include "av/AvLogRoute.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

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

// Time stamps are 33-bit counts at 90 kHz, so they start again from zero after about 26.5 hours.
constexpr int64_t PtsWrap = int64_t(1) << 33;

// Joins 3, 8, 7, 8 and 7 bits from five bytes into the 33-bit value; the shifts drop the marker
// bit at the low end of the first, third and fifth byte.
int64_t ReadPts(const uint8_t* p)
{
    return (int64_t((p[0] >> 1) & 7) << 30) | (int64_t(p[1]) << 22) | (int64_t(p[2] >> 1) << 15) |
           (int64_t(p[3]) << 7) | (p[4] >> 1);
}

// A null Ctx means that no decoder is open, which the callers test before use. A null Parser marks
// a coding whose packets go to the decoder whole.
struct TCodec {
    AVCodecContext* Ctx = nullptr;
    AVCodecParserContext* Parser = nullptr;

    // Leaves Ctx null on failure. It does not free an earlier decoder, so Close has to come first
    // when one may be open.
    bool Open(AVCodecID id, bool parse)
    {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (codec == nullptr)
            return false;
        Ctx = avcodec_alloc_context3(codec);
        if (avcodec_open2(Ctx, codec, nullptr) < 0) {
            avcodec_free_context(&Ctx);
            return false;
        }
        if (parse)
            Parser = av_parser_init(id);
        return true;
    }
    // Can be called on a codec that was never opened or is already closed, since both pointers are
    // null then.
    void Close()
    {
        if (Parser)
            av_parser_close(Parser);
        Parser = nullptr;
        avcodec_free_context(&Ctx);
    }
};

// Splits data into the codec's frames with its parser, the first one starting in data taking ptsMs,
// and sends them to the decoder; receive takes what comes out. Null data flushes the parser.
// Returns the frames the decoder refused.
template <class F> int ParseAndSend(TCodec& c, AVPacket* packet, const uint8_t* data, int size, int64_t ptsMs, F receive)
{
    int errors = 0;
    bool first = true;
    // With null data the size is 0, so the second condition lets the body run once to flush the
    // parser; the break further down then ends the loop.
    while (size > 0 || data == nullptr) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // Only the first call carries the time. Frames that start later in the same data get none
        // from here, and the receiving side works out their times.
        const int used = av_parser_parse2(c.Parser, c.Ctx, &out, &outSize, data, size,
                                          first && ptsMs >= 0 ? ptsMs : AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        first = false;
        if (used < 0)
            break;
        if (outSize > 0) {
            packet->data = out;
            packet->size = outSize;
            packet->pts = c.Parser->pts;
            if (avcodec_send_packet(c.Ctx, packet) < 0)
                ++errors;
            // Taking out all finished frames after each packet keeps room in the decoder for the
            // next send.
            receive();
        }
        if (data == nullptr)
            break;
        data += used;
        size -= used;
    }
    return errors;
}

} // namespace

// Owns the libav objects. The video decoder is opened once for the decoder's lifetime; the audio
// decoder opens with the first packet of the selected stream.
struct TDvdStreamDecoder::TState {
    TCodec Video, Audio;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwsContext* Sws = nullptr;
    SwrContext* Swr = nullptr;
    // The input format the resampler was built for; ReceiveSound builds a new one when a frame
    // differs in rate, sample format or channel layout.
    int SwrRate = 0, SwrFormat = -1;
    AVChannelLayout SwrLayout{};

    TState()
    {
        Video.Open(AV_CODEC_ID_MPEG2VIDEO, true);
        Packet = av_packet_alloc();
        Frame = av_frame_alloc();
    }
    ~TState()
    {
        sws_freeContext(Sws);
        swr_free(&Swr);
        av_channel_layout_uninit(&SwrLayout);
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        Video.Close();
        Audio.Close();
    }
};

TDvdStreamDecoder::TDvdStreamDecoder() : St(std::make_unique<TState>())
{
    // libav's warnings on a damaged title go to the library log, never to a terminal.
    avlog::Route(&LibraryLogLine);
}

TDvdStreamDecoder::~TDvdStreamDecoder() = default;

// Choosing the current stream again returns early, so the sound is not interrupted. Otherwise
// Coding goes back to AudioNone, which makes the next packet open a decoder. Packs still waiting
// are not lost: Demux compares stream numbers when it decodes, so they already yield the new
// stream.
void TDvdStreamDecoder::SelectAudio(int stream)
{
    if (stream == AudioStream)
        return;
    AudioStream = stream;
    St->Audio.Close();
    Coding = AudioNone;
    SoundQueue.clear();
    NextSoundUs = -1;
}

// Spu is cleared along with the queue so that data from the old stream is not joined to packets of
// the new one.
void TDvdStreamDecoder::SelectSubpicture(int stream)
{
    if (stream == SpuStream)
        return;
    SpuStream = stream;
    Spu.Clear();
    SpuQueue.clear();
}

// Copies the blocks, so the caller may reuse its buffer. Each pack keeps the clock value it came
// with, because Demux may run much later and needs that value for a navigation pack.
void TDvdStreamDecoder::Feed(const uint8_t* blocks, int count, int64_t clockMs)
{
    // Libav decoders may read past the end of their input, so the padding of a pack must be at
    // least what the library asks for.
    static_assert(PackPadding >= AV_INPUT_BUFFER_PADDING_SIZE);
    for (int b = 0; b < count; ++b) {
        TPack& p = PendingPacks.emplace_back();
        std::copy_n(blocks + size_t(b) * PackSize, PackSize, p.Bytes.begin());
        p.ClockMs = clockMs;
    }
}

// Decodes at most count packs and returns true while others wait, which lets the caller spread the
// work. A pack is removed only after Demux, since the payload pointers lead into its bytes.
bool TDvdStreamDecoder::DecodePending(int count)
{
    for (int i = 0; i < count && !PendingPacks.empty(); ++i) {
        const TPack& p = PendingPacks.front();
        Demux(p.Bytes.data(), p.ClockMs);
        PendingPacks.pop_front();
    }
    return !PendingPacks.empty();
}

// Reads one pack: a navigation pack only moves the time base, and in others the PES packets are
// followed one by one. Data without a pack header is ignored.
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
    // The low three bits of byte 13 give the number of stuffing bytes: a value of 2 puts the first
    // packet at offset 16.
    p += PackHeaderSize + (p[13] & 7);
    while (end - p >= PesHeaderSize && p[0] == 0 && p[1] == 0 && p[2] == 1) {
        const int id = p[3];
        const int length = (p[4] << 8) | p[5];
        const uint8_t* next = p + PesHeaderSize + length;
        // A length that runs beyond the pack ends the loop, so no payload reaches past the pack's
        // bytes.
        if (next > end)
            break;
        const bool media = id == StreamVideo || id == StreamPrivate1 || (id & 0xF8) == StreamMpegAudio;
        // The top bits 10 mark an MPEG-2 packet header, and the length of 3 covers its two flag
        // bytes and the header length in p[8]. With p[8] = 5 the payload starts at offset 14.
        if (media && length >= 3 && (p[6] & 0xC0) == 0x80) {
            const uint8_t* payload = p + PesHeaderSize + 3 + p[8];
            int64_t ms = -1;
            if ((p[7] & PtsFlag) && p[8] >= 5 && HaveTimeBase) {
                // Takes the shorter way round the counter. With BasePtm 80 ticks before the wrap
                // and a time stamp of 100, the raw difference is 180 - 2^33; adding PtsWrap gives
                // 180 ticks, or 2 ms.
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
                        // Only the sub-stream number is cut off here, whereas audio has a
                        // four-byte header. Feed returns true when an image is ready to be queued.
                        if ((sub & 0x1F) == SpuStream && Spu.Feed(payload + 1, size - 1, ms))
                            SpuQueue.push_back(Spu.Image());
                    } else if (size > AudioSubHeader && (sub & 0xF8) == SubAc3 && (sub & 7) == AudioStream) {
                        DecodeAudio(AudioAc3, payload + AudioSubHeader, size - AudioSubHeader, ms);
                    } else if (size > LpcmHeader && (sub & 0xF8) == SubLpcm && (sub & 7) == AudioStream) {
                        // The time is that of the first frame starting in the packet: the samples
                        // before it (the pointer counts from the header's fourth byte) come earlier.
                        const int first = (payload[2] << 8) | payload[3];
                        // The low three bits hold the channel count less one, and the top two bits
                        // 0, 1 or 2 stand for 16, 20 or 24 bits a sample.
                        const int format = payload[5];
                        const int bits = 16 + 4 * ((format >> 6) & 3);
                        const int rate = (format & 0x30) ? 96000 : 48000;
                        const int64_t bytesPerSecond = int64_t(rate) * ((format & 7) + 1) * bits / 8;
                        // A pointer of 4 means that a frame starts at the first sample byte, so
                        // nothing is subtracted. For 16-bit stereo at 48 kHz, 192000 bytes a
                        // second, a pointer of 964 leaves 960 bytes before the frame and moves the
                        // time back 5 ms.
                        if (ms >= 0 && first > LpcmHeader - 3)
                            ms -= int64_t(first - (LpcmHeader - 3)) * 1000 / bytesPerSecond;
                        // Three header bytes stay in front of the samples because the LPCM decoder
                        // reads the format from them.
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
    TCodec& v = St->Video;
    if (v.Ctx != nullptr)
        ErrorCount += ParseAndSend(v, St->Packet, data, size, ptsMs, [this] { ReceivePictures(); });
}

// Empties the decoder of finished frames, converts each to BGRA and queues it with its due time.
// Frames with an impossible size are counted as errors before any memory is taken for them.
void TDvdStreamDecoder::ReceivePictures()
{
    AVCodecContext* ctx = St->Video.Ctx;
    while (avcodec_receive_frame(ctx, St->Frame) == 0) {
        AVFrame* f = St->Frame;
        if (f->width <= 0 || f->height <= 0 || f->width > MaxPictureWidth || f->height > MaxPictureHeight) {
            ++ErrorCount;
            continue;
        }
        // Returns the same context while size and pixel format stay the same, and otherwise
        // replaces it and frees the old one.
        St->Sws = sws_getCachedContext(St->Sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!St->Sws) {
            ++ErrorCount;
            continue;
        }
        TDvdPicture pic;
        pic.Width = f->width;
        pic.Height = f->height;
        // Four bytes a pixel without row padding: 720 x 576 takes 1658880 bytes.
        pic.Rgb.resize(size_t(f->width) * f->height * 4);
        uint8_t* dst[4] = {pic.Rgb.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {f->width * 4, 0, 0, 0};
        sws_scale(St->Sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
        // The pixel shape is part of the result: 720 x 576 with 16:15 pixels gives 11520 / 8640,
        // or 4:3.
        pic.DisplayAspect = double(f->width) * sar.num / (double(f->height) * sar.den);
        // A picture without a time of its own follows the one before by a frame.
        const AVRational rate = ctx->framerate.num > 0 ? ctx->framerate : AVRational{25, 1};
        const int64_t frameMs = int64_t(1000) * rate.den / rate.num;
        const int64_t pts = f->best_effort_timestamp;
        // The frame's own time comes first, then the end of the picture before, then the time base
        // when there was no picture since the last Flush.
        pic.DueMs = pts != AV_NOPTS_VALUE ? pts : (NextPictureMs >= 0 ? NextPictureMs : BaseMs);
        NextPictureMs = pic.DueMs + frameMs;
        pic.Serial = ++Serial;
        // The oldest picture makes way, so the queue never holds more than 64 and the newest is
        // kept.
        if (PictureQueue.size() >= MaxQueuedPictures)
            PictureQueue.pop_front();
        PictureQueue.push_back(std::move(pic));
    }
}

void TDvdStreamDecoder::DecodeAudio(TDvdAudioCoding coding, const uint8_t* data, int size, int64_t ptsMs)
{
    TCodec& a = St->Audio;
    if (coding != Coding) {
        a.Close();
        // Set even if Open fails, so a coding that cannot be opened counts one error here, and its
        // later packets leave at the null Ctx test.
        Coding = coding;
        const AVCodecID id = coding == AudioAc3 ? AV_CODEC_ID_AC3 : coding == AudioMpeg ? AV_CODEC_ID_MP2 : AV_CODEC_ID_PCM_DVD;
        if (!a.Open(id, coding != AudioLpcm))
            ++ErrorCount;
    }
    if (a.Ctx == nullptr)
        return;
    if (a.Parser == nullptr) {
        // LPCM packets decode whole; each starts with its own format header.
        St->Packet->data = const_cast<uint8_t*>(data);
        St->Packet->size = size;
        St->Packet->pts = ptsMs >= 0 ? ptsMs : AV_NOPTS_VALUE;
        if (avcodec_send_packet(a.Ctx, St->Packet) < 0)
            ++ErrorCount;
        ReceiveSound();
        return;
    }
    if (size > 0)
        ErrorCount += ParseAndSend(a, St->Packet, data, size, ptsMs, [this] { ReceiveSound(); });
}

void TDvdStreamDecoder::ReceiveSound()
{
    AVCodecContext* ctx = St->Audio.Ctx;
    while (true) {
        const int r = avcodec_receive_frame(ctx, St->Frame);
        // EAGAIN means the decoder wants more input and EOF that it is drained; neither is an
        // error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0) {
            ++ErrorCount;
            return;
        }
        AVFrame* f = St->Frame;
        if (f->sample_rate <= 0 || f->nb_samples <= 0)
            continue;
        if (St->Swr == nullptr || St->SwrRate != f->sample_rate || St->SwrFormat != f->format ||
            av_channel_layout_compare(&St->SwrLayout, &f->ch_layout) != 0) {
            swr_free(&St->Swr);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&St->Swr, &stereo, AV_SAMPLE_FMT_S16, SoundRate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(St->Swr) < 0) {
                // Leaves the pointer null, so the next frame tries to build the resampler again
                // instead of using a half-made one.
                swr_free(&St->Swr);
                ++ErrorCount;
                continue;
            }
            St->SwrRate = f->sample_rate;
            St->SwrFormat = f->format;
            av_channel_layout_uninit(&St->SwrLayout);
            av_channel_layout_copy(&St->SwrLayout, &f->ch_layout);
        }
        TDvdSound sound;
        // This is an upper bound that includes samples held in the resampler; the vector is cut to
        // the number really written afterwards.
        const int capacity = int(swr_get_out_samples(St->Swr, f->nb_samples));
        sound.Samples.resize(size_t(std::max(0, capacity)) * SoundChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.Samples.data())};
        const int got = swr_convert(St->Swr, out, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0)
            continue;
        sound.Samples.resize(size_t(got) * SoundChannels);
        // Sound without a time of its own follows the sound before, counted in samples so that
        // rounding does not add up.
        const int64_t pts = f->pts;
        // Decoder times are milliseconds and NextSoundUs is microseconds, so a time of 1500
        // becomes 1500000 here and 1500 again in DueMs.
        const int64_t dueUs = pts != AV_NOPTS_VALUE ? pts * 1000 : (NextSoundUs >= 0 ? NextSoundUs : BaseMs * 1000);
        sound.DueMs = dueUs / 1000;
        NextSoundUs = dueUs + int64_t(got) * 1000000 / SoundRate;
        SampleCount += uint64_t(got);
        SoundQueue.push_back(std::move(sound));
    }
}

// Leaves PictureQueue as it is, so the pictures brought out can still be taken. The audio decoder
// is not drained.
void TDvdStreamDecoder::Drain()
{
    // The parser holds the last picture until the next one starts; the decoder holds back one
    // reference picture. Both give them up here, and the decoder then takes new input again.
    DecodePending(int(PendingPacks.size()));
    TCodec& v = St->Video;
    if (v.Ctx == nullptr)
        return;
    DecodeVideo(nullptr, 0, -1);
    // A null packet puts the decoder into draining mode, in which it refuses further input until
    // avcodec_flush_buffers below ends that mode. The parser is replaced because its flush ended
    // its stream too.
    avcodec_send_packet(v.Ctx, nullptr);
    ReceivePictures();
    avcodec_flush_buffers(v.Ctx);
    av_parser_close(v.Parser);
    v.Parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
}

// Keeps the video decoder open but empty, and closes the audio decoder, which the next sound
// packet opens again. The selected streams and the time base stay; the next navigation pack
// replaces the latter.
void TDvdStreamDecoder::Flush()
{
    if (St->Video.Ctx) {
        avcodec_flush_buffers(St->Video.Ctx);
        av_parser_close(St->Video.Parser);
        St->Video.Parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    }
    St->Audio.Close();
    Coding = AudioNone;
    PendingPacks.clear();
    PictureQueue.clear();
    SoundQueue.clear();
    SpuQueue.clear();
    Spu.Clear();
    NextPictureMs = NextSoundUs = -1;
}

} // namespace fw
