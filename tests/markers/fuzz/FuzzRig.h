#pragma once
// The video of the chapter and subtitle fuzz targets, without a decoder: a frame index of groups
// of pictures whose shape the input's first byte chooses, the marker table and both tables wired
// to a plain current-frame position.

#include <cstdint>
#include <memory>

#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"
#include "pictures/Bitmap24.h"
#include "preview/FrameNavigation.h"
#include "stream/FrameIndexTable.h"

namespace fwfuzz {

struct TMarkerFuzzRig {
    // shape: the group length (4 to 19) in its low nibble, and from bit 4 on which I-frames do not
    // begin a VOBU (every second, third... one) and the frame rate.
    explicit TMarkerFuzzRig(uint8_t shape, int64_t frames = 2000)
    {
        static const double rates[] = {25.0, 29.97, 23.976, 30.0};
        const int gop = 4 + (shape & 0x0F);
        const int notVobuEvery = (shape >> 4) & 0x03;   // 0: every I-frame begins a VOBU
        Rates.VideoOpen = true;
        Rates.StreamFrameRate = Rates.FrameRate = rates[(shape >> 6) & 0x03];
        for (int64_t f = 0; f < frames; ++f) {
            fw::TFrameIndexRow r;
            r.Frame = static_cast<int32_t>(f);
            const bool isI = f % gop == 0;
            r.FrameType = isI ? fw::TFrameType::I : (f % 3 == 0 ? fw::TFrameType::P : fw::TFrameType::B);
            r.GOPLength = gop;
            r.VOBUStart = isI && (notVobuEvery == 0 || (f / gop) % (notVobuEvery + 1) != 0 || f == 0);
            Index.Rows.push_back(r);
        }
        Chapters.Display.CurrentFrame = [this] { return Current; };
        Chapters.Display.GoToFrame = [this](int64_t f) { Current = f; };
        Chapters.Display.ShowFrame = [](int64_t) {};
        Chapters.Display.CapturePicture = [] { return std::make_shared<const fw::TBitmap24>(1, 1); };
        Chapters.Display.NearestIFrame = [this](int64_t f) { return Index.NearestIFrame(f); };
        Chapters.LastFrame = frames - 1;
        Subs.CurrentFrame = [this] { return Current; };
        Subs.GoToFrame = [this](int64_t f) { Current = f; };
        Subs.LastFrame = frames - 1;
        int64_t lastIFrame = 0;
        for (const auto& r : Index.Rows)
            if (r.FrameType == fw::TFrameType::I)
                lastIFrame = r.Frame;
        Chapters.MakeOpeningChapters(0, lastIFrame, 0);
    }

    fw::TFrameIndexTable Index;
    fw::TFrameControl Markers;
    fw::TFrameRateState Rates;
    fw::TChapterTable Chapters{nullptr, Markers, Rates, Index};
    fw::TSubTitleTable Subs{nullptr, Markers, Rates};
    int64_t Current = 0;
};

} // namespace fwfuzz
