// libFuzzer target (scripts/fuzz.sh): JPEG pictures. A picture that is read must have the size it
// claims and save as a JPEG file that reads back at the same size.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "pictures/JpegFile.h"
#include "stream/FileError.h"

using fwfuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fwfuzz::MakeFolder();
    if (fwfuzz::SeedFolder()) {
        fw::TBitmap24 picture(16, 8);
        // The cast keeps the low eight bits, so values wrap: index 6 gives 222, index 7 gives 259
        // - 256 = 3. The picture is varied yet the same on every run.
        for (size_t k = 0; k < picture.Pixels.size(); ++k)
            picture.Pixels[k] = static_cast<uint8_t>(k * 37);
        fw::SaveJpeg(picture, fwfuzz::PathOf("seed.jpg"), 75);
        fwfuzz::WriteSeedBytes("small.jpg", fwfuzz::ReadBytes(fwfuzz::PathOf("seed.jpg")));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = fwfuzz::PathOf("in.jpg");
    // LoadJpeg takes a path, so the input has to be on disk first.
    fwfuzz::WriteBytes(name, data, size);
    fw::TBitmap24 picture;
    // Only TFileError counts as a refusal; another exception type escapes and libFuzzer reports it
    // as a crash.
    try {
        picture = fw::LoadJpeg(name);
    } catch (const fw::TFileError& e) {
        Check(*e.what() != 0, "a refused picture says why");
        return 0;
    }
    // Signs are tested before the cast to size_t, which also widens the product: 30000 x 30000 x 3
    // is 2,700,000,000, beyond a 32-bit int.
    Check(picture.Width > 0 && picture.Height > 0 &&
              picture.Pixels.size() == static_cast<size_t>(picture.Width) * picture.Height * 3,
          "a picture read holds the pixels of its size");
    const std::string saved = fwfuzz::PathOf("saved.jpg");
    fw::SaveJpeg(picture, saved, 75);
    // Outside the try block on purpose: failing to read our own file is a finding. Only sizes are
    // compared, as JPEG is lossy.
    const fw::TBitmap24 back = fw::LoadJpeg(saved);
    Check(back.Width == picture.Width && back.Height == picture.Height, "a picture saved reads back at its size");
    return 0;
}
