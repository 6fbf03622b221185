#include "av/Encoder.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "av/CodecMatrices.h"
#include "core/TemporaryFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace fw::av {

namespace {

// The largest video buffer of MPEG-2 Main Level, in bits.
constexpr int MainLevelVbvBits = 1835008;
enum : uint8_t { BlackY = 16, NeutralChroma = 128 };

std::string AvErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof(buf));
    return buf;
}

// Why the output could not be written, in the words the other writers use ("the disk is full").
std::string OutputErrorText(int code)
{
    for (const int e : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM, EFBIG}) {
        if (code == AVERROR(e))
            return WriteFailureReason(e);
    }
    return AvErrorText(code);
}

struct TFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TCodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TInputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFree>;
using TInputPtr = std::unique_ptr<AVFormatContext, TInputClose>;
struct TPoolFree {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
using TPoolPtr = std::unique_ptr<AVBufferPool, TPoolFree>;

// The encoder and the muxer writing into a temporary file.
class TMpeg2Writer {
public:
    TMpeg2Writer(const TMpeg2Settings& s, const std::string& fileName) : Settings(s), FileName(fileName) {}
    ~TMpeg2Writer()
    {
        if (Out) {
            if (Out->pb && Opened)
                avio_closep(&Out->pb);
            avformat_free_context(Out);
        }
    }

    // 0, or EncodeCodecFailed / EncodeOutputFailed with a message.
    int Open(std::string& error)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec) {
            error = "no MPEG-2 video encoder is available";
            return EncodeCodecFailed;
        }
        Codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = Codec.get();
        c->width = Settings.Width;
        c->height = Settings.Height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->framerate = AVRational{Settings.RateNum, Settings.RateDen};
        c->time_base = AVRational{Settings.RateDen, Settings.RateNum};
        c->sample_aspect_ratio = av_d2q(Settings.SampleAspect, 10000);
        c->bit_rate = Settings.BitRate;
        c->rc_min_rate = Settings.BitRate;
        c->rc_max_rate = Settings.BitRate;
        c->rc_buffer_size = Settings.VbvBits > 0 ? Settings.VbvBits : MainLevelVbvBits;
        c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
        c->gop_size = Settings.GopSize;
        c->max_b_frames = std::min(Settings.BFrames, std::max(0, c->gop_size - 1));
        if (Settings.ClosedGops)
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        if (Settings.Interlaced)
            c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->profile = Settings.Profile;
        c->level = Settings.Level;
        c->intra_dc_precision = Settings.DcPrecision;
        c->thread_count = 0;   // as many slice threads as there are cores
        if (!SetQuantiserMatrices(c, Settings.HasIntraMatrix, Settings.IntraMatrix, Settings.HasNonIntraMatrix,
                                  Settings.NonIntraMatrix)) {
            error = "no memory for the quantiser matrices";
            return EncodeCodecFailed;
        }
        // A fixed GOP pattern: no extra I-pictures at scene changes (closed GOPs need this too).
        av_opt_set_int(c->priv_data, "sc_threshold", 1000000000, 0);
        av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
        if (Settings.VideoFormat > 0)
            av_opt_set_int(c->priv_data, "video_format", Settings.VideoFormat, 0);
        int rc = avcodec_open2(c, codec, nullptr);
        if (rc < 0) {
            error = "the MPEG-2 encoder refused the settings (" + AvErrorText(rc) + ")";
            return EncodeCodecFailed;
        }

