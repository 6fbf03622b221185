#pragma once
// The screen side of the frame display: the few operations the display logic needs from a
// window area that paints a picture buffer, stretched into a target rectangle. The Qt display widget implements it; tests and the
// command line use TMemoryScreen.

#include <cstdint>
#include <vector>

namespace fw {

struct TDisplayRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TDisplayRect&) const = default;
};

// The picture buffer locked for writing: rows are Pitch bytes apart, top row first.
struct TPictureBufferLock {
    uint8_t* Bits = nullptr;
    int32_t Pitch = 0;
    int32_t BitCount = 0;
    uint32_t RedMask = 0;
    uint32_t GreenMask = 0;
    uint32_t BlueMask = 0;
};

// The main window's outer rectangle on the screen and its client size.
struct TWindowPlacement {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t OuterWidth = 0;
    int32_t OuterHeight = 0;
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
};

class TVideoScreen {
public:
    virtual ~TVideoScreen() = default;
    // The display object for the application window, in shared (windowed) mode.
    virtual bool CreateDisplay() = 0;
    // The window-side output pictures are presented on.
    virtual bool CreateScreenOutput() = 0;
    // Limits presenting to the video area of the window.
    virtual bool ClipToVideoArea() = 0;
    // A picture buffer of that size in the screen's format, the one the display paints; an older
    // one is released first.
    virtual bool CreatePictureBuffer(int32_t width, int32_t height) = 0;
    virtual void ReleasePictureBuffer() = 0;
    // Video area clip, screen output, picture buffer and display object.
    virtual void ReleaseAll() = 0;
    virtual bool HasDisplay() const = 0;
    virtual bool HasPictureBuffer() const = 0;
    // Waits while the buffer is busy; false when it cannot be locked.
    virtual bool LockPictureBuffer(TPictureBufferLock& lock) = 0;
    virtual void UnlockPictureBuffer() = 0;
    virtual TWindowPlacement MainWindowPlacement() const = 0;
    // Paints the whole picture buffer stretched into target (screen coordinates), waiting while
    // the screen is busy. False for an error result; a failure may also be thrown, and is retried.
    virtual bool PresentPicture(const TDisplayRect& target) = 0;
    // Refreshes the main window and repaints the video area (which presents the picture again).
    virtual void RepaintVideoArea() {}
};

// A screen in memory: a picture buffer of the chosen depth and masks, and a record of the presents.
class TMemoryScreen : public TVideoScreen {
public:
    // 32 bits with the usual masks unless told otherwise.
    explicit TMemoryScreen(int32_t bitCount = 32, uint32_t red = 0xFF0000, uint32_t green = 0x00FF00,
                           uint32_t blue = 0x0000FF);

    bool CreateDisplay() override;
    bool CreateScreenOutput() override;
    bool ClipToVideoArea() override;
    bool CreatePictureBuffer(int32_t width, int32_t height) override;
    void ReleasePictureBuffer() override;
    void ReleaseAll() override;
    bool HasDisplay() const override { return Display; }
    bool HasPictureBuffer() const override { return BufferWidth > 0; }
    bool LockPictureBuffer(TPictureBufferLock& lock) override;
    void UnlockPictureBuffer() override {}
    TWindowPlacement MainWindowPlacement() const override { return Placement; }
    bool PresentPicture(const TDisplayRect& target) override;
    void RepaintVideoArea() override { ++Repaints; }

    // Scripted failures and observations for tests.
    bool FailDisplay = false, FailScreenOutput = false, FailClipToVideoArea = false, FailPictureBuffer = false,
         FailLock = false;
    int PresentThrows = 0;        // the next presents throw this many times
    bool PresentErrors = false;   // presents return an error result
    TWindowPlacement Placement{0, 0, 496, 550, 496, 550};
    std::vector<TDisplayRect> Presents;
    int Repaints = 0;
    int32_t BitCount;
    uint32_t RedMask, GreenMask, BlueMask;
    int32_t BufferWidth = 0, BufferHeight = 0, Pitch = 0;
    std::vector<uint8_t> Pixels;

private:
    bool Display = false;
};

} // namespace fw
