#pragma once
// Private to src/av: a libavcodec decoder with its parser, fed a stream in pieces.

#include <sched.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace fw::av {

// Slice threads for a decoder: one a processor this process may use (its affinity, not the
// machine's count), at most 8. More threads than processors make every picture wait for the
// slice whose thread is not running.
inline int AffinitySliceThreads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 8);
}

struct TParsedCodec {
    AVCodecContext* Ctx = nullptr;
    AVCodecParserContext* Parser = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;

    TParsedCodec() : Packet(av_packet_alloc()), Frame(av_frame_alloc()) {}
    ~TParsedCodec()
    {
        Close();
        av_frame_free(&Frame);
        av_packet_free(&Packet);
    }
    TParsedCodec(const TParsedCodec&) = delete;
    TParsedCodec& operator=(const TParsedCodec&) = delete;

    // Opens the decoder of id, and its parser when parse is set; false (nothing open) when the
    // decoder is missing or refuses to open. sliceThreads above 1 splits each picture's slices
    // over that many threads, which delays no picture.
    bool Open(AVCodecID id, bool parse, int sliceThreads = 1)
    {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (codec == nullptr || Packet == nullptr || Frame == nullptr)
            return false;
        Ctx = avcodec_alloc_context3(codec);
        if (Ctx != nullptr && sliceThreads > 1) {
            Ctx->thread_count = sliceThreads;
            Ctx->thread_type = FF_THREAD_SLICE;
        }
        if (Ctx == nullptr || avcodec_open2(Ctx, codec, nullptr) < 0) {
            avcodec_free_context(&Ctx);
            return false;
        }
        if (parse)
            Parser = av_parser_init(id);
        return true;
    }
    void Close()
    {
        if (Parser)
            av_parser_close(Parser);
        Parser = nullptr;
        avcodec_free_context(&Ctx);
    }

    // Splits data into the codec's frames with its parser, the first one starting in data taking
    // ptsMs (-1 none), and sends them to the decoder; receive() takes what comes out after each.
    // Null data flushes the parser. Returns the frames the decoder refused.
    template <class F> int ParseAndSend(const uint8_t* data, int size, int64_t ptsMs, F receive)
    {
        int errors = 0;
        bool first = true;
        while (size > 0 || data == nullptr) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(Parser, Ctx, &out, &outSize, data, size,
                                              first && ptsMs >= 0 ? ptsMs : AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            first = false;
            if (used < 0)
                break;
            if (outSize > 0) {
                Packet->data = out;
                Packet->size = outSize;
                Packet->pts = Parser->pts;
                if (avcodec_send_packet(Ctx, Packet) < 0)
                    ++errors;
                errors += receive();
            }
            if (data == nullptr)
                break;
            data += used;
            size -= used;
        }
        return errors;
    }
};

} // namespace fw::av
