// Temporary files left by writers that were killed: which ones a later write of the same output
// removes, and which it must leave (a live writer's, another output's).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/ReadableText.h"
#include "core/TemporaryFile.h"

using namespace fwtest;
namespace fs = std::filesystem;

namespace {

// A process id that was in use a moment ago and is not any more.
pid_t GonePid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

TEST(TemporaryFile, OnlyTheTemporariesOfGoneWritersAreRemoved)
{
    TTempDir dir;
    const std::string target = dir.Path("film.m2v");
    const std::string gone = std::to_string(GonePid());
    // A writer that is alive: a child that waits.
    const pid_t alive = ::fork();
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string live = std::to_string(alive);
    const struct {
        std::string Name;
        bool Locked;    // someone holds its lock
        bool Removed;
    } files[] = {
        {".film.m2v." + gone + "-a1B2c3.part", false, true},
        {"film.m2v.part-" + gone + "-a1b2c3", false, true},
        {".film.m2v.partial-" + gone, false, true},
        {".film.m2v." + gone + "-d4E5f6.part", true, false},
        {"film.m2v.part-" + gone + "-d4e5f6", true, false},
        {".film.m2v." + live + "-a1B2c3.part", false, false},
        {"film.m2v.part-" + live + "-a1b2c3", false, false},
        {".film.m2v.partial-" + live, false, false},
        {".film.m2v.partial-" + std::to_string(::getpid()), false, false},
        // Other outputs, and names that only look alike.
        {".film.mpa." + gone + "-a1B2c3.part", false, false},
        {"film.m2v.part-" + gone, false, false},
        {".film.m2v.partial-" + gone + "x", false, false},
        {"film.m2v", false, false},
    };
    std::vector<int> locks;
    for (const auto& f : files) {
        WriteFile(dir.Path(f.Name), Bytes{1, 2, 3});
        if (f.Locked) {
            locks.push_back(::open(dir.Path(f.Name).c_str(), O_RDONLY));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
    fw::RemoveStaleTemporaries(target);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir.Path(f.Name)), !f.Removed) << f.Name;
    for (int fd : locks)
        ::close(fd);
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);

    // A temporary of our own names us and is held locked until it is published.
    std::string temp;
    const int fd = fw::CreateTemporaryBeside(target, temp);
    ASSERT_GE(fd, 0);
    EXPECT_NE(temp.find("." + std::to_string(::getpid()) + "-"), std::string::npos) << temp;
    const int other = ::open(temp.c_str(), O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_TRUE(fw::PublishTemporary(fd, temp, target));
}

TEST(ReadableText, MessagesBecomeOneReadableLine)
{
    const struct {
        std::string Text;
        std::string Line;
    } cases[] = {
        {"Corrupt audio header\rNo in-memory frame index list has been created.",
         "Corrupt audio header. No in-memory frame index list has been created."},
        {"It is flawed.\r\nNo index.\n", "It is flawed. No index."},
        {"Size:\n\n  352", "Size: 352"},
        {"a\tb", "a b"},
        {"key \x1b[31m\xff end", "key \\x1B[31m\\xFF end"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        {"over\xc0\xaflong", "over\\xC0\\xAFlong"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::ReadableLine(c.Text), c.Line) << c.Text;
    EXPECT_EQ(fw::ReadableLine(std::string(1000, 'x'), 10), std::string(10, 'x') + "...");
}
