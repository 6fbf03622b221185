#pragma once
// Where the decoder module (the program's one way to libavcodec) is found: the picture decoder,
// the frame-exact cut's codec and the DVD player's stream decoder all load it from there.

#include <string>
#include <vector>

namespace fw {

inline constexpr const char* DecoderModuleName = "libmpeg2lib.so";

// The folder of the running executable; empty when it cannot be read.
std::string ExecutableFolder();
// Where the decoder module is looked for, in turn: the folder given (when not empty), the
// executable's folder, and last its bare name for the library search path.
std::vector<std::string> ModuleCandidates(const std::string& folder);
// Opens the module from the first of ModuleCandidates(folder) that loads. It stays mapped after
// its last close: libavcodec and libswscale, which it brings in, keep process-wide tables that are
// not made to be unloaded and loaded again. Null, with the loader's words for the first
// candidate tried in error, when none loads.
void* OpenDecoderModule(const std::string& folder, std::string& error);

} // namespace fw
