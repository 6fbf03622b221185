/*
 * Steers the decoder to a frame, fetches its picture and puts it on the screen. PositionForFrame
 * chooses between seeking and skipping, FetchNextPicture numbers and takes the picture, and
 * ShowNextFrame copies it into the picture buffer and presents it. SeekBase, CurrentFrame and
 * LastPicture carry the state between these steps. InitVideoDisplay has to come before
 * OpenVideoFile, which shows the first picture at once, and SetDisplayGeometry supplies the
 * rectangle used for presenting.
 */
#include "preview/Mpeg2Window.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/Messages.h"
#include "stream/TimeCode.h"

namespace fw {

namespace {

// One 8-bit channel value placed under its 16-bit mask.
uint32_t PackChannel(uint8_t value, uint32_t mask)
{
    // An empty mask would give a shift count of 32 below, which is undefined for a 32-bit value.
    if (mask == 0)
        return 0;
    // The mask's bit count decides how many top bits of the value survive, its lowest set bit
    // where they go: 255 under 0x07E0 keeps 6 bits, becomes 63 and is shifted left by 5. The
    // mask's bits must be contiguous.
    const int bits = std::popcount(mask);
    const int low = std::countr_zero(mask);
    return (bits >= 8 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) >> (8 - bits)) << low;
}

// One row of three-byte pixels widened to four bytes (the fourth 0), for any byte order.
void WidenRowPlain(const uint8_t* src, uint8_t* dst, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        dst[4 * x] = src[3 * x];
        dst[4 * x + 1] = src[3 * x + 1];
        dst[4 * x + 2] = src[3 * x + 2];
        dst[4 * x + 3] = 0;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes read per four pixels: the last group reads up to four bytes past its own
// pixels, so it only runs where the source row goes on that far.
__attribute__((target("ssse3"))) void WidenRowSsse3(const uint8_t* src, uint8_t* dst, int32_t width, bool tailReadable)
{
    // An index of -1 makes the shuffle write 0, so the fourth byte matches WidenRowPlain.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t x = 0;
    // For width 8 with a row following, the limit is 5: both groups run, and the second reads 4
    // bytes past the row's 24. Without one the limit is 3, and pixels 4 to 7 are left to
    // WidenRowPlain.
    const int32_t safe = tailReadable ? width - 3 : width - 5;   // x + 5 pixels (16 bytes) stay readable
    for (; x < safe; x += 4) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_shuffle_epi8(in, spread));
    }
    WidenRowPlain(src + 3 * x, dst + 4 * x, width - x);
}

bool HaveSsse3()
{
    // Asked once and kept, because the copy loop calls this for every row.
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

void CopyPictureRows(const uint8_t* picture, int32_t width, int32_t height, const TPictureBufferLock& lock)
{
    if (!picture || !lock.Bits || width <= 0 || height <= 0)
        return;
    const size_t srcStride = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = picture + srcStride * static_cast<size_t>(y);
        uint8_t* dst = lock.Bits + static_cast<ptrdiff_t>(lock.Pitch) * (height - 1 - y);
        switch (lock.BitCount) {
        case 16:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = src + 3 * x;
                const uint16_t v = static_cast<uint16_t>(PackChannel(p[0], lock.BlueMask) |
                                                         PackChannel(p[1], lock.GreenMask) |
                                                         PackChannel(p[2], lock.RedMask));
                // memcpy stores the value whatever the alignment of the destination row.
                std::memcpy(dst + 2 * x, &v, 2);
            }
            break;
        case 24:
            std::memcpy(dst, src, srcStride);
            break;
        case 32:
#if defined(__x86_64__) || defined(__i386__)
            if (HaveSsse3()) {
                // Rows below the last one are followed by the next row of the picture.
                WidenRowSsse3(src, dst, width, y + 1 < height);
                break;
            }
#endif
            WidenRowPlain(src, dst, width);
            break;
        default:
            return;
        }
    }
}

