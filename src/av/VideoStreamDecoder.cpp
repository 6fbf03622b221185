#include "av/VideoStreamDecoder.h"

#include "av/ParsedCodec.h"

#include <sched.h>

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace fw::av {

static_assert(TVideoStreamDecoder::InputPadding >= AV_INPUT_BUFFER_PADDING_SIZE);

struct TVideoStreamDecoder::TState {
    TParsedCodec Codec;
    SwsContext* Sws = nullptr;
    std::vector<std::vector<uint8_t>> Spare;   // buffers of pictures shown, for the next ones
    ~TState() { sws_freeContext(Sws); }
};

void TVideoStreamDecoder::Recycle(std::vector<uint8_t>&& pixels)
{
    // A few are enough: a player gives one back for each picture it takes.
    if (pixels.capacity() > 0 && St->Spare.size() < 8)
        St->Spare.push_back(std::move(pixels));
}

TVideoStreamDecoder::TVideoStreamDecoder(int maxWidth, int maxHeight)
    : St(std::make_unique<TState>()), MaxWidth(maxWidth), MaxHeight(maxHeight)
{
    // Slice threads, one a processor this process may use (at most 8): a title plays on at the
    // stream's pace with time to spare on every core, and no picture comes later for them.
    St->Codec.Open(AV_CODEC_ID_MPEG2VIDEO, true, AffinitySliceThreads());
}

TVideoStreamDecoder::~TVideoStreamDecoder() = default;

bool TVideoStreamDecoder::IsOpen() const
{
    return St->Codec.Ctx != nullptr;
}

int TVideoStreamDecoder::Decode(const uint8_t* data, int size, int64_t ptsMs, std::vector<TStreamPicture>& out)
{
    if (!IsOpen())
        return 0;
    return St->Codec.ParseAndSend(data, size, ptsMs, [&] { return Receive(out); });
}

int TVideoStreamDecoder::Receive(std::vector<TStreamPicture>& out)
{
    int errors = 0;
    AVCodecContext* ctx = St->Codec.Ctx;
    AVFrame* f = St->Codec.Frame;
    while (avcodec_receive_frame(ctx, f) == 0) {
        if (f->width <= 0 || f->height <= 0 || f->width > MaxWidth || f->height > MaxHeight) {
            ++errors;
            continue;
        }
        St->Sws = sws_getCachedContext(St->Sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!St->Sws) {
            ++errors;
            continue;
        }
        TStreamPicture& pic = out.emplace_back();
        pic.Width = f->width;
        pic.Height = f->height;
        // A buffer given back is written over as it is: no fresh pages, no zeroing.
        if (!St->Spare.empty()) {
            pic.Pixels = std::move(St->Spare.back());
            St->Spare.pop_back();
        }
        pic.Pixels.resize(size_t(f->width) * f->height * 4);
        uint8_t* dst[4] = {pic.Pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {f->width * 4, 0, 0, 0};
        sws_scale(St->Sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
        pic.DisplayAspect = double(f->width) * sar.num / (double(f->height) * sar.den);
        const AVRational rate = ctx->framerate.num > 0 ? ctx->framerate : AVRational{25, 1};
        pic.FrameMs = int64_t(1000) * rate.den / rate.num;
        // The parser was handed milliseconds, so the decoder's times are milliseconds too.
        if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            pic.PtsMs = f->best_effort_timestamp;
    }
    return errors;
}

int TVideoStreamDecoder::Drain(std::vector<TStreamPicture>& out)
{
    if (!IsOpen())
        return 0;
    int errors = Decode(nullptr, 0, -1, out);
    avcodec_send_packet(St->Codec.Ctx, nullptr);
    errors += Receive(out);
    // After the end of stream the decoder takes input again only once flushed.
    avcodec_flush_buffers(St->Codec.Ctx);
    ResetParser();
    return errors;
}

void TVideoStreamDecoder::Flush()
{
    if (!IsOpen())
        return;
    avcodec_flush_buffers(St->Codec.Ctx);
    ResetParser();
}

void TVideoStreamDecoder::ResetParser()
{
    av_parser_close(St->Codec.Parser);
    St->Codec.Parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
}

} // namespace fw::av
