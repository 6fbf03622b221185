#pragma once
// Input and output failures of file routines travel as this exception to one error handler.

#include <stdexcept>
#include <string>

namespace fw {

class TFileError : public std::runtime_error {
public:
    TFileError(const std::string& fileName, const std::string& what)
        : std::runtime_error(what), FileName(fileName) {}
    std::string FileName;
};

} // namespace fw
