#pragma once
// The frames of an MPEG audio or AC-3 elementary stream as its bytes pass through, internal to
// the DeMux library: counted with their running time, left out on request (whole frames only),
// and silent frames made in the shape of the stream's own ones. Bytes outside frames pass as
// they came, so a stream nothing is done to comes out byte for byte.

#include <cstddef>
#include <cstdint>

namespace demux {

// The frame whose header begins at h (need bytes of it, as FrameHeaderBytes says): its length in
// bytes, samples and sample rate. False when it is not a header of that kind.
bool ParseAudioFrame(const uint8_t* h, bool ac3, int* length, int* samples, int* rate);
int FrameHeaderBytes(bool ac3);

class TAudioFrames {
public:
    typedef void (*TOut)(void* context, const uint8_t* data, size_t n);

    TAudioFrames(bool ac3, TOut out, void* context) : Ac3(ac3), Out(out), Context(context) {}

    void Feed(const uint8_t* data, size_t n);
    // A new stretch begins (a join): bytes held for a header are passed on, and the next bytes
    // are taken as the start of a frame.
    void Restart();
    // Passes on the bytes held for a header that never completed.
    void Flush();

    // Whole frames from here on to leave out.
    void Drop(int64_t frames) { DropPending = frames; }
    int64_t DropsPending() const { return DropPending; }
    // Writes one silent frame like the last one passed (the same header for MPEG audio; for
    // AC-3 the same sample rate, bit rate, channels and LFE); false when none can be made (no
    // frame seen yet).
    bool InsertSilence();

    // Running time of the frames passed on, in 90 kHz ticks; the length of the last one.
    double RunTicks() const { return Rate ? double(Samples) * 90000.0 / Rate : 0.0; }
    double FrameTicks() const { return Rate && LastSamples ? double(LastSamples) * 90000.0 / Rate : 0.0; }
    int64_t Frames() const { return FrameCount; }

private:
    void Emit(const uint8_t* data, size_t n)
    {
        StretchBytes += static_cast<int64_t>(n);
        Out(Context, data, n);
    }
    bool PrefixOk() const;
    void Shift();

    bool Ac3;
    TOut Out;
    void* Context;
    uint8_t Header[8] = {};
    int HeaderFill = 0;
    int64_t Skip = 0;
    bool SkipDropped = false;
    int64_t DropPending = 0;
    int64_t FrameCount = 0;
    int64_t Samples = 0;
    int Rate = 0;
    int LastSamples = 0;
    uint8_t LastHeader[8] = {};
    bool HaveHeader = false;
    int64_t StretchBytes = 0;     // of the stream passed on since the last Restart (silence not counted)
    int64_t LastStretchBytes = 0; // of the stretch before it
    int64_t Inserted = 0;         // bytes of silence since the last Restart
};

} // namespace demux