        rc = avformat_alloc_output_context2(&Out, nullptr, Settings.ProgramStream ? "vob" : "mpeg2video",
                                            FileName.c_str());
        if (rc < 0 || !Out) {
            error = "cannot prepare the output (" + AvErrorText(rc) + ")";
            return EncodeCodecFailed;
        }
        Stream = avformat_new_stream(Out, nullptr);
        if (!Stream || avcodec_parameters_from_context(Stream->codecpar, c) < 0) {
            error = "cannot prepare the output stream";
            return EncodeCodecFailed;
        }
        Stream->time_base = c->time_base;
        Stream->avg_frame_rate = c->framerate;
        rc = avio_open(&Out->pb, FileName.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            error = "cannot create " + FileName + ": " + OutputErrorText(rc);
            return EncodeOutputFailed;
        }
        Opened = true;
        rc = avformat_write_header(Out, nullptr);
        if (rc < 0) {
            error = "cannot write the output: " + OutputErrorText(rc);
            return EncodeOutputFailed;
        }
        Packet.reset(av_packet_alloc());
        return EncodeDone;
    }

    // frame null: drain the encoder.
    bool Encode(AVFrame* frame, std::string& error)
    {
        if (frame) {
            frame->pts = NextPts++;
            frame->interlaced_frame = Settings.Interlaced ? 1 : 0;
            frame->top_field_first = Settings.TopFieldFirst ? 1 : 0;
        }
        int rc = avcodec_send_frame(Codec.get(), frame);
        if (rc < 0) {
            error = "the encoder failed (" + AvErrorText(rc) + ")";
            return false;
        }
        for (;;) {
            rc = avcodec_receive_packet(Codec.get(), Packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0) {
                error = "the encoder failed (" + AvErrorText(rc) + ")";
                return false;
            }
            Packet->stream_index = Stream->index;
            av_packet_rescale_ts(Packet.get(), Codec->time_base, Stream->time_base);
            rc = av_interleaved_write_frame(Out, Packet.get());
            if (rc < 0) {
                error = "cannot write the output: " + OutputErrorText(rc);
                return false;
            }
        }
    }

    bool Finish(std::string& error)
    {
        if (!Encode(nullptr, error))
            return false;
        int rc = av_write_trailer(Out);
        if (rc >= 0)
            rc = avio_closep(&Out->pb);
        Opened = false;
        if (rc < 0) {
            error = "cannot write the output: " + OutputErrorText(rc);
            return false;
        }
        return true;
    }

private:
    const TMpeg2Settings& Settings;
    std::string FileName;
    TCodecPtr Codec;
    TPacketPtr Packet;
    AVFormatContext* Out = nullptr;
    AVStream* Stream = nullptr;
    bool Opened = false;
    int64_t NextPts = 0;
};

// Scales source pictures into the placement inside output pictures of the job's size.
class TPlacer {
public:
    TPlacer(const TMpeg2Settings& s, TPlaceSource place) : Settings(s), PlaceOf(std::move(place)) {}
    ~TPlacer() { sws_freeContext(Scaler); }

    // Fills out (already allocated as YUV 4:2:0 of the output size) from the source planes.
    bool Place(const uint8_t* const srcData[], const int srcLinesize[], int srcW, int srcH, AVPixelFormat srcFormat,
               double srcAspect, AVFrame* out)
    {
        const TSourcePlace p = PlaceOf(srcW, srcH, srcAspect);
        if (p.Width != Settings.Width || p.Height != Settings.Height) {
            for (int y = 0; y < out->height; ++y)
                std::memset(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0], BlackY, out->width);
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < out->height / 2; ++y)
                    std::memset(out->data[plane] + static_cast<ptrdiff_t>(y) * out->linesize[plane], NeutralChroma,
                                out->width / 2);
        }
        // Centred without scaling: the middle of a larger source.
        int cropX = 0, cropY = 0, useW = srcW, useH = srcH;
        if (p.Centre) {
            useW = p.Width;
            useH = p.Height;
            cropX = ((srcW - useW) / 2) & ~1;
            cropY = ((srcH - useH) / 2) & ~1;
        }
        Scaler = sws_getCachedContext(Scaler, useW, useH, srcFormat, p.Width, p.Height, AV_PIX_FMT_YUV420P,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!Scaler)
            return false;
        const uint8_t* src[4] = {};
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
        for (int i = 0; i < 4 && srcData[i]; ++i) {
            const int shiftX = (i == 1 || i == 2) ? desc->log2_chroma_w : 0;
            const int shiftY = (i == 1 || i == 2) ? desc->log2_chroma_h : 0;
            const int bytesPerPixel = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) ? 1 : av_get_bits_per_pixel(desc) / 8;
            src[i] = srcData[i] + static_cast<ptrdiff_t>(cropY >> shiftY) * srcLinesize[i] +
                     (cropX >> shiftX) * bytesPerPixel;
        }
        uint8_t* dst[4] = {out->data[0] + static_cast<ptrdiff_t>(p.Y) * out->linesize[0] + p.X,
                           out->data[1] + static_cast<ptrdiff_t>(p.Y / 2) * out->linesize[1] + p.X / 2,
                           out->data[2] + static_cast<ptrdiff_t>(p.Y / 2) * out->linesize[2] + p.X / 2, nullptr};
        return sws_scale(Scaler, src, srcLinesize, 0, useH, dst, out->linesize) > 0;
    }

