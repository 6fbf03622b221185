// The decoding behind TVideoDecoder.
//
// The stream is cut into picture units (a picture header with the headers before it and its
// slices) by our own start-code scan. Each unit is one packet for libavcodec, which runs in
// low-delay mode: every packet gives its picture at once, in stream order. Display order is
// restored here (a B-picture shows when it arrives, an I- or P-picture when the next one
// arrives), so the decoder knows which unit every display slot needs and decodes lazily:
// B-pictures that are skipped are never decoded, and nothing before the last I-frame a wanted
// picture depends on is decoded either. While the caller steps picture by picture, a second
// thread decodes the next few display slots, in the same order and with the same calls, while
// the picture handed out last is converted (once, by libswscale, straight into the caller's
// layout) and shown. An I-frame shown right after a seek is decoded by a second decoder.
//
// The second decoder splits each picture's slices over as many threads as the processors this
// process may use (libavcodec's MPEG-2 decoder has no frame threads; slice threads cost no
// latency). The main decoder keeps one thread, as the GOP decoders below do: a damaged slice is
// concealed a little differently by slice threads, and a picture must not depend on which of
// them decoded it.
//
// Where the caller takes pictures faster than one decoder gives them (it found none waiting
// twice), decoding ahead goes further: it hands whole GOPs (an I-frame up to the next one) to a
// pool of single-threaded decoders, which decode several GOPs at once; a GOP needs nothing from the one
// before it but for the B-pictures right after its I-frame in stream order, which need the last
// picture of the GOP before: the decoder of that GOP decodes them too (it gets the next I-frame
// as well, as their second reference), and where no GOP was decoded before (the first of a run)
// the main decoder, which holds that picture, does.

#include "av/VideoDecoder.h"

#include "av/ParsedCodec.h"

#include <fcntl.h>
#include <sched.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace fw::av {

namespace {

constexpr uint8_t CodePicture = 0x00;
constexpr uint8_t CodeUserData = 0xB2;
constexpr uint8_t CodeSequence = 0xB3;
constexpr uint8_t CodeExtension = 0xB5;
constexpr uint8_t CodeSequenceEnd = 0xB7;
constexpr uint8_t CodeGroup = 0xB8;

// Reads the file through a window; start codes are found with memchr on the 01 byte.
class TReader {
public:
    ~TReader() { Close(); }

    bool Open(const char* name, int64_t start, int64_t end)
    {
        Close();
        // Non-blocking, so a FIFO is refused below instead of waited on.
        Fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (Fd < 0)
            return false;
        struct stat st {};
        if (fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Close();
            return false;
        }
        Begin = std::max<int64_t>(0, start);
        End = (end < 0 || end > st.st_size) ? st.st_size : end;
        if (Begin >= End) {
            Close();
            return false;
        }
        Buf.resize(WindowSize);
        BufPos = 0;
        BufLen = 0;
        return true;
    }

    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
        BufLen = 0;
    }

    int64_t Start() const { return Begin; }
    int64_t Limit() const { return End; }

    // Offset of the next 00 00 01 prefix at or after from, with the code byte after it; -1 at the end.
    int64_t FindStartCode(int64_t from, uint8_t& code)
    {
        while (from + 3 < End) {
            if (!Cover(from, 4))
                return -1;
            const uint8_t* base = Buf.data();
            const size_t lo = static_cast<size_t>(from - BufPos);
            const size_t hi = BufLen;
            size_t i = lo + 2;
            while (i < hi) {
                const void* p = std::memchr(base + i, 1, hi - i);
                if (!p)
                    break;
                i = static_cast<size_t>(static_cast<const uint8_t*>(p) - base);
                if (base[i - 1] == 0 && base[i - 2] == 0) {
                    if (i + 1 < hi) {
                        code = base[i + 1];
                        return BufPos + static_cast<int64_t>(i) - 2;
                    }
                    break; // the code byte lies beyond the window
                }
                ++i;
            }
            // Go on from the last bytes of this window so a prefix split across windows is seen.
            const int64_t next = BufPos + static_cast<int64_t>(hi) - 3;
            if (BufPos + static_cast<int64_t>(hi) >= End)
                return -1;
            from = std::max(next, from + 1);
            Load(from);
        }
        return -1;
    }

    // Copies [from, from + n) into out; false on a short read.
    bool Read(int64_t from, size_t n, uint8_t* out)
    {
        if (from >= BufPos && from + static_cast<int64_t>(n) <= BufPos + static_cast<int64_t>(BufLen)) {
            std::memcpy(out, Buf.data() + (from - BufPos), n);
            return true;
        }
        size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(Fd, out + done, n - done, from + static_cast<int64_t>(done));
            if (r <= 0)
                return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }

private:
    static constexpr size_t WindowSize = 1 << 20;

    // Makes [from, from + n) lie in the window, when the range lies inside the file.
    bool Cover(int64_t from, size_t n)
    {
        if (from >= BufPos && from + static_cast<int64_t>(n) <= BufPos + static_cast<int64_t>(BufLen))
            return true;
        Load(from);
        return from + static_cast<int64_t>(n) <= BufPos + static_cast<int64_t>(BufLen);
    }

