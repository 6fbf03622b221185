/*
 * Stands in for a real screen with plain memory: pictures are written into a byte vector and each
 * successful present is logged. The public Fail flags and present counters decide which step
 * fails, so display logic can be driven through its error paths. A picture buffer has to be
 * created before it can be locked.
 */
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

bool TMemoryScreen::CreateScreenOutput()
{
    return !FailScreenOutput;
}

bool TMemoryScreen::ClipToVideoArea()
{
    return !FailClipToVideoArea;
}

bool TMemoryScreen::CreatePictureBuffer(int32_t width, int32_t height)
{
    // The old buffer goes even when the new one is then refused, so a failure leaves no buffer at
    // all.
    ReleasePictureBuffer();
    if (FailPictureBuffer || width <= 0 || height <= 0)
        return false;
    BufferWidth = width;
    BufferHeight = height;
    // Rows padded to four bytes, as screen buffers are.
    Pitch = ((width * std::max(BitCount, 8) / 8) + 3) & ~3;
    // Zero-filled at Pitch bytes a row: 5 pixels of 24 bits take 15 bytes, padded to 16.
    Pixels.assign(static_cast<size_t>(Pitch) * static_cast<size_t>(height), 0);
    return true;
}

void TMemoryScreen::ReleasePictureBuffer()
{
    BufferWidth = BufferHeight = Pitch = 0;
    Pixels.clear();
}

void TMemoryScreen::ReleaseAll()
{
    ReleasePictureBuffer();
    Display = false;
}

bool TMemoryScreen::LockPictureBuffer(TPictureBufferLock& lock)
{
    if (FailLock || Pixels.empty())
        return false;
    // Points into Pixels, so the lock is valid only until the buffer is created anew or released.
    lock.Bits = Pixels.data();
    lock.Pitch = Pitch;
    lock.BitCount = BitCount;
    lock.RedMask = RedMask;
    lock.GreenMask = GreenMask;
    lock.BlueMask = BlueMask;
    return true;
}

bool TMemoryScreen::PresentPicture(const TDisplayRect& target)
{
    // Throws are used up before the error flag is looked at: with PresentThrows at 2, two calls
    // throw and the third goes on. Failed presents are not recorded.
    if (PresentThrows > 0) {
        --PresentThrows;
        throw std::runtime_error("picture buffer lost");
    }
    if (PresentErrors)
        return false;
    Presents.push_back(target);
    return true;
}

} // namespace fw
