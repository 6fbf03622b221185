#pragma once
// The DVD player's sound output: 16-bit stereo at 48 kHz through Qt Multimedia's QAudioSink, or,
// when the environment variable FW_AUDIO_SINK is set (tests, benchmarks) or there is no audio
// device, through a silent sink that plays nothing but keeps the clock. The output never starves:
// where no sound was written it plays silence, so its position runs on like a clock, and the
// player paces its pictures against it.

#include <QObject>

#include <cstdint>
#include <memory>

class QAudioSink;

namespace fw {

class TDvdSoundStream;

class TDvdAudioOutput final : public QObject {
public:
    enum : int { Rate = 48000, Channels = 2 };

    explicit TDvdAudioOutput(QObject* parent = nullptr);
    ~TDvdAudioOutput() override;

    // Starts the output at position 0; false when it could not start (nothing plays, the position
    // stays 0).
    bool Start();
    void Stop();
    bool Running() const { return Started; }
    // True when the output plays to no device.
    bool Silent() const { return !Sink; }

    // Queues frames (left, right pairs) to be heard from atMs of the position clock. A gap before
    // atMs is filled with silence; sound that is already due or overlaps what is queued loses its
    // head.
    void Write(const int16_t* samples, int frames, int64_t atMs);
    // Drops what is queued and not yet heard.
    void Discard();
    // How far the output has played, in milliseconds since Start.
    int64_t PositionMs() const;
    // Frames of the written sound (with the silence that filled gaps between) played so far.
    int64_t FramesHeard() const;

private:
    std::unique_ptr<TDvdSoundStream> Stream;
    QAudioSink* Sink = nullptr;
    bool Started = false;
};

} // namespace fw
