/*
 * Builds the hidden name an output is written under before its rename, and tells by device and
 * inode number whether a path now holds a different file than before.
 */
#include "pictures/PartialFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fw {

std::string PartialNameFor(const std::string& fileName)
{
    const std::filesystem::path target(fileName);
    return (target.parent_path() / ("." + target.filename().string() + ".partial-" + std::to_string(getpid())))
        .string();
}

TFileMark FileMarkOf(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return {};
    return {true, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool NewFileSince(const std::string& fileName, const TFileMark& before)
{
    struct stat st {};
    // An empty file counts as no output, so a program that merely created its target has not
    // succeeded.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    return !before.Exists || before.Device != static_cast<unsigned long long>(st.st_dev) ||
           before.Inode != static_cast<unsigned long long>(st.st_ino);
}

} // namespace fw
