#include "markers/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "stream/FileBuffer.h"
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
    TFileBuffer file;
    auto fail = [&](int code) {
        file.Discard();
        throw TFileError(fileName, "Cannot write file " + fileName + ": " + std::strerror(code ? code : EIO));
    };
    if (!file.Open(fileName, TFileMode::Create))
        fail(errno);
    file.FreeBuffer();
    if (file.WriteBlock(text.data(), static_cast<int64_t>(text.size())) != static_cast<int64_t>(text.size()))
        fail(file.IoErrorCode());
    if (!file.Commit())
        fail(file.IoErrorCode() ? file.IoErrorCode() : errno);
}

} // namespace fw