    void Load(int64_t from)
    {
        BufPos = from;
        BufLen = 0;
        const size_t want = static_cast<size_t>(std::min<int64_t>(WindowSize, End - from));
        while (BufLen < want) {
            const ssize_t r = ::pread(Fd, Buf.data() + BufLen, want - BufLen, from + static_cast<int64_t>(BufLen));
            if (r <= 0)
                break;
            BufLen += static_cast<size_t>(r);
        }
    }

    int Fd = -1;
    int64_t Begin = 0;
    int64_t End = 0;
    std::vector<uint8_t> Buf;
    int64_t BufPos = 0;
    size_t BufLen = 0;
};

// Runs one job at a time on a thread of its own. The thread starts with the first job and ends
// with Stop; until Wait returns, the job owns whatever it touches.
class TBackground {
public:
    ~TBackground() { Stop(); }

    // False when no thread could be started: the caller then does the work itself.
    bool Run(std::function<void()> job)
    {
        std::unique_lock lock(Mutex);
        if (!Thread.joinable()) {
            try {
                Thread = std::thread([this] { Loop(); });
            } catch (...) {
                return false;
            }
        }
        Job = std::move(job);
        Busy = true;
        Wake.notify_one();
        return true;
    }

    void Wait()
    {
        std::unique_lock lock(Mutex);
        Done.wait(lock, [this] { return !Busy; });
    }

    void Stop()
    {
        {
            std::unique_lock lock(Mutex);
            Done.wait(lock, [this] { return !Busy; });
            Quit = true;
            Wake.notify_one();
        }
        if (Thread.joinable())
            Thread.join();
        Quit = false;
    }

private:
    void Loop()
    {
        pthread_setname_np(pthread_self(), "mpeg2lib-ahead");
        std::unique_lock lock(Mutex);
        for (;;) {
            Wake.wait(lock, [this] { return Busy || Quit; });
            if (!Busy)
                return;
            auto job = std::move(Job);
            lock.unlock();
            try {
                job();
            } catch (...) {
                // The caller redoes what the job left undone.
            }
            lock.lock();
            Busy = false;
            Done.notify_all();
        }
    }

    std::mutex Mutex;
    std::condition_variable Wake, Done;
    std::function<void()> Job;
    bool Busy = false;
    bool Quit = false;
    std::thread Thread;
};

// One picture with the headers in front of it, in stream order.
struct TUnit {
    int64_t Offset = 0;
    uint8_t Type = 0;                 // picture coding type: 1 I, 2 P, 3 B, 4 D
    std::vector<uint8_t> Data;        // padded for libavcodec
    size_t Size = 0;                  // bytes of Data that belong to the unit
    bool Sent = false;                // went through the decoder (or was passed over for good)
    // The GOP decoded by the pool that gives its picture, and its place there; its Frame is the
    // pool's until the pool has gone past it.
    std::shared_ptr<struct TSegment> Segment;
    size_t SegmentIndex = 0;
    bool Consumed = false;            // its display slot was delivered or skipped
    bool Dropped = false;             // a leading B-picture after a seek: never shown
    AVFrame* Frame = nullptr;         // decoded picture, kept until the slot is consumed

    ~TUnit() { av_frame_free(&Frame); }
    bool IsReference() const { return Type == 1 || Type == 2; }
};

using TUnitPtr = std::shared_ptr<TUnit>;

// Units for one decoder of the pool, in stream order, each with whether it is sent and whether
// its picture is kept.
struct TSegment {
    std::vector<TUnitPtr> Units;
    std::vector<char> Send, Keep;
    const std::vector<uint8_t>* Prefix = nullptr;   // fed in front of the first unit; may be null
    // Under the pool's mutex: units decoded so far (a picture is handed on as soon as it is
    // there, not when its whole GOP is), and whether the pool is done with the segment.
    size_t Progress = 0;
    bool Done = false;
    uint64_t Generation = 0;   // the pool's when submitted; an older one is dropped
};
using TSegmentPtr = std::shared_ptr<TSegment>;

// Decoders on threads of their own, each decoding one segment at a time from a fresh start.
class TSegmentPool {
public:
    ~TSegmentPool() { Stop(); }

    // Starts count threads; false (none running) when a decoder or thread cannot be made.
    bool Start(int count)
    {
        std::unique_lock lock(Mutex);
        Quit = false;
        try {
            for (int i = 0; i < count; ++i)
                Threads.emplace_back([this] { Loop(); });
        } catch (...) {
            lock.unlock();
            Stop();
            return false;
        }
        return true;
    }

    bool Running() const { return !Threads.empty(); }

    void Submit(const TSegmentPtr& s)
    {
        std::lock_guard lock(Mutex);
        s->Generation = Generation;
        Queue.push_back(s);
        Changed.notify_all();
    }

    // Until the unit at index of s is decoded.
    void Wait(const TSegment& s, size_t index)
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [&] { return s.Done || s.Progress > index; });
    }

    // Drops every segment not yet decoded and stops those being decoded at their next unit: for
    // a seek, which throws away what they were decoding. Their units stay without pictures.
    void CancelAll()
    {
        std::lock_guard lock(Mutex);
        ++Generation;
        for (const TSegmentPtr& s : Queue) {
            s->Units.clear();
            s->Done = true;
        }
        Queue.clear();
        Changed.notify_all();
    }

    void WaitAll()
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return Queue.empty() && Busy == 0; });
    }

    void Stop()
    {
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] { return Queue.empty() && Busy == 0; });
            Quit = true;
            Changed.notify_all();
        }
        for (auto& t : Threads)
            t.join();
        Threads.clear();
    }

