#pragma once
// The frame display component: owns the decoder's open file, the number of the frame shown and
// the last picture, decides for every frame whether to seek or to decode on from the current one,
// and hands the pictures to the picture sink it was given.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Outside.h"
#include "preview/Mpeg2decoder.h"
#include "preview/PictureSink.h"
#include "preview/PlayState.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// The rectangle of the picture inside the video area (left, top, width, height of the area in
// the main window's client area). seq may be null (no sequence header).
TDisplayRect ComputeDisplayRect(const TSequenceHeader* seq, const TDisplayRect& area, double minimumScale);

class TMpeg2Window {
public:
    // decoder and sink must outlive the component; prompt and log may be null.
    TMpeg2Window(TDecoderApi& decoder, TPictureSink& sink, TUserPrompt* prompt, TLog* log);

    // Ready when the decoder is available; reports "MPW1" through the log otherwise.
    bool InitVideoDisplay();
    void FreeVideoDisplay();
    bool OpenVideoFile(const std::string& path);
    // OpenVideoFile put off until a picture is first needed (ShowNextFrame, ShowFrame,
    // PositionForFrame, FetchNextPicture), with prepare run just before it to make the decoder
    // ready (false: the file stays closed and that call fails). Until then nothing is decoded and
    // the decoder may stay unloaded; CloseVideoFile forgets the file.
    void OpenVideoFileLater(const std::string& path, std::function<bool()> prepare);
    bool OpenPending() const { return !PendingPath.empty(); }
    void CloseVideoFile();
    bool ShowNextFrame();
    // Shows frame F; K is the I-frame at or before F, seekPosition the byte position of K's
    // picture header.
    bool ShowFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame);
    // Shows LastPicture again (after pictures were fetched without being shown).
    void RedrawFrame();
    // Hands LastPicture to the sink in DisplayRect; false when there is none.
    bool PresentFrame();
    // Computes DisplayRect for the video area and shows the picture there.
    void SetDisplayGeometry(const TSequenceHeader* seq, const TDisplayRect& videoArea, double minimumScale);

    // Moves the decoder so that the next picture fetched is frame F, as ShowFrame does; false when
    // the decoder is not available. Nothing moves when F is CurrentFrame: the caller then
    // fetches again only if it wants the following picture. Returns true with alreadyShown set
    // when F is the current frame.
    bool PositionForFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame, bool& alreadyShown);
    // Fetches the next picture into LastPicture and sets CurrentFrame, without showing it.
    // False when the decoder is not available or no picture came (LastPicture is then empty).
    bool FetchNextPicture();

    TDecoderApi& Decoder() { return DecoderRef; }

    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int64_t SeekBase = 0;
    int64_t CurrentFrame = 0;
    // The picture fetched last; empty before the first, after a fetch that gave none, and once
    // the file is closed.
    TPicture LastPicture;
    TDisplayRect DisplayRect;
    TDisplayRect VideoArea{0, 0, 496, 279};
    bool DisplayReady = false;
    bool LastBlackResult = false;
    TPlayState PlayState = TPlayState::Stopped;
    // Wait before the second open attempt.
    int OpenRetryDelayMs = 500;

private:
    void ShowMessage(const std::string& text);
    // Opens the file OpenVideoFileLater left waiting; true when none waits or it opened.
    bool OpenWaitingFile();

    std::string PendingPath;
    std::function<bool()> PendingPrepare;

    TDecoderApi& DecoderRef;
    TPictureSink& Sink;
    TUserPrompt* Prompt;
    TLog* Log;
};

} // namespace fw