private:
    const TMpeg2Settings& Settings;
    TPlaceSource PlaceOf;
    SwsContext* Scaler = nullptr;
};

// Output pictures whose pixels come from a pool: the encoder keeps the pictures it has not coded
// yet (the B-pictures' references come first), and a picture it lets go gives its buffer back for
// the next one, neither copied nor allocated and faulted in afresh.
class TOutputFrames {
public:
    explicit TOutputFrames(const TMpeg2Settings& s) : Width(s.Width), Height(s.Height)
    {
        const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, Width, Height, Align);
        if (size > 0)
            Pool.reset(av_buffer_pool_init(static_cast<size_t>(size), nullptr));
    }

    // A picture of the output size, contents undefined; null when out of memory.
    TFramePtr Next()
    {
        if (!Pool)
            return nullptr;
        TFramePtr f(av_frame_alloc());
        if (!f)
            return nullptr;
        f->buf[0] = av_buffer_pool_get(Pool.get());
        if (!f->buf[0])
            return nullptr;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = Width;
        f->height = Height;
        if (av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, AV_PIX_FMT_YUV420P, Width, Height, Align) < 0)
            return nullptr;
        return f;
    }

private:
    static constexpr int Align = 64;
    int Width, Height;
    TPoolPtr Pool;
};

// Pictures decoded and scaled by a thread of their own, a few ahead of the encoder, so that
// decoding and scaling the next pictures runs beside the encoder's own single-threaded parts.
class TPictureQueue {
public:
    // Waits for room; false once the taker stopped.
    bool Put(TFramePtr f)
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return Ready.size() < Depth || Stopped; });
        if (Stopped)
            return false;
        Ready.push_back(std::move(f));
        Changed.notify_all();
        return true;
    }
    // The maker has no more pictures; error says why it stopped early ("" at the end of the source).
    void End(std::string error)
    {
        std::lock_guard lock(Mutex);
        Ended = true;
        Error = std::move(error);
        Changed.notify_all();
    }
    // The next picture; null once the maker ended and everything was taken.
    TFramePtr Take()
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return !Ready.empty() || Ended; });
        if (Ready.empty())
            return nullptr;
        TFramePtr f = std::move(Ready.front());
        Ready.pop_front();
        Changed.notify_all();
        return f;
    }
    // The taker wants no more: the maker's next Put fails.
    void Stop()
    {
        std::lock_guard lock(Mutex);
        Stopped = true;
        Ready.clear();
        Changed.notify_all();
    }
    std::string MakerError()
    {
        std::lock_guard lock(Mutex);
        return Error;
    }

private:
    static constexpr size_t Depth = 4;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<TFramePtr> Ready;
    bool Ended = false;
    bool Stopped = false;
    std::string Error;
};

// The decoder drops the B-pictures that follow the first I-picture of an open GOP (they refer to
// a picture before the stream's start). Counting them in stream order lets the run put copies of
// the first picture in their place, so the output keeps every frame of the source and its timing.
struct TLeadingPictures {
    bool SeenI = false;
    bool ClosedGop = false;
    bool Done = false;
    int Dropped = 0;

    void Feed(const uint8_t* data, int size)
    {
        for (int i = 0; !Done && i + 5 < size; ++i) {
            if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
                continue;
            const uint8_t code = data[i + 3];
            if (code == 0xB8 && !SeenI && i + 7 < size) {
                ClosedGop = (data[i + 7] & 0x40) != 0;
            } else if (code == 0x00) {
                const int type = (data[i + 5] >> 3) & 7;
                if (!SeenI) {
                    SeenI = type == 1;
                } else if (type == 3) {
                    if (!ClosedGop)
                        ++Dropped;
                } else {
                    Done = true;
                }
            }
        }
    }
};

} // namespace