private:
    void Loop()
    {
        pthread_setname_np(pthread_self(), "mpeg2lib-gop");
        AVCodecContext* c = nullptr;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        if (const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO)) {
            c = avcodec_alloc_context3(codec);
            if (c) {
                c->flags |= AV_CODEC_FLAG_LOW_DELAY;
                c->thread_count = 1;
                if (avcodec_open2(c, codec, nullptr) != 0)
                    avcodec_free_context(&c);
            }
        }
        std::unique_lock lock(Mutex);
        for (;;) {
            Changed.wait(lock, [this] { return Quit || !Queue.empty(); });
            if (Queue.empty())
                break;
            TSegmentPtr s = std::move(Queue.front());
            Queue.pop_front();
            ++Busy;
            lock.unlock();
            if (c && pkt && frame)
                Decode(c, pkt, frame, *s, [&](size_t done) {
                    std::lock_guard progress(Mutex);
                    s->Progress = done;
                    Changed.notify_all();
                    return s->Generation == Generation;
                });
            s->Units.clear();   // the units hold the segment until they are taken
            lock.lock();
            --Busy;
            s->Done = true;
            Changed.notify_all();
        }
        lock.unlock();
        avcodec_free_context(&c);
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }

    template <class F> static void Decode(AVCodecContext* c, AVPacket* pkt, AVFrame* frame, TSegment& s, F progress)
    {
        avcodec_flush_buffers(c);
        std::vector<uint8_t> joined;
        for (size_t i = 0; i < s.Units.size(); ++i) {
            if (i > 0 && s.Keep[i - 1] && !progress(i))
                return;
            if (!s.Send[i])
                continue;
            TUnit& x = *s.Units[i];
            av_packet_unref(pkt);
            if (i == 0 && s.Prefix && !s.Prefix->empty()) {
                joined.resize(s.Prefix->size() + x.Size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                std::memcpy(joined.data(), s.Prefix->data(), s.Prefix->size());
                std::memcpy(joined.data() + s.Prefix->size(), x.Data.data(), x.Size);
                pkt->data = joined.data();
                pkt->size = static_cast<int>(s.Prefix->size() + x.Size);
            } else {
                pkt->data = x.Data.data();
                pkt->size = static_cast<int>(x.Size);
            }
            if (avcodec_send_packet(c, pkt) < 0)
                continue;
            while (avcodec_receive_frame(c, frame) == 0) {
                if (s.Keep[i]) {
                    av_frame_free(&x.Frame);
                    x.Frame = av_frame_alloc();
                    if (x.Frame)
                        av_frame_move_ref(x.Frame, frame);
                }
                av_frame_unref(frame);
            }
        }
    }

    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<TSegmentPtr> Queue;
    uint64_t Generation = 0;
    int Busy = 0;
    bool Quit = false;
    std::vector<std::thread> Threads;
};

} // namespace

class TVideoDecoder::TState {
public:
    ~TState() { Close(); }

    bool Open(const char* name, int64_t start, int64_t end)
    {
        Close();
        if (!name || !Reader.Open(name, start, end))
            return false;
        if (!ReadFirstSequenceHeader() || !OpenCodec(Ctx, 1)) {
            Close();
            return false;
        }
        // Without it, I-frames after a seek go through the main decoder.
        if (!OpenCodec(SeekCtx, SliceThreads()))
            avcodec_free_context(&SeekCtx);
        Restart(Reader.Start(), false);
        IsOpen = true;
        return true;
    }

    void Close()
    {
        StopAhead();
        Background.Stop();
        Pool.Stop();
        PoolTried = false;
        ResetQueues();
        avcodec_free_context(&Ctx);
        avcodec_free_context(&SeekCtx);
        av_packet_free(&Pkt);
        av_frame_free(&Scratch);
        av_frame_free(&Last);
        sws_freeContext(Sws);
        Sws = nullptr;
        Reader.Close();
        SequenceHeader.clear();
        Bgr24.clear();
        Bgr24.shrink_to_fit();
        Width = Height = AspectRatio = FrameRateCode = 0;
        IsOpen = false;
    }

    bool Opened() const { return IsOpen; }

    TVideoStreamInfo StreamInfo() const { return {Width, Height, AspectRatio, FrameRateCode}; }
    int64_t RangeSize() const { return IsOpen ? Reader.Limit() - Reader.Start() : 0; }
    // Runs beside decoding ahead: the position is read as it stands.
    int64_t ReadPosition() const { return ScanPos; }
    uint32_t Taken() const { return Counter; }

    void Seek(int64_t position)
    {
        if (!IsOpen)
            return;
        if (position < Reader.Start())
            position = Reader.Start();
        // Nothing decoded ahead is wanted after a seek.
        if (Pool.Running())
            Pool.CancelAll();
        StopAhead();
        Restart(position, true);
        JustSought = true;
    }

