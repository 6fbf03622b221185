/*
 * Extracts MPEG-2 video from program stream packs and turns it into one BGRA picture that is
 * overwritten by each newer one. Feed walks the packets of a pack and passes the video payloads to
 * Decode, which lets the parser join them into whole pictures, since a picture usually spans many
 * packs. ReceiveFrames then empties the decoder and converts what comes out. Parser, decoder and
 * scaler live in TState between calls, so packs must arrive in stream order, with Drain called
 * where the stream ends.
 */
#include "gui/DvdVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace fw {

namespace {

enum : int {
    PackSize = 2048,
    PackHeaderSize = 14,          // MPEG-2 pack header without its stuffing
    PesHeaderSize = 6,            // start code, stream id, length
    StreamVideo = 0xE0,
    StreamPackHeader = 0xBA,
    StreamSystemHeader = 0xBB,
    StreamPadding = 0xBE,
};

} // namespace

struct TDvdVideoDecoder::TState {
    const AVCodec* Codec = nullptr;
    AVCodecContext* Ctx = nullptr;
    AVCodecParserContext* Parser = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    SwsContext* Sws = nullptr;

    void Open()
    {
        Codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        Ctx = avcodec_alloc_context3(Codec);
        avcodec_open2(Ctx, Codec, nullptr);
        Parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        Packet = av_packet_alloc();
        Frame = av_frame_alloc();
    }
    void Close()
    {
        sws_freeContext(Sws);
        Sws = nullptr;
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        if (Parser)
            av_parser_close(Parser);
        Parser = nullptr;
        avcodec_free_context(&Ctx);
    }
};

TDvdVideoDecoder::TDvdVideoDecoder() : St(std::make_unique<TState>())
{
    St->Open();
}

TDvdVideoDecoder::~TDvdVideoDecoder()
{
    St->Close();
}

void TDvdVideoDecoder::Feed(const uint8_t* blocks, int count)
{
    for (int b = 0; b < count; ++b) {
        const uint8_t* p = blocks + size_t(b) * PackSize;
        const uint8_t* end = p + PackSize;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != StreamPackHeader)
            continue;
        // The low three bits of byte 13 count the stuffing bytes after the header: 0xFB gives 3,
        // so the first packet starts at offset 17.
        p += PackHeaderSize + (p[13] & 7);
        while (end - p >= PesHeaderSize && p[0] == 0 && p[1] == 0 && p[2] == 1) {
            const int id = p[3];
            const int length = (p[4] << 8) | p[5];
            const uint8_t* next = p + PesHeaderSize + length;
            // A length reaching past the pack means damaged data; the rest of this pack is dropped
            // and the next one starts afresh.
            if (next > end)
                break;
            if (id == StreamVideo && length >= 3) {
                // Three bytes follow the length field, the last of which (p[8]) counts the
                // optional header bytes: with 5 of them the payload starts at offset 14. The test
                // for length >= 3 keeps p[8] inside the packet.
                const uint8_t* payload = p + PesHeaderSize + 3 + p[8];
                if (payload < next)
                    Decode(payload, int(next - payload));
            }
            p = next;
        }
    }
}

void TDvdVideoDecoder::Decode(const uint8_t* data, int size)
{
    // Null data means flushing the parser; the loop then makes a single pass and returns below.
    while (size > 0 || data == nullptr) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(St->Parser, St->Ctx, &out, &outSize, data, size, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0)
            return;
        // The parser gives output only once a picture is complete. It may consume less than it was
        // offered, so the loop goes on with the remainder.
        if (outSize > 0) {
            St->Packet->data = out;
            St->Packet->size = outSize;
            if (avcodec_send_packet(St->Ctx, St->Packet) < 0)
                ++ErrorCount;
            ReceiveFrames();
        }
        if (data == nullptr)
            return;
        data += used;
        size -= used;
    }
}

void TDvdVideoDecoder::ReceiveFrames()
{
    while (avcodec_receive_frame(St->Ctx, St->Frame) == 0) {
        AVFrame* f = St->Frame;
        // The cached context is reused while size and pixel format stay the same, and replaced
        // when the stream changes them.
        St->Sws = sws_getCachedContext(St->Sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!St->Sws) {
            ++ErrorCount;
            continue;
        }
        Last.Width = f->width;
        Last.Height = f->height;
        Last.Rgb.resize(size_t(f->width) * f->height * 4);
        uint8_t* dst[4] = {Last.Rgb.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {f->width * 4, 0, 0, 0};
        sws_scale(St->Sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        // Without a stated sample aspect the pixels count as square. For 720 x 576 with 16:15
        // samples the result is 11520 / 8640, or 4:3.
        const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
        Last.DisplayAspect = double(f->width) * sar.num / (double(f->height) * sar.den);
        ++Last.Serial;
    }
}

void TDvdVideoDecoder::Drain()
{
    // The parser holds the last picture until the next one starts; the decoder holds back one
    // reference picture. Both give them up here, and the decoder then takes new input again.
    Decode(nullptr, 0);
    // A null packet starts draining, after which the decoder refuses input until
    // avcodec_flush_buffers is called; the frames must be fetched between the two.
    avcodec_send_packet(St->Ctx, nullptr);
    ReceiveFrames();
    avcodec_flush_buffers(St->Ctx);
    av_parser_close(St->Parser);
    St->Parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
}

} // namespace fw
