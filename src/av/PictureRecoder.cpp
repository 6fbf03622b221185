/*
 * Turns an MPEG-2 stream into planar pictures and such pictures back into a stream. Decoding runs
 * the bytes through parser and decoder, and TakeFrame copies each frame into vectors that outlive
 * the codec. Encoding configures a fresh encoder, copies each picture into a frame, collects
 * packets after every send, and reads the summed error once the encoder is drained. Both
 * directions end with a null input, because the codec may still hold pictures. Failures come back
 * as a result code with a text in error.
 */
#include "av/PictureRecoder.h"

#include "av/CodecMatrices.h"
#include "av/ParsedCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace fw::av {

namespace {

struct TFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TCodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFree>;

std::string AvErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof(buf));
    return buf;
}

// Packs a plane by leaving out the padding at the end of each row. With width 720 and linesize
// 768, row 2 is read from byte 1536 and written at byte 1440.
void CopyPlane(const uint8_t* from, int linesize, int width, int height, std::vector<uint8_t>& to)
{
    to.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(to.data() + static_cast<size_t>(y) * width, from + static_cast<ptrdiff_t>(y) * linesize, width);
}

// Appends a packed copy of the frame, or returns false and leaves out as it was when the layout is
// none of the three planar ones. Halved chroma sizes round up, so an odd edge keeps its sample:
// 719 x 575 in 4:2:0 has 360 x 288 chroma.
bool TakeFrame(const AVFrame* f, std::vector<TYuvPicture>& out)
{
    int cw, ch;
    switch (f->format) {
    case AV_PIX_FMT_YUV420P:
        cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
        break;
    case AV_PIX_FMT_YUV422P:
        cw = (f->width + 1) / 2, ch = f->height;
        break;
    case AV_PIX_FMT_YUV444P:
        cw = f->width, ch = f->height;
        break;
    default:
        return false;
    }
    TYuvPicture p;
    p.Width = f->width;
    p.Height = f->height;
    p.ChromaWidth = cw;
    p.ChromaHeight = ch;
    CopyPlane(f->data[0], f->linesize[0], f->width, f->height, p.Y);
    CopyPlane(f->data[1], f->linesize[1], cw, ch, p.Cb);
    CopyPlane(f->data[2], f->linesize[2], cw, ch, p.Cr);
    out.push_back(std::move(p));
    return true;
}

} // namespace

