/*
 * Holds one audio back end at a time and replaces it on request, starting with GStreamer.
 */
#include "gui/audio/WindowAudioPlayer.h"

#include "core/Outside.h"
#include "gui/audio/GstAudioPlayer.h"
#include "gui/audio/QtAudioPlayer.h"

namespace fw {

TWindowAudioPlayer::TWindowAudioPlayer(TLog* log) : Log(log)
{
    SelectBackEnd(TAudioBackEnd::GStreamer);
}

TWindowAudioPlayer::~TWindowAudioPlayer() = default;

void TWindowAudioPlayer::SelectBackEnd(TAudioBackEnd backEnd)
{
    const bool gstreamer = backEnd == TAudioBackEnd::GStreamer;
    // Choosing the current back end again leaves its open file alone. Testing Player lets the
    // constructor's call through, since GStreamer is already true by then.
    if (Player && gstreamer == GStreamer)
        return;
    if (Player)
        Player->Close();
    GStreamer = gstreamer;
    auto report = [this](const std::string& text) {
        if (Log)
            Log->ReportError(text);
    };
    if (gstreamer)
        Player = std::make_unique<TGstAudioPlayer>(report);
    else
        Player = std::make_unique<TQtAudioPlayer>(report);
}

} // namespace fw