    void Skip(int32_t count)
    {
        if (!IsOpen || count <= 0)
            return;
        StopAhead();
        Stepping = false;
        JustSought = false;
        PendingSkip += count;
        Counter += static_cast<uint32_t>(count);
    }

    // Takes the next display slot; its decoded picture, if it has one, becomes Last. False at
    // the end of the stream.
    bool TakeNext()
    {
        if (!IsOpen)
            return false;
        // Stepping picture by picture, the following display slots are decoded on a thread of
        // their own while this picture is converted and shown. A seek or a skip stops that, as
        // the caller is then likely to move elsewhere again.
        const bool stepping = Stepping;
        const bool sought = JustSought && PendingSkip == 0;
        Stepping = false;
        JustSought = false;
        TUnitPtr u;
        if (stepping && AheadRunning && PendingSkip == 0)
            u = TakeReady();
        if (!u) {
            StopAhead();
            while (PendingSkip > 0) {
                if (!TakeSlot(nullptr)) {
                    Counter -= static_cast<uint32_t>(PendingSkip);
                    PendingSkip = 0;
                    return false;
                }
                --PendingSkip;
            }
            if (!TakeSlot(&u, sought))
                return false;
            if (stepping)
                StartAhead();
        }
        ++Counter;
        // Once the slot is taken nothing else touches u, so this runs beside a background job.
        // A slot without a picture (nothing decodable yet, or a damaged one) shows the picture
        // before it, so the numbering stays in step; black before the first.
        if (u->Frame) {
            av_frame_unref(Last);
            av_frame_move_ref(Last, u->Frame);
        }
        u->Consumed = true;
        av_frame_free(&u->Frame);
        Stepping = true;
        return true;
    }

    // The picture of the slot taken last, converted once into the caller's rows (see
    // TVideoDecoder::NextPicture).
    void WritePicture(uint8_t* dst, int32_t stride, double* displayAspect)
    {
        if (displayAspect)
            *displayAspect = 0;
        if (!Last->data[0]) {
            for (int32_t y = 0; y < Height; ++y) {
                uint8_t* row = dst + static_cast<ptrdiff_t>(stride) * y;
                for (int32_t x = 0; x < Width; ++x) {
                    // Black, blue first in memory.
                    row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
                    row[4 * x + 3] = 255;
                }
            }
            return;
        }
        if (displayAspect && Last->sample_aspect_ratio.num > 0 && Last->sample_aspect_ratio.den > 0)
            *displayAspect = double(Width) * Last->sample_aspect_ratio.num /
                             (double(Height) * Last->sample_aspect_ratio.den);
        // B, G, R, A in memory: the layout of a 32-bit RGB image on a little-endian machine.
        Sws = sws_getCachedContext(Sws, Last->width, Last->height, static_cast<AVPixelFormat>(Last->format), Width,
                                   Height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!Sws)
            return;
        uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        sws_scale(Sws, Last->data, Last->linesize, 0, Last->height, planes, strides);
    }

    const uint8_t* WriteBottomUpBgr24()
    {
        // The converter may write a little past the end of a row; the slack keeps that inside.
        const size_t size = static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3;
        if (Bgr24.size() != size + static_cast<size_t>(Width) * 3 + 256)
            Bgr24.assign(size + static_cast<size_t>(Width) * 3 + 256, 0);
        if (Last->data[0])
            ConvertBottomUpBgr24(Last);
        else
            std::fill(Bgr24.begin(), Bgr24.end(), 0);
        return Bgr24.data();
    }

private:
    // ---- Stream structure ------------------------------------------------------------------

    bool ReadFirstSequenceHeader()
    {
        uint8_t code = 0;
        int64_t at = Reader.Start();
        for (;;) {
            at = Reader.FindStartCode(at, code);
            if (at < 0)
                return false;
            if (code == CodeSequence)
                break;
            at += 4;
        }
        SequenceHeader = HeaderRun(at);
        if (SequenceHeader.size() < 12)
            return false;
        const uint8_t* h = SequenceHeader.data() + 4;
        Width = (h[0] << 4) | (h[1] >> 4);
        Height = ((h[1] & 0x0F) << 8) | h[2];
        AspectRatio = h[3] >> 4;
        FrameRateCode = h[3] & 0x0F;
        return Width > 0 && Height > 0;
    }

    // The bytes of a sequence header and the extensions and user data that follow it, up to the
    // next GOP or picture header.
    std::vector<uint8_t> HeaderRun(int64_t at)
    {
        uint8_t code = 0;
        int64_t next = at + 4;
        for (;;) {
            next = Reader.FindStartCode(next, code);
            if (next < 0) {
                next = Reader.Limit();
                break;
            }
            if (code != CodeExtension && code != CodeUserData)
                break;
            next += 4;
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(next - at, 1 << 16));
        std::vector<uint8_t> out(n);
        if (!Reader.Read(at, n, out.data()))
            out.clear();
        return out;
    }