struct TMpeg2FileEncoder::TState {
    TMpeg2Writer Writer;
    TPlacer Placer;
    TOutputFrames Frames;
    TState(const TMpeg2Settings& s, TPlaceSource place, const std::string& fileName)
        : Writer(s, fileName), Placer(s, std::move(place)), Frames(s)
    {
    }
};

TMpeg2FileEncoder::TMpeg2FileEncoder(const TMpeg2Settings& settings, TPlaceSource place, TEncodeProgress progress)
    : Settings(settings), PlaceOf(std::move(place)), Progress(std::move(progress))
{
}

TMpeg2FileEncoder::~TMpeg2FileEncoder() = default;

int TMpeg2FileEncoder::Open(const std::string& fileName, std::string& error)
{
    St = std::make_unique<TState>(Settings, PlaceOf, fileName);
    if (const int rc = St->Writer.Open(error); rc != EncodeDone)
        return rc;
    if (!St->Frames.Next()) {
        error = "out of memory";
        return EncodeCodecFailed;
    }
    return EncodeDone;
}

namespace {

// The source picture scaled into its place in a picture of the output; null when it cannot be.
TFramePtr PlacedPicture(TPlacer& placer, TOutputFrames& frames, const uint8_t* const data[], const int linesize[],
                        int w, int h, int format, double aspect)
{
    TFramePtr f = frames.Next();
    if (!f || !placer.Place(data, linesize, w, h, AVPixelFormat(format), aspect, f.get()))
        return nullptr;
    return f;
}

} // namespace

bool TMpeg2FileEncoder::Encode(AVFrame* placed)
{
    if (!placed) {
        Result = {EncodeCodecFailed, Result.Frames, "cannot scale the source picture"};
        return false;
    }
    std::string error;
    if (!St->Writer.Encode(placed, error)) {
        Result = {EncodeCodecFailed, Result.Frames, error};
        return false;
    }
    ++Result.Frames;
    if (Progress && !Progress(Result.Frames, Total)) {
        Result = {EncodeCancelled, Result.Frames, "cancelled"};
        return false;
    }
    return true;
}

bool TMpeg2FileEncoder::EncodeStill(const uint8_t* pixels, int stride, int width, int height, double aspect, int count)
{
    Total = count;
    const uint8_t* data[4] = {pixels, nullptr, nullptr, nullptr};
    const int linesize[4] = {stride, 0, 0, 0};
    // Scaled once; the encoder only reads its pictures, so every copy shares the pixels.
    const TFramePtr still = PlacedPicture(St->Placer, St->Frames, data, linesize, width, height, AV_PIX_FMT_BGR24,
                                          aspect);
    for (int i = 0; i < count; ++i) {
        TFramePtr copy(still ? av_frame_clone(still.get()) : nullptr);
        if (!Encode(copy.get()))
            return false;
    }
    return true;
}

