// Building a video index from the stream, reusing a valid one, and the physical limits of the same
// work, all in one process so that start-up costs stay out: a plain read of the file (read(2) in
// 128 KiB blocks, as cat does), and that read followed by writing as many bytes as the index has
// to a new file beside it, flushed to the disk and renamed into place, as the build leaves its
// index. They are taken in turn, run after run, and their medians printed.
//   video_index_bench VIDEO [RUNS] [warm|cold]
// cold: before every run of every side the file's pages are dropped from the page cache.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stream/VideoAnalysis.h"

namespace {

void DropFromCache(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void ReadWhole(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        std::exit(1);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    static std::vector<char> block(128 * 1024);
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// Writes n bytes to a new file beside final, flushes it and renames it to final.
void WriteFlushed(const std::string& final, size_t n)
{
    static std::vector<char> bytes;
    bytes.assign(n, 'x');
    const std::string temp = final + ".bench-tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), n) != static_cast<ssize_t>(n) || ::fdatasync(fd) != 0 || ::close(fd) != 0 ||
        std::rename(temp.c_str(), final.c_str()) != 0)
        std::exit(1);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: video_index_bench VIDEO [RUNS] [warm|cold]\n");
        return 1;
    }
    const std::string video = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const bool cold = argc > 3 && std::string(argv[3]) == "cold";
    auto analyse = [&](bool rebuild) {
        fw::TVideoStreamFlags flags;
        fw::TVideoAnalysis out;
        const int rc = fw::AnalyseVideo(video, rebuild, flags, out);
        if (rc != fw::VideoAnalysed || out.IndexReused == rebuild) {
            std::fprintf(stderr, "unexpected result %d\n", rc);
            std::exit(1);
        }
    };
    auto timed = [&](auto&& work) {
        if (cold)
            DropFromCache(video);
        const auto t0 = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    analyse(true);   // leaves a valid index behind (and warms the cache)
    const std::string index = video.substr(0, video.rfind('.')) + ".frx";
    const std::string written = video + ".bench-index";
    struct stat st {};
    if (::stat(index.c_str(), &st) != 0)
        return 1;
    const size_t indexSize = static_cast<size_t>(st.st_size);
    std::vector<double> build, reuse, read, readWrite, ratio, ratioWrite;
    for (int i = 0; i < runs; ++i) {
        read.push_back(timed([&] { ReadWhole(video); }));
        readWrite.push_back(timed([&] {
            ReadWhole(video);
            WriteFlushed(written, indexSize);
        }));
        build.push_back(timed([&] { analyse(true); }));
        reuse.push_back(timed([&] { analyse(false); }));
        ratio.push_back(build.back() / read.back());
        ratioWrite.push_back(build.back() / readWrite.back());
    }
    std::remove(written.c_str());
    std::printf("  in-process %s: build %.1f ms; limits: plain read %.1f ms, read + flushed index write %.1f ms; "
                "build / read %.2fx (goal <= %s), build / (read + write) %.2fx; reuse %.3f ms (%.0fx faster than "
                "a build)\n",
                cold ? "cold" : "warm", Median(build), Median(read), Median(readWrite), Median(ratio),
                cold ? "1.1" : "1.5", Median(ratioWrite), Median(reuse), Median(build) / Median(reuse));
    return 0;
}
