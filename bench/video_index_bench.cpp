// Building a video index from the stream against reading a valid one, in one process so that
// start-up costs do not hide the difference. Prints the mean time of each and the ratio.

#include <chrono>
#include <cstdio>
#include <string>

#include "stream/VideoAnalysis.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: video_index_bench VIDEO [RUNS]\n");
        return 1;
    }
    const std::string video = argv[1];
    const int runs = argc > 2 ? std::stoi(argv[2]) : 10;
    auto measure = [&](bool rebuild) {
        double total = 0;
        for (int i = 0; i < runs; ++i) {
            fw::TVideoStreamFlags flags;
            fw::TVideoAnalysis out;
            const auto t0 = std::chrono::steady_clock::now();
            const int rc = fw::AnalyseVideo(video, rebuild, flags, out);
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (rc != fw::VideoAnalysed || out.IndexReused == rebuild) {
                std::fprintf(stderr, "unexpected result %d\n", rc);
                std::exit(1);
            }
        }
        return total / runs;
    };
    measure(true);   // warm the page cache and leave a valid index behind
    const double build = measure(true);
    const double reuse = measure(false);
    std::printf("in-process build %.2f ms, reuse %.3f ms: reuse %.0fx faster (target >= 50)\n", build, reuse,
                build / reuse);
    return 0;
}
