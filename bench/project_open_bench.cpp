// Opening a project through the editor session: the project file read, the video's index reused,
// the frame index table filled, the chapters placed again with every chapter picture captured
// from the decoded frame.
// Prints the median wall-clock and processor seconds of the runs and the chapters placed.
//
// usage: project_open_bench PROJECT.pjz [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "app/EditorSession.h"

using namespace fw;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: project_open_bench PROJECT.pjz [RUNS]\n");
        return 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<double> times, cpu;
    auto cpuSeconds = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    int chapters = 0;
    for (int r = 0; r < runs; ++r) {
        // Every question answered No: nothing asks while a project opens into an empty session.
        TEditorSession session;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        const TCommandResult opened = session.OpenProject(argv[1]);
        if (!opened.Ok || !session.VideoOpen()) {
            std::fprintf(stderr, "%s\n", opened.Message.c_str());
            return 1;
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(cpuSeconds() - cpuStart);
        chapters = static_cast<int>(session.ChapterCount());
        for (const auto& row : session.ChapterTable().Rows())
            if (!row.Bitmap) {
                std::fprintf(stderr, "chapter at %d has no picture\n", row.Frame);
                return 1;
            }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.3f %.3f %d\n", times[times.size() / 2], cpu[cpu.size() / 2], chapters);
    return 0;
}
