#include "markers/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "stream/FileError.h"

namespace fw {

std::string ReadWholeFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw TFileError(fileName, "Cannot open file " + fileName + ": " + std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        throw TFileError(fileName, "Cannot read file " + fileName);
    return s.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t stop = end;
        if (!last && stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& fileName)
{
    return SplitLines(ReadWholeFile(fileName));
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

void WriteFileAtomically(const std::string& fileName, const std::string& text)
{
    std::string pattern = fileName + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw TFileError(fileName, "Cannot create file " + fileName + ": " + std::strerror(errno));
    const std::string tmp = pattern;
    auto fail = [&](const char* what) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        throw TFileError(fileName, std::string(what) + " " + fileName + ": " + reason);
    };
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write file");
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private: a replaced file keeps its permissions, a new one is 0644.
    struct stat old {};
    ::fchmod(fd, ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    if (::fsync(fd) != 0)
        fail("Cannot write file");
    if (::close(fd) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw TFileError(fileName, "Cannot write file " + fileName + ": " + reason);
    }
    if (std::rename(tmp.c_str(), fileName.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw TFileError(fileName, "Cannot write file " + fileName + ": " + reason);
    }
}

} // namespace fw
