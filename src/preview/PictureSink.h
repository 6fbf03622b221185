#pragma once
// Where the frame display shows its pictures. The window's video area implements the sink and
// paints the picture it was given; tests and the command line use TMemoryPictureSink.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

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

// Hands every picture on to each of its sinks: one decode shown in several places (the video area
// and a large preview). Sinks may be added and removed on one thread while pictures arrive on
// another; a sink added gets the pictures from the next one on.
class TPictureFan : public TPictureSink {
public:
    void Add(TPictureSink* sink)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        if (std::find(Sinks.begin(), Sinks.end(), sink) == Sinks.end())
            Sinks.push_back(sink);
    }
    // After it returns, sink gets nothing more.
    void Remove(TPictureSink* sink)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Sinks.erase(std::remove(Sinks.begin(), Sinks.end(), sink), Sinks.end());
    }
    void ShowPicture(const TPicture& picture, const TDisplayRect& target) override
    {
        const std::lock_guard<std::mutex> hold(Lock);
        for (TPictureSink* sink : Sinks)
            sink->ShowPicture(picture, target);
    }
    void ClearPicture() override
    {
        const std::lock_guard<std::mutex> hold(Lock);
        for (TPictureSink* sink : Sinks)
            sink->ClearPicture();
    }

private:
    std::mutex Lock;
    std::vector<TPictureSink*> Sinks;
};

} // namespace fw
