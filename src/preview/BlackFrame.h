#pragma once
// Black frame search: the brightness test of a picture, the test of the next or a given frame,
// the brightness figures of the shown picture, and the search for the next black frame or the end
// of a black stretch.

#include <cstdint>
#include <string>

#include "preview/FrameNavigation.h"
#include "preview/Mpeg2Window.h"

namespace fw {

struct TBlackFrameSettings {
    int BorderHorizontal = 10;   // % of the width left out on the left and on the right
    int BorderVertical = 10;     // % of the height left out at the top and at the bottom
    int Maximum = 100;           // a sample above this: not black
    int Test = 30;               // samples above this count as bright
    int Average = 15;            // highest grid average of a black frame with bright samples
    int Threshold = 35;          // selects the allowance for bright samples
    bool TestIPOnly = false;     // stored with the settings only
};

// Borders in pixels: the percentages of the picture's width and height, rounded.
void BlackBorders(int32_t width, int32_t height, const TBlackFrameSettings& s, int32_t& bX, int32_t& bY);

// The samples are the bytes of a picture laid out as the decoder module delivers it (three bytes a
// pixel, bottom row first) taken as a width x height plane: a plane given as it is, or the
// samples of a decoded picture read in place. The inner rectangle
// is visited in Adam7 order; a sample above maximum ends the test at once. With bright samples
// (above test) within the allowance, or all samples bright, the frame is black when the grid
// average (every fourth row and column) is at most average. A threshold of 0 allows no bright
// samples beyond the small allowance; an empty grid falls back to the average of the inner
// rectangle.
bool IsBlackPicture(const uint8_t* samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int maximum,
                    int test, int average, int threshold);
bool IsBlackPicture(const TPicture& picture, int32_t bX, int32_t bY, int maximum, int test, int average, int threshold);

struct TBrightness {
    int64_t Samples = 0;        // samples of the inner rectangle
    int32_t InnerWidth = 0;     // width - 2 bX
    int32_t InnerHeight = 0;    // height - 2 bY
    int Share = 0;              // % of samples between test and maximum (both excluded), rounded
    int Average = 0;
    int Minimum = 255;
    int Maximum = 0;
    // "n Pixels (w x h):" as the options page shows it.
    std::string PixelCountText() const;
};

TBrightness MeasureBrightness(const uint8_t* samples, int32_t width, int32_t height, int32_t bX, int32_t bY, int test,
                              int maximum);
TBrightness MeasureBrightness(const TPicture& picture, int32_t bX, int32_t bY, int test, int maximum);

// Fetches the next picture without showing it (CurrentFrame and LastPicture follow) and tests it;
// the result goes to LastBlackResult. False when the decoder is not available or no picture came.
bool TestNextPictureBlack(TMpeg2Window& window, const TBlackFrameSettings& s);
// Positions the decoder for frame F as ShowFrame does, then tests it. When F is the frame already
// fetched, that picture is tested again.
bool TestFrameBlack(TMpeg2Window& window, const TBlackFrameSettings& s, int64_t seekPosition, int64_t frame,
                    int64_t keyFrame);

// What the search window reports and asks between two steps.
class TBlackSearchObserver {
public:
    virtual ~TBlackSearchObserver() = default;
    // After every tested frame: the progress bar and the frame number panel.
    virtual void Progress(int64_t currentFrame) {}
    // Pending window messages run here; true when the user asked to stop.
    virtual bool AbortRequested() { return false; }
};

struct TBlackSearchResult {
    int64_t Frame = 0;       // where the timeline goes: the frame found, or the start frame
    bool Found = false;      // a black frame (first mode) or the end of the stretch (second mode)
    bool Aborted = false;
    bool EndMode = false;    // the search looked for the end of a black stretch
    TBrightness Brightness;  // of the last tested picture
};

// One press of the search button. Without LastBlackResult it tests the candidate frames after
// CurrentFrame (I-frames, or I- and P-frames when cutOnIFramesOnly is off) until one is black;
// with it, the pictures as they come until one is not black. The caller moves the timeline to
// the result's frame afterwards.
TBlackSearchResult SearchBlackFrame(TMpeg2Window& window, const TFrameRowsView& rows, const THeaderList& headers,
                                    const TBlackFrameSettings& s, bool cutOnIFramesOnly, int64_t timelinePosition,
                                    int64_t lastFrame, TBlackSearchObserver* observer = nullptr);

} // namespace fw