TDisplayRect ComputeDisplayRect(const TSequenceHeader* seq, const TDisplayRect& area, double minimumScale)
{
    // r is height over width and h the number of picture lines; these values stand when there is
    // no header or its frame rate code is 0.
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
    // Leaves before the divisions below: a header height of 0 makes h zero, and for aspect 1
    // normally r as well.
    if (wa <= 0 || ha <= 0 || h <= 0)
        return TDisplayRect{area.Left, area.Top, 0, 0};
    // s is picture lines per screen pixel, taken from the side that limits the fit. In an area of
    // 496 x 279 with r = 0.75 and h = 576, 279 / 496 is not above 0.75, so s = 576 / 279 and the
    // picture becomes 372 x 279, centred 62 pixels from the left.
    double s = (ha / wa > r) ? (h / r) / wa : h / ha;
    // A larger s gives a smaller picture, so this limits enlargement: with 1 the picture is at
    // most h pixels tall. 0 switches the limit off.
    if (minimumScale != 0 && minimumScale > s)
        s = minimumScale;
    out.Width = static_cast<int32_t>(Round(h / r / s));
    out.Height = static_cast<int32_t>(Round(h / s));
    out.Left = static_cast<int32_t>(Round((wa - out.Width) / 2.0)) + area.Left;
    out.Top = static_cast<int32_t>(Round((ha - out.Height) / 2.0)) + area.Top;
    return out;
}

TDisplayRect PresentTargetRect(const TWindowPlacement& w, const TDisplayRect& d)
{
    // Takes the side and bottom borders as equally thick and counts the rest of the height
    // difference as lying above the client area. An outer size of 808 x 634 around 800 x 600 gives
    // a border of 4 and a top offset of 30.
    const int32_t border = static_cast<int32_t>(Round((w.OuterWidth - w.ClientWidth) / 2.0));
    TDisplayRect out;
    out.Left = w.Left + border + d.Left;
    out.Top = w.Top + (w.OuterHeight - w.ClientHeight - border) + d.Top;
    out.Width = d.Width;
    out.Height = d.Height;
    return out;
}

TMpeg2Window::TMpeg2Window(TDecoderApi& decoder, TVideoScreen& screen, TUserPrompt* prompt, TLog* log)
    : DecoderRef(decoder), ScreenRef(screen), Prompt(prompt), Log(log)
{
}

void TMpeg2Window::ShowMessage(const std::string& text)
{
    if (Prompt)
        Prompt->Error(text);
}

bool TMpeg2Window::InitVideoDisplay()
{
    // Once the display is ready, another call only resets the play state.
    if (DisplayReady) {
        PlayState = PlayStopped;
        return true;
    }
    // The steps run in order and stop at the first failure. Its text goes to the log, not to the
    // prompt, and DisplayReady stays false, so the next call starts over from CreateDisplay.
    std::string failure;
    if (!ScreenRef.CreateDisplay())
        failure = MessageText("MPW4", "Has DirectX 7 been installed? File \"DDraw.dll\" has to reside in a directory "
                                      "which can be accessed via the path variable.");
    else if (!ScreenRef.CreateScreenOutput())
        failure = MessageText("MPW3", "Encountered a problem while initialising the video display.");
    else if (!ScreenRef.ClipToVideoArea())
        failure = MessageText("MPW2", "Encountered a problem while generating the clipper object.");
    else if (!DecoderRef.Available())
        failure = MessageText("MPW1", "File \"mpeg2lib.dll\" has to reside in the programme directory or in a "
                                      "directory which can be accessed by means of the path variable.");
    DisplayReady = failure.empty();
    if (!DisplayReady && Log)
        Log->ReportError(failure);
    PlayState = PlayStopped;
    return DisplayReady;
}

void TMpeg2Window::FreeVideoDisplay()
{
    PlayState = PlayStopped;
    ScreenRef.ReleaseAll();
    if (DecoderRef.Available())
        DecoderRef.CloseMPEG2File();
    LastPicture = nullptr;
    DisplayReady = false;
}

