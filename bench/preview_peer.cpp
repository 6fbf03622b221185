// The peer of preview_bench's random frames: libavformat and libavcodec in one process, the way
// `ffmpeg -ss T -frames:v 1` finds a frame (a seek back to a key frame before T, then decoding up
// to T), one decoding thread, each frame converted to 32-bit BGR at the display size as ours is.
// Prints the seconds spent on all the frames (the file opened before the clock starts).
// Usage: preview_peer VIDEO WIDTH HEIGHT FRAME...

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, argv[1], nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0)
        return 1;
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (si < 0)
        return 1;
    AVStream* st = fmt->streams[si];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->thread_count = 1;
    if (avcodec_open2(dec, codec, nullptr) < 0)
        return 1;
    const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
    SwsContext* sws = nullptr;
    int shown = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 4; i < argc; ++i) {
        const int64_t n = std::atoll(argv[i]);
        // T in the stream's time, from its first timestamp, as -ss T reads it.
        const int64_t first = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const int64_t target = first + av_rescale_q(n, av_inv_q(rate), st->time_base);
        av_seek_frame(fmt, si, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(dec);
        bool done = false;
        while (!done && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == si && avcodec_send_packet(dec, pkt) >= 0) {
                while (!done && avcodec_receive_frame(dec, frame) >= 0) {
                    if (frame->best_effort_timestamp != AV_NOPTS_VALUE && frame->best_effort_timestamp < target)
                        continue;
                    sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                               width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                    uint8_t* dst[4] = {picture.data()};
                    int stride[4] = {width * 4};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                    done = true;
                    ++shown;
                }
            }
            av_packet_unref(pkt);
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %d\n", s, shown);
    return 0;
}
