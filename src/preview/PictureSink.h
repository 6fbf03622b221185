#pragma once
// Where the frame display shows its pictures. The window's video area implements the sink and
// paints the picture it was given; tests and the command line use TMemoryPictureSink.

#include <cstdint>

#include "av/Picture.h"

namespace fw {

// Left, top, width and height of a rectangle in the video area's own coordinates.
struct TDisplayRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TDisplayRect&) const = default;
};

class TPictureSink {
public:
    virtual ~TPictureSink() = default;
    // Shows picture stretched into target, on black, until the next call. The sink may keep the
    // picture: a copy shares the pixels, which never change while it is held.
    virtual void ShowPicture(const TPicture& picture, const TDisplayRect& target) = 0;
    // Shows no picture: the area is black.
    virtual void ClearPicture() = 0;
};

// Keeps the picture shown last and counts the calls.
class TMemoryPictureSink : public TPictureSink {
public:
    void ShowPicture(const TPicture& picture, const TDisplayRect& target) override
    {
        Picture = picture;
        Target = target;
        ++Shows;
    }
    void ClearPicture() override
    {
        Picture = TPicture{};
        Target = TDisplayRect{};
        ++Clears;
    }

    TPicture Picture;   // empty when none is shown
    TDisplayRect Target;
    int Shows = 0;
    int Clears = 0;
};

} // namespace fw
