#pragma once
// dvd --picture-at is run by framewright-dvd-picture, a program beside framewright-cli that links
// the decoders: framewright-cli itself loads none for the commands that decode nothing.

#include <string>
#include <vector>

namespace fw::cli {

// Runs framewright-dvd-picture with dvd's arguments in place of this process; returns only when it
// cannot be started (with the failure status and a message).
int StartDvdPicture(const std::vector<std::string>& args);

} // namespace fw::cli
