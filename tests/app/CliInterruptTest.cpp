// framewright-cli stopped part way (Ctrl+C, a kill, a kill -9) or out of room: nothing of the run
// is left behind, a later run clears what a killed one left, and a full or read-only disk is
// named in one line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "TestSupport.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// The names of everything below root, relative to it, sorted.
std::vector<std::string> Names(const fs::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(fs::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool AnyName(const fs::path& root, const std::string& part)
{
    const auto names = Names(root);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// Waits until condition holds, for at most two minutes (a loaded machine is slow, not wrong).
bool WaitFor(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// framewright-cli with args, its temporary folder tmp, output and errors to files in logs.
pid_t Start(const std::string& args, const std::string& tmp, const TTempDir& logs)
{
    const std::string command = "exec " + Quote(CliPath()) + " " + args + " >" + Quote(logs.Path("out.txt")) + " 2>" +
                                Quote(logs.Path("err.txt"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The wait status of pid.
int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int Cli(const std::string& args, std::string& err)
{
    return RunCli(args, err);
}

std::string Text(const std::string& path)
{
    const Bytes b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

// The last line of a text of lines.
std::string LastLine(const std::string& text)
{
    const size_t end = text.size() > 1 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    return end == std::string::npos ? text : text.substr(end + 1);
}

// Four seconds of DVD program stream.
std::string ProgramStream()
{
    return MakeFixture("interrupt.vob", "-f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
                                        "sine=frequency=440:sample_rate=48000 -t 4 -c:v mpeg2video -b:v 2M -c:a mp2 "
                                        "-f vob");
}

// The program stream followed by gigabytes of nothing (a sparse file, no room taken): the
// demultiplexer is still reading long after its outputs appeared.
std::string LongProgramStream(const TTempDir& dir)
{
    const std::string vob = dir.Path("long.vob");
    fs::copy_file(ProgramStream(), vob);
    fs::resize_file(vob, 16ull << 30);
    return vob;
}

// Minutes of MPEG-1 video: the encoder is still at work when its output file has appeared.
std::string LongMpeg1()
{
    return MakeFixture("interrupt-long.m1v", "-f lavfi -i testsrc2=size=352x288:rate=25 -t 240 -c:v mpeg1video "
                                             "-b:v 1150k -g 12 -bf 2 -aspect 4:3 -f mpeg1video");
}

// A small tmpfs of our own (root only; false when it cannot be had).
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& folder, const char* options = "size=256k") : Folder(folder)
    {
        fs::create_directories(folder);
        Mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~TSmallDisk()
    {
        if (Mounted)
            ::umount2(Folder.c_str(), MNT_DETACH);
    }
    // Takes every byte left.
    void Fill() const
    {
        const int fd = ::open((Folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    bool ReadOnly() const { return ::mount("tmpfs", Folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    std::string Folder;
    bool Mounted = false;
};

} // namespace

// SIGINT, SIGTERM and SIGHUP in the middle of a run: the run ends as the signal asks, and neither
// its outputs, their temporaries, the encoder's job folder and bitmaps nor its partial file stay.
TEST(CliInterrupt, ASignalLeavesNothingOfTheRun)
{
    TTempDir dir;
    const std::string vob = LongProgramStream(dir);
    const std::string m1v = dir.Path("long.m1v");
    fs::copy_file(LongMpeg1(), m1v);
    const std::string picture = dir.Path("picture.bmp");
    int status = -1;
    fwtest::Run("ffmpeg -v error -f lavfi -i testsrc2=size=720x576 -frames:v 1 " + Quote(picture), &status);
    ASSERT_EQ(status, 0);
    // An encoder that starts, says so and then waits to be stopped.
    TTempDir side;
    const std::string encoder = side.Path("slow-encoder");
    const std::string mark = side.Path("encoder-started");
    const std::string script = "#!/bin/sh\n: > " + Quote(mark) + "\nexec sleep 600\n";
    WriteFile(encoder, Bytes(script.begin(), script.end()));
    fs::permissions(encoder, fs::perms::owner_all);
    TTempDir outputs;
    const std::string out = outputs.Path("out");
    const auto inputs = Names(dir.Root());

    const struct {
        std::string Args;
        int Signal;
        std::function<bool()> Started;   // the run is in the middle of its work
    } runs[] = {
        {"demux --to " + Quote(out) + " " + Quote(vob), SIGINT, [&] { return AnyName(out, ".part"); }},
        {"demux --to " + Quote(out) + " " + Quote(vob), SIGTERM, [&] { return AnyName(out, ".part"); }},
        {"transcode " + Quote(m1v) + " -o " + Quote(out + "/long.m2v"), SIGTERM, [&] { return AnyName(out, ".partial"); }},
        {"transcode " + Quote(m1v) + " -o " + Quote(out + "/long.m2v"), SIGINT, [&] { return AnyName(out, ".partial"); }},
        {"jacket " + Quote(picture) + " --encoded --encoder " + Quote(encoder) + " -o " + Quote(out), SIGINT,
         [&] { return fs::exists(mark); }},
        {"jacket " + Quote(picture) + " --encoded --encoder " + Quote(encoder) + " -o " + Quote(out), SIGHUP,
         [&] { return fs::exists(mark); }},
    };
    for (const auto& r : runs) {
        TTempDir tmp, logs;
        fs::create_directory(out);
        fs::remove(mark);
        const pid_t pid = Start(r.Args, tmp.Root().string(), logs);
        ASSERT_GT(pid, 0);
        const bool started = WaitFor(r.Started);
        if (!started)
            ::kill(pid, SIGKILL);
        ASSERT_TRUE(started) << r.Args << ": " << Text(logs.Path("err.txt"));
        ASSERT_EQ(::kill(pid, r.Signal), 0);
        const int end = Reap(pid);
        EXPECT_TRUE(WIFSIGNALED(end) && WTERMSIG(end) == r.Signal) << r.Args << ": " << Text(logs.Path("err.txt"));
        // Only the folders chosen for the outputs stay, empty.
        const auto left = Names(out);
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [&](const std::string& n) { return fs::is_directory(out + "/" + n); }))
            << r.Args << ": " << ::testing::PrintToString(left);
        EXPECT_EQ(Names(tmp.Root()), std::vector<std::string>{}) << r.Args;
        EXPECT_EQ(Names(dir.Root()), inputs) << r.Args;
        fs::remove_all(out);
    }
}

// A run killed outright (SIGKILL) cannot clean up: the next run of the same output removes the
// temporaries whose writer is gone, and never those of a writer that is alive.
TEST(CliInterrupt, TheNextRunRemovesWhatAKilledRunLeft)
{
    TTempDir dir, logs, tmp;
    const std::string vob = LongProgramStream(dir);
    const std::string base = dir.Path("out/film");
    fs::create_directory(dir.Path("out"));
    const pid_t pid = Start("demux -o " + Quote(base) + " " + Quote(vob), tmp.Root().string(), logs);
    ASSERT_GT(pid, 0);
    const bool started = WaitFor([&] { return AnyName(dir.Path("out"), ".part"); });
    ::kill(pid, SIGKILL);
    Reap(pid);
    ASSERT_TRUE(started) << Text(logs.Path("err.txt"));
    ASSERT_FALSE(Names(dir.Path("out")).empty());

    // A writer that is alive: this test, holding the lock of its file.
    const std::string live = dir.Path("out/film.m2v.part-" + std::to_string(::getpid()) + "-abc123");
    WriteFile(live, Bytes{1});
    const int lock = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    // The same input cut short: the run ends at once, with the killed run's names.
    fs::resize_file(vob, 4u << 20);
    std::string err;
    EXPECT_EQ(Cli("demux -o " + Quote(base) + " " + Quote(vob), err), 0) << err;
    EXPECT_EQ(Names(dir.Path("out")), (std::vector<std::string>{"film.m2v", "film.m2v.part-" + std::to_string(::getpid()) +
                                                                                "-abc123",
                                                                "film.mpa"}));
    ::close(lock);
}

// Out of room or on a read-only disk, each command says so in one line and keeps nothing: index
// (whose whole promise is the index), cut, demux and transcode.
TEST(CliInterrupt, AFullOrReadOnlyDiskIsNamed)
{
    TTempDir dir;
    TSmallDisk full(dir.Path("full"));
    if (!full.Mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    const std::string video = MakeFixture("interrupt-short.m2v", "-f lavfi -i testsrc2=size=176x144:rate=25 -t 2 "
                                                                 "-c:v mpeg2video -g 12 -bf 2 -f mpeg2video");
    const std::string audio = MakeFixture("interrupt-short.mp2", "-f lavfi -i sine=sample_rate=48000 -t 2 -ac 2 "
                                                                 "-c:a mp2 -f mp2");
    const std::string vob = ProgramStream();
    fs::copy_file(video, full.Folder + "/clip.m2v");
    fs::copy_file(audio, full.Folder + "/clip.mp2");
    fs::copy_file(video, dir.Path("clip.m2v"));
    fs::copy_file(LongMpeg1(), dir.Path("long.m1v"));
    full.Fill();
    const std::string f = full.Folder;
    const struct {
        std::string Args;
        std::string Says;
    } cases[] = {
        {"index " + Quote(f + "/clip.m2v"), "The index " + f + "/clip.frx could not be written: the disk is full"},
        {"index " + Quote(f + "/clip.mp2"), "could not be written: the disk is full"},
        {"cut --trim -o " + Quote(f + "/cut.m2v") + " " + Quote(dir.Path("clip.m2v")) + " 10-20", "the disk is full"},
        {"demux --to " + Quote(f) + " " + Quote(vob), "cannot be created or written: the disk is full"},
        {"transcode " + Quote(dir.Path("long.m1v")) + " -o " + Quote(f + "/long.m2v"), "the disk is full"},
    };
    const auto before = Names(f);
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(Cli(c.Args, err), 1) << c.Args;
        // The last line says why.
        EXPECT_NE(LastLine(err).find(c.Says), std::string::npos) << c.Args << ": " << err;
        EXPECT_EQ(Names(f), before) << c.Args;
    }

    // A read-only disk: the index cannot be kept either.
    TSmallDisk readOnly(dir.Path("ro"), "size=4m");
    fs::copy_file(video, readOnly.Folder + "/clip.m2v");
    ASSERT_TRUE(readOnly.ReadOnly());
    std::string err;
    EXPECT_EQ(Cli("index " + Quote(readOnly.Folder + "/clip.m2v"), err), 1);
    EXPECT_EQ(err, "framewright-cli: The index " + readOnly.Folder + "/clip.frx could not be written: the disk is read-only\n");
}
