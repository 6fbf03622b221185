#pragma once
// A video opened for chapter and subtitle work without the window: its index (reused or built),
// the frame index table and frame rates, the marker, chapter and subtitle tables with the
// automatic chapters made, and (on request) a decoder whose presented picture gives the chapter
// pictures. The command line and the benchmarks use it; the editor session wires the same
// display hooks to its own window.

#include <cstdint>
#include <memory>
#include <string>

#include "markers/ChapterTable.h"
#include "markers/FrameControl.h"
#include "markers/SubTitleTable.h"
#include "pictures/Bitmap24.h"
#include "preview/Mpeg2Window.h"
#include "preview/Mpeg2decoder.h"
#include "preview/VideoScreen.h"
#include "stream/FrameIndexTable.h"
#include "stream/VideoAnalysis.h"

namespace fw {

// Hooks a chapter table to a decoder window: frames are shown by decoding them from their
// I-frame; a chapter's picture is the frame as decoded, which ChapterCapture turns into the
// capture (the picture as presented, cut to the aspect's capture mode) when it is shown or saved
// at the chapter image size (sizeOption 0..3) with the resampling filter. position is the
// timeline's frame, which GoToFrame moves (and shows); it must outlive the table's use.
void WireChapterDisplay(TChapterTable& chapters, TMpeg2Window& window, const TFrameIndexTable& index,
                        const THeaderList& headers, const TSequenceHeader& sequence, int sizeOption, int filter,
                        int64_t& position);

// The capture of a chapter picture: the frame stretched into the window's video area as the
// display presents it, cut to the capture mode of the aspect code.
TBitmap24 ChapterCapture(const TMpeg2Window& window, const TBitmap24& frame, int aspectCode);

class TMarkerVideo {
public:
    // log may be null.
    explicit TMarkerVideo(TLog* log = nullptr);

    // Empties the tables, indexes the video and makes the automatic chapters. With pictures, the decoder module is
    // loaded and chapter pictures are captured. 0 on success, else -1 with the reason in Error.
    int Open(const std::string& videoName, bool pictures, bool lastIFrameChapter = false, int sizeOption = 0,
             int filter = 5);
    std::string Error;

    TVideoStreamFlags Flags;
    TVideoAnalysis Analysis;
    TFrameIndexTable Index;
    TFrameRateState Rates;
    TFrameIndexSummary Summary;
    TFrameControl Markers;
    TChapterTable Chapters;
    TSubTitleTable Subtitles;
    int64_t Position = 0;

private:
    std::unique_ptr<TMpeg2Decoder> Decoder;
    std::unique_ptr<TMemoryScreen> Screen;
    std::unique_ptr<TMpeg2Window> Window;
};

} // namespace fw
