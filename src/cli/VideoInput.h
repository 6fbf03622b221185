#pragma once
// The checks every command makes on its input and output files before touching them.

#include <string>
#include <vector>

namespace fw::cli {

// 0 when name is a regular file that can be opened for reading; else prints one line on stderr
// saying what is wrong (missing, a folder, a FIFO or device, empty, unreadable) and returns 1.
int CheckInputFile(const std::string& name);

// 0 when name is a readable file that begins with a sequence header; else prints one line on
// stderr (as CheckInputFile, or not a video elementary stream) and returns 1.
int CheckVideoInput(const std::string& name);

// The files a run reads or keeps beside its inputs (inputs and their indexes), and the files it
// writes.
struct TRunFiles {
    std::vector<std::string> Inputs;
    std::vector<std::string> Outputs;
};

// 0 when every output may be written: none is one of the inputs (under any spelling or link),
// no two outputs are the same file, none is a folder, and none exists unless overwrite is set.
// Else prints one line on stderr and returns 1.
int CheckOutputs(const TRunFiles& files, bool overwrite);

// The flags that allow replacing existing outputs.
inline const std::vector<std::string>& OverwriteFlags()
{
    static const std::vector<std::string> flags{"-y", "--overwrite"};
    return flags;
}

} // namespace fw::cli