bool TMpeg2FileEncoder::EncodeVideoFile(const std::string& name, const TSourceAspect& aspectOf)
{
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
    if (rc < 0) {
        Result = {EncodeSourceFailed, 0, "cannot open the source " + name + " (" + AvErrorText(rc) + ")"};
        return false;
    }
    TInputPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0) {
        Result = {EncodeSourceFailed, 0, "cannot read the source " + name};
        return false;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        Result = {EncodeSourceFailed, 0, "the source " + name + " holds no video that can be decoded"};
        return false;
    }
    AVStream* st = in->streams[index];
    TCodecPtr dec(avcodec_alloc_context3(decoder));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) {
        Result = {EncodeSourceFailed, 0, "cannot decode the source " + name + " (its stream parameters are refused)"};
        return false;
    }
    dec->thread_count = 0;
    if (avcodec_open2(dec.get(), decoder, nullptr) < 0) {
        Result = {EncodeSourceFailed, 0, "cannot decode the source " + name};
        return false;
    }
    // The expected number of pictures: from the container when it knows; for an elementary stream
    // from the share of the file read so far (its header's bit rate says little about its length).
    const bool countKnown = st->nb_frames > 0;
    if (countKnown)
        Total = st->nb_frames;
    std::error_code sizeError;
    const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(name, sizeError));
    int64_t packetsSent = 0;
    int64_t bytesSent = 0;   // the end of the last packet sent, in the file

    const double codeAspect = aspectOf ? aspectOf(dec->width, dec->height) : 0.0;
    const bool mpegVideo = st->codecpar->codec_id == AV_CODEC_ID_MPEG1VIDEO ||
                           st->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    std::atomic<int64_t> total{Total};

    // The maker: decodes and scales on a thread of its own; this thread encodes what it queues.
    TPictureQueue queue;
    auto make = [&] {
        TFramePtr picture(av_frame_alloc());
        TPacketPtr packet(av_packet_alloc());
        TLeadingPictures leading;
        int64_t made = 0;
        if (!picture || !packet)
            return std::string("out of memory");
        // False when the taker stopped, or with error set when a picture cannot be scaled.
        std::string error;
        auto drain = [&]() {
            for (;;) {
                const int r = avcodec_receive_frame(dec.get(), picture.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    return true;
                if (r < 0)
                    return true;   // a damaged picture is skipped; the stream goes on
                double aspect = codeAspect;
                if (aspect <= 0 && picture->sample_aspect_ratio.num > 0 && picture->height > 0)
                    aspect = av_q2d(picture->sample_aspect_ratio) * picture->width / picture->height;
                if (!countKnown && packetsSent > 0 && bytesSent > 0 && fileSize > 0)
                    total = std::max(made + 1,
                                     static_cast<int64_t>(static_cast<double>(packetsSent) * fileSize / bytesSent));
                TFramePtr placed = PlacedPicture(St->Placer, St->Frames, picture->data, picture->linesize,
                                                 picture->width, picture->height, picture->format, aspect);
                av_frame_unref(picture.get());
                if (!placed) {
                    error = "cannot scale the source picture";
                    return false;
                }
                // The first picture also stands in for the pictures dropped before it.
                const int copies = made == 0 && mpegVideo ? 1 + leading.Dropped : 1;
                for (int i = 1; i < copies; ++i) {
                    TFramePtr copy(av_frame_clone(placed.get()));
                    if (!copy) {
                        error = "out of memory";
                        return false;
                    }
                    if (!queue.Put(std::move(copy)))
                        return false;
                    ++made;
                }
                if (!queue.Put(std::move(placed)))
                    return false;
                ++made;
            }
        };
        int read = 0;
        while ((read = av_read_frame(in.get(), packet.get())) >= 0) {
            if (packet->stream_index == index) {
                leading.Feed(packet->data, packet->size);
                ++packetsSent;
                if (packet->pos >= 0)
                    bytesSent = packet->pos + packet->size;
                avcodec_send_packet(dec.get(), packet.get());   // errors: damaged data, skipped
                av_packet_unref(packet.get());
                if (!drain())
                    return error;
            } else {
                av_packet_unref(packet.get());
            }
        }
        avcodec_send_packet(dec.get(), nullptr);
        drain();
        return error;
    };
    std::thread maker;
    try {
        maker = std::thread([&] {
            std::string error;
            try {
                error = make();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "the source could not be read";
            }
            queue.End(std::move(error));
        });
    } catch (...) {
        Result = {EncodeCodecFailed, 0, "cannot start the decoding thread"};
        return false;
    }
    bool ok = true;
    try {
        while (TFramePtr placed = queue.Take()) {
            Total = total;
            if (!Encode(placed.get())) {
                ok = false;
                break;
            }
        }
    } catch (...) {
        // The progress callback threw: the maker is stopped and joined before it goes on up.
        queue.Stop();
        maker.join();
        throw;
    }
    queue.Stop();
    maker.join();
    if (!ok)
        return false;
    if (const std::string error = queue.MakerError(); !error.empty()) {
        Result = {EncodeCodecFailed, Result.Frames, error};
        return false;
    }
    if (Result.Frames == 0) {
        Result = {EncodeSourceFailed, 0, "the source " + name + " holds no picture that can be decoded"};
        return false;
    }
    return true;
}

bool TMpeg2FileEncoder::Finish(std::string& error)
{
    return St->Writer.Finish(error);
}

} // namespace fw::av
