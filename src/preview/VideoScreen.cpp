#include "preview/VideoScreen.h"

#include <algorithm>
#include <stdexcept>

namespace fw {

TMemoryScreen::TMemoryScreen(int32_t bitCount, uint32_t red, uint32_t green, uint32_t blue)
    : BitCount(bitCount), RedMask(red), GreenMask(green), BlueMask(blue)
{
}

bool TMemoryScreen::CreateDisplay()
{
    Display = !FailDisplay;
    return Display;
}

bool TMemoryScreen::CreateScreenSurface()
{
    return !FailScreenSurface;
}

bool TMemoryScreen::CreateClipper()
{
    return !FailClipper;
}

bool TMemoryScreen::CreatePictureSurface(int32_t width, int32_t height)
{
    ReleasePictureSurface();
    if (FailPictureSurface || width <= 0 || height <= 0)
        return false;
    SurfaceWidth = width;
    SurfaceHeight = height;
    // Rows padded to four bytes, as screen surfaces are.
    Pitch = ((width * std::max(BitCount, 8) / 8) + 3) & ~3;
    Surface.assign(static_cast<size_t>(Pitch) * static_cast<size_t>(height), 0);
    return true;
}

void TMemoryScreen::ReleasePictureSurface()
{
    SurfaceWidth = SurfaceHeight = Pitch = 0;
    Surface.clear();
}

void TMemoryScreen::ReleaseAll()
{
    ReleasePictureSurface();
    Display = false;
}

bool TMemoryScreen::LockPictureSurface(TSurfaceLock& lock)
{
    if (FailLock || Surface.empty())
        return false;
    lock.Bits = Surface.data();
    lock.Pitch = Pitch;
    lock.BitCount = BitCount;
    lock.RedMask = RedMask;
    lock.GreenMask = GreenMask;
    lock.BlueMask = BlueMask;
    return true;
}

bool TMemoryScreen::StretchBlit(const TDisplayRect& target)
{
    if (BlitThrows > 0) {
        --BlitThrows;
        throw std::runtime_error("surface lost");
    }
    if (BlitErrors)
        return false;
    Blits.push_back(target);
    return true;
}

} // namespace fw
