// Opening a project: the project file read, the video's index reused, the frame index table
// filled, the chapters placed again with every chapter picture captured from the decoded frame.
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

#include "app/MarkerVideo.h"
#include "app/ProjectFile.h"

using namespace fw;

namespace {

class TQuietPrompt : public TUserPrompt {
public:
    void Information(const std::string& text) override {}
    void Error(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool Confirm(const std::string& text) override { return true; }
};

class TQuietLog : public TLog {
public:
    void WriteLog(const std::string& text) override {}
    void ReportError(const std::string& text) override {}
};

// The editor around a project, as far as opening one needs it.
class TBenchHost : public TProjectHost {
public:
    explicit TBenchHost(TMarkerVideo& video) : Video(video) {}
    bool VideoOpen() const override { return !Name.empty(); }
    std::string VideoName() const override { return Name; }
    std::string AudioName() const override { return {}; }
    int64_t CurrentFrame() const override { return Video.Position; }
    int64_t LastFrame() const override { return Video.Summary.FrameCount - 1; }
    void GoToFrame(int64_t frame) override { Video.Chapters.Display.GoToFrame(frame); }
    void CloseFiles() override { Name.clear(); }
    bool OpenFiles(const std::string& videoName, const std::string& audioName) override
    {
        if (Video.Open(videoName, true) != 0) {
            std::fprintf(stderr, "%s\n", Video.Error.c_str());
            return false;
        }
        Name = videoName;
        return true;
    }

private:
    TMarkerVideo& Video;
    std::string Name;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: project_open_bench PROJECT.pjz [RUNS]\n");
        return 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    TQuietPrompt prompt;
    TQuietLog log;
    std::vector<double> times, cpu;
    auto cpuSeconds = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    int chapters = 0;
    for (int r = 0; r < runs; ++r) {
        TMarkerVideo video(&log);
        TBenchHost host(video);
        TCutList cuts(prompt, log, video.Markers, video.Rates);
        TProject project(prompt, host, video.Markers, video.Chapters, video.Subtitles, cuts);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        if (!project.OpenProjectFile(argv[1]))
            return 1;
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(cpuSeconds() - cpuStart);
        chapters = video.Chapters.RowCount();
        for (const auto& row : video.Chapters.Rows())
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
