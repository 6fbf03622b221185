#pragma once
// Audio through a GStreamer playbin: the default back end of the audio player port. The only
// file of the program that includes GStreamer headers is its .cpp.

#include <functional>
#include <string>
#include <vector>

#include "app/AudioPlayer.h"

namespace fw {

class TGstAudioPlayer : public TAudioPlayer {
public:
    // report receives the texts the player shows through the error report (the filter list after
    // opening, the reason when a file cannot be played). sinkDescription is a pipeline fragment
    // for the audio sink ("fakesink sync=true" plays nothing but keeps the clock); "" takes the
    // environment variable FW_AUDIO_SINK, else the platform's default sink.
    explicit TGstAudioPlayer(std::function<void(const std::string&)> report = {},
                             std::string sinkDescription = {});
    ~TGstAudioPlayer() override;
    TGstAudioPlayer(const TGstAudioPlayer&) = delete;
    TGstAudioPlayer& operator=(const TGstAudioPlayer&) = delete;

    bool Open(const std::string& fileName) override;
    void PrepareOpen(const std::string& fileName) override;
    bool FinishOpen(const std::string& fileName) override;
    void Close() override;
    bool IsOpen() const override { return Pipeline != nullptr; }
    void Play() override;
    void Pause() override;
    // Back to the start, not running.
    void Stop() override;
    bool Seek(int64_t milliseconds) override;
    int64_t Position() const override;
    TPlayState State() const override;

    // The names of the elements of the running pipeline, without the one named after the file.
    const std::vector<std::string>& FilterList() const { return Filters; }

private:
    // A pipeline built and prerolled for a file, with what opening it has to report; touches no
    // member but the sink description, so it may be built on another thread.
    struct TOpening {
        std::string FileName;
        bool Built = false;
        void* Pipeline = nullptr;   // GstElement*; null when the file cannot be played
        std::vector<std::string> Reports;
        std::vector<std::string> Filters;
    };
    TOpening Build(const std::string& fileName) const;
    // Closes what is open, reports the opening's texts and plays its pipeline from now on.
    bool Adopt(TOpening& opening);
    static void Discard(TOpening& opening);

    void Report(const std::string& text) const;
    // Waits for a pipeline to settle after a change; false with the bus's error text in why.
    static bool WaitSettled(void* pipeline, std::string& why);

    std::function<void(const std::string&)> Reporter;
    std::string SinkDescription;
    void* Pipeline = nullptr;   // GstElement*; null while nothing is open
    bool Stopped = true;        // paused at a position but shown as stopped until Play
    std::vector<std::string> Filters;
    TOpening Prepared;          // built by PrepareOpen, taken by FinishOpen
};

} // namespace fw
