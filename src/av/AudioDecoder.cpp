/*
 * Turns compressed or LPCM audio packets into 16-bit stereo sound at one fixed rate. Decode feeds
 * the codec, through a parser where there is one, and Receive drains the finished frames, converts
 * them and appends them to the caller's vector. Both return a count of errors rather than stopping
 * at the first. The codec and the resampler live in TState and carry over from call to call.
 */
#include "av/AudioDecoder.h"

#include "av/ParsedCodec.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace fw::av {

// FFmpeg's decoders may read past the end of the input, so the padding promised to callers must
// cover what the library asks for.
static_assert(TAudioDecoder::InputPadding >= AV_INPUT_BUFFER_PADDING_SIZE);

// Swr fits the input described by SwrRate, SwrFormat and SwrLayout; the four change together.
struct TAudioDecoder::TState {
    TParsedCodec Codec;
    SwrContext* Swr = nullptr;
    int SwrRate = 0, SwrFormat = -1;
    AVChannelLayout SwrLayout{};
    ~TState()
    {
        swr_free(&Swr);
        av_channel_layout_uninit(&SwrLayout);
    }
};

TAudioDecoder::TAudioDecoder(TAudioCodec codec, int rateHz) : St(std::make_unique<TState>()), Kind(codec), Rate(rateHz)
{
    const AVCodecID id = codec == TAudioCodec::Ac3 ? AV_CODEC_ID_AC3 : codec == TAudioCodec::Mpeg ? AV_CODEC_ID_MP2
                                                                                                  : AV_CODEC_ID_PCM_DVD;
    St->Codec.Open(id, codec != TAudioCodec::DvdLpcm);
}

// Defined here because unique_ptr needs the complete TState to delete it.
TAudioDecoder::~TAudioDecoder() = default;

bool TAudioDecoder::IsOpen() const
{
    return St->Codec.Ctx != nullptr;
}

int TAudioDecoder::Decode(const uint8_t* data, int size, int64_t ptsMs, std::vector<TPcmSound>& out)
{
    TParsedCodec& c = St->Codec;
    if (c.Ctx == nullptr)
        return 0;
    if (c.Parser == nullptr) {
        // LPCM packets decode whole; each starts with its own format header.
        c.Packet->data = const_cast<uint8_t*>(data);
        c.Packet->size = size;
        // A negative time means the packet has none.
        c.Packet->pts = ptsMs >= 0 ? ptsMs : AV_NOPTS_VALUE;
        int errors = avcodec_send_packet(c.Ctx, c.Packet) < 0 ? 1 : 0;
        return errors + Receive(out);
    }
    // An empty input would tell an FFmpeg parser that the stream has ended.
    if (size <= 0)
        return 0;
    return c.ParseAndSend(data, size, ptsMs, [&] { return Receive(out); });
}

int TAudioDecoder::Receive(std::vector<TPcmSound>& out)
{
    int errors = 0;
    AVCodecContext* ctx = St->Codec.Ctx;
    AVFrame* f = St->Codec.Frame;
    // One packet can yield several frames, so this reads until the decoder asks for more input.
    while (true) {
        const int r = avcodec_receive_frame(ctx, f);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return errors;
        if (r < 0)
            return errors + 1;
        if (f->sample_rate <= 0 || f->nb_samples <= 0)
            continue;
        // The resampler is kept while the input stays the same and rebuilt when rate, sample
        // format or channel layout changes.
        if (St->Swr == nullptr || St->SwrRate != f->sample_rate || St->SwrFormat != f->format ||
            av_channel_layout_compare(&St->SwrLayout, &f->ch_layout) != 0) {
            swr_free(&St->Swr);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&St->Swr, &stereo, AV_SAMPLE_FMT_S16, Rate, &f->ch_layout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(St->Swr) < 0) {
                // Leaves Swr null, so this frame is dropped as one error and the next one tries
                // again.
                swr_free(&St->Swr);
                ++errors;
                continue;
            }
            St->SwrRate = f->sample_rate;
            St->SwrFormat = f->format;
            av_channel_layout_uninit(&St->SwrLayout);
            av_channel_layout_copy(&St->SwrLayout, &f->ch_layout);
        }
        TPcmSound sound;
        // This is an upper bound per channel; the buffer is cut to what was really written after
        // the conversion.
        const int capacity = int(swr_get_out_samples(St->Swr, f->nb_samples));
        sound.Samples.resize(size_t(std::max(0, capacity)) * Channels);
        // S16 is interleaved, so a single plane pointer is enough.
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(sound.Samples.data())};
        const int got = swr_convert(St->Swr, dst, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0)
            continue;
        sound.Samples.resize(size_t(got) * Channels);
        // The parser was handed milliseconds, so the decoder's times are milliseconds too.
        if (f->pts != AV_NOPTS_VALUE)
            sound.PtsMs = f->pts;
        out.push_back(std::move(sound));
    }
}

} // namespace fw::av