bool TMpeg2Window::OpenVideoFile(const std::string& path)
{
    if (!DecoderRef.Available())
        return false;
    // Cleared before the open, so that even after a failure RedrawFrame has no old picture to draw
    // and the next black search looks for a black frame first.
    LastBlackResult = false;
    LastPicture = nullptr;
    if (!DecoderRef.OpenMPEG2File(path, 0, -1)) {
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
    // The buffer is rebuilt for the new size before the first picture arrives, because
    // CopyPictureRows writes PictureWidth x PictureHeight pixels without comparing them with the
    // buffer.
    ScreenRef.ReleasePictureBuffer();
    if (!ScreenRef.CreatePictureBuffer(PictureWidth, PictureHeight)) {
        ShowMessage(MessageText("MPW6", "Encountered a problem while initialising the video display."));
        return false;
    }
    // Must precede the first fetch, which numbers its picture from this base.
    SeekBase = 0;
    if (!ShowNextFrame()) {
        ShowMessage(MessageText("MPW5", "Problems while displaying the video."));
        return false;
    }
    return true;
}

void TMpeg2Window::CloseVideoFile()
{
    DecoderRef.CloseMPEG2File();
    // The picture belonged to the decoder's file.
    LastPicture = nullptr;
    ScreenRef.ReleasePictureBuffer();
}

bool TMpeg2Window::FetchNextPicture()
{
    if (!DecoderRef.Available())
        return false;
    // The counter is read before the fetch: with SeekBase 120 and a counter of 5, the picture
    // about to come is frame 123. CurrentFrame changes even when no picture follows.
    CurrentFrame = SeekBase + static_cast<int64_t>(DecoderRef.FrameCounter()) - 2;
    LastPicture = DecoderRef.GetMPEG2Frame();
    return LastPicture != nullptr;
}

bool TMpeg2Window::ShowNextFrame()
{
    if (!FetchNextPicture())
        return false;
    // If copying or presenting fails, CurrentFrame and LastPicture have already moved on to the
    // new picture.
    return CopyPictureToBuffer(LastPicture) == DisplayDone && PresentFrame() == DisplayDone;
}

bool TMpeg2Window::PositionForFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame, bool& alreadyShown)
{
    alreadyShown = false;
    if (!DecoderRef.Available())
        return false;
    const int64_t c = CurrentFrame;
    if (frame == c) {
        alreadyShown = true;
        return true;
    }
    // Seeks when the target lies behind the current frame or its I-frame lies ahead of it;
    // otherwise decoding on is enough. From frame 100, frame 130 with I-frame 120 seeks and skips
    // 10, while frame 104 with I-frame 96 just skips 3. Frame 101 with I-frame 96 needs no move,
    // as it is the next picture anyway.
    if (keyFrame > c || c >= frame) {
        // Changes together with the seek, since FetchNextPicture adds the decoder's counter to
        // this base.
        SeekBase = keyFrame;
        DecoderRef.MPEG2Seek(seekPosition);
        if (frame - keyFrame > 0)
            DecoderRef.SkipMPEG2Frames(static_cast<int32_t>(static_cast<uint32_t>(frame - keyFrame)));
    } else if (frame - c > 1) {
        DecoderRef.SkipMPEG2Frames(static_cast<int32_t>(static_cast<uint32_t>(frame - c - 1)));
    }
    return true;
}

bool TMpeg2Window::ShowFrame(int64_t seekPosition, int64_t frame, int64_t keyFrame)
{
    bool alreadyShown = false;
    if (!PositionForFrame(seekPosition, frame, keyFrame, alreadyShown))
        return false;
    // Fetching here would decode the following picture and leave the requested frame.
    if (alreadyShown)
        return true;
    return ShowNextFrame();
}

void TMpeg2Window::RedrawFrame()
{
    // Works from the kept picture without touching the decoder, so CurrentFrame stays as it is.
    if (!LastPicture)
        return;
    if (CopyPictureToBuffer(LastPicture) == DisplayDone)
        PresentFrame();
}

int TMpeg2Window::PresentFrame()
{
    if (!ScreenRef.HasDisplay())
        return DisplayNoObject;
    if (!ScreenRef.HasPictureBuffer())
        return DisplayNoPictureBuffer;
    const TDisplayRect target = PresentTargetRect(ScreenRef.MainWindowPlacement(), DisplayRect);
    // A picture buffer that is lost or busy raises rather than returning an error: try again a bounded
    // number of times.
    for (int attempt = 0; attempt < 65536; ++attempt) {
        try {
            // A returned failure ends the loop at once; only an exception leads to another
            // attempt.
            return ScreenRef.PresentPicture(target) ? DisplayDone : DisplayFailed;
        } catch (...) {
        }
    }
    return DisplayFailed;
}

int TMpeg2Window::CopyPictureToBuffer(const uint8_t* picture)
{
    if (!ScreenRef.HasDisplay())
        return DisplayNoObject;
    if (!ScreenRef.HasPictureBuffer())
        return DisplayNoPictureBuffer;
    TPictureBufferLock lock;
    if (!ScreenRef.LockPictureBuffer(lock))
        return DisplayFailed;
    // A null picture or an unsupported depth copies nothing, yet the buffer is still unlocked and
    // the result is DisplayDone.
    CopyPictureRows(picture, PictureWidth, PictureHeight, lock);
    ScreenRef.UnlockPictureBuffer();
    return DisplayDone;
}

void TMpeg2Window::SetDisplayGeometry(const TSequenceHeader* seq, const TDisplayRect& videoArea, double minimumScale)
{
    // Kept beside DisplayRect because captures place the picture relative to it. Both are set
    // before the repaint is requested, so drawing it triggers finds the new layout.
    VideoArea = videoArea;
    DisplayRect = ComputeDisplayRect(seq, videoArea, minimumScale);
    ScreenRef.RepaintVideoArea();
}

} // namespace fw
