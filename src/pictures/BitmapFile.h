#pragma once
// Windows bitmap files (24 bits per pixel, uncompressed) of 24-bit pictures.

#include <string>

#include "pictures/Bitmap24.h"

namespace fw {

// Writes the picture as a 24-bit BMP (rows bottom first, each padded to 4 bytes). The file
// appears whole or not at all: it is written under a temporary name beside the target and renamed
// into place. Throws TFileError when it cannot be written or the picture is empty.
void SaveBitmap(const TBitmap24& bitmap, const std::string& fileName);

// Reads an uncompressed 24- or 32-bit BMP (bottom-up or top-down). Throws TFileError with a clear
// message for a missing, unreadable, damaged or unsupported file.
TBitmap24 LoadBitmap(const std::string& fileName);

} // namespace fw