    // Where reading starts for a seek to a picture header: the run of sequence, extension, user
    // data and GOP headers right before it is taken along. needSequence tells whether that run
    // lacks a sequence header, so the kept one must be fed first.
    int64_t SeekStart(int64_t position, bool& needSequence)
    {
        needSequence = true;
        const int64_t back = std::max(Reader.Start(), position - 4096);
        std::vector<int64_t> offs;
        std::vector<uint8_t> codes;
        uint8_t code = 0;
        for (int64_t at = back;;) {
            at = Reader.FindStartCode(at, code);
            if (at < 0 || at >= position)
                break;
            offs.push_back(at);
            codes.push_back(code);
            at += 4;
        }
        int64_t start = position;
        for (size_t i = offs.size(); i-- > 0;) {
            const uint8_t c = codes[i];
            if (c != CodeSequence && c != CodeExtension && c != CodeUserData && c != CodeGroup)
                break;
            if (offs[i] + 4 > start)
                break;
            start = offs[i];
            if (c == CodeSequence) {
                needSequence = false;
                break;
            }
        }
        // A run that begins with extensions alone lost its sequence header: start at the GOP or
        // picture header instead.
        if (needSequence) {
            for (size_t i = 0; i < offs.size(); ++i)
                if (offs[i] >= start && (codes[i] == CodeGroup)) {
                    start = offs[i];
                    break;
                }
            if (start != position) {
                bool gopFirst = false;
                for (size_t i = 0; i < offs.size(); ++i)
                    if (offs[i] == start)
                        gopFirst = codes[i] == CodeGroup;
                if (!gopFirst)
                    start = position;
            }
        }
        return start;
    }

