#pragma once
// JPEG files of 24-bit bitmaps. The only place that knows the JPEG library.

#include <string>

#include "pictures/Bitmap24.h"

namespace fw {

// Writes the bitmap as a baseline JPEG file (24-bit colour). The file appears whole or not at all:
// it is written under a temporary name beside the target and renamed into place. Throws
// TFileError when the file cannot be written or the bitmap is empty.
void SaveJpeg(const TBitmap24& bitmap, const std::string& fileName, int quality = 100);

// Reads a JPEG file into a bitmap (for checks of written files). Throws TFileError.
TBitmap24 LoadJpeg(const std::string& fileName);

} // namespace fw
