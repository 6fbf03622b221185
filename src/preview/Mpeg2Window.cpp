/*
 * Keeps the decoder's position, a frame number and the last decoded picture in step, and passes
 * pictures to the sink. A file is opened at once or left pending until a call first positions or
 * fetches. A requested frame passes through positioning, then fetching into LastPicture, then
 * presenting in DisplayRect. CurrentFrame, worked out from SeekBase and the decoder's counter,
 * decides whether the next request seeks or decodes on.
 */
#include "preview/Mpeg2Window.h"

#include <chrono>
#include <thread>

#include "core/Messages.h"
#include "stream/TimeCode.h"

namespace fw {

TDisplayRect ComputeDisplayRect(const TSequenceHeader* seq, const TDisplayRect& area, double minimumScale)
{
    // r is height divided by width. Without a header, or with frame rate code 0, the picture is
    // taken as 4:3 and 576 lines high.
    double r = 0.75;
    double h = 576;
    if (seq && seq->FrameRateCode != 0) {
        switch (seq->AspectRatio) {
        case 1:
            // Square samples: the picture is as tall, relative to its width, as its own frame size.
            r = seq->HorizontalSize != 0 ? double(seq->VerticalSize) / seq->HorizontalSize : 1.0;
            break;
        case 2: r = 0.75; break;
        case 3: r = 0.5625; break;
        case 4: r = 0.45248868778280543; break;
        default: r = 0.75; break;
        }
        h = seq->VerticalSize;
    }
    const double wa = area.Width;
    const double ha = area.Height;
    TDisplayRect out;
    if (wa <= 0 || ha <= 0 || h <= 0)
        return TDisplayRect{area.Left, area.Top, 0, 0};
    // s is picture lines per screen line, so a larger s gives a smaller picture. An area taller in
    // proportion than the picture is limited by its width, otherwise by its height. For r = 0.75
    // and h = 576 in an area of 496 x 279, s is 576 / 279, which gives 372 x 279 placed 62 pixels
    // in from the left.
    double s = (ha / wa > r) ? (h / r) / wa : h / ha;
    // A floor under s limits enlargement: with minimumScale 1 the picture is never taller than its
    // own h lines.
    if (minimumScale != 0 && minimumScale > s)
        s = minimumScale;
    out.Width = static_cast<int32_t>(Round(h / r / s));
    out.Height = static_cast<int32_t>(Round(h / s));
    out.Left = static_cast<int32_t>(Round((wa - out.Width) / 2.0)) + area.Left;
    out.Top = static_cast<int32_t>(Round((ha - out.Height) / 2.0)) + area.Top;
    return out;
}

TMpeg2Window::TMpeg2Window(TDecoderApi& decoder, TPictureSink& sink, TUserPrompt* prompt, TLog* log)
    : DecoderRef(decoder), Sink(sink), Prompt(prompt), Log(log)
{
}

void TMpeg2Window::ShowMessage(const std::string& text)
{
    if (Prompt)
        Prompt->Error(text);
}

bool TMpeg2Window::InitVideoDisplay()
{
    // Once ready, the decoder is not asked again; a repeated call only resets the play state.
    if (DisplayReady) {
        PlayState = TPlayState::Stopped;
        return true;
    }
    DisplayReady = DecoderRef.Available();
    if (!DisplayReady && Log)
        Log->ReportError(MessageText("MPW1", "File \"mpeg2lib.dll\" has to reside in the programme directory or "
                                             "in a directory which can be accessed by means of the path variable."));
    PlayState = TPlayState::Stopped;
    return DisplayReady;
}

void TMpeg2Window::FreeVideoDisplay()
{
    PlayState = TPlayState::Stopped;
    Sink.ClearPicture();
    PendingPath.clear();
    PendingPrepare = nullptr;
    if (DecoderRef.Available())
        DecoderRef.CloseMPEG2File();
    LastPicture = TPicture{};
    DisplayReady = false;
}

void TMpeg2Window::OpenVideoFileLater(const std::string& path, std::function<bool()> prepare)
{
    LastBlackResult = false;
    LastPicture = TPicture{};
    CurrentFrame = 0;
    SeekBase = 0;
    PendingPath = path;
    PendingPrepare = std::move(prepare);
}

bool TMpeg2Window::OpenWaitingFile()
{
    if (PendingPath.empty())
        return true;
    // Taken first: the open below fetches the first picture through the calls that come here.
    const std::string path = std::move(PendingPath);
    // A moved-from string has no guaranteed content, and OpenPending tests this one, so it is
    // emptied explicitly.
    PendingPath.clear();
    auto prepare = std::move(PendingPrepare);
    PendingPrepare = nullptr;
    if (prepare && !prepare())
        return false;
    return OpenVideoFile(path);
}

bool TMpeg2Window::OpenVideoFile(const std::string& path)
{
    // Must be empty before ShowNextFrame below, which goes through OpenWaitingFile and would
    // otherwise open the waiting file in place of this one.
    PendingPath.clear();
    PendingPrepare = nullptr;
    if (!DecoderRef.Available())
        return false;
    LastBlackResult = false;
    LastPicture = TPicture{};
    if (!DecoderRef.OpenMPEG2File(path, 0, -1)) {
        // A failed open is tried once more after the delay; only the second failure clears the
        // picture size and is reported.
        if (OpenRetryDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(OpenRetryDelayMs));
        if (!DecoderRef.OpenMPEG2File(path, 0, -1)) {
            PictureWidth = PictureHeight = 0;
            ShowMessage(MessageFormat("MPW7", path, "Unable to open file %s."));
            return false;
        }
    }
    TVideoFrameInfo info{};
    DecoderRef.GetMPEG2FrameInfo(info);
    PictureWidth = info.Width;
    PictureHeight = info.Height;
    SeekBase = 0;
    if (!ShowNextFrame()) {
        ShowMessage(MessageText("MPW5", "Problems while displaying the video."));
        return false;
    }
    return true;
}

void TMpeg2Window::CloseVideoFile()
{
    PendingPath.clear();
    PendingPrepare = nullptr;
    DecoderRef.CloseMPEG2File();
    LastPicture = TPicture{};
    Sink.ClearPicture();
}

bool TMpeg2Window::FetchNextPicture()
{
    if (!OpenWaitingFile() || !DecoderRef.Available())
        return false;
    // Read before the fetch, so it numbers the picture about to arrive: with SeekBase 120, a
    // counter of 2 means frame 120 and a counter of 5 means 123. Widening to 64 bits first lets a
    // counter below 2 give a smaller number instead of wrapping around.
    CurrentFrame = SeekBase + static_cast<int64_t>(DecoderRef.FrameCounter()) - 2;
    return DecoderRef.GetMPEG2Picture(LastPicture);
}

bool TMpeg2Window::ShowNextFrame()
{
    if (!FetchNextPicture())
        return false;
    return PresentFrame();
}

bool TMpeg2Window::PositionForFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame, bool& alreadyShown)
{
    alreadyShown = false;
    if (!OpenWaitingFile() || !DecoderRef.Available())
        return false;
    const int64_t c = CurrentFrame;
    if (frame == c) {
        alreadyShown = true;
        return true;
    }
    // A seek is needed to go back, or when the I-frame lies beyond the current frame. From frame
    // 100, a request for 98 with I-frame 96 seeks and skips 2 pictures.
    if (keyFrame > c || c >= frame) {
        SeekBase = keyFrame;
        DecoderRef.MPEG2Seek(seekPosition);
        if (frame - keyFrame > 0)
            DecoderRef.SkipMPEG2Frames(static_cast<int32_t>(static_cast<uint32_t>(frame - keyFrame)));
    } else if (frame - c > 1) {
        // The fetch that follows advances by one itself, so one picture less is skipped: from 100
        // to 105 skips 4, and for 101 no skip is needed.
        DecoderRef.SkipMPEG2Frames(static_cast<int32_t>(static_cast<uint32_t>(frame - c - 1)));
    }
    return true;
}

bool TMpeg2Window::ShowFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame)
{
    bool alreadyShown = false;
    if (!PositionForFrame(seekPosition, frame, keyFrame, alreadyShown))
        return false;
    // Fetching here would move on to the following picture.
    if (alreadyShown)
        return true;
    return ShowNextFrame();
}

void TMpeg2Window::RedrawFrame()
{
    PresentFrame();
}

bool TMpeg2Window::PresentFrame()
{
    if (LastPicture.Empty())
        return false;
    Sink.ShowPicture(LastPicture, DisplayRect);
    return true;
}

void TMpeg2Window::SetDisplayGeometry(const TSequenceHeader* seq, const TDisplayRect& videoArea, double minimumScale)
{
    VideoArea = videoArea;
    // Computed before presenting, since PresentFrame hands DisplayRect to the sink. With no
    // picture yet, only the rectangle changes.
    DisplayRect = ComputeDisplayRect(seq, videoArea, minimumScale);
    PresentFrame();
}

} // namespace fw
