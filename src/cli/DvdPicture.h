#pragma once
// dvd --picture-at: plays a DVD volume through the player's playback engine (pictures and
// sub-pictures decoded and composed as the player window shows them) and writes the picture
// shown at a time as a PNG file, with the player's state as text or JSON.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::cli {

int RunDvdPicture(const std::vector<std::string>& args);

// The PNG file of a picture of 0xAARRGGBB pixels (alpha dropped), stored without compression.
std::string PngOfPixels(const uint8_t* pixels, int width, int height);

} // namespace fw::cli
