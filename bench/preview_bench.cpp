// Timings of the frame display for bench/preview.sh, in one process with the index reused:
//   preview_bench VIDEO random FRAMES...   ShowFrame for each frame (as the timeline does)
//   preview_bench VIDEO step               every frame in order with ShowNextFrame
//   preview_bench VIDEO black              the black frame search from frame 0
// Prints the seconds spent in the measured part.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "preview/BlackFrame.h"
#include "stream/FrameIndexTable.h"
#include "stream/VideoAnalysis.h"

using namespace fw;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    TVideoStreamFlags flags;
    TVideoAnalysis v;
    if (AnalyseVideo(argv[1], false, flags, v) != VideoAnalysed)
        return 1;
    TFrameRateState rates;
    TFrameIndexTable table;
    FillFrameIndexTable(v.FrameList, rates, flags, table);
    TMpeg2Decoder decoder;
    if (!decoder.Load())
        return 1;
    TMemoryPictureSink screen;
    TMpeg2Window window(decoder, screen, nullptr, nullptr);
    window.InitVideoDisplay();
    if (!window.OpenVideoFile(argv[1]))
        return 1;
    window.SetDisplayGeometry(&v.SequenceHeader, TDisplayRect{0, 0, 496, 279}, 1.0);
    const TFrameRowsView rows(table);
    const std::string mode = argv[2];
    const auto start = std::chrono::steady_clock::now();
    int64_t shown = 0;
    if (mode == "random") {
        for (int i = 3; i < argc; ++i)
            shown += DecodeFrameAt(window, rows, v.HeaderList, std::atoll(argv[i])) ? 1 : 0;
    } else if (mode == "step") {
        shown = 1;
        while (window.ShowNextFrame())
            ++shown;
    } else if (mode == "black") {
        const auto r = SearchBlackFrame(window, rows, v.HeaderList, TBlackFrameSettings{}, true, 0,
                                        table.RowCount() - 1);
        shown = r.Found ? r.Frame : -1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %lld\n", s, static_cast<long long>(shown));
    return 0;
}