    // Reads the next picture unit from ScanPos. False at the end of the range.
    bool ReadUnit(TUnit& u)
    {
        uint8_t code = 0;
        int64_t at = Reader.FindStartCode(ScanPos, code);
        if (at < 0) {
            ScanPos = Reader.Limit();
            return false;
        }
        int64_t begin = at;
        int64_t picture = -1;
        int64_t end = Reader.Limit();
        for (;;) {
            if (picture >= 0 && (code == CodePicture || code == CodeSequence || code == CodeGroup ||
                                 code == CodeSequenceEnd)) {
                end = at;
                break;
            }
            if (code == CodePicture)
                picture = at;
            else if (picture < 0 && code == CodeSequenceEnd)
                begin = at + 4;
            const int64_t next = Reader.FindStartCode(at + 4, code);
            if (next < 0) {
                end = Reader.Limit();
                break;
            }
            at = next;
        }
        ScanPos = end;
        if (picture < 0)
            return false;
        u.Offset = begin;
        const size_t prefix = Prefix.size();
        u.Size = prefix + static_cast<size_t>(end - begin);
        u.Data.resize(u.Size + AV_INPUT_BUFFER_PADDING_SIZE);
        // An empty prefix has no storage at all: memcpy must not see its null pointer.
        if (prefix > 0)
            std::memcpy(u.Data.data(), Prefix.data(), prefix);
        if (!Reader.Read(begin, static_cast<size_t>(end - begin), u.Data.data() + prefix))
            return false;
        std::memset(u.Data.data() + u.Size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        Prefix.clear();
        const size_t p = prefix + static_cast<size_t>(picture - begin);
        u.Type = p + 5 < u.Size ? static_cast<uint8_t>((u.Data[p + 5] >> 3) & 7) : 0;
        return true;
    }

    // ---- Display order -----------------------------------------------------------------------

    void ResetQueues()
    {
        Pending.clear();
        Display.clear();
        Anchor.reset();
        PendingSkip = 0;
        AtEnd = false;
        DropLeading = false;
    }

    void Restart(int64_t position, bool seeking)
    {
        ResetQueues();
        if (Ctx)
            avcodec_flush_buffers(Ctx);
        bool needSequence = false;
        ScanPos = seeking ? SeekStart(position, needSequence) : position;
        Prefix = needSequence ? SequenceHeader : std::vector<uint8_t>();
        DropLeading = seeking;
        Counter = 0;
        // A picture from before the seek never stands in for one after it.
        if (Last)
            av_frame_unref(Last);
        Stepping = false;
    }

    // Reads one more unit into the queues; false at the end of the stream.
    bool Advance()
    {
        if (AtEnd)
            return false;
        auto u = std::make_shared<TUnit>();
        bool got = false;
        while (ScanPos < Reader.Limit()) {
            if (ReadUnit(*u)) {
                got = true;
                break;
            }
        }
        if (!got) {
            AtEnd = true;
            if (Anchor) {
                Display.push_back(Anchor);
                Anchor.reset();
            }
            return !Display.empty();
        }
        Pending.push_back(u);
        if (u->IsReference()) {
            if (Anchor) {
                Display.push_back(Anchor);
                DropLeading = false;
            }
            Anchor = u;
        } else if (DropLeading && Anchor) {
            // It belongs before the I-frame sought and needs the picture before that I-frame.
            u->Dropped = true;
        } else {
            Display.push_back(u);
        }
        return true;
    }

    // Takes the next display slot. With deliver, it is decoded and handed out;
    // without, it is passed over. afterSeek: the slot is the I-frame a seek went to.
    bool TakeSlot(TUnitPtr* deliver, bool afterSeek = false)
    {
        while (Display.empty())
            if (!Advance() && Display.empty())
                return false;
        TUnitPtr u = Display.front();
        Display.pop_front();
        if (deliver) {
            // A picture of the pool is read only once its GOP is done.
            if (u->Segment) {
                Pool.Wait(*u->Segment, u->SegmentIndex);
                u->Segment.reset();
            }
            if (afterSeek && SeekCtx && u->Type == 1 && !u->Sent)
                DecodeAlone(*u);
            if (!u->Frame)
                Decode(u);
            *deliver = std::move(u);
            return true;
        }
        u->Consumed = true;
        av_frame_free(&u->Frame);
        return true;
    }

    // ---- Decoding ahead ------------------------------------------------------------------------
    //
    // While the job runs it owns the decoder, the file and the queues; the main side touches
    // only Ready (under AheadMutex) and the slots it took from there. StopAhead hands
    // everything back. Up to AheadDepth decoded slots wait, so that the decoding thread rarely
    // has to wait for the main side, whose work per picture is the smaller one.

    void StartAhead()
    {
        AheadStop = false;
        AheadDone = false;
        MainWaited = 0;
        AheadRunning = Background.Run([this] { AheadJob(); });
    }

    void AheadJob()
    {
        try {
            for (;;) {
                bool outrun = false;
                {
                    std::unique_lock lock(AheadMutex);
                    AheadChanged.wait(lock, [this] { return AheadStop || Ready.size() < AheadDepth; });
                    if (AheadStop)
                        break;
                    outrun = MainWaited >= 2;
                }
                TUnitPtr u;
                if (!TakeSlot(&u))
                    break;
                {
                    std::lock_guard lock(AheadMutex);
                    Ready.push_back(std::move(u));
                    AheadChanged.notify_all();
                }
                // After the slot is handed on: the caller may be waiting for it. One GOP at a
                // time, so that the next slot is not kept waiting either.
                if (outrun && Display.size() < SegmentSlotsAhead())
                    BuildSegment();
            }
        } catch (...) {
            // The main side goes on without the job and redoes what is missing.
        }
        std::lock_guard lock(AheadMutex);
        AheadDone = true;
        AheadChanged.notify_all();
    }

    // The next decoded slot; null when the job ended without one.
    TUnitPtr TakeReady()
    {
        std::unique_lock lock(AheadMutex);
        if (Ready.empty() && !AheadDone)
            ++MainWaited;
        AheadChanged.wait(lock, [this] { return !Ready.empty() || AheadDone; });
        if (Ready.empty())
            return nullptr;
        TUnitPtr u = std::move(Ready.front());
        Ready.pop_front();
        AheadChanged.notify_all();
        return u;
    }

    // Ends the job; slots it decoded and nobody took go back to the front of the display queue,
    // where taking them finds them decoded.
    void StopAhead()
    {
        if (!AheadRunning)
            return;
        {
            std::lock_guard lock(AheadMutex);
            AheadStop = true;
            AheadChanged.notify_all();
        }
        Background.Wait();
        AheadRunning = false;
        // The pool's pictures become the main side's.
        if (Pool.Running())
            Pool.WaitAll();
        while (!Ready.empty()) {
            Display.push_front(std::move(Ready.back()));
            Ready.pop_back();
        }
    }

    // An I-frame right after a seek is often all that is wanted (searching, paging through
    // I-frames): it is decoded by the second decoder, which has slice threads, from a fresh
    // start and the same bytes the main decoder would get. The unit stays unsent: should
    // decoding go on from it, the main decoder gets it first, as it would have anyway.
    void DecodeAlone(TUnit& u)
    {
        avcodec_flush_buffers(SeekCtx);
        SendAndReceive(SeekCtx, u);
    }

    // Decodes u and the references it depends on, oldest first.
    void Decode(const TUnitPtr& u)
    {
        if (u->Segment) {
            Pool.Wait(*u->Segment, u->SegmentIndex);
            u->Segment.reset();
            return;
        }
        if (u->Sent)
            return;
        auto it = std::find(Pending.begin(), Pending.end(), u);
        if (it == Pending.end())
            return;
        // Only the references u depends on are decoded: a B-picture needs the two references
        // before it, each P-picture the one before it, back to an I-frame. Everything older is
        // passed over; every B-picture before u was consumed already.
        auto from = it;
        int refsWanted = u->IsReference() ? 0 : 2;
        while (from != Pending.begin() && refsWanted > 0) {
            --from;
            if ((*from)->IsReference())
                --refsWanted;
        }
        while (from != Pending.begin() && (*from)->Type != 1)
            --from;
        for (auto j = Pending.begin(); j != from; ++j)
            (*j)->Sent = true;
        for (auto j = from; j != it + 1; ++j) {
            TUnit& x = **j;
            if (x.Sent)
                continue;
            x.Sent = true;
            if (&x != u.get() && (!x.IsReference() || x.Dropped))
                continue;
            SendAndReceive(x);
            if (x.Consumed && &x != u.get())
                av_frame_free(&x.Frame);
        }
        Pending.erase(Pending.begin(), it + 1);
    }

    // ---- Whole GOPs on the pool -------------------------------------------------------------------

    // Display slots read ahead at most while GOPs are handed to the pool: bounds the pictures
    // decoded and not yet taken.
    size_t SegmentSlotsAhead() const { return static_cast<size_t>(std::max(PoolThreads, 1)) * 14; }

    // Hands the GOP at the front of Pending to the pool. False (nothing changed but units read)
    // when the front is no unsent I-frame, the GOP is longer than a segment may be, or there is
    // no pool.
    bool BuildSegment()
    {
        constexpr size_t MaxUnits = 64;
        if (Pending.empty() || Pending.front()->Sent || Pending.front()->Type != 1 || Pending.front()->Dropped)
            return false;
        if (!PoolTried) {
            PoolTried = true;
            // At most four: more GOPs at once keep more pictures waiting than a run can use.
            PoolThreads = std::min(SliceThreads(), 4);
            if (PoolThreads >= 2 && !Pool.Start(PoolThreads))
                PoolThreads = 0;
        }
        if (!Pool.Running())
            return false;
        // The next I-frame, and after it the B-pictures that show before it.
        size_t next = 1;
        for (;; ++next) {
            while (next >= Pending.size() && !AtEnd && Pending.size() <= MaxUnits)
                Advance();
            if (next >= Pending.size()) {
                if (!AtEnd)
                    return false;   // too long for a segment: decoded one picture after another
                break;
            }
            if (Pending[next]->Type == 1)
                break;
        }
        size_t tail = next;
        if (next < Pending.size()) {
            for (tail = next + 1;; ++tail) {
                while (tail >= Pending.size() && !AtEnd)
                    Advance();
                if (tail >= Pending.size() || Pending[tail]->IsReference())
                    break;
            }
        }
        const TUnitPtr first = Pending.front();
        // B-pictures right after this I-frame that no GOP before decoded (the first of a run):
        // they need the picture before it, which the main decoder holds.
        bool leadingLeft = false;
        for (size_t i = 1; i < next && !Pending[i]->IsReference(); ++i)
            leadingLeft = leadingLeft || (!Pending[i]->Sent && !Pending[i]->Dropped && !Pending[i]->Consumed);
        if (leadingLeft) {
            SendAndReceive(Ctx, *first);
            for (size_t i = 1; i < next && !Pending[i]->IsReference(); ++i) {
                TUnit& b = *Pending[i];
                if (!b.Sent && !b.Dropped && !b.Consumed)
                    SendAndReceive(Ctx, b);
                b.Sent = true;
            }
        }
        auto seg = std::make_shared<TSegment>();
        const bool nextLeading = tail > next + 1;
        for (size_t i = 0; i < tail; ++i) {
            const TUnitPtr& x = Pending[i];
            bool send = false, keep = false;
            if (i == 0) {
                send = true;
                keep = !x->Frame && !x->Consumed;
            } else if (i == next) {
                send = nextLeading;   // the second reference of the B-pictures after it
            } else if (x->Sent || x->Dropped || x->Consumed) {   // Sent first: see below
                send = x->IsReference() && !x->Dropped && i < next;
            } else {
                send = keep = true;
            }
            // Written only where it changes: a unit decoded before may be the main side's now.
            if (i != next && !x->Sent)
                x->Sent = true;
            seg->Units.push_back(x);
            seg->Send.push_back(send);
            seg->Keep.push_back(keep);
            if (keep) {
                x->Segment = seg;
                x->SegmentIndex = i;
            }
        }
        const bool hasSequence = first->Size >= 4 && first->Data[3] == CodeSequence;
        seg->Prefix = hasSequence ? nullptr : &SequenceHeader;
        Pending.erase(Pending.begin(), Pending.begin() + static_cast<ptrdiff_t>(next));
        Pool.Submit(seg);
        return true;
    }

    void SendAndReceive(TUnit& x) { SendAndReceive(Ctx, x); }

    void SendAndReceive(AVCodecContext* c, TUnit& x)
    {
        av_packet_unref(Pkt);
        Pkt->data = x.Data.data();
        Pkt->size = static_cast<int>(x.Size);
        if (avcodec_send_packet(c, Pkt) < 0)
            return;
        // Low delay: the packet's picture comes out now, if it decoded.
        while (avcodec_receive_frame(c, Scratch) == 0) {
            av_frame_free(&x.Frame);
            x.Frame = av_frame_clone(Scratch);
            av_frame_unref(Scratch);
        }
    }

    // ---- Decoder and conversion ---------------------------------------------------------------

    // One a processor this process may use (its affinity, not the machine's count), at most 8:
    // more threads than processors make every picture wait for the slice whose thread is not
    // running, and the conversion of the picture shown runs beside them.
    static int SliceThreads() { return AffinitySliceThreads(); }

    // threads: slice threads.
    bool OpenCodec(AVCodecContext*& c, int threads)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec)
            return false;
        if (!Pkt)
            Pkt = av_packet_alloc();
        if (!Scratch)
            Scratch = av_frame_alloc();
        if (!Last)
            Last = av_frame_alloc();
        c = avcodec_alloc_context3(codec);
        if (!c || !Pkt || !Scratch || !Last)
            return false;
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        c->thread_count = threads;
        c->thread_type = FF_THREAD_SLICE;
        return avcodec_open2(c, codec, nullptr) == 0;
    }

    void ConvertBottomUpBgr24(const AVFrame* f)
    {
        Sws = sws_getCachedContext(Sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), Width, Height,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!Sws)
            return;
        const int stride = Width * 3;
        if (Width % 16 == 0) {
            // Bottom row first: write from the last row upwards.
            uint8_t* dst[4] = {Bgr24.data() + static_cast<size_t>(stride) * static_cast<size_t>(Height - 1), nullptr,
                               nullptr, nullptr};
            int dstStride[4] = {-stride, 0, 0, 0};
            sws_scale(Sws, f->data, f->linesize, 0, f->height, dst, dstStride);
            return;
        }
        // The converter writes whole blocks of pixels, which would spill into the row before when
        // rows are not a multiple of the block: convert into padded rows, then turn them over.
        const int padded = (stride + 63) & ~63;
        Rows.resize(static_cast<size_t>(padded) * static_cast<size_t>(Height) + 256);
        uint8_t* dst[4] = {Rows.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {padded, 0, 0, 0};
        sws_scale(Sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        for (int y = 0; y < Height; ++y)
            std::memcpy(Bgr24.data() + static_cast<size_t>(stride) * static_cast<size_t>(Height - 1 - y),
                        Rows.data() + static_cast<size_t>(padded) * static_cast<size_t>(y), static_cast<size_t>(stride));
    }

    TReader Reader;
    AVCodecContext* Ctx = nullptr;
    AVCodecContext* SeekCtx = nullptr;   // for the I-frame right after a seek
    AVPacket* Pkt = nullptr;
    AVFrame* Scratch = nullptr;
    SwsContext* Sws = nullptr;

    std::vector<uint8_t> SequenceHeader;   // the file's first sequence header with its extensions
    std::vector<uint8_t> Prefix;           // fed in front of the next unit after a seek
    AVFrame* Last = nullptr;               // the picture of the slot taken last (empty: none yet)
    std::vector<uint8_t> Bgr24;            // NextBottomUpBgr24's picture
    std::vector<uint8_t> Rows;             // conversion rows for widths the converter cannot write exactly
    int Width = 0, Height = 0, AspectRatio = 0, FrameRateCode = 0;
    bool IsOpen = false;

    std::atomic<int64_t> ScanPos = 0;   // read by FileInfo while decoding ahead
    bool AtEnd = false;
    bool DropLeading = false;
    bool Stepping = false;          // the last call delivered a picture, nothing moved since
    bool JustSought = false;        // the last call was a seek
    uint32_t Counter = 0;           // display slots taken since opening or seeking
    int64_t PendingSkip = 0;

    std::deque<TUnitPtr> Pending;   // read, not yet through the decoder, stream order
    std::deque<TUnitPtr> Display;   // display slots ready to be taken
    TUnitPtr Anchor;                // the last I- or P-picture, shown when the next one arrives
    static constexpr size_t AheadDepth = 3;   // decoded slots waiting at most
    bool AheadRunning = false;                // main side: a job was started and not stopped
    std::mutex AheadMutex;
    std::condition_variable AheadChanged;
    std::deque<TUnitPtr> Ready;               // decoded display slots, in display order
    bool AheadStop = false;                   // the main side wants the job to end
    bool AheadDone = false;                   // the job ended
    int MainWaited = 0;                       // times the main side found no slot ready
    // Decoders of whole GOPs for decoding ahead; started by the first GOP handed over.
    TSegmentPool Pool;
    bool PoolTried = false;
    int PoolThreads = 0;
    // Runs the decoding ahead. Declared last, so it is gone before what its jobs touch.
    TBackground Background;
};


