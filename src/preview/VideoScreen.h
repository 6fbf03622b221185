#pragma once
// The screen side of the frame display: the few operations the display logic needs from a
// windowed 2-D output with a stretching blit. The Qt display widget implements it; tests and the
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

// A picture surface locked for writing: rows are Pitch bytes apart, top row first.
struct TSurfaceLock {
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
    virtual bool CreateScreenSurface() = 0;
    // A clipper bound to the video area, attached to the screen surface.
    virtual bool CreateClipper() = 0;
    // An off-screen surface of that size in the screen's format; an older one is released first.
    virtual bool CreatePictureSurface(int32_t width, int32_t height) = 0;
    virtual void ReleasePictureSurface() = 0;
    // Clipper, screen surface, picture surface and display object.
    virtual void ReleaseAll() = 0;
    virtual bool HasDisplay() const = 0;
    virtual bool HasPictureSurface() const = 0;
    // Waits while the surface is busy; false when it cannot be locked.
    virtual bool LockPictureSurface(TSurfaceLock& lock) = 0;
    virtual void UnlockPictureSurface() = 0;
    virtual TWindowPlacement MainWindowPlacement() const = 0;
    // Stretch-blits the whole picture surface into target (screen coordinates), waiting while the
    // blitter is busy. False for an error result; a failure may also be thrown, and is retried.
    virtual bool StretchBlit(const TDisplayRect& target) = 0;
    // Refreshes the main window and repaints the video area (which presents the picture again).
    virtual void RepaintVideoArea() {}
};

// A screen in memory: a picture surface of the chosen depth and masks, and a record of the blits.
class TMemoryScreen : public TVideoScreen {
public:
    // 32 bits with the usual masks unless told otherwise.
    explicit TMemoryScreen(int32_t bitCount = 32, uint32_t red = 0xFF0000, uint32_t green = 0x00FF00,
                           uint32_t blue = 0x0000FF);

    bool CreateDisplay() override;
    bool CreateScreenSurface() override;
    bool CreateClipper() override;
    bool CreatePictureSurface(int32_t width, int32_t height) override;
    void ReleasePictureSurface() override;
    void ReleaseAll() override;
    bool HasDisplay() const override { return Display; }
    bool HasPictureSurface() const override { return SurfaceWidth > 0; }
    bool LockPictureSurface(TSurfaceLock& lock) override;
    void UnlockPictureSurface() override {}
    TWindowPlacement MainWindowPlacement() const override { return Placement; }
    bool StretchBlit(const TDisplayRect& target) override;
    void RepaintVideoArea() override { ++Repaints; }

    // Scripted failures and observations for tests.
    bool FailDisplay = false, FailScreenSurface = false, FailClipper = false, FailPictureSurface = false,
         FailLock = false;
    int BlitThrows = 0;        // the next blits throw this many times
    bool BlitErrors = false;   // blits return an error result
    TWindowPlacement Placement{0, 0, 496, 550, 496, 550};
    std::vector<TDisplayRect> Blits;
    int Repaints = 0;
    int32_t BitCount;
    uint32_t RedMask, GreenMask, BlueMask;
    int32_t SurfaceWidth = 0, SurfaceHeight = 0, Pitch = 0;
    std::vector<uint8_t> Surface;

private:
    bool Display = false;
};

} // namespace fw