int TLibavPictureRecoder::Decode(const uint8_t* data, size_t size, std::vector<TYuvPicture>& out, std::string& error)
{
    // One thread (the decoder's default): the pictures come out as soon as they can, and a few
    // pictures gain nothing from more.
    TParsedCodec codec;
    // Open succeeds even when its parser could not be made, so Parser is tested as well;
    // ParseAndSend reads through it.
    if (!codec.Open(AV_CODEC_ID_MPEG2VIDEO, true) || codec.Parser == nullptr) {
        error = "no MPEG-2 video decoder";
        return RecodeUnavailable;
    }
    // The size is passed on as an int, and the padding added below has to fit too.
    if (size > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        error = "too many pictures at once";
        return RecodeRefused;
    }
    // The parser may read a little past the end of what it is given.
    std::vector<uint8_t> input(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (size > 0)
        std::memcpy(input.data(), data, size);

    bool refused = false;
    auto receive = [&]() {
        while (avcodec_receive_frame(codec.Ctx, codec.Frame) >= 0) {
            if (!TakeFrame(codec.Frame, out))
                refused = true;
            av_frame_unref(codec.Frame);
        }
        // ParseAndSend adds this result to its count of errors. An unsupported layout is reported
        // through refused instead, so the loop goes on emptying the decoder.
        return 0;
    };
    int errors = codec.ParseAndSend(input.data(), static_cast<int>(size), -1, receive);
    // The parser holds the last picture until it is told the stream ends, the decoder the
    // pictures it reorders.
    errors += codec.ParseAndSend(nullptr, 0, -1, receive);
    if (avcodec_send_packet(codec.Ctx, nullptr) < 0)
        ++errors;
    // The null packet only starts the draining; the pictures still held come out here.
    receive();
    // One refused packet or frame fails the whole call, though pictures already appended stay in
    // out.
    if (refused || errors > 0) {
        error = "the decoder refused the pictures";
        return RecodeRefused;
    }
    return RecodeOk;
}

int TLibavPictureRecoder::Encode(const std::vector<TYuvPicture>& pictures, const TRecodeSettings& s,
                                 std::vector<uint8_t>& out, double& squaredError, std::string& error)
{
    out.clear();
    squaredError = 0;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) {
        error = "no MPEG-2 video encoder";
        return RecodeUnavailable;
    }
    TCodecPtr ctx(avcodec_alloc_context3(codec));
    TPacketPtr packet(av_packet_alloc());
    TFramePtr frame(av_frame_alloc());
    if (!ctx || !packet || !frame) {
        error = "out of memory";
        return RecodeUnavailable;
    }
    AVCodecContext* c = ctx.get();
    c->width = s.Width;
    c->height = s.Height;
    c->pix_fmt = s.ChromaFormat == 2 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    // The time base is the inverse of the rate, so one tick is one picture: 25/1 gives 1/25 of a
    // second, and pts below simply counts up.
    c->time_base = AVRational{s.RateDen, s.RateNum};
    c->framerate = AVRational{s.RateNum, s.RateDen};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->thread_count = 1;
    c->bit_rate = s.BitRate;
    c->gop_size = std::max(1, s.GopLength);
    // A GOP has room for at most its length less one B-pictures: a length of 1 forces 0, while 12
    // leaves a request for 2 unchanged.
    c->max_b_frames = std::clamp(s.BFrames, 0, std::max(0, c->gop_size - 1));
    // PSNR: the encoder sums the squared error of what it reconstructs, which is what a decoder shows.
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_CLOSED_GOP | AV_CODEC_FLAG_PSNR;
    // With the QSCALE flag this sets a constant quantiser, in lambda units. Requests outside the
    // range move to its nearest end: 0 becomes 1 and 40 becomes 31.
    c->global_quality = std::clamp(s.Quantiser, 1, 31) * FF_QP2LAMBDA;
    if (s.Interlaced)
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if (!SetQuantiserMatrices(c, s.HasIntraMatrix, s.IntraMatrix, s.HasNonIntraMatrix, s.NonIntraMatrix)) {
        error = "no memory for the quantiser matrices";
        return RecodeUnavailable;
    }
    // The GOP pattern as asked: no extra I picture at a scene change, no GOP longer or shorter.
    av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
    av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
    // Codes 0 to 3 are passed as 8 to 11, so 2 becomes 10.
    av_opt_set_int(c->priv_data, "dc", std::clamp(s.IntraDcPrecision, 0, 3) + 8, 0);
    if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        error = AvErrorText(rc);
        return RecodeRefused;
    }
    bool failed = false;
    // Takes every packet that is ready. EAGAIN (more input wanted) and EOF (fully drained) are the
    // normal ends; another error is only noted in failed, which is checked after the last drain.
    auto drain = [&]() {
        for (;;) {
            const int r = avcodec_receive_packet(c, packet.get());
            if (r < 0) {
                if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                    failed = true;
                return;
            }
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    int64_t pts = 0;
    for (const TYuvPicture& p : pictures) {
        if (p.Width != s.Width || p.Height != s.Height) {
            error = "a picture of another size";
            return RecodeRefused;
        }
        // Releases the buffer of the picture before and resets the fields, which is why format,
        // size, quality and flags are set again each time. Format and size must be in place before
        // av_frame_get_buffer, which allocates from them.
        av_frame_unref(frame.get());
        frame->format = c->pix_fmt;
        frame->width = p.Width;
        frame->height = p.Height;
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            error = "out of memory";
            return RecodeUnavailable;
        }
        const std::vector<uint8_t>* planes[3] = {&p.Y, &p.Cb, &p.Cr};
        const int widths[3] = {p.Width, p.ChromaWidth, p.ChromaWidth};
        const int heights[3] = {p.Height, p.ChromaHeight, p.ChromaHeight};
        for (int k = 0; k < 3; ++k) {
            if (planes[k]->size() < static_cast<size_t>(widths[k]) * heights[k]) {
                error = "a picture without its samples";
                return RecodeRefused;
            }
            for (int y = 0; y < heights[k]; ++y)
                std::memcpy(frame->data[k] + static_cast<ptrdiff_t>(y) * frame->linesize[k],
                            planes[k]->data() + static_cast<size_t>(y) * widths[k], widths[k]);
        }
        frame->pts = pts++;
        frame->interlaced_frame = s.Interlaced ? 1 : 0;
        frame->top_field_first = s.TopFieldFirst ? 1 : 0;
        frame->quality = c->global_quality;
        // Leaves the choice of I, P or B to the encoder, which follows the GOP settings above.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(c, frame.get()) < 0) {
            error = "the encoder refused a picture";
            return RecodeRefused;
        }
        drain();
    }
    // A null frame marks the end of input. Without it, pictures held back for reordering would be
    // missing from out.
    avcodec_send_frame(c, nullptr);
    drain();
    if (failed) {
        error = "the encoder failed";
        return RecodeRefused;
    }
    // These sums grow with each picture encoded, so they are complete only after the final drain.
    // The three planes count alike, as a plain total and not a mean.
    squaredError = static_cast<double>(c->error[0]) + static_cast<double>(c->error[1]) + static_cast<double>(c->error[2]);
    return RecodeOk;
}

} // namespace fw::av
