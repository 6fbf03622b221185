/*
 * Loads a file's raw bytes and cuts them into lines without terminators; the way back joins lines
 * into one string and writes it through TFileBuffer, finishing with Commit. File failures surface
 * as TFileError.
 */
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
    // An empty file sets failbit on s, not on in, so it yields an empty string.
    s << in.rdbuf();
    if (in.bad())
        throw TFileError(fileName, "Cannot read file " + fileName);
    return s.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // Skips the LF of a pair, which would otherwise add an empty line: "a\r\n\nb" gives "a",
        // "", "b".
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // After a final line end start equals n, so no empty line is added.
    if (start < n)
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> ReadTextLines(const std::string& fileName)
{
    return SplitLines(ReadWholeFile(fileName));
}

// Rejoining split text turns lone LF or CR ends into CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

void WriteWholeFile(const std::string& fileName, const std::string& text)
{
    TFileBuffer file;
    // Always throws. The code arrives by value, so Discard cannot alter it through errno; 0 is
    // reported as EIO.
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
