#pragma once
// The checks every command makes on a video argument before opening it.

#include <string>

namespace fw::cli {

// 0 when name is a readable file that begins with a sequence header; else prints one line on
// stderr (missing, a folder, unreadable, not a video elementary stream) and returns 1.
int CheckVideoInput(const std::string& name);

} // namespace fw::cli
