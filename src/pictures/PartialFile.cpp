/*
 * Builds the hidden temporary name: in process 123, "/a/b.jpg" gives "/a/.b.jpg.partial-123".
 */
#include "pictures/PartialFile.h"

#include <unistd.h>

#include <filesystem>

namespace fw {

std::string PartialNameFor(const std::string& fileName)
{
    const std::filesystem::path target(fileName);
    return (target.parent_path() / ("." + target.filename().string() + ".partial-" + std::to_string(getpid())))
        .string();
}

} // namespace fw
