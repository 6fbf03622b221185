/*
 * Plays the player's sound on a timeline counted in frames from the last Start. Write places sound
 * at its time in the queue of TDvdSoundStream, and either the audio device pulls it from there or,
 * in silent running, the clock does. Both ways of reading end in Take, which moves the timeline on
 * even when nothing is queued. A mutex guards the queue and its counters, since the device's reads
 * and the player's writes may come at the same time.
 */
#include "gui/dvd/DvdAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace fw {

namespace {
// A frame is a left and a right sample of 16 bits each, hence 4 bytes.
enum : int { FrameBytes = 4, DeviceBufferMs = 120 };
}

// The timeline the device reads: queued frames at their places, silence between and after them.
// The silent sink reads it by the monotonic clock instead of a device.
class TDvdSoundStream final : public QIODevice {
public:
    // Puts the timeline back to frame 0. The device must be closed at this point, which Start
    // ensures by calling Stop first.
    void Begin()
    {
        std::lock_guard lock(Guard);
        Queue.clear();
        ReadFrames = WrittenEnd = Heard = 0;
        Clock.start();
        open(QIODevice::ReadOnly);
    }
    void Write(const int16_t* samples, int frames, int64_t atFrame)
    {
        std::lock_guard lock(Guard);
        // New sound can begin no earlier than the end of the queue or, when that has run dry, the
        // frame being read. With ReadFrames at 1000 and an empty queue, 480 frames meant for 800
        // lose their first 200; the other 280 go in at 1000 and WrittenEnd becomes 1280. Sound
        // that is late as a whole is skipped entirely.
        const int64_t end = std::max(WrittenEnd, ReadFrames);
        int skip = 0;
        if (atFrame < end) {
            skip = int(std::min<int64_t>(frames, end - atFrame));
            atFrame = end;
        }
        // A gap is filled with silent frames of two samples each: from end 1000 to atFrame 1500
        // that is 1000 zero samples.
        if (atFrame > end)
            Queue.insert(Queue.end(), size_t(atFrame - end) * 2, Silence);
        for (int i = skip * 2; i < frames * 2; ++i)
            Queue.push_back(samples[i]);
        WrittenEnd = atFrame + (frames - skip);
    }
    void Discard()
    {
        std::lock_guard lock(Guard);
        Queue.clear();
        // The end moves back to the reading point; otherwise the next Write would count the
        // dropped frames as still queued and cut or misplace its sound.
        WrittenEnd = ReadFrames;
    }
    // The silent sink: takes what the clock says was played.
    void ReadByClock()
    {
        // At 48000 frames a second, 10 ms on the clock mean that 480 frames are due; what was read
        // before is subtracted below.
        const int64_t due = Clock.elapsed() * TDvdAudioOutput::Rate / 1000;
        std::lock_guard lock(Guard);
        if (due > ReadFrames)
            Take(nullptr, due - ReadFrames);
    }
    int64_t Frames() const
    {
        std::lock_guard lock(Guard);
        return ReadFrames;
    }
    int64_t FramesHeard() const
    {
        std::lock_guard lock(Guard);
        return Heard;
    }
    bool isSequential() const override { return true; }
    // A constant amount is reported, even with an empty queue, because readData can fill any
    // request with silence.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::lock_guard lock(Guard);
        // Whole frames are handed out; up to 3 bytes left over in the request stay unfilled and
        // are not counted in the result.
        const int64_t frames = maxSize / FrameBytes;
        Take(reinterpret_cast<int16_t*>(data), frames);
        return frames * FrameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Hands out frames (into out unless null), silence where nothing is queued.
    void Take(int16_t* out, int64_t frames)
    {
        // The caller must hold Guard, which is not recursive. With 100 frames queued and 480 asked
        // for, 100 are copied and 380 filled with silence: Heard grows by 100, ReadFrames by 480.
        // A null out moves the counters in the same way without copying.
        const int64_t queued = std::min<int64_t>(frames, int64_t(Queue.size() / 2));
        if (out) {
            std::copy_n(Queue.begin(), queued * 2, out);
            std::fill_n(out + queued * 2, (frames - queued) * 2, Silence);
        }
        Heard += queued;
        Queue.erase(Queue.begin(), Queue.begin() + queued * 2);
        ReadFrames += frames;
    }

    static constexpr int16_t Silence = 0;
    mutable std::mutex Guard;
    std::deque<int16_t> Queue;
    int64_t ReadFrames = 0, WrittenEnd = 0, Heard = 0;
    QElapsedTimer Clock;
};

TDvdAudioOutput::TDvdAudioOutput(QObject* parent) : QObject(parent), Stream(std::make_unique<TDvdSoundStream>()) {}

TDvdAudioOutput::~TDvdAudioOutput()
{
    // The sink has to go before Stream, from which it reads. As a child of this object it would
    // otherwise be deleted after the members, with its stream already gone.
    Stop();
}

bool TDvdAudioOutput::Start()
{
    Stop();
    // The stream is reset and opened before a sink can pull from it.
    Stream->Begin();
    if (qEnvironmentVariableIsEmpty("FW_AUDIO_SINK")) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(Rate);
        format.setChannelCount(Channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isNull() && device.isFormatSupported(format)) {
            Sink = new QAudioSink(device, format, this);
            // 48000 * 4 * 120 / 1000 = 23040 bytes, which is 120 ms of sound.
            Sink->setBufferSize(int(Rate) * FrameBytes * DeviceBufferMs / 1000);
            Sink->start(Stream.get());
            // A sink that fails to start is removed again. With Sink null the output runs silently
            // by the clock, just as without a device.
            if (Sink->error() != QAudio::NoError) {
                delete Sink;
                Sink = nullptr;
            }
        }
    }
    Started = true;
    return true;
}

void TDvdAudioOutput::Stop()
{
    if (Sink) {
        // The sink is stopped and deleted before the stream closes, so that no read meets a closed
        // stream.
        Sink->stop();
        delete Sink;
        Sink = nullptr;
    }
    Stream->close();
    Started = false;
}

void TDvdAudioOutput::Write(const int16_t* samples, int frames, int64_t atMs)
{
    // Milliseconds become frames here: 20 ms is frame 960. Sound written while the output is
    // stopped is dropped.
    if (Started && frames > 0)
        Stream->Write(samples, frames, atMs * Rate / 1000);
}

void TDvdAudioOutput::Discard()
{
    Stream->Discard();
}

int64_t TDvdAudioOutput::PositionMs() const
{
    if (!Started)
        return 0;
    if (Sink) {
        // What the device took is heard a buffer later.
        const int64_t buffered = int64_t(Sink->bufferSize()) * 1000 / (int64_t(Rate) * FrameBytes);
        // A full buffer of 23040 bytes accounts for 120 ms. Until that much has been processed the
        // difference is negative, and the position is held at 0.
        return std::max<int64_t>(0, Sink->processedUSecs() / 1000 - buffered);
    }
    Stream->ReadByClock();
    return Stream->Frames() * 1000 / Rate;
}

int64_t TDvdAudioOutput::FramesHeard() const
{
    // Without a device nothing else moves the stream on, so it is brought up to the clock before
    // the count is read.
    if (!Sink && Started)
        Stream->ReadByClock();
    return Stream->FramesHeard();
}

} // namespace fw
