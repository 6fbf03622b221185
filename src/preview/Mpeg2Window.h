#pragma once
// The frame display component: owns the decoder's open file, the number of the frame shown, the
// screen objects and the last picture, and decides for every frame whether to seek or to decode
// on from the current one.

#include <cstdint>
#include <string>

#include "core/Outside.h"
#include "preview/Mpeg2decoder.h"
#include "preview/VideoScreen.h"
#include "stream/Mpeg2Unit.h"

namespace fw {

// Results of PresentFrame and CopyPictureToBuffer.
enum : int {
    DisplayDone = 0,
    DisplayNoObject = 1,
    DisplayNoPictureBuffer = 2,
    DisplayFailed = 3,   // present failed (PresentFrame) or lock failed (CopyPictureToBuffer)
};

// Playback states shared with the audio player.
enum : int { PlayStopped = 1, PlayPlaying = 2, PlayPaused = 5 };

// Copies a bottom-up BGR picture into a locked picture buffer: the picture's first row goes to the
// buffer's bottom row. 16-bit pixels are packed by the channel masks, 24-bit rows copied as
// they are, 32-bit pixels get the three bytes and a fourth of no meaning. Other depths copy
// nothing.
void CopyPictureRows(const uint8_t* picture, int32_t width, int32_t height, const TPictureBufferLock& lock);

// The rectangle of the picture inside the video area (left, top, width, height of the area in
// the main window's client area). seq may be null (no sequence header).
TDisplayRect ComputeDisplayRect(const TSequenceHeader* seq, const TDisplayRect& area, double minimumScale);

// Where on the screen the picture goes, from the main window's placement and DisplayRect.
TDisplayRect PresentTargetRect(const TWindowPlacement& window, const TDisplayRect& displayRect);

class TMpeg2Window {
public:
    // decoder and screen must outlive the component; prompt and log may be null.
    TMpeg2Window(TDecoderApi& decoder, TVideoScreen& screen, TUserPrompt* prompt, TLog* log);

    bool InitVideoDisplay();
    void FreeVideoDisplay();
    bool OpenVideoFile(const std::string& path);
    void CloseVideoFile();
    bool ShowNextFrame();
    // Shows frame F; K is the I-frame at or before F, seekPosition the byte position of K's
    // picture header.
    bool ShowFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame);
    void RedrawFrame();
    int PresentFrame();
    int CopyPictureToBuffer(const uint8_t* picture);
    // Computes DisplayRect for the video area and repaints it.
    void SetDisplayGeometry(const TSequenceHeader* seq, const TDisplayRect& videoArea, double minimumScale);

    // Moves the decoder so that the next picture fetched is frame F, as ShowFrame does; false when
    // the decoder is not available. Nothing moves when F is CurrentFrame: the caller then
    // fetches again only if it wants the following picture. Returns true with alreadyShown set
    // when F is the current frame.
    bool PositionForFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame, bool& alreadyShown);
    // Fetches the next picture into LastPicture and sets CurrentFrame, without showing it.
    // False when the decoder is not available or no picture came.
    bool FetchNextPicture();

    TDecoderApi& Decoder() { return DecoderRef; }
    TVideoScreen& Screen() { return ScreenRef; }

    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int64_t SeekBase = 0;
    int64_t CurrentFrame = 0;
    const uint8_t* LastPicture = nullptr;
    TDisplayRect DisplayRect;
    TDisplayRect VideoArea{0, 0, 496, 279};
    bool DisplayReady = false;
    bool LastBlackResult = false;
    int PlayState = PlayStopped;
    // Wait before the second open attempt.
    int OpenRetryDelayMs = 500;

private:
    void ShowMessage(const std::string& text);

    TDecoderApi& DecoderRef;
    TVideoScreen& ScreenRef;
    TUserPrompt* Prompt;
    TLog* Log;
};

} // namespace fw