TVideoDecoder::TVideoDecoder() : State(std::make_unique<TState>()) {}

TVideoDecoder::~TVideoDecoder() = default;

bool TVideoDecoder::Open(const std::string& fileName, int64_t start, int64_t end)
{
    try {
        return State->Open(fileName.c_str(), start, end);
    } catch (...) {
        State->Close();
        return false;
    }
}

void TVideoDecoder::Close()
{
    State->Close();
}

bool TVideoDecoder::IsOpen() const
{
    return State->Opened();
}

TVideoStreamInfo TVideoDecoder::StreamInfo() const
{
    return State->StreamInfo();
}

int64_t TVideoDecoder::RangeSize() const
{
    return State->RangeSize();
}

int64_t TVideoDecoder::ReadPosition() const
{
    return State->ReadPosition();
}

uint32_t TVideoDecoder::PicturesTaken() const
{
    return State->Taken();
}

void TVideoDecoder::Seek(int64_t position)
{
    try {
        State->Seek(position);
    } catch (...) {
        // Out of memory while reading the headers before it: the next picture finds nothing.
    }
}

void TVideoDecoder::Skip(int32_t count)
{
    State->Skip(count);
}

bool TVideoDecoder::NextPicture(uint8_t* pixels, int32_t stride, double* displayAspect)
{
    try {
        if (!pixels || stride < 4 * State->StreamInfo().Width || !State->TakeNext())
            return false;
        State->WritePicture(pixels, stride, displayAspect);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVideoDecoder::NextPicture(TPicture& picture)
{
    try {
        if (!State->TakeNext())
            return false;
        const TVideoStreamInfo info = State->StreamInfo();
        uint8_t* dst = picture.Writable(info.Width, info.Height);
        if (!dst)
            return false;
        State->WritePicture(dst, picture.Stride, &picture.DisplayAspect);
        return true;
    } catch (...) {
        return false;
    }
}

const uint8_t* TVideoDecoder::NextBottomUpBgr24()
{
    try {
        return State->TakeNext() ? State->WriteBottomUpBgr24() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace fw::av
