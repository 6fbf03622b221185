/*
 * Hands the DVD picture command over to the program framewright-dvd-picture in the running
 * program's own folder, replacing this process with it and passing the arguments on unchanged.
 */
#include "cli/DvdPicture.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "cli/CliCommand.h"

namespace fw::cli {

int StartDvdPicture(const std::vector<std::string>& args)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return Fail("cannot find the folder of framewright-cli");
    const std::string program =
        (std::filesystem::path(std::string(self, size_t(n))).parent_path() / "framewright-dvd-picture").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv discards what stdio still holds in its buffer, so that is written out first.
    std::fflush(stdout);
    execv(program.c_str(), argv.data());
    return Fail("cannot start " + program);
}

} // namespace fw::cli
