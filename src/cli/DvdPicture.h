#pragma once
// dvd --picture-at: the one dvd run that decodes pictures (through the decoder module, loaded by
// the playback engine).

#include <string>
#include <vector>

namespace fw::cli {

// Runs dvd with its arguments (--picture-at among them); the exit status.
int StartDvdPicture(const std::vector<std::string>& args);

} // namespace fw::cli
